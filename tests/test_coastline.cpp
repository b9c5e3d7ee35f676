// Unit tests of the shoreline data (coastline) and of the route's
// shoreline check (shoreCheck).
//
// Most tests write a small shoreline file of their own, of the same
// layout as the full-resolution one, holding shapes whose levels and
// crossings follow by hand from their corners.  The rest run against
// the installed full-resolution file and are skipped without it.
#include <gtest/gtest.h>
#include <netcdf.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "geo/calcs.hpp"
#include "data/coastline.hpp"
#include "lurov.hpp"
#include "plan/routeViews.hpp"
#include "run_lurov.hpp"
#include "checks/shoreCheck.hpp"
#include "shore_fixture.hpp"
#include "plan/wptList.hpp"

namespace {

// Units across a 1-degree bin.
constexpr double U = 65535.0;

// Meters per degree on the 6371 km sphere.
const double M_PER_DEG = 6371000.0 * M_PI / 180.0;

// ---------------------------------------------------------------------
// A synthetic shoreline file

struct SynPoint {
    int x, y; // bin units
};

// One segment of a bin: level, Antarctic flag, whole polygon or not, and
// its points in bin units.
struct SynSeg {
    int level;
    int ant;
    bool closed;
    std::vector<SynPoint> pts;
};

// One bin, by its south-west corner (degrees; lonW 0 to 359), its four
// corner levels and its segments.
struct SynBin {
    int latS, lonW;
    int sw, se, ne, nw;
    std::vector<SynSeg> segs;
};

enum Fault {
    FAULT_NONE,
    FAULT_MISSING_VARIABLE,  // no N_segments_in_a_bin
    FAULT_WRONG_TYPE,        // Id_of_first_segment_in_a_bin stored as short
    FAULT_BAD_COUNTS,        // N_bins_in_file one short
    FAULT_SEGMENT_RANGE,     // a bin's segments run past the last segment
    FAULT_POINT_RANGE,       // a segment's points run past the last point
    FAULT_SEGMENT_LEVEL,     // a segment of level 7
    FAULT_CORNER_LEVEL,      // a south-west corner of level 7
};

int binNumber(int latS, int lonW)
{
    return (89 - latS) * 360 + ((lonW % 360) + 360) % 360;
}

// A regular polygon of n corners around (cx, cy), radius r, bin units,
// closed (the first point repeated at the end).
std::vector<SynPoint> ring(int cx, int cy, int r, int n)
{
    std::vector<SynPoint> p;
    for (int k = 0; k <= n; k++) {
        const double a = 2.0 * M_PI * (k % n) / n;
        p.push_back({cx + static_cast<int>(std::lround(r * std::cos(a))),
                     cy + static_cast<int>(std::lround(r * std::sin(a)))});
    }
    return p;
}

// The shapes of the synthetic file.  Coordinates in bin units; a
// rectangle that straddles a bin edge is cut there by hand.
std::vector<SynBin> synBins()
{
    std::vector<SynBin> v;
    // A square island, 4 edges: queries walk from the bin's corner, so
    // the point (40000, 40000) is reached through two of its corners.
    v.push_back({10, 20, 0, 0, 0, 0,
                 {{1, 0, true, {{10000, 10000}, {30000, 10000}, {30000, 30000}, {10000, 30000},
                                {10000, 10000}}}}});
    // A triangle whose apex (20000, 10000) touches the line from the
    // corner to (40000, 20000), and whose corner (15000, 5000) lies on
    // the line from the corner to (45000, 15000).
    v.push_back({10, 21, 0, 0, 0, 0,
                 {{1, 0, true, {{15000, 5000}, {25000, 5000}, {20000, 10000}, {15000, 5000}}}}});
    // A rectangle across longitude 23: 22.6 to 23.4 east, 10.3 to 10.7
    // north.
    v.push_back({10, 22, 0, 0, 0, 0,
                 {{1, 0, false, {{65535, 45875}, {39321, 45875}, {39321, 19661}, {65535, 19661}}}}});
    v.push_back({10, 23, 0, 0, 0, 0,
                 {{1, 0, false, {{0, 19661}, {26214, 19661}, {26214, 45875}, {0, 45875}}}}});
    // A rectangle across latitude 11: 24.4 to 24.6 east, 10.9 to 11.1
    // north.
    v.push_back({10, 24, 0, 0, 0, 0,
                 {{1, 0, false, {{39321, 65535}, {39321, 58982}, {26214, 58982}, {26214, 65535}}}}});
    // The north half has a triangle too, for a grid of 2 x 2 cells whose
    // line x = 32767.5 splits the rectangle: the corner there is reached
    // along the bin's south edge across one end of the rectangle's side.
    v.push_back({11, 24, 0, 0, 0, 0,
                 {{1, 0, false, {{26214, 0}, {26214, 6553}, {39321, 6553}, {39321, 0}}},
                  {1, 0, true, {{50000, 40000}, {60000, 40000}, {55000, 50000}, {50000, 40000}}}}});
    // Land with a lake, an island in the lake and a pond on the island,
    // with enough edges for a grid of several cells.
    v.push_back({10, 25, 0, 0, 0, 0,
                 {{1, 0, true, ring(32767, 32767, 25000, 48)},
                  {2, 0, true, ring(32767, 32767, 15000, 32)},
                  {3, 0, true, ring(32767, 32767, 8000, 16)},
                  {4, 0, true, {{31000, 31000}, {34500, 31000}, {34500, 34500}, {31000, 34500},
                                {31000, 31000}}}}});
    // A rectangle across the 180th meridian: 179.8 to 180.2 east, 16.6
    // to 16.4 south.
    v.push_back({-17, 179, 0, 0, 0, 0,
                 {{1, 0, false, {{65535, 39321}, {52428, 39321}, {52428, 26214}, {65535, 26214}}}}});
    v.push_back({-17, 180, 0, 0, 0, 0,
                 {{1, 0, false, {{0, 26214}, {13107, 26214}, {13107, 39321}, {0, 39321}}}}});
    // An island in the last column (1 to 0 degrees west), and a
    // rectangle across the prime meridian: 0.2 W to 0.2 E, 51.4 to 51.6 N.
    v.push_back({50, 359, 0, 0, 0, 0,
                 {{1, 0, true, {{30000, 30000}, {50000, 30000}, {50000, 50000}, {30000, 50000},
                                {30000, 30000}}}}});
    v.push_back({51, 359, 0, 0, 0, 0,
                 {{1, 0, false, {{65535, 39321}, {52428, 39321}, {52428, 26214}, {65535, 26214}}}}});
    v.push_back({51, 0, 0, 0, 0, 0,
                 {{1, 0, false, {{0, 26214}, {13107, 26214}, {13107, 39321}, {0, 39321}}}}});
    // Antarctica: ice shelf between a grounding line (level 6, not used)
    // and an ice front (flagged, level 5 as the source numbers it), land
    // along the south edge.
    v.push_back({-71, 0, 1, 1, 0, 0,
                 {{6, 0, false, {{0, 10000}, {32767, 12000}, {65535, 10000}}},
                  {5, 1, false, {{0, 30000}, {32767, 35000}, {65535, 30000}}}}});
    // A bin of land only.
    v.push_back({12, 20, 1, 1, 1, 1, {}});
    return v;
}

// Writes the synthetic file to path with the fault given.  Returns the
// netCDF status.
int writeShoreFile(const std::string &path, const std::vector<SynBin> &bins, Fault fault)
{
    RawShore r = emptyShore(60);
    r.compress = false;
    for (const SynBin &b : bins) {
        const int n = binNumber(b.latS, b.lonW);
        r.levels[n] = cornerLevels(b.sw, b.se, b.ne, b.nw);
        r.firstSeg[n] = static_cast<int>(r.segInfo.size());
        for (const SynSeg &s : b.segs) {
            std::vector<std::pair<int, int>> pts;
            for (const SynPoint &p : s.pts)
                pts.push_back({p.x, p.y});
            addSegment(&r, n, s.level, s.closed, pts, s.ant);
        }
    }
    // The rectangle across longitude 23, east half, carries the faults
    // that only show when its bin is read.
    const int faulty = binNumber(10, 23);
    if (fault == FAULT_SEGMENT_RANGE)
        r.firstSeg[faulty] = static_cast<int>(r.segInfo.size());
    if (fault == FAULT_POINT_RANGE)
        r.segFirstPt[r.firstSeg[faulty]] = static_cast<int>(r.px.size()) - 2;
    if (fault == FAULT_SEGMENT_LEVEL)
        r.segInfo[r.firstSeg[faulty]] |= 7 << 6;
    if (fault == FAULT_CORNER_LEVEL)
        r.levels[faulty] = static_cast<short>(7 << 9);
    r.noSegmentCounts = fault == FAULT_MISSING_VARIABLE;
    r.firstSegAsShort = fault == FAULT_WRONG_TYPE;
    r.binsInFileOffset = fault == FAULT_BAD_COUNTS ? -1 : 0;
    return ::writeShoreFile(path, r);
}

// A fresh directory per test, with the synthetic file in it; the list,
// the parameters and the shoreline module start and end empty.
class CoastTest : public testing::Test {
protected:
    ScratchDir scratch{"coast"};
    std::string dir = scratch.path();
    std::string file;

    void SetUp() override
    {
        resetRunState();
        coastReset();
        ASSERT_FALSE(dir.empty());
        file = dir + "/shore.nc";
        // The indexes of this test's files go with its directory.
        setenv("XDG_CACHE_HOME", (dir + "/cache").c_str(), 1);
        ASSERT_EQ(writeShoreFile(file, synBins(), FAULT_NONE), NC_NOERR);
    }
    void TearDown() override
    {
        coastReset();
        resetRunState();
        setenv("XDG_CACHE_HOME", testCacheDir().c_str(), 1);
    }
};

// Degrees of a position given as bin (latS, lonW) plus bin units.
double latOf(int latS, double y) { return latS + y / U; }
double lonOf(int lonW, double x) { return lonW + x / U; }

// ---------------------------------------------------------------------
// Levels

struct LevelCase {
    const char *what;
    double lat, lon;
    int level;
};

TEST_F(CoastTest, LevelsOfChosenPoints)
{
    const LevelCase cases[] = {
        {"open sea", 10.5, 20.9, COAST_OCEAN},
        {"inside the square island", latOf(10, 20000), lonOf(20, 20000), COAST_LAND},
        {"beyond the island on the line through two of its corners", latOf(10, 40000),
         lonOf(20, 40000), COAST_OCEAN},
        {"between the island's corners on that line", latOf(10, 29000), lonOf(20, 29000),
         COAST_LAND},
        {"beyond the triangle, on a line touching its apex", latOf(10, 20000), lonOf(21, 40000),
         COAST_OCEAN},
        {"beyond the triangle, on a line through its corner", latOf(10, 15000),
         lonOf(21, 45000), COAST_OCEAN},
        {"inside the triangle on that line", latOf(10, 6000), lonOf(21, 18000), COAST_LAND},
        {"rectangle, west half", 10.5, 22.9, COAST_LAND},
        {"rectangle, on the bin edge at longitude 23", 10.5, 23.0, COAST_LAND},
        {"south of the rectangle, on the bin edge", 10.2, 23.0, COAST_OCEAN},
        {"north of the rectangle, on the bin edge", 10.8, 23.0, COAST_OCEAN},
        {"rectangle, east half", 10.5, 23.3, COAST_LAND},
        {"rectangle across latitude 11, on the row line", 11.0, 24.5, COAST_LAND},
        {"beside it on the row line", 11.0, 24.3, COAST_OCEAN},
        {"rectangle across latitude 11, north half", 11.05, 24.5, COAST_LAND},
        {"land around the lake", latOf(10, 32767), lonOf(25, 32767 + 20000), COAST_LAND},
        {"lake", latOf(10, 32767), lonOf(25, 32767 + 12000), COAST_LAKE},
        {"island in the lake", latOf(10, 32767), lonOf(25, 32767 + 5000), COAST_ISLAND},
        {"pond on the island", latOf(10, 32767), lonOf(25, 32767), COAST_POND},
        {"rectangle across 180, west half", -16.5, 179.9, COAST_LAND},
        {"rectangle across 180, east half", -16.5, -179.9, COAST_LAND},
        {"rectangle across 180, on the meridian", -16.5, 180.0, COAST_LAND},
        {"rectangle across 180, on the meridian as -180", -16.5, -180.0, COAST_LAND},
        {"rectangle across 180, on the meridian as 540", -16.5, 540.0, COAST_LAND},
        {"beside it on the meridian", -16.7, 180.0, COAST_OCEAN},
        {"island in the last column, west longitude", latOf(50, 40000), lonOf(-1, 40000),
         COAST_LAND},
        {"island in the last column, longitude above 180", latOf(50, 40000), lonOf(359, 40000),
         COAST_LAND},
        {"beside it in the last column", latOf(50, 20000), -0.01, COAST_OCEAN},
        {"rectangle across the prime meridian, on it", 51.5, 0.0, COAST_LAND},
        {"rectangle across the prime meridian, west", 51.5, -0.1, COAST_LAND},
        {"rectangle across the prime meridian, west as 359.9", 51.5, 359.9, COAST_LAND},
        {"grounded ice", latOf(-71, 5000), lonOf(0, 32767), COAST_LAND},
        {"ice shelf between grounding line and ice front", latOf(-71, 20000), lonOf(0, 32767),
         COAST_LAND},
        {"sea beyond the ice front", latOf(-71, 50000), lonOf(0, 32767), COAST_OCEAN},
        {"a bin of land only", 12.5, 20.5, COAST_LAND},
        {"the north pole", 90.0, 0.0, COAST_OCEAN},
        {"the south pole", -90.0, 45.0, COAST_OCEAN},
    };
    ASSERT_EQ(coastOpen(file.c_str()), 0) << coastError();
    for (const LevelCase &c : cases) {
        SCOPED_TRACE(c.what);
        int level = -1;
        ASSERT_EQ(coastLevel(c.lat, c.lon, &level), 0) << coastError();
        EXPECT_EQ(level, c.level);
    }
}

// A reference polygon in degrees, with the level of its inside.
struct RefPolygon {
    int level;
    std::vector<double> lat, lon;
};

RefPolygon refRect(int level, double s, double w, double n, double e)
{
    return {level, {s, s, n, n}, {w, e, e, w}};
}

RefPolygon refFromBin(int level, int latS, int lonW, const std::vector<SynPoint> &pts)
{
    RefPolygon r{level, {}, {}};
    for (size_t k = 0; k + 1 < pts.size(); k++) {
        r.lat.push_back(latOf(latS, pts[k].y));
        r.lon.push_back(lonOf(lonW, pts[k].x));
    }
    return r;
}

// Even-odd test; 1 inside, 0 outside, -1 within 1e-9 degrees of an edge.
int refInside(const RefPolygon &p, double lat, double lon)
{
    bool in = false;
    const size_t n = p.lat.size();
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const double ay = p.lat[j], ax = p.lon[j], by = p.lat[i], bx = p.lon[i];
        const double wx = bx - ax, wy = by - ay;
        const double t = std::max(0.0, std::min(1.0, ((lon - ax) * wx + (lat - ay) * wy) /
                                                         (wx * wx + wy * wy)));
        if (std::hypot(ax + t * wx - lon, ay + t * wy - lat) < 1e-9)
            return -1;
        if ((ay > lat) != (by > lat) && lon < ax + (lat - ay) / (by - ay) * wx)
            in = !in;
    }
    return in ? 1 : 0;
}

// Every point of a lattice over the shapes (bin edges included) gets the
// level of the deepest reference polygon around it, the polygons written
// whole, not cut at bin edges.
TEST_F(CoastTest, LevelsAgreeWithWholePolygonsOnALattice)
{
    const std::vector<SynBin> bins = synBins();
    const SynBin &lakes = bins[6];
    std::vector<RefPolygon> refs = {
        refFromBin(1, 10, 20, bins[0].segs[0].pts),
        refFromBin(1, 10, 21, bins[1].segs[0].pts),
        refRect(1, latOf(10, 19661), lonOf(22, 39321), latOf(10, 45875), lonOf(23, 26214)),
        refRect(1, latOf(10, 58982), lonOf(24, 26214), latOf(11, 6553), lonOf(24, 39321)),
        refFromBin(1, 11, 24, bins[5].segs[1].pts),
        refFromBin(1, 10, 25, lakes.segs[0].pts),
        refFromBin(2, 10, 25, lakes.segs[1].pts),
        refFromBin(3, 10, 25, lakes.segs[2].pts),
        refFromBin(4, 10, 25, lakes.segs[3].pts),
        refRect(1, latOf(-17, 26214), lonOf(179, 52428), latOf(-17, 39321), lonOf(180, 13107)),
        refFromBin(1, 50, -1, bins[9].segs[0].pts),
        refRect(1, latOf(51, 26214), lonOf(-1, 52428), latOf(51, 39321), lonOf(0, 13107)),
    };
    struct Area {
        double s, w, n, e;
    };
    const Area areas[] = {{10, 20, 12, 26}, {-17, 179, -16, 181}, {50, -1, 52, 1}};
    ASSERT_EQ(coastOpen(file.c_str()), 0) << coastError();
    int compared = 0;
    for (const Area &a : areas)
        for (double lat = a.s; lat <= a.n; lat += 1.0 / 64)
            for (double lon = a.w; lon <= a.e; lon += 1.0 / 128) {
                int expected = 0;
                bool edge = false;
                for (const RefPolygon &p : refs) {
                    // Polygons across 180 are written with longitudes above 180.
                    const double l = lon < p.lon[0] - 180.0 ? lon + 360.0 : lon;
                    const int in = refInside(p, lat, l);
                    if (in < 0)
                        edge = true;
                    else if (in == 1 && p.level > expected)
                        expected = p.level;
                }
                if (edge)
                    continue;
                int level = -1;
                ASSERT_EQ(coastLevel(lat, lon, &level), 0) << coastError();
                EXPECT_EQ(level, expected) << "at " << lat << " " << lon;
                compared++;
            }
    EXPECT_GT(compared, 30000);
}

// ---------------------------------------------------------------------
// Legs

struct LegCase {
    const char *what;
    double lat1, lon1, lat2, lon2;
    int crosses;
    double atLat, atLon, tol; // first meeting point, degrees, and tolerance
};

TEST_F(CoastTest, LegsMeetTheShorelineFirstWhereTheyShould)
{
    // Meridians are great circles, so legs along them meet the shapes
    // exactly where the shapes' edges are.  Other legs bow away from
    // their parallel by less than 0.001 degree here.
    const double south23 = latOf(10, 19661), north23 = latOf(10, 45875);
    const LegCase cases[] = {
        {"along the bin edge at longitude 23, north", 10.05, 23.0, 10.95, 23.0, 1, south23, 23.0,
         1e-9},
        {"along the bin edge at longitude 23, south", 10.95, 23.0, 10.05, 23.0, 1, north23, 23.0,
         1e-9},
        {"along longitude 22.5, west of the rectangle", 10.05, 22.5, 10.95, 22.5, 0, 0, 0, 0},
        {"across the rectangle eastwards", 10.5, 22.5, 10.5, 23.5, 1, 10.5, lonOf(22, 39321),
         1e-3},
        {"out of the rectangle: meets where it leaves", 10.5, 23.0, 10.5, 23.5, 1, 10.5,
         lonOf(23, 26214), 1e-3},
        {"across 180 eastwards", -16.5, 179.5, -16.5, -179.5, 1, -16.5, lonOf(179, 52428), 1e-3},
        {"across 180 westwards", -16.5, -179.5, -16.5, 179.5, 1, -16.5, lonOf(180, 13107) - 360.0,
         1e-3},
        {"across 180 south of the rectangle", -16.7, 179.5, -16.7, -179.5, 0, 0, 0, 0},
        {"across the prime meridian", 51.5, -0.5, 51.5, 0.5, 1, 51.5, lonOf(-1, 52428), 1e-3},
        {"from the sea into the lake", latOf(10, 32767), 25.05, latOf(10, 32767),
         lonOf(25, 32767 + 12000), 1, latOf(10, 32767), lonOf(25, 7767), 1e-3},
        {"within the lake, round its island", latOf(10, 32767), lonOf(25, 32767 + 12000),
         latOf(10, 32767 + 12000), lonOf(25, 32767), 0, 0, 0, 0},
        {"between two shapes", 10.5, 21.6, 10.5, 22.4, 0, 0, 0, 0},
        {"along the row line at latitude 11", 11.0, 24.2, 11.0, 24.8, 1, 11.0, lonOf(24, 26214),
         1e-3},
        {"identical ends", 10.5, 22.5, 10.5, 22.5, 0, 0, 0, 0},
        {"northwards over the ice shelf to the ice front", latOf(-71, 20000), 0.5,
         latOf(-71, 50000), 0.5, 1, latOf(-71, 35000), 0.5, 1e-3},
    };
    ASSERT_EQ(coastOpen(file.c_str()), 0) << coastError();
    for (const LegCase &c : cases) {
        SCOPED_TRACE(c.what);
        int crosses = -1;
        double lat = 999, lon = 999;
        ASSERT_EQ(coastLegCross(c.lat1, c.lon1, c.lat2, c.lon2, &crosses, &lat, &lon), 0)
            << coastError();
        EXPECT_EQ(crosses, c.crosses);
        if (c.crosses == 1) {
            EXPECT_NEAR(lat, c.atLat, c.tol);
            EXPECT_NEAR(lon, c.atLon, c.tol);
            EXPECT_GT(lon, -180.0);
            EXPECT_LE(lon, 180.0);
        }
    }
}

// ---------------------------------------------------------------------
// Distances

struct DistCase {
    const char *what;
    double lat, lon;   // the point, or the leg's start
    double lat2, lon2; // the leg's end; NAN for a point
    double nearLat, nearLon; // nearest shoreline point, degrees; NAN latitude: that
                             // of the point of the leg found
    double maxMeters;
};

TEST_F(CoastTest, DistancesToTheShoreline)
{
    const double west22 = lonOf(22, 39321), south22 = latOf(10, 19661);
    const DistCase cases[] = {
        {"west of the rectangle", 10.5, 22.59, NAN, NAN, 10.5, west22, 2000},
        {"south-west of its corner", 10.25, 22.55, NAN, NAN, south22, west22, 20000},
        {"south of the rectangle across latitude 11", 10.89, 24.5, NAN, NAN, latOf(10, 58982),
         24.5, 2000},
        {"west of the rectangle across 180", -16.5, 179.79, NAN, NAN, -16.5, lonOf(179, 52428),
         2000},
        {"east of the rectangle across 180", -16.5, -179.79, NAN, NAN, -16.5,
         lonOf(180, 13107) - 360.0, 2000},
        {"leg along longitude 22.59", 10.4, 22.59, 10.6, 22.59, NAN, west22, 2000},
        {"leg passing the rectangle's corner", 10.1, 22.59, 10.2, 22.59, south22, west22, 20000},
    };
    ASSERT_EQ(coastOpen(file.c_str()), 0) << coastError();
    for (const DistCase &c : cases) {
        SCOPED_TRACE(c.what);
        double meters = -1;
        double atLat = 999, atLon = 999;
        if (std::isnan(c.lat2)) {
            ASSERT_EQ(coastPointDistance(c.lat, c.lon, c.maxMeters, &meters), 0);
            atLat = c.lat;
            atLon = c.lon;
        } else {
            ASSERT_EQ(coastLegDistance(c.lat, c.lon, c.lat2, c.lon2, c.maxMeters, &meters, &atLat,
                                       &atLon), 0);
        }
        const double nearLat = std::isnan(c.nearLat) ? atLat : c.nearLat;
        const double expected = dist(atLat, atLon, nearLat, c.nearLon);
        EXPECT_NEAR(meters, expected, 0.5);
        EXPECT_LT(meters, c.maxMeters);
        // Nothing when the shoreline is farther than asked.
        double none = 0;
        if (std::isnan(c.lat2)) {
            ASSERT_EQ(coastPointDistance(c.lat, c.lon, expected * 0.9, &none), 0);
        } else {
            ASSERT_EQ(coastLegDistance(c.lat, c.lon, c.lat2, c.lon2, expected * 0.9, &none, &atLat,
                                       &atLon), 0);
        }
        EXPECT_EQ(none, HUGE_VAL);
    }
}

TEST_F(CoastTest, LegDistanceIsZeroOnACrossingAndFarAtSea)
{
    ASSERT_EQ(coastOpen(file.c_str()), 0) << coastError();
    double meters = -1, lat = 999, lon = 999;
    ASSERT_EQ(coastLegDistance(10.5, 22.5, 10.5, 23.5, 500, &meters, &lat, &lon), 0);
    EXPECT_EQ(meters, 0.0);
    ASSERT_EQ(coastLegDistance(10.05, 20.9, 10.95, 20.9, 500, &meters, &lat, &lon), 0);
    EXPECT_EQ(meters, HUGE_VAL);
}

// ---------------------------------------------------------------------
// Polylines

TEST_F(CoastTest, ShorelinesInABox)
{
    ASSERT_EQ(coastOpen(file.c_str()), 0) << coastError();
    std::vector<CoastLine> lines;
    // The whole square island: one closed polyline of its 5 points.
    ASSERT_EQ(coastShorelines(10.0, 20.0, 10.8, 20.8, &lines), 0) << coastError();
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].lat.size(), 5u);
    EXPECT_EQ(lines[0].level, 1);
    EXPECT_NEAR(lines[0].lat[1], latOf(10, 10000), 1e-12);
    EXPECT_NEAR(lines[0].lon[1], lonOf(20, 30000), 1e-12);
    EXPECT_EQ(lines[0].lat.front(), lines[0].lat.back());

    // The rectangle across 180, in a box across 180: two pieces, one per
    // bin, every longitude between 179.5 and 180.5 in the box's frame.
    ASSERT_EQ(coastShorelines(-17.0, 179.5, -16.0, -179.5, &lines), 0) << coastError();
    ASSERT_EQ(lines.size(), 2u);
    for (const CoastLine &l : lines)
        for (size_t k = 0; k < l.lon.size(); k++) {
            EXPECT_GE(l.lon[k], 179.5);
            EXPECT_LE(l.lon[k], 180.5);
        }

    // The west end of the rectangle across longitude 23, in a box that
    // ends at 10.5 north and 22.99 east: one piece from 10.5 down the
    // west side and along the south side to 22.99.
    ASSERT_EQ(coastShorelines(10.0, 22.0, 10.5, 22.99, &lines), 0) << coastError();
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].lat.size(), 3u);
    EXPECT_NEAR(lines[0].lat[0], 10.5, 1e-12);
    EXPECT_NEAR(lines[0].lon[0], 22.6, 1e-12);
    EXPECT_NEAR(lines[0].lat[1], latOf(10, 19661), 1e-12);
    EXPECT_NEAR(lines[0].lon[1], 22.6, 1e-12);
    EXPECT_NEAR(lines[0].lat[2], latOf(10, 19661), 1e-12);
    EXPECT_NEAR(lines[0].lon[2], 22.99, 1e-12);
}

// ---------------------------------------------------------------------
// Files that cannot be used

struct BadFileCase {
    const char *what;
    Fault fault;
    bool opens; // the fault only shows when the bin is read
};

TEST_F(CoastTest, BadFilesAreReportedNeverUsed)
{
    const BadFileCase cases[] = {
        {"a variable missing", FAULT_MISSING_VARIABLE, false},
        {"a variable of the wrong type", FAULT_WRONG_TYPE, false},
        {"counts that do not fit", FAULT_BAD_COUNTS, false},
        {"a bin's segments past the last one", FAULT_SEGMENT_RANGE, false},
        {"a corner level out of range", FAULT_CORNER_LEVEL, false},
        {"a segment's points past the last one", FAULT_POINT_RANGE, true},
        {"a segment level out of range", FAULT_SEGMENT_LEVEL, true},
    };
    for (const BadFileCase &c : cases) {
        SCOPED_TRACE(c.what);
        coastReset();
        const std::string bad = dir + "/bad" + std::to_string(c.fault) + ".nc";
        ASSERT_EQ(writeShoreFile(bad, synBins(), c.fault), NC_NOERR);
        const int rc = coastOpen(bad.c_str());
        if (rc != 0) {
            EXPECT_NE(std::string(coastError()).find(bad), std::string::npos) << coastError();
            EXPECT_EQ(std::strchr(coastError(), '\n'), nullptr);
        }
        int level = -1;
        if (c.opens) {
            ASSERT_EQ(rc, 0) << coastError();
            // Bins elsewhere still answer; the bad one does not.
            EXPECT_EQ(coastLevel(10.5, 20.9, &level), 0);
            EXPECT_EQ(coastLevel(10.5, 23.3, &level), 1);
            EXPECT_NE(std::string(coastError()).find(bad), std::string::npos) << coastError();
        } else {
            EXPECT_EQ(rc, 1);
            EXPECT_STREQ(coastPath(), "");
            EXPECT_EQ(coastLevel(10.5, 20.9, &level), 1);
        }
    }
}

TEST_F(CoastTest, FilesThatAreNotShorelineFiles)
{
    const std::string text = dir + "/text.nc";
    FILE *f = std::fopen(text.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("36.80 -121.90\n", f);
    std::fclose(f);

    const std::string other = dir + "/other.nc";
    int id = -1, dim = -1, var = -1;
    ASSERT_EQ(nc_create(other.c_str(), NC_NETCDF4 | NC_CLOBBER, &id), NC_NOERR);
    nc_def_dim(id, "time", 3, &dim);
    nc_def_var(id, "temperature", NC_DOUBLE, 1, &dim, &var);
    nc_enddef(id);
    const double temps[3] = {1, 2, 3};
    nc_put_var_double(id, var, temps);
    ASSERT_EQ(nc_close(id), NC_NOERR);

    // The good file cut short.
    const std::string cut = dir + "/cut.nc";
    ASSERT_EQ(std::system(("head -c 20000 '" + file + "' > '" + cut + "'").c_str()), 0);

    const std::string paths[] = {dir + "/missing.nc", dir, text, other, cut, ""};
    for (const std::string &p : paths) {
        SCOPED_TRACE(p);
        coastReset();
        const int rc = coastOpen(p.c_str());
        if (rc == 0) {
            // A cut file may open; then reading its bins must fail.
            int level = -1;
            EXPECT_EQ(coastLevel(10.5, 23.3, &level), 1);
        }
        EXPECT_NE(std::string(coastError()).find(p), std::string::npos) << coastError();
        EXPECT_EQ(std::strchr(coastError(), '\n'), nullptr);
    }
}

TEST_F(CoastTest, AQuestionWithNoFileOpenFails)
{
    int level = -1;
    EXPECT_EQ(coastLevel(10.5, 20.9, &level), 1);
    EXPECT_STREQ(coastError(), "no shoreline file open");
    ASSERT_EQ(coastOpen(file.c_str()), 0);
    EXPECT_EQ(coastLevel(NAN, 20.9, &level), 1);
}

// ---------------------------------------------------------------------
// The route check

// Builds the route from points: the first is the launch waypoint, the
// others waypoints of the file except those marked inserted; numbered
// 0, 1, 2, ... in list order.
struct RoutePoint {
    double lat, lon;
    bool inserted;
};

void buildRoute(const std::vector<RoutePoint> &pts)
{
    for (const RoutePoint &p : pts)
        insertLatLonEnd(p.lat, p.lon);
    int number = 0;
    std::vector<const node *> file;
    for (node *n = headNodePtr; n != nullptr; n = n->nextPtr, number++) {
        n->wptNumber = number;
        if (number > 0 && !pts[number].inserted)
            file.push_back(n);
    }
    fileNodes = file;
}

std::string runCheck(const std::string &path, double shoreMeters, ShoreSummary *s, int *rc)
{
    testing::internal::CaptureStdout();
    *rc = shoreCheckRoute(path.c_str(), shoreMeters, nodeKinds(), s);
    return testing::internal::GetCapturedStdout();
}

std::string summaryLine(const ShoreSummary *s)
{
    testing::internal::CaptureStdout();
    shoreCheckPrintSummary(s);
    return testing::internal::GetCapturedStdout();
}

TEST_F(CoastTest, RouteWarningsNameNodesAndLegs)
{
    // The launch waypoint 0.01 degree south of the rectangle's south
    // side, on the bin edge at longitude 23; waypoint 3 inside it.
    buildRoute({{10.29, 23.0, false},
                {10.95, 23.0, false},
                {10.95, 23.2, true},
                {10.5, 23.2, false},
                {10.05, 23.2, false}});
    ShoreSummary s;
    int rc = -1;
    std::string out = runCheck(file, 0.0, &s, &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(out,
              "*** WARNING: waypoint 3 at 10.5000 23.2000 is on land\n"
              "*** WARNING: the leg from launch waypoint 0 to waypoint 1 crosses the shoreline at 10.3000 23.0000\n"
              "*** WARNING: the leg from inserted waypoint 2 to waypoint 3 crosses the shoreline at 10.7000 23.2000\n"
              "*** WARNING: the leg from waypoint 3 to waypoint 4 crosses the shoreline at 10.3000 23.2000\n");
    EXPECT_EQ(summaryLine(&s), "Shoreline check (" + file +
                                   "): 1 node on land, 3 legs crossing the shoreline\n");

    // 0.01000763 degree of a meridian (19661 / 65535 - 0.29) is
    // 1112.8 m on the 6371 km sphere.
    out = runCheck(file, 2000.0, &s, &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_NE(out.find("*** WARNING: launch waypoint 0 at 10.2900 23.0000 is 1112 m from the shore\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(summaryLine(&s), "Shoreline check (" + file +
                                   "): 1 node on land, 3 legs crossing the shoreline, 1 node and 0 "
                                   "legs within 2000 m of the shore\n");
}

TEST_F(CoastTest, RouteWarningsNearTheShore)
{
    // Waypoint 1 is 0.01 degree of longitude west of the rectangle
    // (39321 / 65535 is 0.6 exactly): 0.01 * cos(10.6) * 111194.93 m,
    // 1092.97 m.  Both its legs come closest there; the launch waypoint
    // is ten times as far.
    buildRoute({{10.4, 22.50, false}, {10.6, 22.59, false}, {10.9, 22.3, false}});
    ShoreSummary s;
    int rc = -1;
    const std::string out = runCheck(file, 1500.0, &s, &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(out,
              "*** WARNING: waypoint 1 at 10.6000 22.5900 is 1092 m from the shore\n"
              "*** WARNING: the leg from launch waypoint 0 to waypoint 1 comes within 1092 m of the shore at 10.6000 22.5900\n"
              "*** WARNING: the leg from waypoint 1 to waypoint 2 comes within 1092 m of the shore at 10.6000 22.5900\n");
    EXPECT_EQ(s.nodesNear, 1);
    EXPECT_EQ(s.legsNear, 2);
}

TEST_F(CoastTest, RouteWarningsStopAtTenOfAKind)
{
    std::vector<RoutePoint> pts;
    for (int i = 0; i < 13; i++)
        pts.push_back({10.35 + 0.025 * i, 23.2, false}); // all inside the rectangle
    buildRoute(pts);
    ShoreSummary s;
    int rc = -1;
    const std::string out = runCheck(file, 500.0, &s, &rc);
    EXPECT_EQ(rc, 0);
    std::string expected =
        "*** WARNING: launch waypoint 0 at 10.3500 23.2000 is on land\n";
    for (int i = 1; i < 10; i++) {
        char line[128];
        std::snprintf(line, sizeof line, "*** WARNING: waypoint %d at %.4f 23.2000 is on land\n",
                      i, 10.35 + 0.025 * i);
        expected += line;
    }
    expected += "*** WARNING: waypoints on land not listed above: 3\n";
    EXPECT_EQ(out, expected);
    EXPECT_EQ(s.nodesOnLand, 13);
    EXPECT_EQ(s.legsCrossing, 0);
}

TEST_F(CoastTest, CleanRouteAndSummaries)
{
    buildRoute({{10.05, 20.9, false}, {10.95, 20.9, false}});
    ShoreSummary s;
    int rc = -1;
    EXPECT_EQ(runCheck(file, 500.0, &s, &rc), "");
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(summaryLine(&s), "Shoreline check (" + file +
                                   "): no node or leg on land or within 500 m of the shore\n");
    EXPECT_EQ(runCheck(file, 0.0, &s, &rc), "");
    EXPECT_EQ(summaryLine(&s), "Shoreline check (" + file + "): no node or leg on land\n");
}

TEST_F(CoastTest, RouteCheckWithUnusableDataPrintsNothing)
{
    const std::string bad = dir + "/bad.nc";
    ASSERT_EQ(writeShoreFile(bad, synBins(), FAULT_POINT_RANGE), NC_NOERR);
    // The first legs are fine; the fault shows only at the last node.
    buildRoute({{10.05, 20.9, false}, {10.95, 20.9, false}, {10.5, 23.3, false}});
    const std::string paths[] = {dir + "/missing.nc", bad};
    for (const std::string &p : paths) {
        SCOPED_TRACE(p);
        ShoreSummary s;
        int rc = -1;
        EXPECT_EQ(runCheck(p, 500.0, &s, &rc), "");
        EXPECT_EQ(rc, 1);
        EXPECT_EQ(s.checked, 0);
        EXPECT_NE(s.reason.find(p), std::string::npos) << s.reason;
        EXPECT_EQ(summaryLine(&s), "Shoreline check not done: " + s.reason + "\n");
        testing::internal::CaptureStdout();
        shoreCheckPrintUnusable(&s);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "*** WARNING: shoreline not checked: " + s.reason + "\n");
    }
}

// ---------------------------------------------------------------------
// The full-resolution file

class RealCoastTest : public testing::Test {
protected:
    void SetUp() override
    {
        resetRunState();
        coastReset();
        ASSERT_TRUE(needFile(COAST_DEFAULT_PATH, "gmt-gshhg-full"));
    }
    void TearDown() override
    {
        coastReset();
        resetRunState();
    }
};

TEST_F(RealCoastTest, ReferencePoints)
{
    ASSERT_EQ(coastOpen(COAST_DEFAULT_PATH), 0) << coastError();
    const LevelCase cases[] = {
        {"Monterey Bay", 36.80, -121.90, COAST_OCEAN},
        {"Salinas", 36.68, -121.65, COAST_LAND},
        {"off Moss Landing", 36.805, -121.80, COAST_OCEAN},
    };
    for (const LevelCase &c : cases) {
        SCOPED_TRACE(c.what);
        int level = -1;
        ASSERT_EQ(coastLevel(c.lat, c.lon, &level), 0) << coastError();
        EXPECT_EQ(level, c.level);
    }
    // About 780 m off Moss Landing in this data.
    double meters = 0;
    ASSERT_EQ(coastPointDistance(36.805, -121.80, 2000, &meters), 0);
    EXPECT_NEAR(meters, 780, 20);
}

// The three routes of the problem report, each from the sea (the
// Monterey leg ends inland, at Del Rey Oaks); the crossing points lie where gmt select finds the first dry point along
// the great circle (checked at 1 m steps).
TEST_F(RealCoastTest, RoutesOnTheRocks)
{
    struct RouteCase {
        const char *what;
        std::vector<RoutePoint> pts;
        long onLand, crossing;
        double atLat, atLon; // first crossing of the last leg
    };
    const RouteCase cases[] = {
        {"a waypoint in Salinas",
         {{36.80, -121.905, false}, {36.80, -121.90, false}, {36.68, -121.65, false}},
         1, 1, NAN, NAN},
        {"across the Monterey peninsula",
         {{36.60, -121.995, false}, {36.60, -121.99, false}, {36.60, -121.85, false}},
         1, 1, 36.6000, -121.9639},
        {"across Santa Cruz Island",
         {{34.102, -119.954, false}, {34.10, -119.95, false}, {33.93, -119.60, false}},
         0, 1, 34.0757, -119.8998},
    };
    for (const RouteCase &c : cases) {
        SCOPED_TRACE(c.what);
        resetRunState();
        buildRoute(c.pts);
        ShoreSummary s;
        int rc = -1;
        const std::string out = runCheck(COAST_DEFAULT_PATH, 500.0, &s, &rc);
        EXPECT_EQ(rc, 0) << s.reason;
        EXPECT_EQ(s.nodesOnLand, c.onLand) << out;
        EXPECT_EQ(s.legsCrossing, c.crossing) << out;
        if (!std::isnan(c.atLat)) {
            char line[160];
            std::snprintf(line, sizeof line,
                          "*** WARNING: the leg from waypoint 1 to waypoint 2 crosses the "
                          "shoreline at %.4f %.4f\n",
                          c.atLat, c.atLon);
            EXPECT_NE(out.find(line), std::string::npos) << out;
        } else {
            EXPECT_NE(out.find("*** WARNING: waypoint 2 at 36.6800 -121.6500 is on land\n"),
                      std::string::npos)
                << out;
        }
    }
}

// The launch point behind waypoint 1 can be on land by itself: here
// waypoint 1 lies in the sea just off Point Pinos and the launch point
// 500 m behind it on the peninsula.
TEST_F(RealCoastTest, LaunchPointOnLand)
{
    buildRoute({{36.6300, -121.9300, false}, {36.6400, -121.9250, false}, {36.70, -121.90, false}});
    ShoreSummary s;
    int rc = -1;
    const std::string out = runCheck(COAST_DEFAULT_PATH, 500.0, &s, &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_NE(out.find("*** WARNING: launch waypoint 0 at 36.6300 -121.9300 is on land\n"),
              std::string::npos)
        << out;
}

// 10,000 legs zigzagging through the archipelago off south-west Finland,
// the densest shoreline of the file: a few tens of milliseconds in an
// optimised build, a few hundred under the sanitizers.
TEST_F(RealCoastTest, ArchipelagoRouteIsQuick)
{
    std::vector<RoutePoint> pts;
    double lat = 59.9, lon = 21.2;
    unsigned seed = 12345;
    for (int i = 0; i <= 10000; i++) {
        pts.push_back({lat, lon, false});
        seed = seed * 1103515245u + 12345u;
        const double turn = ((seed >> 16) % 1000) / 1000.0 * 2.4 - 1.2;
        const double az = M_PI / 2 + turn;
        lat = std::min(60.4, std::max(59.8, lat + 300.0 * std::cos(az) / M_PER_DEG));
        lon += 300.0 * std::sin(az) / M_PER_DEG / std::cos(lat * M_PI / 180.0);
        if (lon > 23.0)
            lon -= 1.8;
    }
    buildRoute(pts);
    ShoreSummary s;
    int rc = -1;
    const auto t0 = std::chrono::steady_clock::now();
    runCheck(COAST_DEFAULT_PATH, 500.0, &s, &rc);
    const double secs =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(rc, 0);
    EXPECT_GT(s.nodesOnLand + s.legsCrossing, 100); // it is a rocky coast
    EXPECT_LT(secs, 1.0);
    std::printf("archipelago route of 10000 legs checked in %.3f s\n", secs);
}

} // namespace
