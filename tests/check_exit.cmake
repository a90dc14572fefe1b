# Runs a command and checks its exit code and that standard error matches.
#   -DCOMMAND="prog;arg;..." -DEXIT=N -DERROR_MATCHES=regex [-DEMULATOR=...]
cmake_minimum_required(VERSION 3.25)
set(launcher "")
if(EMULATOR)
  separate_arguments(launcher UNIX_COMMAND "${EMULATOR}")
endif()
execute_process(COMMAND ${launcher} ${COMMAND} INPUT_FILE "${INPUT}"
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE code)
if(NOT code STREQUAL "${EXIT}")
  message(FATAL_ERROR "exit code ${code}, expected ${EXIT}\nstdout: ${out}\nstderr: ${err}")
endif()
if(NOT err MATCHES "${ERROR_MATCHES}")
  message(FATAL_ERROR "standard error does not match \"${ERROR_MATCHES}\":\n${err}")
endif()
message(STATUS "exit ${code}: ${err}")
