// geosLib.cpp - loading libgeos_c on demand.  See geosLib.hpp.
#include "sys/geosLib.hpp"

#include "sys/lazyLib.hpp"

#ifndef LUROV_GEOS_SONAME
#error "LUROV_GEOS_SONAME must name the libgeos_c found at configure time"
#endif

static GeosLib geosTable;                   // the loaded functions
static LazyLib geosLibrary(LUROV_GEOS_SONAME);

const GeosLib *geosLoad(const char **why)
{
#define GEOS_SYMBOL(name) LAZY_SYMBOL(geosTable, name)
    // GEOS_FUNCTIONS expands to one {name, &geosTable.name} entry per listed function, so this
    // lookup list always matches the table's fields; being static, it is built only on the first
    // call.
    static const LazySymbol symbols[] = {GEOS_FUNCTIONS(GEOS_SYMBOL)};
#undef GEOS_SYMBOL
    // lazyLibLoad remembers its first outcome, so after one failure every later call returns null
    // with the same reason.
    if (lazyLibLoad(&geosLibrary, symbols, sizeof symbols / sizeof symbols[0], why) == 0)
        return nullptr;
    return &geosTable;
}

int geosLoaded(void)
{
    return lazyLibLoaded(&geosLibrary);
}
