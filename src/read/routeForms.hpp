// routeForms.hpp - the waypoint file forms that are not XML (GeoJSON
// documents and KMZ archives), the choice of the route to plan from a
// document, UTF-16 text, and file text as messages show it.
//
// readGeoJsonDocument and extractKmz are used by routeImport's
// readRouteDocument; both take the whole file held in memory.
// chooseRoute and utf16ToUtf8 are used by waypointFile, shownName and
// appendList by every message that quotes a name or lists items.
#ifndef ROUTEFORMS_HPP
#define ROUTEFORMS_HPP

#include "sys/messages.hpp"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "read/routeImport.hpp"

// Reads an RFC 7946 GeoJSON document (a FeatureCollection, a Feature or
// a bare geometry; GeometryCollections opened) from the len bytes at
// data into *doc: LineString and MultiLineString parts as routes, Point
// and MultiPoint positions as marks, Polygon and MultiPolygon parts as
// polygons, each named by its feature's "name" property.  A document
// whose Points all carry lurov's "kind" property ("launch" first, then
// "waypoint" and "inserted") is lurov's own: its "waypoint" Points are
// the one route, and its line is not read again.  Returns 0, or 1 with
// *errLine (the line of a JSON syntax fault, else 0) and *why.
int readGeoJsonDocument(const char *data, size_t len, RouteDocument *doc, long *errLine,
                        std::string *why);

// The most bytes the KML document of a KMZ archive may unpack to:
// 256 MB.  A few kilobytes of archive can unpack to gigabytes.
const size_t KMZ_KML_MAX = static_cast<size_t>(256) << 20;

// Finds the KML document of a KMZ archive held in the len bytes at data:
// the member "doc.kml" at the top, else the first member whose name ends
// in ".kml" (in any case).  Stores its bytes in *kml and its name in
// *kmlName, and the names of the other ".kml" members in *others.
// The document is not unpacked when the archive records a size above
// KMZ_KML_MAX, and unpacking stops as soon as it passes the size the
// archive records or KMZ_KML_MAX (a recorded size can lie), so *kml
// never holds more than KMZ_KML_MAX bytes.
// Returns 0; 1 with *why ("the zip archive cannot be read: TEXT", or
// "cannot load libzip.so.N: TEXT" when libzip cannot be loaded), or with
// *why "DOC.kml unpacks to more than 268435456 bytes (256 MB), the most a
// KMZ's KML document may hold" (the name as shownName shows it); or 3
// with *why "it is a zip archive with no .kml document in it".
int extractKmz(const char *data, size_t len, std::string *kml, std::string *kmlName,
               std::vector<std::string> *others, std::string *why);

// The route to plan, as chooseRoute takes it from a document.
struct RouteChoice {
    std::vector<RoutePoint> points; // the positions to plan, in order
    std::string source;             // what they are, e.g. "GPX route 2 of 2, \"Survey A\""
    std::vector<std::string> warnings; // text of each "*** WARNING: " line, without it
    std::vector<const char *> warningCodes; // the code of each (see messages.hpp), in step with warnings
};

// Takes the route to plan from a document read from the file fileName:
// the routes when there are any, else the tracks, else the marks.  Of
// several routes (or tracks) the first is taken, or the routeNumber-th
// (from 1) when routeNumber is not 0; marks beside a route or track
// taken, and tracks beside routes, are named in a warning, as are the
// several routes and a KMZ's other documents.  A mark lying exactly on
// a position of the route taken is no leftover.  Returns 0; 1 with *why
// ("FILE holds 2 routes: --route takes 1 to 2, not 3") when routeNumber
// is beyond the routes (or tracks) there are; 2 with *why ("it holds
// only areas (3 polygons), no route or waypoints") when the document
// holds nothing but polygons.
int chooseRoute(const RouteDocument &doc, const char *fileName, int routeNumber, RouteChoice *choice,
                std::string *why);

// What is wrong with UTF-16 text, as utf16ToUtf8 and utf16Check find it.
struct Utf16Faults {
    long surrogateLine = 0;  // line (from 1, by U+000A) of the first lone surrogate; 0: none
    unsigned surrogate = 0;  // that surrogate's code unit, 0xD800 to 0xDFFF
    bool oddByte = false;    // the text ends in an odd byte, which is not read
};

// Converts text in UTF-16 with a byte order mark (FF FE little-endian,
// FE FF big-endian) at the start of *text into UTF-8 in place, without
// the mark; an unpaired surrogate becomes U+FFFD, an odd last byte is
// dropped.  When faults is not null, what was replaced or dropped is
// stored there (all clear for well-formed UTF-16), for the caller to
// refuse or warn.  Returns 1 when it converted, 0 (text and faults
// untouched) when there is no UTF-16 byte order mark.
int utf16ToUtf8(std::string *text, Utf16Faults *faults = nullptr);

// Finds the faults of the len bytes at data as utf16ToUtf8 would, without
// converting.  Returns 1 when they start with a UTF-16 byte order mark
// (*faults filled), 0 otherwise (*faults untouched).
int utf16Check(const char *data, size_t len, Utf16Faults *faults);

// The reason for the first lone surrogate of faults in a message, after
// "line N: " for its line: "a lone UTF-16 surrogate 0xDC00, which is no
// character".
std::string loneSurrogateReason(const Utf16Faults &faults);

// ---------------------------------------------------------------------
// Text from a file or the command line in messages
// ---------------------------------------------------------------------

// The longest name (of a route, point or archive member) a message
// quotes, in bytes, before it is cut.
const size_t NAME_SHOWN_MAX = 40;

// The most items a list in a message names; the rest are counted
// (" and 5 more").
const size_t LIST_SHOWN_MAX = 10;

// Text as a message shows it, safe to print on a terminal: every
// control character (bytes 0x00 to 0x1F and 0x7F, and U+0080 to U+009F)
// and every byte that is not part of a well-formed UTF-8 character is
// shown as '?'.  When maxBytes is not 0, text longer than that is cut
// before the first character that starts at or beyond maxBytes bytes
// and "..." is appended.
std::string shownName(const std::string &text, size_t maxBytes = NAME_SHOWN_MAX);

#endif
