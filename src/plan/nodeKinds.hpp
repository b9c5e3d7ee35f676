// nodeKinds.hpp - the kind of every node of the finished route, and the
// one name a message gives a node ("launch waypoint 0", "waypoint 3",
// "inserted waypoint 4").  Beside the list (wptList): the kinds come from
// its head and its file waypoints.
#ifndef NODEKINDS_HPP
#define NODEKINDS_HPP

#include <cstddef>
#include <string>

// Kinds of nodes in the finished route, one letter per node in list
// order: the launch waypoint, a waypoint of the file, an inserted one.
constexpr char KIND_LAUNCH = 'L';
constexpr char KIND_WAYPOINT = 'W';
constexpr char KIND_INSERTED = 'I';

// One KIND_* letter per node of the finished route, in list order.
std::string nodeKinds(void);

// Name of a kind: "launch", "waypoint" or "inserted".
const char *kindName(char kind);

// The name messages give node i of a route whose kinds are kinds (one
// KIND_* letter per node; KIND_WAYPOINT when kinds is shorter) and whose
// number is wptNumber: "launch waypoint 0", "waypoint N" or "inserted
// waypoint N".
std::string nodeLabel(const std::string &kinds, size_t i, int wptNumber);

#endif
