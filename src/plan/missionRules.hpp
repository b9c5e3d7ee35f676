// missionRules.hpp - the facts of a mission that the planner, the time
// model, the checks and the script writer share, each written down once:
// the mission timer's rule, the horizontal speed on the dive, and the
// fixed numbers of the script's behaviours.
//
// The writer (writeMission.cpp) prints the fixed numbers through these
// constants, so the script, the time model and the sea-floor check cannot
// drift apart.  Times are seconds, depths meters, speeds m/s, angles
// degrees.
#ifndef MISSIONRULES_HPP
#define MISSIONRULES_HPP

// The script's fixed numbers, as its behaviours print them.
// A waypoint group's getgps: "duration       = 300;".  At one hit per
// second it collects at most this many hits.
constexpr int GETGPS_DURATION = 300;
// A waypoint group's setpoint: "duration     = 30;".
constexpr double SETPOINT_SECS = 30.0;
// A waypoint group's descend: "maxDepth        = 5;", "pitch           = -30;",
// "speed           = 1.5;".  The descent after each surfacing: the
// sea-floor check wants the floor below DESCEND_DEPTH + abortAltitude.
constexpr double DESCEND_DEPTH = 5.0;
constexpr double DESCEND_PITCH = 30.0; // printed with a minus sign: nose down
constexpr double DESCEND_SPEED = 1.5;
// A waypoint group's ascend: "endDepth         = 2;", "pitch            = 20;",
// "speed            = 1.5;".
constexpr double ASCEND_END_DEPTH = 2.0;
constexpr double ASCEND_PITCH = 20.0;
constexpr double ASCEND_SPEED = 1.5;
// A waypoint group's setpoint: "speed        = 1.5;".
constexpr double SETPOINT_SPEED = 1.5;
// The end-of-mission getgps: "minHits        = 300;" (within its 1800 s),
// at one hit per second.
constexpr double FINAL_FIX_SECS = 300.0;
// ArmTheGulper: "duration = 5;".
constexpr double GULPER_ARM_SECS = 5.0;

// The horizontal part, m/s, of the speed missionSpeed (m/s) on a dive at
// diveAngle degrees: missionSpeed * cos(diveAngle * MISSION_RAD_PER_DEG).
// The mission time is the route length over it, and the time model flies
// each leg at it.
double horizontalSpeed(double missionSpeed, double diveAngle);

// Whole hours of a mission time, seconds, truncated toward zero.
double wholeHours(double missionTime);
// Minutes left over after the whole hours, truncated.
int remainingMinutes(double missionTime);

// The mission timer's rule, the one place it is written down: the timer
// the script sets unless the operator sets one, 120% of a mission time,
// seconds, not yet truncated.  The time model also uses it for the
// smallest timer that covers its modelled mission with the same margin.
double timerRuleSecs(double missionTime);

// The script's "timeOut", whole seconds: missionParams.missionTimer when
// the operator set it (--missionTimer), else timerRuleSecs(missionTime)
// truncated toward zero.  missionTime must pass missionTimeWritable.
int missionTimerSecs(double missionTime);

// True when a mission time, seconds, can be written: finite, positive,
// and its 120% mission timer below 2^31 so that it fits a 32-bit signed
// integer.  The driver refuses a mission time for which it is false.
bool missionTimeWritable(double missionTime);

// The first timer, seconds, that the script cannot hold: 2^31.
constexpr double TIMER_SECS_LIMIT = 2147483648.0;

#endif
