#pragma once

// Whether this test program runs under AddressSanitizer, which slows code
// down severalfold and keeps freed memory in quarantine.
#if defined(__SANITIZE_ADDRESS__)
#    define QDRL_ASAN 1
#elif defined(__has_feature)
#    if __has_feature(address_sanitizer)
#        define QDRL_ASAN 1
#    endif
#endif

#if defined(QDRL_ASAN)
inline constexpr bool underSanitizer = true;
#else
inline constexpr bool underSanitizer = false;
#endif
