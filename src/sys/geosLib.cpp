// geosLib.cpp - loading GEOS's C API on demand.  See geosLib.hpp.
#include "sys/geosLib.hpp"

#include <dlfcn.h>

#include <string>

#ifndef LUROV_GEOS_SONAME
#error "LUROV_GEOS_SONAME must name the libgeos_c found at configure time"
#endif

static GeosLib geosTable;         // the loaded functions
static int loadState = 0;         // 0: not tried, 1: loaded, 2: failed
static std::string loadError;     // why the load failed

static int loadAll(void *lib);

const GeosLib *geosLoad(const char **why)
{
    if (loadState == 0) {
        void *const lib = dlopen(LUROV_GEOS_SONAME, RTLD_NOW | RTLD_LOCAL);
        if (lib == nullptr) {
            const char *const e = dlerror();
            loadError = std::string("cannot load " LUROV_GEOS_SONAME ": ") + (e != nullptr ? e : "unknown error");
            loadState = 2;
        } else {
            loadState = loadAll(lib) == 0 ? 1 : 2;
        }
    }
    if (loadState == 1)
        return &geosTable;
    if (why != nullptr)
        *why = loadError.c_str();
    return nullptr;
}

int geosLoaded(void)
{
    return loadState == 1;
}

// Looks up every function of the table in lib.  Returns 0, or 1 with
// loadError set when one is missing.
static int loadAll(void *lib)
{
#define GEOS_LOOKUP(name)                                                                     \
    geosTable.name = reinterpret_cast<decltype(geosTable.name)>(dlsym(lib, #name));           \
    if (geosTable.name == nullptr) {                                                          \
        loadError = "cannot load " LUROV_GEOS_SONAME ": it lacks " #name;                     \
        return 1;                                                                             \
    }
    GEOS_FUNCTIONS(GEOS_LOOKUP)
#undef GEOS_LOOKUP
    return 0;
}
