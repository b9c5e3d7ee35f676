// netcdfLib.cpp - loading libnetcdf on demand.  See netcdfLib.hpp.
#include "sys/netcdfLib.hpp"

#include "sys/lazyLib.hpp"

#ifndef LUROV_NETCDF_SONAME
#error "LUROV_NETCDF_SONAME must name the libnetcdf found at configure time"
#endif

static NetcdfLib netcdfTable;                   // the loaded functions
static LazyLib netcdfLibrary(LUROV_NETCDF_SONAME);

const NetcdfLib *netcdfLoad(const char **why)
{
#define NETCDF_SYMBOL(name) LAZY_SYMBOL(netcdfTable, name)
    // NETCDF_FUNCTIONS expands to one {name, &netcdfTable.name} entry per listed function, so this
    // lookup list always matches the table's fields; being static, it is built only on the first
    // call.
    static const LazySymbol symbols[] = {NETCDF_FUNCTIONS(NETCDF_SYMBOL)};
#undef NETCDF_SYMBOL
    // lazyLibLoad remembers its first outcome, so after one failure every later call returns null
    // at once with the same reason.
    if (lazyLibLoad(&netcdfLibrary, symbols, sizeof symbols / sizeof symbols[0], why) == 0)
        return nullptr;
    return &netcdfTable;
}

int netcdfLoaded(void)
{
    return lazyLibLoaded(&netcdfLibrary);
}
