// routeMap.hpp - the route map (stem + "svg"), written on request
// (--svg) after the four files.  Used by the driver.
//
// The map is a local plan view (see mapView) that can be held against a
// chart: the land of its area filled and its shoreline drawn from the
// shoreline data's own lines, the swath footprints handed in
// (mapAddFootprint) lightly under the route, the legs the sea-floor check
// found too shallow (mapMarkShallowLeg) dashed over it, a graticule
// of meridians and parallels at round spacings, labelled inside the frame
// in degrees and minutes (longitudes in (-180, 180]), the route, the
// file's waypoints as numbered dots, the inserted ones as small marks
// and a survey area's transit turning points as small diamonds, both
// numbered where there is room, the launch waypoint as a ring with an
// arrow along the initial heading, a scale bar, a north arrow and, below
// the drawing area, a legend of what else the map shows (depth bands, no
// depth data, land and shoreline, legs too shallow, swath).
//
// Labels never overlap each other, a waypoint's dot or mark, the launch
// symbol or the route line; each lies nearer the node it names than any
// other node, and one that had to move away from its mark is joined to
// it by a thin leader line (see mapLabels).  A waypoint of the file whose
// number finds no room goes unnumbered, and the title says how many did.
#ifndef ROUTEMAP_HPP
#define ROUTEMAP_HPP

#include <vector>

#include "plan/surveyArea.hpp"

// Side of the depth raster's cells, px.
constexpr double MAP_DEPTH_CELL = 5.0;

// The depth bands' upper limits, meters; the last band lies deeper than
// the last limit.  Depths of 0 m or less (above sea level) are not shaded.
constexpr int MAP_DEPTH_BANDS = 6;
constexpr double MAP_DEPTH_LIMITS[MAP_DEPTH_BANDS - 1] = {10.0, 20.0, 50.0, 100.0, 200.0};

// Most numbers of one kind of waypoint (the file's, the inserted ones)
// the map tries to place.  Of more, only every k-th waypoint of the kind
// along the route (the first, the k+1-th, ...; k the least whole number
// that leaves at most this many) and the file's last waypoint are
// numbered where there is room; the others go unnumbered, as numbers that
// find no room do.  So label placement stays linear in the route's length.
constexpr int MAP_NUMBERS_MOST = 5000;

// The shoreline is drawn with the file's own vertices (the lines
// coastShorelines gives for the drawing area), projected to the page and
// joined where the data's bins cut them; where the land reaches the
// frame its outline is closed along the frame.  Vertices nearer than
// half a pixel to the last one kept are dropped, and the tolerance
// doubles until the map holds at most 40,000 of them.

// Marks the leg from node fromNode (list order, 0 the launch waypoint)
// to the next as too shallow: drawn dashed in a warning colour over the
// route.  Legs past the route's last node are ignored.  Kept until
// mapReset.
void mapMarkShallowLeg(int fromNode);

// Adds one swath footprint: a closed ring (the last vertex joins the
// first; at least 3 vertices, lat and lon of the same size, else
// ignored), decimal degrees.  Footprints are drawn lightly (translucent
// fill) under the route, and the drawing area takes them in.  Kept until
// mapReset.
void mapAddFootprint(const std::vector<double> &lat, const std::vector<double> &lon);

// Forgets the shallow legs and footprints handed in.
void mapReset(void);

// Writes the map of the finished route, titled with the waypoint file's
// name.  kinds holds one KIND_* letter per node in list order (see
// routeViews).  landPath is the shoreline file to shade the land from
// (the one the run's check used; it is opened unless it is the open one),
// or null for no land: a file that cannot be used shades nothing.
// area is the survey area's outline and holes (--area; see surveyArea):
// drawn under the route, a thin outline with a light fill, holes left
// unfilled, each edge as the great circle it is, and the drawing area
// takes in the whole outline; null or empty for none.  depthPath is the
// bathymetry grid to shade the sea's depth from (the one the run's
// sea-floor check used), or null: the depth under the drawing area is
// sampled at MAP_DEPTH_CELL px (seaFloorSampleBox) and shaded in the
// bands of MAP_DEPTH_BANDS under the land, cells without data in grey,
// with a legend below the drawing area; cells above sea level are left
// unshaded, and a grid that cannot be used shades nothing.
// Returns 0 once the file is complete and in place; on failure prints its
// message and ends the run with status 1.
int writeSvgMap(const char *waypointFileName, const char *kinds, const char *landPath,
                const std::vector<AreaRing> *area, const char *depthPath);

#endif
