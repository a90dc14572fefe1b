# Runs qdrl-host on a script in a fresh working folder and checks the exit
# code and the lines it printed.
#   -DHOST=qdrl-host -DSCRIPT=/abs/name.qdrl -DWORKDIR=folder (a unique folder beside it is used)
#   -DEMULATOR=...   optional launcher (wine for Windows programs)
#   -DARGS=...       options before the script's own
# The script's header lines:
#   "#> args: ..."       more options, read by qdrl-host itself
#   "#> exit: N"         the exit code, 0 by default
#   "#> out N: REGEX"    exactly N lines of standard output match REGEX
#   "#> err N: REGEX"    the same for standard error; without any, standard error must be empty
#   "#> err: any"        standard error is not checked (Wine reports a crash there)
# With --variant all and no "#> out" line, the summary must say every variant passed.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/script_helpers.cmake)

# CMake lists split at ";": the script and the output are read with every
# ";" made ",", so a regex matches ";" with ",".
file(READ "${SCRIPT}" text)
string(REPLACE ";" "," text "${text}")
string(REPLACE "\n" ";" header "${text}")
list(FILTER header INCLUDE REGEX "^#> ")
separate_arguments(args UNIX_COMMAND "${ARGS}")
set(expected_exit 0)
set(out_checks "")
set(err_checks "")
set(err_any FALSE)
foreach(line IN LISTS header)
  if(line MATCHES "^#> args: (.*)$")
    # Not passed on: qdrl-host reads them from the script; seen here only
    # to know whether the run is under every variant.
    separate_arguments(more UNIX_COMMAND "${CMAKE_MATCH_1}")
    list(APPEND header_args ${more})
  elseif(line STREQUAL "#> err: any")
    set(err_any TRUE)
  elseif(line MATCHES "^#> exit: ([0-9]+)$")
    set(expected_exit "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^#> (out|err) ([0-9]+): (.*)$")
    list(APPEND ${CMAKE_MATCH_1}_checks "${CMAKE_MATCH_2}:${CMAKE_MATCH_3}")
  endif()
endforeach()
string(REPLACE ";" " " all_args "${args};${header_args}")
if(out_checks STREQUAL "" AND all_args MATCHES "--variant all")
  list(APPEND out_checks "1:^all 16 of 16 variants passed$")
endif()

# A folder of this run's own, so that two runs of the suite never meet.
get_filename_component(parent "${WORKDIR}" DIRECTORY)
file(MAKE_DIRECTORY "${parent}")
make_unique_folder(WORKDIR "${WORKDIR}")
set(launcher "")
if(EMULATOR)
  separate_arguments(launcher UNIX_COMMAND "${EMULATOR}")
endif()
execute_process(COMMAND ${launcher} "${HOST}" ${args} "${SCRIPT}"
                WORKING_DIRECTORY "${WORKDIR}"
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE code)
message(STATUS "qdrl-host ${args} ${SCRIPT}\n${out}${err}")

set(failed FALSE)
if(NOT code STREQUAL expected_exit)
  message(SEND_ERROR "exit code ${code}, expected ${expected_exit}")
  set(failed TRUE)
endif()
if(err_checks STREQUAL "" AND NOT err_any AND NOT err STREQUAL "")
  message(SEND_ERROR "unexpected standard error")
  set(failed TRUE)
endif()
foreach(stream out err)
  string(REPLACE ";" "," text "${${stream}}")
  string(REPLACE "\n" ";" lines "${text}")
  foreach(check IN LISTS ${stream}_checks)
    string(REGEX MATCH "^([0-9]+):(.*)$" _ "${check}")
    set(wanted "${CMAKE_MATCH_1}")
    set(regex "${CMAKE_MATCH_2}")
    set(count 0)
    foreach(line IN LISTS lines)
      if(line MATCHES "${regex}")
        math(EXPR count "${count} + 1")
      endif()
    endforeach()
    if(NOT count EQUAL wanted)
      message(SEND_ERROR "${count} lines of standard ${stream} match \"${regex}\", expected ${wanted}")
      set(failed TRUE)
    endif()
  endforeach()
endforeach()
file(REMOVE_RECURSE "${WORKDIR}")
if(failed)
  message(FATAL_ERROR "${SCRIPT}: failed")
endif()
