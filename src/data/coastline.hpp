// coastline.hpp - the shoreline data: reading it and asking where land is.
//
// This module owns the one open shoreline file, a binned shoreline file
// in netCDF (the full-resolution one lives at COAST_DEFAULT_PATH), and the
// bins read from it.  shoreCheck asks whether the nodes of a route are
// dry, where its legs cross the shoreline and how close they come to it;
// the route map asks the level of many points and the shoreline
// polylines inside a box.
//
// The file holds 1-degree bins numbered row by row from the north.  For
// each bin a question touches, its edges and a grid of cells over them
// (with the level at each cell corner) are needed.  They come from the
// shoreline index (coastIndex) when a matching, trusted one is in the
// user's cache folder or the system folder: its bin table is read at the
// open and a bin's block the first time a question touches the bin;
// libnetcdf is not even loaded then.  This process never reads the
// netCDF file itself: a file that makes libnetcdf or HDF5 crash or leak
// ends only a child process, and is refused with one line.  Every such
// child runs within UNTRUSTED_FILE_LIMITS (sys/isolated.hpp): 4 GiB of
// address space, 20 s of processor time, and 20 s on the clock for the
// whole file or for each answer of the reader; a child past a limit is
// ended, and the file refused as the library failing on it.  When an
// index can be written (the user's cache folder is usable), a child
// opens the file (libnetcdf loaded through netcdfLib), reads every bin
// and writes the index, which takes about a second for the
// full-resolution file.  Otherwise (no cache folder, one refused, a
// read-only or full disk, a bad bin), and when an index turns out
// damaged or cut short under the run, a child stays as the reader: it
// sends the bins' flags at the open, then each bin's edges the first time
// a question touches it, and this process builds its grid, as a run with
// no index did before the index existed (a few bins, some milliseconds).
// Either way every answer is the same, to the bit.  Bins stay in memory
// until coastReset.
//
// Limits that keep any file, however made, to a bounded cost: a bin of
// more than 65,535 edges is refused (the densest bin of the
// full-resolution file has 46,043 points); bins that share segments or
// segments that share points are refused; a grid that would list its
// edges in more than 16 cells each on average is made coarser.
//
// Positions are decimal degrees: latitude in [-90, 90], positive north;
// longitude positive east, any value (it is taken modulo 360).  Legs are
// great circles on a sphere of radius 6371 km, cut into pieces of at most
// 1 km (shorter above 75 degrees of latitude) that are taken as straight
// in longitude and latitude; a piece stays within 0.1 m of the great
// circle (except within a few hundred meters of a pole, where no
// shoreline is).  Distances are meters, measured in a local
// equirectangular frame around the point or piece: the relative error is
// at most about tan(latitude) x distance / 12742 km, 0.007 % at 500 m
// and 60 degrees.
//
// Levels: COAST_OCEAN 0, COAST_LAND 1, COAST_LAKE 2, COAST_ISLAND 3 (an
// island in a lake), COAST_POND 4 (a pond on such an island).  Odd levels
// are dry.  Around Antarctica the ice front is the shoreline and the ice
// shelves count as land; the grounding line is not used.
//
// Every function that reads returns 0 on success and 1 on failure: no
// file open, or the file could not be read or holds inconsistent data.
// coastError() then gives a one-line reason that names the file.  The
// module prints nothing but one notice on standard error, and only when
// that is a terminal, while it writes an index.
#ifndef COASTLINE_HPP
#define COASTLINE_HPP

#include <vector>

// Where Debian's full-resolution shoreline package puts its file.
constexpr const char *COAST_DEFAULT_PATH = "/usr/share/gmt-gshhg/binned_GSHHS_f.nc";

constexpr int COAST_OCEAN = 0;
constexpr int COAST_LAND = 1;
constexpr int COAST_LAKE = 2;
constexpr int COAST_ISLAND = 3;
constexpr int COAST_POND = 4;

// One shoreline polyline of coastShorelines.  lat[i], lon[i] is its i-th
// point, decimal degrees; both vectors have the same size, at least 2.
// level (1 to 4) is the level of the water-to-land step it marks: the
// side of level `level` against the side of level `level` - 1.
struct CoastLine {
    int level;
    std::vector<double> lat;
    std::vector<double> lon;
};

// Opens the shoreline file at path (closing any file open before and
// forgetting its bins) and reads its per-bin tables.  Returns 0, or 1
// when the file is missing, is not a netCDF file, or lacks or has
// inconsistent variables of a binned shoreline file, or is not a regular
// file (refused at once: a FIFO is never opened); coastError() says
// which.  Takes about a millisecond with an index in place, some
// milliseconds without (the reader started), and about a second when it
// writes the index.
int coastOpen(const char *path);

// 1 when the open file's questions are answered from an index, 0 when
// from the netCDF file or when no file is open (tests).
int coastFromIndex(void);

// Bins read from the netCDF file (their segments and points decoded)
// since the open, by the children that read for this process: every bin
// that has segments when the open read the whole file to write an index,
// else those the questions touched (tests).
long long coastBinsDecoded(void);

// Path of the open file, or "" when none is open.
const char *coastPath(void);

// One-line reason of the last failure, naming the file, without a line
// feed; "" when nothing failed since the last coastOpen or coastReset.
const char *coastError(void);

// Level (COAST_OCEAN to COAST_POND) of the point (lat, lon) through
// *level.  A point exactly on a shoreline gets the level of one of its
// sides.  After the point's bin is read a query costs a cell lookup and
// a few edge tests (well under a microsecond).  Returns 0 or 1.
int coastLevel(double lat, double lon, int *level);

// Whether the great circle from (lat1, lon1) to (lat2, lon2) meets a
// shoreline.  Sets *crosses to 1 when it does and stores the first
// meeting point from the start, decimal degrees (longitude in
// (-180, 180]), through *atLat and *atLon; sets *crosses to 0 and leaves
// *atLat and *atLon alone when it does not.  A leg that touches a
// shoreline counts as meeting it.  Identical ends give 0.  Antipodal ends
// have no defined great circle: the one through the start's meridian is
// taken.  Returns 0 or 1.
int coastLegCross(double lat1, double lon1, double lat2, double lon2,
                  int *crosses, double *atLat, double *atLon);

// Distance, meters, from (lat, lon) to the nearest shoreline point when it
// is less than maxMeters (meters), else HUGE_VAL, through *meters; a
// maxMeters of 0 or less (or NaN) gives HUGE_VAL at once.
// The cost grows with the square of maxMeters: keep it to a few
// kilometers.  Returns 0 or 1.
int coastPointDistance(double lat, double lon, double maxMeters, double *meters);

// Smallest distance, meters, between the great circle from (lat1, lon1)
// to (lat2, lon2) and the shoreline when it is less than maxMeters
// (meters, as for coastPointDistance), else HUGE_VAL, through *meters; when less, also the
// point of the leg where it is reached, decimal degrees (longitude in
// (-180, 180]), through *atLat and *atLon (left alone otherwise).  A leg
// that crosses a shoreline gives 0.  Returns 0 or 1.
int coastLegDistance(double lat1, double lon1, double lat2, double lon2, double maxMeters,
                     double *meters, double *atLat, double *atLon);

// Replaces *lines with the shoreline polylines inside the box from south
// to north (decimal degrees, south <= north, cut to [-90, 90]) and from
// west eastwards to east (decimal degrees in [-720, 720]; when east <
// west the box crosses the 180th meridian and east + 360 is taken).  Pieces are cut at
// the box's edges and at the edges of the 1-degree bins.  Longitudes come
// in the box's own frame, from west to east (so above 180 for a box that
// crosses the 180th meridian).  Every bin the box touches is read: a box
// of a few degrees takes some milliseconds, the whole world about a
// second and a few hundred megabytes.  Returns 0 or 1.
int coastShorelines(double south, double west, double north, double east,
                    std::vector<CoastLine> *lines);

// Closes the file, releases every bin read and clears the error (tests;
// coastOpen does the same before opening, but keeps the test seam).
void coastReset(void);

// Test seam: the reader (the child that reads the netCDF file a bin at a
// time when no index is written) is given wallSeconds on the clock for
// each answer instead of UNTRUSTED_FILE_SECONDS, and sleeps pauseSeconds
// before it opens the file.  coastReset restores both.
void coastReaderSeam(double wallSeconds, double pauseSeconds);

#endif
