// routeImport.cpp - waypoints from GPX and KML documents, and the header
// line and rows of text files as spreadsheets write them.
//
// The XML reader hands the whole document to expat at once, so that no
// token is ever scanned twice, however long.  Expat reports the document
// through handler functions; they share one plain record of the reading
// state (XmlRead), fill the RouteDocument and stop the parser on the
// first fault.  GeoJSON and KMZ are read in routeForms.
#include "read/routeImport.hpp"

#include <expat.h>

#include <strings.h>

#include <cctype>
#include <climits>
#include <cstring>

#include "read/lineInput.hpp" // scanDecimal
#include "read/routeForms.hpp"

static const size_t READ_BLOCK = 65536; // bytes read from a FILE at a time
static const size_t QUOTE_MAX = 40;     // longest piece of the file quoted in a message
static const size_t MESSAGE_MAX = 256;  // QUOTE_MAX + "..." + the longest fixed text, with room

// Elements the reader follows, by local name; every other is E_OTHER.
enum ElementCode {
    E_OTHER,
    E_GPX,
    E_RTE,
    E_RTEPT,
    E_TRK,
    E_TRKSEG,
    E_TRKPT,
    E_WPT,
    E_NAME,
    E_TYPE,
    E_KML,
    E_PLACEMARK,
    E_LINESTRING,
    E_POINT,
    E_COORDINATES,
    E_TRACK,
    E_COORD,
    E_POLYGON,
    E_OUTER,
    E_INNER,
    E_LINEARRING
};

// Where the character data being read goes.
enum Collect {
    COLLECT_NONE,
    COLLECT_ROUTE, // KML coordinates of a LineString: tuples into the last route
    COLLECT_MARK,  // KML coordinates of a Point: one tuple into the marks
    COLLECT_RING,  // KML coordinates of a LinearRing: tuples into the ring
    COLLECT_TEXT   // a name, a type or a gx:coord: kept whole in text
};

struct ElementRule;

// The state of one document read, shared by the expat handlers.
struct XmlRead {
    XML_Parser parser;
    int kind = ROUTE_XML;          // ROUTE_GPX or ROUTE_KML once the root is seen
    RouteDocument *doc = nullptr;  // what the document yields
    std::vector<const ElementRule *> open; // the rule of every open element, root first
    long rootEndLine = 1;          // line of the root's end tag
    // GPX
    bool inRte = false;             // inside an rte that is a child of gpx
    bool inTrk = false;             // inside a trk that is a child of gpx
    std::vector<std::string> types; // the type of each rtept of that rte, "" for none
    // KML
    int placemarks = 0;             // open Placemark elements
    std::string placemarkName;      // the name of the open Placemark
    size_t routesBefore = 0;        // routes, marks and polygons before the Placemark
    size_t marksBefore = 0;
    size_t polygonsBefore = 0;
    bool inLine = false;            // inside a LineString (its route is the last)
    bool inTrack = false;           // inside a gx:Track (its route is the last)
    bool inPoint = false;           // inside a Point of a Placemark
    long pointLine = 0;             // line of that Point's start tag
    int pointTuples = 0;            // tuples read in that Point so far
    bool inPolygon = false;         // inside a Polygon of a Placemark (the last polygon)
    bool hasOuter = false;          // that Polygon's outer ring has begun
    int boundary = 0;               // E_OUTER or E_INNER while inside one, else 0
    size_t ring = 0;                // the ring of the LinearRing being read
    long ringLine = 0;              // line of that LinearRing's start tag
    // The character data being read.
    Collect collect = COLLECT_NONE; // where it goes
    size_t collectDepth = 0;        // open.size() just inside its element
    std::string tuple;              // the tuple read so far
    long tupleLine = 0;             // line on which it starts
    std::string text;               // COLLECT_TEXT: the text so far
    bool windows1252 = false;       // the document is declared in windows-1252
    // The first fault, which stops the parser.
    bool failed = false;
    long errLine = 0;
    std::string why;
};

// A start tag as its handler sees it.
struct StartTag {
    long line;               // line of the tag
    int code;                // ElementCode of the element
    int parent;              // ElementCode of its parent, E_OTHER at the root
    int grandparent;         // and of the parent's parent
    const XML_Char **atts;   // its attributes, name and value in turn
};

// An end tag as its handler sees it.
struct EndTag {
    size_t depth;            // open elements with this one, root included
    int code;                // ElementCode of the element
    int parent;              // ElementCode of its parent, E_OTHER at the root
};

// What the reader does with an element: its code, and the handlers of
// its start and end tags (null: nothing).
struct ElementRule {
    int kind;                                          // ROUTE_GPX or ROUTE_KML
    const char *local;                                 // local name
    int code;                                          // ElementCode
    void (*start)(XmlRead *st, const StartTag &tag);
    void (*end)(XmlRead *st, const EndTag &tag);
};

static void XMLCALL onFirstElement(void *data, const XML_Char *name, const XML_Char **atts);
static int readXmlDocument(const char *data, size_t len, RouteDocument *doc, long *errLine,
                           std::string *why);
static void XMLCALL onStart(void *data, const XML_Char *name, const XML_Char **atts);
static void XMLCALL onEnd(void *data, const XML_Char *name);
static void XMLCALL onText(void *data, const XML_Char *s, int len);
static int XMLCALL onUnknownEncoding(void *data, const XML_Char *name, XML_Encoding *info);
static int rootKind(const char *local);
static const ElementRule *elementRule(int kind, const char *local);
static const char *localName(const char *name);
static bool readGpxPoint(XmlRead *st, const char *element, const XML_Char **atts, long line,
                         std::vector<RoutePoint> *into);
static void endText(XmlRead *st, int code, int parent);
static void endRte(XmlRead *st);
static void endTuple(XmlRead *st);
static void endGxCoord(XmlRead *st);
static std::string trimXmlSpace(const char *value);
static bool checkNumber(XmlRead *st, long line, const std::string &text, const char *what,
                        int limit, double *v);
static bool wholeDecimal(const std::string &text, double *v);
static std::string quoted(const char *s, size_t len);
static void fail(XmlRead *st, long line, const char *message);
static void failParse(XmlRead *st, const char *data, size_t len);
static long currentLine(const XmlRead *st);
static bool isBlank(char c, char separator);
static bool nextField(const char *line, size_t len, char separator, size_t *pos,
                      std::string *field, bool *more);
static bool sameName(const std::string &field, const char *name);
static bool readWktPoint(const std::string &field, double *lat, double *lon);

// ---------------------------------------------------------------------
// Telling the kind of file
// ---------------------------------------------------------------------

int routeFileKind(const char *head, size_t len)
{
    const unsigned char *const u = reinterpret_cast<const unsigned char *>(head);
    if (len >= 4 && memcmp(head, "PK\x03\x04", 4) == 0)
        return ROUTE_KMZ;
    if (len >= 4 && u[0] == 0x00 && u[1] == 0x00 && u[2] == 0x27 && u[3] == 0x0A)
        return ROUTE_SHAPE;
    const bool utf16 = len >= 2 && ((u[0] == 0xFF && u[1] == 0xFE) || (u[0] == 0xFE && u[1] == 0xFF));
    if (!utf16) {
        size_t i = skipByteOrderMark(head, len);
        while (i < len && (head[i] == ' ' || head[i] == '\t' || head[i] == '\r' || head[i] == '\n'))
            i++;
        if (i < len && head[i] == '{')
            return ROUTE_GEOJSON;
        if (i + 6 < len && (head[i] == '$' || head[i] == '!') && isupper(static_cast<unsigned char>(head[i + 1]))
            && isupper(static_cast<unsigned char>(head[i + 2])) && head[i + 6] == ',')
            return ROUTE_NMEA;
        if (i == len || head[i] != '<')
            return ROUTE_TEXT;
    }
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (parser == nullptr)
        return ROUTE_XML;
    XmlRead probe;
    probe.parser = parser;
    XML_SetUserData(parser, &probe);
    XML_SetStartElementHandler(parser, onFirstElement);
    XML_SetUnknownEncodingHandler(parser, onUnknownEncoding, nullptr);
    XML_Parse(parser, head, len > INT_MAX ? INT_MAX : static_cast<int>(len), XML_FALSE);
    XML_ParserFree(parser);
    return probe.kind;
}

// Start of the first element while telling the kind: note it and stop.
static void XMLCALL onFirstElement(void *data, const XML_Char *name, const XML_Char ** /*atts*/)
{
    XmlRead *const st = static_cast<XmlRead *>(data);
    st->kind = rootKind(localName(name));
    XML_StopParser(st->parser, XML_FALSE);
}

size_t skipByteOrderMark(const char *s, size_t len)
{
    if (len >= 3 && memcmp(s, "\xEF\xBB\xBF", 3) == 0)
        return 3;
    return 0;
}

// ---------------------------------------------------------------------
// Reading a GPX or KML document
// ---------------------------------------------------------------------

// Reads a GPX or KML document held whole in memory into *doc.  The
// document goes to expat in as few calls as its size allows (one below
// 2 GB), so no token is ever scanned twice.
static int readXmlDocument(const char *data, size_t len, RouteDocument *doc, long *errLine,
                           std::string *why)
{
    XmlRead st;
    st.doc = doc;
    st.parser = XML_ParserCreate(nullptr);
    if (st.parser == nullptr) {
        *errLine = 1;
        *why = "line 1: out of memory";
        return 1;
    }
    XML_SetUserData(st.parser, &st);
    XML_SetElementHandler(st.parser, onStart, onEnd);
    XML_SetCharacterDataHandler(st.parser, onText);
    XML_SetUnknownEncodingHandler(st.parser, onUnknownEncoding, &st.windows1252);

    // Expat takes a high surrogate without its low one for a character
    // and calls a lone low one an invalid token: both are found here
    // first.  An odd last byte is not read, as in UTF-16 text.
    Utf16Faults utf16;
    if (utf16Check(data, len, &utf16) == 1) {
        if (utf16.surrogateLine != 0) {
            fail(&st, utf16.surrogateLine, loneSurrogateReason(utf16).c_str());
            len = 0;
        } else if (utf16.oddByte) {
            len--;
        }
    }
    const size_t piece = static_cast<size_t>(INT_MAX) / 2;
    size_t done = 0;
    while (!st.failed) {
        const size_t n = len - done < piece ? len - done : piece;
        const bool final = done + n == len;
        if (XML_Parse(st.parser, data + done, static_cast<int>(n), final) == XML_STATUS_ERROR) {
            if (!st.failed)
                failParse(&st, data, len);
            break;
        }
        done += n;
        if (done == len)
            break;
    }
    XML_ParserFree(st.parser);

    if (!st.failed && doc->routes.empty() && doc->tracks.empty() && doc->marks.empty()
        && doc->polygons.empty())
        fail(&st, st.rootEndLine, "no route or waypoints");
    if (st.failed) {
        *errLine = st.errLine;
        *why = st.why;
        return 1;
    }
    doc->kind = st.kind;
    return 0;
}

int readRouteDocument(const char *data, size_t len, int kind, RouteDocument *doc, long *errLine,
                      std::string *why)
{
    if (kind == ROUTE_GEOJSON)
        return readGeoJsonDocument(data, len, doc, errLine, why);
    if (kind != ROUTE_KMZ)
        return readXmlDocument(data, len, doc, errLine, why);
    std::string kml;
    std::string kmlName;
    std::vector<std::string> others;
    const int status = extractKmz(data, len, &kml, &kmlName, &others, why);
    if (status != 0) {
        *errLine = 0;
        return status;
    }
    if (readXmlDocument(kml.data(), kml.size(), doc, errLine, why) != 0) {
        *why = shownName(kmlName) + ": " + *why;
        return 1;
    }
    if (doc->kind != ROUTE_KML) {
        *errLine = 0;
        *why = shownName(kmlName) + ": the first element is not <kml>";
        return 1;
    }
    doc->kind = ROUTE_KMZ;
    doc->kmlName = kmlName;
    doc->otherKml = others;
    return 0;
}

int readXmlRoute(FILE *fp, std::vector<RoutePoint> *points, long *errLine, std::string *why)
{
    std::string bytes;
    char buf[READ_BLOCK];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, fp)) > 0)
        bytes.append(buf, n);
    if (ferror(fp)) {
        *errLine = 0;
        why->clear();
        return 2;
    }
    RouteDocument doc;
    if (readXmlDocument(bytes.data(), bytes.size(), &doc, errLine, why) != 0)
        return 1;
    RouteChoice choice;
    if (chooseRoute(doc, "", 0, &choice, why) != 0) {
        *errLine = 0;
        *why = "line 1: " + *why;
        return 1;
    }
    points->insert(points->end(), choice.points.begin(), choice.points.end());
    return 0;
}

// Start tag: check the root, look the element up in ELEMENTS and hand it
// to its start handler.
static void XMLCALL onStart(void *data, const XML_Char *name, const XML_Char **atts)
{
    XmlRead *const st = static_cast<XmlRead *>(data);
    if (st->failed)
        return;
    const char *const local = localName(name);
    const long line = currentLine(st);
    if (st->open.empty()) {
        st->kind = rootKind(local);
        if (st->kind == ROUTE_XML) {
            char msg[MESSAGE_MAX];
            snprintf(msg, sizeof msg, "the first element is <%s>, not <gpx> or <kml>",
                     quoted(name, strlen(name)).c_str());
            fail(st, line, msg);
            return;
        }
    }
    StartTag tag;
    tag.line = line;
    tag.parent = st->open.empty() ? E_OTHER : st->open.back()->code;
    tag.grandparent = st->open.size() < 2 ? E_OTHER : st->open[st->open.size() - 2]->code;
    tag.atts = atts;
    const ElementRule *const rule = elementRule(st->kind, local);
    tag.code = rule->code;
    st->open.push_back(rule);
    if (rule->start != nullptr)
        rule->start(st, tag);
}

// End tag: hand the element that it closes to its end handler.
static void XMLCALL onEnd(void *data, const XML_Char * /*name*/)
{
    XmlRead *const st = static_cast<XmlRead *>(data);
    if (st->failed || st->open.empty())
        return;
    EndTag tag;
    tag.depth = st->open.size();
    const ElementRule *const rule = st->open.back();
    tag.code = rule->code;
    st->open.pop_back();
    tag.parent = st->open.empty() ? E_OTHER : st->open.back()->code;
    if (st->open.empty())
        st->rootEndLine = currentLine(st);
    if (rule->end != nullptr)
        rule->end(st, tag);
}

// The start handlers, one for each element that starts something.

// rte, a child of gpx: a new route.
static void startRte(XmlRead *st, const StartTag &tag)
{
    if (tag.parent == E_GPX) {
        st->inRte = true;
        st->types.clear();
        st->doc->routes.push_back(RouteLine{std::string(), tag.line, {}});
    }
}

// rtept of that rte: a position of the route, its type to come.
static void startRtept(XmlRead *st, const StartTag &tag)
{
    if (tag.parent == E_RTE && st->inRte && readGpxPoint(st, "rtept", tag.atts, tag.line, &st->doc->routes.back().points))
        st->types.emplace_back();
}

// trk, a child of gpx: a new track.
static void startTrk(XmlRead *st, const StartTag &tag)
{
    if (tag.parent == E_GPX) {
        st->inTrk = true;
        st->doc->tracks.push_back(RouteLine{std::string(), tag.line, {}});
    }
}

// trkpt of a trkseg of that trk: a position of the track.
static void startTrkpt(XmlRead *st, const StartTag &tag)
{
    if (tag.parent == E_TRKSEG && tag.grandparent == E_TRK && st->inTrk)
        readGpxPoint(st, "trkpt", tag.atts, tag.line, &st->doc->tracks.back().points);
}

// wpt, a child of gpx: a mark.
static void startWpt(XmlRead *st, const StartTag &tag)
{
    if (tag.parent == E_GPX) {
        std::vector<RoutePoint> at;
        if (readGpxPoint(st, "wpt", tag.atts, tag.line, &at))
            st->doc->marks.push_back(RouteMark{std::string(), at[0]});
    }
}

// name or type: its text is kept.
static void startText(XmlRead *st, const StartTag & /*tag*/)
{
    if (st->collect == COLLECT_NONE) {
        st->collect = COLLECT_TEXT;
        st->collectDepth = st->open.size();
        st->text.clear();
    }
}

// Placemark: the outermost one names what it holds.
static void startPlacemark(XmlRead *st, const StartTag & /*tag*/)
{
    if (st->placemarks++ == 0) {
        st->placemarkName.clear();
        st->routesBefore = st->doc->routes.size();
        st->marksBefore = st->doc->marks.size();
        st->polygonsBefore = st->doc->polygons.size();
    }
}

// LineString outside any other line or Polygon: a new route.
static void startLineString(XmlRead *st, const StartTag &tag)
{
    if (!st->inLine && !st->inTrack && !st->inPolygon) {
        st->inLine = true;
        st->doc->routes.push_back(RouteLine{std::string(), tag.line, {}});
    }
}

// gx:Track outside any other line or Polygon: a new route.
static void startTrack(XmlRead *st, const StartTag &tag)
{
    if (!st->inLine && !st->inTrack && !st->inPolygon) {
        st->inTrack = true;
        st->doc->routes.push_back(RouteLine{std::string(), tag.line, {}});
    }
}

// gx:coord of that gx:Track: its text is kept.
static void startCoord(XmlRead *st, const StartTag &tag)
{
    if (tag.parent == E_TRACK && st->inTrack && st->collect == COLLECT_NONE) {
        st->collect = COLLECT_TEXT;
        st->collectDepth = st->open.size();
        st->text.clear();
        st->tupleLine = tag.line;
    }
}

// Point of a Placemark: one mark to come.
static void startPoint(XmlRead *st, const StartTag &tag)
{
    if (st->placemarks > 0 && !st->inPoint) {
        st->inPoint = true;
        st->pointLine = tag.line;
        st->pointTuples = 0;
    }
}

// Polygon of a Placemark: a new polygon.
static void startPolygon(XmlRead *st, const StartTag &tag)
{
    if (st->placemarks > 0 && !st->inPolygon) {
        st->inPolygon = true;
        st->hasOuter = false;
        st->boundary = 0;
        st->doc->polygons.push_back(RoutePolygon{std::string(), tag.line, {}});
    }
}

// outerBoundaryIs or innerBoundaryIs of that Polygon.
static void startBoundary(XmlRead *st, const StartTag &tag)
{
    if (tag.parent == E_POLYGON && st->inPolygon)
        st->boundary = tag.code;
}

// LinearRing of a boundary: the outer ring first, the inner ones after it.
static void startLinearRing(XmlRead *st, const StartTag &tag)
{
    if (st->inPolygon && st->boundary != 0 && (tag.parent == E_OUTER || tag.parent == E_INNER)) {
        std::vector<std::vector<RoutePoint>> &rings = st->doc->polygons.back().rings;
        if (st->boundary == E_OUTER && st->hasOuter) {
            fail(st, tag.line, "a Polygon must have exactly one outerBoundaryIs ring");
            return;
        }
        if (st->boundary == E_OUTER) {
            st->hasOuter = true;
            rings.emplace(rings.begin());
            st->ring = 0;
        } else {
            rings.emplace_back();
            st->ring = rings.size() - 1;
        }
        st->ringLine = tag.line;
    }
}

// coordinates of a LineString, a Point or a LinearRing: its tuples are read.
static void startCoordinates(XmlRead *st, const StartTag &tag)
{
    if (st->collect != COLLECT_NONE)
        return;
    if (tag.parent == E_LINESTRING && st->inLine)
        st->collect = COLLECT_ROUTE;
    else if (tag.parent == E_POINT && st->inPoint)
        st->collect = COLLECT_MARK;
    else if (tag.parent == E_LINEARRING && st->inPolygon && st->ringLine != 0)
        st->collect = COLLECT_RING;
    st->collectDepth = st->open.size();
    st->tuple.clear();
}

// The end handlers: each finishes the text, the coordinates, the Point,
// the route, track, LineString, gx:Track, Polygon or Placemark that its
// end tag closes.

// name, type or gx:coord: its text is complete.
static void endTextElement(XmlRead *st, const EndTag &tag)
{
    if (st->collect == COLLECT_TEXT && tag.depth == st->collectDepth) {
        st->collect = COLLECT_NONE;
        if (tag.code == E_COORD)
            endGxCoord(st);
        else
            endText(st, tag.code, tag.parent);
    }
}

// coordinates: the last tuple is complete.
static void endCoordinates(XmlRead *st, const EndTag &tag)
{
    if (st->collect != COLLECT_NONE && tag.depth == st->collectDepth) {
        if (!st->tuple.empty())
            endTuple(st);
        st->collect = COLLECT_NONE;
    }
}

// Point: it must have held exactly one position.
static void endPoint(XmlRead *st, const EndTag &tag)
{
    if (st->inPoint && tag.parent != E_POINT) {
        st->inPoint = false;
        if (st->pointTuples != 1)
            fail(st, st->pointLine, "a Point must hold exactly one lon,lat position");
    }
}

// rte, a child of gpx: the route is complete.
static void endRteElement(XmlRead *st, const EndTag &tag)
{
    if (st->inRte && tag.parent == E_GPX) {
        st->inRte = false;
        endRte(st);
    }
}

// trk, a child of gpx: an empty track is dropped.
static void endTrk(XmlRead *st, const EndTag &tag)
{
    if (st->inTrk && tag.parent == E_GPX) {
        st->inTrk = false;
        if (st->doc->tracks.back().points.empty())
            st->doc->tracks.pop_back(); // a track that recorded nothing holds nothing to plan
    }
}

// LineString: it must have held a position.
static void endLineString(XmlRead *st, const EndTag & /*tag*/)
{
    if (st->inLine) {
        st->inLine = false;
        if (st->doc->routes.back().points.empty())
            fail(st, st->doc->routes.back().line, "the LineString holds no coordinates");
    }
}

// gx:Track: it must have held a position.
static void endTrack(XmlRead *st, const EndTag & /*tag*/)
{
    if (st->inTrack) {
        st->inTrack = false;
        if (st->doc->routes.back().points.empty())
            fail(st, st->doc->routes.back().line, "the gx:Track holds no gx:coord");
    }
}

// LinearRing of a boundary: it must have held a position.
static void endLinearRing(XmlRead *st, const EndTag &tag)
{
    if (st->ringLine != 0 && (tag.parent == E_OUTER || tag.parent == E_INNER)) {
        if (st->doc->polygons.back().rings[st->ring].empty())
            fail(st, st->ringLine, "the LinearRing holds no coordinates");
        st->ringLine = 0;
    }
}

// outerBoundaryIs or innerBoundaryIs of a Polygon: no boundary is open.
static void endBoundary(XmlRead *st, const EndTag &tag)
{
    if (tag.parent == E_POLYGON)
        st->boundary = 0;
}

// Polygon: it must have had an outer ring.
static void endPolygon(XmlRead *st, const EndTag &tag)
{
    if (st->inPolygon && tag.parent != E_POLYGON) {
        st->inPolygon = false;
        if (!st->hasOuter)
            fail(st, st->doc->polygons.back().line, "the Polygon has no outerBoundaryIs ring");
    }
}

// Placemark: the outermost one gives its name to what it held.
static void endPlacemark(XmlRead *st, const EndTag & /*tag*/)
{
    if (--st->placemarks == 0) {
        RouteDocument *const doc = st->doc;
        for (size_t i = st->routesBefore; i < doc->routes.size(); i++)
            doc->routes[i].name = st->placemarkName;
        for (size_t i = st->marksBefore; i < doc->marks.size(); i++)
            doc->marks[i].name = st->placemarkName;
        for (size_t i = st->polygonsBefore; i < doc->polygons.size(); i++)
            doc->polygons[i].name = st->placemarkName;
    }
}

// A name or type has been read: give it to the element it belongs to.
static void endText(XmlRead *st, int code, int parent)
{
    RouteDocument *const doc = st->doc;
    const std::string text = trimXmlSpace(st->text.c_str());
    if (code == E_TYPE) {
        if (parent == E_RTEPT && st->inRte && !st->types.empty())
            st->types.back() = text;
        return;
    }
    const size_t depth = st->open.size(); // the parent's depth
    if (parent == E_RTE && st->inRte && depth == 2)
        doc->routes.back().name = text;
    else if (parent == E_TRK && st->inTrk && depth == 2)
        doc->tracks.back().name = text;
    else if (parent == E_WPT && depth == 2 && !doc->marks.empty())
        doc->marks.back().name = text;
    else if (parent == E_PLACEMARK && st->placemarks == 1)
        st->placemarkName = text;
}

// An rte has ended: refuse it empty, and when its rtept types are those
// lurov writes (the first "launch", each "launch", "waypoint" or
// "inserted"), keep only the waypoints of the file it was planned from.
static void endRte(XmlRead *st)
{
    RouteLine &r = st->doc->routes.back();
    if (r.points.empty()) {
        fail(st, r.line, "the route <rte> holds no <rtept>");
        return;
    }
    bool own = st->types.size() == r.points.size() && st->types[0] == "launch";
    size_t waypoints = 0;
    for (const std::string &t : st->types) {
        if (t == "waypoint")
            waypoints++;
        else if (t != "launch" && t != "inserted")
            own = false;
    }
    if (!own || waypoints == 0)
        return;
    std::vector<RoutePoint> kept;
    for (size_t i = 0; i < r.points.size(); i++)
        if (st->types[i] == "waypoint")
            kept.push_back(r.points[i]);
    r.points = kept;
    if (st->doc->routes.size() == 1)
        st->doc->ownRoute = true;
}

// Character data: inside coordinates that are read, split it into tuples
// at white space; inside a name, a type or a gx:coord, keep it.  Expat
// may hand one tuple over in several pieces (a character reference, a
// CDATA section), and hands every line end over as a piece of its own,
// so expat's current line is the line of every byte of a piece.
static void XMLCALL onText(void *data, const XML_Char *s, int len)
{
    XmlRead *const st = static_cast<XmlRead *>(data);
    if (st->failed || st->collect == COLLECT_NONE || st->open.size() != st->collectDepth)
        return;
    if (st->collect == COLLECT_TEXT) {
        st->text.append(s, static_cast<size_t>(len));
        return;
    }
    const long line = currentLine(st);
    for (int i = 0; i < len && !st->failed; i++) {
        const char c = s[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            if (!st->tuple.empty())
                endTuple(st);
        } else {
            if (st->tuple.empty())
                st->tupleLine = line;
            st->tuple.push_back(c);
        }
    }
}

// A whole tuple has been read: check "lon,lat" or "lon,lat,alt" and keep
// the position where the coordinates belong.
static void endTuple(XmlRead *st)
{
    const std::string t = st->tuple;
    st->tuple.clear();
    const long line = st->tupleLine;
    const size_t c1 = t.find(',');
    const size_t c2 = c1 == std::string::npos ? c1 : t.find(',', c1 + 1);
    const size_t c3 = c2 == std::string::npos ? c2 : t.find(',', c2 + 1);
    const std::string lonText = t.substr(0, c1);
    const std::string latText = c1 == std::string::npos ? "" : t.substr(c1 + 1, c2 - c1 - 1);
    const std::string altText = c2 == std::string::npos ? "" : t.substr(c2 + 1);
    if (c1 == std::string::npos || c3 != std::string::npos || lonText.empty() || latText.empty()
        || (c2 != std::string::npos && altText.empty())) {
        char msg[MESSAGE_MAX];
        snprintf(msg, sizeof msg, "coordinates \"%s\" are not lon,lat or lon,lat,alt",
                 quoted(t.data(), t.size()).c_str());
        fail(st, line, msg);
        return;
    }
    RoutePoint p = {0.0, 0.0, line};
    double alt = 0.0;
    if (!checkNumber(st, line, lonText, "longitude", 180, &p.lon)
        || !checkNumber(st, line, latText, "latitude", 90, &p.lat)
        || (c2 != std::string::npos && !checkNumber(st, line, altText, "altitude", 0, &alt)))
        return;
    if (st->collect == COLLECT_ROUTE) {
        st->doc->routes.back().points.push_back(p);
    } else if (st->collect == COLLECT_RING) {
        st->doc->polygons.back().rings[st->ring].push_back(p);
    } else {
        st->pointTuples++; // more than one is refused at the Point's end
        st->doc->marks.push_back(RouteMark{std::string(), p});
    }
}

// A gx:coord has been read: "lon lat" or "lon lat alt", separated by
// white space, into the gx:Track's route.
static void endGxCoord(XmlRead *st)
{
    std::vector<std::string> words;
    std::string w;
    for (const char c : st->text + " ") {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            if (!w.empty())
                words.push_back(w);
            w.clear();
        } else {
            w.push_back(c);
        }
    }
    const long line = st->tupleLine;
    if (words.size() < 2 || words.size() > 3) {
        char msg[MESSAGE_MAX];
        const std::string t = trimXmlSpace(st->text.c_str());
        snprintf(msg, sizeof msg, "gx:coord \"%s\" is not lon lat or lon lat alt", quoted(t.data(), t.size()).c_str());
        fail(st, line, msg);
        return;
    }
    RoutePoint p = {0.0, 0.0, line};
    double alt = 0.0;
    if (!checkNumber(st, line, words[0], "longitude", 180, &p.lon)
        || !checkNumber(st, line, words[1], "latitude", 90, &p.lat)
        || (words.size() == 3 && !checkNumber(st, line, words[2], "altitude", 0, &alt)))
        return;
    st->doc->routes.back().points.push_back(p);
}

// Reads the lat and lon attributes of a wpt, rtept or trkpt (white space
// around the number allowed, as XML Schema's decimal allows) into a
// position appended to *into.  Returns false after recording a fault.
static bool readGpxPoint(XmlRead *st, const char *element, const XML_Char **atts, long line,
                         std::vector<RoutePoint> *into)
{
    const char *latAttr = nullptr;
    const char *lonAttr = nullptr;
    for (int i = 0; atts[i] != nullptr; i += 2) {
        const char *const a = localName(atts[i]);
        if (strcmp(a, "lat") == 0)
            latAttr = atts[i + 1];
        else if (strcmp(a, "lon") == 0)
            lonAttr = atts[i + 1];
    }
    if (latAttr == nullptr || lonAttr == nullptr) {
        char msg[MESSAGE_MAX];
        snprintf(msg, sizeof msg, "<%s> has no %s attribute", element,
                 latAttr == nullptr ? "lat" : "lon");
        fail(st, line, msg);
        return false;
    }
    const std::string latText = trimXmlSpace(latAttr);
    const std::string lonText = trimXmlSpace(lonAttr);
    RoutePoint p = {0.0, 0.0, line};
    if (!checkNumber(st, line, latText, "latitude", 90, &p.lat)
        || !checkNumber(st, line, lonText, "longitude", 180, &p.lon))
        return false;
    into->push_back(p);
    return true;
}

// Windows code page 1252 (as GPX files from Windows programs declare it,
// "windows-1252" or "cp1252"): bytes 0x80 to 0x9F as the code page maps
// them, every other byte as in Latin-1; 0x81, 0x8D, 0x8F, 0x90 and 0x9D
// are no character.  Expat asks for it by name; data, when not null,
// points to a bool set when the code page is taken.
static int XMLCALL onUnknownEncoding(void *data, const XML_Char *name, XML_Encoding *info)
{
    static const int high[32] = {
        0x20AC, -1,     0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, -1,     0x017D, -1,
        -1,     0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, -1,     0x017E, 0x0178,
    };
    if (strcasecmp(name, "windows-1252") != 0 && strcasecmp(name, "cp1252") != 0)
        return XML_STATUS_ERROR;
    if (data != nullptr)
        *static_cast<bool *>(data) = true;
    for (int b = 0; b < 256; b++)
        info->map[b] = b >= 0x80 && b < 0xA0 ? high[b - 0x80] : b;
    info->data = nullptr;
    info->convert = nullptr;
    info->release = nullptr;
    return XML_STATUS_OK;
}

// An attribute value without the XML white space around it.
static std::string trimXmlSpace(const char *value)
{
    const char *const xmlSpace = " \t\r\n";
    const std::string v = value;
    const size_t start = v.find_first_not_of(xmlSpace);
    if (start == std::string::npos)
        return std::string();
    return v.substr(start, v.find_last_not_of(xmlSpace) + 1 - start);
}

// Checks one number of a position: a whole decimal number, and within
// -limit to limit unless limit is 0.  Stores it in *v and returns true,
// or records the fault and returns false.
static bool checkNumber(XmlRead *st, long line, const std::string &text, const char *what,
                        int limit, double *v)
{
    char msg[MESSAGE_MAX];
    const std::string q = quoted(text.data(), text.size());
    if (!wholeDecimal(text, v)) {
        snprintf(msg, sizeof msg, "%s \"%s\" is not a decimal number", what, q.c_str());
        fail(st, line, msg);
        return false;
    }
    if (limit != 0 && !(*v >= -limit && *v <= limit)) {
        snprintf(msg, sizeof msg, "%s %s is outside -%d to %d", what, q.c_str(), limit, limit);
        fail(st, line, msg);
        return false;
    }
    return true;
}

// Records expat's fault in parsing the len bytes at data.  An invalid
// token at a byte that windows-1252 leaves undefined is named as such.
static void failParse(XmlRead *st, const char *data, size_t len)
{
    const XML_Error code = XML_GetErrorCode(st->parser);
    const XML_Index at = XML_GetCurrentByteIndex(st->parser);
    if (code == XML_ERROR_INVALID_TOKEN && st->windows1252 && at >= 0 && static_cast<size_t>(at) < len) {
        const unsigned char b = static_cast<unsigned char>(data[at]);
        if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D) {
            char msg[MESSAGE_MAX];
            snprintf(msg, sizeof msg, "byte 0x%02X is not a character in windows-1252", b);
            fail(st, currentLine(st), msg);
            return;
        }
    }
    const XML_LChar *const text = XML_ErrorString(code);
    fail(st, currentLine(st), text != nullptr ? text : "malformed XML");
}

// Records the first fault as "line N: message" and stops the parser.
static void fail(XmlRead *st, long line, const char *message)
{
    if (st->failed)
        return;
    char msg[MESSAGE_MAX];
    snprintf(msg, sizeof msg, "line %ld: %s", line, message);
    st->failed = true;
    st->errLine = line;
    st->why = msg;
    XML_StopParser(st->parser, XML_FALSE);
}

// Expat's current line, counted from 1.
static long currentLine(const XmlRead *st)
{
    const XML_Size line = XML_GetCurrentLineNumber(st->parser);
    return line > static_cast<XML_Size>(LONG_MAX) ? LONG_MAX : static_cast<long>(line);
}

// ROUTE_GPX, ROUTE_KML or ROUTE_XML for the local name of a root element.
static int rootKind(const char *local)
{
    if (strcmp(local, "gpx") == 0)
        return ROUTE_GPX;
    if (strcmp(local, "kml") == 0)
        return ROUTE_KML;
    return ROUTE_XML;
}

// The elements the reader follows: by document kind and local name, the
// element's code and its start and end handlers (null: nothing to do).
static const ElementRule ELEMENTS[] = {
    {ROUTE_GPX, "gpx",             E_GPX,         nullptr,          nullptr},
    {ROUTE_GPX, "rte",             E_RTE,         startRte,         endRteElement},
    {ROUTE_GPX, "rtept",           E_RTEPT,       startRtept,       nullptr},
    {ROUTE_GPX, "wpt",             E_WPT,         startWpt,         nullptr},
    {ROUTE_GPX, "trk",             E_TRK,         startTrk,         endTrk},
    {ROUTE_GPX, "trkseg",          E_TRKSEG,      nullptr,          nullptr},
    {ROUTE_GPX, "trkpt",           E_TRKPT,       startTrkpt,       nullptr},
    {ROUTE_GPX, "name",            E_NAME,        startText,        endTextElement},
    {ROUTE_GPX, "type",            E_TYPE,        startText,        endTextElement},
    {ROUTE_KML, "kml",             E_KML,         nullptr,          nullptr},
    {ROUTE_KML, "Placemark",       E_PLACEMARK,   startPlacemark,   endPlacemark},
    {ROUTE_KML, "name",            E_NAME,        startText,        endTextElement},
    {ROUTE_KML, "LineString",      E_LINESTRING,  startLineString,  endLineString},
    {ROUTE_KML, "Point",           E_POINT,       startPoint,       endPoint},
    {ROUTE_KML, "coordinates",     E_COORDINATES, startCoordinates, endCoordinates},
    {ROUTE_KML, "Track",           E_TRACK,       startTrack,       endTrack},
    {ROUTE_KML, "coord",           E_COORD,       startCoord,       endTextElement},
    {ROUTE_KML, "Polygon",         E_POLYGON,     startPolygon,     endPolygon},
    {ROUTE_KML, "outerBoundaryIs", E_OUTER,       startBoundary,    endBoundary},
    {ROUTE_KML, "innerBoundaryIs", E_INNER,       startBoundary,    endBoundary},
    {ROUTE_KML, "LinearRing",      E_LINEARRING,  startLinearRing,  endLinearRing},
};

// Every other element: followed only as a parent.
static const ElementRule OTHER_ELEMENT = {ROUTE_XML, "", E_OTHER, nullptr, nullptr};

// The rule of a local name in a document of the given kind.
static const ElementRule *elementRule(int kind, const char *local)
{
    for (const ElementRule &r : ELEMENTS)
        if (r.kind == kind && strcmp(r.local, local) == 0)
            return &r;
    return &OTHER_ELEMENT;
}

// The name after its prefix, if any: "kml:coordinates" gives "coordinates".
static const char *localName(const char *name)
{
    const char *const colon = strrchr(name, ':');
    return colon == nullptr ? name : colon + 1;
}

// True when text is one decimal number in scanDecimal's syntax and
// nothing else; the number is stored in *v.
static bool wholeDecimal(const std::string &text, double *v)
{
    if (text.empty() || memchr(text.data(), '\0', text.size()) != nullptr)
        return false;
    const char *const end = scanDecimal(text.c_str(), v);
    return end == text.c_str() + text.size();
}

// A piece of the file as a message quotes it: bytes that do not print as
// '?', and more than QUOTE_MAX bytes cut to QUOTE_MAX and "...".
static std::string quoted(const char *s, size_t len)
{
    std::string q(s, len < QUOTE_MAX ? len : QUOTE_MAX);
    for (char &c : q)
        if (!isprint(static_cast<unsigned char>(c)))
            c = '?';
    if (len > QUOTE_MAX)
        q += "...";
    return q;
}

// ---------------------------------------------------------------------
// Text files with a header line
// ---------------------------------------------------------------------

int parseHeaderLine(const char *line, size_t len, ColumnLayout *layout)
{
    if (memchr(line, '\0', len) != nullptr)
        return 0;
    static const char separators[] = {',', ';', '\t'};
    for (const char sep : separators) {
        int latColumn = -1;
        int lonColumn = -1;
        int lats = 0;
        int lons = 0;
        int xColumn = -1; // GIS exports: X (longitude), Y (latitude), WKT
        int yColumn = -1;
        int wktColumn = -1;
        int xs = 0;
        int ys = 0;
        int wkts = 0;
        size_t pos = 0;
        bool more = true;
        std::string field;
        int column = 0;
        for (; more; column++) {
            if (!nextField(line, len, sep, &pos, &field, &more))
                break;
            if (sameName(field, "lat") || sameName(field, "latitude")) {
                lats++;
                latColumn = column;
            } else if (sameName(field, "lon") || sameName(field, "lng") || sameName(field, "long")
                       || sameName(field, "longitude")) {
                lons++;
                lonColumn = column;
            } else if (sameName(field, "x")) {
                xs++;
                xColumn = column;
            } else if (sameName(field, "y")) {
                ys++;
                yColumn = column;
            } else if (sameName(field, "wkt")) {
                wkts++;
                wktColumn = column;
            }
        }
        if (!more && !(lats == 1 && lons == 1) && lats == 0 && lons == 0) {
            if (xs == 1 && ys == 1) {
                lats = lons = 1;
                latColumn = yColumn;
                lonColumn = xColumn;
            } else if (xs == 0 && ys == 0 && wkts == 1) {
                lats = lons = 1;
                latColumn = lonColumn = wktColumn;
            }
        }
        if (!more && lats == 1 && lons == 1) {
            layout->separator = sep;
            layout->latColumn = latColumn;
            layout->lonColumn = lonColumn;
            layout->columns = column;
            return 1;
        }
    }
    return 0;
}

int parseColumnRow(const char *line, size_t len, const ColumnLayout &layout, double *lat,
                   double *lon)
{
    if (memchr(line, '\0', len) != nullptr)
        return -1;
    size_t first = 0;
    while (first < len && isBlank(line[first], '\0'))
        first++;
    if (first == len || line[first] == '#')
        return 1;

    const int needed = (layout.latColumn > layout.lonColumn ? layout.latColumn : layout.lonColumn) + 1;
    std::string field, latText, lonText;
    size_t pos = 0;
    bool more = true;
    bool allEmpty = true;
    bool extra = false; // a non-empty field beyond the header's columns
    int column = 0;
    for (; more; column++) {
        if (!nextField(line, len, layout.separator, &pos, &field, &more))
            return -1;
        if (!field.empty()) {
            allEmpty = false;
            if (column >= layout.columns)
                extra = true;
        }
        if (column == layout.latColumn)
            latText = field;
        if (column == layout.lonColumn)
            lonText = field;
    }
    if (allEmpty)
        return 1;
    if (column < needed || extra)
        return -1;
    double la = 0.0;
    double lo = 0.0;
    if (layout.latColumn == layout.lonColumn) {
        if (!readWktPoint(latText, &la, &lo))
            return -1;
    } else if (!wholeDecimal(latText, &la) || !wholeDecimal(lonText, &lo)) {
        return -1;
    }
    if (!(la >= -90.0 && la <= 90.0 && lo >= -180.0 && lo <= 180.0))
        return -1;
    *lat = la;
    *lon = lo;
    return 0;
}

// Blanks around a field: space, CR, VT, FF, and tab unless tab separates.
static bool isBlank(char c, char separator)
{
    return c == ' ' || c == '\r' || c == '\v' || c == '\f' || (c == '\t' && separator != '\t');
}

// Reads the field that starts at *pos of the len bytes at line, fields
// being split by separator.  Stores its text in *field: a quoted field
// without its quotes ("" inside giving "), any other without the blanks
// around it.  Sets *pos past the separator that ends it and *more, or
// *pos to len and *more false at the end of the line.  Returns false for
// a quote that is not closed or text between a closing quote and the
// separator.
static bool nextField(const char *line, size_t len, char separator, size_t *pos,
                      std::string *field, bool *more)
{
    size_t i = *pos;
    field->clear();
    while (i < len && isBlank(line[i], separator))
        i++;
    if (i < len && line[i] == '"') {
        for (i++;; i++) {
            if (i >= len)
                return false;
            if (line[i] == '"') {
                if (i + 1 < len && line[i + 1] == '"')
                    i++;
                else
                    break;
            }
            field->push_back(line[i]);
        }
        for (i++; i < len && isBlank(line[i], separator); i++)
            ;
        if (i < len && line[i] != separator)
            return false;
    } else {
        const size_t start = i;
        while (i < len && line[i] != separator)
            i++;
        size_t end = i;
        while (end > start && isBlank(line[end - 1], separator))
            end--;
        field->assign(line + start, end - start);
    }
    *more = i < len;
    *pos = *more ? i + 1 : len;
    return true;
}

// True when a header field is the column name, in any case.
static bool sameName(const std::string &field, const char *name)
{
    if (field.size() != strlen(name))
        return false;
    for (size_t i = 0; i < field.size(); i++)
        if (tolower(static_cast<unsigned char>(field[i])) != name[i])
            return false;
    return true;
}

// Reads a WKT point, "POINT (lon lat)", "POINT Z (lon lat alt)" or
// "POINT M"/"POINT ZM" (any case, any blanks between the words), as GIS
// programs write a geometry column.  The numbers are in scanDecimal's
// syntax; the longitude comes first.
static bool readWktPoint(const std::string &field, double *lat, double *lon)
{
    const char *p = field.c_str();
    auto blanks = [&p]() {
        while (*p == ' ' || *p == '\t')
            p++;
    };
    blanks();
    if (strncasecmp(p, "POINT", 5) != 0)
        return false;
    p += 5;
    blanks();
    int numbers = 2;
    if (strncasecmp(p, "ZM", 2) == 0) {
        numbers = 4;
        p += 2;
    } else if (*p == 'Z' || *p == 'z' || *p == 'M' || *p == 'm') {
        numbers = 3;
        p++;
    }
    blanks();
    if (*p++ != '(')
        return false;
    double v[4] = {0.0, 0.0, 0.0, 0.0};
    for (int i = 0; i < numbers; i++) {
        const char *const before = p;
        blanks();
        if (i > 0 && p == before)
            return false; // numbers are separated by blanks
        p = scanDecimal(p, &v[i]);
        if (p == nullptr)
            return false;
    }
    blanks();
    if (*p++ != ')')
        return false;
    blanks();
    if (*p != '\0' || memchr(field.data(), '\0', field.size()) != nullptr)
        return false;
    *lon = v[0];
    *lat = v[1];
    return true;
}
