// seaFloor.hpp - the sea-floor check of the finished route against a
// bathymetry grid.
//
// This module owns the warnings about water too shallow for the plan;
// the grid given with --bathymetry, its format and how a depth is read
// at a point are data/seaGrid's (included below for the callers of the
// grid reader).  After route planning and the
// shoreline check, and before any file is written, the driver calls
// seaFloorCheckRoute once when a grid is given; it samples the grid at
// every node and along every leg of the list from headNodePtr to the
// last node and prints its warnings on standard output.  With --check
// the driver then prints seaFloorPrintSummary's one line; a normal run
// whose grid could not be used prints seaFloorPrintUnusable's one line
// instead.  The grid never changes a file and never stops a run.  The
// check keeps no state between runs of it.
//
// Along a leg (the great circle from one node to the next, as flown) the
// grid is sampled at both ends, at equal steps of at most half a grid
// cell, and where it crosses a row or a column of the grid between two
// steps.
//
// Warnings, in this order, each kind in list order, at most
// LIST_SHOWN (sys/messages.hpp) lines of a kind and then one line with
// how many more.  NAME is "launch waypoint 0", "waypoint N" or "inserted waypoint
// N"; LAT LON are "%.4f %.4f", longitude in (-180, 180]; DEPTH is the
// depth in meters rounded down to a tenth ("%.1f"), negative above sea
// level; LIMIT the sum named, "%.1f".  A leg is listed once: on a yoyo
// mission shallower than both of its limits, under abort only.
//   fixed-depth mission (yoyoMission not 1), the bottom shallower than
//   wayPointDepth + abortAltitude:
//   *** WARNING: the leg from NAME to NAME has the sea floor at DEPTH m at LAT LON, shallower than wayPointDepth + abortAltitude, LIMIT m: the vehicle aborts there
//   *** WARNING: legs shallower than wayPointDepth + abortAltitude not listed above: COUNT
//   yoyo mission, the bottom shallower than missionYoyoMinDepth +
//   abortAltitude (abort) or else than missionYoyoMinDepth +
//   yoyoMinAltitude (band):
//   *** WARNING: the leg from NAME to NAME has the sea floor at DEPTH m at LAT LON, shallower than missionYoyoMinDepth + yoyoMinAltitude, LIMIT m: no room for the yoyo band
//   *** WARNING: legs shallower than missionYoyoMinDepth + yoyoMinAltitude not listed above: COUNT
//   *** WARNING: the leg from NAME to NAME has the sea floor at DEPTH m at LAT LON, shallower than missionYoyoMinDepth + abortAltitude, LIMIT m: the vehicle aborts there
//   *** WARNING: legs shallower than missionYoyoMinDepth + abortAltitude not listed above: COUNT
//   every node, the bottom shallower than the 5 m descent after a
//   surfacing + abortAltitude:
//   *** WARNING: NAME at LAT LON has the sea floor at DEPTH m, shallower than the 5 m descent + abortAltitude, LIMIT m: the vehicle aborts at its surfacing there
//   *** WARNING: waypoints shallower than the 5 m descent + abortAltitude not listed above: COUNT
//   no data (counts only):
//   *** WARNING: waypoints without a depth in the grid (no data there, or outside the grid): COUNT
//   *** WARNING: legs wholly or partly without a depth in the grid (no data there, or outside the grid): COUNT
#ifndef SEAFLOOR_HPP
#define SEAFLOOR_HPP

#include "data/seaGrid.hpp"

#include <cstddef>
#include <string>
#include <vector>


// Most grid samples one route may take: a grid so fine, or a route so
// long, that it needs more is refused as unusable.
constexpr double SEA_FLOOR_SAMPLES_MAX = 20000000.0;

// What one check found.  The counts are of all findings, listed or not.
struct SeaFloorSummary {
    std::string path;     // the grid file asked for
    std::string reason;   // when checked is 0: why, one line, no line feed
    int checked = 0;      // 1 when the route was checked, 0 when the grid could not be used
    int yoyo = 0;         // 1 when the yoyo rules applied (yoyoMission 1)
    double shallowest = 0.0; // shallowest depth met on any leg, meters, positive down
    double shallowLat = 0.0; // where, decimal degrees
    double shallowLon = 0.0; // decimal degrees, (-180, 180]
    std::string shallowLeg;  // "the leg from NAME to NAME"
    long legsTooShallow = 0; // legs with a leg warning of any kind
    std::vector<int> shallowLegs; // those legs, each by its first node (list order, 0: the launch)
    long legsBandCut = 0;    // yoyo: legs where the bottom is shallower than
                             // missionYoyoMaxDepth + yoyoMinAltitude
    long nodesNoData = 0;    // nodes without a depth
    long legsNoData = 0;     // legs wholly or partly without a depth
};

// Checks the route from headNodePtr to the last node against the grid
// at path and prints the warnings above with printf.  kinds holds one
// KIND_* letter per node (routeViews' nodeKinds).  Fills *s.  Returns 0
// when the route was checked, or 1 when the grid could not be used
// (missing, not a regular file, not netCDF, not a grid of the layout
// of data/seaGrid.hpp, unreadable, not opened within SEA_FLOOR_OPEN_SECONDS, or
// without a depth anywhere along the route): then nothing is printed,
// s->checked is 0 and s->reason says why, naming the file.  The grid is
// closed again before returning.
int seaFloorCheckRoute(const char *path, const std::string &kinds, SeaFloorSummary *s);

// Prints the one line of the --check report for *s:
//   Sea-floor check (PATH): shallowest DEPTH m at LAT LON on the leg from NAME to NAME; N legs too shallow
// (DEPTH whole meters, rounded down), followed on a yoyo mission by
//   ; the bottom cuts the yoyo band on N legs
// and, when some depth was missing, by
//   ; N waypoints and N legs without a depth
// with "leg" and "waypoint" for a count of 1; or, when not checked:
//   Sea-floor check not done: REASON
void seaFloorPrintSummary(const SeaFloorSummary *s);

// Prints, for a run whose grid could not be used (s->checked 0):
//   *** WARNING: sea floor not checked: REASON
// where REASON is "FILE: why".
void seaFloorPrintUnusable(const SeaFloorSummary *s);

#endif
