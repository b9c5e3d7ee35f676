// routeMap.hpp - the route map (stem + "svg"), written on request
// (--svg) after the four files.  Used by the driver.
#ifndef ROUTEMAP_HPP
#define ROUTEMAP_HPP

// Writes the map of the finished route, titled with the waypoint file's
// name.  kinds holds one KIND_* letter per node in list order (see
// routeViews).  Returns 0 once the file is complete and in place; on
// failure prints its message and ends the run with status 1.
int writeSvgMap(const char *waypointFileName, const char *kinds);

#endif
