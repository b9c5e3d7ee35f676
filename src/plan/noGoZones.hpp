// noGoZones.hpp - no-go zones (--avoid): polygons the vehicle keeps a
// margin (--avoidMeters) away from; legs that come near one go round it.
//
// This module owns the zones of a run and their margin.  The driver reads
// each --avoid file (noGoReadFile, which hands every polygon to
// noGoAddZone: a ring it cannot use is refused, never repaired), then,
// before planning splits any leg, calls noGoPlanDetours, which refuses a
// waypoint or the launch point within the margin of a zone and replaces
// every leg (the launch leg included) that comes closer than the margin
// less 1 m to a zone by the path noGoDetour finds.  With --area the
// layout keeps the widened zones out of its lines, run-ins and transits
// itself (surveyArea takes noGoZones and noGoMargin).
//
// Geometry.  Zone edges are great-circle arcs; the zone is its outer ring
// less its holes (a hole is water).  The distance of a point to a zone is
// 0 inside it, else the great-circle distance (R = 6371000 m) to the
// nearest point of any ring; a leg's distance is the least over its
// points (0 when it crosses an edge or an end lies inside).  Inside tests
// are exact: each zone is tested in the gnomonic plane centred on it,
// where its edges are straight.  A bounding cap per zone (its centre and
// the farthest vertex) skips zones far from a point or leg.
//
// Detours.  noGoDetour builds a water model (waterPath) in the gnomonic
// plane centred on the leg, over a box that holds the leg and every zone
// it reaches, with each zone's outer ring widened by the margin as a
// keep-out polygon (the ring simplified to within NOGO_SIMPLIFY_METERS
// and then widened that much more), and returns waterPath's shortest path:
// great-circle legs through turning points written to 4 decimals that
// lie clear.  A leg between two waypoints in one hole of a zone goes
// round inside the hole: the keep-out is then the hole's outside; a leg
// from a hole to anywhere else has no way round.
//
// Positions are decimal degrees or unit vectors (sphere.hpp); distances
// meters.
#ifndef NOGOZONES_HPP
#define NOGOZONES_HPP

#include <string>
#include <vector>

#include "geo/gnomonic.hpp"
#include "geo/sphere.hpp"

// Most --avoid files, and the margin's range, meters.
constexpr int NOGO_MAX_FILES = 100;
constexpr double NOGO_METERS_DEFAULT = 100.0;
constexpr double NOGO_METERS_MAX = 10000.0;

// One ring of a zone as read: vertices in order, closed or not.
struct NoGoRing {
    std::vector<double> lat; // decimal degrees, -90 to 90
    std::vector<double> lon; // decimal degrees
};

// One zone as kept: its name and file for messages, its rings (outer
// first) as unit vectors, not closed, no two consecutive vertices equal.
struct NoGoZone {
    std::string name;
    std::string file;
    std::vector<std::vector<Vec3>> rings;
    Gnomonic plane;   // centred on the outer ring's mean vertex
    Vec3 centre;      // the same centre
    double reach;     // meters from the centre to the farthest vertex
    std::vector<Vec3> outline; // the outer ring simplified: a subset of its vertices, every vertex of the
                               // ring within outlineSlack of it (the widened outline of a detour)
    double outlineSlack;       // NOGO_SIMPLIFY_METERS when a vertex was left out, else 0
};

// The outline a detour goes round (NoGoZone::outline) lies within this
// many meters of the outer ring when it leaves vertices out, and is then
// widened by this much more than the margin, so that it holds the
// widened zone.
constexpr double NOGO_SIMPLIFY_METERS = 1.0;

// Forgets every zone and detour and sets the margin back to its default.
void noGoReset(void);

// Sets the margin, meters, 0 to NOGO_METERS_MAX.
void noGoSetMargin(double meters);
double noGoMargin(void);

// Adds a zone named name (from file) with rings[0] its outer ring and the
// others holes.  Returns 0; 1 with *why, the zone not added:
//   "ring N has fewer than 3 distinct vertices" (N from 1, the outer ring 1)
//   "ring N crosses itself"
//   "ring N encloses no area"
//   "ring N spans more than a hemisphere"
int noGoAddZone(const std::string &name, const std::string &file, const std::vector<NoGoRing> &rings,
                std::string *why);

// The zones added, in order.
const std::vector<NoGoZone> &noGoZones(void);

// Great-circle distance, meters, from p to zone k: 0 inside it.
double noGoPointMeters(Vec3 p, size_t k);

// Least distance, meters, from the great-circle leg a-b to zone k: 0 when
// it enters it.
double noGoLegMeters(Vec3 a, Vec3 b, size_t k);

// The first zone (index) that the point lies within `within` meters of
// (inside included; with within 0 inside only), or -1.
int noGoPointZone(Vec3 p, double within);

// The zone the leg a-b meets first on its way from a among the zones it
// comes closer than `within` meters to, or -1 when it comes near none.
int noGoLegZone(Vec3 a, Vec3 b, double within);

// The shortest path from a to b keeping the margin from every zone, legs
// as flown when cut at maxLegMeters.  Returns 0 with the turning points
// in *turns (empty when the straight leg is clear); 1 when there is no way
// round (an end inside a widened zone, or a hole that cannot be left),
// with *why a one-line reason.
int noGoDetour(Vec3 a, Vec3 b, double maxLegMeters, std::vector<Vec3> *turns, std::string *why);

// Reads every polygon of the file at path as a zone, through the waypoint
// file reader with its area option (readWaypointFile): GeoJSON Polygon
// and MultiPolygon parts and KML/KMZ Polygons with their holes, else each
// GPX route or track as a ring, else the text or CSV vertices of the file
// as one ring; named by its name in the file, else "FILE #k" (k its
// place in the file from 1).  Returns 0; 1 with *why (without the file
// name) when the file cannot be read ("cannot be read: REASON", "line 3
// is not a latitude and longitude"), holds no polygon ("it holds no
// polygon"), or a ring is refused by noGoAddZone ("zone \"NAME\": ring 1
// crosses itself"); the zones of a refused file are not kept.
int noGoReadFile(const char *path, std::string *why);

// A refusal of noGoPlanDetours: the report code and the whole message as
// the driver prints it (fail), line feeds included.
struct NoGoStop {
    std::string code;    // "NO_GO_WAYPOINT" or "NO_GO_NO_WAY_ROUND"
    std::string message; // "\n*** WAYPOINT IN A NO-GO ZONE: ... ***\n"
};

// Before planning, over the waypoint list as the file (or the area
// layout) filled it: refuses a waypoint within the margin of a zone;
// replaces every leg that comes closer than the margin less 1 m to a zone
// by noGoDetour's path, its turning points appended as nodes of kind
// KIND_DETOUR; places the launch point as planning will (LAUNCH_OFFSET
// behind waypoint 1, opposite the bearing of the first planned leg, which
// ends at the first detour waypoint if there is one) and refuses it
// within the margin of a zone; and routes the launch leg round zones as
// any leg, its turning points put before waypoint 1 (planning then
// places the launch point from waypoint 1: setLaunchAnchor).  Returns 0
// when the list is ready for planning (untouched when no leg comes near a
// zone); 1 with *stop:
//   *** WAYPOINT IN A NO-GO ZONE: waypoint N at LAT LON is within M m of zone "NAME" (FILE) ***
//       (N the waypoint's place in the file from 1; "launch waypoint 0")
//   *** NO WAY ROUND: the leg from waypoint A to waypoint B meets zone "NAME" (FILE): REASON ***
//       (the launch leg: "the launch leg from launch waypoint 0 to waypoint 1")
int noGoPlanDetours(double maxLegMeters, NoGoStop *stop);

// After planning: one warning (code NO_GO_DETOUR, its leg as written,
// value the meters added, limit the margin) per detoured leg,
//   *** WARNING: the leg from waypoint A to waypoint B crosses no-go zone "NAME" (FILE): it goes round
//   through N detour waypoints, X m longer
// with A and B the numbers written and X the length of the planned legs
// from A to B less the straight leg (calcs' dist).
void noGoWarnDetours(void);

// The figures of the run's zones, for --check and the report (after
// noGoWarnDetours).
struct NoGoFigures {
    int zones;          // zones read
    int files;          // --avoid files
    double margin;      // meters
    int legsDetoured;   // legs that go round, the launch leg included
    double extraMeters; // what they add, meters
};
NoGoFigures noGoFigures(int files);

// The --check line:
//   No-go zones: Z zones from F files, margin M m; D legs go round, X m longer
void noGoPrintSummary(int files);

#endif
