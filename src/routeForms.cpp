// routeForms.cpp - GeoJSON documents (through nlohmann-json), KMZ
// archives (through libzip, loaded on the first KMZ file: zipLib), the
// choice of the route to plan from a document, and UTF-16 text.
#include "routeForms.hpp"

#include "zipLib.hpp"

#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <set>
#include <utility>

using nlohmann::json;

// readGeometry refuses a GeometryCollection at this depth, so nesting cannot recurse without
// bound.
static const int GEOMETRY_DEPTH_MAX = 32; // GeometryCollections inside one another
static const size_t NAMES_LISTED = 10;    // names a warning lists before "and N more"
static const size_t NAME_MAX = 40;        // longest name a message quotes

// The state of one GeoJSON read.
struct JsonRead {
    // The document that every geometry of this read is added to.
    RouteDocument *doc;
    // Set before each feature is read and put at the start of every fault message; skipped
    // features still count, so the number is the feature's place in the array.
    long feature;    // the feature being read, counted from 1
    // readGeometry returns at once while this is set, so reading ends at the first fault.
    std::string why; // the first fault, "" while there is none
};

static void readGeometry(JsonRead *rd, const json &geometry, const std::string &name, int depth);
static bool readPosition(JsonRead *rd, const json &position, RoutePoint *p);
static bool readPositions(JsonRead *rd, const json &list, std::vector<RoutePoint> *into);
static void takeOwnRoute(RouteDocument *doc, const std::vector<std::string> &kinds);
static std::string shownName(const std::string &name);
static std::string formName(const RouteDocument &doc);
static std::string pointCount(size_t n);
static void appendUtf8(std::string *out, unsigned long c);

// ---------------------------------------------------------------------
// GeoJSON
// ---------------------------------------------------------------------

int readGeoJsonDocument(const char *data, size_t len, RouteDocument *doc, long *errLine,
                        std::string *why)
{
    json root;
    try {
        // Any parse failure becomes a message and status 1, and nothing of the document is filled.
        root = json::parse(data, data + len);
    } catch (const json::parse_error &e) {
        long line = 1;
        for (size_t i = 0; i < e.byte && i < len; i++)
            if (data[i] == '\n')
                line++;
        std::string text = e.what();
        // Everything up to and including the first ": " of the library's message is dropped.
        const size_t colon = text.find(": ");
        text = colon == std::string::npos ? text : text.substr(colon + 2);
        // Cut to 120 bytes and "..." so the text with its prefix fits in msg.
        if (text.size() > 120)
            text = text.substr(0, 120) + "...";
        char msg[200];
        snprintf(msg, sizeof msg, "line %ld: not valid JSON: %s", line, text.c_str());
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
        if (text.size() > 120)
            text = text.substr(0, 120) + "...";
        char msg[200];
        snprintf(msg, sizeof msg, "not valid JSON: %s", text.c_str());
        *errLine = 0;
        *why = msg;
        return 1;
    }
    // The kind is set only once the text has parsed as JSON.
    doc->kind = ROUTE_GEOJSON;
    *errLine = 0;
    JsonRead rd = {doc, 0, std::string()};
    std::vector<std::string> kinds; // lurov's "kind" of every Point feature, "" for none
    bool otherPoints = false;       // a Point that is not a Point feature of its own
    // A FeatureCollection: each feature's geometry is read under the feature's name, and the kind
    // of each Point feature is kept for takeOwnRoute.
    if (root.is_object() && root.value("type", json()) == "FeatureCollection" && root.contains("features")
        && root["features"].is_array()) {
        for (const json &f : root["features"]) {
            // Counted before any skip, so the feature numbers in messages are places in the
            // features array.
            rd.feature++;
            // A feature with no geometry, or a null one, adds nothing and is no fault.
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
            // Compared after the read to tell whether a geometry other than a Point, such as a
            // MultiPoint or a GeometryCollection, added marks.
            const size_t marksBefore = doc->marks.size();
            readGeometry(&rd, g, name, 0);
            if (!rd.why.empty())
                break;
            // Only a Point geometry records a kind, and it adds one mark, so kinds[i] belongs to
            // marks[i] as long as otherPoints stays false.
            if (g.is_object() && g.value("type", json()) == "Point")
                kinds.push_back(kind);
            else if (doc->marks.size() != marksBefore)
                otherPoints = true;
        }
    } else if (root.is_object() && root.value("type", json()) == "Feature") {
        // A lone Feature or a bare geometry is read as feature 1; no kinds are kept, so
        // takeOwnRoute never applies to them.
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
        // Status 3 is JSON that is not GeoJSON, kept apart from 1, a document that cannot be read.
        return 3;
    }
    if (!rd.why.empty()) {
        *why = rd.why;
        return 1;
    }
    // Taken only when every mark came from its own Point feature, so the kinds line up with the
    // marks one for one.
    if (!otherPoints && !kinds.empty() && kinds.size() == doc->marks.size())
        takeOwnRoute(doc, kinds);
    // A read that found no route, mark or polygon is refused with status 3, the same as JSON that
    // is not GeoJSON.
    if (doc->routes.empty() && doc->marks.empty() && doc->polygons.empty()) {
        *why = "it is a GeoJSON document with no LineString or Point";
        return 3;
    }
    return 0;
}

// Reads one geometry of a feature named name into the document.
static void readGeometry(JsonRead *rd, const json &g, const std::string &name, int depth)
{
    // A value that is not an object with a string type is skipped without a fault.
    if (!rd->why.empty() || !g.is_object() || !g.contains("type") || !g["type"].is_string())
        return;
    const std::string type = g["type"].get<std::string>();
    if (type == "GeometryCollection") {
        // Each nested collection adds one to depth, and its members are read under the same
        // feature name.
        if (depth >= GEOMETRY_DEPTH_MAX) {
            rd->why = "feature " + std::to_string(rd->feature) + ": GeometryCollections nested too deep";
            return;
        }
        if (g.contains("geometries") && g["geometries"].is_array())
            for (const json &part : g["geometries"])
                readGeometry(rd, part, name, depth + 1);
        return;
    }
    // A geometry without coordinates, or of a type not handled below, adds nothing.
    if (!g.contains("coordinates"))
        return;
    const json &c = g["coordinates"];
    RouteDocument *const doc = rd->doc;
    // The start of a structure fault, e.g. "feature 2: the LineString's coordinates are not a list
    // of positions".
    const std::string bad = "feature " + std::to_string(rd->feature) + ": the " + type + "'s coordinates are not ";
    // A bad position records its own fault inside readPosition.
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
        // An empty LineString adds no route, and each position of a MultiPoint becomes a mark
        // under the feature's name.
        if (type == "LineString" && !points.empty())
            doc->routes.push_back(RouteLine{name, 0, points});
        for (const RoutePoint &p : type == "MultiPoint" ? points : std::vector<RoutePoint>())
            doc->marks.push_back(RouteMark{name, p});
    } else if (type == "MultiLineString" || type == "Polygon") {
        if (!c.is_array()) {
            rd->why = bad + "a list of lists of positions";
            return;
        }
        // Rings are kept in order, the first the outer ring and the rest holes; the line field is
        // 0, as it is for every GeoJSON point.
        RoutePolygon area = {name, 0, {}};
        for (const json &part : c) {
            std::vector<RoutePoint> points;
            if (!part.is_array()) {
                rd->why = bad + "a list of lists of positions";
                return;
            }
            if (!readPositions(rd, part, &points))
                return;
            // Each part of a MultiLineString is a route of its own under the feature's name, with
            // empty parts dropped; a Polygon keeps even an empty ring.
            if (type == "MultiLineString" && !points.empty())
                doc->routes.push_back(RouteLine{name, 0, points});
            else if (type == "Polygon")
                area.rings.push_back(points);
        }
        // A Polygon with no rings at all adds nothing.
        if (type == "Polygon" && !area.rings.empty())
            doc->polygons.push_back(area);
    } else if (type == "MultiPolygon") {
        if (!c.is_array()) {
            rd->why = bad + "a list of polygons";
            return;
        }
        // Each polygon of a MultiPolygon becomes its own RoutePolygon under the same name, and
        // every ring in it must be a list of positions.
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
    // Stops at the first bad position; the positions already added stay in into, and each caller
    // returns without using them.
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
    // Two or three numbers are accepted; an altitude must be a number but is not kept.
    if (!position.is_array() || position.size() < 2 || position.size() > 3 || !position[0].is_number()
        || !position[1].is_number() || (position.size() == 3 && !position[2].is_number())) {
        // Only a flat value is shown as it is: dump would go down a deep
        // nesting one call per level.
        bool flat = true;
        // A list whose elements are all primitives is dumped as it stands; a nested one such as
        // [1, [2]] is shown as "of type array" instead.
        if (position.is_structured())
            for (const json &e : position)
                flat = flat && e.is_primitive();
        std::string shown = flat ? position.dump() : std::string("of type ") + position.type_name();
        // Cut to NAME_MAX bytes and "..." so a long list does not swamp the message.
        if (shown.size() > NAME_MAX)
            shown = shown.substr(0, NAME_MAX) + "...";
        rd->why = feature + "position " + shown + " is not [longitude, latitude]";
        return false;
    }
    // GeoJSON puts longitude before latitude.
    p->lon = position[0].get<double>();
    p->lat = position[1].get<double>();
    // GeoJSON positions carry no line number.
    p->line = 0;
    char msg[120];
    // Written as a negation, so a NaN fails as well as an out-of-range value; e.g. latitude 91
    // gives "feature 1: latitude 91 is outside -90 to 90".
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
    // A document whose first Point feature is not a launch keeps its features as read.
    if (kinds[0] != "launch")
        return;
    std::vector<RoutePoint> kept;
    // Waypoints are kept in order, and launch and inserted points are dropped; any other kind, an
    // empty one included, leaves the document unchanged. E.g. launch, waypoint, inserted, waypoint
    // makes a route of the two waypoints.
    for (size_t i = 0; i < kinds.size(); i++) {
        if (kinds[i] == "waypoint")
            kept.push_back(doc->marks[i].at);
        else if (kinds[i] != "launch" && kinds[i] != "inserted")
            return;
    }
    if (kept.empty())
        return;
    // The kept points replace every route, so the line drawn through all the nodes is gone.
    doc->routes.assign(1, RouteLine{std::string(), 0, kept});
    // Cleared so that chooseRoute names no waypoint as left off the route.
    doc->marks.clear();
    // chooseRoute then names the route as written by lurov instead of numbering it.
    doc->ownRoute = true;
}

// ---------------------------------------------------------------------
// KMZ
// ---------------------------------------------------------------------

int extractKmz(const char *data, size_t len, std::string *kml, std::string *kmlName,
               std::vector<std::string> *others, std::string *why)
{
    const char *loadWhy = nullptr;
    // libzip is reached through the table zipLoad returns; when it cannot be loaded, its reason,
    // or a fixed one, is the fault.
    const ZipLib *const z = zipLoad(&loadWhy);
    if (z == nullptr) {
        *why = loadWhy != nullptr ? loadWhy : "cannot load libzip";
        return 1;
    }
    zip_error_t error;
    z->zip_error_init(&error);
    // With freep 0, libzip does not free data, which stays the caller's.
    zip_source_t *const src = z->zip_source_buffer_create(data, len, 0, &error);
    zip_t *const za = src == nullptr ? nullptr : z->zip_open_from_source(src, ZIP_RDONLY, &error);
    if (za == nullptr) {
        *why = std::string("the zip archive cannot be read: ") + z->zip_error_strerror(&error);
        z->zip_error_fini(&error);
        // When opening fails, no archive owns the source, so it is freed here; once the archive is
        // open, it owns the source.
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
        // Only entries ending in .kml, in any case, count; a name shorter than 4 bytes cannot.
        if (l < 4 || strcasecmp(n + l - 4, ".kml") != 0)
            continue;
        names.push_back(n);
        // An entry named exactly doc.kml is taken wherever it stands, otherwise the first .kml;
        // e.g. a.kml then doc.kml chooses doc.kml and lists a.kml among the others.
        if (strcmp(n, "doc.kml") == 0 || (chosen < 0 && names.size() == 1))
            chosen = static_cast<zip_int64_t>(names.size() - 1);
    }
    // An archive with no .kml is status 3, a form with no route, not a broken file.
    if (chosen < 0) {
        z->zip_close(za);
        *why = "it is a zip archive with no .kml document in it";
        return 3;
    }
    *kmlName = names[static_cast<size_t>(chosen)];
    // others gets every .kml name but the chosen one, in archive order.
    for (size_t i = 0; i < names.size(); i++)
        if (static_cast<zip_int64_t>(i) != chosen)
            others->push_back(names[i]);
    zip_file_t *const f = z->zip_fopen(za, kmlName->c_str(), 0);
    int status = 0;
    if (f == nullptr) {
        *why = std::string("the zip archive cannot be read: ") + z->zip_strerror(za);
        status = 1;
    } else {
        char buf[65536];
        zip_int64_t n;
        // Read in 64 KiB pieces until zip_fread returns 0 at the end, or a negative count on
        // failure.
        while ((n = z->zip_fread(f, buf, sizeof buf)) > 0)
            kml->append(buf, static_cast<size_t>(n));
        if (n < 0) {
            *why = std::string("the zip archive cannot be read: ") + z->zip_file_strerror(f);
            status = 1;
        }
        z->zip_fclose(f);
    }
    // Closes the archive without writing anything back; status is 1 if opening or reading the
    // entry failed.
    z->zip_discard(za);
    return status;
}

// ---------------------------------------------------------------------
// The route to plan
// ---------------------------------------------------------------------

int chooseRoute(const RouteDocument &doc, const char *fileName, int routeNumber, RouteChoice *choice,
                std::string *why)
{
    const std::string form = formName(doc);
    const bool gpx = doc.kind == ROUTE_GPX;
    const std::vector<RouteLine> *lines = nullptr;
    const char *word = "";   // what one of lines is called
    const char *words = "";  // and several
    // Routes come before tracks: tracks are the lines to choose from only when there is no route.
    // A GPX calls them routes, the other forms lines.
    if (!doc.routes.empty()) {
        lines = &doc.routes;
        word = gpx ? "route" : "line";
        words = gpx ? "routes" : "lines";
    } else if (!doc.tracks.empty()) {
        lines = &doc.tracks;
        word = "track";
        words = "tracks";
    }
    char text[400];
    // With neither lines nor marks, only polygons are left, which is status 2.
    if (lines == nullptr && doc.marks.empty()) {
        snprintf(text, sizeof text, "it holds only areas (%zu polygon%s), no route or waypoints",
                 doc.polygons.size(), doc.polygons.size() == 1 ? "" : "s");
        *why = text;
        return 2;
    }
    const size_t count = lines == nullptr ? 0 : lines->size();
    // 0 picks the first line, or the marks when there is no line; a number above the count is
    // status 1, e.g. --route 5 on 3 routes gives "f.gpx holds 3 routes: --route takes 1 to 3, not
    // 5". With no line, any number but 0 fails.
    if (routeNumber < 0 || static_cast<size_t>(routeNumber) > count) {
        if (count == 0)
            snprintf(text, sizeof text, "%s holds no route or track, only %zu waypoint%s: there is no route %d",
                     fileName, doc.marks.size(), doc.marks.size() == 1 ? "" : "s", routeNumber);
        else if (count == 1)
            snprintf(text, sizeof text, "%s holds 1 %s: --route takes 1, not %d", fileName, word, routeNumber);
        else
            snprintf(text, sizeof text, "%s holds %zu %s: --route takes 1 to %zu, not %d", fileName, count, words,
                     count, routeNumber);
        *why = text;
        return 1;
    }

    // Only the warnings are cleared; points and source are set below on every path.
    choice->warnings.clear();
    if (lines != nullptr) {
        const size_t k = routeNumber == 0 ? 0 : static_cast<size_t>(routeNumber) - 1;
        const RouteLine &taken = (*lines)[k];
        choice->points = taken.points;
        if (doc.ownRoute) {
            choice->source = form + " written by lurov, its waypoints";
        } else {
            // E.g. "GPX route 2 of 3", with the line's name added when it has one.
            snprintf(text, sizeof text, "%s %s %zu of %zu", form.c_str(), word, k + 1, count);
            choice->source = text;
            if (!taken.name.empty())
                choice->source += ", \"" + shownName(taken.name) + "\"";
        }
        // The list is warned of only when the first line was taken by default; it shows at most
        // NAMES_LISTED entries, so 12 routes list 1 to 10 and "and 2 more".
        if (count > 1 && routeNumber == 0) {
            std::string w = std::string(fileName) + " holds " + std::to_string(count) + " " + words + ":";
            for (size_t i = 0; i < count && i < NAMES_LISTED; i++) {
                w += (i == 0 ? " " : ", ") + std::to_string(i + 1);
                if (!(*lines)[i].name.empty())
                    w += " \"" + shownName((*lines)[i].name) + "\"";
                w += " (" + pointCount((*lines)[i].points.size()) + ")";
            }
            if (count > NAMES_LISTED)
                w += " and " + std::to_string(count - NAMES_LISTED) + " more";
            w += std::string("; ") + word + " 1 is planned: choose another with --route N";
            choice->warnings.push_back(w);
        }
        // Tracks are named as left out only when routes were the lines chosen from.
        if (lines == &doc.routes && !doc.tracks.empty()) {
            std::string w = std::string(fileName) + " also holds " + std::to_string(doc.tracks.size())
                            + (doc.tracks.size() == 1 ? " track" : " tracks") + ", not planned:";
            for (size_t i = 0; i < doc.tracks.size() && i < NAMES_LISTED; i++) {
                w += (i == 0 ? " " : ", ") + std::to_string(i + 1);
                if (!doc.tracks[i].name.empty())
                    w += " \"" + shownName(doc.tracks[i].name) + "\"";
                w += " (" + pointCount(doc.tracks[i].points.size()) + ")";
            }
            if (doc.tracks.size() > NAMES_LISTED)
                w += " and " + std::to_string(doc.tracks.size() - NAMES_LISTED) + " more";
            choice->warnings.push_back(w);
        }
        // Marks on the route taken (a GPX export that lists the route's
        // points as waypoints too) leave nothing out.
        std::set<std::pair<double, double>> onRoute;
        // Marks are matched on exact latitude and longitude pairs, so a mark that differs from a
        // route point by any rounding counts as left out.
        for (const RoutePoint &p : taken.points)
            onRoute.insert(std::make_pair(p.lat, p.lon));
        std::vector<const RouteMark *> left;
        for (const RouteMark &m : doc.marks)
            if (onRoute.count(std::make_pair(m.at.lat, m.at.lon)) == 0)
                left.push_back(&m);
        if (!left.empty()) {
            std::string w = std::string(fileName) + " also holds " + std::to_string(left.size())
                            + (left.size() == 1 ? " waypoint" : " waypoints") + " off the " + word
                            + ", not planned:";
            for (size_t i = 0; i < left.size() && i < NAMES_LISTED; i++) {
                // Each left-out mark shows its name, when it has one, and its position to six
                // decimals.
                snprintf(text, sizeof text, "%s%s%.6f %.6f", i == 0 ? " " : ", ",
                         left[i]->name.empty() ? "" : ("\"" + shownName(left[i]->name) + "\" at ").c_str(),
                         left[i]->at.lat, left[i]->at.lon);
                w += text;
            }
            if (left.size() > NAMES_LISTED)
                w += " and " + std::to_string(left.size() - NAMES_LISTED) + " more";
            choice->warnings.push_back(w);
        }
    } else {
        // Without lines, every mark is a waypoint, in document order, and no mark is warned of.
        choice->points.clear();
        for (const RouteMark &m : doc.marks)
            choice->points.push_back(m.at);
        choice->source = form + (gpx ? " waypoints" : " Points");
    }
    // Polygons are warned of whenever there are any, on either path.
    if (!doc.polygons.empty())
        choice->warnings.push_back(std::string(fileName) + " also holds " + std::to_string(doc.polygons.size())
                                   + (doc.polygons.size() == 1 ? " area (polygon)" : " areas (polygons)")
                                   + ", not planned");
    // The warning names the entry that was read and at most NAMES_LISTED of the others.
    if (!doc.otherKml.empty()) {
        std::string w = std::string(fileName) + ": only " + shownName(doc.kmlName)
                        + " of the archive is read; not read:";
        for (size_t i = 0; i < doc.otherKml.size() && i < NAMES_LISTED; i++)
            w += (i == 0 ? " " : ", ") + shownName(doc.otherKml[i]);
        if (doc.otherKml.size() > NAMES_LISTED)
            w += " and " + std::to_string(doc.otherKml.size() - NAMES_LISTED) + " more";
        choice->warnings.push_back(w);
    }
    return 0;
}

// A name as a message shows it: bytes below 0x20 and 0x7F as '?', more
// than NAME_MAX bytes cut to NAME_MAX and "..." (UTF-8 kept whole).
static std::string shownName(const std::string &name)
{
    std::string s;
    for (size_t i = 0; i < name.size(); i++) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        // The cut falls only on a byte that starts a character, never on a UTF-8 continuation
        // byte, so s can run up to 3 bytes past NAME_MAX; 45 ASCII bytes give 40 and "...".
        if (s.size() >= NAME_MAX && (c & 0xC0) != 0x80) {
            s += "...";
            break;
        }
        // Bytes from 0x80 up pass through unchanged, so UTF-8 stays as it was.
        s += c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c);
    }
    return s;
}

// The form of a document as the "Read" line names it.
static std::string formName(const RouteDocument &doc)
{
    switch (doc.kind) {
    case ROUTE_GPX: return "GPX";
    case ROUTE_KMZ: return "KMZ";
    case ROUTE_GEOJSON: return "GeoJSON";
    // Any kind that is not GPX, KMZ or GeoJSON is named KML.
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

int utf16ToUtf8(std::string *text)
{
    const std::string &t = *text;
    // Text shorter than a byte order mark, or without one, is left as it is, and 0 is returned.
    if (t.size() < 2)
        return 0;
    const unsigned char b0 = static_cast<unsigned char>(t[0]);
    const unsigned char b1 = static_cast<unsigned char>(t[1]);
    // FF FE marks little-endian units, and FE FF big-endian.
    const bool little = b0 == 0xFF && b1 == 0xFE;
    if (!little && !(b0 == 0xFE && b1 == 0xFF))
        return 0;
    std::string out;
    out.reserve(t.size() / 2 + 16);
    auto unit = [&](size_t i) {
        const unsigned a = static_cast<unsigned char>(t[i]);
        const unsigned b = static_cast<unsigned char>(t[i + 1]);
        return little ? a | b << 8 : a << 8 | b;
    };
    // Starts after the mark and reads whole two-byte units, so an odd last byte is dropped.
    for (size_t i = 2; i + 1 < t.size(); i += 2) {
        const unsigned u = unit(i);
        // A high surrogate followed by a low one makes one code point, using both units: D83D DE00
        // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (u >= 0xD800 && u < 0xDC00 && i + 3 < t.size()) {
            const unsigned v = unit(i + 2);
            if (v >= 0xDC00 && v < 0xE000) {
                appendUtf8(&out, 0x10000UL + ((static_cast<unsigned long>(u) - 0xD800) << 10) + (v - 0xDC00));
                i += 2;
                continue;
            }
        }
        // A surrogate that is not in such a pair becomes U+FFFD.
        appendUtf8(&out, u >= 0xD800 && u < 0xE000 ? 0xFFFD : u);
    }
    text->swap(out);
    return 1;
}

// Appends code point c as UTF-8.
static void appendUtf8(std::string *out, unsigned long c)
{
    // One to four bytes, by the size of c; e.g. 0xE9 gives C3 A9, its top bits after 0xC0 and its
    // low six after 0x80.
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
