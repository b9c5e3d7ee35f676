// routeForms.hpp - the waypoint file forms that are not XML: GeoJSON
// documents and KMZ archives.
//
// Used by routeImport's readRouteDocument only; the driver goes through
// routeImport.  Both take the whole file held in memory.
#ifndef ROUTEFORMS_HPP
#define ROUTEFORMS_HPP

#include <cstddef>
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

#endif
