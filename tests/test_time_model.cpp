// Unit tests of the time model of the mission script: the parts of one
// surfacing, the modelled mission time, where the mission timer ends the
// mission, and the warnings and report lines printed from the model.
//
// Hand-worked constants used in the comments below:
//   descent  5 / (1.5 sin 30)           = 5 / 0.75      = 6.667 s
//   ascent   (D - 2) / (1.5 sin 20)     = (D - 2) / 0.513030 s; from 90 m 171.530 s
//   horizontal speed 1.5 cos 30         = 1.299038 m/s (the defaults)
//   every route starts with the 500 m launch leg; the timer is the
//   mission time x 1.2 truncated.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "lurov.hpp"
#include "run_lurov.hpp"
#include "plan/timeModel.hpp"
#include "plan/wptList.hpp"

namespace {

using TimeModelTest = RunStateTest;

// Plans a route as a run does over file waypoints whose legs are then
// given the lengths fileLegs (meters): launch leg 500 m, then these.
void planLegs(const std::vector<double> &fileLegs)
{
    for (size_t i = 0; i <= fileLegs.size(); ++i)
        insertLatLonEnd(36.80 + 0.05 * i, -121.80 + 0.03 * i * i);
    computeLegs();
    node *n = headNodePtr;
    for (double legMeters : fileLegs) {
        n->legMeters = legMeters;
        n = n->nextPtr;
    }
    EXPECT_EQ(planComputedLegs(), PLAN_OK);
}

TimeModel buildOrFail()
{
    TimeModel m;
    EXPECT_EQ(buildTimeModel(&m), 0);
    return m;
}

std::string capturedWarnings(const TimeModel &m)
{
    testing::internal::CaptureStdout();
    printTimeWarnings(&m);
    return testing::internal::GetCapturedStdout();
}

std::string capturedReport(const TimeModel &m)
{
    testing::internal::CaptureStdout();
    printTimeReport(&m);
    return testing::internal::GetCapturedStdout();
}

// The line of the output holding the timer warning, "" when none.
std::string timerLine(const std::string &out)
{
    const size_t at = out.find("*** WARNING: the mission timer");
    if (at == std::string::npos)
        return "";
    return out.substr(at, out.find('\n', at) + 1 - at);
}

void setDefaults(MissionParams &) {}

// Plain mission (not yoyo), gulpers off, 1 m/s level: the transit of a
// leg is its length.
void plainLevel(MissionParams &p)
{
    p.yoyoMission = 0;
    p.gulperMission = 0;
    p.missionSpeed = 1.0;
    p.diveAngle = 0.0;
}

struct ModelCase {
    const char *what;
    void (*setup)(MissionParams &);
    std::vector<double> fileLegs;
    int waypoints;
    double transit, surfacing, total;
    int timer;
    int timerEnds, timerWaypoint;
    double minTimer;
    const char *timerWarning; // first line of the timer warning, "" when it covers
};

const std::vector<ModelCase> modelCases = {
    // 500 + 5 x 702.7 = 4013.5 m; transit 4013.5 / 1.299038 = 3089.59 s
    // (the mission time), timer int(3707.51) = 3707.  Surfacing 30 + 30 +
    // 6.667 + 171.530 = 238.197 s; total 5 + 6 x 238.197 + 3089.59 + 300 =
    // 4823.77 s.  The ascent at waypoint 5 runs from 5 + 5 x 66.667 +
    // 4 x 171.530 + 3310.8 / 1.299038 = 3573.1 s to 3744.6 s: the timer
    // ends it.  ceil(4823.77 x 1.2 = 5788.53) = 5789.
    {"the launch leg and five of 702.7 m at the defaults", setDefaults, {702.7, 702.7, 702.7, 702.7, 702.7},
     6, 3089.5937, 238.1965, 4823.7729, 3707, TIMER_ENDS_ASCENT, 5, 5789,
     "*** WARNING: the mission timer of 3707 s is shorter than the modelled mission time of "
     "4823.8 s: it ends the mission in the ascent at waypoint 5\n"},
    // The same without the 5 s of arming: total 4818.77 s; the ascent at
    // waypoint 5 runs from 3568.1 to 3739.6 s; ceil(5782.53) = 5783.
    {"the launch leg and five of 702.7 m, gulpers off",
     [](MissionParams &p) { p.gulperMission = 0; }, {702.7, 702.7, 702.7, 702.7, 702.7},
     6, 3089.5937, 238.1965, 4818.7729, 3707, TIMER_ENDS_ASCENT, 5, 5783,
     "*** WARNING: the mission timer of 3707 s is shorter than the modelled mission time of "
     "4818.8 s: it ends the mission in the ascent at waypoint 5\n"},
    // 500 + 6 x 1000 = 6500 m; transit 5003.70 s; timer int(6004.44) = 6004.
    // Total 5 + 7 x 238.197 + 5003.70 + 300 = 6976.08 s.  The leg to
    // waypoint 7 runs from 5 + 7 x 66.667 + 6 x 171.530 + 5500 / 1.299038 =
    // 5734.7 s to 6504.5 s.  ceil(8371.29) = 8372.
    {"six 1 km legs at the defaults: on the leg to the last waypoint", setDefaults,
     {1000, 1000, 1000, 1000, 1000, 1000},
     7, 5003.7023, 238.1965, 6976.0780, 6004, TIMER_ENDS_LEG, 7, 8372,
     "*** WARNING: the mission timer of 6004 s is shorter than the modelled mission time of "
     "6976.1 s: it ends the mission on the leg to waypoint 7\n"},
    // Transit 500 + 1000 = 1500 s, timer 1800.  Ascent from 2 m: 0.
    // Surfacing 31 + 30 + 6.667 = 67.667 s; the final fix starts at
    // 2 x 67.667 + 1500 = 1635.3 s and ends at 1935.3 s, the total.
    // ceil(2322.4) = 2323.
    {"plain at 2 m, gulpers off: in the final fix",
     [](MissionParams &p) { plainLevel(p); p.wayPointDepth = 2.0; p.gpsHits = 31; }, {1000},
     2, 1500.0, 67.6667, 1935.3333, 1800, TIMER_ENDS_FINAL_FIX, 0, 2323,
     "*** WARNING: the mission timer of 1800 s is shorter than the modelled mission time of "
     "1935.3 s: it ends the mission in the final GPS fix\n"},
    // Transit 500 + 3600 + 3600 = 7700 s, timer 9240.  Ascent from 1.5 m:
    // 0.  Total 5 + 3 x 67.667 + 7700 + 300 = 8208.0 s: covered.
    // ceil(9849.6) = 9850.
    {"plain at 1.5 m, gulpers on: long legs are covered",
     [](MissionParams &p) {
         plainLevel(p); p.gulperMission = 1; p.wayPointDepth = 1.5; p.gpsHits = 31;
     },
     {3600, 3600}, 3, 7700.0, 67.6667, 8208.0, 9240, TIMER_COVERS, 0, 9850, ""},
    // Transit 500 + 300 = 800 s, timer 960.  Surfacing 299 + 30 + 6.667 =
    // 335.667 s.  Waypoint 1's surfacing ends at 335.7 s, its leg at
    // 835.7 s, waypoint 2's surfacing at 1171.3 s: the timer ends it.
    // Total 2 x 335.667 + 800 + 300 = 1771.33 s; ceil(2125.6) = 2126.
    {"plain at 2 m: at the surfacing before the leg to waypoint 2",
     [](MissionParams &p) { plainLevel(p); p.wayPointDepth = 2.0; p.gpsHits = 299; }, {300},
     2, 800.0, 335.6667, 1771.3333, 960, TIMER_ENDS_SURFACING, 2, 2126,
     "*** WARNING: the mission timer of 960 s is shorter than the modelled mission time of "
     "1771.3 s: it ends the mission at the surfacing before the leg to waypoint 2\n"},
    // One waypoint at 1000 m/s: transit 500 / 866.03 = 0.577 s, timer 0,
    // within the 5 s of arming.  Total 5 + 238.197 + 0.577 + 300 = 543.77 s;
    // ceil(652.53) = 653.
    {"a timer of 0 s ends the mission while arming the gulpers",
     [](MissionParams &p) { p.missionSpeed = 1000.0; }, {},
     1, 0.5774, 238.1965, 543.7739, 0, TIMER_ENDS_ARMING, 0, 653,
     "*** WARNING: the mission timer of 0 s is shorter than the modelled mission time of "
     "543.8 s: it ends the mission while the gulpers are armed, before the first dive\n"},
    // The same without gulpers: the timer of 0 s ends waypoint 1's first
    // surfacing.  Total 538.77 s; ceil(646.53) = 647.
    {"a timer of 0 s without gulpers ends the first surfacing",
     [](MissionParams &p) { p.missionSpeed = 1000.0; p.gulperMission = 0; }, {},
     1, 0.5774, 238.1965, 538.7739, 0, TIMER_ENDS_SURFACING, 1, 647,
     "*** WARNING: the mission timer of 0 s is shorter than the modelled mission time of "
     "538.8 s: it ends the mission at the surfacing before the leg to waypoint 1\n"},
};

TEST_F(TimeModelTest, ModelledMissionAndWhereTheTimerEndsIt)
{
    for (const ModelCase &c : modelCases) {
        SCOPED_TRACE(c.what);
        resetRunState();
        c.setup(missionParams);
        planLegs(c.fileLegs);
        const TimeModel m = buildOrFail();
        EXPECT_EQ(m.waypoints, c.waypoints);
        EXPECT_NEAR(m.transitSecs, c.transit, 1e-4);
        EXPECT_NEAR(m.transitSecs, missionParams.missionTime, 1e-9);
        EXPECT_NEAR(m.surfacingSecs, c.surfacing, 1e-4);
        EXPECT_NEAR(m.totalSecs, c.total, 1e-4);
        EXPECT_NEAR(m.totalSecs,
                    m.gulperSecs + m.waypoints * m.surfacingSecs + m.transitSecs + m.finalFixSecs,
                    1e-6);
        EXPECT_EQ(m.timerSecs, c.timer);
        EXPECT_EQ(m.timerEnds, c.timerEnds);
        EXPECT_EQ(m.timerWaypoint, c.timerWaypoint);
        EXPECT_EQ(m.minTimerSecs, c.minTimer);
        EXPECT_EQ(timerLine(capturedWarnings(m)), c.timerWarning);
    }
}

struct PartsCase {
    const char *what;
    void (*setup)(MissionParams &);
    double fix, ascentDepth, ascent, gulpers;
};

const std::vector<PartsCase> partsCases = {
    {"defaults: 30 hits, ascent from missionYoyoMaxDepth 90", setDefaults, 30, 90, 171.5299, 5},
    {"gpsHits 300 takes the whole fix", [](MissionParams &p) { p.gpsHits = 300; },
     300, 90, 171.5299, 5},
    {"gpsHits 301 times out after 300 s", [](MissionParams &p) { p.gpsHits = 301; },
     300, 90, 171.5299, 5},
    {"gpsHits 0 needs no time", [](MissionParams &p) { p.gpsHits = 0; }, 0, 90, 171.5299, 5},
    {"gpsHits -5 needs no time", [](MissionParams &p) { p.gpsHits = -5; }, 0, 90, 171.5299, 5},
    // (2.5 - 2) / 0.513030 = 0.97460 s
    {"plain at 2.5 m", [](MissionParams &p) { p.yoyoMission = 0; p.wayPointDepth = 2.5; },
     30, 2.5, 0.97460, 5},
    {"plain at 2 m: no ascent", [](MissionParams &p) { p.yoyoMission = 0; p.wayPointDepth = 2.0; },
     30, 2.0, 0.0, 5},
    {"plain at 1.5 m: no ascent",
     [](MissionParams &p) { p.yoyoMission = 0; p.wayPointDepth = 1.5; }, 30, 1.5, 0.0, 5},
    // (50 - 2) / 0.513030 = 93.5618 s
    {"yoyoMission 2 is a plain mission at wayPointDepth 50",
     [](MissionParams &p) { p.yoyoMission = 2; }, 30, 50, 93.5618, 5},
    // (20 - 2) / 0.513030 = 35.0857 s; wayPointDepth plays no part
    {"yoyo to 20 m", [](MissionParams &p) { p.missionYoyoMaxDepth = 20; p.wayPointDepth = 500; },
     30, 20, 35.0857, 5},
    {"gulperMission 0: no arming", [](MissionParams &p) { p.gulperMission = 0; },
     30, 90, 171.5299, 0},
    {"gulperMission 2 counts as not set", [](MissionParams &p) { p.gulperMission = 2; },
     30, 90, 171.5299, 0},
};

TEST_F(TimeModelTest, PartsOfASurfacing)
{
    for (const PartsCase &c : partsCases) {
        SCOPED_TRACE(c.what);
        resetRunState();
        c.setup(missionParams);
        planLegs({1000});
        const TimeModel m = buildOrFail();
        EXPECT_EQ(m.fixSecs, c.fix);
        EXPECT_EQ(m.setpointSecs, 30.0);
        EXPECT_NEAR(m.descentSecs, 20.0 / 3.0, 1e-9);
        EXPECT_EQ(m.ascentDepth, c.ascentDepth);
        EXPECT_NEAR(m.ascentSecs, c.ascent, 1e-4);
        EXPECT_NEAR(m.surfacingSecs, c.fix + 30.0 + 20.0 / 3.0 + c.ascent, 1e-4);
        EXPECT_EQ(m.finalFixSecs, 300.0);
        EXPECT_EQ(m.gulperSecs, c.gulpers);
    }
}

// The duration a leg's behaviour gets is what the script prints: "%.1f"
// of the leg time on a plain mission, the nearest second (halves to even)
// on a yoyo mission.  At 1 m/s level a leg's transit is its length.
struct LegCase {
    const char *what;
    int yoyo;
    std::vector<double> fileLegs;
    std::vector<double> durations; // legs to waypoints 1, 2, ...
    int shortLegs, firstShortLeg;
};

// A duration is short only when the transit outlasts it by 0.05 s or more.
const std::vector<LegCase> legCases = {
    // "%.1f" of 1000.25 (exact in binary) is 1000.2, which the double
    // 1000.2000000000000455 holds: 0.04999999999995 s below the transit,
    // under the margin (the warning would print both as 1000.2).  On a
    // plain mission the duration is the transit to the tenth, so no leg is
    // short.
    {"plain: 1000.25 prints as 1000.2", 0, {1000.25, 2000}, {650.0, 1000.2, 2000.0}, 0, 0},
    {"plain: 1000.4 prints whole", 0, {1000.4, 2000}, {650.0, 1000.4, 2000.0}, 0, 0},
    // rint: 1000.25 -> 1000, 1000.5 -> 1000 (even), 1001.5 -> 1002; the
    // first two are 0.25 and 0.5 s short.
    {"yoyo: rounded to the second", 1, {1000.25, 1000.5, 1001.5}, {650, 1000, 1000, 1002}, 2, 2},
    // 1000.04 and 1000.06 both run 1000 s: 0.04 s short is under the
    // margin, 0.06 s is over it.
    {"yoyo: the 0.05 s margin", 1, {1000.04, 1000.06}, {650, 1000, 1000}, 1, 3},
};

TEST_F(TimeModelTest, LegDurationsAsTheScriptGivesThem)
{
    for (const LegCase &c : legCases) {
        SCOPED_TRACE(c.what);
        resetRunState();
        plainLevel(missionParams);
        missionParams.yoyoMission = c.yoyo;
        planLegs(c.fileLegs);
        const TimeModel m = buildOrFail();
        ASSERT_EQ(m.legDurationSecs.size(), c.durations.size());
        ASSERT_EQ(m.legTransitSecs.size(), c.durations.size());
        EXPECT_EQ(m.legTransitSecs[0], 500.0);
        for (size_t k = 0; k < c.durations.size(); ++k) {
            EXPECT_EQ(m.legDurationSecs[k], c.durations[k]) << "leg to waypoint " << k + 1;
            if (k > 0) {
                EXPECT_EQ(m.legTransitSecs[k], c.fileLegs[k - 1]) << "leg to waypoint " << k + 1;
            }
        }
        EXPECT_EQ(m.shortLegs, c.shortLegs);
        EXPECT_EQ(m.firstShortLeg, c.firstShortLeg);
    }
}

// Warnings at their boundaries.  Each row starts from a mission that
// gives no warning: the defaults with missionYoyoMaxDepth 80 (below
// maxDepth 90), one 100 km leg (maxLegMeters 1000 km) so that the timer
// covers the surfacings many times over.
struct WarningCase {
    const char *what;
    void (*setup)(MissionParams &);
    std::vector<double> fileLegs;
    const char *expected;
};

void quietBase(MissionParams &p)
{
    p.missionYoyoMaxDepth = 80;
    p.maxLegMeters = 1000000.0;
}

const std::vector<WarningCase> warningCases = {
    {"the quiet base", [](MissionParams &) {}, {100000}, ""},
    {"gpsHits 300 is collected", [](MissionParams &p) { p.gpsHits = 300; }, {100000}, ""},
    {"gpsHits 301 with abortOnTimeout", [](MissionParams &p) { p.gpsHits = 301; }, {100000},
     "*** WARNING: gpsHits 301 is more than a surfacing's GPS fix collects in its 300 s at one "
     "hit per second: with abortOnTimeout the vehicle aborts the mission at its first "
     "surfacing\n"},
    {"gpsHits 301 without abortOnTimeout",
     [](MissionParams &p) { p.gpsHits = 301; p.abortOnTimeout = 0; }, {100000},
     "*** WARNING: gpsHits 301 is more than a surfacing's GPS fix collects in its 300 s at one "
     "hit per second: without abortOnTimeout every surfacing's fix times out short of its "
     "hits\n"},
    {"yoyo depth 89 above maxDepth 90", [](MissionParams &p) { p.missionYoyoMaxDepth = 89; },
     {100000}, ""},
    {"yoyo depth 90 at maxDepth 90: the defaults' own pairing, no warning",
     [](MissionParams &p) { p.missionYoyoMaxDepth = 90; }, {100000}, ""},
    {"yoyo depth 91 below maxDepth 90", [](MissionParams &p) { p.missionYoyoMaxDepth = 91; },
     {100000},
     "*** WARNING: the commanded depth, missionYoyoMaxDepth 91 m, is deeper than the depth "
     "envelope's maxDepth 90.0 m\n"},
    {"yoyo depth 100 at abortDepth 100: one warning, the abort",
     [](MissionParams &p) { p.missionYoyoMaxDepth = 100; }, {100000},
     "*** WARNING: the commanded depth, missionYoyoMaxDepth 100 m, is at or deeper than the "
     "depth envelope's abortDepth 100.0 m\n"},
    {"plain depth 89.9 above maxDepth 90",
     [](MissionParams &p) { p.yoyoMission = 0; p.wayPointDepth = 89.9; }, {100000}, ""},
    {"plain depth 90 at maxDepth 90: no warning",
     [](MissionParams &p) { p.yoyoMission = 0; p.wayPointDepth = 90.0; }, {100000}, ""},
    {"plain depth 90.1 below maxDepth 90",
     [](MissionParams &p) { p.yoyoMission = 0; p.wayPointDepth = 90.1; }, {100000},
     "*** WARNING: the commanded depth, wayPointDepth 90.1 m, is deeper than the depth "
     "envelope's maxDepth 90.0 m\n"},
    {"plain depth 100 at abortDepth 100",
     [](MissionParams &p) { p.yoyoMission = 0; p.wayPointDepth = 100.0; }, {100000},
     "*** WARNING: the commanded depth, wayPointDepth 100.0 m, is at or deeper than the depth "
     "envelope's abortDepth 100.0 m\n"},
    {"plain mission ignores the yoyo depth",
     [](MissionParams &p) { p.yoyoMission = 0; p.missionYoyoMaxDepth = 200; }, {100000}, ""},
    {"yoyo band 79..80", [](MissionParams &p) { p.missionYoyoMinDepth = 79; }, {100000}, ""},
    {"yoyo band 80..80 is empty", [](MissionParams &p) { p.missionYoyoMinDepth = 80; }, {100000},
     "*** WARNING: the yoyo band is empty or upside down: missionYoyoMinDepth 80 m is at or "
     "deeper than missionYoyoMaxDepth 80 m\n"},
    {"plain mission ignores the yoyo band",
     [](MissionParams &p) { p.yoyoMission = 0; p.missionYoyoMinDepth = 85; }, {100000}, ""},
    {"yoyoMinAltitude 3 above abortAltitude 2.9",
     [](MissionParams &p) { p.yoyoMinAltitude = 3; p.abortAltitude = 2.9; }, {100000}, ""},
    {"yoyoMinAltitude 3 at abortAltitude 3",
     [](MissionParams &p) { p.yoyoMinAltitude = 3; p.abortAltitude = 3.0; }, {100000},
     "*** WARNING: yoyoMinAltitude 3 m is at or below the depth envelope's abortAltitude 3.0 m: "
     "the vehicle reaches the abort altitude before a yoyo leg turns up\n"},
    {"plain mission ignores yoyoMinAltitude",
     [](MissionParams &p) { p.yoyoMission = 0; p.yoyoMinAltitude = 1; }, {100000}, ""},
    // 1 m/s level: transit 100000 s, duration 100000.0: not shorter.  The
    // launch leg has 650 s for 500 s.
    {"plain duration equal to its transit", plainLevel, {100000}, ""},
    // 0.999 m/s: transit 100000 / 0.999 = 100100.1 s; launch 500.5 s < 650.
    {"one leg shorter at 0.999 m/s",
     [](MissionParams &p) { plainLevel(p); p.missionSpeed = 0.999; }, {100000},
     "*** WARNING: the leg to waypoint 2 has a waypoint duration of 100000.0 s, shorter than its "
     "modelled transit of 100100.1 s at the horizontal speed of 0.999 m/s: the behavior times "
     "out short of the waypoint\n"},
    {"three legs shorter at 0.999 m/s",
     [](MissionParams &p) { plainLevel(p); p.missionSpeed = 0.999; }, {100000, 100000, 100000},
     "*** WARNING: 3 legs have a waypoint duration shorter than their modelled transit at the "
     "horizontal speed of 0.999 m/s, the first the leg to waypoint 2 (duration 100000.0 s, "
     "transit 100100.1 s): their behaviors time out short of their waypoints\n"},
    // Yoyo prints rint(100000.4) = 100000 for a transit of 100000.4 s.
    {"yoyo duration rounded below its transit",
     [](MissionParams &p) { quietBase(p); p.missionSpeed = 1.0; p.diveAngle = 0.0; },
     {100000.4},
     "*** WARNING: the leg to waypoint 2 has a waypoint duration of 100000.0 s, shorter than its "
     "modelled transit of 100000.4 s at the horizontal speed of 1.000 m/s: the behavior times "
     "out short of the waypoint\n"},
    // 30 deg at 1.5 m/s is 1.299 m/s horizontally: every duration is long enough.
    {"the default speeds leave every leg its time", [](MissionParams &) {}, {100000, 3600, 10},
     ""},
};

TEST_F(TimeModelTest, WarningsAtTheirBoundaries)
{
    for (const WarningCase &c : warningCases) {
        SCOPED_TRACE(c.what);
        resetRunState();
        quietBase(missionParams);
        c.setup(missionParams);
        planLegs(c.fileLegs);
        const TimeModel m = buildOrFail();
        EXPECT_EQ(capturedWarnings(m), c.expected);
    }
}

// The launch leg and five legs of 702.7 m at the defaults: the timer
// ends the mission in an ascent, and every line of the warning is
// printed.  Numbers from the first row of modelCases: total 4823.77 s, timer 3707 s, transit
// 3089.59 s, surfacing 238.197 s (fix 30, setpoint 30, descent 6.667,
// ascent 171.530); short by 4823.77 - 3707 = 1116.77 s, 23.15% of the
// total.  missionYoyoMaxDepth 90 at maxDepth 90 gives no depth warning.
TEST_F(TimeModelTest, TimerEndingAnAscentPrintsEveryLine)
{
    planLegs({702.7, 702.7, 702.7, 702.7, 702.7});
    const TimeModel m = buildOrFail();
    EXPECT_EQ(capturedWarnings(m),
              "*** WARNING: the mission timer of 3707 s is shorter than the modelled mission time "
              "of 4823.8 s: it ends the mission in the ascent at waypoint 5\n"
              "    modelled time: transit 3089.6 s + surfacings 6 x 238.2 s + final fix 300.0 s + "
              "arming the gulpers 5.0 s\n"
              "    (one GPS hit per second; every ascent from missionYoyoMaxDepth 90 m, the "
              "deepest point of a yoyo leg)\n"
              "    a mission timer of at least 5789 s would cover it with the same 20% margin\n");
    EXPECT_EQ(capturedReport(m),
              "Modelled mission time 4823.8 seconds: transit 3089.6 + surfacings 6 x 238.2 + "
              "final fix 300.0 + arming the gulpers 5.0\n"
              "Each surfacing: GPS fix 30.0 + setpoint 30.0 + descent to 5 m 6.7 + ascent to 2 m "
              "171.5 seconds\n"
              "Model: one GPS hit per second; every ascent from missionYoyoMaxDepth 90 m, the "
              "deepest point of a yoyo leg\n"
              "Mission timer 3707 seconds is 1116.8 seconds (23.2%) short of the modelled "
              "mission time: at least 5789 seconds would cover it with a 20% margin\n");
}

// A plain mission without gulpers: the breakdown and the assumption take
// their plain forms.  Row "plain at 2 m, gulpers off" of modelCases: total
// 1935.33 s, transit 1500, surfacing 67.667 (31 + 30 + 6.667 + 0), timer
// 1800, short by 135.33 s = 6.99%; ceil(2322.4) = 2323.
TEST_F(TimeModelTest, PlainMissionWithoutGulpersPrintsPlainForms)
{
    plainLevel(missionParams);
    missionParams.wayPointDepth = 2.0;
    missionParams.gpsHits = 31;
    planLegs({1000});
    const TimeModel m = buildOrFail();
    EXPECT_EQ(capturedWarnings(m),
              "*** WARNING: the mission timer of 1800 s is shorter than the modelled mission time "
              "of 1935.3 s: it ends the mission in the final GPS fix\n"
              "    modelled time: transit 1500.0 s + surfacings 2 x 67.7 s + final fix 300.0 s\n"
              "    (one GPS hit per second; every ascent from wayPointDepth 2.0 m)\n"
              "    a mission timer of at least 2323 s would cover it with the same 20% margin\n");
    EXPECT_EQ(capturedReport(m),
              "Modelled mission time 1935.3 seconds: transit 1500.0 + surfacings 2 x 67.7 + "
              "final fix 300.0\n"
              "Each surfacing: GPS fix 31.0 + setpoint 30.0 + descent to 5 m 6.7 + ascent to 2 m "
              "0.0 seconds\n"
              "Model: one GPS hit per second; every ascent from wayPointDepth 2.0 m\n"
              "Mission timer 1800 seconds is 135.3 seconds (7.0%) short of the modelled mission "
              "time: at least 2323 seconds would cover it with a 20% margin\n");
}

// A covered mission: no warning, and the report shows the margin.  Row
// "plain at 1.5 m, gulpers on" of modelCases: total 5 + 3 x 67.667 + 7700 +
// 300 = 8208.0 s, timer 9240: margin 1032.0 s, 12.57% of the total.
TEST_F(TimeModelTest, CoveredMissionReportsItsMargin)
{
    plainLevel(missionParams);
    missionParams.gulperMission = 1;
    missionParams.wayPointDepth = 1.5;
    missionParams.gpsHits = 31;
    planLegs({3600, 3600});
    const TimeModel m = buildOrFail();
    EXPECT_EQ(capturedWarnings(m), "");
    EXPECT_EQ(capturedReport(m),
              "Modelled mission time 8208.0 seconds: transit 7700.0 + surfacings 3 x 67.7 + "
              "final fix 300.0 + arming the gulpers 5.0\n"
              "Each surfacing: GPS fix 31.0 + setpoint 30.0 + descent to 5 m 6.7 + ascent to 2 m "
              "0.0 seconds\n"
              "Model: one GPS hit per second; every ascent from wayPointDepth 1.5 m\n"
              "Mission timer 9240 seconds leaves a margin of 1032.0 seconds (12.6%) over the "
              "modelled mission time\n");
}

// Nodes set by hand: the timer ends exactly at the end of a phase, so the
// mission goes on into the next.  Launch leg 100 m, leg to waypoint 2
// 200 m, 1 m/s level, plain at 2 m, no gulpers, 0 hits: surfacing 30 +
// 6.667 = 36.667 s.  Mission time 300 s gives a timer of int(360) = 360.
// Timeline: surfacing 1 ends 36.667, leg 1 136.667, surfacing 2 173.333,
// leg 2 373.333: 360 ends leg 2.  With the leg to waypoint 2 at 186.667 m
// leg 2 ends at exactly 360 (to rounding), and the timer ends the final
// fix instead.
TEST_F(TimeModelTest, HandSetNodesAndPhaseBoundary)
{
    plainLevel(missionParams);
    missionParams.wayPointDepth = 2.0;
    missionParams.gpsHits = 0;
    insertLatLonEnd(36.0, -122.0);
    insertLatLonEnd(36.1, -122.0);
    insertLatLonEnd(36.2, -122.0);
    node *const w0 = headNodePtr;
    node *const w1 = w0->nextPtr;
    node *const w2 = w1->nextPtr;
    w0->wptNumber = 0;
    w1->wptNumber = 1;
    w2->wptNumber = 2;
    w0->legMeters = w0->legSecs = 100.0;
    w1->legMeters = w1->legSecs = 200.0;
    missionParams.missionTime = 300.0;

    TimeModel m = buildOrFail();
    EXPECT_EQ(m.timerSecs, 360);
    EXPECT_EQ(m.timerEnds, TIMER_ENDS_LEG);
    EXPECT_EQ(m.timerWaypoint, 2);

    // 360 - 173.333 = 186.667 m: leg 2 ends at the timer, up to rounding;
    // a little longer and the timer ends it, a little shorter and the
    // final fix.
    w1->legMeters = w1->legSecs = 360.0 - (2 * (30.0 + 20.0 / 3.0) + 100.0) - 1e-6;
    m = buildOrFail();
    EXPECT_EQ(m.timerEnds, TIMER_ENDS_FINAL_FIX);
    EXPECT_EQ(m.timerWaypoint, 0);
    w1->legMeters = w1->legSecs = 360.0 - (2 * (30.0 + 20.0 / 3.0) + 100.0) + 1e-6;
    m = buildOrFail();
    EXPECT_EQ(m.timerEnds, TIMER_ENDS_LEG);
    EXPECT_EQ(m.timerWaypoint, 2);
}

TEST_F(TimeModelTest, NoModelWithoutAWaypointOrAWritableTimer)
{
    TimeModel m;
    m.waypoints = 42;
    EXPECT_EQ(buildTimeModel(&m), 1) << "empty list";
    EXPECT_EQ(m.waypoints, 42);

    insertLatLonEnd(36.0, -122.0); // a launch node with nothing after it
    missionParams.missionTime = 100.0;
    EXPECT_EQ(buildTimeModel(&m), 1) << "no waypoint after the launch node";
    EXPECT_EQ(m.waypoints, 42);

    resetRunState();
    planLegs({1000});
    missionParams.missionTime = 0.0;
    EXPECT_EQ(buildTimeModel(&m), 1) << "mission time 0";
    missionParams.missionTime = 2147483648.0 / 1.2;
    EXPECT_EQ(buildTimeModel(&m), 1) << "timer beyond int";
    EXPECT_EQ(m.waypoints, 42);
}

} // namespace

namespace {

// One behavior block of a mission script: its name and its "key = value;"
// lines, values as written.
struct ScriptBlock {
    std::string name;
    std::map<std::string, std::string> values;
};

// The behavior blocks of a script, in file order.
std::vector<ScriptBlock> scriptBlocks(const std::string &script)
{
    std::vector<ScriptBlock> blocks;
    std::istringstream in(script);
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.compare(0, 9, "behavior ") == 0) {
            std::istringstream words(line.substr(9));
            ScriptBlock b;
            words >> b.name;
            if (b.name.back() == '{')
                b.name.pop_back();
            blocks.push_back(b);
            inside = true;
        } else if (line == "}") {
            inside = false;
        } else if (inside && line.find('=') != std::string::npos && line[0] != '#') {
            const size_t eq = line.find('=');
            std::string key = line.substr(0, eq);
            std::string value = line.substr(eq + 1);
            key.erase(key.find_last_not_of(' ') + 1);
            key.erase(0, key.find_first_not_of(' '));
            value.erase(0, value.find_first_not_of(' '));
            if (!value.empty() && value.back() == ';')
                value.pop_back();
            blocks.back().values[key] = value;
        }
    }
    return blocks;
}

double number(const ScriptBlock &b, const std::string &key)
{
    const auto v = b.values.find(key);
    EXPECT_NE(v, b.values.end()) << b.name << " has no " << key;
    return v == b.values.end() ? NAN : std::stod(v->second);
}

// The model's constants are the numbers of the script's fixed lines: the
// scripts the writers write (the golden files every end-to-end run is
// compared with) are read here, block by block, for both mission kinds.
TEST(TimeModelConstants, MatchTheScriptsLines)
{
    for (const char *stem : {"typical_yoyo", "typical_plain"}) {
        SCOPED_TRACE(stem);
        const std::vector<ScriptBlock> blocks = scriptBlocks(golden(std::string(stem) + ".cfg"));
        int getgps = 0, setpoints = 0, descents = 0, ascents = 0, arms = 0;
        for (const ScriptBlock &b : blocks) {
            if (b.name == "getgps") {
                // The first is the end of the mission's final fix.
                if (getgps++ == 0)
                    EXPECT_EQ(number(b, "minHits"), FINAL_FIX_SECS);
                else
                    EXPECT_EQ(number(b, "duration"), GETGPS_DURATION);
            } else if (b.name == "setpoint") {
                setpoints++;
                EXPECT_EQ(number(b, "duration"), SETPOINT_SECS);
            } else if (b.name == "descend") {
                descents++;
                EXPECT_EQ(number(b, "maxDepth"), DESCEND_DEPTH);
                EXPECT_EQ(number(b, "pitch"), -DESCEND_PITCH);
                EXPECT_EQ(number(b, "speed"), DESCEND_SPEED);
            } else if (b.name == "ascend") {
                ascents++;
                EXPECT_EQ(number(b, "endDepth"), ASCEND_END_DEPTH);
                EXPECT_EQ(number(b, "pitch"), ASCEND_PITCH);
                EXPECT_EQ(number(b, "speed"), ASCEND_SPEED);
            } else if (b.name == "ArmTheGulper") {
                arms++;
                EXPECT_EQ(number(b, "duration"), GULPER_ARM_SECS);
            }
        }
        // Five waypoint groups (monterey3.txt split into five waypoints),
        // the final fix and one arming.
        EXPECT_EQ(getgps, 6);
        EXPECT_EQ(setpoints, 5);
        EXPECT_EQ(descents, 5);
        EXPECT_EQ(ascents, 5);
        EXPECT_EQ(arms, 1);
    }
}

} // namespace
