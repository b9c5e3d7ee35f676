// zipLib.hpp - libzip, loaded only by the runs that read a KMZ file.
//
// routeForms reads the KML document out of a KMZ waypoint file (a zip
// archive) with libzip.  Most runs read no KMZ file, so libzip and the
// libraries it brings (zlib, bzip2, libcrypto) are not linked into the
// program: the first caller of zipLoad opens the library by its soname
// with dlopen and looks up the functions below.  The table stays valid
// until the process ends; the library is never closed.
//
// Callers include <zip.h> for its types and constants (zip_t,
// zip_error_t, ZIP_RDONLY, ...) and call the functions through the
// table:
//     const ZipLib *z = zipLoad(&why);
//     if (z != nullptr) z->zip_error_init(&error);
#ifndef ZIPLIB_HPP
#define ZIPLIB_HPP

#include <zip.h>

// Every function the program calls, by its own name.
#define ZIP_FUNCTIONS(X)          \
    X(zip_error_init)             \
    X(zip_error_fini)             \
    X(zip_error_strerror)         \
    X(zip_source_buffer_create)   \
    X(zip_source_free)            \
    X(zip_open_from_source)       \
    X(zip_get_num_entries)        \
    X(zip_get_name)               \
    X(zip_strerror)               \
    X(zip_stat)                   \
    X(zip_fopen)                  \
    X(zip_fread)                  \
    X(zip_file_strerror)          \
    X(zip_fclose)                 \
    X(zip_close)                  \
    X(zip_discard)

// The library's functions, each a pointer of the function's own type.
struct ZipLib {
#define ZIP_POINTER(name) decltype(&::name) name;
    ZIP_FUNCTIONS(ZIP_POINTER)
#undef ZIP_POINTER
};

// Loads libzip on the first call and returns its table; later calls
// return the same table at once.  Returns null when the library cannot
// be loaded or lacks a function, and then points *why (when why is not
// null) at a one-line reason without a line feed, e.g. "cannot load
// libzip.so.4: ...".  A failure is remembered: the load is tried once
// per process.
const ZipLib *zipLoad(const char **why);

// Whether this process has loaded libzip (tests).
int zipLoaded(void);

#endif
