// wptList.hpp - the waypoint list and the route-planning stages over it.
//
// The route is one process-wide doubly linked list of `node` records in
// travel order.  The driver appends one node per waypoint line; route
// planning cuts long legs, places the inserted waypoints, numbers the
// nodes, times the legs and puts the launch waypoint in front; the
// writers walk the finished list from either end.
//
// Nodes are created one at a time and are never released during a run:
// the list lives until the process ends.  Do not add an ownership scheme;
// only destroyList (for inspection and tests) frees them.
#ifndef WPTLIST_HPP
#define WPTLIST_HPP

#include <cstddef>
#include <vector>

// One waypoint and the leg that leaves it.  A node whose Lat equals 0.0
// is a blank node whose position route planning still has to compute.
struct node {
    node *prevPtr;    // node before this one; null on the first node
    double Lat;       // latitude, decimal degrees, positive north
    double Lon;       // longitude, decimal degrees, positive east
    double legMeters; // length of the leg to the next node, meters; 0.0 on the last
    double heading;   // initial bearing of that leg, degrees; 0.0 on the last
    double legSecs;   // time allowed for that leg, seconds; 0.0 on the last
    int wptNumber;    // 0 for the launch waypoint, then 1, 2, ... in list order
    node *nextPtr;    // node after this one; null on the last node
};

extern node *headNodePtr; // first node; null while the list is empty
extern node *tailNodePtr; // last node

// The waypoints of the file, every node insertLatLonEnd appended, in list
// order.  Splitting only links nodes in between them, so their order never
// changes.  They are never blank: a waypoint of the file on the equator
// (latitude 0.0) keeps its position.
extern std::vector<const node *> fileNodes;

// The kind of each node of fileNodes, one routeViews KIND_* letter each:
// 'W' (a waypoint) for insertLatLonEnd, the given kind for
// insertLatLonEndAs.
extern std::vector<char> fileNodeKinds;

// Most waypoints that splitting may insert into one route.
constexpr double MAX_INSERTED_WAYPOINTS = 1000000.0;

// Appends a new node at (latIn, lonIn), decimal degrees, after the last
// node, in constant time; its leg fields are zero.  It joins fileNodes.
void insertLatLonEnd(double latIn, double lonIn);

// The same, for a node whose kind (a KIND_* letter of routeViews) is
// known when it is made: the nodes of a survey area's layout.
void insertLatLonEndAs(double latIn, double lonIn, char kind);

// Sets the leg fields of a node to zero, leaving position and links.
// Returns 0, or prints "No such node" and returns 1 for a null node.
int initNode(node *currNodePtr);

// Links a new blank node after currNodePtr with legMeters
// smallerlegMeters, meters, and the heading of currNodePtr.  After the
// last node the new node becomes the last node.  On an empty list prints
// "dll is empty" and changes nothing.
void insertNode(node *currNodePtr, double smallerlegMeters);

// Releases every node.  The list ends are left as they were.
void destroyList(void);

// Print one node, every node first to last, every node last to first.
// displayNode returns 0, or prints "No such node" and returns 1.
int displayNode(node *currNodePtr);
void displayFwd(void);
void displayRev(void);

// Estimated number of waypoints that splitting at maxLegMeters, meters,
// would insert into the current list (whose legs are computed): a bound
// for refusing a maxLegMeters far too small for the route.
double countInsertions(double maxLegMeters);

// Route planning as a whole: computeLegs, then planComputedLegs.  The
// driver calls it once after reading the waypoints; an empty list is the
// driver's to refuse before.  Returns a PLAN_* value.
constexpr int PLAN_OK = 0;                  // the list is finished, both run totals set
constexpr int PLAN_TOO_MANY_INSERTIONS = 1; // maxLegMeters would insert more than
                                            // MAX_INSERTED_WAYPOINTS; nothing split
constexpr int PLAN_TIME_UNWRITABLE = 2;     // missionTimeWritable refuses the mission time
int planRoute(void);

// Route-planning stages 2 to 7 in their fixed order over legs already
// computed, then normalizeLongitudes: the one place the order is written.
// Stops before splitting with PLAN_TOO_MANY_INSERTIONS, and after the
// totals with PLAN_TIME_UNWRITABLE; the list is then not to be written.
// Tests that set leg lengths of their own after computeLegs call this.
int planComputedLegs(void);

// Route-planning stage 1: sets `legMeters` and `heading` of every node
// that has a successor, from `dist` and `heading` of the leg to it.
void computeLegs(void);

// Route-planning stages 2 to 7, run once each in this order.
void insertIfBig_legMeters(void); // cut legs longer than maxLegMeters
int fillBlankLatLons(void);       // place the inserted nodes front to back; returns 0
void itemizeList(void);           // number the nodes 1, 2, ...
void calcWaypointTimes(void);     // legSecs of every node but the last
int launch_waypoint(void);        // launch waypoint 0 in front; returns 0
double calcMissionTime(void);     // set the run totals; returns missionTime,
                                  // or -1.0 for an empty list

// Where launch_waypoint puts the launch waypoint in front of a first
// waypoint at (lat, lon) whose leg leaves on the initial bearing
// headingDeg (calcs' heading): LAUNCH_OFFSET meters behind it on the
// reciprocal bearing, decimal degrees through *launchLat and *launchLon
// (the longitude not brought into range).
void launchPosition(double lat, double lon, double headingDeg, double *launchLat, double *launchLon);

// Places the launch waypoint from fileNodes[fileIndex] instead of the
// first node: LAUNCH_OFFSET behind it, opposite the bearing of its leg,
// its leg then going to the first node (the turning points of a launch
// leg that goes round a no-go zone lie before that node).  0, the
// default, is the first node; resetList sets it back.
void setLaunchAnchor(size_t fileIndex);

// Brings the longitude of every node into (-180, 180] (normalLon), after
// the stages above: an inserted or launch waypoint placed across 180
// gets the longitude that every output file and view then shows.  The
// placement itself works with the longitudes as computed, so a route
// that does not cross 180 keeps every digit.
void normalizeLongitudes(void);

// Releases the list and nulls both ends (tests only; see resetRunState).
void resetList(void);

#endif
