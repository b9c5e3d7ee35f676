// wptList.cpp - the waypoint list and the route-planning stages.
//
// Appending and splitting are linear: appending uses tailNodePtr, and
// splitting cuts every long leg in one forward walk.  Both give exactly
// the list that a walk from the head for every append, and a pass from
// the head for every cut, would give.
#include "plan/wptList.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "geo/calcs.hpp"
#include "geo/sphere.hpp"
#include "lurov.hpp"
#include "sys/messages.hpp"
#include "plan/missionRules.hpp"

node *headNodePtr = nullptr; // first node; null while the list is empty
node *tailNodePtr = nullptr; // last node
std::vector<const node *> fileNodes; // nodes appended from the file, in list order
std::vector<char> fileNodeKinds;     // their kinds
static size_t launchAnchor = 0;      // fileNodes index of the node the launch waypoint is placed from

static node *newNode(void);

void insertLatLonEnd(double latIn, double lonIn)
{
    insertLatLonEndAs(latIn, lonIn, 'W');
}

void insertLatLonEndAs(double latIn, double lonIn, char kind)
{
    node *const n = newNode();
    n->Lat = latIn;
    n->Lon = lonIn;
    if (headNodePtr == nullptr) {
        n->prevPtr = nullptr;
        n->nextPtr = nullptr;
        headNodePtr = n;
        tailNodePtr = n;
    } else {
        n->prevPtr = tailNodePtr;
        tailNodePtr->nextPtr = n;
        n->nextPtr = nullptr;
        tailNodePtr = n;
    }
    initNode(n);
    fileNodes.push_back(n);
    fileNodeKinds.push_back(kind);
}

int initNode(node *currNodePtr)
{
    if (currNodePtr == nullptr) {
        puts("No such node");
        return 1;
    }
    currNodePtr->legMeters = 0.0;
    currNodePtr->heading = 0.0;
    currNodePtr->legSecs = 0.0;
    currNodePtr->wptNumber = 0;
    return 0;
}

void insertNode(node *currNodePtr, double smallerlegMeters)
{
    if (headNodePtr == nullptr) {
        puts("dll is empty");
        return;
    }
    node *const n = newNode();
    n->prevPtr = currNodePtr;
    n->nextPtr = currNodePtr->nextPtr;
    if (currNodePtr->nextPtr != nullptr)
        currNodePtr->nextPtr->prevPtr = n;
    else
        tailNodePtr = n; // inserted after the last node: it becomes the last
    currNodePtr->nextPtr = n;

    n->Lat = 0.0; // blank until fillBlankLatLons places it
    n->Lon = 0.0;
    n->legMeters = smallerlegMeters;
    n->heading = currNodePtr->heading;
    n->legSecs = 0.0;
    n->wptNumber = 0;
}

void destroyList(void)
{
    node *n = headNodePtr;
    while (n != nullptr) {
        node *const next = n->nextPtr;
        free(n);
        n = next;
    }
}

int displayNode(node *currNodePtr)
{
    if (currNodePtr == nullptr) {
        puts("No such node");
        return 1;
    }
    printf("\n\nLat %.4f ", currNodePtr->Lat);
    printf("\nLon %.4f ", currNodePtr->Lon);
    printf("\nDistance: %.1f ", currNodePtr->legMeters);
    printf("\nHead %.1f ", currNodePtr->heading);
    printf("\nTime %.0f ", currNodePtr->legSecs);
    printf("\nwptNumber %d ", currNodePtr->wptNumber);
    return 0;
}

void displayFwd(void)
{
    if (headNodePtr == nullptr) {
        puts("dll is empty");
        return;
    }
    for (node *n = headNodePtr; n != nullptr; n = n->nextPtr)
        displayNode(n);
}

void displayRev(void)
{
    if (headNodePtr == nullptr) {
        puts("dll is empty");
        return;
    }
    for (node *n = tailNodePtr; n != nullptr; n = n->prevPtr)
        displayNode(n);
}

double countInsertions(double maxLegMeters)
{
    double count = 0.0;
    for (const node *n = headNodePtr; n != nullptr; n = n->nextPtr)
        if (n->legMeters > maxLegMeters)
            count += floor(n->legMeters / maxLegMeters);
    return count;
}

// Cuts every leg longer than maxLegMeters into pieces of maxLegMeters and
// a remainder, front to back.  Each remainder comes from subtracting
// maxLegMeters once more from the one before, so a leg that is an exact
// multiple on paper but leaves a remainder of picometres in floating
// point gets one more tiny piece.  Every piece keeps the bearing of the
// whole leg; the inserted nodes are blank.
void insertIfBig_legMeters(void)
{
    if (headNodePtr == nullptr) {
        puts("dll is empty");
        return;
    }
    const double maxLegMeters = missionParams.maxLegMeters;
    for (node *n = headNodePtr; n != nullptr; n = n->nextPtr) {
        if (n->legMeters > maxLegMeters) {
            const double smallerlegMeters = n->legMeters - maxLegMeters;
            n->legMeters = maxLegMeters;
            insertNode(n, smallerlegMeters); // the next step looks at the remainder
        }
    }
}

// Places every blank node (Lat exactly 0.0) from its predecessor's
// position, bearing and leg length, front to back, so a chain of
// inserted waypoints is placed step by step.  A waypoint of the file is
// never blank, even on the equator: it keeps the position the operator
// gave (and the first node has no predecessor to be placed from).
// Returns 0.
int fillBlankLatLons(void)
{
    size_t next = 0; // next waypoint of the file to meet along the list
    for (node *n = headNodePtr; n != nullptr; n = n->nextPtr) {
        if (next < fileNodes.size() && n == fileNodes[next]) {
            next++;
            continue;
        }
        const node *const p = n->prevPtr;
        if (n->Lat == 0.0 && p != nullptr)
            newLatLon(p->Lat, p->Lon, p->heading, p->legMeters, &n->Lat, &n->Lon);
    }
    return 0;
}

void itemizeList(void)
{
    if (headNodePtr == nullptr) {
        puts("dll is empty");
        return;
    }
    int number = 1;
    for (node *n = headNodePtr; n != nullptr; n = n->nextPtr)
        n->wptNumber = number++;
}

void calcWaypointTimes(void)
{
    if (headNodePtr == nullptr) {
        puts("dll is empty");
        return;
    }
    for (node *n = headNodePtr; n != nullptr && n != tailNodePtr; n = n->nextPtr)
        n->legSecs = timeToNextWayPoint(n->legMeters);
}

// Puts launch waypoint 0 in front of the first waypoint, LAUNCH_OFFSET
// meters behind it on the reciprocal of its heading.  Needs a list of at
// least one node.  Returns 0.
int launch_waypoint(void)
{
    node *const first = headNodePtr;
    node *const launch = newNode();
    launch->nextPtr = first;
    launch->prevPtr = nullptr;
    first->prevPtr = launch;
    headNodePtr = launch;

    const node *const anchor = launchAnchor > 0 && launchAnchor < fileNodes.size() ? fileNodes[launchAnchor] : first;
    const double headingDeg = anchor->heading;
    double distance = LAUNCH_OFFSET;

    launchPosition(anchor->Lat, anchor->Lon, headingDeg, &launch->Lat, &launch->Lon);
    launch->heading = headingDeg; // the first leg's bearing, not the reciprocal
    if (anchor != first) { // the launch leg goes round a no-go zone: its first piece
        distance = dist(launch->Lat, launch->Lon, first->Lat, first->Lon);
        launch->heading = heading(launch->Lat, launch->Lon, first->Lat, first->Lon);
    }
    launch->legMeters = distance;
    launch->legSecs = distance * 1.3;
    launch->wptNumber = 0;
    return 0;
}

void launchPosition(double lat, double lon, double headingDeg, double *launchLat, double *launchLon)
{
    double headingDegPass = headingDeg > 180.0 ? headingDeg - 180.0 : headingDeg + 180.0;
    if (headingDeg == 180.0)
        headingDegPass = 0.0; // not 360.0
    newLatLon(lat, lon, headingDegPass, LAUNCH_OFFSET, launchLat, launchLon);
}

double calcMissionTime(void)
{
    if (headNodePtr == nullptr) {
        puts("dll is empty");
        return -1.0;
    }
    double legMetersSum = 0.0;
    for (const node *n = headNodePtr; n != nullptr; n = n->nextPtr)
        legMetersSum += n->legMeters;

    missionParams.surveyLineMeters = legMetersSum;
    // Route length over the horizontal part of the speed on the dive.
    missionParams.missionTime =
        legMetersSum / horizontalSpeed(missionParams.missionSpeed, missionParams.diveAngle);
    return missionParams.missionTime;
}

void resetList(void)
{
    destroyList();
    headNodePtr = nullptr;
    tailNodePtr = nullptr;
    fileNodes.clear();
    fileNodeKinds.clear();
    launchAnchor = 0;
}

void setLaunchAnchor(size_t fileIndex)
{
    launchAnchor = fileIndex;
}

// A zeroed node.  An exhausted heap ends the run here, with a message and
// status 1: nothing has been written when nodes are made.
static node *newNode(void)
{
    node *const n = static_cast<node *>(calloc(1, sizeof(node)));
    if (n == nullptr)
        failOutOfMemory();
    return n;
}

void normalizeLongitudes(void)
{
    for (node *n = headNodePtr; n != nullptr; n = n->nextPtr)
        n->Lon = normalLon(n->Lon);
}

int planRoute(void)
{
    computeLegs();
    return planComputedLegs();
}

int planComputedLegs(void)
{
    if (countInsertions(missionParams.maxLegMeters) > MAX_INSERTED_WAYPOINTS)
        return PLAN_TOO_MANY_INSERTIONS;
    insertIfBig_legMeters();
    fillBlankLatLons();
    itemizeList();
    calcWaypointTimes();
    launch_waypoint();
    missionParams.missionTime = calcMissionTime();
    normalizeLongitudes();
    return missionTimeWritable(missionParams.missionTime) ? PLAN_OK : PLAN_TIME_UNWRITABLE;
}

void computeLegs(void)
{
    for (node *n = headNodePtr; n != nullptr && n->nextPtr != nullptr; n = n->nextPtr) {
        const node *const s = n->nextPtr;
        n->legMeters = dist(n->Lat, n->Lon, s->Lat, s->Lon);
        n->heading = heading(n->Lat, n->Lon, s->Lat, s->Lon);
    }
}
