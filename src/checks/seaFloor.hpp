// seaFloor.hpp - the sea-floor check of the finished route against a
// bathymetry grid.
//
// This module owns the grid given with --bathymetry and the warnings
// about water too shallow for the plan.  After route planning and the
// shoreline check, and before any file is written, the driver calls
// seaFloorCheckRoute once when a grid is given; it samples the grid at
// every node and along every leg of the list from headNodePtr to the
// last node and prints its warnings on standard output.  With --check
// the driver then prints seaFloorPrintSummary's one line; a normal run
// whose grid could not be used prints seaFloorPrintUnusable's one line
// instead.  The grid never changes a file and never stops a run.
// libnetcdf is loaded (netcdfLib) only when a grid is opened.
//
// The grid: a netCDF file with 1-D coordinate variables named lat,
// latitude or y and lon, longitude or x, evenly spaced, and exactly one
// numeric 2-D variable over their two dimensions (in either order).  Its
// values are elevations, meters, negative below sea level, unless the
// variable is named depth or has the attribute positive = "down"; then
// they are depths, meters, positive down.  Every value of _FillValue
// (or the type's default fill) and of missing_value, NaN and a value
// beyond 20000 m mean no data; scale_factor and add_offset (each one
// finite number, scale_factor not 0) are applied.  A node_offset attribute of 1 (on the
// variable or the file) or cell bounds on a coordinate variable mark a
// grid whose values stand for cells centered on the coordinates (pixel
// registration): the grid then reaches half a cell beyond them.
// Longitudes may run from -180 to 180, from 0 to 360 or across 180 (170
// to 190); a grid spanning 360 degrees of longitude wraps around.  Only
// the blocks of GRID_TILE x GRID_TILE values that the route needs are
// read.
//
// Depth at a point: bilinear interpolation between the four surrounding
// values; where one of them that counts (weight above 0) has no data,
// the nearest of the four that has data, else no data.  Along a leg
// (the great circle from one node to the next, as flown) the grid is
// sampled at both ends, at equal steps of at most half a grid cell, and
// where it crosses a row or a column of the grid between two steps.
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

#include "sys/isolated.hpp"

#include <cstddef>
#include <string>
#include <vector>


// Side of the square blocks in which the grid is read, values.
constexpr int GRID_TILE = 64;

// Most grid samples one route may take: a grid so fine, or a route so
// long, that it needs more is refused as unusable.
constexpr double SEA_FLOOR_SAMPLES_MAX = 20000000.0;

// Most values of _FillValue, and of missing_value: a grid that lists
// more no-data values in either is refused as unusable.
constexpr size_t SEA_FLOOR_NO_DATA_MAX = 1000000;

// Limit of the child process that opens a grid first (seaFloorOpen),
// seconds, both of processor time and of time on the clock: a child
// still at work then is killed, and the grid refused as unusable.  The
// limits of every child that opens a user's file (sys/isolated.hpp).
constexpr int SEA_FLOOR_OPEN_SECONDS = UNTRUSTED_FILE_SECONDS;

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
// above, unreadable, not opened within SEA_FLOOR_OPEN_SECONDS, or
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

// The grid reader on its own (the check, the fuzz target and tests).
// seaFloorOpen opens the grid at path and reads its layout and
// coordinates, after a first open in a child process that a damaged file
// may crash (libnetcdf does on some) or keep busy (it is killed after
// SEA_FLOOR_OPEN_SECONDS); returns 0, or 1 with *why set (without the
// file name).  Anything but a regular file (looked at with fstatat,
// following a symbolic link: a FIFO, a device, a directory) is refused
// at once, before anything opens it.
// seaFloorDepth gives the depth, meters, positive down, at (lat, lon),
// decimal degrees: returns 0 with *depth set, 1 where the grid has no
// data, 2 outside the grid, or -1 on a read error with *why set.
// seaFloorClose closes the grid and releases what was read.
int seaFloorOpen(const char *path, std::string *why);
int seaFloorDepth(double lat, double lon, double *depth, std::string *why);
void seaFloorClose(void);

// Extent of the open grid: south and north edges, west and east edges,
// decimal degrees (east may exceed 180); cell sizes, degrees.  Returns 1
// when no grid is open.
int seaFloorExtent(double *south, double *north, double *west, double *east, double *cellLat, double *cellLon);

// Samples the grid at path for a picture of the box from south to north
// and west to east, decimal degrees (east above west; either may lie
// beyond 180), on a raster of rows x cols cells (each at least 1, at
// most SEA_FLOOR_RASTER_MAX in all): depths->at(r * cols + c) is the depth,
// meters, positive down, at the centre of the cell in row r from the
// north and column c from the west, NaN where the grid has no data or
// does not reach.  The grid is read through the same blocks as the check
// and closed again.  Returns 0, or 1 when the grid cannot be used, with
// *why set (without the file name) and depths empty.
constexpr long SEA_FLOOR_RASTER_MAX = 250000;
int seaFloorSampleBox(const char *path, double south, double north, double west, double east, int rows, int cols,
                      std::vector<double> *depths, std::string *why);

// Returns the module to its state at process start (tests only).
void seaFloorReset(void);

// Test seam: the child that opens a grid is given wallSeconds on the
// clock instead of SEA_FLOOR_OPEN_SECONDS, and sleeps pauseSeconds
// before it opens the grid.  seaFloorReset restores both.
void seaFloorProbeSeam(double wallSeconds, double pauseSeconds);

#endif
