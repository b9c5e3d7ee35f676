// routeForms.cpp - GeoJSON documents (through nlohmann-json), KMZ
// archives (through libzip, loaded on the first KMZ file: zipLib), the
// choice of the route to plan from a document, and UTF-16 text.
#include "read/routeForms.hpp"

#include "sys/zipLib.hpp"

#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <set>
#include <utility>

using nlohmann::json;

static const int GEOMETRY_DEPTH_MAX = 32; // GeometryCollections inside one another
static const size_t NAME_MAX = NAME_SHOWN_MAX; // longest piece of a position a message quotes

// The state of one GeoJSON read.
struct JsonRead {
    RouteDocument *doc;
    long feature;    // the feature being read, counted from 1
    std::string why; // the first fault, "" while there is none
};

static void readGeometry(JsonRead *rd, const json &geometry, const std::string &name, int depth);
static bool readPosition(JsonRead *rd, const json &position, RoutePoint *p);
static bool readPositions(JsonRead *rd, const json &list, std::vector<RoutePoint> *into);
static void takeOwnRoute(RouteDocument *doc, const std::vector<std::string> &kinds);
static long lineOf(const char *data, size_t at);
static int unpackKml(const ZipLib *z, zip_t *za, const std::string &name, std::string *kml, std::string *why);
static std::string lineItem(size_t number, const RouteLine &line);
static size_t utf8Length(const unsigned char *s, size_t len);
static int utf16Walk(const char *data, size_t len, std::string *out, Utf16Faults *faults);
static std::string formName(const RouteDocument &doc);
static std::string pointCount(size_t n);
static void appendUtf8(std::string *out, unsigned long c);
namespace {
// The lines a route is taken from: the routes when there are any, else
// the tracks, else none (lines null), with what one and several of them
// are called.
struct LineKind {
    const std::vector<RouteLine> *lines; // null: the document has neither
    const char *word;                    // what one of them is called
    const char *words;                   // and several
};
} // namespace
static int refuseChoice(const RouteDocument &doc, const char *fileName, int routeNumber, const LineKind &kind,
                        std::string *why);
static void takeLine(const RouteDocument &doc, const char *fileName, int routeNumber, const LineKind &kind,
                     RouteChoice *choice);
static void warnMarksOffLine(const RouteDocument &doc, const char *fileName, const RouteLine &taken,
                             const char *word, RouteChoice *choice);
static void warnOtherContents(const RouteDocument &doc, const char *fileName, RouteChoice *choice);

// ---------------------------------------------------------------------
// GeoJSON
// ---------------------------------------------------------------------

int readGeoJsonDocument(const char *data, size_t len, RouteDocument *doc, long *errLine,
                        std::string *why)
{
    // The parser takes a NUL byte for the end of the text: the NUL and
    // whatever follows it would go unread.
    const char *const nul = static_cast<const char *>(memchr(data, '\0', len));
    const size_t nulAt = nul == nullptr ? len : static_cast<size_t>(nul - data);
    json root;
    try {
        root = json::parse(data, data + len);
    } catch (const json::parse_error &e) {
        const long line = lineOf(data, e.byte < len ? e.byte : len);
        std::string text = e.what();
        const size_t colon = text.find(": ");
        text = colon == std::string::npos ? text : text.substr(colon + 2);
        if (nul != nullptr && e.byte > nulAt)
            text = "a NUL byte inside the document";
        char msg[200];
        snprintf(msg, sizeof msg, "line %ld: not valid JSON: %s", line, shownName(text, 120).c_str());
        *errLine = line;
        *why = msg;
        return 1;
    } catch (const json::exception &e) {
        // A number beyond the range of a double (1e400) is refused while
        // parsing, without a place in the text.  The library's tag
        // ("[json.exception.out_of_range.406] ") is left out.
        std::string text = e.what();
        const size_t tag = text.find("] ");
        text = tag == std::string::npos ? text : text.substr(tag + 2);
        char msg[200];
        snprintf(msg, sizeof msg, "not valid JSON: %s", shownName(text, 120).c_str());
        *errLine = 0;
        *why = msg;
        return 1;
    }
    if (nul != nullptr) {
        *errLine = lineOf(data, nulAt);
        *why = "line " + std::to_string(*errLine)
               + ": not valid JSON: a NUL byte after the document, where only white space may follow";
        return 1;
    }
    doc->kind = ROUTE_GEOJSON;
    *errLine = 0;
    JsonRead rd = {doc, 0, std::string()};
    std::vector<std::string> kinds; // lurov's "kind" of every Point feature, "" for none
    bool otherPoints = false;       // a Point that is not a Point feature of its own
    if (root.is_object() && root.value("type", json()) == "FeatureCollection" && root.contains("features")
        && root["features"].is_array()) {
        for (const json &f : root["features"]) {
            rd.feature++;
            if (!f.is_object() || !f.contains("geometry") || f["geometry"].is_null())
                continue;
            std::string name;
            std::string kind;
            if (f.contains("properties") && f["properties"].is_object()) {
                const json &props = f["properties"];
                if (props.contains("name") && props["name"].is_string())
                    name = props["name"].get<std::string>();
                if (props.contains("kind") && props["kind"].is_string())
                    kind = props["kind"].get<std::string>();
            }
            const json &g = f["geometry"];
            const size_t marksBefore = doc->marks.size();
            readGeometry(&rd, g, name, 0);
            if (!rd.why.empty())
                break;
            if (g.is_object() && g.value("type", json()) == "Point")
                kinds.push_back(kind);
            else if (doc->marks.size() != marksBefore)
                otherPoints = true;
        }
    } else if (root.is_object() && root.value("type", json()) == "Feature") {
        rd.feature = 1;
        std::string name;
        if (root.contains("properties") && root["properties"].is_object() && root["properties"].contains("name")
            && root["properties"]["name"].is_string())
            name = root["properties"]["name"].get<std::string>();
        if (root.contains("geometry") && !root["geometry"].is_null())
            readGeometry(&rd, root["geometry"], name, 0);
    } else if (root.is_object() && root.contains("type")) {
        rd.feature = 1;
        readGeometry(&rd, root, std::string(), 0);
    } else {
        *why = "it is JSON but not a GeoJSON FeatureCollection, Feature or geometry";
        return 3;
    }
    if (!rd.why.empty()) {
        *why = rd.why;
        return 1;
    }
    if (!otherPoints && !kinds.empty() && kinds.size() == doc->marks.size())
        takeOwnRoute(doc, kinds);
    if (doc->routes.empty() && doc->marks.empty() && doc->polygons.empty()) {
        *why = "it is a GeoJSON document with no LineString or Point";
        return 3;
    }
    return 0;
}

// The line (from 1) of the byte at offset at of the text at data.
static long lineOf(const char *data, size_t at)
{
    long line = 1;
    for (size_t i = 0; i < at; i++)
        if (data[i] == '\n')
            line++;
    return line;
}

// Reads one geometry of a feature named name into the document.
static void readGeometry(JsonRead *rd, const json &g, const std::string &name, int depth)
{
    if (!rd->why.empty() || !g.is_object() || !g.contains("type") || !g["type"].is_string())
        return;
    const std::string type = g["type"].get<std::string>();
    if (type == "GeometryCollection") {
        if (depth >= GEOMETRY_DEPTH_MAX) {
            rd->why = "feature " + std::to_string(rd->feature) + ": GeometryCollections nested too deep";
            return;
        }
        if (g.contains("geometries") && g["geometries"].is_array())
            for (const json &part : g["geometries"])
                readGeometry(rd, part, name, depth + 1);
        return;
    }
    if (!g.contains("coordinates"))
        return;
    const json &c = g["coordinates"];
    RouteDocument *const doc = rd->doc;
    const std::string bad = "feature " + std::to_string(rd->feature) + ": the " + type + "'s coordinates are not ";
    if (type == "Point") {
        RoutePoint p;
        if (readPosition(rd, c, &p))
            doc->marks.push_back(RouteMark{name, p});
    } else if (type == "MultiPoint" || type == "LineString") {
        std::vector<RoutePoint> points;
        if (!c.is_array()) {
            rd->why = bad + "a list of positions";
            return;
        }
        if (!readPositions(rd, c, &points))
            return;
        if (type == "LineString" && !points.empty())
            doc->routes.push_back(RouteLine{name, 0, points});
        for (const RoutePoint &p : type == "MultiPoint" ? points : std::vector<RoutePoint>())
            doc->marks.push_back(RouteMark{name, p});
    } else if (type == "MultiLineString" || type == "Polygon") {
        if (!c.is_array()) {
            rd->why = bad + "a list of lists of positions";
            return;
        }
        RoutePolygon area = {name, 0, {}};
        for (const json &part : c) {
            std::vector<RoutePoint> points;
            if (!part.is_array()) {
                rd->why = bad + "a list of lists of positions";
                return;
            }
            if (!readPositions(rd, part, &points))
                return;
            if (type == "MultiLineString" && !points.empty())
                doc->routes.push_back(RouteLine{name, 0, points});
            else if (type == "Polygon")
                area.rings.push_back(points);
        }
        if (type == "Polygon" && !area.rings.empty())
            doc->polygons.push_back(area);
    } else if (type == "MultiPolygon") {
        if (!c.is_array()) {
            rd->why = bad + "a list of polygons";
            return;
        }
        for (const json &poly : c) {
            RoutePolygon area = {name, 0, {}};
            if (!poly.is_array()) {
                rd->why = bad + "a list of polygons";
                return;
            }
            for (const json &ring : poly) {
                std::vector<RoutePoint> points;
                if (!ring.is_array()) {
                    rd->why = bad + "a list of polygons";
                    return;
                }
                if (!readPositions(rd, ring, &points))
                    return;
                area.rings.push_back(points);
            }
            if (!area.rings.empty())
                doc->polygons.push_back(area);
        }
    }
}

// Reads every position of a list.
static bool readPositions(JsonRead *rd, const json &list, std::vector<RoutePoint> *into)
{
    for (const json &position : list) {
        RoutePoint p;
        if (!readPosition(rd, position, &p))
            return false;
        into->push_back(p);
    }
    return true;
}

// Reads one position, [longitude, latitude] or [longitude, latitude,
// altitude], each a number, and checks its ranges.
static bool readPosition(JsonRead *rd, const json &position, RoutePoint *p)
{
    const std::string feature = "feature " + std::to_string(rd->feature) + ": ";
    if (!position.is_array() || position.size() < 2 || position.size() > 3 || !position[0].is_number()
        || !position[1].is_number() || (position.size() == 3 && !position[2].is_number())) {
        // Only a flat value is shown as it is: dump would go down a deep
        // nesting one call per level.
        bool flat = true;
        if (position.is_structured())
            for (const json &e : position)
                flat = flat && e.is_primitive();
        const std::string shown =
            shownName(flat ? position.dump() : std::string("of type ") + position.type_name(), NAME_MAX);
        rd->why = feature + "position " + shown + " is not [longitude, latitude]";
        return false;
    }
    p->lon = position[0].get<double>();
    p->lat = position[1].get<double>();
    p->line = 0;
    char msg[120];
    if (!(p->lat >= -90.0 && p->lat <= 90.0)) {
        snprintf(msg, sizeof msg, "latitude %.10g is outside -90 to 90", p->lat);
        rd->why = feature + msg;
        return false;
    }
    if (!(p->lon >= -180.0 && p->lon <= 180.0)) {
        snprintf(msg, sizeof msg, "longitude %.10g is outside -180 to 180", p->lon);
        rd->why = feature + msg;
        return false;
    }
    return true;
}

// A document lurov wrote: one Point feature per node with its kind, the
// first the launch.  Its waypoints of the file become the one route; the
// route line, drawn through every node, is dropped.
static void takeOwnRoute(RouteDocument *doc, const std::vector<std::string> &kinds)
{
    if (kinds[0] != "launch")
        return;
    std::vector<RoutePoint> kept;
    for (size_t i = 0; i < kinds.size(); i++) {
        if (kinds[i] == "waypoint")
            kept.push_back(doc->marks[i].at);
        else if (kinds[i] != "launch" && kinds[i] != "inserted")
            return;
    }
    if (kept.empty())
        return;
    doc->routes.assign(1, RouteLine{std::string(), 0, kept});
    doc->marks.clear();
    doc->ownRoute = true;
}

// ---------------------------------------------------------------------
// KMZ
// ---------------------------------------------------------------------

int extractKmz(const char *data, size_t len, std::string *kml, std::string *kmlName,
               std::vector<std::string> *others, std::string *why)
{
    const char *loadWhy = nullptr;
    const ZipLib *const z = zipLoad(&loadWhy);
    if (z == nullptr) {
        *why = loadWhy != nullptr ? loadWhy : "cannot load libzip";
        return 1;
    }
    zip_error_t error;
    z->zip_error_init(&error);
    zip_source_t *const src = z->zip_source_buffer_create(data, len, 0, &error);
    zip_t *const za = src == nullptr ? nullptr : z->zip_open_from_source(src, ZIP_RDONLY, &error);
    if (za == nullptr) {
        *why = std::string("the zip archive cannot be read: ") + z->zip_error_strerror(&error);
        z->zip_error_fini(&error);
        if (src != nullptr)
            z->zip_source_free(src);
        return 1;
    }
    z->zip_error_fini(&error);
    const zip_int64_t count = z->zip_get_num_entries(za, 0);
    std::vector<std::string> names;
    zip_int64_t chosen = -1;
    for (zip_int64_t i = 0; i < count; i++) {
        const char *const n = z->zip_get_name(za, static_cast<zip_uint64_t>(i), 0);
        if (n == nullptr)
            continue;
        const size_t l = strlen(n);
        if (l < 4 || strcasecmp(n + l - 4, ".kml") != 0)
            continue;
        names.push_back(n);
        if (strcmp(n, "doc.kml") == 0 || (chosen < 0 && names.size() == 1))
            chosen = static_cast<zip_int64_t>(names.size() - 1);
    }
    if (chosen < 0) {
        z->zip_close(za);
        *why = "it is a zip archive with no .kml document in it";
        return 3;
    }
    *kmlName = names[static_cast<size_t>(chosen)];
    for (size_t i = 0; i < names.size(); i++)
        if (static_cast<zip_int64_t>(i) != chosen)
            others->push_back(names[i]);
    const int status = unpackKml(z, za, *kmlName, kml, why);
    z->zip_discard(za);
    return status;
}

// Unpacks the member name of the open archive za into *kml, at most
// KMZ_KML_MAX bytes and no more than the archive records for it.
// Returns 0, or 1 with *why.
static int unpackKml(const ZipLib *z, zip_t *za, const std::string &name, std::string *kml, std::string *why)
{
    char text[200];
    snprintf(text, sizeof text, "%s unpacks to more than %zu bytes (%zu MB), the most a KMZ's KML document may hold",
             shownName(name).c_str(), KMZ_KML_MAX, KMZ_KML_MAX >> 20);
    const std::string tooLarge = text;
    zip_stat_t st;
    if (z->zip_stat(za, name.c_str(), 0, &st) != 0) {
        *why = std::string("the zip archive cannot be read: ") + z->zip_strerror(za);
        return 1;
    }
    // The size the archive records, when it records one: its own limit.
    zip_uint64_t limit = KMZ_KML_MAX;
    const bool recorded = (st.valid & ZIP_STAT_SIZE) != 0;
    if (recorded) {
        if (st.size > KMZ_KML_MAX) {
            *why = tooLarge;
            return 1;
        }
        limit = st.size;
        kml->reserve(static_cast<size_t>(st.size));
    }
    zip_file_t *const f = z->zip_fopen(za, name.c_str(), 0);
    if (f == nullptr) {
        *why = std::string("the zip archive cannot be read: ") + z->zip_strerror(za);
        return 1;
    }
    int status = 0;
    char buf[65536];
    zip_int64_t n;
    while ((n = z->zip_fread(f, buf, sizeof buf)) > 0) {
        if (kml->size() + static_cast<zip_uint64_t>(n) > limit) {
            if (!recorded) {
                *why = tooLarge;
            } else {
                snprintf(text, sizeof text, "the zip archive cannot be read: %s unpacks to more than the %llu "
                         "bytes the archive records for it", shownName(name).c_str(),
                         static_cast<unsigned long long>(limit));
                *why = text;
            }
            status = 1;
            break;
        }
        kml->append(buf, static_cast<size_t>(n));
    }
    if (status == 0 && n < 0) {
        *why = std::string("the zip archive cannot be read: ") + z->zip_file_strerror(f);
        status = 1;
    }
    z->zip_fclose(f);
    if (status != 0) {
        kml->clear();
        kml->shrink_to_fit();
    }
    return status;
}

// ---------------------------------------------------------------------
// The route to plan
// ---------------------------------------------------------------------

// The lines a route is taken from, as routeLines finds them.
static LineKind routeLines(const RouteDocument &doc)
{
    const bool gpx = doc.kind == ROUTE_GPX;
    if (!doc.routes.empty())
        return LineKind{&doc.routes, gpx ? "route" : "line", gpx ? "routes" : "lines"};
    if (!doc.tracks.empty())
        return LineKind{&doc.tracks, "track", "tracks"};
    return LineKind{nullptr, "", ""};
}

int chooseRoute(const RouteDocument &doc, const char *fileName, int routeNumber, RouteChoice *choice,
                std::string *why)
{
    const LineKind kind = routeLines(doc);
    const int refused = refuseChoice(doc, fileName, routeNumber, kind, why);
    if (refused != 0)
        return refused;
    choice->warnings.clear();
    choice->warningCodes.clear();
    if (kind.lines != nullptr) {
        takeLine(doc, fileName, routeNumber, kind, choice);
    } else {
        choice->points.clear();
        for (const RouteMark &m : doc.marks)
            choice->points.push_back(m.at);
        choice->source = formName(doc) + (doc.kind == ROUTE_GPX ? " waypoints" : " Points");
    }
    warnOtherContents(doc, fileName, choice);
    return 0;
}

// chooseRoute's refusals: 2 for a document of areas only, 1 for a
// routeNumber beyond the lines there are, each with *why; else 0.
static int refuseChoice(const RouteDocument &doc, const char *fileName, int routeNumber, const LineKind &kind,
                        std::string *why)
{
    char text[400];
    if (kind.lines == nullptr && doc.marks.empty()) {
        snprintf(text, sizeof text, "it holds only areas (%zu polygon%s), no route or waypoints",
                 doc.polygons.size(), doc.polygons.size() == 1 ? "" : "s");
        *why = text;
        return 2;
    }
    const size_t count = kind.lines == nullptr ? 0 : kind.lines->size();
    if (routeNumber >= 0 && static_cast<size_t>(routeNumber) <= count)
        return 0;
    if (count == 0)
        snprintf(text, sizeof text, "%s holds no route or track, only %zu waypoint%s: there is no route %d",
                 fileName, doc.marks.size(), doc.marks.size() == 1 ? "" : "s", routeNumber);
    else if (count == 1)
        snprintf(text, sizeof text, "%s holds 1 %s: --route takes 1, not %d", fileName, kind.word, routeNumber);
    else
        snprintf(text, sizeof text, "%s holds %zu %s: --route takes 1 to %zu, not %d", fileName, count, kind.words,
                 count, routeNumber);
    *why = text;
    return 1;
}

// Takes the routeNumber-th line (the first for 0) into *choice, with its
// source, and warns of the other lines, of tracks beside routes, and of
// the marks off the line taken.
static void takeLine(const RouteDocument &doc, const char *fileName, int routeNumber, const LineKind &kind,
                     RouteChoice *choice)
{
    const std::vector<RouteLine> *const lines = kind.lines;
    const size_t count = lines->size();
    const size_t k = routeNumber == 0 ? 0 : static_cast<size_t>(routeNumber) - 1;
    const RouteLine &taken = (*lines)[k];
    choice->points = taken.points;
    const std::string form = formName(doc);
    if (doc.ownRoute) {
        choice->source = form + " written by lurov, its waypoints";
    } else {
        char text[400];
        snprintf(text, sizeof text, "%s %s %zu of %zu", form.c_str(), kind.word, k + 1, count);
        choice->source = text;
        if (!taken.name.empty())
            choice->source += ", \"" + shownName(taken.name) + "\"";
    }
    if (count > 1 && routeNumber == 0) {
        std::string w = std::string(fileName) + " holds " + std::to_string(count) + " " + kind.words + ":";
        appendList(&w, count, [lines](size_t i) { return lineItem(i + 1, (*lines)[i]); });
        w += std::string("; ") + kind.word + " 1 is planned: choose another with --route N";
        choice->warnings.push_back(w);
        choice->warningCodes.push_back("SEVERAL_ROUTES");
    }
    if (lines == &doc.routes && !doc.tracks.empty()) {
        std::string w = std::string(fileName) + " also holds " + std::to_string(doc.tracks.size())
                        + (doc.tracks.size() == 1 ? " track" : " tracks") + ", not planned:";
        appendList(&w, doc.tracks.size(), [&doc](size_t i) { return lineItem(i + 1, doc.tracks[i]); });
        choice->warnings.push_back(w);
        choice->warningCodes.push_back("TRACKS_NOT_PLANNED");
    }
    warnMarksOffLine(doc, fileName, taken, kind.word, choice);
}

// Warns of the marks that lie off the line taken.  Marks on it (a GPX
// export that lists the route's points as waypoints too) leave nothing
// out.
static void warnMarksOffLine(const RouteDocument &doc, const char *fileName, const RouteLine &taken,
                             const char *word, RouteChoice *choice)
{
    std::set<std::pair<double, double>> onRoute;
    for (const RoutePoint &p : taken.points)
        onRoute.insert(std::make_pair(p.lat, p.lon));
    std::vector<const RouteMark *> left;
    for (const RouteMark &m : doc.marks)
        if (onRoute.count(std::make_pair(m.at.lat, m.at.lon)) == 0)
            left.push_back(&m);
    if (left.empty())
        return;
    std::string w = std::string(fileName) + " also holds " + std::to_string(left.size())
                    + (left.size() == 1 ? " waypoint" : " waypoints") + " off the " + word
                    + ", not planned:";
    appendList(&w, left.size(), [&left](size_t i) {
        char at[80];
        snprintf(at, sizeof at, "%.6f %.6f", left[i]->at.lat, left[i]->at.lon);
        return (left[i]->name.empty() ? "" : "\"" + shownName(left[i]->name) + "\" at ") + at;
    });
    choice->warnings.push_back(w);
    choice->warningCodes.push_back("WAYPOINTS_NOT_PLANNED");
}

// Warns of the areas beside what is planned and of a KMZ's other
// documents.
static void warnOtherContents(const RouteDocument &doc, const char *fileName, RouteChoice *choice)
{
    if (!doc.polygons.empty()) {
        choice->warnings.push_back(std::string(fileName) + " also holds " + std::to_string(doc.polygons.size())
                                   + (doc.polygons.size() == 1 ? " area (polygon)" : " areas (polygons)")
                                   + ", not planned");
        choice->warningCodes.push_back("AREAS_NOT_PLANNED");
    }
    if (!doc.otherKml.empty()) {
        std::string w = std::string(fileName) + ": only " + shownName(doc.kmlName)
                        + " of the archive is read; not read:";
        appendList(&w, doc.otherKml.size(), [&doc](size_t i) { return shownName(doc.otherKml[i]); });
        choice->warnings.push_back(w);
        choice->warningCodes.push_back("KMZ_DOCUMENTS_NOT_READ");
    }
}

std::string shownName(const std::string &text, size_t maxBytes)
{
    const unsigned char *const u = reinterpret_cast<const unsigned char *>(text.data());
    std::string s;
    for (size_t i = 0; i < text.size();) {
        if (maxBytes != 0 && s.size() >= maxBytes) {
            s += "...";
            break;
        }
        const size_t n = utf8Length(u + i, text.size() - i);
        // C1 controls, U+0080 to U+009F, are C2 80 to C2 9F in UTF-8.
        const bool control = n == 0 || (n == 1 && (u[i] < 0x20 || u[i] == 0x7F))
                             || (n == 2 && u[i] == 0xC2 && u[i + 1] < 0xA0);
        if (control)
            s += '?';
        else
            s.append(text, i, n);
        i += n == 0 ? 1 : n;
    }
    return s;
}

// The length of the well-formed UTF-8 character at the start of the len
// (at least 1) bytes at s: 1 to 4, or 0 when they do not start with one
// (a stray continuation byte, an overlong form, a surrogate, a code
// point beyond U+10FFFF, a character cut short).
static size_t utf8Length(const unsigned char *s, size_t len)
{
    const unsigned c = s[0];
    size_t n;
    unsigned long min;
    unsigned long cp;
    if (c < 0x80)
        return 1;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        min = 0x80;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        min = 0x800;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        min = 0x10000;
        cp = c & 0x07;
    } else {
        return 0;
    }
    if (len < n)
        return 0;
    for (size_t k = 1; k < n; k++) {
        if ((s[k] & 0xC0) != 0x80)
            return 0;
        cp = cp << 6 | (s[k] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000))
        return 0;
    return n;
}

// One route or track as a list names it: its number, name and points,
// e.g. 2 "Survey A" (3 points).
static std::string lineItem(size_t number, const RouteLine &line)
{
    std::string item = std::to_string(number);
    if (!line.name.empty())
        item += " \"" + shownName(line.name) + "\"";
    return item + " (" + pointCount(line.points.size()) + ")";
}

// The form of a document as the "Read" line names it.
static std::string formName(const RouteDocument &doc)
{
    switch (doc.kind) {
    case ROUTE_GPX: return "GPX";
    case ROUTE_KMZ: return "KMZ";
    case ROUTE_GEOJSON: return "GeoJSON";
    default: return "KML";
    }
}

static std::string pointCount(size_t n)
{
    return std::to_string(n) + (n == 1 ? " point" : " points");
}

// ---------------------------------------------------------------------
// UTF-16 text
// ---------------------------------------------------------------------

int utf16ToUtf8(std::string *text, Utf16Faults *faults)
{
    std::string out;
    Utf16Faults found;
    if (utf16Walk(text->data(), text->size(), &out, &found) == 0)
        return 0;
    text->swap(out);
    if (faults != nullptr)
        *faults = found;
    return 1;
}

int utf16Check(const char *data, size_t len, Utf16Faults *faults)
{
    return utf16Walk(data, len, nullptr, faults);
}

std::string loneSurrogateReason(const Utf16Faults &faults)
{
    char text[100];
    snprintf(text, sizeof text, "a lone UTF-16 surrogate 0x%04X, which is no character", faults.surrogate);
    return text;
}

// Reads the len bytes at data as UTF-16 after its byte order mark: the
// UTF-8 into *out (unless out is null), an unpaired surrogate as U+FFFD,
// an odd last byte dropped, and what was wrong into *faults.  Returns
// 1, or 0 (nothing stored) when there is no UTF-16 byte order mark.
static int utf16Walk(const char *data, size_t len, std::string *out, Utf16Faults *faults)
{
    if (len < 2)
        return 0;
    const unsigned char *const t = reinterpret_cast<const unsigned char *>(data);
    const bool little = t[0] == 0xFF && t[1] == 0xFE;
    if (!little && !(t[0] == 0xFE && t[1] == 0xFF))
        return 0;
    *faults = Utf16Faults();
    faults->oddByte = len % 2 != 0;
    if (out != nullptr)
        out->reserve(len / 2 + 16);
    auto unit = [&](size_t i) { return little ? t[i] | t[i + 1] << 8 : t[i] << 8 | t[i + 1]; };
    long line = 1;
    for (size_t i = 2; i + 1 < len; i += 2) {
        const unsigned u = static_cast<unsigned>(unit(i));
        unsigned long c = u;
        if (u >= 0xD800 && u < 0xDC00 && i + 3 < len) {
            const unsigned v = static_cast<unsigned>(unit(i + 2));
            if (v >= 0xDC00 && v < 0xE000) {
                c = 0x10000UL + ((static_cast<unsigned long>(u) - 0xD800) << 10) + (v - 0xDC00);
                i += 2;
            }
        }
        if (c >= 0xD800 && c < 0xE000) {
            if (faults->surrogateLine == 0) {
                faults->surrogateLine = line;
                faults->surrogate = u;
            }
            c = 0xFFFD;
        }
        if (c == '\n')
            line++;
        if (out != nullptr)
            appendUtf8(out, c);
    }
    return 1;
}

// Appends code point c as UTF-8.
static void appendUtf8(std::string *out, unsigned long c)
{
    if (c < 0x80) {
        out->push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out->push_back(static_cast<char>(0xC0 | c >> 6));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | c >> 12));
        out->push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | c >> 18));
        out->push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}
