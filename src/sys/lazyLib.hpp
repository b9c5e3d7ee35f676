// lazyLib.hpp - a shared library opened on first use, its functions
// looked up by name.
//
// The program links none of the large libraries it calls only in some
// runs (libnetcdf, GEOS's C API, libzip): each has a thin module
// (netcdfLib, geosLib, zipLib) that lists the functions it calls and
// asks lazyLibLoad for them.  The library is opened once per process by
// its soname with dlopen and never closed; its functions stay valid
// until the process ends.
#ifndef LAZYLIB_HPP
#define LAZYLIB_HPP

#include <cstddef>
#include <string>

// One library: its soname and what became of loading it.  Define one per
// library, statically, as LazyLib lib("libname.so.N").
struct LazyLib {
    explicit LazyLib(const char *name) : soname(name) {}
    const char *soname;         // the name dlopen is given
    int state = 0;              // 0: not tried, 1: loaded, 2: failed
    std::string error;          // the first failure's one-line reason
};

// One function to look up: its name in the library and the function
// pointer that receives its address (any function pointer type).
struct LazySymbol {
    const char *name;
    void *slot;                 // address of a function pointer
};

// Opens lib on the first call and stores the address of every symbol
// into its slot; later calls only report the first call's outcome.
// Returns 1 when all count symbols were found, else 0, and then points
// *why (when why is not null) at a one-line reason without a line feed:
// "cannot load SONAME: <dlerror text>" or "cannot load SONAME: it lacks
// NAME".  A failure is remembered: the load is tried once per process.
int lazyLibLoad(LazyLib *lib, const LazySymbol *symbols, size_t count, const char **why);

// Whether lib has been loaded with all its symbols (tests).
int lazyLibLoaded(const LazyLib *lib);

// One LazySymbol for the function name in the table struct tab (for the
// X-macro lists of the thin modules).
#define LAZY_SYMBOL(tab, name) {#name, &(tab).name},

#endif
