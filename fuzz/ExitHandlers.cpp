// Registration of the destructors of a library's variables, for the module
// fuzzer. AddressSanitizer's own version adds, on every registration, one
// more handler for the whole program that is never removed; each real load of
// the module made two such registrations, so the program's list of exit
// handlers grew by two a load, and every unload (which walks that list to
// find the library's handlers) took longer the longer the fuzzer ran: after
// half a minute, a tenth of its time. This one registers only what it is
// given, with the C library's own function. AddressSanitizer's extra handler
// serves its initialization-order check, which the fuzzer does not use.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

extern "C" int __cxa_atexit(void (*destructor)(void*), void* object, void* library)
{
    using Register = int (*)(void (*)(void*), void*, void*);
    static const Register next = reinterpret_cast<Register>(dlsym(RTLD_NEXT, "__cxa_atexit"));
    if (next == nullptr) {
        std::fprintf(stderr, "module_fuzzer: the C library's __cxa_atexit is not found\n");
        std::abort();
    }
    return next(destructor, object, library);
}
