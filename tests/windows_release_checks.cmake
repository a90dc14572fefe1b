# The Windows workflow's checks of the host's import library and of the
# player's qdrl.dll (tools/windows/*.cmake), run here on dumpbin listings
# made from the names file: each case must pass or fail as given, and a
# failure must name what is wrong.
#   -DNAMES=plugin/msvc-names.txt -DVERSION=the project's version -DTOOLS=tools/windows
#   -DWORK=folder (a unique folder beside it is used)
cmake_minimum_required(VERSION 3.25)
if(NOT VERSION MATCHES "^([0-9]+\\.[0-9]+\\.[0-9]+\\.)([0-9]+)$")
  message(FATAL_ERROR "VERSION: \"${VERSION}\" is not the project's four-part version")
endif()
# A version resource one build off, and the version as a pattern.
math(EXPR next_tweak "${CMAKE_MATCH_2} + 1")
set(other_version "${CMAKE_MATCH_1}${next_tweak}")
string(REPLACE "." "\\." version_pattern "${VERSION}")
string(REPLACE "." "\\." other_version_pattern "${other_version}")
include(${CMAKE_CURRENT_LIST_DIR}/script_helpers.cmake)
include(${TOOLS}/read-names.cmake)
make_unique_folder(work "${WORK}")

read_msvc_names("${NAMES}" import)
set(imports ${msvc_names})
read_msvc_names("${NAMES}" export)
set(exports exports getPlugin deleteMe ${msvc_names})

# dumpbin /exports of an import library: one name a line, then its undecorated form.
function(library_dump file)
  set(text "Microsoft (R) COFF/PE Dumper\n\nDump of file pluginsdk.lib\n\nFile Type: LIBRARY\n\n     Exports\n\n       ordinal    name\n\n")
  foreach(name IN LISTS ARGN)
    string(APPEND text "                  ${name} (public: a declaration)\n")
  endforeach()
  file(WRITE "${file}" "${text}\n  Summary\n")
endfunction()

# dumpbin /exports, /headers and /dependents of a DLL.
function(dll_dumps prefix machine dependents)
  set(text "Dump of file qdrl.dll\n\nFile Type: DLL\n\n  Section contains the following exports for qdrl.dll\n\n")
  string(APPEND text "    00000000 characteristics\n           1 ordinal base\n          12 number of functions\n\n")
  string(APPEND text "    ordinal hint RVA      name\n\n")
  set(ordinal 1)
  foreach(name IN LISTS ARGN)
    math(EXPR hint "${ordinal} - 1")
    string(APPEND text "          ${ordinal}    ${hint} 0000${ordinal}040 ${name}\n")
    math(EXPR ordinal "${ordinal} + 1")
  endforeach()
  file(WRITE "${prefix}.exports" "${text}\n  Summary\n")
  file(WRITE "${prefix}.headers" "FILE HEADER VALUES\n            ${machine}\n               7 number of sections\n")
  set(text "Dump of file qdrl.dll\n\nFile Type: DLL\n\n  Image has the following dependencies:\n\n")
  foreach(dll IN LISTS dependents)
    string(APPEND text "    ${dll}\n")
  endforeach()
  file(WRITE "${prefix}.dependents" "${text}\n  Summary\n\n        1000 .data\n")
endfunction()

set(failed FALSE)
# expect(CASE pass|fail OUTPUT-REGEX SCRIPT ARGS...)
function(expect name outcome regex script)
  execute_process(COMMAND ${CMAKE_COMMAND} -DNAMES=${NAMES} ${ARGN} -P ${TOOLS}/${script}
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE code)
  set(all "${out}${err}")
  if((outcome STREQUAL pass AND NOT code EQUAL 0) OR (outcome STREQUAL fail AND code EQUAL 0)
     OR NOT all MATCHES "${regex}")
    message(SEND_ERROR "${name}: expected to ${outcome} with output matching \"${regex}\"; exit ${code}:\n${all}")
    set(failed TRUE PARENT_SCOPE)
  else()
    message(STATUS "${name}: ${outcome}, as expected")
  endif()
endfunction()

set(runtime MSVCP140.dll VCRUNTIME140.dll VCRUNTIME140_1.dll api-ms-win-crt-runtime-l1-1-0.dll
            api-ms-win-crt-heap-l1-1-0.dll KERNEL32.dll)

library_dump(${work}/full.lib.txt ${imports})
expect("library with every SDK operation" pass "exports all [0-9]+ SDK operations"
       check-import-library.cmake -DEXPORTS=${work}/full.lib.txt)

set(short ${imports})
list(FILTER short EXCLUDE REGEX "^\\?GetBall@")
list(FILTER short EXCLUDE REGEX "^\\?registerCvar@")
library_dump(${work}/short.lib.txt ${short})
expect("library lacking GetBall and registerCvar" fail
       "missing from the import library: [?]GetBall@ServerWrapper[^\n]*\n  declared at host/ActorWrapper\\.h:[0-9]+: BallWrapper GetBall\\(\\) const.*missing from the import library: [?]registerCvar@.*lacks 2 of"
       check-import-library.cmake -DEXPORTS=${work}/short.lib.txt)

# A name that is only part of a longer one is not there.
set(prefixes "")
foreach(name IN LISTS imports)
  list(APPEND prefixes "${name}x")
endforeach()
library_dump(${work}/prefixes.lib.txt ${prefixes})
expect("library whose names only begin with the wanted ones" fail "lacks [0-9]+ of"
       check-import-library.cmake -DEXPORTS=${work}/prefixes.lib.txt)

set(version -DVERSION=${VERSION} -DFILE_VERSION=${VERSION} -DPRODUCT_VERSION=${VERSION})
dll_dumps(${work}/good "8664 machine (x64)" "pluginsdk.dll;${runtime}" ${exports})
expect("the player's DLL as it must be" pass "passed every check" check-player-dll.cmake
       -DEXPORTS=${work}/good.exports -DHEADERS=${work}/good.headers -DDEPENDENTS=${work}/good.dependents ${version})
expect("a wrong version resource" fail "FAIL  file version ${other_version_pattern}, expected ${version_pattern}"
       check-player-dll.cmake
       -DEXPORTS=${work}/good.exports -DHEADERS=${work}/good.headers -DDEPENDENTS=${work}/good.dependents
       -DVERSION=${VERSION} -DFILE_VERSION=${other_version} -DPRODUCT_VERSION=${VERSION})

dll_dumps(${work}/x86 "14C machine (x86)" "pluginsdk.dll;${runtime}" ${exports})
expect("a 32-bit DLL" fail "FAIL  machine x64" check-player-dll.cmake
       -DEXPORTS=${work}/x86.exports -DHEADERS=${work}/x86.headers -DDEPENDENTS=${work}/x86.dependents ${version})

dll_dumps(${work}/debug "8664 machine (x64)" "pluginsdk.dll;MSVCP140D.dll;VCRUNTIME140D.dll;ucrtbased.dll;KERNEL32.dll" ${exports})
expect("a DLL on the debug runtime" fail "FAIL  imports MSVCP140D\\.dll, neither" check-player-dll.cmake
       -DEXPORTS=${work}/debug.exports -DHEADERS=${work}/debug.headers -DDEPENDENTS=${work}/debug.dependents ${version})

dll_dumps(${work}/nosdk "8664 machine (x64)" "${runtime}" ${exports})
expect("a DLL that does not import pluginsdk.dll" fail "FAIL  imports pluginsdk\\.dll" check-player-dll.cmake
       -DEXPORTS=${work}/nosdk.exports -DHEADERS=${work}/nosdk.headers -DDEPENDENTS=${work}/nosdk.dependents ${version})

# The dependencies as dumpbin lists them, with a delay-loaded section where given.
set(good_files -DEXPORTS=${work}/good.exports -DHEADERS=${work}/good.headers ${version})
function(dependents_dump file direct delayed)
  set(text "Dump of file qdrl.dll\n\nFile Type: DLL\n\n  Image has the following dependencies:\n\n")
  foreach(dll IN LISTS direct)
    string(APPEND text "    ${dll}\n")
  endforeach()
  if(NOT delayed STREQUAL "")
    string(APPEND text "\n  Image has the following delay load dependencies:\n\n")
    foreach(dll IN LISTS delayed)
      string(APPEND text "    ${dll}\n")
    endforeach()
  endif()
  file(WRITE "${file}" "${text}\n  Summary\n\n        1000 .data\n")
endfunction()
# Names are what the DLL's import table holds: any case, any ending.
foreach(case "Evil.Dll" "helper.exe" "driver.drv")
  dependents_dump(${work}/extra.dependents "pluginsdk.dll;${runtime};${case}" "")
  string(REPLACE "." "\\." pattern "${case}")
  expect("a DLL that also imports ${case}" fail "FAIL  imports ${pattern}, neither" check-player-dll.cmake
         ${good_files} -DDEPENDENTS=${work}/extra.dependents)
endforeach()
dependents_dump(${work}/delayed.dependents "pluginsdk.dll;${runtime}" "USER32.dll")
expect("a DLL that delay-loads USER32.dll" fail "FAIL  imports USER32\\.dll, neither" check-player-dll.cmake
       ${good_files} -DDEPENDENTS=${work}/delayed.dependents)
dependents_dump(${work}/delayed-runtime.dependents "pluginsdk.dll;KERNEL32.dll" "${runtime}")
expect("a DLL that delay-loads the runtime" pass "passed every check" check-player-dll.cmake
       ${good_files} -DDEPENDENTS=${work}/delayed-runtime.dependents)
dependents_dump(${work}/case.dependents "PluginSDK.DLL;${runtime}" "")
expect("pluginsdk.dll named in another case" pass "ok    imports pluginsdk\\.dll.*passed every check" check-player-dll.cmake
       ${good_files} -DDEPENDENTS=${work}/case.dependents)
expect("no version to compare with" fail "VERSION: \"\" is not the project's four-part version" check-player-dll.cmake
       -DEXPORTS=${work}/good.exports -DHEADERS=${work}/good.headers -DDEPENDENTS=${work}/good.dependents
       -DVERSION= -DFILE_VERSION= -DPRODUCT_VERSION=)

set(fewer ${exports})
list(REMOVE_ITEM fewer getPlugin)
list(FILTER fewer EXCLUDE REGEX "^\\?onLoad@")
dll_dumps(${work}/fewer "8664 machine (x64)" "pluginsdk.dll;${runtime}" ${fewer})
expect("a DLL without getPlugin and the base's onLoad" fail
       "FAIL  export getPlugin\n.*FAIL  export [?]onLoad@BakkesModPlugin@Plugin@BakkesMod@@UEAAXXZ \\(host/BakkesModPlugin\\.h:[0-9]+: virtual void onLoad\\(\\)"
       check-player-dll.cmake
       -DEXPORTS=${work}/fewer.exports -DHEADERS=${work}/fewer.headers -DDEPENDENTS=${work}/fewer.dependents ${version})

file(REMOVE_RECURSE "${work}")
if(failed)
  message(FATAL_ERROR "the Windows release checks do not judge as they must")
endif()
