# What `cmake --install` lays out, by component:
#   player  the module, the user guide and the licence: the release package;
#   sdk     our pluginsdk as an SDK folder, include/host/*.h and lib/ (bin/ for
#           a DLL), which QDRL_SDK_DIR takes as it takes the host's own SDK.
if(WIN32)
  set(player_dir .)
  set(player_docs .)
else()
  set(player_dir lib/quendrel)
  set(player_docs share/doc/quendrel)
endif()
install(TARGETS qdrl COMPONENT player
        RUNTIME DESTINATION ${player_dir}
        LIBRARY DESTINATION ${player_dir})

# Which package this build makes. The host hands the module its own strings,
# shared handles and callables, so only an MSVC build linked with the host's
# import library (QDRL_SDK_LIBRARY) makes the player's package,
# quendrel-VERSION-win64.zip. Any other
# Windows build is a check build: it proves the module's exports, version
# resource and behaviour under a Windows loader, and its name and the first
# line of its guide say so.
if(WIN32 AND MSVC AND QDRL_SDK_LIBRARY)
  set(package_kind player)
elseif(WIN32)
  if(MSVC)
    set(package_kind msvc-check)
    set(package_compiler "Visual Studio")
  else()
    set(package_kind mingw-check)
    set(package_compiler MinGW-w64)
  endif()
else()
  set(package_kind)
endif()

set(player_guide ${PROJECT_SOURCE_DIR}/docs/USER-GUIDE.md)
if(package_kind MATCHES "-check$")
  file(READ ${player_guide} guide)
  string(CONCAT guide
    "> **Check build, not for the game.** This package proves the module's exports, version resource and "
    "behaviour under a Windows loader; its `qdrl.dll` is built with ${package_compiler} against "
    "Quendrel's own copy of the host's interface, and the game's host cannot load it. The `qdrl.dll` for the "
    "game is in the package named `quendrel-${PROJECT_VERSION}-win64.zip` (see \"Which file you need\" below).\n\n"
    "${guide}")
  file(WRITE ${CMAKE_BINARY_DIR}/package/USER-GUIDE.md.new "${guide}")
  configure_file(${CMAKE_BINARY_DIR}/package/USER-GUIDE.md.new ${CMAKE_BINARY_DIR}/package/USER-GUIDE.md COPYONLY)
  set(player_guide ${CMAKE_BINARY_DIR}/package/USER-GUIDE.md)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/USER-GUIDE.md)
endif()
install(FILES LICENSE ${player_guide} DESTINATION ${player_docs} COMPONENT player)

if(NOT QDRL_SDK_DIR AND NOT QDRL_SDK_LIBRARY)
  install(TARGETS pluginsdk COMPONENT sdk
          RUNTIME DESTINATION bin
          LIBRARY DESTINATION lib
          ARCHIVE DESTINATION lib)
  install(DIRECTORY host/ DESTINATION include/host COMPONENT sdk FILES_MATCHING PATTERN "*.h")
endif()

# The release package: the player component alone, in one zip.
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME quendrel)
set(CPACK_PACKAGE_VENDOR "Quendrel developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(CPACK_SYSTEM_NAME win64)
else()
  set(CPACK_SYSTEM_NAME ${CMAKE_SYSTEM_NAME})
endif()
set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME})
if(package_kind MATCHES "-check$")
  string(APPEND CPACK_PACKAGE_FILE_NAME -${package_kind})
endif()
# CPack's own variable is changed by include(CPack); the tests read this one.
set(package_file_name ${CPACK_PACKAGE_FILE_NAME})
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};player;/")
include(CPack)
