// netcdfLib.hpp - libnetcdf, loaded only by the runs that read netCDF.
//
// lurov reads two kinds of netCDF file: the shoreline data (coastline)
// when its index must be built, and a bathymetry grid when one is given.
// Most runs read neither, so the library and the HDF5 libraries it
// brings are not linked into the program: the first caller of
// netcdfLoad opens the library by its soname with dlopen and looks up
// the functions below.  The table stays valid until the process ends;
// the library is never closed.
//
// Callers include <netcdf.h> for its types and constants (NC_NOWRITE,
// NC_NOERR, nc_type, ...) and call the functions through the table:
//     const NetcdfLib *nc = netcdfLoad(&why);
//     if (nc != nullptr) rc = nc->nc_open(path, NC_NOWRITE, &id);
#ifndef NETCDFLIB_HPP
#define NETCDFLIB_HPP

#include <netcdf.h>

// Every function the program calls, by its own name.
#define NETCDF_FUNCTIONS(X) \
    X(nc_open)              \
    X(nc_close)             \
    X(nc_strerror)          \
    X(nc_inq)               \
    X(nc_inq_format)        \
    X(nc_inq_dimid)         \
    X(nc_inq_dimlen)        \
    X(nc_inq_dimname)       \
    X(nc_inq_varid)         \
    X(nc_inq_varname)       \
    X(nc_inq_vartype)       \
    X(nc_inq_varndims)      \
    X(nc_inq_vardimid)      \
    X(nc_inq_varnatts)      \
    X(nc_inq_att)           \
    X(nc_inq_attname)       \
    X(nc_get_att_text)      \
    X(nc_get_att_double)    \
    X(nc_get_var1_int)      \
    X(nc_get_vara_schar)    \
    X(nc_get_vara_short)    \
    X(nc_get_vara_int)      \
    X(nc_get_vara_float)    \
    X(nc_get_vara_double)

// The library's functions, each a pointer of the function's own type.
struct NetcdfLib {
#define NETCDF_POINTER(name) decltype(&::name) name;
    NETCDF_FUNCTIONS(NETCDF_POINTER)
#undef NETCDF_POINTER
};

// Loads libnetcdf on the first call and returns its table; later calls
// return the same table at once.  Returns null when the library cannot
// be loaded or lacks a function, and then points *why (when why is not
// null) at a one-line reason without a line feed, e.g. "cannot load
// libnetcdf.so.19: ...".  A failure is remembered: the load is tried
// once per process.
const NetcdfLib *netcdfLoad(const char **why);

// Whether this process has loaded libnetcdf (tests).
int netcdfLoaded(void);

#endif
