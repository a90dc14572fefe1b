# The development host's libraries, both header-only: CLI11 (qdrl-host's
# options) and dtl (the unified diff of --variant all --diff). Each becomes an
# interface target, qdrl::cli11 and qdrl::dtl.
#
# Where the library's CMake package is found (vcpkg, a native Linux build) it
# is used. A cross build (MinGW-w64) finds the Debian headers by path: only
# the library's own folder is copied into the build tree, since the host's
# /usr/include must not stand before the cross compiler's headers.

function(qdrl_header_library target package imported header_folder probe)
  add_library(${target} INTERFACE)
  if(package)
    find_package(${package} CONFIG QUIET)
  endif()
  if(TARGET ${imported})
    target_link_libraries(${target} INTERFACE ${imported})
    return()
  endif()
  find_path(${target}_ROOT ${header_folder}/${probe} PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH)
  if(NOT ${target}_ROOT)
    message(FATAL_ERROR "${header_folder}/${probe} not found: install it with tools/install-deps")
  endif()
  if(CMAKE_CROSSCOMPILING)
    set(copy ${CMAKE_BINARY_DIR}/header-libraries)
    file(COPY ${${target}_ROOT}/${header_folder} DESTINATION ${copy})
    target_include_directories(${target} SYSTEM INTERFACE ${copy})
  else()
    target_include_directories(${target} SYSTEM INTERFACE ${${target}_ROOT})
  endif()
endfunction()

qdrl_header_library(qdrl_cli11 CLI11 CLI11::CLI11 CLI CLI.hpp)
qdrl_header_library(qdrl_dtl "" "" dtl dtl.hpp)
add_library(qdrl::cli11 ALIAS qdrl_cli11)
add_library(qdrl::dtl ALIAS qdrl_dtl)
