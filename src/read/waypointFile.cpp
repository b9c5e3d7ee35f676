// waypointFile.cpp - reading a whole waypoint file into a WaypointRead.
//
// The text form is read line by line (through readLine on a memory
// stream), the document forms through readRouteDocument and chooseRoute.
// Every message is worded here exactly as the driver prints it.
#include "read/waypointFile.hpp"

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "read/lineInput.hpp"
#include "read/routeForms.hpp"

static const int QUOTE_MAX = 200; // longest piece of a bad line quoted back

static void readText(const char *data, size_t len, const char *name, int routeNumber, WaypointRead *r);
static void readTextLines(FILE *fp, const char *name, WaypointRead *r);
static void readDocument(const char *data, size_t len, int kind, const char *name,
                         const WaypointReadOptions &options, WaypointRead *r);
static void takeAreaPolygon(const RouteDocument &doc, const char *name, int routeNumber, WaypointRead *r);
static void keepPolygons(const RouteDocument &doc, WaypointRead *r);
static void refuseForm(const char *name, const char *what, WaypointRead *r);
static void refuseRouteNumber(const std::string &why, WaypointRead *r);
static void setError(WaypointRead *r, const char *code, const char *format, ...) __attribute__((format(printf, 3, 4)));
static std::string formatText(const char *format, va_list ap) __attribute__((format(printf, 1, 0)));

WaypointRead readWaypointFile(const std::string &bytes, const char *name, const WaypointReadOptions &options)
{
    WaypointRead r;
    const std::string *text = &bytes;
    std::string utf8;
    bool utf16 = false;
    if (bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, "\xFE\xFF") == 0) {
        utf8 = bytes;
        Utf16Faults faults;
        utf16ToUtf8(&utf8, &faults);
        const size_t first = utf8.find_first_not_of(" \t\r\n");
        utf16 = first == std::string::npos || utf8[first] != '<'; // expat reads XML in UTF-16 itself
        if (faults.oddByte)
            r.warnings.push_back(WarnLine{"UTF16_ODD_BYTE", std::string(name) + " is UTF-16 text but ends in an odd byte, which was ignored"});
        if (utf16 && faults.surrogateLine != 0) {
            setError(&r, "BAD_WAYPOINT_FILE", "\n*** BAD WAYPOINT FILE %s: line %ld: %s ***\n", name,
                     faults.surrogateLine, loneSurrogateReason(faults).c_str());
            return r;
        }
        if (utf16)
            text = &utf8;
    }
    const size_t bom = skipByteOrderMark(text->data(), text->size());
    const char *const data = text->data() + bom;
    const size_t len = text->size() - bom;
    if (len == 0)
        return r; // no waypoint: the driver says the list is empty
    const int kind = routeFileKind(data, len < 4096 ? len : 4096);
    if (kind == ROUTE_SHAPE)
        refuseForm(name, "it is an ESRI shapefile", &r);
    else if (kind == ROUTE_NMEA)
        refuseForm(name, "it holds NMEA 0183 sentences", &r);
    else if (kind == ROUTE_TEXT)
        readText(data, len, name, options.routeNumber, &r);
    else
        readDocument(data, len, kind, name, options, &r);
    if (!r.error.code.empty() || r.outOfMemory)
        return r;
    r.read = true;
    if (utf16)
        r.source += ", UTF-16";
    return r;
}

// The text form: every line read, then a --route beyond its one route
// refused.
static void readText(const char *data, size_t len, const char *name, int routeNumber, WaypointRead *r)
{
    FILE *const fp = fmemopen(const_cast<char *>(data), len, "r");
    if (fp == nullptr) {
        r->outOfMemory = true;
        return;
    }
    readTextLines(fp, name, r);
    fclose(fp);
    if (!r->error.code.empty() || r->outOfMemory)
        return;
    r->text = true;
    if (routeNumber > 1) {
        char why[300];
        snprintf(why, sizeof why, "%.200s holds 1 route: --route takes 1, not %d", name, routeNumber);
        refuseRouteNumber(why, r);
    }
}

// The lines of the text form: one waypoint a line ("36.8167 -121.8171"),
// or a header line naming the latitude and longitude columns and one row
// a line.  The header, if any, is the first line that is not blank or a
// comment.  The first bad line is the error.
static void readTextLines(FILE *fp, const char *name, WaypointRead *r)
{
    char *line = nullptr;
    size_t cap = 0;
    size_t n = 0;
    long lineNo = 0;
    int seenData = 0;   // a line other than blank or comment has been read
    int hasHeader = 0;  // that line was a header
    ColumnLayout layout = {};
    while (readLine(fp, &line, &cap, &n) == 0) {
        lineNo++;
        double lat = 0.0;
        double lon = 0.0;
        int kind;
        if (hasHeader) {
            kind = parseColumnRow(line, n, layout, &lat, &lon);
        } else {
            kind = parseWaypointLine(line, n, &lat, &lon);
            if (kind < 0 && !seenData && parseHeaderLine(line, n, &layout) == 1) {
                hasHeader = 1;
                kind = 1;
            }
        }
        if (kind != 1)
            seenData = 1;
        if (kind == 0) {
            r->points.push_back(RoutePoint{lat, lon, lineNo});
        } else if (kind < 0) {
            for (size_t i = 0; i < n; i++)
                if (!isprint(static_cast<unsigned char>(line[i])))
                    line[i] = '?';
            setError(r, "BAD_WAYPOINT_LINE", "\n*** BAD WAYPOINT LINE %ld IN FILE %s ***\n", lineNo, name);
            r->error.reason = "line " + std::to_string(lineNo) + " is not a latitude and longitude";
            char quoted[QUOTE_MAX + 16];
            snprintf(quoted, sizeof quoted, "    \"%.*s%s\"\n", QUOTE_MAX, line, n > QUOTE_MAX ? "..." : "");
            r->error.detail = quoted;
            r->error.detail += hasHeader
                ? "Under a header line, each row holds a latitude (-90 to 90) and a longitude (-180 to 180) "
                  "in decimal degrees in the columns the header names\n"
                : "A waypoint line holds a latitude (-90 to 90) and a longitude (-180 to 180) "
                  "in decimal degrees, separated by white space or one comma, e.g. 36.8167 -121.8171\n";
            free(line);
            return;
        }
    }
    if (errno == ENOMEM) {
        r->outOfMemory = true;
        free(line);
        return;
    }
    free(line);
    r->source = !hasHeader ? "text"
                : layout.latColumn == layout.lonColumn ? "text with a header line, WKT column"
                                                       : "text with a header line";
}

// The document forms: every route, track, waypoint and area read and
// checked first; then the route chosen (or, with --area, the first
// polygon taken) and what is left out named in warnings.
static void readDocument(const char *data, size_t len, int kind, const char *name,
                         const WaypointReadOptions &options, WaypointRead *r)
{
    RouteDocument doc;
    long errLine = 0;
    std::string why;
    const int status = readRouteDocument(data, len, kind, &doc, &errLine, &why);
    if (status == 3) {
        refuseForm(name, why.c_str(), r);
        return;
    }
    if (status != 0) {
        setError(r, "BAD_WAYPOINT_FILE", "\n*** BAD WAYPOINT FILE %s: %s ***\n", name, why.c_str());
        r->error.reason = why;
        return;
    }
    if (options.area)
        keepPolygons(doc, r);
    if (options.area && !doc.polygons.empty()) {
        takeAreaPolygon(doc, name, options.routeNumber, r);
        return;
    }
    RouteChoice choice;
    const int chosen = chooseRoute(doc, name, options.routeNumber, &choice, &why);
    if (chosen == 2) {
        refuseForm(name, why.c_str(), r);
        return;
    }
    if (chosen != 0) {
        refuseRouteNumber(why, r);
        return;
    }
    for (size_t i = 0; i < choice.warnings.size(); i++)
        r->warnings.push_back(WarnLine{choice.warningCodes[i], choice.warnings[i]});
    r->source = choice.source;
    r->points = choice.points;
}

// Every polygon of an --area document, or of a GPX without polygons each
// route and then each track as an outer ring, with its name.
static void keepPolygons(const RouteDocument &doc, WaypointRead *r)
{
    r->polygons = doc.polygons;
    if (!doc.polygons.empty() || doc.kind != ROUTE_GPX)
        return;
    for (const std::vector<RouteLine> *lines : {&doc.routes, &doc.tracks})
        for (const RouteLine &l : *lines)
            r->polygons.push_back(RoutePolygon{l.name, l.line, {l.points}});
}

// An --area document with polygons (KML Polygon, GeoJSON Polygon or
// MultiPolygon): the first, or the one --route names, is the survey area,
// its inner rings holes; a warning names the others.  Its outer ring's
// vertices are the points.
static void takeAreaPolygon(const RouteDocument &doc, const char *name, int routeNumber, WaypointRead *r)
{
    const size_t count = doc.polygons.size();
    if (routeNumber > 0 && static_cast<size_t>(routeNumber) > count) {
        char why[300];
        snprintf(why, sizeof why, "%.200s holds %zu polygon%s: --route takes %s%zu, not %d", name, count,
                 count == 1 ? "" : "s", count == 1 ? "" : "1 to ", count, routeNumber);
        refuseRouteNumber(why, r);
        return;
    }
    const size_t k = routeNumber > 0 ? static_cast<size_t>(routeNumber) - 1 : 0;
    const RoutePolygon &chosen = doc.polygons[k];
    if (count > 1) {
        char text[300];
        if (routeNumber == 0)
            snprintf(text, sizeof text, "%zu polygons: the first is the survey area, the others are not surveyed",
                     count);
        else
            snprintf(text, sizeof text, "%zu polygons: polygon %zu is the survey area, the others are not surveyed",
                     count, k + 1);
        r->warnings.push_back(WarnLine{"POLYGONS_LEFT_OUT", std::string(name) + " holds " + text});
    }
    r->rings = chosen.rings;
    r->points = chosen.rings[0];
    char source[100];
    snprintf(source, sizeof source, "%s polygon %zu of %zu, %zu hole%s",
             doc.kind == ROUTE_GEOJSON ? "GeoJSON" : "KML", k + 1, count, chosen.rings.size() - 1,
             chosen.rings.size() == 2 ? "" : "s");
    r->source = source;
}

// The error of a file whose form carries no route lurov can read, naming
// what it holds.
static void refuseForm(const char *name, const char *what, WaypointRead *r)
{
    setError(r, "NO_ROUTE", "\n*** NO ROUTE IN WAYPOINT FILE %s: %s; lurov reads waypoints from plain text or CSV, "
             "GPX, KML, KMZ and GeoJSON files ***\n", name, what);
    r->error.reason = what;
}

// The error of a --route beyond the routes of the file.
static void refuseRouteNumber(const std::string &why, WaypointRead *r)
{
    setError(r, "NO_SUCH_ROUTE", "\n*** NO SUCH ROUTE: %s ***\n", why.c_str());
}

// Makes the formatted text r's error under code.
static void setError(WaypointRead *r, const char *code, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    r->error.code = code;
    r->error.message = formatText(format, ap);
    va_end(ap);
}

// The text of format and ap, of any length.
static std::string formatText(const char *format, va_list ap)
{
    va_list again;
    va_copy(again, ap);
    const int n = vsnprintf(nullptr, 0, format, ap);
    std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0)
        vsnprintf(&text[0], text.size() + 1, format, again);
    va_end(again);
    return text;
}
