# The release package as a player gets it: makes the zip with CPack, unpacks
# it, checks that it holds exactly the module, the user guide and the licence,
# that its qdrl.dll is the one built here, and runs the Windows module check on
# the unpacked qdrl.dll.
#   -DCPACK=path -DBUILD_DIR=dir -DMODULE=path/qdrl.dll -DCHECK=path/module_check.exe [-DEMULATOR=...]
cmake_minimum_required(VERSION 3.25)
# A folder of this run's own, so that two runs never meet.
execute_process(COMMAND mktemp -d "${BUILD_DIR}/package-check.XXXXXX" OUTPUT_VARIABLE work
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
file(MAKE_DIRECTORY ${work}/unpacked)

execute_process(COMMAND ${CPACK} --config ${BUILD_DIR}/CPackConfig.cmake -B ${work}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE code)
file(GLOB zips ${work}/*.zip)
if(NOT code EQUAL 0 OR NOT zips MATCHES "/quendrel-1\\.0\\.0\\.30-win64\\.zip$")
  message(FATAL_ERROR "cpack exit ${code}, made: ${zips}\n${out}\n${err}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${zips} WORKING_DIRECTORY ${work}/unpacked
                RESULT_VARIABLE code)
file(GLOB_RECURSE files RELATIVE ${work}/unpacked ${work}/unpacked/*)
list(SORT files)
set(expected quendrel-1.0.0.30-win64/LICENSE quendrel-1.0.0.30-win64/USER-GUIDE.md
             quendrel-1.0.0.30-win64/qdrl.dll)
if(NOT code EQUAL 0 OR NOT files STREQUAL expected)
  message(FATAL_ERROR "unpack exit ${code}; the zip holds: ${files}\nexpected: ${expected}")
endif()

set(dll ${work}/unpacked/quendrel-1.0.0.30-win64/qdrl.dll)
file(SHA256 ${dll} packed)
file(SHA256 ${MODULE} built)
if(NOT packed STREQUAL built)
  message(FATAL_ERROR "the zip's qdrl.dll differs from ${MODULE}")
endif()

# Run beside pluginsdk.dll (the module imports it), with a path Wine reads the
# same way as Windows: relative to the working folder.
get_filename_component(bin ${CHECK} DIRECTORY)
file(RELATIVE_PATH relative ${bin} ${dll})
set(launcher "")
if(EMULATOR)
  separate_arguments(launcher UNIX_COMMAND "${EMULATOR}")
endif()
execute_process(COMMAND ${launcher} ${CHECK} ${relative} WORKING_DIRECTORY ${bin}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE code)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "module check of the zip's qdrl.dll: exit ${code}\n${out}\n${err}")
endif()
message(STATUS "the zip's qdrl.dll:\n${out}")
file(REMOVE_RECURSE ${work})
