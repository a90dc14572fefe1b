# read_msvc_names(FILE KIND): sets msvc_names to the decorated names of that
# kind ("export" or "import") in the names file (plugin/msvc-names.txt), and
# for each name N, msvc_where_N to the host/ line that declares it.
function(read_msvc_names file kind)
  file(READ "${file}" text)
  # CMake lists split at ";": the declarations' closing ";" is left out.
  string(REPLACE ";" "" text "${text}")
  string(REPLACE "\r" "" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(names "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^${kind}\t([^\t]+)\t([^\t]+)\t(.*)$")
      list(APPEND names "${CMAKE_MATCH_1}")
      set(msvc_where_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}: ${CMAKE_MATCH_3}" PARENT_SCOPE)
    endif()
  endforeach()
  if(names STREQUAL "")
    message(FATAL_ERROR "no ${kind} names in ${file}")
  endif()
  set(msvc_names "${names}" PARENT_SCOPE)
endfunction()

# read_dump(FILE VAR): dumpbin's output as one line of blank-separated words,
# with a blank at each end, so that " NAME " finds a whole name.
function(read_dump file var)
  file(READ "${file}" text)
  string(REGEX REPLACE "[ \t\r\n]+" " " text " ${text} ")
  set(${var} "${text}" PARENT_SCOPE)
endfunction()
