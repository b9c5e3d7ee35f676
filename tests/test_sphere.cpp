// Longitudes brought into range (normalLon) and unwrapped near a
// reference (lonNear), from the rules of geo/sphere.hpp.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "geo/sphere.hpp"

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double INF = std::numeric_limits<double>::infinity();

struct LonCase {
    double lon;
    double expected;
};

// normalLon: whole turns into (-180, 180]; 180 stays, -180 becomes 180.
const LonCase NORMAL_CASES[] = {
    {0.0, 0.0},      {179.0, 179.0},  {180.0, 180.0},   {-180.0, 180.0}, {181.0, -179.0},
    {190.0, -170.0}, {-190.0, 170.0}, {360.0, 0.0},     {-360.0, 0.0},   {540.0, 180.0},
    {-540.0, 180.0}, {900.0, 180.0},  {720.5, 0.5},     {-719.5, 0.5},   {-179.75, -179.75},
};

TEST(SphereLongitude, NormalLonTakesWholeTurnsIntoHalfOpenRange)
{
    for (const LonCase &c : NORMAL_CASES)
        EXPECT_EQ(normalLon(c.lon), c.expected) << "normalLon(" << c.lon << ")";
}

TEST(SphereLongitude, NormalLonKeepsInRangeDigits)
{
    // In range: returned bit for bit, however close to 180.
    const double nearEdge = std::nextafter(180.0, 0.0);
    EXPECT_EQ(normalLon(nearEdge), nearEdge);
    EXPECT_EQ(normalLon(-nearEdge), -nearEdge);
    // One turn off: 180 + x less 360 is exact for x in (0, 180).
    EXPECT_EQ(normalLon(180.0 + 0.1), 180.0 + 0.1 - 360.0);
}

TEST(SphereLongitude, NormalLonGivesNaNForNaNAndInfinities)
{
    EXPECT_TRUE(std::isnan(normalLon(NaN)));
    EXPECT_TRUE(std::isnan(normalLon(INF)));
    EXPECT_TRUE(std::isnan(normalLon(-INF)));
}

struct NearCase {
    double lon;
    double ref;
    double expected; // in (ref - 180, ref + 180], lon plus whole turns
};

const NearCase NEAR_CASES[] = {
    {179.0, -179.0, -181.0}, // across 180 westward: 2 degrees west of the reference
    {-179.0, 179.0, 181.0},  // across 180 eastward
    {540.0, 0.0, 180.0},     // one and a half turns: half a turn east
    {-181.0, 0.0, 179.0},
    {0.0, 360.0, 360.0},     // the reference's own turn
    {10.0, 10.0, 10.0},
    {190.0, 10.0, 190.0},    // exactly half a turn east stays east
    {-170.0, 10.0, 190.0},   // exactly half a turn west goes east
    {-90.0, 200.0, 270.0},
    {45.0, -400.0, -315.0},
};

TEST(SphereLongitude, LonNearUnwrapsToWithinHalfATurnOfTheReference)
{
    for (const NearCase &c : NEAR_CASES) {
        const double got = lonNear(c.lon, c.ref);
        EXPECT_EQ(got, c.expected) << "lonNear(" << c.lon << ", " << c.ref << ")";
        EXPECT_GT(got - c.ref, -180.0);
        EXPECT_LE(got - c.ref, 180.0);
    }
}

TEST(SphereLongitude, LonNearGivesNaNWhenEitherArgumentIsNotFinite)
{
    const double bad[] = {NaN, INF, -INF};
    for (double b : bad) {
        EXPECT_TRUE(std::isnan(lonNear(b, 0.0))) << "lon " << b;
        EXPECT_TRUE(std::isnan(lonNear(10.0, b))) << "ref " << b;
    }
}

} // namespace
