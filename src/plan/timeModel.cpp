// timeModel.cpp - the time model of the mission script and the warnings
// about what in the script the vehicle cannot fly.
//
// The constants of the script's fixed lines are in timeModel.hpp, where
// a test holds them against the script the writers write.
#include "plan/timeModel.hpp"


#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "sys/messages.hpp"
#include "lurov.hpp"
#include "plan/missionRules.hpp"
#include "plan/wptList.hpp"
#include "geo/sphere.hpp"

// Degrees to radians as in the mission time.
static const double DEG_TO_RAD = MISSION_RAD_PER_DEG;

// A leg's duration counts as short only when the transit outlasts it by
// at least this much, seconds: half the 0.1 s the warning prints, so the
// two printed times always differ.  A leg of 3600 m at the speed that
// makes its transit 3600 s up to the rounding of cos(diveAngle) is no
// short leg.
static const double SHORT_LEG_MARGIN_SECS = 0.05;

static double scriptDuration(double legSecs);
static void warnGpsHits(void);
static void warnDepthEnvelope(int yoyo);
static void warnYoyoBand(void);
static void warnShortLegs(const TimeModel &m);
static void warnMissionTimer(const TimeModel &m, int yoyo);
static void printTimerBreakdown(const TimeModel &m, int yoyo);

int buildTimeModel(TimeModel *model)
{
    const MissionParams &mp = missionParams;
    if (headNodePtr == nullptr || headNodePtr->nextPtr == nullptr ||
        !missionTimeWritable(mp.missionTime))
        return 1;

    TimeModel m;
    m.horizontalSpeed = horizontalSpeed(mp.missionSpeed, mp.diveAngle);
    m.fixSecs = mp.gpsHits <= 0 ? 0.0
                : mp.gpsHits > GETGPS_DURATION ? GETGPS_DURATION
                : mp.gpsHits;
    m.setpointSecs = SETPOINT_SECS;
    m.descentSecs = DESCEND_DEPTH / (DESCEND_SPEED * sin(DESCEND_PITCH * DEG_TO_RAD));
    m.ascentDepth = mp.yoyoMission == 1 ? mp.missionYoyoMaxDepth : mp.wayPointDepth;
    m.ascentSecs = m.ascentDepth <= ASCEND_END_DEPTH ? 0.0
                   : (m.ascentDepth - ASCEND_END_DEPTH) / (ASCEND_SPEED * sin(ASCEND_PITCH * DEG_TO_RAD));
    m.surfacingSecs = m.fixSecs + m.setpointSecs + m.descentSecs + m.ascentSecs;
    m.finalFixSecs = FINAL_FIX_SECS;
    m.gulperSecs = mp.gulperMission == 1 ? GULPER_ARM_SECS : 0.0;
    // As the script writes it; missionTimeWritable keeps it within int.
    m.timerSecs = missionTimerSecs(mp.missionTime);
    const double timer = m.timerSecs;

    // The timeline, as the vehicle runs the script from its bottom up:
    // the launch footer is only comments; ArmTheGulper sits just above it
    // and runs first; then the group of waypoint 1 (written last of the
    // groups), 2, ... n (the final waypoint's group, written first).  A
    // group runs from its bottom up too: getgps, setpoint, descend, the
    // waypoint behaviour that flies the leg to its waypoint, ascend.  The
    // end-of-mission getgps above the final group runs last; the
    // missionTimer and depthEnvelope above it hold for the whole mission.
    // The timer ends the mission in the first phase it does not outlast.
    double t = m.gulperSecs;
    if (timer < t)
        m.timerEnds = TIMER_ENDS_ARMING;
    for (const node *n = headNodePtr->nextPtr; n != nullptr; n = n->nextPtr) {
        const node *const p = n->prevPtr; // the leg to n is stored on p
        const double transit = p->legMeters / m.horizontalSpeed;
        const double duration = scriptDuration(p->legSecs);
        m.waypoints++;
        m.legTransitSecs.push_back(transit);
        m.legDurationSecs.push_back(duration);
        m.transitSecs += transit;
        if (transit - duration >= SHORT_LEG_MARGIN_SECS) {
            if (m.shortLegs == 0)
                m.firstShortLeg = m.waypoints;
            m.shortLegs++;
        }
        const double phaseEnds[3] = {
            t + m.fixSecs + m.setpointSecs + m.descentSecs,
            t + m.fixSecs + m.setpointSecs + m.descentSecs + transit,
            t + m.fixSecs + m.setpointSecs + m.descentSecs + transit + m.ascentSecs,
        };
        const int phases[3] = {TIMER_ENDS_SURFACING, TIMER_ENDS_LEG, TIMER_ENDS_ASCENT};
        for (int i = 0; i < 3; i++) {
            if (m.timerEnds == TIMER_COVERS && timer < phaseEnds[i]) {
                m.timerEnds = phases[i];
                m.timerWaypoint = m.waypoints;
            }
        }
        t = phaseEnds[2];
    }
    t += m.finalFixSecs;
    if (m.timerEnds == TIMER_COVERS && timer < t)
        m.timerEnds = TIMER_ENDS_FINAL_FIX;
    m.totalSecs = t;
    m.minTimerSecs = ceil(timerRuleSecs(m.totalSecs));
    *model = m;
    return 0;
}

void printTimeWarnings(const TimeModel *model)
{
    const int yoyo = missionParams.yoyoMission == 1;
    warnGpsHits();
    warnDepthEnvelope(yoyo);
    if (yoyo)
        warnYoyoBand();
    warnShortLegs(*model);
    if (model->timerEnds != TIMER_COVERS)
        warnMissionTimer(*model, yoyo);
}

// gpsHits beyond what a surfacing's GPS fix collects.
static void warnGpsHits(void)
{
    const MissionParams &mp = missionParams;
    if (mp.gpsHits > GETGPS_DURATION) {
        if (mp.abortOnTimeout == 1)
            warn(measureFacts("GPS_HITS", mp.gpsHits, GETGPS_DURATION),
                 "gpsHits %d is more than a surfacing's GPS fix collects in its %d s "
                   "at one hit per second: with abortOnTimeout the vehicle aborts the mission at "
                   "its first surfacing\n", mp.gpsHits, GETGPS_DURATION);
        else
            warn(measureFacts("GPS_HITS", mp.gpsHits, GETGPS_DURATION),
                 "gpsHits %d is more than a surfacing's GPS fix collects in its %d s "
                   "at one hit per second: without abortOnTimeout every surfacing's fix times out "
                   "short of its hits\n", mp.gpsHits, GETGPS_DURATION);
    }
}

// The commanded depth (missionYoyoMaxDepth of a yoyo mission, else
// wayPointDepth) at or beyond abortDepth, or beyond maxDepth.
static void warnDepthEnvelope(int yoyo)
{
    const MissionParams &mp = missionParams;
    const double depth = yoyo ? mp.missionYoyoMaxDepth : mp.wayPointDepth;
    if (depth >= mp.abortDepth) {
        if (yoyo)
            warn(measureFacts("DEPTH_ABORT", depth, mp.abortDepth), "the commanded depth, missionYoyoMaxDepth %d m, is at or deeper "
                   "than the depth envelope's abortDepth %.1f m\n", mp.missionYoyoMaxDepth,
                   mp.abortDepth);
        else
            warn(measureFacts("DEPTH_ABORT", depth, mp.abortDepth), "the commanded depth, wayPointDepth %.1f m, is at or deeper than "
                   "the depth envelope's abortDepth %.1f m\n", mp.wayPointDepth, mp.abortDepth);
    } else if (depth > mp.maxDepth) {
        if (yoyo)
            warn(measureFacts("DEPTH_MAX", depth, mp.maxDepth), "the commanded depth, missionYoyoMaxDepth %d m, is deeper than "
                   "the depth envelope's maxDepth %.1f m\n", mp.missionYoyoMaxDepth,
                   mp.maxDepth);
        else
            warn(measureFacts("DEPTH_MAX", depth, mp.maxDepth), "the commanded depth, wayPointDepth %.1f m, is deeper than the "
                   "depth envelope's maxDepth %.1f m\n", mp.wayPointDepth, mp.maxDepth);
    }
}

// A yoyo mission's band empty or upside down, or its lowest turn at or
// below abortAltitude.
static void warnYoyoBand(void)
{
    const MissionParams &mp = missionParams;
    if (mp.missionYoyoMinDepth >= mp.missionYoyoMaxDepth)
        warn(measureFacts("YOYO_BAND", mp.missionYoyoMinDepth, mp.missionYoyoMaxDepth), "the yoyo band is empty or upside down: missionYoyoMinDepth %d m is at "
               "or deeper than missionYoyoMaxDepth %d m\n", mp.missionYoyoMinDepth,
               mp.missionYoyoMaxDepth);
    if (mp.yoyoMinAltitude <= mp.abortAltitude)
        warn(measureFacts("YOYO_ALTITUDE", mp.yoyoMinAltitude, mp.abortAltitude), "yoyoMinAltitude %d m is at or below the depth envelope's abortAltitude "
               "%.1f m: the vehicle reaches the abort altitude before a yoyo leg turns up\n",
               mp.yoyoMinAltitude, mp.abortAltitude);
}

// Legs whose waypoint duration is shorter than their modelled transit:
// the first named alone, or counted with it.
static void warnShortLegs(const TimeModel &m)
{
    if (m.shortLegs == 1) {
        const size_t k = static_cast<size_t>(m.firstShortLeg - 1);
        WarnFacts f = measureFacts("SHORT_LEG", m.legDurationSecs[k], m.legTransitSecs[k]);
        f.node = m.firstShortLeg;
        warn(f, "the leg to waypoint %d has a waypoint duration of %.1f s, shorter than "
               "its modelled transit of %.1f s at the horizontal speed of %.3f m/s: the behavior "
               "times out short of the waypoint\n", m.firstShortLeg, m.legDurationSecs[k],
               m.legTransitSecs[k], m.horizontalSpeed);
    } else if (m.shortLegs > 1) {
        const size_t k = static_cast<size_t>(m.firstShortLeg - 1);
        WarnFacts f = measureFacts("SHORT_LEGS", m.legDurationSecs[k], m.legTransitSecs[k]);
        f.node = m.firstShortLeg;
        warn(f, "%d legs have a waypoint duration shorter than their modelled transit "
               "at the horizontal speed of %.3f m/s, the first the leg to waypoint %d (duration "
               "%.1f s, transit %.1f s): their behaviors time out short of their waypoints\n",
               m.shortLegs, m.horizontalSpeed, m.firstShortLeg, m.legDurationSecs[k],
               m.legTransitSecs[k]);
    }
}

// A mission timer shorter than the modelled mission: where it ends the
// mission, then the modelled time's parts and the timer that would do.
static void warnMissionTimer(const TimeModel &m, int yoyo)
{
    WarnFacts timer = measureFacts("MISSION_TIMER", m.timerSecs, m.totalSecs);
    if (m.timerEnds != TIMER_ENDS_ARMING && m.timerEnds != TIMER_ENDS_FINAL_FIX)
        timer.node = m.timerWaypoint;
    switch (m.timerEnds) {
    case TIMER_ENDS_ARMING:
        warn(timer, "the mission timer of %d s is shorter than the modelled mission time of "
               "%.1f s: it ends the mission while the gulpers are armed, before the first dive\n",
               m.timerSecs, m.totalSecs);
        break;
    case TIMER_ENDS_SURFACING:
        warn(timer, "the mission timer of %d s is shorter than the modelled mission time of "
               "%.1f s: it ends the mission at the surfacing before the leg to waypoint %d\n",
               m.timerSecs, m.totalSecs, m.timerWaypoint);
        break;
    case TIMER_ENDS_LEG:
        warn(timer, "the mission timer of %d s is shorter than the modelled mission time of "
               "%.1f s: it ends the mission on the leg to waypoint %d\n",
               m.timerSecs, m.totalSecs, m.timerWaypoint);
        break;
    case TIMER_ENDS_ASCENT:
        warn(timer, "the mission timer of %d s is shorter than the modelled mission time of "
               "%.1f s: it ends the mission in the ascent at waypoint %d\n",
               m.timerSecs, m.totalSecs, m.timerWaypoint);
        break;
    default: // TIMER_ENDS_FINAL_FIX
        warn(timer, "the mission timer of %d s is shorter than the modelled mission time of "
               "%.1f s: it ends the mission in the final GPS fix\n", m.timerSecs, m.totalSecs);
        break;
    }
    printTimerBreakdown(m, yoyo);
}

// The continuation lines of the mission timer warning.
static void printTimerBreakdown(const TimeModel &m, int yoyo)
{
    const MissionParams &mp = missionParams;
    if (m.gulperSecs > 0.0)
        warnMore("    modelled time: transit %.1f s + surfacings %d x %.1f s + final fix %.1f s + "
               "arming the gulpers %.1f s\n", m.transitSecs, m.waypoints, m.surfacingSecs,
               m.finalFixSecs, m.gulperSecs);
    else
        warnMore("    modelled time: transit %.1f s + surfacings %d x %.1f s + final fix %.1f s\n",
               m.transitSecs, m.waypoints, m.surfacingSecs, m.finalFixSecs);
    if (yoyo)
        warnMore("    (one GPS hit per second; every ascent from missionYoyoMaxDepth %d m, the "
               "deepest point of a yoyo leg)\n", mp.missionYoyoMaxDepth);
    else
        warnMore("    (one GPS hit per second; every ascent from wayPointDepth %.1f m)\n",
               mp.wayPointDepth);
    warnMore("    a mission timer of at least %.0f s would cover it with the same 20%% margin\n",
           m.minTimerSecs);
}

void printTimeReport(const TimeModel *model)
{
    const MissionParams &mp = missionParams;
    const TimeModel &m = *model;

    if (m.gulperSecs > 0.0)
        printf("Modelled mission time %.1f seconds: transit %.1f + surfacings %d x %.1f + final fix "
               "%.1f + arming the gulpers %.1f\n", m.totalSecs, m.transitSecs, m.waypoints,
               m.surfacingSecs, m.finalFixSecs, m.gulperSecs);
    else
        printf("Modelled mission time %.1f seconds: transit %.1f + surfacings %d x %.1f + final fix "
               "%.1f\n", m.totalSecs, m.transitSecs, m.waypoints, m.surfacingSecs,
               m.finalFixSecs);
    printf("Each surfacing: GPS fix %.1f + setpoint %.1f + descent to 5 m %.1f + ascent to 2 m "
           "%.1f seconds\n", m.fixSecs, m.setpointSecs, m.descentSecs, m.ascentSecs);
    if (mp.yoyoMission == 1)
        printf("Model: one GPS hit per second; every ascent from missionYoyoMaxDepth %d m, the "
               "deepest point of a yoyo leg\n", mp.missionYoyoMaxDepth);
    else
        printf("Model: one GPS hit per second; every ascent from wayPointDepth %.1f m\n",
               mp.wayPointDepth);
    const double margin = m.timerSecs - m.totalSecs;
    if (m.timerEnds == TIMER_COVERS)
        printf("Mission timer %d seconds leaves a margin of %.1f seconds (%.1f%%) over the modelled "
               "mission time\n", m.timerSecs, margin, margin / m.totalSecs * 100.0);
    else
        printf("Mission timer %d seconds is %.1f seconds (%.1f%%) short of the modelled mission "
               "time: at least %.0f seconds would cover it with a 20%% margin\n", m.timerSecs,
               -margin, -margin / m.totalSecs * 100.0, m.minTimerSecs);
}

// The duration of a leg's waypoint behaviour as the vehicle reads it from
// the script: the leg time rounded to the nearest second, halves to even,
// on a yoyo mission ("duration      = %d;"), the leg time printed with
// one decimal otherwise ("duration      = %.1f;").
static double scriptDuration(double legSecs)
{
    if (missionParams.yoyoMission == 1)
        return rint(legSecs);
    char text[400]; // "%.1f" of any double fits
    snprintf(text, sizeof text, "%.1f", legSecs);
    return strtod(text, nullptr);
}
