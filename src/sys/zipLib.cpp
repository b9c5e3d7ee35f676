// zipLib.cpp - loading libzip on demand.  See zipLib.hpp.
#include "sys/zipLib.hpp"

#include "sys/lazyLib.hpp"

#ifndef LUROV_ZIP_SONAME
#error "LUROV_ZIP_SONAME must name the libzip found at configure time"
#endif

// Fills zipTable from the library named by LUROV_ZIP_SONAME on demand: zipLoad gives lazyLibLoad
// one entry for each ZIP_FUNCTIONS name and returns the table, or null when that load returns 0.
static ZipLib zipTable;                   // the loaded functions
static LazyLib zipLibrary(LUROV_ZIP_SONAME);

const ZipLib *zipLoad(const char **why)
{
#define ZIP_SYMBOL(name) LAZY_SYMBOL(zipTable, name)
    // Static, so this list is built once and every call passes the same entries.
    static const LazySymbol symbols[] = {ZIP_FUNCTIONS(ZIP_SYMBOL)};
#undef ZIP_SYMBOL
    if (lazyLibLoad(&zipLibrary, symbols, sizeof symbols / sizeof symbols[0], why) == 0)
        return nullptr;
    return &zipTable;
}

int zipLoaded(void)
{
    return lazyLibLoaded(&zipLibrary);
}
