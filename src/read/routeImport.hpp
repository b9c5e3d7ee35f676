// routeImport.hpp - waypoints from GPX, KML, KMZ and GeoJSON documents,
// and from text files as spreadsheets and GIS programs write them.
//
// A document is read whole into a RouteDocument (readRouteDocument),
// which holds every route, track, named position and area it has; the
// route to plan is then taken with chooseRoute (routeForms.hpp), which
// also words what is left out.  Areas (RoutePolygon) are read for the
// survey area planner; route planning only refuses a file that has
// nothing else.
//
// This module owns the recognition of a waypoint file by its content, the
// reading of a document into a RouteDocument (GeoJSON and KMZ through
// routeForms), and the header line and rows of a text file whose first
// line names its columns.  waypointFile (readWaypointFile) takes the
// whole file held in memory, turns UTF-16 text into UTF-8 (utf16ToUtf8,
// routeForms.hpp), asks routeFileKind what its first few kilobytes hold,
// and then either reads the document with readRouteDocument and
// chooseRoute, or reads the text line by line: a byte order mark skipped
// (skipByteOrderMark), parseHeaderLine tried on the first line, and every
// later line read with parseColumnRow after a header, or as a plain
// waypoint line without one.  readXmlRoute, the default route of a GPX
// or KML document read from a FILE, serves the tests.  Nothing here
// prints or stops the run: every function returns a status, and the
// readers a message, for the driver to print.
//
// Every position is checked as a line of a plain waypoint file is: the
// latitude and the longitude are decimal numbers in the syntax of
// scanDecimal ([+-] digits [. digits] [e [+-] digits]; no nan, inf or
// hexadecimal), the latitude within -90 to 90 and the longitude within
// -180 to 180 degrees, both ends included.
#ifndef ROUTEIMPORT_HPP
#define ROUTEIMPORT_HPP

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

// One position read from a document.
struct RoutePoint {
    double lat; // latitude, decimal degrees, positive north, -90 to 90
    double lon; // longitude, decimal degrees, positive east, -180 to 180
    long line;  // line of the file it came from, counted from 1
};

// What a waypoint file holds, as routeFileKind tells from its first bytes.
enum RouteFileKind {
    ROUTE_TEXT = 0,    // text: plain waypoint lines, or a header line and rows
    ROUTE_GPX = 1,     // XML whose first element is gpx (any prefix)
    ROUTE_KML = 2,     // XML whose first element is kml (any prefix)
    ROUTE_XML = 3,     // XML whose first element is another one, or is not
                       // within the bytes given, or XML that is malformed there
    ROUTE_GEOJSON = 4, // JSON: the first byte that is not white space is '{'
    ROUTE_KMZ = 5,     // a zip archive (local file header "PK\3\4")
    ROUTE_SHAPE = 6,   // an ESRI shapefile (.shp; file code 9994)
    ROUTE_NMEA = 7     // NMEA 0183 sentences ("$GPGGA,...", "!AIVDM,...")
};

// One line of a document: a GPX rte or trk (the segments of a trk joined
// in order), a KML LineString or gx:Track, a GeoJSON LineString or one
// part of a MultiLineString.
struct RouteLine {
    std::string name;               // its name (UTF-8), "" when it has none
    long line;                      // line of its start tag; GeoJSON: 0
    std::vector<RoutePoint> points; // its positions in order, at least one
};

// One named position of a document: a GPX wpt, a KML Point placemark, a
// GeoJSON Point (or a position of a MultiPoint).
struct RouteMark {
    std::string name; // its name (UTF-8), "" when it has none
    RoutePoint at;
};

// One area of a document: a KML Polygon (in a Placemark, MultiGeometry
// included) or a GeoJSON Polygon or one polygon of a MultiPolygon.
// rings[0] is the outer boundary (KML outerBoundaryIs, GeoJSON's first
// ring), every later ring a hole (KML innerBoundaryIs, GeoJSON's later
// rings), each as its positions in file order (the closing position,
// equal to the first, kept as the file has it).  Route planning does
// not use areas; survey areas are read from them.
struct RoutePolygon {
    std::string name;                            // its name (UTF-8), "" when it has none
    long line;                                   // line of its start tag; GeoJSON: 0
    std::vector<std::vector<RoutePoint>> rings;  // outer ring, then the holes; at least one
};

// Everything a GPX, KML, KMZ or GeoJSON document yields, in document
// order within each list.  readRouteDocument fills it; chooseRoute takes
// the route to plan from it.
//   GPX:     routes = rte, tracks = trk, marks = wpt, polygons empty.
//   KML/KMZ: routes = LineString and gx:Track, marks = Point placemarks,
//            polygons = Polygon; tracks empty.
//   GeoJSON: routes = LineString features and MultiLineString parts,
//            marks = Point and MultiPoint positions, polygons = Polygon
//            and MultiPolygon parts; tracks empty.
// A route lurov wrote itself (a GPX rte whose rtept types, or a GeoJSON
// whose Point kinds, are lurov's "launch", "waypoint" and "inserted")
// comes back as one route of its "waypoint" positions only, with
// ownRoute set; the launch and inserted positions are dropped, since
// planning makes them again.
struct RouteDocument {
    int kind = ROUTE_XML;               // ROUTE_GPX, ROUTE_KML, ROUTE_KMZ or ROUTE_GEOJSON
    std::vector<RouteLine> routes;      // see above
    std::vector<RouteLine> tracks;      // GPX trk only
    std::vector<RouteMark> marks;       // see above
    std::vector<RoutePolygon> polygons; // see above
    bool ownRoute = false;              // routes[0] is a route lurov wrote
    std::string kmlName;                // KMZ: the archive member read
    std::vector<std::string> otherKml;  // KMZ: the other .kml members, not read
};

// Tells what a waypoint file holds from its first len bytes (the driver
// passes what one read of a few kilobytes gave; len may be 0).  A UTF-8
// byte order mark at head is skipped, if the driver has not skipped it.
// Returns ROUTE_TEXT when the first byte that is not white space (space,
// tab, CR, LF) is not '<', or when there is no such byte; otherwise (and
// for a UTF-16 byte order mark) the document is XML, and the return is
// ROUTE_GPX or ROUTE_KML by the local name of the first element, or
// ROUTE_XML.  Every kind but ROUTE_TEXT is read with readXmlRoute, which
// itself refuses a first element that is neither gpx nor kml.
int routeFileKind(const char *head, size_t len);

// Reads a GPX (1.0 or 1.1) or KML (2.2) document from the current
// position of fp to its end, and appends the positions of the route that
// chooseRoute takes by default to *points in route order: the first
// route, else the first track, else every mark (see RouteDocument).
// Element names are matched on their local names: a prefix
// (kml:coordinates) or a default namespace is ignored.
//
// GPX: rte, trk and wpt are children of gpx; each rtept, trkpt and wpt
// has lat and lon attributes (white space around the number allowed);
// the line of a position is the line of its start tag.
// KML: coordinates hold "lon,lat" or "lon,lat,alt" tuples, longitude
// first, with no white space inside a tuple, separated by white space
// (line breaks included); the altitude must be a decimal number too and
// is dropped.  A Point (of a Placemark) holds exactly one tuple.  A
// gx:coord holds "lon lat" or "lon lat alt".  The line of a position is
// the line on which its tuple starts.  Every route, track, mark and
// polygon is checked, whichever is taken.
//
// Returns 0 on success (at least one position appended); 1 when the
// document is refused, with *errLine the line (counted from 1) and *why
// the message, which starts with "line N: " for that line; 2 when fp
// cannot be read (ferror, e.g. a directory), with *errLine 0 and *why
// empty.  After 1 or 2, *points may hold some positions: the driver
// discards them.  The messages, with N the line and TEXT a piece of the
// file (non-printing bytes as '?', more than 40 bytes cut to 40 and
// "..."):
//   "line N: " followed by expat's own text (XML_ErrorString), e.g.
//       "line 3: mismatched tag" or "line 1: no element found"
//   "line N: the first element is <TEXT>, not <gpx> or <kml>"
//   "line N: no route or waypoints"            (N: line of the root's end tag)
//   "line N: the route <rte> holds no <rtept>" (N: line of the rte tag)
//   "line N: the LineString holds no coordinates" (N: its start tag)
//   "line N: the gx:Track holds no gx:coord" (N: its start tag)
//   "line N: the LinearRing holds no coordinates" (N: its start tag)
//   "line N: the Polygon has no outerBoundaryIs ring" (N: its start tag)
//   "line N: a Polygon must have exactly one outerBoundaryIs ring"
//   "line N: gx:coord \"TEXT\" is not lon lat or lon lat alt"
//   "line N: a Point must hold exactly one lon,lat position" (N: its tag)
//   "line N: <wpt> has no lat attribute"  (also lon, <rtept>, <trkpt>)
//   "line N: coordinates \"TEXT\" are not lon,lat or lon,lat,alt"
//   "line N: latitude \"TEXT\" is not a decimal number"
//       (also longitude and altitude)
//   "line N: latitude TEXT is outside -90 to 90"
//   "line N: longitude TEXT is outside -180 to 180"
//   "line N: byte 0x81 is not a character in windows-1252"
//       (also 0x8D, 0x8F, 0x90 and 0x9D, in a document declared so)
//   "line N: a lone UTF-16 surrogate 0xDC00, which is no character"
// Only the first fault is reported.  An odd last byte of a UTF-16
// document is not read (the driver warns of it).  Expat's "out of memory" comes as any
// of its messages do, and as "line 1: out of memory" when no parser can
// be made at all.
int readXmlRoute(FILE *fp, std::vector<RoutePoint> *points, long *errLine, std::string *why);

// Reads a whole document of the given kind (ROUTE_GPX, ROUTE_KML,
// ROUTE_XML, ROUTE_GEOJSON or ROUTE_KMZ, as routeFileKind told) from the
// len bytes at data into *doc.  The XML forms go to expat in one piece,
// so the time grows in step with the size, however long one token is.
// Every position is checked (see the top of this file).  Returns 0 when
// the document holds at least one route, track, mark or polygon; 1 when
// it is refused, with *errLine (0 when the form has no lines) and *why as
// for readXmlRoute, or for GeoJSON and KMZ:
//   "line N: not valid JSON: " and the JSON library's text, or
//       "a NUL byte inside the document", or "a NUL byte after the
//       document, where only white space may follow"
//   "feature N: position TEXT is not [longitude, latitude]"
//   "feature N: latitude V is outside -90 to 90" (also longitude)
//   "the zip archive cannot be read: TEXT"
//   "DOC.kml unpacks to more than 268435456 bytes (256 MB), the most a
//       KMZ's KML document may hold" (see extractKmz)
//   "DOC.kml: " and a KML message, for the KML document of a KMZ;
// 3 when the file is of a form that carries no route, with *why naming
// what it holds:
//   "it is a zip archive with no .kml document in it"
//   "it is a GeoJSON document with no LineString or Point"
//   "it is JSON but not a GeoJSON FeatureCollection, Feature or geometry"
int readRouteDocument(const char *data, size_t len, int kind, RouteDocument *doc, long *errLine,
                      std::string *why);

// Number of bytes of a UTF-8 byte order mark (EF BB BF) at the start of
// the len bytes at s: 3, or 0 when there is none.
size_t skipByteOrderMark(const char *s, size_t len);

// The columns of a text file that opens with a header line.
struct ColumnLayout {
    char separator; // ',', ';' or '\t', the header's separator
    int latColumn;  // field holding the latitude, counted from 0
    int lonColumn;  // field holding the longitude, counted from 0
    int columns;    // number of fields of the header line, 2 or more
};

// Tries the len bytes at line (one line without its line end; line[len]
// need not be '\0') as a header line, splitting it by ',', then ';', then
// tab, and taking the first separator under which exactly one field names
// the latitude ("lat" or "latitude") and exactly one other field names
// the longitude ("lon", "lng", "long" or "longitude"), in any case, in
// either order, among any other fields.  A field may be double-quoted as
// spreadsheets write it ("" for a quote inside), and blanks (space, CR,
// VT, FF, and tab unless tab separates) around a field are ignored.
// A header that names neither the latitude nor the longitude may name
// GIS export columns instead: "X" (longitude) and "Y" (latitude), once
// each, in either order; or, without X and Y, one "WKT" column of POINT
// geometries, which the layout gives as latColumn == lonColumn.
// Returns 1 and fills *layout for a header; returns 0 (layout untouched)
// for any other line, including a line that names only one of the two
// columns or names one of them twice: the driver then reads the line as a
// plain waypoint line, which refuses it.  A line holding a '\0' is not a
// header.
int parseHeaderLine(const char *line, size_t len, ColumnLayout *layout);

// Reads one row after a header line (the len bytes at line, without the
// line end; line[len] need not be '\0'), split by the header's separator
// with the header's quoting and blank rules.  Returns 0 for a waypoint,
// with *lat and *lon (decimal degrees) from the layout's fields, which
// must be whole decimal numbers in scanDecimal's syntax (no blanks inside
// the quotes), or under a WKT column one "POINT (lon lat)" (also POINT Z,
// M and ZM, any case), the latitude within -90 to 90 and the longitude within
// -180 to 180; the other fields may hold anything that splits.  A row
// may have fewer fields than the header as long as it reaches both
// columns, and more only when the extra ones are empty (so "36,8,-121,9",
// decimal commas under a "lat,lon" header, is refused, not read as 36, 8).
// Returns 1, leaving *lat and *lon alone, for a line to skip: blanks only
// (space, tab, CR, VT, FF), a first non-blank byte '#', or fields that
// are all empty (",,," as spreadsheets write an empty row).  Returns -1
// for any other row: too few fields, non-empty fields beyond the header's,
// a field that opens a quote and does not close it or has text after the
// closing quote, a latitude or longitude that is not a number or is out
// of range, a '\0' in the line.
int parseColumnRow(const char *line, size_t len, const ColumnLayout &layout, double *lat,
                   double *lon);

#endif
