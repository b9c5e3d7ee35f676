// timeModel.hpp - a time model of the mission script as the vehicle flies
// it, and the warnings about what in the script the vehicle cannot fly.
//
// The mission timer is 120% of the mission time, which counts only the
// distance.  The script also makes the vehicle surface at every waypoint
// and wait for GPS fixes there and at the end.  buildTimeModel times every
// behaviour of the script from the script's own numbers, in the order the
// vehicle runs them, and finds where the timer would end the mission.
// printTimeWarnings warns of a timer shorter than the model and of other
// settings the script cannot fly; printTimeReport shows the model in the
// dry run's report.  The driver builds the model once, after route
// planning, and prints from it; nothing here changes an output file, the
// list or the parameters.
//
// The model assumes one GPS hit per second and, on a yoyo mission, that
// every ascent starts from missionYoyoMaxDepth, the deepest point of a
// yoyo leg (the worst case); every text that shows the model says so.
#ifndef TIMEMODEL_HPP
#define TIMEMODEL_HPP

#include <vector>

#include "plan/missionRules.hpp"

// The script's fixed lines that the model times (GETGPS_DURATION,
// SETPOINT_SECS, DESCEND_*, ASCEND_*, FINAL_FIX_SECS, GULPER_ARM_SECS) are
// in plan/missionRules.hpp, through which the writer prints them.
// Where the mission timer ends the mission, along the script as the
// vehicle runs it (see buildTimeModel).
constexpr int TIMER_COVERS = 0;         // the timer outlasts the modelled mission
constexpr int TIMER_ENDS_ARMING = 1;    // while the gulpers are armed, before the first dive
constexpr int TIMER_ENDS_SURFACING = 2; // in the GPS fix, setpoint or descent before the leg to a waypoint
constexpr int TIMER_ENDS_LEG = 3;       // on the leg to a waypoint
constexpr int TIMER_ENDS_ASCENT = 4;    // in the ascent at the end of the leg to a waypoint
constexpr int TIMER_ENDS_FINAL_FIX = 5; // in the final GPS fix of the mission's end

// The modelled mission, all times in seconds.  Waypoint k (1..waypoints)
// is the k-th node after the launch waypoint, which route planning numbers
// k and whose group of behaviours the script closes with the marker of
// number k; "the leg to waypoint k" is the leg that group flies, from
// waypoint k-1 (0, the launch waypoint, for k = 1).
struct TimeModel {
    int waypoints = 0;           // waypoint groups in the script, >= 1
    double transitSecs = 0.0;    // sum of legTransitSecs: the mission time up to rounding
    double fixSecs = 0.0;        // one surfacing's GPS fix: gpsHits at 1 hit/s, within 0..300
    double setpointSecs = 0.0;   // one surfacing's setpoint run, 30
    double descentSecs = 0.0;    // one descent to 5 m at 30 deg pitch, 1.5 m/s: about 6.667
    double ascentDepth = 0.0;    // depth every ascent starts from, meters: missionYoyoMaxDepth
                                 // on a yoyo mission, wayPointDepth otherwise
    double ascentSecs = 0.0;     // one ascent from ascentDepth to 2 m at 20 deg pitch, 1.5 m/s;
                                 // 0 when ascentDepth is 2 m or less
    double surfacingSecs = 0.0;  // fix + setpoint + descent + ascent, the same at every waypoint
    double finalFixSecs = 0.0;   // the final fix of 300 hits at the mission's end, 300
    double gulperSecs = 0.0;     // arming the gulpers: 5 when gulperMission is 1, else 0
    double totalSecs = 0.0;      // the whole modelled mission, summed along its timeline:
                                 // gulpers + waypoints x surfacing + transit + final fix
    int timerSecs = 0;           // the script's mission timer: missionTime x 1.2 truncated
    double minTimerSecs = 0.0;   // smallest whole-second timer covering totalSecs with the
                                 // same 20% margin: totalSecs x 1.2 rounded up
    int timerEnds = TIMER_COVERS; // where the timer ends the mission: a TIMER_* value
    int timerWaypoint = 0;       // the k of TIMER_ENDS_SURFACING, _LEG and _ASCENT, else 0
    double horizontalSpeed = 0.0; // missionSpeed x cos(diveAngle), m/s, > 0
    std::vector<double> legTransitSecs;  // [k-1]: legMeters of the leg to waypoint k over
                                         // horizontalSpeed
    std::vector<double> legDurationSecs; // [k-1]: the duration the script gives the waypoint
                                         // behaviour of that leg, as the vehicle reads it
    int shortLegs = 0;           // legs whose duration is shorter than their transit, >= 0
    int firstShortLeg = 0;       // k of the first of them, 0 when there is none
};

// Builds the model of the script that the writers would write from the
// finished route (headNodePtr, launch waypoint first, after every planning
// stage) and missionParams (totals included).  The vehicle runs the script
// from the bottom up: it arms the gulpers (when gulperMission is 1), then
// runs the group of waypoint 1, 2, ... n, each as GPS fix, setpoint,
// descent, the leg to the waypoint, ascent, and ends with the final fix.
// Each leg's transit is legMeters / (missionSpeed x cos(diveAngle)), the
// mission time's own speed; the fix takes gpsHits seconds, 0 for a
// gpsHits of 0 or less and 300 (the fix's duration, when it times out)
// for more than 300.  Returns 0 with *model filled, or 1 leaving *model
// untouched when the list holds no waypoint after the launch waypoint or
// missionTimeWritable(missionTime) is false (the driver has stopped such
// runs before).
int buildTimeModel(TimeModel *model);

// Prints, as "*** WARNING" lines on standard output, each of these that
// holds, in this order (nothing when none does):
//   gpsHits above the 300 hits a surfacing's fix collects at one hit per
//   second, saying whether abortOnTimeout then aborts the mission;
//   the commanded depth (missionYoyoMaxDepth on a yoyo mission,
//   wayPointDepth otherwise) at or deeper than abortDepth, or else at or
//   deeper than maxDepth;
//   on a yoyo mission, missionYoyoMinDepth at or deeper than
//   missionYoyoMaxDepth, and yoyoMinAltitude at or below abortAltitude;
//   legs whose waypoint duration is shorter than their modelled transit,
//   naming the first and how many;
//   a mission timer shorter than the modelled mission: both times, where
//   the timer ends the mission, the breakdown, the model's assumptions
//   and the smallest timer covering the model with a 20% margin (four
//   lines).
// model comes from buildTimeModel on the same route and parameters.
void printTimeWarnings(const TimeModel *model);

// Prints the model for the dry run's report, always four lines: the
// modelled mission time and its breakdown, one surfacing's parts, the
// model's assumptions, and the margin the mission timer leaves over the
// model (or how far short it falls and the timer that would cover it).
void printTimeReport(const TimeModel *model);

#endif
