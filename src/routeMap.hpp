// routeMap.hpp - the route map (stem + "svg"), written on request
// (--svg) after the four files.  Used by the driver.
//
// The map is a local plan view (see mapView) that can be held against a
// chart: the land of its area shaded from the shoreline data, a graticule
// of meridians and parallels at round spacings, labelled inside the frame
// in degrees and minutes (longitudes in (-180, 180]), the route, the
// file's waypoints as numbered dots, the inserted ones as small marks
// numbered where there is room, the launch waypoint as a ring with an
// arrow along the initial heading, a scale bar and a north arrow.
//
// Labels never overlap each other, a waypoint's dot or mark, the launch
// symbol or the route line; each lies nearer the node it names than any
// other node, and one that had to move away from its mark is joined to
// it by a thin leader line (see mapLabels).  A waypoint of the file whose
// number finds no room goes unnumbered, and the title says how many did.
#ifndef ROUTEMAP_HPP
#define ROUTEMAP_HPP

// Writes the map of the finished route, titled with the waypoint file's
// name.  kinds holds one KIND_* letter per node in list order (see
// routeViews).  landPath is the shoreline file to shade the land from
// (the one the run's check used; it is opened unless it is the open one),
// or null for no land: a file that cannot be used shades nothing.
// Returns 0 once the file is complete and in place; on failure prints its
// message and ends the run with status 1.
int writeSvgMap(const char *waypointFileName, const char *kinds, const char *landPath);

#endif
