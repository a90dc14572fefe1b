# An SDK folder, as `cmake --install --component sdk` lays out our own
# pluginsdk, in place of host/ and the pluginsdk target (the sdk preset): the
# headers under include/ (the module includes them as host/*.h) and the SDK
# library under lib/ (on Windows its import library; the DLL, if the folder
# has one, under bin/).
if(NOT EXISTS ${QDRL_SDK_DIR}/include/host/BakkesModPlugin.h)
  message(FATAL_ERROR "QDRL_SDK_DIR: no include/host/BakkesModPlugin.h in ${QDRL_SDK_DIR}")
endif()
find_library(sdk_library pluginsdk PATHS ${QDRL_SDK_DIR}/lib NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH NO_CACHE)
if(NOT sdk_library)
  message(FATAL_ERROR "QDRL_SDK_DIR: no pluginsdk library in ${QDRL_SDK_DIR}/lib")
endif()
message(STATUS "Host SDK: ${QDRL_SDK_DIR}/include, ${sdk_library}")

add_library(pluginsdk SHARED IMPORTED GLOBAL)
set_target_properties(pluginsdk PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${QDRL_SDK_DIR}/include)
if(WIN32)
  set_target_properties(pluginsdk PROPERTIES IMPORTED_IMPLIB ${sdk_library})
  if(EXISTS ${QDRL_SDK_DIR}/bin/pluginsdk.dll)
    set_target_properties(pluginsdk PROPERTIES IMPORTED_LOCATION ${QDRL_SDK_DIR}/bin/pluginsdk.dll)
  endif()
else()
  set_target_properties(pluginsdk PROPERTIES IMPORTED_LOCATION ${sdk_library})
endif()
