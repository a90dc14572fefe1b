# The manual's list of console commands must be what qdrl-host's help prints,
# word for word: the fenced block that starts "qdrl> help" holds `help`, then
# `help COMMAND` for every command it lists, each after its own prompt line.
#   -DHOST=qdrl-host -DMANUAL=docs/QDRL-HOST.md -DWORK=folder -DEMULATOR=... (optional launcher)
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/script_helpers.cmake)

set(launcher "")
if(EMULATOR)
  separate_arguments(launcher UNIX_COMMAND "${EMULATOR}")
endif()
file(MAKE_DIRECTORY "${WORK}")
make_unique_folder(folder "${WORK}/commands")

# run_lines(VAR LINES): VAR is the console of a run of LINES.
function(run_lines var lines)
  file(WRITE "${folder}/help.qdrl" "${lines}")
  execute_process(COMMAND ${launcher} "${HOST}" "${folder}/help.qdrl" OUTPUT_VARIABLE out ERROR_VARIABLE err
                  RESULT_VARIABLE code)
  if(NOT code STREQUAL "0" OR NOT err STREQUAL "")
    file(REMOVE_RECURSE "${folder}")
    message(FATAL_ERROR "qdrl-host help: exit code ${code}, standard error: ${err}")
  endif()
  set(${var} "${out}" PARENT_SCOPE)
endfunction()

# Every command `help` lists, by the first word of its row ("NAME" is a setting's).
run_lines(list "help\n")
string(REGEX MATCHALL "\n  [a-z]+ " rows "${list}")
set(script "echo qdrl> help\nhelp\n")
foreach(row IN LISTS rows)
  string(STRIP "${row}" name)
  string(APPEND script "echo\necho qdrl> help ${name}\nhelp ${name}\n")
endforeach()
if(NOT rows)
  file(REMOVE_RECURSE "${folder}")
  message(FATAL_ERROR "qdrl-host's help lists no command:\n${list}")
endif()
run_lines(help "${script}")
file(REMOVE_RECURSE "${folder}")

file(READ "${MANUAL}" manual)
string(FIND "${manual}" "```\nqdrl> help\n" start)
if(start EQUAL -1)
  message(FATAL_ERROR "${MANUAL} has no block of the commands' help (a fenced block starting \"qdrl> help\")")
endif()
math(EXPR start "${start} + 4")
string(SUBSTRING "${manual}" ${start} -1 rest)
string(FIND "${rest}" "```\n" end)
string(SUBSTRING "${rest}" 0 ${end} block)
if(NOT block STREQUAL help)
  describe_difference(difference "${block}" "${help}")
  message(FATAL_ERROR "${MANUAL}'s list of commands differs from qdrl-host's help (expected: the manual; "
                      "actual: help), ${difference}\nThe whole help, to paste into the manual:\n${help}")
endif()
