# Compiler options for every target, each set only for the compilers that take
# it: GCC and Clang (also MinGW-w64) on one side, MSVC (and clang-cl) on the other.

# Speeds are single precision to the bit: no fast-math, and no contraction of
# a product and a sum into one fused multiply-add. MSVC's /fp:precise keeps
# every rounding but, before Visual Studio 2022, allowed contraction; the one
# file that computes speeds turns it off with `#pragma fp_contract(off)`.
if(MSVC)
  add_compile_options(/fp:precise)
  # The release runtime in its DLL (/MD) in every configuration: the host's
  # strings, shared handles and callables cross into the module, so both use
  # the one runtime and its release layouts (plugin/BoundaryLayout.h checks).
  set(CMAKE_MSVC_RUNTIME_LIBRARY MultiThreadedDLL)
else()
  add_compile_options(-ffp-contract=off -fno-fast-math)
endif()

# Warnings stay on in every build; QDRL_WERROR makes them errors (the presets
# and tools/test turn it on, a plain build leaves it off).
add_library(qdrl_warnings INTERFACE)
# Standard C++ only: CMAKE_CXX_EXTENSIONS is off, and -pedantic-errors turns
# any use of a GNU extension into an error whatever QDRL_WERROR says.
if(MSVC)
  target_compile_options(qdrl_warnings INTERFACE /W4 /permissive- $<$<BOOL:${QDRL_WERROR}>:/WX>)
else()
  target_compile_options(qdrl_warnings INTERFACE -Wall -Wextra -Wpedantic -pedantic-errors -Wshadow
                                                 $<$<BOOL:${QDRL_WERROR}>:-Werror>)
  # GCC 12 at -O2 and above warns of overlapping copies inside std::string
  # when a text is put before a string ("a" + s): a known false alarm of that
  # compiler's inlining of its own headers, not a fault of this code.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(qdrl_warnings INTERFACE -Wno-restrict)
  endif()
endif()

# Reproducible files: every path the compiler writes into an object (__FILE__
# in the exports record, debug information) is made relative to the source
# folder, so two clones in two folders give the same bytes. With GCC and Clang
# Debug builds too: a compiler cache gives a clone the objects another clone
# compiled, and with real paths their debug information (and a sanitizer's
# report) would name the other clone's files. A debugger started in the
# source folder finds the files. A build folder outside the source folder is
# mapped to "build".
set(release_configs $<AND:$<NOT:$<CONFIG:Debug>>,$<COMPILE_LANGUAGE:CXX>>)
if(MSVC)
  # /d1trimfile cuts the prefix from __FILE__ and the debug records; /Brepro
  # leaves the time out of objects and the DLL.
  file(TO_NATIVE_PATH "${PROJECT_SOURCE_DIR}/" native_source)
  add_compile_options($<${release_configs}:/d1trimfile:${native_source}> $<${release_configs}:/Brepro>)
  add_link_options($<$<NOT:$<CONFIG:Debug>>:/Brepro> $<$<NOT:$<CONFIG:Debug>>:/PDBALTPATH:%_PDB%>)
else()
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=>)
  cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${PROJECT_BINARY_DIR}" NORMALIZE binary_inside_source)
  if(NOT binary_inside_source)
    add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-ffile-prefix-map=${PROJECT_BINARY_DIR}=build>)
  endif()
endif()

if(QDRL_SANITIZE)
  if(MSVC)
    message(FATAL_ERROR "QDRL_SANITIZE is for GCC and Clang")
  endif()
  # vptr checks need the plug-in base class's type information, which only
  # the module defines; the host sees the class through its declaration.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize=vptr -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  # The programs are linked position-dependent: as position-independent
  # executables, the sanitizers' records cost some 350,000 relocations at each
  # start (0.06 s of qdrl-host's 0.15 s, in suites that start thousands).
  # Shared libraries stay position-independent.
  include(CheckPIESupported)
  check_pie_supported()
  set(CMAKE_POSITION_INDEPENDENT_CODE OFF)
  # GCC warns of maybe-uninitialized values inside std::regex once the
  # sanitizers instrument it with optimisation on: a false alarm its manual
  # foresees. The warning stays on in every build without them.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-maybe-uninitialized)
  endif()
endif()
