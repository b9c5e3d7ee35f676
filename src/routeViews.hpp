// routeViews.hpp - what the operator sees of a planned route besides the
// four files: the kind of every node, the plan warnings and the dry-run
// report of --check.
//
// The driver works out the node kinds once per run, prints the warnings
// before any file is written (and in --check), and prints the report in
// --check.  The route map (routeMap) and the GeoJSON (routeExport) use the
// kinds.  Warnings never change a file.
#ifndef ROUTEVIEWS_HPP
#define ROUTEVIEWS_HPP

#include <string>

struct TimeModel;

// Kinds of nodes in the finished route, one letter per node in list
// order: the launch waypoint, a waypoint of the file (with --area: a
// segment end, run-in included), an inserted one (a point that splits a
// long leg), a transit's turning point (--area: where a transit between
// segments turns round land, a hole or the shore band).
constexpr char KIND_LAUNCH = 'L';
constexpr char KIND_WAYPOINT = 'W';
constexpr char KIND_INSERTED = 'I';
constexpr char KIND_TRANSIT = 'T';
constexpr char KIND_DETOUR = 'D'; // a turning point of a leg that goes round a no-go zone (--avoid)

// One KIND_* letter per node of the finished route, in list order: the
// kinds the nodes of the file were appended with (fileNodeKinds), the
// launch waypoint's, KIND_INSERTED for the nodes planning inserted.
std::string nodeKinds(void);

// Name of a kind: "launch", "waypoint", "inserted", "transit" or "detour".
const char *kindName(char kind);

// Prints the plan warnings ("*** WARNING: ..." lines) on standard output:
// two consecutive waypoints of the file at the same position, and a split
// leg whose inserted waypoints end far from the next waypoint of the file.
void printWarnings(void);

// Prints the --check report: one row per node, the totals, the mission
// timer a real run would set and the time model of the script.  The
// driver then prints the warnings, the shoreline line and "Check only:
// no file written".  kinds
// comes from nodeKinds, model from buildTimeModel.
void printCheckReport(const std::string &kinds, const TimeModel *model);

#endif
