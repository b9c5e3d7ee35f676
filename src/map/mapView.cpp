// mapView.cpp - where the route map puts a position, and its graticule.
#include "map/mapView.hpp"

#include <cmath>
#include <cstdio>

#include "geo/sphere.hpp"

// Graticule spacings, hundredths of a second of arc, finest first:
// 0.01" to 30 degrees in the steps charts use.
static const long long GRATICULE_STEPS[] = {
    1, 2, 5, 10, 20, 50,                       // 0.01" to 0.5"
    100, 200, 500, 1000, 1500, 3000,           // 1" to 30"
    6000, 12000, 30000, 60000, 90000, 180000,  // 1' to 30'
    360000, 720000, 1800000, 3600000, 5400000, 10800000, // 1 to 30 degrees
};
static const int GRATICULE_MOST = 6;        // lines wanted across the drawing, at most
static const int GRATICULE_LEAST = 3;       // and at least
static const int GRATICULE_LIMIT = 12;      // more lines than this and the axis gets none
static const double GRATICULE_FARTHEST = 10000.0; // degrees: an edge of the drawing further out
                                            // (east scale near 0 at a pole) and the axis gets none
static const double PI = 3.14159265358979323846;

double mapUnwrapLon(double prev, double lon)
{
    return lonNear(lon, prev);
}

MapView mapViewFit(const double *lat, const double *lon, int count, double left, double top)
{
    double latSum = 0.0;
    for (int i = 0; i < count; i++)
        latSum += lat[i];
    MapView v;
    v.lon0 = lon[0];
    v.eastScale = cos(latSum / count * PI / 180.0) * MAP_METERS_PER_DEGREE;
    double minX = 0.0, maxX = 0.0, minY = 0.0, maxY = 0.0;
    for (int i = 0; i < count; i++) {
        const double x = (lon[i] - v.lon0) * v.eastScale;
        const double y = lat[i] * MAP_METERS_PER_DEGREE;
        if (i == 0 || x < minX) minX = x;
        if (i == 0 || x > maxX) maxX = x;
        if (i == 0 || y < minY) minY = y;
        if (i == 0 || y > maxY) maxY = y;
    }
    // The route fills the drawing area but for a border of MAP_BORDER of
    // its span on every side, where the shore next to the route shows.
    double span = fmax(maxX - minX, maxY - minY) * (1.0 + 2.0 * MAP_BORDER);
    if (!(span >= MAP_LEAST_SPAN))
        span = MAP_LEAST_SPAN;
    v.pxPerMeter = MAP_DRAWING_SIZE / span;
    v.left = left;
    v.top = top;
    v.width = MAP_DRAWING_SIZE;
    // No further than the poles: lower than wide when the span is more
    // than pole to pole, and the center moved away from a pole it would
    // pass.
    const double poleToPole = 180.0 * MAP_METERS_PER_DEGREE;
    v.height = fmin(MAP_DRAWING_SIZE, poleToPole * v.pxPerMeter);
    const double halfHeight = fmin(span, poleToPole) / 2.0;
    v.cx = (minX + maxX) / 2.0;
    v.cy = fmax(-poleToPole / 2.0 + halfHeight, fmin(poleToPole / 2.0 - halfHeight, (minY + maxY) / 2.0));
    return v;
}

double mapViewX(const MapView &v, double lon)
{
    return v.left + v.width / 2.0 + ((lon - v.lon0) * v.eastScale - v.cx) * v.pxPerMeter;
}

double mapViewY(const MapView &v, double lat)
{
    return v.top + v.height / 2.0 - (lat * MAP_METERS_PER_DEGREE - v.cy) * v.pxPerMeter;
}

int mapViewPosition(const MapView &v, double x, double y, double *lat, double *lon)
{
    const double north = v.cy - (y - v.top - v.height / 2.0) / v.pxPerMeter;
    const double east = (x - v.left - v.width / 2.0) / v.pxPerMeter; // from the center
    *lat = fmax(-90.0, fmin(90.0, north / MAP_METERS_PER_DEGREE));
    if (!(v.eastScale > 0.0)) {
        *lon = normalLon(v.lon0);
        return 1;
    }
    const double fromCenter = east / v.eastScale; // degrees
    *lon = normalLon(v.lon0 + (v.cx + east) / v.eastScale);
    return fabs(fromCenter) <= 180.0;
}

void mapViewEdges(const MapView &v, double *west, double *east, double *south, double *north)
{
    const double halfWidth = v.width / 2.0 / v.pxPerMeter;
    const double halfHeight = v.height / 2.0 / v.pxPerMeter;
    *west = v.lon0 + (v.cx - halfWidth) / v.eastScale;
    *east = v.lon0 + (v.cx + halfWidth) / v.eastScale;
    *south = fmax(-90.0, (v.cy - halfHeight) / MAP_METERS_PER_DEGREE);
    *north = fmin(90.0, (v.cy + halfHeight) / MAP_METERS_PER_DEGREE);
}

long long mapGraticuleStep(double low, double high, long long *first, int *count)
{
    const int steps = static_cast<int>(sizeof GRATICULE_STEPS / sizeof GRATICULE_STEPS[0]);
    long long finerFirst = 0;
    int finerCount = GRATICULE_LIMIT + 1; // the next finer step's lines; too many when none
    *first = 0;
    *count = 0;
    if (!(low <= high) || fabs(low) > GRATICULE_FARTHEST || fabs(high) > GRATICULE_FARTHEST)
        return 0;
    for (int i = 0; i < steps; i++) {
        const double step = static_cast<double>(GRATICULE_STEPS[i]) / MAP_CENTISECONDS_PER_DEGREE; // degrees
        const double k0 = ceil(low / step), k1 = floor(high / step);
        const double lines = k1 >= k0 ? k1 - k0 + 1 : 0.0; // a double: a fine step gives many
        if (lines > GRATICULE_MOST) {
            finerFirst = static_cast<long long>(lines <= GRATICULE_LIMIT ? k0 : 0.0);
            finerCount = lines <= GRATICULE_LIMIT ? static_cast<int>(lines) : GRATICULE_LIMIT + 1;
            continue;
        }
        if (lines < GRATICULE_LEAST && finerCount <= GRATICULE_LIMIT) {
            *first = finerFirst;
            *count = finerCount;
            return GRATICULE_STEPS[i - 1];
        }
        *first = static_cast<long long>(k0);
        *count = static_cast<int>(lines);
        return GRATICULE_STEPS[i];
    }
    if (finerCount > GRATICULE_LIMIT)
        return 0;
    *first = finerFirst;
    *count = finerCount;
    return GRATICULE_STEPS[steps - 1];
}

void mapAngleLabel(long long value, int isLongitude, char *buf, size_t size)
{
    const long long half = 180 * MAP_CENTISECONDS_PER_DEGREE;
    if (isLongitude) {
        while (value > half)
            value -= 2 * half;
        while (value <= -half)
            value += 2 * half;
    }
    const char *hemisphere = "";
    if (value < 0)
        hemisphere = isLongitude ? "W" : "S";
    else if (value > 0 && !(isLongitude && value == half))
        hemisphere = isLongitude ? "E" : "N";
    const long long a = value < 0 ? -value : value;
    const int degrees = static_cast<int>(a / MAP_CENTISECONDS_PER_DEGREE);
    const long long rest = a % MAP_CENTISECONDS_PER_DEGREE;
    const int minutes = static_cast<int>(rest / 6000);
    const int centiseconds = static_cast<int>(rest % 6000);
    if (rest == 0)
        snprintf(buf, size, "%d°%s", degrees, hemisphere);
    else if (centiseconds == 0)
        snprintf(buf, size, "%d°%02d'%s", degrees, minutes, hemisphere);
    else if (centiseconds % 100 == 0)
        snprintf(buf, size, "%d°%02d'%02d\"%s", degrees, minutes, centiseconds / 100, hemisphere);
    else if (centiseconds % 10 == 0)
        snprintf(buf, size, "%d°%02d'%02d.%d\"%s", degrees, minutes, centiseconds / 100,
                 centiseconds % 100 / 10, hemisphere);
    else
        snprintf(buf, size, "%d°%02d'%02d.%02d\"%s", degrees, minutes, centiseconds / 100,
                 centiseconds % 100, hemisphere);
}

double mapScaleBar(double span, char *buf, size_t size)
{
    const double target = span / 4.0;
    double step = pow(10.0, floor(log10(target)));
    if (step * 5.0 <= target)
        step *= 5.0;
    else if (step * 2.0 <= target)
        step *= 2.0;
    if (step < 1000.0)
        snprintf(buf, size, "%.0f m", step);
    else
        snprintf(buf, size, "%.0f km", step / 1000.0);
    return step;
}
