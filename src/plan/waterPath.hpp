// waterPath.hpp - shortest paths on the sphere that keep clear of
// obstacles: great-circle legs through turning points, through water.
//
// This module owns one water model at a time: a working box, the shore
// band read from the open shoreline data (coastline), keep-out polygons
// (the holes of a survey area; later no-go zones) each widened by its own
// margin, and a keep-in fence (a survey area's outline grown by its
// run-in).  surveyArea builds the model once per layout, clips its lines
// by the band and routes every transit, run-in and launch leg through it;
// a plain waypoint leg could be checked against widened zones and routed
// round them the same way (waterLegClear, waterPath).
//
// Method.  The model lives in the gnomonic plane of the caller (gnomonic):
// every great circle is a straight line there, so a leg is clear exactly
// when its straight image crosses no edge of an obstacle.  The band and
// the widened polygons are made with GEOS (geosLib) in the plane, their
// round parts as straight edges that lie at least the clearance out and
// at most 0.1 m beyond it; a clearance is scaled by the largest stretch of
// the plane over the box (1 + r^2 / R^2 at r meters from the centre: under
// 0.0001 up to 80 km from it), so that no point of the sphere closer than
// the clearance lies outside the polygon.  The shortest path between two
// points is the shortest path in the visibility graph of the obstacles'
// convex corners (Dijkstra with the great-circle distance to the goal as
// A* heuristic, over the corners inside an ellipse round the two points
// that grows until it holds the path found).  A turning point is its
// corner pushed 0.5 m off the obstacle and moved to the nearest point of
// the 4-decimal grid of latitude and longitude that lies clear, so that
// the position the files write is the position tested; every leg is
// tested as flown (waterLegClear).  Then a run of turning points round
// one bend becomes one where the legs into and out of it meet, while the
// path grows by at most 0.2 % and 5 m in all.  A path is therefore no
// shorter than the shortest one and longer by at most a few meters per
// turning point and that allowance.
//
// Positions are unit vectors (gnomonic.hpp); distances and clearances are
// meters on the sphere of radius 6371 km.
//
// Cost: waterFinish takes some tens of milliseconds for a bay (GEOS's
// buffer of the shoreline, the index); a query that finds the straight
// leg clear costs microseconds; a path round obstacles costs the corners
// inside its ellipse times the legs tried (milliseconds for a few
// thousand corners).
#ifndef WATERPATH_HPP
#define WATERPATH_HPP

#include <string>
#include <vector>

#include "geo/gnomonic.hpp"

// The obstacle sets, as bits; a query names the sets it keeps clear of.
constexpr unsigned WATER_SHORE = 1u;   // land, and water within the shore clearance of a shoreline
constexpr unsigned WATER_KEEPOUT = 2u; // inside a widened keep-out polygon
constexpr unsigned WATER_FENCE = 4u;   // outside the grown fence (clear everywhere when no fence is set)
constexpr unsigned WATER_BOX = 8u;     // outside the working box

// The sets of a survey's transit, and of a leg that may leave the survey
// area (a run-in, the launch leg, a transit where the area's water is not
// connected).
constexpr unsigned WATER_TRANSIT = WATER_SHORE | WATER_KEEPOUT | WATER_FENCE | WATER_BOX;
constexpr unsigned WATER_OPEN = WATER_SHORE | WATER_KEEPOUT | WATER_BOX;

// A ring of the model in the plane, meters, not closed: the obstacle
// (for WATER_FENCE and WATER_BOX, the outside) lies on its left.
struct WaterRing {
    unsigned set;          // one WATER_* bit
    std::vector<double> x; // east, plane meters
    std::vector<double> y; // north, plane meters
};

// Forgets the model (tests; a new waterBegin does the same).
void waterReset(void);

// Starts a model in the plane g over the box from (x0, y0) to (x1, y1),
// plane meters (x0 < x1, y0 < y1); every point a query may reach lies in
// it.  Keep the box to the half of the sphere around g's centre, within
// 1000 km of it.
void waterBegin(const Gnomonic &g, double x0, double y0, double x1, double y1);

// Adds the shore band of clearMeters (> 0) from the open shoreline file
// (coastOpen must have succeeded): every shoreline of the box and a
// margin round it.  Returns 0, or 1 when the shoreline data cannot be
// read (coastError() says why); the model then has no band.
int waterAddShore(double clearMeters);

// Adds a keep-out polygon: the ring (unit vectors, not closed, at least 3
// distinct points, not crossing itself) widened by widenMeters (>= 0).
void waterAddKeepOut(const std::vector<Vec3> &ring, double widenMeters);

// Sets the fence: the ring (as for waterAddKeepOut) grown by growMeters
// (>= 0).  A second call replaces the first.
void waterSetFence(const std::vector<Vec3> &ring, double growMeters);

// The largest stretch of the plane over the working box set by
// waterBegin: plane meters per meter on the sphere, at least 1.
double waterStretch(void);

// Builds the polygons and the index.  Returns 0, or 1 with a one-line
// reason in *why when GEOS cannot be loaded (geosLib) or fails.
int waterFinish(std::string *why);

// The rings of the model after waterFinish, every set.
const std::vector<WaterRing> &waterRings(void);

// The position p as the files write it: latitude and longitude printed
// with "%.4f" (longitude in (-180, 180]) and read back.
Vec3 waterWritten(Vec3 p);

// Whether the point p itself (not rounded) lies clear of the sets: 1 or
// 0.  With WATER_SHORE a point outside the band must also be wet
// (coastLevel: ocean, lake or pond).
int waterPointClear(Vec3 p, unsigned sets);

// The points that cut the great circle from a to b into the fewest equal
// steps of at most maxLegMeters (> 0): ceil(L / maxLegMeters) steps for a
// leg of L meters, more when calcs' dist of the positions as stored
// (vectorLatLon) would find a step longer.  *inner gets the points
// between a and b in order (none for a short leg).
void waterSplitLeg(Vec3 a, Vec3 b, double maxLegMeters, std::vector<Vec3> *inner);

// Whether the leg from a to b, as flown, keeps clear of the sets: 1 or 0.
// As flown: the leg is cut by waterSplitLeg (unless into more than 100
// steps), and every point and every piece is tested both as the files
// write it (waterWritten) and unrounded
// against the obstacles (the shoreline check of the route sees the
// unrounded ones); against WATER_FENCE, whose tolerance is the rounding,
// unrounded only.
int waterLegClear(Vec3 a, Vec3 b, unsigned sets, double maxLegMeters);

// The first point where the plane image of the leg from a to b meets an
// edge of the sets, through *at; returns 1, or 0 when it meets none.
int waterFirstHit(Vec3 a, Vec3 b, unsigned sets, Vec3 *at);

// The shortest path from `from` to `to` that keeps clear of the sets,
// legs as flown (waterLegClear with maxLegMeters).  Returns 0 with the
// turning points in order in *turns (none when the straight leg is
// clear) and the path's length, meters, in *meters; 1 when no path joins
// them inside the box (or either end is not clear: then *turns is empty
// and *meters the straight distance).  The ends themselves are tested
// as written and unrounded against the obstacles, unrounded against the
// fence.
int waterPath(Vec3 from, Vec3 to, unsigned sets, double maxLegMeters, std::vector<Vec3> *turns, double *meters);

#endif
