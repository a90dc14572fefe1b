# The player's build: the module compiled against its own host/ declarations,
# as every build is, and linked with the host's import library, given as one
# file (QDRL_SDK_LIBRARY, pluginsdk.lib). Nothing else of the host's SDK is
# read. Before linking, the Windows workflow checks that the library exports
# every name the module imports (tools/windows/check-import-library.cmake).
if(NOT EXISTS ${QDRL_SDK_LIBRARY} OR IS_DIRECTORY ${QDRL_SDK_LIBRARY})
  message(FATAL_ERROR "QDRL_SDK_LIBRARY: no file ${QDRL_SDK_LIBRARY}")
endif()
if(NOT MSVC)
  message(FATAL_ERROR "QDRL_SDK_LIBRARY is the host's MSVC import library: build with Visual Studio")
endif()
message(STATUS "Host SDK: host/ declarations, import library ${QDRL_SDK_LIBRARY}")

add_library(pluginsdk UNKNOWN IMPORTED GLOBAL)
set_target_properties(pluginsdk PROPERTIES
  IMPORTED_LOCATION ${QDRL_SDK_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${PROJECT_SOURCE_DIR})
