// routeImport.cpp - waypoints from GPX and KML documents, and the header
// line and rows of text files as spreadsheets write them.
//
// The XML reader streams the file through expat in blocks and keeps only
// the positions it reads, so a document of a million points needs no
// more memory than its positions.  Expat reports the document through
// handler functions; they share one plain record of the reading state
// (XmlRead) and stop the parser on the first fault.
#include "routeImport.hpp"

#include <expat.h>

#include <cctype>
#include <climits>
#include <cstring>

#include "lineInput.hpp" // scanDecimal

static const size_t READ_BLOCK = 65536; // bytes handed to expat at a time
static const size_t QUOTE_MAX = 40;     // longest piece of the file quoted in a message
static const size_t MESSAGE_MAX = 256;  // QUOTE_MAX + "..." + the longest fixed text, with room

// Elements the reader follows, by local name; every other is E_OTHER.
enum ElementCode {
    E_OTHER,
    E_GPX,
    E_RTE,
    E_RTEPT,
    E_WPT,
    E_KML,
    E_PLACEMARK,
    E_LINESTRING,
    E_POINT,
    E_COORDINATES
};

// Progress through the first rte or the first LineString.
enum FirstState { NOT_SEEN, INSIDE, DONE };

// Where the tuples of the coordinates being read go.
enum Collect { COLLECT_NONE, COLLECT_ROUTE, COLLECT_MARK };

// The state of one readXmlRoute, shared by the expat handlers.
struct XmlRead {
    XML_Parser parser;
    int kind = ROUTE_XML;          // ROUTE_GPX or ROUTE_KML once the root is seen
    std::vector<int> open;         // ElementCode of every open element, root first
    long rootEndLine = 1;          // line of the root's end tag
    // The route: rtept of the first rte, or tuples of the first LineString.
    FirstState first = NOT_SEEN;   // progress through the first rte or LineString
    size_t firstDepth = 0;         // open.size() just inside it
    long firstLine = 0;            // line of its start tag
    std::vector<RoutePoint> route; // its positions
    // The marks: every wpt, or every Point placemark.
    std::vector<RoutePoint> marks; // their positions
    int placemarks = 0;            // open Placemark elements
    bool inPoint = false;          // inside a Point of a Placemark
    long pointLine = 0;            // line of that Point's start tag
    int pointTuples = 0;           // tuples read in that Point so far
    // The coordinates being read.
    Collect collect = COLLECT_NONE; // where their tuples go
    size_t collectDepth = 0;        // open.size() just inside the coordinates
    std::string tuple;              // the tuple read so far
    long tupleLine = 0;             // line on which it starts
    // The first fault, which stops the parser.
    bool failed = false;
    long errLine = 0;
    std::string why;
};

static void XMLCALL onFirstElement(void *data, const XML_Char *name, const XML_Char **atts);
static void XMLCALL onStart(void *data, const XML_Char *name, const XML_Char **atts);
static void XMLCALL onEnd(void *data, const XML_Char *name);
static void XMLCALL onText(void *data, const XML_Char *s, int len);
static int rootKind(const char *local);
static int elementCode(int kind, const char *local);
static const char *localName(const char *name);
static void readGpxPoint(XmlRead *st, const char *element, const XML_Char **atts, long line,
                         std::vector<RoutePoint> *into);
static void endTuple(XmlRead *st);
static std::string trimXmlSpace(const char *value);
static bool checkNumber(XmlRead *st, long line, const std::string &text, const char *what,
                        int limit, double *v);
static bool wholeDecimal(const std::string &text, double *v);
static std::string quoted(const char *s, size_t len);
static void fail(XmlRead *st, long line, const char *message);
static long currentLine(const XmlRead *st);
static bool isBlank(char c, char separator);
static bool nextField(const char *line, size_t len, char separator, size_t *pos,
                      std::string *field, bool *more);
static bool sameName(const std::string &field, const char *name);

// ---------------------------------------------------------------------
// Telling the kind of file
// ---------------------------------------------------------------------

int routeFileKind(const char *head, size_t len)
{
    const unsigned char *const u = reinterpret_cast<const unsigned char *>(head);
    const bool utf16 = len >= 2 && ((u[0] == 0xFF && u[1] == 0xFE) || (u[0] == 0xFE && u[1] == 0xFF));
    if (!utf16) {
        size_t i = skipByteOrderMark(head, len);
        while (i < len && (head[i] == ' ' || head[i] == '\t' || head[i] == '\r' || head[i] == '\n'))
            i++;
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

int readXmlRoute(FILE *fp, std::vector<RoutePoint> *points, long *errLine, std::string *why)
{
    XmlRead st;
    st.parser = XML_ParserCreate(nullptr);
    if (st.parser == nullptr) {
        *errLine = 1;
        *why = "line 1: out of memory";
        return 1;
    }
    XML_SetUserData(st.parser, &st);
    XML_SetElementHandler(st.parser, onStart, onEnd);
    XML_SetCharacterDataHandler(st.parser, onText);

    int status = 0;
    for (bool final = false; !final && status == 0;) {
        void *const buf = XML_GetBuffer(st.parser, static_cast<int>(READ_BLOCK));
        size_t n = 0;
        if (buf != nullptr) {
            n = fread(buf, 1, READ_BLOCK, fp);
            if (ferror(fp)) {
                status = 2;
                break;
            }
            final = n < READ_BLOCK;
        }
        if (buf == nullptr
            || XML_ParseBuffer(st.parser, static_cast<int>(n), final) == XML_STATUS_ERROR) {
            if (!st.failed) {
                const XML_LChar *const text = XML_ErrorString(XML_GetErrorCode(st.parser));
                fail(&st, currentLine(&st), text != nullptr ? text : "malformed XML");
            }
            status = 1;
        }
    }
    XML_ParserFree(st.parser);
    if (status == 2) {
        *errLine = 0;
        why->clear();
        return 2;
    }

    if (status == 0) {
        if (st.first != NOT_SEEN && st.route.empty())
            fail(&st, st.firstLine, st.kind == ROUTE_GPX ? "the route <rte> holds no <rtept>"
                                                         : "the LineString holds no coordinates");
        else if (st.first == NOT_SEEN && st.marks.empty())
            fail(&st, st.rootEndLine, "no route or waypoints");
    }
    if (st.failed) {
        *errLine = st.errLine;
        *why = st.why;
        return 1;
    }
    const std::vector<RoutePoint> &got = st.first != NOT_SEEN ? st.route : st.marks;
    points->insert(points->end(), got.begin(), got.end());
    return 0;
}

// Start tag: check the root, follow the elements that give positions,
// and read the lat and lon of a wpt or rtept.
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
    const int parent = st->open.empty() ? E_OTHER : st->open.back();
    const int code = elementCode(st->kind, local);
    st->open.push_back(code);

    switch (code) {
    case E_RTE:
        if (parent == E_GPX && st->first == NOT_SEEN) {
            st->first = INSIDE;
            st->firstDepth = st->open.size();
            st->firstLine = line;
        }
        break;
    case E_RTEPT:
        if (parent == E_RTE && st->first == INSIDE && st->open.size() == st->firstDepth + 1)
            readGpxPoint(st, "rtept", atts, line, &st->route);
        break;
    case E_WPT:
        if (parent == E_GPX)
            readGpxPoint(st, "wpt", atts, line, &st->marks);
        break;
    case E_PLACEMARK:
        st->placemarks++;
        break;
    case E_LINESTRING:
        if (st->first == NOT_SEEN) {
            st->first = INSIDE;
            st->firstDepth = st->open.size();
            st->firstLine = line;
        }
        break;
    case E_POINT:
        if (st->placemarks > 0 && !st->inPoint) {
            st->inPoint = true;
            st->pointLine = line;
            st->pointTuples = 0;
        }
        break;
    case E_COORDINATES:
        if (st->collect != COLLECT_NONE)
            break;
        if (parent == E_LINESTRING && st->first == INSIDE && st->open.size() == st->firstDepth + 1)
            st->collect = COLLECT_ROUTE;
        else if (parent == E_POINT && st->inPoint)
            st->collect = COLLECT_MARK;
        st->collectDepth = st->open.size();
        st->tuple.clear();
        break;
    default:
        break;
    }
}

// End tag: finish the coordinates, the Point, the first rte or
// LineString that it closes.
static void XMLCALL onEnd(void *data, const XML_Char * /*name*/)
{
    XmlRead *const st = static_cast<XmlRead *>(data);
    if (st->failed || st->open.empty())
        return;
    const size_t depth = st->open.size();
    const int code = st->open.back();
    st->open.pop_back();
    if (st->open.empty())
        st->rootEndLine = currentLine(st);

    switch (code) {
    case E_COORDINATES:
        if (st->collect != COLLECT_NONE && depth == st->collectDepth) {
            if (!st->tuple.empty())
                endTuple(st);
            st->collect = COLLECT_NONE;
        }
        break;
    case E_POINT:
        if (st->inPoint) {
            st->inPoint = false;
            if (st->pointTuples != 1)
                fail(st, st->pointLine, "a Point must hold exactly one lon,lat position");
        }
        break;
    case E_PLACEMARK:
        st->placemarks--;
        break;
    case E_RTE:
    case E_LINESTRING:
        if (st->first == INSIDE && depth == st->firstDepth)
            st->first = DONE;
        break;
    default:
        break;
    }
}

// Character data: inside coordinates that are read, split it into tuples
// at white space.  Expat may hand one tuple over in several pieces (at a
// block's end, a character reference, a CDATA section), and hands every
// line end over as a piece of its own, so expat's current line is the
// line of every byte of a piece.
static void XMLCALL onText(void *data, const XML_Char *s, int len)
{
    XmlRead *const st = static_cast<XmlRead *>(data);
    if (st->failed || st->collect == COLLECT_NONE || st->open.size() != st->collectDepth)
        return;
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
        st->route.push_back(p);
    } else {
        st->pointTuples++; // more than one is refused at the Point's end
        st->marks.push_back(p);
    }
}

// Reads the lat and lon attributes of a wpt or rtept (white space around
// the number allowed, as XML Schema's decimal allows) into a position.
static void readGpxPoint(XmlRead *st, const char *element, const XML_Char **atts, long line,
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
        return;
    }
    const std::string latText = trimXmlSpace(latAttr);
    const std::string lonText = trimXmlSpace(lonAttr);
    RoutePoint p = {0.0, 0.0, line};
    if (!checkNumber(st, line, latText, "latitude", 90, &p.lat)
        || !checkNumber(st, line, lonText, "longitude", 180, &p.lon))
        return;
    into->push_back(p);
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

// The ElementCode of a local name in a document of the given kind.
static int elementCode(int kind, const char *local)
{
    static const struct {
        int kind;
        const char *local;
        int code;
    } names[] = {
        {ROUTE_GPX, "gpx",         E_GPX},
        {ROUTE_GPX, "rte",         E_RTE},
        {ROUTE_GPX, "rtept",       E_RTEPT},
        {ROUTE_GPX, "wpt",         E_WPT},
        {ROUTE_KML, "kml",         E_KML},
        {ROUTE_KML, "Placemark",   E_PLACEMARK},
        {ROUTE_KML, "LineString",  E_LINESTRING},
        {ROUTE_KML, "Point",       E_POINT},
        {ROUTE_KML, "coordinates", E_COORDINATES},
    };
    for (const auto &n : names)
        if (n.kind == kind && strcmp(n.local, local) == 0)
            return n.code;
    return E_OTHER;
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
    if (!wholeDecimal(latText, &la) || !wholeDecimal(lonText, &lo))
        return -1;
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
