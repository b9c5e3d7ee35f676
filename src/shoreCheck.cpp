// shoreCheck.cpp - the shoreline check of the finished route.
//
// Everything is asked first and printed after, so a file that turns out
// unreadable halfway prints nothing but the driver's one line.
#include "shoreCheck.hpp"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "calcs.hpp"
#include "coastline.hpp"
#include "routeViews.hpp"
#include "wptList.hpp"

// One finding: the node (or the leg's start node), and a position and
// distance where the kind has them.
struct ShoreFinding {
    size_t node;   // index into the route's nodes
    double lat;    // decimal degrees
    double lon;    // decimal degrees, (-180, 180]
    double meters; // distance to the shore, meters
};

// Scratch rebuilt by every check: the route's nodes in list order, the word naming each ("launch ",
// "" or "inserted ") and whether each is on land.
static std::vector<const node *> routeNodes;
static std::vector<const char *> routeKinds;
static std::vector<char> routeDry;

static void listRoute(const std::string &kinds);
static int findAll(double shoreMeters, std::vector<ShoreFinding> found[4]);
static void printFindings(const std::vector<ShoreFinding> found[4], double shoreMeters);

static void releaseRoute(void);

int shoreCheckRoute(const char *dataPath, double shoreMeters, const std::string &kinds,
                    ShoreSummary *s)
{
    s->path = dataPath;
    s->reason.clear();
    s->checked = 0;
    s->shoreMeters = shoreMeters > 0.0 ? shoreMeters : 0.0;
    s->nodesOnLand = s->legsCrossing = s->nodesNear = s->legsNear = 0;
    if (std::strcmp(coastPath(), dataPath) != 0 || dataPath[0] == '\0') {
        if (coastOpen(dataPath) != 0) {
            s->reason = coastError();
            return 1;
        }
    }
    listRoute(kinds);
    std::vector<ShoreFinding> found[4];
    if (findAll(s->shoreMeters, found) != 0) {
        releaseRoute();
        s->reason = coastError();
        return 1;
    }
    s->checked = 1;
    s->nodesOnLand = static_cast<long>(found[0].size());
    s->legsCrossing = static_cast<long>(found[1].size());
    s->nodesNear = static_cast<long>(found[2].size());
    s->legsNear = static_cast<long>(found[3].size());
    printFindings(found, s->shoreMeters);
    releaseRoute();
    return 0;
}

// Gives back the memory of the route's copies before the writers run.
static void releaseRoute(void)
{
    std::vector<const node *>().swap(routeNodes);
    std::vector<const char *>().swap(routeKinds);
    std::vector<char>().swap(routeDry);
}

void shoreCheckPrintSummary(const ShoreSummary *s)
{
    if (!s->checked) {
        printf("Shoreline check not done: %s\n", s->reason.c_str());
        return;
    }
    const long nodes = s->nodesOnLand, legs = s->legsCrossing;
    const long nearNodes = s->nodesNear, nearLegs = s->legsNear;
    if (s->shoreMeters > 0.0) {
        if (nodes + legs + nearNodes + nearLegs == 0)
            printf("Shoreline check (%s): no node or leg on land or within %g m of the shore\n",
                   s->path.c_str(), s->shoreMeters);
        else
            printf("Shoreline check (%s): %ld node%s on land, %ld leg%s crossing the shoreline, "
                   "%ld node%s and %ld leg%s within %g m of the shore\n",
                   s->path.c_str(), nodes, nodes == 1 ? "" : "s", legs, legs == 1 ? "" : "s",
                   nearNodes, nearNodes == 1 ? "" : "s", nearLegs, nearLegs == 1 ? "" : "s",
                   s->shoreMeters);
    } else {
        if (nodes + legs == 0)
            printf("Shoreline check (%s): no node or leg on land\n", s->path.c_str());
        else
            printf("Shoreline check (%s): %ld node%s on land, %ld leg%s crossing the shoreline\n",
                   s->path.c_str(), nodes, nodes == 1 ? "" : "s", legs, legs == 1 ? "" : "s");
    }
}

void shoreCheckPrintUnusable(const ShoreSummary *s)
{
    printf("*** WARNING: shoreline not checked: %s\n", s->reason.c_str());
}

// Fills routeNodes and routeKinds from the list and its kinds (one
// KIND_* letter per node, from nodeKinds).
static void listRoute(const std::string &kinds)
{
    routeNodes.clear();
    routeKinds.clear();
    size_t i = 0;
    for (const node *n = headNodePtr; n != nullptr; n = n->nextPtr, i++) {
        routeNodes.push_back(n);
        const char kind = i < kinds.size() ? kinds[i] : KIND_WAYPOINT;
        routeKinds.push_back(kind == KIND_LAUNCH     ? "launch "
                             : kind == KIND_INSERTED ? "inserted "
                             : kind == KIND_TRANSIT  ? "transit "
                             : kind == KIND_DETOUR   ? "detour "
                                                     : "");
    }
    routeDry.assign(routeNodes.size(), 0);
}

// Asks about every node and leg: found[0] nodes on land, found[1] legs
// crossing, found[2] nodes near the shore, found[3] legs near the shore
// (the last two only when shoreMeters > 0).  Returns 0, or 1 when the
// shoreline file failed.
static int findAll(double shoreMeters, std::vector<ShoreFinding> found[4])
{
    const size_t n = routeNodes.size();
    for (size_t i = 0; i < n; i++) {
        const node *p = routeNodes[i];
        int level = 0;
        if (coastLevel(p->Lat, p->Lon, &level) != 0)
            return 1;
        routeDry[i] = level % 2;
        if (routeDry[i]) {
            found[0].push_back({i, p->Lat, normalLon(p->Lon), 0.0});
            continue;
        }
        if (shoreMeters > 0.0) {
            double meters = HUGE_VAL;
            if (coastPointDistance(p->Lat, p->Lon, shoreMeters, &meters) != 0)
                return 1;
            if (meters < shoreMeters)
                found[2].push_back({i, p->Lat, normalLon(p->Lon), meters});
        }
    }
    for (size_t i = 0; i + 1 < n; i++) {
        const node *a = routeNodes[i];
        const node *b = routeNodes[i + 1];
        int crosses = 0;
        double lat = 0.0, lon = 0.0;
        if (coastLegCross(a->Lat, a->Lon, b->Lat, b->Lon, &crosses, &lat, &lon) != 0)
            return 1;
        if (crosses) {
            found[1].push_back({i, lat, lon, 0.0});
            continue;
        }
        if (shoreMeters > 0.0 && !routeDry[i] && !routeDry[i + 1]) {
            double meters = HUGE_VAL;
            if (coastLegDistance(a->Lat, a->Lon, b->Lat, b->Lon, shoreMeters, &meters, &lat,
                                 &lon) != 0)
                return 1;
            if (meters < shoreMeters)
                found[3].push_back({i, lat, lon, meters});
        }
    }
    return 0;
}

// Prints the warnings of the four kinds, SHORE_LIST_MAX of each and a
// count of the rest.
static void printFindings(const std::vector<ShoreFinding> found[4], double shoreMeters)
{
    for (size_t k = 0; k < found[0].size() && k < SHORE_LIST_MAX; k++) {
        const ShoreFinding &f = found[0][k];
        printf("*** WARNING: %swaypoint %d at %.4f %.4f is on land\n", routeKinds[f.node],
               routeNodes[f.node]->wptNumber, f.lat, f.lon);
    }
    if (found[0].size() > SHORE_LIST_MAX)
        printf("*** WARNING: waypoints on land not listed above: %ld\n",
               static_cast<long>(found[0].size()) - SHORE_LIST_MAX);

    for (size_t k = 0; k < found[1].size() && k < SHORE_LIST_MAX; k++) {
        const ShoreFinding &f = found[1][k];
        printf("*** WARNING: the leg from %swaypoint %d to %swaypoint %d crosses the shoreline "
               "at %.4f %.4f\n",
               routeKinds[f.node], routeNodes[f.node]->wptNumber, routeKinds[f.node + 1],
               routeNodes[f.node + 1]->wptNumber, f.lat, f.lon);
    }
    if (found[1].size() > SHORE_LIST_MAX)
        printf("*** WARNING: legs crossing the shoreline not listed above: %ld\n",
               static_cast<long>(found[1].size()) - SHORE_LIST_MAX);

    for (size_t k = 0; k < found[2].size() && k < SHORE_LIST_MAX; k++) {
        const ShoreFinding &f = found[2][k];
        printf("*** WARNING: %swaypoint %d at %.4f %.4f is %ld m from the shore\n",
               routeKinds[f.node], routeNodes[f.node]->wptNumber, f.lat, f.lon,
               static_cast<long>(std::floor(f.meters)));
    }
    if (found[2].size() > SHORE_LIST_MAX)
        printf("*** WARNING: waypoints within %g m of the shore not listed above: %ld\n",
               shoreMeters, static_cast<long>(found[2].size()) - SHORE_LIST_MAX);

    for (size_t k = 0; k < found[3].size() && k < SHORE_LIST_MAX; k++) {
        const ShoreFinding &f = found[3][k];
        printf("*** WARNING: the leg from %swaypoint %d to %swaypoint %d comes within %ld m of "
               "the shore at %.4f %.4f\n",
               routeKinds[f.node], routeNodes[f.node]->wptNumber, routeKinds[f.node + 1],
               routeNodes[f.node + 1]->wptNumber, static_cast<long>(std::floor(f.meters)), f.lat,
               f.lon);
    }
    if (found[3].size() > SHORE_LIST_MAX)
        printf("*** WARNING: legs within %g m of the shore not listed above: %ld\n", shoreMeters,
               static_cast<long>(found[3].size()) - SHORE_LIST_MAX);
}

