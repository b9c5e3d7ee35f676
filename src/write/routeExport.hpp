// routeExport.hpp - the route for GIS tools and chart plotters, written
// on request after the four files: an RFC 7946 FeatureCollection (stem +
// "geojson", --geojson) and GPX 1.1 (stem + "gpx", --gpx).  Used by the
// driver.
#ifndef ROUTEEXPORT_HPP
#define ROUTEEXPORT_HPP

// Writes the route's line and one Point per node.  kinds holds one
// KIND_* letter per node in list order (see routeViews).  Returns 0 once
// the file is complete and in place; on failure prints its message and
// ends the run with status 1.
int writeGeoJson(const char *kinds);

// Writes GPX 1.1: a wpt for each waypoint of the file, then one rte named
// after the waypoint file holding every node in travel order, each rtept
// named by its waypoint number and typed "launch", "waypoint" or
// "inserted" (so that reading the file back plans the same route).
// Positions are those of the .wpt file, "%.4f" degrees, but a longitude
// that prints as 180.0000 is written -180.0000: GPX longitudes lie in
// [-180, 180).  The route's name is escaped, each byte that is not part
// of well-formed UTF-8 written as U+FFFD.
// Returns 0 once the file is complete and in place; on failure prints
// its message and ends the run with status 1.
int writeGpx(const char *waypointFileName, const char *kinds);

#endif
