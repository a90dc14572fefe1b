# Draws the picture of play of a script and checks it as a user would: the
# renderer takes it, and it holds the marks the script's play makes.
#   -DHOST=qdrl-host -DSCRIPT=file.qdrl -DOUTPUT=dir
#   -DREVERSALS=N -DGOALS=N -DSPEEDS="text;text"  (speed labels the picture must show)
#   -DEMULATOR=...    optional launcher (wine for Windows programs)
#   -DREFERENCE_HOST= optional second host whose picture must be identical
cmake_minimum_required(VERSION 3.25)

function(draw host svg)
  set(launcher "")
  if(EMULATOR AND NOT host STREQUAL "${REFERENCE_HOST}")
    separate_arguments(launcher UNIX_COMMAND "${EMULATOR}")
  endif()
  file(REMOVE "${svg}")
  get_filename_component(dir "${SCRIPT}" DIRECTORY)
  get_filename_component(script "${SCRIPT}" NAME)
  execute_process(COMMAND ${launcher} "${host}" --svg "${svg}" "${script}" WORKING_DIRECTORY "${dir}"
                  OUTPUT_QUIET ERROR_VARIABLE err RESULT_VARIABLE code)
  if(NOT code STREQUAL "0" OR NOT err STREQUAL "")
    message(FATAL_ERROR "${host} exited with ${code}:\n${err}")
  endif()
endfunction()

# A folder of this run's own beside OUTPUT, so that two runs never meet.
get_filename_component(parent "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${parent}")
execute_process(COMMAND mktemp -d "${OUTPUT}.XXXXXX" OUTPUT_VARIABLE OUTPUT OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
set(svg "${OUTPUT}/play.svg")
draw("${HOST}" "${svg}")

find_program(RSVG rsvg-convert REQUIRED)
execute_process(COMMAND "${RSVG}" "${svg}" -o "${OUTPUT}/play.png" ERROR_VARIABLE err RESULT_VARIABLE code)
file(SIZE "${OUTPUT}/play.png" png_size)
if(NOT code STREQUAL "0" OR png_size EQUAL 0)
  message(FATAL_ERROR "rsvg-convert rejects ${svg} (exit ${code}):\n${err}")
endif()

file(READ "${svg}" picture)
foreach(kind reversal goal)
  string(REGEX MATCHALL "<g class=\"${kind}\">" found "${picture}")
  list(LENGTH found count)
  string(TOUPPER "${kind}S" expected)
  if(NOT count EQUAL ${${expected}})
    message(FATAL_ERROR "${count} ${kind} marks in ${svg}, expected ${${expected}}")
  endif()
endforeach()
foreach(speed IN LISTS SPEEDS)
  string(FIND "${picture}" ">${speed}</text>" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "no label \"${speed}\" in ${svg}")
  endif()
endforeach()

if(REFERENCE_HOST)
  draw("${REFERENCE_HOST}" "${OUTPUT}/reference.svg")
  file(READ "${OUTPUT}/reference.svg" reference)
  if(NOT picture STREQUAL reference)
    message(FATAL_ERROR "${svg} differs from the reference host's picture ${OUTPUT}/reference.svg")
  endif()
endif()
message(STATUS "${svg}: rendered to PNG (${png_size} bytes), marks and speeds as expected")
file(REMOVE_RECURSE "${OUTPUT}")
