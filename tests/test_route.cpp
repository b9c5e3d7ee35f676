// Unit tests of route planning: leg splitting, placing the blank nodes,
// numbering, leg times, the launch waypoint and the run totals.
#include <algorithm>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <limits>
#include <random>
#include <vector>

#include "geo/calcs.hpp"
#include "lurov.hpp"
#include "run_lurov.hpp"
#include "plan/wptList.hpp"

namespace {

using RouteTest = RunStateTest;

struct Point {
    double lat, lon;
};

std::vector<node *> listForward()
{
    std::vector<node *> v;
    for (node *p = headNodePtr; p != nullptr && v.size() < 100000; p = p->nextPtr)
        v.push_back(p);
    return v;
}

void expectLinked(const std::vector<node *> &f)
{
    ASSERT_FALSE(f.empty());
    EXPECT_EQ(f.front(), headNodePtr);
    EXPECT_EQ(f.front()->prevPtr, nullptr);
    EXPECT_EQ(f.back(), tailNodePtr);
    EXPECT_EQ(f.back()->nextPtr, nullptr);
    for (size_t i = 1; i < f.size(); ++i)
        EXPECT_EQ(f[i]->prevPtr, f[i - 1]) << i;
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Stages 2 to 7 as a run plans them; returns the mission time.
double runStagesAfterLegs()
{
    EXPECT_EQ(planComputedLegs(), PLAN_OK);
    return missionParams.missionTime;
}

// Bearings differ by at most tol degrees, 360 and 0 being the same.
bool sameBearing(double a, double b, double tol)
{
    const double d = std::fabs(std::fmod(a - b + 540.0, 360.0) - 180.0);
    return d <= tol;
}

// An inserted waypoint lies its predecessor's legMeters from it, along
// the predecessor's heading.  Positions print to 1e-4 degrees (about
// 10 m); these are far closer.
void expectPlacedFrom(const node *p, const node *n)
{
    EXPECT_NEAR(dist(p->Lat, p->Lon, n->Lat, n->Lon), p->legMeters, 0.01)
        << "inserted waypoint " << n->wptNumber;
    EXPECT_TRUE(sameBearing(heading(p->Lat, p->Lon, n->Lat, n->Lon), p->heading, 1e-3))
        << "inserted waypoint " << n->wptNumber << ": bearing "
        << heading(p->Lat, p->Lon, n->Lat, n->Lon) << ", leg heading " << p->heading;
}

// Points along a line to the north-east, far enough apart to have real
// bearings; the tests set the leg lengths they need after computeLegs.
std::vector<Point> routePoints(size_t n)
{
    std::vector<Point> pts;
    for (size_t i = 0; i < n; ++i)
        pts.push_back({36.80 + 0.05 * i, -121.80 + 0.03 * i * i});
    return pts;
}

// One whole planning run over file points whose legs are then set to
// fixedLegs (meters); the expected list after planning (launch waypoint
// left out) is given as piece lengths and the file leg each piece belongs
// to (-1 for the last waypoint).
struct SplitCase {
    const char *what;
    double maxLegMeters;
    std::vector<double> fileLegs;
    std::vector<double> pieces;  // legMeters of nodes 1..n, the last 0.0
    std::vector<int> fromLeg;    // file leg of each piece, -1 for the last node
    std::vector<bool> inserted;  // piece starts at an inserted waypoint
};

const double NaN = std::numeric_limits<double>::quiet_NaN();

const std::vector<SplitCase> splitCases = {
    {"worked example: 9000 m at 3600", 3600.0, {9000.0, 2000.0},
     {3600.0, 3600.0, 1800.0, 2000.0, 0.0}, {0, 0, 0, 1, -1},
     {false, true, true, false, false}},
    {"leg of exactly maxLegMeters is not cut", 3600.0, {3600.0, 1000.0}, {3600.0, 1000.0, 0.0},
     {0, 1, -1}, {false, false, false}},
    {"leg just above maxLegMeters", 3600.0, {3600.5, 1000.0}, {3600.0, 0.5, 1000.0, 0.0},
     {0, 0, 1, -1}, {false, true, false, false}},
    {"exact double of maxLegMeters: no zero leg", 3600.0, {7200.0}, {3600.0, 3600.0, 0.0},
     {0, 0, -1}, {false, true, false}},
    {"two long legs in a row", 3600.0, {9000.0, 8000.0, 100.0},
     {3600.0, 3600.0, 1800.0, 3600.0, 3600.0, 800.0, 100.0, 0.0}, {0, 0, 0, 1, 1, 1, 2, -1},
     {false, true, true, false, true, true, false, false}},
    {"maxLegMeters below LAUNCH_OFFSET", 300.0, {1000.0}, {300.0, 300.0, 300.0, 100.0, 0.0},
     {0, 0, 0, 0, -1}, {false, true, true, true, false}},
    // 302.1 less 100.7 three times leaves about 2.8e-14 m: a fourth piece.
    {"three times maxLegMeters leaving a picometre", 100.7, {302.1},
     {100.7, 100.7, 100.7, 302.1 - 100.7 - 100.7 - 100.7, 0.0}, {0, 0, 0, 0, -1},
     {false, true, true, true, false}},
    {"maxLegMeters not a number cuts nothing", NaN, {9000.0, 2000.0}, {9000.0, 2000.0, 0.0},
     {0, 1, -1}, {false, false, false}},
    {"single waypoint", 3600.0, {}, {0.0}, {-1}, {false}},
};

TEST_F(RouteTest, PlanningSequence)
{
    for (const SplitCase &c : splitCases) {
        SCOPED_TRACE(c.what);
        resetRunState();
        missionParams.maxLegMeters = c.maxLegMeters;
        const std::vector<Point> pts = routePoints(c.fileLegs.size() + 1);
        for (const Point &p : pts)
            insertLatLonEnd(p.lat, p.lon);
        computeLegs();
        std::vector<double> fileHeadings;
        {
            std::vector<node *> f = listForward();
            ASSERT_EQ(f.size(), pts.size());
            for (size_t i = 0; i < c.fileLegs.size(); ++i) {
                EXPECT_EQ(f[i]->legMeters,
                          dist(pts[i].lat, pts[i].lon, pts[i + 1].lat, pts[i + 1].lon));
                EXPECT_EQ(f[i]->heading,
                          heading(pts[i].lat, pts[i].lon, pts[i + 1].lat, pts[i + 1].lon));
                f[i]->legMeters = c.fileLegs[i];
                fileHeadings.push_back(f[i]->heading);
            }
            EXPECT_EQ(f.back()->legMeters, 0.0);
            EXPECT_EQ(f.back()->heading, 0.0);
        }
        node *firstFile = headNodePtr;
        node *lastFile = tailNodePtr;

        runStagesAfterLegs();

        std::vector<node *> f = listForward();
        expectLinked(f);
        ASSERT_EQ(f.size(), c.pieces.size() + 1);
        EXPECT_EQ(tailNodePtr, lastFile);

        // Launch waypoint: 500 m behind waypoint 1 on the reciprocal bearing.
        node *launch = f[0];
        const double h1 = c.fileLegs.empty() ? 0.0 : fileHeadings[0];
        EXPECT_EQ(f[1], firstFile);
        EXPECT_EQ(launch->wptNumber, 0);
        EXPECT_EQ(launch->legMeters, 500.0);
        EXPECT_EQ(launch->legSecs, 650.0);
        EXPECT_EQ(launch->heading, h1);
        EXPECT_NEAR(dist(firstFile->Lat, firstFile->Lon, launch->Lat, launch->Lon), 500.0, 0.01);

        size_t fileIndex = 0;
        double sum = 500.0;
        for (size_t i = 0; i < c.pieces.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "node " << i + 1);
            node *n = f[i + 1];
            const bool last = i + 1 == c.pieces.size();
            EXPECT_EQ(n->wptNumber, static_cast<int>(i + 1));
            EXPECT_TRUE(sameBits(n->legMeters, c.pieces[i]))
                << n->legMeters << " vs " << c.pieces[i];
            const double h = c.fromLeg[i] < 0 ? 0.0 : fileHeadings[c.fromLeg[i]];
            EXPECT_TRUE(sameBits(n->heading, h)) << n->heading << " vs " << h;
            EXPECT_TRUE(sameBits(n->legSecs, last ? 0.0 : c.pieces[i]));
            if (c.inserted[i]) {
                expectPlacedFrom(f[i], n);
            } else {
                ASSERT_LT(fileIndex, pts.size());
                EXPECT_EQ(n->Lat, pts[fileIndex].lat);
                EXPECT_EQ(n->Lon, pts[fileIndex].lon);
                ++fileIndex;
            }
            sum += c.pieces[i];
        }
        EXPECT_EQ(fileIndex, pts.size());
        EXPECT_EQ(missionParams.surveyLineMeters, sum);
    }
}

// The worked example's list after leg computation: three waypoints with
// legs of 9000 m and 2000 m.
void loadWorkedExampleLegs()
{
    const std::vector<Point> pts = routePoints(3);
    for (const Point &p : pts)
        insertLatLonEnd(p.lat, p.lon);
    computeLegs();
    headNodePtr->legMeters = 9000.0;
    headNodePtr->nextPtr->legMeters = 2000.0;
}

TEST_F(RouteTest, WorkedExampleTotals)
{
    loadWorkedExampleLegs();
    const double t = runStagesAfterLegs();
    EXPECT_EQ(missionParams.surveyLineMeters, 11500.0);
    // 11500 / (1.5 * cos 30 degrees) = 11500 / 1.2990381 = 8852.7041 s;
    // the mission script prints it to 0.1 s.
    EXPECT_NEAR(missionParams.missionTime, 8852.7041, 1e-4);
    EXPECT_NEAR(t, 8852.7041, 1e-4);
    int n = 0;
    for (node *p = headNodePtr; p != nullptr; p = p->nextPtr)
        EXPECT_EQ(p->wptNumber, n++);
    EXPECT_EQ(n, 6);
}

// Waypoint 1 at 36.80 N 121.80 W.  500 m is 0.0044966 degrees of arc; a
// degree of longitude there is cos 36.8 = 0.800731 of one of latitude.
// So the launch waypoint lies 0.0044966 * cos(pass) degrees north and
// 0.0044966 * sin(pass) / 0.800731 degrees east of waypoint 1, printed
// to four decimals.
struct LaunchCase {
    double firstHeading;
    double pass;   // bearing from waypoint 1 to the launch waypoint
    int latSign;   // direction of the launch waypoint from waypoint 1
    int lonSign;
    const char *lat; // "%.4f" of the launch waypoint
    const char *lon;
};

const LaunchCase launchCases[] = {
    {90.0, 270.0, 0, -1, "36.8000", "-121.8056"},
    {270.0, 90.0, 0, 1, "36.8000", "-121.7944"},
    {180.0, 0.0, 1, 0, "36.8045", "-121.8000"},
    {360.0, 180.0, -1, 0, "36.7955", "-121.8000"},
    {0.0, 180.0, -1, 0, "36.7955", "-121.8000"},
    // 0.0044966 * 0.707107 = 0.0031796 south, 0.0039709 west.
    {45.0, 225.0, -1, -1, "36.7968", "-121.8040"},
    // 0.0044966 * 0.939693 = 0.0042254 north, 0.0015379 / 0.800731 =
    // 0.0019207 east.
    {200.0, 20.0, 1, 1, "36.8042", "-121.7981"},
};

TEST_F(RouteTest, LaunchWaypointOnTheReciprocalBearing)
{
    for (const LaunchCase &c : launchCases) {
        SCOPED_TRACE(testing::Message() << "first heading " << c.firstHeading);
        resetRunState();
        insertLatLonEnd(36.80, -121.80);
        insertLatLonEnd(36.81, -121.79);
        computeLegs();
        headNodePtr->heading = c.firstHeading;
        headNodePtr->legMeters = 1000.0;
        node *wp1 = headNodePtr;
        runStagesAfterLegs();

        node *launch = headNodePtr;
        ASSERT_NE(launch, wp1);
        EXPECT_EQ(launch->nextPtr, wp1);
        EXPECT_EQ(wp1->prevPtr, launch);
        EXPECT_EQ(launch->heading, c.firstHeading);
        EXPECT_EQ(fmt4(launch->Lat), c.lat);
        EXPECT_EQ(fmt4(launch->Lon), c.lon);
        EXPECT_TRUE(sameBearing(heading(36.80, -121.80, launch->Lat, launch->Lon), c.pass, 1e-3))
            << heading(36.80, -121.80, launch->Lat, launch->Lon);
        // 500 m is about 0.0045 degrees of latitude; a coordinate that
        // should not move stays within 1e-6 degrees.
        auto sign = [](double d) { return d > 1e-6 ? 1 : (d < -1e-6 ? -1 : 0); };
        EXPECT_EQ(sign(launch->Lat - 36.80), c.latSign);
        EXPECT_EQ(sign(launch->Lon + 121.80), c.lonSign);
        EXPECT_NEAR(dist(36.80, -121.80, launch->Lat, launch->Lon), 500.0, 0.01);
    }
}

TEST_F(RouteTest, SingleWaypointRoute)
{
    insertLatLonEnd(36.80, -121.80);
    computeLegs();
    node *wp1 = headNodePtr;
    runStagesAfterLegs();
    std::vector<node *> f = listForward();
    expectLinked(f);
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[1], wp1);
    EXPECT_EQ(wp1->wptNumber, 1);
    EXPECT_EQ(wp1->legMeters, 0.0);
    EXPECT_EQ(wp1->heading, 0.0);
    EXPECT_EQ(wp1->legSecs, 0.0);
    EXPECT_EQ(f[0]->heading, 0.0);
    EXPECT_EQ(f[0]->legMeters, 500.0);
    EXPECT_EQ(f[0]->legSecs, 650.0);
    // 500 m due south: 0.0044966 degrees less latitude.
    EXPECT_NEAR(f[0]->Lat, 36.7955034, 1e-6);
    EXPECT_NEAR(f[0]->Lon, -121.80, 1e-9);
    EXPECT_EQ(missionParams.surveyLineMeters, 500.0);
    // 500 / (1.5 * cos 30 degrees) = 500 / 1.2990381 = 384.9002 s.
    EXPECT_NEAR(missionParams.missionTime, 384.9002, 1e-4);
}

// A waypoint of the file on the equator (latitude 0) keeps its position:
// it is not a blank node to be placed from its predecessor, a point that
// after a long split leg lies kilometres away.
TEST_F(RouteTest, WaypointsOfTheFileOnTheEquatorKeepTheirPosition)
{
    const struct {
        const char *what;
        std::vector<Point> file;
        double maxLegMeters;
    } cases[] = {
        {"second of three", {{36.80, -121.80}, {0.0, -121.79}, {36.82, -121.78}}, 1e7},
        {"last of three", {{36.80, -121.80}, {36.81, -121.79}, {0.0, -121.78}}, 1e7},
        {"end of a 700 km split leg", {{5.0, 10.0}, {0.0, 14.0}}, 3600.0},
        {"on the equator throughout", {{0.0, 10.0}, {0.0, 10.2}, {0.0, 10.4}}, 3600.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        resetRunState();
        missionParams.maxLegMeters = c.maxLegMeters;
        std::vector<node *> file;
        for (const Point &p : c.file) {
            insertLatLonEnd(p.lat, p.lon);
            file.push_back(tailNodePtr);
        }
        computeLegs();
        runStagesAfterLegs();
        for (size_t i = 0; i < file.size(); ++i) {
            EXPECT_EQ(file[i]->Lat, c.file[i].lat) << "waypoint " << i + 1;
            EXPECT_EQ(file[i]->Lon, c.file[i].lon) << "waypoint " << i + 1;
        }
        // The inserted waypoints are still placed, each from the one before.
        for (const node *n = headNodePtr->nextPtr; n != nullptr; n = n->nextPtr) {
            if (std::find(file.begin(), file.end(), n) != file.end())
                continue;
            expectPlacedFrom(n->prevPtr, n);
        }
    }
}

TEST_F(RouteTest, FirstWaypointAtLatitudeZeroKeepsItsPosition)
{
    insertLatLonEnd(0.0, 7.0);
    insertLatLonEnd(0.01, 7.0);
    computeLegs();
    node *p1 = headNodePtr;
    runStagesAfterLegs();
    EXPECT_EQ(p1->Lat, 0.0);
    EXPECT_EQ(p1->Lon, 7.0);
    EXPECT_EQ(p1->wptNumber, 1);
    ASSERT_NE(headNodePtr, p1);
    // The first leg runs due north (360), so the launch waypoint lies
    // 500 m due south: 0.0044966 degrees.
    EXPECT_NEAR(headNodePtr->Lat, -0.0044966, 1e-6);
    EXPECT_NEAR(headNodePtr->Lon, 7.0, 1e-9);
}

// Splitting as a sequence of passes, each restarting at the head and
// making at most one cut, over a plain copy of the legs.
struct RefLeg {
    double legMeters;
    double heading;
    bool inserted;
};

void referenceSplit(std::vector<RefLeg> &legs, double maxLegMeters)
{
    double big;
    do {
        big = 0.0;
        for (size_t i = 0; i < legs.size(); ++i) {
            if (legs[i].legMeters > big)
                big = legs[i].legMeters;
            if (legs[i].legMeters > maxLegMeters) {
                double smaller = legs[i].legMeters - maxLegMeters;
                legs[i].legMeters = maxLegMeters;
                legs.insert(legs.begin() + i + 1, RefLeg{smaller, legs[i].heading, true});
                break;
            }
        }
    } while (big > maxLegMeters);
}

// Loads legs (the last node's 0.0 leg included) into the program's list,
// splits it and compares every node with the reference.
void splitAndCompare(const std::vector<RefLeg> &legs, double maxLegMeters)
{
    resetRunState();
    missionParams.maxLegMeters = maxLegMeters;
    for (size_t i = 0; i < legs.size(); ++i)
        insertLatLonEnd(10.0 + 0.01 * i, 20.0);
    size_t i = 0;
    for (node *p = headNodePtr; p != nullptr; p = p->nextPtr, ++i) {
        p->legMeters = legs[i].legMeters;
        p->heading = legs[i].heading;
    }
    std::vector<RefLeg> ref = legs;
    referenceSplit(ref, maxLegMeters);

    insertIfBig_legMeters();

    std::vector<node *> f = listForward();
    ASSERT_EQ(f.size(), ref.size());
    expectLinked(f);
    for (size_t k = 0; k < ref.size(); ++k) {
        ASSERT_TRUE(sameBits(f[k]->legMeters, ref[k].legMeters))
            << "node " << k << ": " << f[k]->legMeters << " vs " << ref[k].legMeters;
        ASSERT_TRUE(sameBits(f[k]->heading, ref[k].heading)) << "node " << k;
        ASSERT_EQ(f[k]->Lat == 0.0, ref[k].inserted) << "node " << k;
        if (ref[k].inserted) {
            EXPECT_EQ(f[k]->Lon, 0.0);
            EXPECT_EQ(f[k]->legSecs, 0.0);
            EXPECT_EQ(f[k]->wptNumber, 0);
        }
    }
}

TEST_F(RouteTest, SplittingMatchesRestartingPassesOnRandomRoutes)
{
    std::mt19937 gen(20140106u);
    std::uniform_int_distribution<int> legCount(1, 30);
    std::uniform_real_distribution<double> legLength(0.0, 20000.0);
    std::uniform_real_distribution<double> maxLeg(100.0, 5000.0);
    std::uniform_real_distribution<double> bearing(0.0, 360.0);
    std::uniform_int_distribution<int> kind(0, 9);
    std::uniform_int_distribution<int> multiple(1, 8);
    for (int route = 0; route < 200; ++route) {
        SCOPED_TRACE(testing::Message() << "route " << route);
        const double m = maxLeg(gen);
        const int nLegs = legCount(gen);
        std::vector<RefLeg> legs;
        for (int j = 0; j < nLegs; ++j) {
            double len = legLength(gen);
            const int k = kind(gen);
            if (k == 0)
                len = multiple(gen) * m; // exact multiple, often with a remainder
            else if (k == 1)
                len = m;
            legs.push_back({len, bearing(gen), false});
        }
        legs.push_back({0.0, 0.0, false});
        splitAndCompare(legs, m);
        if (HasFatalFailure())
            return;
    }
}

// Legs of k times maxLegMeters whose repeated subtraction leaves a tiny
// positive remainder, which becomes a leg of its own.
struct MultipleCase {
    double leg;
    double maxLegMeters;
    size_t pieces;
};

const MultipleCase multipleCases[] = {
    {302.1, 100.7, 4},           // remainder about 2.8e-14
    {0.1 * 3, 0.1, 4},           // remainder about 2.8e-17
    {3600.1 * 7, 3600.1, 8},     // remainder about 2.7e-12
    {1234.567 * 7, 1234.567, 8}, // remainder about 9.1e-13
    {3600.0 * 3, 3600.0, 3},     // exact: no remainder
};

TEST_F(RouteTest, SplittingKeepsTinyRemainders)
{
    for (const MultipleCase &c : multipleCases) {
        SCOPED_TRACE(testing::Message() << c.leg << " at " << c.maxLegMeters);
        std::vector<RefLeg> legs = {{c.leg, 33.0, false}, {0.0, 0.0, false}};
        splitAndCompare(legs, c.maxLegMeters);
        std::vector<node *> f = listForward();
        ASSERT_EQ(f.size(), c.pieces + 1);
        for (size_t k = 0; k + 1 < c.pieces; ++k)
            EXPECT_EQ(f[k]->legMeters, c.maxLegMeters);
        EXPECT_GT(f[c.pieces - 1]->legMeters, 0.0);
        EXPECT_LE(f[c.pieces - 1]->legMeters, c.maxLegMeters);
    }
}

TEST_F(RouteTest, CountInsertionsEstimate)
{
    loadWorkedExampleLegs();
    // The 9000 m leg needs two inserted waypoints at 3600, the 2000 m leg none.
    const double n = countInsertions(3600.0);
    EXPECT_GE(n, 2.0);
    EXPECT_LT(n, 3.0);
    // At 1 mm the 9000 m leg alone would need millions.
    EXPECT_GT(countInsertions(0.001), MAX_INSERTED_WAYPOINTS);
    // The list is only looked at.
    EXPECT_EQ(listForward().size(), 3u);
    EXPECT_EQ(headNodePtr->legMeters, 9000.0);
}

TEST_F(RouteTest, StagesOnAnEmptyList)
{
    missionParams.surveyLineMeters = 12.0;
    missionParams.missionTime = 34.0;
    testing::internal::CaptureStdout();
    insertIfBig_legMeters();
    EXPECT_EQ(fillBlankLatLons(), 0);
    itemizeList();
    calcWaypointTimes();
    double t = calcMissionTime();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "dll is empty\ndll is empty\ndll is empty\ndll is empty\n");
    EXPECT_EQ(t, -1.0);
    EXPECT_EQ(missionParams.surveyLineMeters, 12.0);
    EXPECT_EQ(missionParams.missionTime, 34.0);
    EXPECT_EQ(headNodePtr, nullptr);
}

} // namespace
