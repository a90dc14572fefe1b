# Runs qdrl-host on one scenario and compares what it prints with what the
# scenario expects.
#   -DHOST=qdrl-host  -DSCENARIO=name.qdrl (in the scenarios folder)
#   -DEMULATOR=...    optional launcher (wine for Windows programs)
#   -DREFERENCE_HOST= optional second host whose output must be identical
# A scenario's first lines may say "#> args: ..." (options qdrl-host reads
# from the script itself) and "#> exit: N" (the exit code, 0 by default). Standard output must equal
# name.out; standard error must equal name.err where that file exists.
cmake_minimum_required(VERSION 3.25)

get_filename_component(dir "${SCENARIO}" DIRECTORY)
get_filename_component(name "${SCENARIO}" NAME_WE)
get_filename_component(file "${SCENARIO}" NAME)
file(STRINGS "${SCENARIO}" header REGEX "^#> ")
set(args "")
set(expected_exit 0)
foreach(line IN LISTS header)
  if(line MATCHES "^#> exit: ([0-9]+)$")
    set(expected_exit "${CMAKE_MATCH_1}")
  endif()
endforeach()

function(run_host host out_var err_var exit_var)
  set(launcher "")
  if(EMULATOR AND NOT host STREQUAL "${REFERENCE_HOST}")
    separate_arguments(launcher UNIX_COMMAND "${EMULATOR}")
  endif()
  execute_process(COMMAND ${launcher} "${host}" ${args} "${file}"
                  WORKING_DIRECTORY "${dir}"
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE code)
  set(${out_var} "${out}" PARENT_SCOPE)
  set(${err_var} "${err}" PARENT_SCOPE)
  set(${exit_var} "${code}" PARENT_SCOPE)
endfunction()

run_host("${HOST}" out err code)
set(failed FALSE)
file(READ "${dir}/${name}.out" expected_out)
if(NOT out STREQUAL expected_out)
  # Kept for a look, in a folder of this run's own.
  execute_process(COMMAND mktemp -d "${CMAKE_CURRENT_BINARY_DIR}/${name}.actual.XXXXXX"
                  OUTPUT_VARIABLE actual_dir OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(actual "${actual_dir}/${name}.actual.out")
  file(WRITE "${actual}" "${out}")
  execute_process(COMMAND diff -u "${dir}/${name}.out" "${actual}")
  message(SEND_ERROR "${name}: standard output differs from ${name}.out (actual in ${actual})")
  set(failed TRUE)
endif()
if(EXISTS "${dir}/${name}.err")
  file(READ "${dir}/${name}.err" expected_err)
  if(NOT err STREQUAL expected_err)
    message(SEND_ERROR "${name}: standard error differs from ${name}.err:\n${err}")
    set(failed TRUE)
  endif()
elseif(NOT err STREQUAL "")
  message(SEND_ERROR "${name}: unexpected standard error:\n${err}")
  set(failed TRUE)
endif()
if(NOT code STREQUAL expected_exit)
  message(SEND_ERROR "${name}: exit code ${code}, expected ${expected_exit}")
  set(failed TRUE)
endif()

if(REFERENCE_HOST)
  run_host("${REFERENCE_HOST}" ref_out ref_err ref_code)
  if(NOT out STREQUAL ref_out OR NOT err STREQUAL ref_err OR NOT code STREQUAL ref_code)
    message(SEND_ERROR "${name}: output differs from the reference host's")
    set(failed TRUE)
  endif()
endif()

if(NOT failed)
  string(REGEX MATCHALL "\n" lines "${out}")
  list(LENGTH lines count)
  message(STATUS "${name}: ${count} lines as expected")
endif()
