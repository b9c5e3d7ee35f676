// nodeKinds.hpp - the kind of every node of the finished route, and the
// one name a message gives a node ("launch waypoint 0", "waypoint 3",
// "inserted waypoint 4").  Beside the list (wptList): the kinds come from
// its head and its file waypoints.
#ifndef NODEKINDS_HPP
#define NODEKINDS_HPP

#include <cstddef>
#include <string>

// Kinds of nodes in the finished route, one letter per node in list
// order: the launch waypoint, a waypoint of the file (with --area: a
// segment end, run-in included), an inserted one (a point that splits a
// long leg), a transit's turning point (--area: where a transit between
// segments turns round land, a hole or the shore band), a detour's
// turning point (--avoid: where a leg goes round a no-go zone).
constexpr char KIND_LAUNCH = 'L';
constexpr char KIND_WAYPOINT = 'W';
constexpr char KIND_INSERTED = 'I';
constexpr char KIND_TRANSIT = 'T';
constexpr char KIND_DETOUR = 'D';

// One KIND_* letter per node of the finished route, in list order: the
// kinds the nodes of the file were appended with (fileNodeKinds), the
// launch waypoint's, KIND_INSERTED for the nodes planning inserted.
std::string nodeKinds(void);

// Name of a kind: "launch", "waypoint", "inserted", "transit" or "detour".
const char *kindName(char kind);

// The name messages give node i of a route whose kinds are kinds (one
// KIND_* letter per node; KIND_WAYPOINT when kinds is shorter) and whose
// number is wptNumber: "launch waypoint 0", "waypoint N", "inserted
// waypoint N", "transit waypoint N" or "detour waypoint N".
std::string nodeLabel(const std::string &kinds, size_t i, int wptNumber);

#endif
