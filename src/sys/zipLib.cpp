// zipLib.cpp - loading libzip on demand.  See zipLib.hpp.
#include "sys/zipLib.hpp"

#include <dlfcn.h>

#include <string>

#ifndef LUROV_ZIP_SONAME
#error "LUROV_ZIP_SONAME must name the libzip found at configure time"
#endif

static ZipLib zipTable;           // the loaded functions
static int loadState = 0;         // 0: not tried, 1: loaded, 2: failed
static std::string loadError;     // why the load failed

static int loadAll(void *lib);

const ZipLib *zipLoad(const char **why)
{
    if (loadState == 0) {
        void *const lib = dlopen(LUROV_ZIP_SONAME, RTLD_NOW | RTLD_LOCAL);
        if (lib == nullptr) {
            const char *const e = dlerror();
            loadError = std::string("cannot load " LUROV_ZIP_SONAME ": ") + (e != nullptr ? e : "unknown error");
            loadState = 2;
        } else {
            loadState = loadAll(lib) == 0 ? 1 : 2;
        }
    }
    if (loadState == 1)
        return &zipTable;
    if (why != nullptr)
        *why = loadError.c_str();
    return nullptr;
}

int zipLoaded(void)
{
    return loadState == 1;
}

// Looks up every function of the table in lib.  Returns 0, or 1 with
// loadError set when one is missing.
static int loadAll(void *lib)
{
#define ZIP_LOOKUP(name)                                                                     \
    zipTable.name = reinterpret_cast<decltype(zipTable.name)>(dlsym(lib, #name));           \
    if (zipTable.name == nullptr) {                                                          \
        loadError = "cannot load " LUROV_ZIP_SONAME ": it lacks " #name;                     \
        return 1;                                                                             \
    }
    ZIP_FUNCTIONS(ZIP_LOOKUP)
#undef ZIP_LOOKUP
    return 0;
}
