# Compiler options for every target, each set only for the compilers that take
# it: GCC and Clang (also MinGW-w64) on one side, MSVC (and clang-cl) on the other.

# Speeds are single precision to the bit: no fast-math, and no contraction of
# a product and a sum into one fused multiply-add. MSVC's /fp:precise keeps
# every rounding but, before Visual Studio 2022, allowed contraction; the one
# file that computes speeds turns it off with `#pragma fp_contract(off)`.
if(MSVC)
  add_compile_options(/fp:precise)
else()
  add_compile_options(-ffp-contract=off -fno-fast-math)
endif()

# Warnings stay on in every build; QDRL_WERROR makes them errors (the presets
# and tools/test turn it on, a plain build leaves it off).
add_library(qdrl_warnings INTERFACE)
if(MSVC)
  target_compile_options(qdrl_warnings INTERFACE /W4 $<$<BOOL:${QDRL_WERROR}>:/WX>)
else()
  target_compile_options(qdrl_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow
                                                 $<$<BOOL:${QDRL_WERROR}>:-Werror>)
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
endif()
