# The player's qdrl.dll as built, read from dumpbin's output:
#   -DNAMES=plugin/msvc-names.txt -DVERSION=1.0.0.30
#   -DEXPORTS=file     dumpbin /exports qdrl.dll
#   -DHEADERS=file     dumpbin /headers qdrl.dll
#   -DDEPENDENTS=file  dumpbin /dependents qdrl.dll
#   -DFILE_VERSION=... -DPRODUCT_VERSION=...  the version resource's file and product
#                      versions as Windows reads them (GetFileVersionInfo)
# Prints one line a check; fails if any check fails.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/read-names.cmake)
if(NOT VERSION MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+$")
  message(FATAL_ERROR "VERSION: \"${VERSION}\" is not the project's four-part version")
endif()
set(failures 0)
# check(WHAT CONDITION...): one check, its condition as if() takes it.
function(check what)
  if(${ARGN})
    message("ok    ${what}")
  else()
    message("FAIL  ${what}")
    math(EXPR failures "${failures} + 1")
    set(failures ${failures} PARENT_SCOPE)
  endif()
endfunction()

# The export table's rows: ordinal, hint, address, name.
file(STRINGS "${EXPORTS}" rows REGEX "^ +[0-9]+ +[0-9A-Fa-f]+ +[0-9A-Fa-f]+ +[^ ]")
set(exported "")
foreach(row IN LISTS rows)
  string(REGEX MATCH "^ +[0-9]+ +[0-9A-Fa-f]+ +[0-9A-Fa-f]+ +([^ \r]+)" _ "${row}")
  list(APPEND exported "${CMAKE_MATCH_1}")
endforeach()
read_msvc_names("${NAMES}" export)
set(wanted exports getPlugin deleteMe ${msvc_names})
foreach(name IN LISTS wanted)
  list(FIND exported "${name}" at)
  if(DEFINED msvc_where_${name})
    check("export ${name} (${msvc_where_${name}})" NOT at EQUAL -1)
  else()
    check("export ${name}" NOT at EQUAL -1)
  endif()
endforeach()
list(REMOVE_ITEM exported ${wanted})
foreach(name IN LISTS exported)
  message("note  also exported: ${name}")
endforeach()

read_dump("${HEADERS}" headers)
string(FIND "${headers}" " 8664 machine (x64) " x64)
check("machine x64" NOT x64 EQUAL -1)

# The DLLs it imports: pluginsdk.dll, which the game's host brings; the Visual
# Studio runtime (its C++ library, its compiler runtime and the Universal C
# Runtime); and KERNEL32.dll, which the runtime's start-up code calls.
file(STRINGS "${DEPENDENTS}" lines)
set(in_list FALSE)
set(dependents "")
foreach(line IN LISTS lines)
  string(STRIP "${line}" line)
  if(line MATCHES "has the following (delay load )?dependencies:$")
    set(in_list TRUE)
  elseif(in_list AND line MATCHES "^Summary$")
    break()
  elseif(in_list AND NOT line STREQUAL "")
    # Every name listed, whatever its case or ending (.Dll, .exe, .drv).
    list(APPEND dependents "${line}")
  endif()
endforeach()
# Windows reads DLL names without regard to case.
string(TOLOWER "${dependents}" lower_dependents)
list(FIND lower_dependents pluginsdk.dll sdk)
check("imports pluginsdk.dll" NOT sdk EQUAL -1)
foreach(dll IN LISTS dependents)
  string(TOLOWER "${dll}" lower)
  if(lower MATCHES "^(pluginsdk|kernel32|msvcp140(_[0-9a-z]+)?|vcruntime140(_[0-9]+)?|api-ms-win-crt-[a-z0-9-]+)\\.dll$")
    check("imports ${dll}" TRUE)
  else()
    check("imports ${dll}, neither pluginsdk.dll nor the Visual Studio runtime" FALSE)
  endif()
endforeach()

check("file version ${FILE_VERSION}, expected ${VERSION}" FILE_VERSION STREQUAL VERSION)
check("product version ${PRODUCT_VERSION}, expected ${VERSION}" PRODUCT_VERSION STREQUAL VERSION)

if(failures GREATER 0)
  message(FATAL_ERROR "the player's qdrl.dll failed ${failures} checks")
endif()
message("the player's qdrl.dll passed every check")
