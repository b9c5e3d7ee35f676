// routeViews.cpp - node kinds, plan warnings and the --check report.
#include "plan/routeViews.hpp"

#include <cmath>
#include <cstdio>

#include "sys/messages.hpp"
#include "geo/calcs.hpp"
#include "lurov.hpp"
#include "plan/timeModel.hpp"
#include "plan/missionRules.hpp"
#include "plan/wptList.hpp"

// Largest distance, meters, between the end of a split leg's step-by-step
// placement and the next waypoint of the file before a warning is given.
static const double PLACEMENT_WARN_METERS = 50.0;

// Warnings of one kind named one by one, at most; a line then says how
// many more there are.
static const long WARN_LIST_MOST = 10;

// Two waypoints closer than this, meters, are at the same position (the
// same point may be written as longitude 180 and -180, or at a pole with
// any longitude).
static const double SAME_POSITION_METERS = 0.05;

// Warns of two consecutive waypoints of the file at the same position,
// and of a split leg whose inserted waypoints, placed step by step along
// the leg's initial bearing and carried on for the last remainder, end
// more than PLACEMENT_WARN_METERS from the next waypoint of the file:
// WARN_LIST_MOST of each, then one line with how many more.  Warnings
// never change a file.
void printWarnings(void)
{
    long same = 0;
    long split = 0;
    for (size_t i = 0; i + 1 < fileNodes.size(); i++) {
        const node *const from = fileNodes[i];
        const node *const to = fileNodes[i + 1];
        if (dist(from->Lat, from->Lon, to->Lat, to->Lon) < SAME_POSITION_METERS) {
            if (++same <= WARN_LIST_MOST)
                warn(legFacts("SAME_POSITION", from->wptNumber, to->wptNumber),
                     "waypoints %d and %d are at the same position: a zero-length leg\n",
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
        if (miss > PLACEMENT_WARN_METERS && ++split <= WARN_LIST_MOST) {
            WarnFacts facts = legFacts("SPLIT_LEG_MISS", from->wptNumber, to->wptNumber);
            facts.value = miss;
            facts.limit = PLACEMENT_WARN_METERS;
            facts.hasMeasure = true;
            warn(facts,
                 "the split leg from waypoint %d to waypoint %d ends %.1f m from "
                   "waypoint %d: its inserted waypoints follow the leg's initial bearing\n",
                   from->wptNumber, to->wptNumber, miss, to->wptNumber);
        }
    }
    if (same > WARN_LIST_MOST)
        warn(warnFacts("SAME_POSITION_MORE"), "%ld more pairs of consecutive waypoints are at the same position\n",
             same - WARN_LIST_MOST);
    if (split > WARN_LIST_MOST)
        warn(warnFacts("SPLIT_LEG_MISS_MORE"),
             "%ld more split legs end more than %.0f m from their next waypoint: their inserted "
             "waypoints follow the legs' initial bearings\n", split - WARN_LIST_MOST, PLACEMENT_WARN_METERS);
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
