// routeExport.cpp - the route for GIS tools and chart plotters: GeoJSON
// (.geojson) and GPX (.gpx), written on request.
#include "write/routeExport.hpp"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "geo/calcs.hpp"
#include "geo/sphere.hpp"

#include "write/outputFile.hpp"
#include "plan/routeViews.hpp"
#include "plan/coverage.hpp"
#include "plan/noGoZones.hpp"
#include "plan/surveyArea.hpp"
#include "plan/wptList.hpp"

static const OutputFileKind GEOJSON_FILE = {"geojson", "geojson", "\n **** Wrote GeoJSON file : ", " ****\n"};
static const OutputFileKind GPX_FILE = {"gpx", "gpx", "\n **** Wrote GPX file : ", " ****\n"};

// One position of the route's line: longitude and latitude, degrees.
struct LinePoint {
    double lon;
    double lat;
};

// Cuts the route's line at 180 degrees.  Longitudes are first unwrapped
// along the route (each leg's change taken within -180..180), so a part
// is a run between two crossings of an odd multiple of 180; each part is
// then shifted by whole turns into -180..180.  A position exactly on 180
// stays with the part it ends, and begins the next part only when the
// route goes on across; a part of a single position is dropped, so no
// part has zero length because of the cut.
static std::vector<std::vector<LinePoint>> lineParts(void)
{
    std::vector<std::vector<LinePoint>> parts(1);
    double u = headNodePtr->Lon; // unwrapped longitude of the last position
    parts.back().push_back({u, headNodePtr->Lat});
    for (const node *n = headNodePtr; n->nextPtr != nullptr; n = n->nextPtr) {
        const node *const s = n->nextPtr;
        // s's own longitude plus whole turns, so that a position on 180
        // stays exactly on it.
        const double turns = nearbyint((u + normalLon(s->Lon - n->Lon) - s->Lon) / 360.0);
        const double next = s->Lon + 360.0 * turns;
        // The odd multiple of 180 in [u, next) eastward or (next, u] westward.
        const double edge = next > u ? 180.0 + 360.0 * ceil((u - 180.0) / 360.0)
                                     : 180.0 + 360.0 * floor((u - 180.0) / 360.0);
        const bool crosses = next > u ? edge < next : edge > next;
        if (crosses) {
            const double lat = n->Lat + (edge - u) / (next - u) * (s->Lat - n->Lat);
            if (edge != u)
                parts.back().push_back({edge, lat});
            parts.emplace_back();
            parts.back().push_back({edge, lat});
        }
        parts.back().push_back({next, s->Lat});
        u = next;
    }
    std::vector<std::vector<LinePoint>> kept;
    for (auto &part : parts) {
        if (part.size() < 2)
            continue;
        double lo = part[0].lon;
        double hi = part[0].lon;
        for (const LinePoint &p : part) {
            lo = fmin(lo, p.lon);
            hi = fmax(hi, p.lon);
        }
        // A part already within -180..180 stays (one lying on 180 keeps
        // 180, as the Points say); any other goes by its middle.
        const double turns = lo >= -180.0 && hi <= 180.0 ? 0.0 : floor(((lo + hi) / 2.0 + 180.0) / 360.0);
        for (LinePoint &p : part)
            p.lon -= 360.0 * turns;
        kept.push_back(std::move(part));
    }
    return kept;
}

// Writes the route's line: a LineString, or a MultiLineString cut at 180
// degrees wherever a leg crosses it.
static void writeGeoJsonLine(void)
{
    const std::vector<std::vector<LinePoint>> parts = lineParts();
    const bool multi = parts.size() != 1;
    outPrintf("{\"type\": \"Feature\", \"properties\": {\"name\": \"route\"}, \"geometry\": ");
    outPrintf(multi ? "{\"type\": \"MultiLineString\", \"coordinates\": [" :
                      "{\"type\": \"LineString\", \"coordinates\": ");
    for (size_t k = 0; k < parts.size(); k++) {
        outPrintf(k == 0 ? "[" : ", [");
        for (size_t i = 0; i < parts[k].size(); i++)
            outPrintf("%s[%.7f, %.7f]", i == 0 ? "" : ", ", parts[k][i].lon, parts[k][i].lat);
        outPrintf("]");
    }
    outPrintf(multi ? "]}},\n" : "}},\n");
}

// Writes the outline of a survey area (--area) as a Polygon feature of
// kind "area", its holes as inner rings, each ring closed.  Longitudes
// run on from the outer ring's first vertex without a jump, so an area
// across 180 keeps its shape (some of them then lie beyond 180).
static void writeGeoJsonArea(void)
{
    const std::vector<AreaRing> &rings = surveyAreaRings();
    if (rings.empty())
        return;
    outPrintf("{\"type\": \"Feature\", \"properties\": {\"name\": \"area\", \"kind\": \"area\"}, \"geometry\": "
              "{\"type\": \"Polygon\", \"coordinates\": [");
    const double first = rings[0].lon.empty() ? 0.0 : rings[0].lon[0];
    for (size_t r = 0; r < rings.size(); r++) {
        outPrintf(r == 0 ? "[" : ", [");
        const size_t n = rings[r].lat.size();
        for (size_t i = 0; i <= n && n > 0; i++) {
            const size_t k = i % n;
            const double lon = lonNear(rings[r].lon[k], first);
            outPrintf("%s[%.7f, %.7f]", i == 0 ? "" : ", ", lon, rings[r].lat[k]);
        }
        outPrintf("]");
    }
    outPrintf("]}},\n");
}

// Writes the footprint of every survey line (--swathAngle) as a Polygon
// feature of kind "swath", numbered from 1 in the order flown, its
// longitudes run on from its first vertex without a jump.
static void writeGeoJsonSwaths(void)
{
    int number = 0;
    for (const Footprint &f : coverageFootprints()) {
        number++;
        if (f.lat.empty())
            continue;
        outPrintf("{\"type\": \"Feature\", \"properties\": {\"name\": \"swath %d\", \"kind\": \"swath\", "
                  "\"segment\": %d}, \"geometry\": {\"type\": \"Polygon\", \"coordinates\": [[", number, number);
        for (size_t i = 0; i < f.lat.size(); i++)
            outPrintf("%s[%.7f, %.7f]", i == 0 ? "" : ", ", lonNear(f.lon[i], f.lon[0]), f.lat[i]);
        outPrintf("]]}},\n");
    }
}

// Writes text as a JSON string: quoted, with '"', '\\' and control bytes
// escaped; other bytes (UTF-8 included) as they are.
static void outJsonString(const char *text)
{
    outPrintf("\"");
    for (const char *c = text; *c != '\0'; c++) {
        const unsigned char u = static_cast<unsigned char>(*c);
        if (u == '"' || u == '\\')
            outPrintf("\\%c", u);
        else if (u < 0x20)
            outPrintf("\\u%04x", u);
        else
            outPrintf("%c", u);
    }
    outPrintf("\"");
}

// Writes each no-go zone (--avoid) as a Polygon feature of kind "noGo"
// named as the zone, its holes as inner rings, each ring closed, with
// longitudes run on from the outer ring's first vertex as for the area.
static void writeGeoJsonNoGo(void)
{
    for (const NoGoZone &z : noGoZones()) {
        outPrintf("{\"type\": \"Feature\", \"properties\": {\"name\": ");
        outJsonString(z.name.c_str());
        outPrintf(", \"kind\": \"noGo\"}, \"geometry\": {\"type\": \"Polygon\", \"coordinates\": [");
        double first = 0.0, lat = 0.0, lon = 0.0;
        vectorLatLon(z.rings[0][0], &lat, &first);
        for (size_t r = 0; r < z.rings.size(); r++) {
            outPrintf(r == 0 ? "[" : ", [");
            const size_t n = z.rings[r].size();
            for (size_t i = 0; i <= n; i++) {
                vectorLatLon(z.rings[r][i % n], &lat, &lon);
                outPrintf("%s[%.7f, %.7f]", i == 0 ? "" : ", ", lonNear(lon, first), lat);
            }
            outPrintf("]");
        }
        outPrintf("]}},\n");
    }
}

int writeGeoJson(const char *kinds)
{
    outBegin(GEOJSON_FILE);
    outPrintf("{\"type\": \"FeatureCollection\", \"features\": [\n");
    writeGeoJsonLine();
    writeGeoJsonArea();
    writeGeoJsonSwaths();
    writeGeoJsonNoGo();
    int i = 0;
    for (const node *n = headNodePtr; n != nullptr; n = n->nextPtr, i++) {
        outPrintf("{\"type\": \"Feature\", \"geometry\": {\"type\": \"Point\", \"coordinates\": [%.7f, %.7f]}, ",
                  n->Lon, n->Lat);
        outPrintf("\"properties\": {\"number\": %d, \"name\": \"%d\", \"kind\": \"%s\", \"legMeters\": %.1f, "
                  "\"bearing\": %.6f, \"legSecs\": %.1f}}%s\n",
                  n->wptNumber, n->wptNumber, kindName(kinds[i]), n->legMeters, n->heading, n->legSecs,
                  n->nextPtr != nullptr ? "," : "");
    }
    outPrintf("]}\n");
    return outEnd(GEOJSON_FILE, 1);
}

// A longitude as GPX writes it, "%.4f" degrees within [-180, 180) as
// printed: a value that prints as 180.0000 is written as -180.0000, the
// same meridian.
static std::string gpxLon(double lon)
{
    char text[32];
    snprintf(text, sizeof text, "%.4f", lon);
    return strcmp(text, "180.0000") == 0 ? "-180.0000" : text;
}

int writeGpx(const char *waypointFileName, const char *kinds)
{
    outBegin(GPX_FILE);
    outPrintf("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    outPrintf("<gpx version=\"1.1\" creator=\"lurov\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n");
    int i = 0;
    for (const node *n = headNodePtr; n != nullptr; n = n->nextPtr, i++)
        if (kinds[i] == KIND_WAYPOINT)
            outPrintf("<wpt lat=\"%.4f\" lon=\"%s\"><name>%d</name></wpt>\n", n->Lat, gpxLon(n->Lon).c_str(),
                      n->wptNumber);
    outPrintf("<rte><name>");
    outXmlText(waypointFileName);
    outPrintf("</name>\n");
    i = 0;
    for (const node *n = headNodePtr; n != nullptr; n = n->nextPtr, i++)
        outPrintf("<rtept lat=\"%.4f\" lon=\"%s\"><name>%d</name><type>%s</type></rtept>\n", n->Lat,
                  gpxLon(n->Lon).c_str(), n->wptNumber, kindName(kinds[i]));
    outPrintf("</rte>\n");
    outPrintf("</gpx>\n");
    return outEnd(GPX_FILE, 1);
}
