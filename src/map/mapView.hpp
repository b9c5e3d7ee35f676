// mapView.hpp - where the route map puts a position, and its graticule.
//
// This module owns the route map's projection and the arithmetic of its
// graticule and scale bar, for routeMap (its only user).  It draws
// nothing and holds no state.
//
// The map is a local plan view: east scaled by the cosine of the mean
// latitude of the nodes, north by MAP_METERS_PER_DEGREE.  Meridians are
// vertical lines and parallels horizontal ones in this view, so the
// graticule is exact.  Longitudes are unwrapped along the route: each
// node's longitude is taken within 180 degrees of the one before it
// (mapUnwrapLon), so that every leg is drawn the short way round, across
// 180 as well as near a pole, and x grows steadily eastwards.
//
// The view fits the route into a drawing area MAP_DRAWING_SIZE px wide,
// centered on the route, with a border of MAP_BORDER of the route's span
// on every side and a span of MAP_LEAST_SPAN at least.  The drawing area
// is square unless that would take it past a pole: it never reaches
// beyond 90 degrees north or south (the center moves away from the pole,
// and a span of more than pole to pole makes it lower than wide).
#ifndef MAPVIEW_HPP
#define MAPVIEW_HPP

#include <cstddef>

constexpr double MAP_METERS_PER_DEGREE = 111194.9266; // one degree on the 6371 km sphere
constexpr double MAP_DRAWING_SIZE = 800.0;            // drawing area width (and most height), px
constexpr double MAP_BORDER = 0.08;                   // border around the route, of its span
constexpr double MAP_LEAST_SPAN = 2000.0;             // least span of the drawing area, meters:
                                                      // a single waypoint gets a map of the
                                                      // shore within a kilometre of it

// Hundredths of a second of arc in a degree: the graticule's unit.
constexpr long long MAP_CENTISECONDS_PER_DEGREE = 360000;

struct MapView {
    double lon0;       // launch longitude, degrees: x is counted from it, unwrapped
    double eastScale;  // meters per degree of longitude
    double cx, cy;     // center of the drawing area, meters east (from lon0) and north
    double pxPerMeter; // drawing scale
    double left, top;  // drawing area's top left corner, px
    double width;      // drawing area's width, px: MAP_DRAWING_SIZE
    double height;     // drawing area's height, px: MAP_DRAWING_SIZE unless pole to pole is less
};

// lon, degrees (any), brought within 180 of prev (an unwrapped longitude):
// prev plus the short way from prev to lon.
double mapUnwrapLon(double prev, double lon);

// The view of count nodes at lat[i] (degrees) and unwrapped longitude
// lon[i] (degrees, lon[0] the launch waypoint's), with the drawing area's
// top left corner at (left, top), px.
MapView mapViewFit(const double *lat, const double *lon, int count, double left, double top);

// x, px, of the unwrapped longitude lon (degrees; also a meridian's).
double mapViewX(const MapView &v, double lon);

// y, px, of the latitude lat (degrees; also a parallel's).
double mapViewY(const MapView &v, double lat);

// The position of the page point (x, y), px: latitude (kept in [-90, 90])
// and longitude in (-180, 180], degrees.  Returns 1, or 0 when the point
// is more than 180 degrees of longitude east or west of the drawing
// area's center (near a pole the view can wrap around the globe: the
// place is shown nearer the center too).
int mapViewPosition(const MapView &v, double x, double y, double *lat, double *lon);

// The drawing area's edges, degrees: unwrapped longitudes west and east,
// latitudes south and north (within [-90, 90]).
void mapViewEdges(const MapView &v, double *west, double *east, double *south, double *north);

// The graticule spacing, hundredths of a second of arc, for an axis of
// the drawing from low to high degrees, of the steps charts use (0.01" to
// 30 degrees): the finest with at most 6 lines in the range; when that one
// has fewer than 3, the next finer one (which then has 7 or 8).  Sets
// *first and *count to the first line's multiple of the step and the
// number of lines.  Returns 0, and no lines, when even the coarsest step
// gives more than 12 lines or the range reaches beyond 10,000 degrees.
long long mapGraticuleStep(double low, double high, long long *first, int *count);

// A graticule label: value, hundredths of a second of arc, as degrees,
// then minutes and seconds as far as they are not zero ("36°48'N",
// "121°54'30\"W", "0°", "180°"), into buf of size bytes.  A longitude is
// brought into (-180, 180] first; hemisphere letters are N S for a
// latitude, E W for a longitude.
void mapAngleLabel(long long value, int isLongitude, char *buf, size_t size);

// The scale bar's length, meters, for a drawing area of span meters
// across: 1, 2 or 5 times a power of ten, the longest not over a quarter
// of span.  Its text into buf: "500 m", "2 km" (meters below 1 km).
double mapScaleBar(double span, char *buf, size_t size);

#endif
