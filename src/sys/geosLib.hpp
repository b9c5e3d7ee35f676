// geosLib.hpp - GEOS's C API, loaded only by the runs that lay out a
// survey area.
//
// surveyArea checks an --area outline itself (self-crossing, holes,
// area) and asks GEOS whether a polygon is valid only when its rings
// touch each other at a point (a hole may touch the outline where the
// area stays in one piece); waterPath widens the shore, the holes and the
// outline with it.  Most runs lay out no area, so libgeos_c and the C++
// libraries it brings (libgeos, libstdc++) are not linked into the
// program: the
// first caller of geosLoad opens the library by its soname with dlopen
// and looks up the functions below.  The table stays valid until the
// process ends; the library is never closed.
//
// Callers include <geos_c.h> for its types (GEOSContextHandle_t,
// GEOSGeometry, ...) and call the functions through the table:
//     const GeosLib *g = geosLoad(&why);
//     if (g != nullptr) h = g->GEOS_init_r();
#ifndef GEOSLIB_HPP
#define GEOSLIB_HPP

#include <geos_c.h>

// Every function the program calls, by its own name.
#define GEOS_FUNCTIONS(X)                      \
    X(GEOS_init_r)                             \
    X(GEOS_finish_r)                           \
    X(GEOSContext_setErrorMessageHandler_r)    \
    X(GEOSContext_setNoticeMessageHandler_r)   \
    X(GEOSCoordSeq_create_r)                   \
    X(GEOSCoordSeq_setXY_r)                    \
    X(GEOSGeom_createLinearRing_r)             \
    X(GEOSGeom_createPolygon_r)                \
    X(GEOSGeom_destroy_r)                      \
    X(GEOSisSimple_r)                          \
    X(GEOSisValid_r)                           \
    X(GEOSArea_r)                              \
    X(GEOSLength_r)                            \
    X(GEOSGeom_createLineString_r)             \
    X(GEOSGeom_createCollection_r)             \
    X(GEOSBuffer_r)                            \
    X(GEOSUnaryUnion_r)                        \
    X(GEOSGeomTypeId_r)                        \
    X(GEOSGetNumGeometries_r)                  \
    X(GEOSGetGeometryN_r)                      \
    X(GEOSGetExteriorRing_r)                   \
    X(GEOSGetNumInteriorRings_r)               \
    X(GEOSGetInteriorRingN_r)                  \
    X(GEOSGeom_getCoordSeq_r)                  \
    X(GEOSCoordSeq_getSize_r)                  \
    X(GEOSCoordSeq_getXY_r)

// The library's functions, each a pointer of the function's own type.
struct GeosLib {
#define GEOS_POINTER(name) decltype(&::name) name;
    GEOS_FUNCTIONS(GEOS_POINTER)
#undef GEOS_POINTER
};

// Loads libgeos_c on the first call and returns its table; later calls
// return the same table at once.  Returns null when the library cannot
// be loaded or lacks a function, and then points *why (when why is not
// null) at a one-line reason without a line feed, e.g. "cannot load
// libgeos_c.so.1: ...".  A failure is remembered: the load is tried once
// per process.
const GeosLib *geosLoad(const char **why);

// Whether this process has loaded libgeos_c (tests).
int geosLoaded(void);

#endif
