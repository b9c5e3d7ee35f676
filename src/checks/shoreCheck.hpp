// shoreCheck.hpp - the shoreline check of the finished route.
//
// This module owns the warnings about land on the route.  After route
// planning (the launch waypoint in front, every node numbered) and
// before any file is written, the driver calls shoreCheckRoute once; it
// asks coastline about every node and every leg of the list from
// headNodePtr to the last node and prints its warnings on standard
// output.  With --check the driver then prints shoreCheckPrintSummary's
// one line; a normal run that could not check prints
// shoreCheckPrintUnusable's one line instead.  Warnings never change a
// file and never stop a run.
//
// A node is the launch waypoint (the head, wptNumber 0), a waypoint of
// the file (one of fileNodes) or an inserted waypoint (any other).  A leg
// is the great circle from one node to the next, as flown.
//
// Warnings, in this order, each kind in list order, at most
// LIST_SHOWN (sys/messages.hpp) lines of a kind and then one line with how many more:
//   nodes on land (level 1 or 3: land, or an island in a lake),
//   legs that meet a shoreline, at the first meeting point from the leg's
//   start (a leg that starts on land: where it first reaches water),
//   nodes not on land closer than shoreMeters to a shoreline,
//   legs that meet no shoreline and whose ends are not on land, closer
//   than shoreMeters to a shoreline, at their closest point.
// A NAME below is "launch waypoint 0", "waypoint N" or "inserted waypoint
// N"; LAT LON are "%.4f %.4f", latitude then longitude in (-180, 180];
// DIST is the distance in whole meters, rounded down; SHORE is shoreMeters
// as "%g":
//   *** WARNING: NAME at LAT LON is on land
//   *** WARNING: waypoints on land not listed above: COUNT
//   *** WARNING: the leg from NAME to NAME crosses the shoreline at LAT LON
//   *** WARNING: legs crossing the shoreline not listed above: COUNT
//   *** WARNING: NAME at LAT LON is DIST m from the shore
//   *** WARNING: waypoints within SHORE m of the shore not listed above: COUNT
//   *** WARNING: the leg from NAME to NAME comes within DIST m of the shore at LAT LON
//   *** WARNING: legs within SHORE m of the shore not listed above: COUNT
// Lakes count as water: a node in a lake is not on land, and a leg from
// the sea into a lake crosses the shoreline.  No warning does not mean a
// safe route: the shoreline is good to about 500 m and shows no piers,
// rocks, shoals or depths.
#ifndef SHORECHECK_HPP
#define SHORECHECK_HPP

#include <string>

// Largest shore distance, meters: the distance check's work grows with
// the square of the distance, and beyond a few kilometres it says nothing
// a chart does not.
constexpr double SHORE_METERS_MAX = 10000.0;

// What one check found.  The counts are of all findings, listed or not.
struct ShoreSummary {
    std::string path;   // the shoreline file asked for
    std::string reason; // when checked is 0: why, one line naming the file, no line feed
    int checked;        // 1 when the route was checked, 0 when the file could not be used
    double shoreMeters; // the shore distance used, meters; 0 when off
    long nodesOnLand;   // nodes on land
    long legsCrossing;  // legs crossing a shoreline
    long nodesNear;     // nodes not on land within shoreMeters of the shore
    long legsNear;      // legs within shoreMeters of the shore, neither crossing nor from or to land
};

// Checks the route from headNodePtr to the last node against the
// shoreline file at dataPath (opened with coastOpen unless it is the file
// already open) and prints the warnings above with printf.  shoreMeters,
// meters, is the shore distance; 0 (or less, or NaN) turns the distance
// warnings off; keep it to a few kilometers (the time grows with its
// square).  kinds holds one KIND_* letter per node (nodeKinds), and names
// the nodes in the warnings.  Fills *s.  Returns 0 when the route was checked (warnings or
// not), or 1 when the file could not be used: then nothing is printed,
// s->checked is 0 and s->reason says why.  An empty list is checked
// and clean.  A route of 10,000 legs along a dense coast takes a few
// tens of milliseconds.
int shoreCheckRoute(const char *dataPath, double shoreMeters, const std::string &kinds,
                    ShoreSummary *s);

// Prints the one line of the --check report for *s:
//   Shoreline check (PATH): no node or leg on land or within SHORE m of the shore
//   Shoreline check (PATH): no node or leg on land                       (distance off)
//   Shoreline check (PATH): N nodes on land, N legs crossing the shoreline, N nodes and N legs within SHORE m of the shore
//   Shoreline check (PATH): N nodes on land, N legs crossing the shoreline   (distance off)
//   Shoreline check not done: REASON                                     (not checked)
// with "node" and "leg" for a count of 1.
void shoreCheckPrintSummary(const ShoreSummary *s);

// Prints, for a run whose check could not be done (s->checked 0):
//   *** WARNING: shoreline not checked: REASON
void shoreCheckPrintUnusable(const ShoreSummary *s);

#endif
