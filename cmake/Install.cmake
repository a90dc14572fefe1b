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
install(FILES LICENSE docs/USER-GUIDE.md DESTINATION ${player_docs} COMPONENT player)

if(NOT QDRL_SDK_DIR)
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
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};player;/")
include(CPack)
