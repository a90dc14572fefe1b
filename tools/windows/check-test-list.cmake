# The two Windows builds run one list of tests: the MinGW-w64 build under
# Wine (tools/test) and the Visual Studio build on the Windows runner (the
# workflow's windows job). LIST (tests/windows/tests.txt) names them, one a
# line; a test only one build has is named there with that build and the
# reason: "mingw-only NAME: why" or "msvc-only NAME: why". A build's tests
# must be exactly the list's common tests and its own exceptions.
#   -DLIST=tests/windows/tests.txt -DBUILD=mingw|msvc and
#     -DCTEST=ctest -DBUILD_DIR=dir [-DCONFIG=Release]   the tests of a build tree, as ctest -N lists them
#     -DNAMES=file                                       the tests named in a file, one a line
#   -DWRITE=ON   rewrite LIST's common tests from the build's (its exceptions are kept)
#   -DPLANT=ON   (with LIST alone) each difference planted in a build's list must be found
cmake_minimum_required(VERSION 3.25)

# read_list(COMMON EXCEPTIONS): the list's common tests, and its exceptions
# as "build name" items, from list_text (LIST's text).
function(read_list common_var exceptions_var)
  # CMake lists split at ";" and keep "[...]" together: both are masked.
  string(REPLACE ";" "<semicolon>" lines "${list_text}")
  string(REPLACE "[" "<open>" lines "${lines}")
  string(REPLACE "]" "<close>" lines "${lines}")
  string(REPLACE "\r" "" lines "${lines}")
  string(REPLACE "\n" ";" lines "${lines}")
  set(common "")
  set(exceptions "")
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(line MATCHES "^#" OR line MATCHES "^ *$")
      continue()
    elseif(line MATCHES "^(mingw|msvc)-only ([^ :]+): *(.*)$")
      if(CMAKE_MATCH_3 STREQUAL "")
        message(FATAL_ERROR "${LIST}:${number}: the exception ${CMAKE_MATCH_2} gives no reason")
      endif()
      list(APPEND exceptions "${CMAKE_MATCH_1} ${CMAKE_MATCH_2}")
    elseif(line MATCHES "^[^ ]+$")
      list(APPEND common "${line}")
    else()
      message(FATAL_ERROR "${LIST}:${number}: neither a test's name nor \"mingw-only NAME: why\" "
                          "or \"msvc-only NAME: why\": ${line}")
    endif()
  endforeach()
  set(${common_var} "${common}" PARENT_SCOPE)
  set(${exceptions_var} "${exceptions}" PARENT_SCOPE)
endfunction()

# expected_tests(VAR BUILD): what LIST says BUILD runs.
function(expected_tests var build)
  read_list(common exceptions)
  foreach(exception IN LISTS exceptions)
    if(exception MATCHES "^${build} (.+)$")
      list(APPEND common "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  list(SORT common)
  set(${var} "${common}" PARENT_SCOPE)
endfunction()

# list_difference(VAR BUILD TESTS): what TESTS has that LIST does not give
# BUILD, and the other way round; "" when they are the same.
function(list_difference var build tests)
  expected_tests(expected ${build})
  set(extra ${tests})
  set(missing ${expected})
  if(expected)
    list(REMOVE_ITEM extra ${expected})
  endif()
  if(tests)
    list(REMOVE_ITEM missing ${tests})
  endif()
  set(said "")
  if(extra)
    list(JOIN extra "\n  " shown)
    string(APPEND said "the ${build} build has tests the list does not give it:\n  ${shown}\n")
  endif()
  if(missing)
    list(JOIN missing "\n  " shown)
    string(APPEND said "the list gives the ${build} build tests it does not have:\n  ${shown}\n")
  endif()
  list(LENGTH tests count)
  list(REMOVE_DUPLICATES tests)
  list(LENGTH tests unique)
  if(NOT count EQUAL unique)
    string(APPEND said "the ${build} build has a test name twice\n")
  endif()
  set(${var} "${said}" PARENT_SCOPE)
endfunction()

file(READ "${LIST}" list_text)

if(PLANT)
  # A build whose tests are the list's passes; each change to them is found.
  # One exception of each build is added to the list for this.
  string(APPEND list_text "mingw-only planted.mingw_only: planted\nmsvc-only planted.msvc_only: planted\n")
  expected_tests(mingw mingw)
  expected_tests(msvc msvc)
  list_difference(said mingw "${mingw}")
  if(NOT said STREQUAL "")
    message(FATAL_ERROR "the list's own tests for the MinGW build do not pass: ${said}")
  endif()
  list(GET mingw 0 first)
  list(GET mingw -1 last)
  set(dropped ${mingw})
  list(REMOVE_ITEM dropped "${first}")
  set(added ${mingw} "picture.only_here")
  set(renamed ${dropped} "${first}_renamed")
  set(twice ${mingw} "${last}")
  set(cases "a test missing@dropped@does not have:\n  ${first}"
            "a test not listed@added@does not give it:\n  picture.only_here"
            "a test renamed@renamed@${first}_renamed"
            "a test twice@twice@a test name twice")
  # The other build's exception run by this one, and this one's own missing.
  set(msvc_only_on_mingw ${mingw} planted.msvc_only)
  set(own_exception_missing ${mingw})
  list(REMOVE_ITEM own_exception_missing planted.mingw_only)
  list(APPEND cases "an msvc-only test on mingw@msvc_only_on_mingw@does not give it:\n  planted.msvc_only"
                    "a mingw-only test missing@own_exception_missing@does not have:\n  planted.mingw_only")
  set(missed "")
  foreach(case IN LISTS cases)
    string(REPLACE "@" ";" parts "${case}")
    list(GET parts 0 what)
    list(GET parts 1 tests)
    list(GET parts 2 shown)
    list_difference(said mingw "${${tests}}")
    string(FIND "${said}" "${shown}" at)
    if(at EQUAL -1)
      list(APPEND missed "${what}: ${said}")
    else()
      message(STATUS "${what}: found, ${said}")
    endif()
  endforeach()
  list_difference(said msvc "${msvc}")
  if(NOT said STREQUAL "" OR NOT "planted.msvc_only" IN_LIST msvc OR "planted.mingw_only" IN_LIST msvc)
    list(APPEND missed "the list's own tests for the Visual Studio build: ${said}")
  endif()
  if(missed)
    list(JOIN missed "\n" missed)
    message(FATAL_ERROR "planted differences not found:\n${missed}")
  endif()
  return()
endif()

if(NOT BUILD MATCHES "^(mingw|msvc)$")
  message(FATAL_ERROR "BUILD must be mingw or msvc, not \"${BUILD}\"")
endif()
if(DEFINED NAMES)
  file(STRINGS "${NAMES}" tests ENCODING UTF-8)
  set(source "${NAMES}")
else()
  set(config "")
  if(CONFIG)
    set(config -C "${CONFIG}")
  endif()
  execute_process(COMMAND "${CTEST}" -N ${config} WORKING_DIRECTORY "${BUILD_DIR}"
                  OUTPUT_VARIABLE listing ERROR_VARIABLE err RESULT_VARIABLE code)
  if(NOT code STREQUAL "0")
    message(FATAL_ERROR "ctest -N in ${BUILD_DIR} failed (${code}): ${err}")
  endif()
  string(REGEX MATCHALL "Test +#[0-9]+: [^\n]+" found "${listing}")
  set(tests "")
  foreach(line IN LISTS found)
    string(REGEX REPLACE "^Test +#[0-9]+: " "" name "${line}")
    list(APPEND tests "${name}")
  endforeach()
  set(source "ctest -N in ${BUILD_DIR}")
endif()
list(SORT tests)

if(WRITE)
  # The exceptions stay as written; the common tests become this build's
  # tests but its own exceptions.
  read_list(common exceptions)
  file(STRINGS "${LIST}" lines ENCODING UTF-8)
  set(text "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^#" OR line MATCHES "^(mingw|msvc)-only " OR line MATCHES "^ *$")
      string(APPEND text "${line}\n")
    endif()
  endforeach()
  foreach(test IN LISTS tests)
    if(NOT "${BUILD} ${test}" IN_LIST exceptions)
      string(APPEND text "${test}\n")
    endif()
  endforeach()
  file(WRITE "${LIST}" "${text}")
  list(LENGTH tests count)
  message(STATUS "${LIST}: written from the ${BUILD} build's ${count} tests")
  return()
endif()

list_difference(said ${BUILD} "${tests}")
list(LENGTH tests count)
if(NOT said STREQUAL "")
  message(FATAL_ERROR "${source}: the ${BUILD} build's ${count} tests are not those ${LIST} gives it:\n${said}"
                      "Register a test for both Windows builds, or name it in ${LIST} as an exception with "
                      "its reason. After adding tests, rewrite the list from the MinGW build: cmake "
                      "-DLIST=tests/windows/tests.txt -DBUILD=mingw -DCTEST=ctest -DBUILD_DIR=build/windows "
                      "-DWRITE=ON -P tools/windows/check-test-list.cmake")
endif()
message(STATUS "${source}: the ${BUILD} build's ${count} tests are the ones ${LIST} gives it")
