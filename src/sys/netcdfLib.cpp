// netcdfLib.cpp - loading libnetcdf on demand.  See netcdfLib.hpp.
#include "sys/netcdfLib.hpp"

#include <dlfcn.h>

#include <string>

#ifndef LUROV_NETCDF_SONAME
#error "LUROV_NETCDF_SONAME must name the libnetcdf found at configure time"
#endif

static NetcdfLib netcdfTable;     // the loaded functions
static int loadState = 0;         // 0: not tried, 1: loaded, 2: failed
static std::string loadError;     // why the load failed

static int loadAll(void *lib);

const NetcdfLib *netcdfLoad(const char **why)
{
    if (loadState == 0) {
        void *const lib = dlopen(LUROV_NETCDF_SONAME, RTLD_NOW | RTLD_LOCAL);
        if (lib == nullptr) {
            const char *const e = dlerror();
            loadError = std::string("cannot load " LUROV_NETCDF_SONAME ": ") + (e != nullptr ? e : "unknown error");
            loadState = 2;
        } else {
            loadState = loadAll(lib) == 0 ? 1 : 2;
        }
    }
    if (loadState == 1)
        return &netcdfTable;
    if (why != nullptr)
        *why = loadError.c_str();
    return nullptr;
}

int netcdfLoaded(void)
{
    return loadState == 1;
}

// Looks up every function of the table in lib.  Returns 0, or 1 with
// loadError set when one is missing.
static int loadAll(void *lib)
{
#define NETCDF_LOOKUP(name)                                                                   \
    netcdfTable.name = reinterpret_cast<decltype(netcdfTable.name)>(dlsym(lib, #name));       \
    if (netcdfTable.name == nullptr) {                                                        \
        loadError = "cannot load " LUROV_NETCDF_SONAME ": it lacks " #name;                   \
        return 1;                                                                             \
    }
    NETCDF_FUNCTIONS(NETCDF_LOOKUP)
#undef NETCDF_LOOKUP
    return 0;
}
