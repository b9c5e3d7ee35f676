// lazyLib.cpp - a shared library opened on first use.  See lazyLib.hpp.
#include "sys/lazyLib.hpp"

#include <dlfcn.h>

#include <cstring>

// dlsym returns a data pointer whose bytes are copied into a function-pointer slot. Equal sizes
// make that copy fill the slot exactly.
static_assert(sizeof(void *) == sizeof(void (*)(void)),
              "a function's address must fit a data pointer, as dlsym returns it");

// Looks up every symbol in handle.  Returns 0, or 1 with lib->error set
// when one is missing.
static int resolveAll(LazyLib *lib, void *handle, const LazySymbol *symbols, size_t count)
{
    for (size_t i = 0; i < count; i++) {
        void *const address = dlsym(handle, symbols[i].name);
        if (address == nullptr) {
            lib->error = std::string("cannot load ") + lib->soname + ": it lacks " + symbols[i].name;
            return 1;
        }
        // memcpy stores the address because standard C++ does not allow a direct cast from a data
        // pointer to a function pointer. slot points at a pointer of the function's own type.
        std::memcpy(symbols[i].slot, &address, sizeof address);
    }
    return 0;
}

int lazyLibLoad(LazyLib *lib, const LazySymbol *symbols, size_t count, const char **why)
{
    // Only state 0 tries to open the library. Both an open failure and a missing symbol leave
    // state 2, so later calls skip straight to the remembered reason.
    if (lib->state == 0) {
        // RTLD_NOW resolves the library's own references now, so a broken dependency fails here
        // rather than at a later call. RTLD_LOCAL keeps its symbols from serving libraries loaded
        // after it.
        void *const handle = dlopen(lib->soname, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            const char *const e = dlerror();
            lib->error = std::string("cannot load ") + lib->soname + ": " + (e != nullptr ? e : "unknown error");
            lib->state = 2;
        } else {
            lib->state = resolveAll(lib, handle, symbols, count) == 0 ? 1 : 2;
        }
    }
    if (lib->state == 1)
        return 1;
    if (why != nullptr)
        *why = lib->error.c_str();
    return 0;
}

int lazyLibLoaded(const LazyLib *lib)
{
    return lib->state == 1;
}
