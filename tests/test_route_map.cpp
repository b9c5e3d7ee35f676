// test_route_map.cpp - the route map's view and what it is handed, in
// the process: the frame's size and its limits at the poles, the scale
// bar's round lengths, and the land drawn from the shoreline file the
// caller names (whether or not a check opened it before).
//
// The drawing itself is checked end to end, from the written SVG, in
// test_route_views.cpp.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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
        char dirTemplate[] = "/tmp/lurov-map-XXXXXX";
        ASSERT_NE(mkdtemp(dirTemplate), nullptr);
        dir = dirTemplate;
        ASSERT_NE(getcwd(home, sizeof home), nullptr);
        ASSERT_EQ(chdir(dir.c_str()), 0);
    }
    void TearDown() override
    {
        resetRunState();
        EXPECT_EQ(chdir(home), 0);
        if (!HasFailure()) {
            EXPECT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
        }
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

    std::string dir;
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
