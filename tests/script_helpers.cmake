# Helpers for the test scripts, in CMake's own commands so that they run the
# same on Windows: no mktemp, no diff.

# make_unique_folder(VAR PREFIX): creates PREFIX.<random> and sets VAR to it,
# a folder of this run's own, so that two runs of the suite never meet.
function(make_unique_folder var prefix)
  foreach(attempt RANGE 20)
    string(RANDOM LENGTH 12 suffix)
    if(NOT EXISTS "${prefix}.${suffix}")
      file(MAKE_DIRECTORY "${prefix}.${suffix}")
      set(${var} "${prefix}.${suffix}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "no free folder name beside ${prefix}")
endfunction()

# describe_difference(VAR EXPECTED ACTUAL): VAR is set to the first line at
# which two texts differ, both versions shown, for a failure message.
function(describe_difference var expected actual)
  foreach(side expected actual)
    # CMake lists split at ";": shown as "," here, as everywhere in these scripts.
    string(REPLACE ";" "," text "${${side}}")
    string(REPLACE "\r" "\\r" text "${text}")
    string(REPLACE "\n" "\\n;" ${side}_lines "${text}")
    list(LENGTH ${side}_lines ${side}_count)
  endforeach()
  set(line 0)
  while(line LESS expected_count AND line LESS actual_count)
    list(GET expected_lines ${line} want)
    list(GET actual_lines ${line} got)
    if(NOT want STREQUAL got)
      break()
    endif()
    math(EXPR line "${line} + 1")
  endwhile()
  set(want "(end of text)")
  set(got "(end of text)")
  if(line LESS expected_count)
    list(GET expected_lines ${line} want)
  endif()
  if(line LESS actual_count)
    list(GET actual_lines ${line} got)
  endif()
  math(EXPR number "${line} + 1")
  set(${var} "first difference at line ${number}:\n  expected: ${want}\n  actual:   ${got}" PARENT_SCOPE)
endfunction()
