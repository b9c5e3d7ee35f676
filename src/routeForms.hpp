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

#include "routeImport.hpp"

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

// Finds the KML document of a KMZ archive held in the len bytes at data:
// the member "doc.kml" at the top, else the first member whose name ends
// in ".kml" (in any case).  Stores its bytes in *kml and its name in
// *kmlName, and the names of the other ".kml" members in *others.
// Returns 0; 1 with *why ("the zip archive cannot be read: TEXT", or
// "cannot load libzip.so.N: TEXT" when libzip cannot be loaded); or 3
// with *why "it is a zip archive with no .kml document in it".
int extractKmz(const char *data, size_t len, std::string *kml, std::string *kmlName,
               std::vector<std::string> *others, std::string *why);

#endif
