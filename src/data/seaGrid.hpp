// seaGrid.hpp - the bathymetry grid given with --bathymetry: opening it,
// reading it in blocks and sampling depths.
//
// This module owns the one open grid and the blocks read from it.  The
// sea-floor check (checks/seaFloor) samples it along the route, the route
// map for its picture of the depths.  libnetcdf is loaded (netcdfLib)
// only when a grid is opened.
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
// the blocks of GRID_TILE x GRID_TILE values that are sampled are read.
//
// Depth at a point: bilinear interpolation between the four surrounding
// values; where one of them that counts (weight above 0) has no data,
// the nearest of the four that has data, else no data.
#ifndef SEAGRID_HPP
#define SEAGRID_HPP

#include "sys/isolated.hpp"

#include <cstddef>
#include <string>
#include <vector>

// Side of the square blocks in which the grid is read, values.
constexpr int GRID_TILE = 64;

// Most values of _FillValue, and of missing_value: a grid that lists
// more no-data values in either is refused as unusable.
constexpr size_t SEA_FLOOR_NO_DATA_MAX = 1000000;

// Limit of the child process that opens a grid first (seaFloorOpen),
// seconds, both of processor time and of time on the clock: a child
// still at work then is killed, and the grid refused as unusable.  The
// limits of every child that opens a user's file (sys/isolated.hpp).
constexpr int SEA_FLOOR_OPEN_SECONDS = UNTRUSTED_FILE_SECONDS;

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

// Most grid lines of one direction that seaFloorGridCrossings gives.
constexpr int SEA_FLOOR_CROSSINGS_MAX = 2;

// The points, in order from (lat0, lon0) to (lat1, lon1), decimal
// degrees, where the straight line between them (in degrees: the two
// lie within half a cell of each other) crosses a row or a column line
// of the open grid, at most SEA_FLOOR_CROSSINGS_MAX of each.  Fills
// at[][0] latitudes and at[][1] longitudes (at holds at least
// 2 * SEA_FLOOR_CROSSINGS_MAX rows); returns how many.  A grid must be
// open.
int seaFloorGridCrossings(double lat0, double lon0, double lat1, double lon1, double at[][2]);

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

// Closes the grid and returns the module to its state at process start,
// the test seam included (tests, and the driver before a run).
void seaFloorReset(void);

// Test seam: the child that opens a grid is given wallSeconds on the
// clock instead of SEA_FLOOR_OPEN_SECONDS, and sleeps pauseSeconds
// before it opens the grid.  seaFloorReset restores both.
void seaFloorProbeSeam(double wallSeconds, double pauseSeconds);

#endif
