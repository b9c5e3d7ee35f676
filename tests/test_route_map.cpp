// test_route_map.cpp - the route map's view and what it is handed, in
// the process: the frame's size and its limits at the poles, the scale
// bar's round lengths, and the land drawn from the shoreline file the
// caller names (whether or not a check opened it before).
//
// The drawing itself is checked end to end, from the written SVG, in
// test_route_views.cpp; here end to end only the numbering of a route of
// many waypoints (every k-th, in a time that grows with the route).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "run_lurov.hpp"

#include "data/coastline.hpp"
#include "lurov.hpp"
#include "map/mapView.hpp"
#include "map/routeMap.hpp"
#include "plan/routeViews.hpp"
#include "plan/wptList.hpp"

namespace {

// The scale bar: 1, 2 or 5 times a power of ten, the longest not over a
// quarter of the drawing's span, in m below 1 km.
TEST(RouteMapScaleBar, RoundLengths)
{
    const struct {
        double span; // meters across the drawing
        double meters;
        const char *text;
    } rows[] = {
        {MAP_LEAST_SPAN, 500, "500 m"}, // a single waypoint's map: a quarter is 500 m
        {4000, 1000, "1 km"},
        {3999, 500, "500 m"},
        {11021, 2000, "2 km"},          // 2755 m
        {100, 20, "20 m"},              // 25 m
        {30e6, 5e6, "5000 km"},         // 7500 km
        {8e6, 2e6, "2000 km"},
    };
    for (const auto &row : rows) {
        char text[32];
        EXPECT_EQ(mapScaleBar(row.span, text, sizeof text), row.meters) << row.span;
        EXPECT_STREQ(text, row.text) << row.span;
    }
}

// The frame: MAP_LEAST_SPAN across at least, never past a pole, and lower
// than wide only when pole to pole is less than its width.
const double SPAN_NEAR_POLE = 1.16 * 180 * std::cos(89.925 * std::acos(-1.0) / 180); // degrees: 0.2733

TEST(RouteMapView, FrameWithinThePoles)
{
    const struct {
        const char *name;
        std::vector<double> lat, lon; // nodes, longitudes unwrapped
        double north, south;          // the frame's edges wanted, degrees (NAN: not checked)
        double height;                // px
    } rows[] = {
        // One point: 2 km across, 1 km (0.008993 degrees) either side.
        {"one point", {36.8}, {-121.8}, 36.8 + 1000 / MAP_METERS_PER_DEGREE, 36.8 - 1000 / MAP_METERS_PER_DEGREE,
         MAP_DRAWING_SIZE},
        // 180 degrees of longitude apart at 89.9 and 89.95: east-west the
        // longer way, SPAN_NEAR_POLE degrees across about 89.925, which
        // would reach past 90; the frame moves down to end at 90.
        {"near the north pole", {89.9, 89.95}, {0, 180}, 90.0, 90.0 - SPAN_NEAR_POLE, MAP_DRAWING_SIZE},
        {"near the south pole", {-89.95, -89.9}, {0, 180}, -90.0 + SPAN_NEAR_POLE, -90.0, MAP_DRAWING_SIZE},
        // 200 degrees of longitude at the equator: 1.16 x 200 degrees
        // across, 800 px; pole to pole is 180 / 232 of that.
        {"wider than pole to pole", {0, 0}, {-100, 100}, 90.0, -90.0, MAP_DRAWING_SIZE * 180 / 232},
    };
    for (const auto &row : rows) {
        const MapView v = mapViewFit(row.lat.data(), row.lon.data(), static_cast<int>(row.lat.size()), 60, 128);
        double west = 0, east = 0, south = 0, north = 0;
        mapViewEdges(v, &west, &east, &south, &north);
        EXPECT_NEAR(north, row.north, 1e-6) << row.name;
        EXPECT_NEAR(south, row.south, 1e-6) << row.name;
        EXPECT_NEAR(v.height, row.height, 1e-6) << row.name;
        EXPECT_EQ(v.width, MAP_DRAWING_SIZE) << row.name;
        // The frame's top and bottom edges are the latitudes north and south.
        EXPECT_NEAR(mapViewY(v, north), v.top, 1e-6) << row.name;
        EXPECT_NEAR(mapViewY(v, south), v.top + v.height, 1e-6) << row.name;
    }
}

// Longitudes are unwrapped the short way: across 180 either way, and a
// leg of more than 180 degrees east is taken as the shorter one west.
TEST(RouteMapView, LongitudesTheShortWay)
{
    EXPECT_DOUBLE_EQ(mapUnwrapLon(179.5, -179.5), 180.5);
    EXPECT_DOUBLE_EQ(mapUnwrapLon(-179.5, 179.5), -180.5);
    EXPECT_DOUBLE_EQ(mapUnwrapLon(158.6, -155.7), 204.3);
    EXPECT_DOUBLE_EQ(mapUnwrapLon(0.0, 190.0), -170.0);
    EXPECT_DOUBLE_EQ(mapUnwrapLon(540.0, 10.0), 370.0); // a route that went round the pole once
}

class RouteMapLand : public testing::Test {
protected:
    void SetUp() override
    {
        resetRunState();
        ASSERT_FALSE(dir.empty());
        ASSERT_NE(getcwd(home, sizeof home), nullptr);
        ASSERT_EQ(chdir(dir.c_str()), 0);
    }
    void TearDown() override
    {
        resetRunState();
        EXPECT_EQ(chdir(home), 0);
    }

    // Writes the map of a route across Santa Cruz Island (launch, two
    // waypoints of the file) with landPath, and returns the SVG.
    std::string mapWith(const char *landPath)
    {
        const double pts[3][2] = {{34.105, -119.955}, {34.10, -119.95}, {33.93, -119.60}};
        int number = 0;
        for (const auto &p : pts)
            insertLatLonEnd(p[0], p[1]);
        for (node *n = headNodePtr; n != nullptr; n = n->nextPtr)
            n->wptNumber = number++;
        testing::internal::CaptureStdout();
        writeSvgMap("island.txt", "LWW", landPath, nullptr, nullptr);
        const std::string out = testing::internal::GetCapturedStdout();
        const size_t at = out.find("Wrote route map : ");
        EXPECT_NE(at, std::string::npos) << out;
        if (at == std::string::npos)
            return "";
        const size_t start = at + 18, end = out.find(' ', start);
        std::ifstream in(out.substr(start, end - start));
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    ScratchDir scratch{"map"};
    std::string dir = scratch.path();
    char home[4096] = {};
};

const char *const LAND = "<path fill=\"#e4dbc4\"";

// The map opens the file it is handed: no check opened it before.
TEST_F(RouteMapLand, DrawnFromTheFileItIsHanded)
{
    ASSERT_EQ(access(COAST_DEFAULT_PATH, R_OK), 0) << "the shoreline data (gmt-gshhg-full) is needed";
    ASSERT_STREQ(coastPath(), "");
    const std::string svg = mapWith(COAST_DEFAULT_PATH);
    EXPECT_NE(svg.find(LAND), std::string::npos) << "no land on a map across Santa Cruz Island";
}

TEST_F(RouteMapLand, NoneWithoutAFileOrFromOneThatCannotBeUsed)
{
    for (const char *path : {static_cast<const char *>(nullptr), "missing.nc"}) {
        resetRunState();
        const std::string svg = mapWith(path);
        EXPECT_NE(svg.find("</svg>"), std::string::npos) << "a complete map";
        EXPECT_EQ(svg.find(LAND), std::string::npos) << (path ? path : "no file");
    }
}

} // namespace

namespace {

// A walk of n waypoints: legs of 500 to 8000 m in all directions inside a
// box of 2 by 2.5 degrees, from a fixed integer generator, as the
// benchmark's routes.
std::string walk(int n)
{
    unsigned long long state = 20140537;
    auto next = [&state]() { // a fraction in [0, 1)
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state >> 11) / 9007199254740992.0;
    };
    const double metersPerDegree = 111195.0, cosLat = cos(36.8 * M_PI / 180);
    double lat = 36.8, lon = -122.0;
    std::string route;
    char line[64];
    for (int i = 0; i < n; ++i) {
        const double b = 2 * M_PI * next(), s = 500 + 7500 * next();
        lat += s * cos(b) / metersPerDegree;
        lon += s * sin(b) / (metersPerDegree * cosLat);
        if (lat < 35.8 || lat > 37.8)
            lat -= 2 * s * cos(b) / metersPerDegree;
        if (lon < -123.3 || lon > -120.8)
            lon -= 2 * s * sin(b) / (metersPerDegree * cosLat);
        snprintf(line, sizeof line, "%.6f %.6f\n", lat, lon);
        route += line;
    }
    return route;
}

// A lawn-mower of n waypoints (n even): n / 2 lines 200 km long, 22 m
// apart, so that the waypoints stand in two columns a tenth of a pixel
// apart on the map.
std::string lawnMower(int n)
{
    std::string route;
    char line[80];
    for (int row = 0; row < n / 2; ++row) {
        const double lat = 36.0 + row * 0.0002, west = -122.0, east = -119.76;
        snprintf(line, sizeof line, "%.4f %.4f\n%.4f %.4f\n", lat, row % 2 ? east : west, lat, row % 2 ? west : east);
        route += line;
    }
    return route;
}

// Past MAP_NUMBERS_MOST waypoints of the file only every k-th is
// numbered (the first, the k+1-th, ...) and the last: with nothing
// inserted (maxLegMeters 1000 km), waypoint i of the file is number i, so
// every number drawn is 1 more than a multiple of k, or the last.  The
// title counts the others as left out.  Placing the numbers takes a time
// that grows with the route: the lawn-mower of 20,000 waypoints took more
// than a minute when every number was tried and each candidate place
// looked at every waypoint within reach.
TEST(RouteMapNumbers, EveryKthPastTheMost)
{
    const double mostSeconds = 15.0; // generous for the sanitizer build
    const struct {
        const char *name;
        std::string route;
        int waypoints;
        int k;
    } rows[] = {
        {"walk of 20,000", walk(20000), 20000, 4},
        {"lawn-mower of 20,000", lawnMower(20000), 20000, 4},
        {"walk of MAP_NUMBERS_MOST + 1", walk(MAP_NUMBERS_MOST + 1), MAP_NUMBERS_MOST + 1, 2},
    };
    const std::regex number("<text class=\"waypoint\"[^>]*>([0-9]+)</text>");
    const std::regex leftOut("numbers of ([0-9,]+) waypoints left out for legibility");
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        LurovRun run;
        run.args = {"--svg", "--missionSpeed", "10", "--maxLegMeters", "1000000", "--coastline", "none", "route.txt"};
        run.inputFiles["route.txt"] = row.route;
        const auto t0 = std::chrono::steady_clock::now();
        const LurovResult r = runLurov(run);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_LT(seconds, mostSeconds);
        if (r.status != 0 || r.files.count("2014_5_37.svg") == 0) {
            ADD_FAILURE() << r.out;
            continue;
        }
        const std::string &svg = r.files.at("2014_5_37.svg");
        int drawn = 0;
        for (std::sregex_iterator it(svg.begin(), svg.end(), number), end; it != end; ++it) {
            const int n = std::stoi((*it)[1]);
            EXPECT_TRUE((n - 1) % row.k == 0 || n == row.waypoints) << n;
            drawn++;
        }
        std::smatch m;
        if (!std::regex_search(svg, m, leftOut)) {
            ADD_FAILURE() << "no left-out count in the title";
            continue;
        }
        std::string digits = m[1];
        digits.erase(std::remove(digits.begin(), digits.end(), ','), digits.end());
        EXPECT_EQ(std::stoi(digits), row.waypoints - drawn);
        if (!HasFailure())
            removeRunDir(r);
    }
}

} // namespace
