// Unit tests of the writers' number rules: rounding to the nearest
// integer, the ascend turn test, the degree-minute split, the hours and
// minutes of the mission time and the range of a writable mission time.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "lurov.hpp"
#include "run_lurov.hpp"
#include "write/writeMission.hpp"

namespace {

using FormatRulesTest = RunStateTest;

std::string fmt0(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.0f", v);
    return buf;
}

struct RoundCase {
    double v;
    int expected;
};

// Halves go to the even neighbour.
const RoundCase roundCases[] = {
    {359.6, 360}, {72.5, 72}, {71.5, 72}, {1754.5, 1754}, {1755.5, 1756},
    {1234.5, 1234}, {1235.5, 1236}, {0.5, 0}, {2.5, 2}, {3.5, 4}, {71.6, 72}, {0.0, 0},
};

TEST_F(FormatRulesTest, RoundToIntHalvesToEven)
{
    for (const RoundCase &c : roundCases)
        EXPECT_EQ(roundToInt(c.v), c.expected) << c.v;
}

struct TurnCase {
    double nHeading, pHeading;
    int rudder;
};

// Rudder when the plain difference of the two bearings is above 70.
const TurnCase turnCases[] = {
    {100.0, 30.0, 0},  // exactly 70
    {30.0, 100.0, 0},  // exactly 70 the other way
    {100.1, 30.0, 1},  // 70.1
    {30.0, 100.1, 1},
    {350.0, 10.0, 1},  // 340, not reduced to 20
    {10.0, 350.0, 1},
    {95.0, 71.6, 0},   // 23.4
    {360.0, 360.0, 0},
};

TEST_F(FormatRulesTest, TurnTestOfTheAscendBlock)
{
    for (const TurnCase &c : turnCases)
        EXPECT_EQ(turnNeedsRudder(c.nHeading, c.pHeading), c.rudder)
            << c.nHeading << " after " << c.pHeading;
}

struct SplitCase {
    double v;
    const char *degrees;  // degreeOnly with "%.0f"
    double degreeValue;
    bool negativeSign;    // sign bit of degreeOnly
    const char *minutes;  // decMin with "%.4f"
};

const SplitCase splitCases[] = {
    {-0.5, "-0", -0.0, true, "30.0000"},
    {36.8167, "36", 36.0, false, "49.0020"},
    {-121.8171, "-121", -121.0, true, "49.0260"},
    {-12.5, "-12", -12.0, true, "30.0000"},
    {45.25, "45", 45.0, false, "15.0000"},
    // 0.9999995 of a degree is 59.99997 minutes: printed 60.0000, and the
    // degree is not carried.
    {10.9999995, "10", 10.0, false, "60.0000"},
    {-10.9999995, "-10", -10.0, true, "60.0000"},
};

TEST_F(FormatRulesTest, DegreeMinuteSplit)
{
    for (const SplitCase &c : splitCases) {
        SCOPED_TRACE(testing::Message() << c.v);
        splitDegrees(c.v);
        EXPECT_EQ(degreeOnly, c.degreeValue);
        EXPECT_EQ(std::signbit(degreeOnly), c.negativeSign);
        EXPECT_EQ(fmt0(degreeOnly), c.degrees);
        EXPECT_EQ(fmt4(decMin), c.minutes);
        EXPECT_GE(degreeDecFraction, 0.0);
        EXPECT_GE(decMin, 0.0);
        EXPECT_EQ(degreeDecFraction, std::fabs(c.v - c.degreeValue));
        EXPECT_EQ(decMin, std::fabs(c.v - c.degreeValue) * 60);
    }
}

struct TimeCase {
    double t;
    double hours;
    int minutes;
};

const TimeCase timeCases[] = {
    {7384.5, 2.0, 3}, {3599.9, 0.0, 59}, {3600.0, 1.0, 0}, {5400.7, 1.0, 30},
    {59.9, 0.0, 0},   {0.0, 0.0, 0},     {7200.0, 2.0, 0}, {3599.96, 0.0, 59},
    {8852.7, 2.0, 27},
};

TEST_F(FormatRulesTest, HoursAndMinutesOfTheMissionTime)
{
    for (const TimeCase &c : timeCases) {
        SCOPED_TRACE(testing::Message() << c.t);
        EXPECT_EQ(wholeHours(c.t), c.hours);
        EXPECT_EQ(remainingMinutes(c.t), c.minutes);
    }
}

struct WritableCase {
    const char *what;
    double t;
    bool writable;
};

const double inf = std::numeric_limits<double>::infinity();

const WritableCase writableCases[] = {
    {"worked example", 8852.7, true},
    {"one second", 1.0, true},
    // 1789569706 * 1.2 is about 2147483647.2, still below 2^31.
    {"largest whole second", 1789569706.0, true},
    // 1789569707 * 1.2 is about 2147483648.4, at least 2^31.
    {"one second more", 1789569707.0, false},
    {"2^31 itself", 2147483648.0, false},
    {"zero", 0.0, false},
    {"negative", -5.0, false},
    {"not a number", std::numeric_limits<double>::quiet_NaN(), false},
    {"infinite", inf, false},
    {"minus infinite", -inf, false},
};

TEST_F(FormatRulesTest, MissionTimeWritable)
{
    for (const WritableCase &c : writableCases)
        EXPECT_EQ(missionTimeWritable(c.t), c.writable) << c.what;
}

} // namespace
