// routeExport.hpp - the route for GIS tools, written on request after
// the four files: an RFC 7946 FeatureCollection (stem + "geojson",
// --geojson).  Used by the driver.
#ifndef ROUTEEXPORT_HPP
#define ROUTEEXPORT_HPP

// Writes the route's line and one Point per node.  kinds holds one
// KIND_* letter per node in list order (see routeViews).  Returns 0 once
// the file is complete and in place; on failure prints its message and
// ends the run with status 1.
int writeGeoJson(const char *kinds);

#endif
