# The check build's package as a player would get it: makes the zip with
# CPack, unpacks it, checks that it holds exactly the module, the user guide
# (whose first line says it is a check build, not for the game) and the
# licence, and that its qdrl.dll is the one built here. Then runs the Windows
# module check on the zip's qdrl.dll in a folder holding only the zip's files:
# first as they are (the load must fail: the module imports pluginsdk.dll,
# which the game's host brings), then with our pluginsdk.dll copied in.
#   -DCPACK=path -DBUILD_DIR=dir -DPACKAGE=quendrel-VERSION-win64-KIND-check -DVERSION=version -DCONFIG=config
#   -DMODULE=path/qdrl.dll -DSDK=path/pluginsdk.dll -DCHECK=path/module_check.exe [-DEMULATOR=...]
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/script_helpers.cmake)
make_unique_folder(work "${BUILD_DIR}/package-check")
set(name ${PACKAGE})
if(NOT VERSION MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+$")
  message(FATAL_ERROR "VERSION: \"${VERSION}\" is not the project's four-part version")
endif()
string(REPLACE "." "\\." version_pattern "${VERSION}")
if(NOT name MATCHES "^quendrel-${version_pattern}-win64-(mingw|msvc)-check$")
  message(FATAL_ERROR "this build would not make a check build's zip: ${name}")
endif()
file(MAKE_DIRECTORY ${work}/unpacked)

execute_process(COMMAND ${CPACK} --config ${BUILD_DIR}/CPackConfig.cmake -C ${CONFIG} -B ${work}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE code)
file(GLOB zips ${work}/*.zip)
if(NOT code EQUAL 0 OR NOT zips STREQUAL "${work}/${name}.zip")
  message(FATAL_ERROR "cpack exit ${code}, made: ${zips}\n${out}\n${err}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${zips} WORKING_DIRECTORY ${work}/unpacked
                RESULT_VARIABLE code)
file(GLOB_RECURSE files RELATIVE ${work}/unpacked ${work}/unpacked/*)
list(SORT files)
set(expected ${name}/LICENSE ${name}/USER-GUIDE.md ${name}/qdrl.dll)
if(NOT code EQUAL 0 OR NOT files STREQUAL expected)
  message(FATAL_ERROR "unpack exit ${code}; the zip holds: ${files}\nexpected: ${expected}")
endif()
set(folder ${work}/unpacked/${name})

file(STRINGS ${folder}/USER-GUIDE.md first LIMIT_COUNT 1)
if(NOT first MATCHES "^> \\*\\*Check build, not for the game\\.\\*\\* This package proves the module's exports, version resource and behaviour under a Windows loader")
  message(FATAL_ERROR "the guide's first line does not say it is a check build: ${first}")
endif()

file(SHA256 ${folder}/qdrl.dll packed)
file(SHA256 ${MODULE} built)
if(NOT packed STREQUAL built)
  message(FATAL_ERROR "the zip's qdrl.dll differs from ${MODULE}")
endif()

# Run in the package's folder (Windows also looks for a module's imports in
# the working folder), with a path Wine reads the same way as Windows.
set(launcher "")
if(EMULATOR)
  separate_arguments(launcher UNIX_COMMAND "${EMULATOR}")
endif()
execute_process(COMMAND ${launcher} ${CHECK} qdrl.dll WORKING_DIRECTORY ${folder}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE code)
if(code EQUAL 0 OR NOT out MATCHES "FAIL LoadLibrary [^\n]*qdrl\\.dll \\(error 126\\)")
  message(FATAL_ERROR "without pluginsdk.dll beside it the zip's qdrl.dll must fail to load (error 126): "
                      "exit ${code}\n${out}\n${err}")
endif()

file(COPY ${SDK} DESTINATION ${folder})
execute_process(COMMAND ${launcher} ${CHECK} qdrl.dll WORKING_DIRECTORY ${folder}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE code)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "module check of the zip's qdrl.dll with our pluginsdk.dll beside it: exit ${code}\n${out}\n${err}")
endif()
message(STATUS "the zip's qdrl.dll, in a folder of the zip's files and our pluginsdk.dll:\n${out}")
file(REMOVE_RECURSE ${work})
