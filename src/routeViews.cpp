// routeViews.cpp - node kinds, plan warnings and the --check report.
#include "routeViews.hpp"

#include <cmath>
#include <cstdio>

#include "calcs.hpp"
#include "lurov.hpp"
#include "timeModel.hpp"
#include "writeMission.hpp"
#include "wptList.hpp"

// Largest distance, meters, between the end of a split leg's step-by-step
// placement and the next waypoint of the file before a warning is given.
static const double PLACEMENT_WARN_METERS = 50.0;

// Two waypoints closer than this, meters, are at the same position (the
// same point may be written as longitude 180 and -180, or at a pole with
// any longitude).
static const double SAME_POSITION_METERS = 0.05;

// One letter per node of the finished route, in list order: KIND_LAUNCH,
// the kind each node of the file was appended with, KIND_INSERTED for the
// rest.
std::string nodeKinds(void)
{
    std::string kinds;
    size_t next = 0; // next file waypoint to meet along the list
    for (const node *n = headNodePtr; n != nullptr; n = n->nextPtr) {
        if (n == headNodePtr) {
            kinds += KIND_LAUNCH;
        } else if (next < fileNodes.size() && n == fileNodes[next]) {
            kinds += next < fileNodeKinds.size() ? fileNodeKinds[next] : KIND_WAYPOINT;
            next++;
        } else {
            kinds += KIND_INSERTED;
        }
    }
    return kinds;
}

const char *kindName(char kind)
{
    return kind == KIND_LAUNCH     ? "launch"
           : kind == KIND_INSERTED ? "inserted"
           : kind == KIND_TRANSIT  ? "transit"
           : kind == KIND_DETOUR   ? "detour"
                                   : "waypoint";
}

// Warns of two consecutive waypoints of the file at the same position,
// and of a split leg whose inserted waypoints, placed step by step along
// the leg's initial bearing and carried on for the last remainder, end
// more than PLACEMENT_WARN_METERS from the next waypoint of the file.
// Warnings never change a file.
void printWarnings(void)
{
    for (size_t i = 0; i + 1 < fileNodes.size(); i++) {
        const node *const from = fileNodes[i];
        const node *const to = fileNodes[i + 1];
        if (dist(from->Lat, from->Lon, to->Lat, to->Lon) < SAME_POSITION_METERS) {
            printf("*** WARNING: waypoints %d and %d are at the same position: a zero-length leg\n",
                   from->wptNumber, to->wptNumber);
            continue;
        }
        const node *const last = to->prevPtr; // last piece of the leg
        if (last == from)
            continue; // not split
        double endLat = 0.0;
        double endLon = 0.0;
        newLatLon(last->Lat, last->Lon, last->heading, last->legMeters, &endLat, &endLon);
        const double miss = dist(endLat, endLon, to->Lat, to->Lon);
        if (miss > PLACEMENT_WARN_METERS)
            printf("*** WARNING: the split leg from waypoint %d to waypoint %d ends %.1f m from "
                   "waypoint %d: its inserted waypoints follow the leg's initial bearing\n",
                   from->wptNumber, to->wptNumber, miss, to->wptNumber);
    }
}

// The dry run's report: one row per node from the launch waypoint to the
// last, then the totals and the mission timer a real run would set.
void printCheckReport(const std::string &kinds, const TimeModel *model)
{
    printf("\n wpt    latitude    longitude  heading     leg m     leg s       cum m       cum s  kind\n");
    double cumMeters = 0.0;
    double cumSecs = 0.0;
    size_t i = 0;
    for (const node *n = headNodePtr; n != nullptr; n = n->nextPtr, i++) {
        const char *const kind = kinds[i] == KIND_WAYPOINT ? "" : kindName(kinds[i]);
        printf("%4d %11.4f %12.4f %8.1f %9.1f %9.1f %11.1f %11.1f  %s\n", n->wptNumber, n->Lat,
               n->Lon, n->heading, n->legMeters, n->legSecs, cumMeters, cumSecs, kind);
        cumMeters += n->legMeters;
        cumSecs += n->legSecs;
    }
    const double missionTime = missionParams.missionTime;
    printf("\nSurvey line %.1f meters\n", missionParams.surveyLineMeters);
    printf("Mission time %.1f seconds (%.0f hours %d minutes), mission timer %d seconds\n",
           missionTime, wholeHours(missionTime), remainingMinutes(missionTime),
           missionTimerSecs(missionTime));
    printTimeReport(model);
}
