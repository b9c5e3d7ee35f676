// Unit tests of the geodesy (dist, heading, newLatLon) against worked
// values, and of the output file stem (buildStem).  Leg times are seen in
// the route tests and the golden files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <string>

#include "geo/calcs.hpp"
#include "lurov.hpp"
#include "run_lurov.hpp"

namespace {

using GeodesyTest = RunStateTest;

// One degree of arc on the 6371 km sphere: 6371000 * pi / 180 with the
// chord taken through 0.01745329252 rad.
constexpr double ONE_DEGREE_M = 111194.9266;

struct DistCase {
    const char *what;
    double lat1, lon1, lat2, lon2;
    double expected;
    double tol;
};

const DistCase distCases[] = {
    {"one degree north", 0, 0, 1, 0, ONE_DEGREE_M, 0.5e-4},
    {"one degree east on the equator", 0, 0, 0, 1, ONE_DEGREE_M, 0.5e-4},
    {"one degree south", 1, 0, 0, 0, ONE_DEGREE_M, 0.5e-4},
    {"one degree west", 0, 0, 0, -1, ONE_DEGREE_M, 0.5e-4},
    {"identical points", 36.8215, -121.7986, 36.8215, -121.7986, 0.0, 0.0},
    {"identical points at the origin", 0, 0, 0, 0, 0.0, 0.0},
    // 500 m is 500 / 6371000 rad = 0.0044966 degrees of a meridian; legs
    // print to 0.1 m.
    {"500 m along the meridian at 36.8 N", 36.8, -121.9, 36.7955034, -121.9, 500.0, 0.01},
};

TEST_F(GeodesyTest, DistOnTheSphere)
{
    for (const DistCase &c : distCases) {
        SCOPED_TRACE(c.what);
        double d = dist(c.lat1, c.lon1, c.lat2, c.lon2);
        EXPECT_NEAR(d, c.expected, c.tol);
        EXPECT_GE(d, 0.0);
    }
}

// Bearings come back through the factor 180 / 3.14159, so the cardinal
// directions other than north are slightly off: pi * 180 / 3.14159 =
// 180.000152039624..., half of it 90.000076019812..., and 360 less that
// half 269.999923980188....
struct HeadingCase {
    const char *what;
    double a, b, c, d;
    double expected;
    double tol;
    const char *printed; // "%.6f" of the result
};

const HeadingCase headingCases[] = {
    {"due north", 0, 0, 1, 0, 360.0, 0.0, "360.000000"},
    {"identical points", 0, 0, 0, 0, 360.0, 0.0, "360.000000"},
    {"identical points off the origin", 36.8215, -121.7986, 36.8215, -121.7986, 360.0, 0.0,
     "360.000000"},
    {"due south", 1, 0, 0, 0, 180.000152039624, 1e-6, "180.000152"},
    {"due east on the equator", 0, 0, 0, 1, 90.000076019812, 1e-6, "90.000076"},
    {"due west on the equator", 0, 0, 0, -1, 269.999923980188, 1e-6, "269.999924"},
};

TEST_F(GeodesyTest, HeadingCardinalDirections)
{
    for (const HeadingCase &c : headingCases) {
        SCOPED_TRACE(c.what);
        double h = heading(c.a, c.b, c.c, c.d);
        EXPECT_NEAR(h, c.expected, c.tol);
        EXPECT_GT(h, 0.0);
        EXPECT_LE(h, 360.0);
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.6f", h);
        EXPECT_STREQ(buf, c.printed);
    }
}

TEST_F(GeodesyTest, HeadingPassesNanThrough)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(std::isnan(heading(nan, 0, 1, 0)));
    EXPECT_TRUE(std::isnan(heading(0, 0, 1, nan)));
}

struct NewLatLonCase {
    const char *what;
    double lat, lon, hdg, distance;
    double expLat, expLon, tol;
    const char *printedLat; // "%.4f", or null when only the tolerance counts
    const char *printedLon;
};

const NewLatLonCase newLatLonCases[] = {
    {"one degree north from the origin", 0, 0, 0, ONE_DEGREE_M, 1.0, 0.0, 1e-7, "1.0000", "0.0000"},
    // 179.999 + (1 / 6371) rad in degrees = 180.0079932..., not wrapped
    // round to -179.99.
    // The latitude comes out a few 1e-14 degrees off the equator, either
    // side, so only its distance from 0 counts.
    {"east across the antimeridian", 0, 179.999, 90, 1000, 0.0, 180.00799321606, 1e-9, nullptr,
     "180.0080"},
    // The launch waypoint of a one-waypoint route: 500 m due south,
    // 0.0044966 degrees less latitude.
    {"500 m due south of 36.8 N", 36.8, -121.9, 180, 500, 36.7955034, -121.9, 1e-6, "36.7955",
     "-121.9000"},
    {"zero distance", 36.8215, -121.7986, 71.6, 0, 36.8215, -121.7986, 1e-9, "36.8215",
     "-121.7986"},
    {"zero distance south-west", -12.3456, 45.25, 200.0, 0, -12.3456, 45.25, 1e-9, "-12.3456",
     "45.2500"},
};

TEST_F(GeodesyTest, NewLatLonDestination)
{
    for (const NewLatLonCase &c : newLatLonCases) {
        SCOPED_TRACE(c.what);
        double lat = -999.0, lon = -999.0;
        EXPECT_EQ(newLatLon(c.lat, c.lon, c.hdg, c.distance, &lat, &lon), 0);
        EXPECT_NEAR(lat, c.expLat, c.tol);
        EXPECT_NEAR(lon, c.expLon, c.tol);
        if (c.printedLat) {
            EXPECT_EQ(fmt4(lat), c.printedLat);
        }
        EXPECT_EQ(fmt4(lon), c.printedLon);
    }
}

struct StemCase {
    const char *what;
    int year; // calendar year
    int yday, hour, min;
    int mon, mday;
    int rc;
    const char *stem; // expected when rc is 0
};

const StemCase stemCases[] = {
    {"03:07 on 6 January 2014", 2014, 5, 3, 7, 0, 6, 0, "2014_5_37."},
    {"00:00 on 1 January", 2014, 0, 0, 0, 0, 1, 0, "2014_0_00."},
    {"23:59 on 31 December of a leap year", 2016, 365, 23, 59, 11, 31, 0, "2016_365_2359."},
    {"01:50", 2014, 5, 1, 50, 0, 6, 0, "2014_5_150."},
    {"15:00", 2014, 5, 15, 0, 0, 6, 0, "2014_5_150."},
    {"10:05", 2014, 5, 10, 5, 0, 6, 0, "2014_5_105."},
    {"01:05", 2014, 5, 1, 5, 0, 6, 0, "2014_5_15."},
    {"five-digit year", 10000, 5, 3, 7, 0, 6, 1, nullptr},
    {"three-digit year", 999, 5, 3, 7, 0, 6, 1, nullptr},
};

TEST_F(GeodesyTest, BuildStemFromUtcTime)
{
    for (const StemCase &c : stemCases) {
        SCOPED_TRACE(c.what);
        struct tm t;
        std::memset(&t, 0, sizeof t);
        t.tm_year = c.year - 1900;
        t.tm_yday = c.yday;
        t.tm_hour = c.hour;
        t.tm_min = c.min;
        t.tm_mon = c.mon;
        t.tm_mday = c.mday;
        char stem[STEM_SIZE + 8];
        std::memset(stem, 'Z', sizeof stem);
        int rc = buildStem(&t, stem);
        EXPECT_EQ(rc, c.rc);
        if (c.rc == 0 && rc == 0) {
            EXPECT_STREQ(stem, c.stem);
            EXPECT_LE(std::strlen(stem), 14u);
        }
    }
}

} // namespace
