// test_route_map.cpp - the route map's view and what it is handed, in
// the process: the frame's size and its limits at the poles, the scale
// bar's round lengths, the land drawn from the shoreline file the
// caller names (whether or not a check opened it before) with the
// shoreline's own vertices, the legs marked too shallow, the swath
// footprints, and the legend's entries for them.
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
#include "shore_fixture.hpp"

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
        mapReset();
        ASSERT_FALSE(dir.empty());
        ASSERT_NE(getcwd(home, sizeof home), nullptr);
        ASSERT_EQ(chdir(dir.c_str()), 0);
    }
    void TearDown() override
    {
        resetRunState();
        mapReset();
        EXPECT_EQ(chdir(home), 0);
    }

    // Writes the map of a route across Santa Cruz Island (launch, two
    // waypoints of the file) with landPath, and returns the SVG.
    std::string mapWith(const char *landPath)
    {
        return mapOf({{34.105, -119.955}, {34.10, -119.95}, {33.93, -119.60}}, landPath);
    }

    // Writes the map of the route through pts (latitude, longitude: the
    // launch waypoint, then waypoints of the file) with landPath, and
    // returns the SVG.
    std::string mapOf(const std::vector<std::pair<double, double>> &pts, const char *landPath)
    {
        int number = 0;
        for (const auto &p : pts)
            insertLatLonEnd(p.first, p.second);
        for (node *n = headNodePtr; n != nullptr; n = n->nextPtr)
            n->wptNumber = number++;
        const std::string kinds = "L" + std::string(pts.size() - 1, 'W');
        testing::internal::CaptureStdout();
        writeSvgMap("island.txt", kinds.c_str(), landPath, nullptr, nullptr);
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

const char *const LAND = "<path class=\"land\"";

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

// A point on the page, px.
struct Px {
    double x, y;
};

// The element that starts with start ("<path class=\"land\""), whole, or "".
std::string elementOf(const std::string &svg, const std::string &start)
{
    const size_t at = svg.find(start);
    return at == std::string::npos ? "" : svg.substr(at, svg.find('>', at) - at + 1);
}

// The rings and lines of a path's d ("M x y x y ... Z M ..."): each
// subpath's points, and whether it is closed.
struct SubPath {
    std::vector<Px> pts;
    bool closed;
};

std::vector<SubPath> subPaths(const std::string &element)
{
    std::vector<SubPath> found;
    const size_t at = element.find(" d=\"");
    if (at == std::string::npos)
        return found;
    const std::string d = element.substr(at + 4, element.find('"', at + 4) - at - 4);
    const std::regex sub("M([^MZ]*)(Z?)");
    for (std::sregex_iterator it(d.begin(), d.end(), sub), end; it != end; ++it) {
        SubPath p;
        std::string nums = (*it)[1];
        for (char &c : nums)
            if (c == 'L')
                c = ' ';
        std::istringstream in(nums);
        double x, y;
        while (in >> x >> y)
            p.pts.push_back({x, y});
        p.closed = (*it)[2] == "Z";
        found.push_back(p);
    }
    return found;
}

// The page position of (lat, lon) from the launch ring's centre and the
// dots of the file's waypoints: the map's x grows with longitude and its
// y falls with latitude, each at its own even scale.
struct PageScale {
    double lat0, lon0, x0, y0; // the launch waypoint
    double xPerDeg, yPerDeg;   // px per degree east and north
    Px at(double lat, double lon) const
    {
        return {x0 + (lon - lon0) * xPerDeg, y0 - (lat - lat0) * yPerDeg};
    }
};

// The scale from the launch waypoint (lat0, lon0) and the last waypoint
// (lat1, lon1), which must differ in both.
PageScale pageScale(const std::string &svg, double lat0, double lon0, double lat1, double lon1)
{
    PageScale s = {lat0, lon0, NAN, NAN, NAN, NAN};
    const std::regex launch("<circle cx=\"([0-9.]+)\" cy=\"([0-9.]+)\" r=\"[0-9.]+\" fill=\"none\" stroke=\"#2b8a3e\"");
    const std::regex dot("<circle cx=\"([0-9.]+)\" cy=\"([0-9.]+)\" r=\"[0-9.]+\" fill=\"#d9480f\"");
    std::smatch m;
    if (!std::regex_search(svg, m, launch))
        return s;
    s.x0 = std::stod(m[1]);
    s.y0 = std::stod(m[2]);
    Px last = {NAN, NAN};
    for (std::sregex_iterator it(svg.begin(), svg.end(), dot), end; it != end; ++it)
        last = {std::stod((*it)[1]), std::stod((*it)[2])};
    s.xPerDeg = (last.x - s.x0) / (lon1 - lon0);
    s.yPerDeg = (s.y0 - last.y) / (lat1 - lat0);
    return s;
}

// 1 when ring (first point not repeated) visits the points of want in
// the same cyclic order, either way round, each within tol px.
bool sameRing(const std::vector<Px> &ring, const std::vector<Px> &want, double tol)
{
    const size_t n = want.size();
    if (ring.size() != n)
        return false;
    for (size_t shift = 0; shift < n; shift++)
        for (int dir = -1; dir <= 1; dir += 2) {
            bool all = true;
            for (size_t i = 0; i < n && all; i++) {
                const Px &p = ring[dir > 0 ? (shift + i) % n : (shift + n - i) % n];
                all = std::fabs(p.x - want[i].x) <= tol && std::fabs(p.y - want[i].y) <= tol;
            }
            if (all)
                return true;
        }
    return false;
}

// Checks svg with xmllint, written to dir/map.svg.
void expectValidSvg(const std::string &dir, const std::string &svg)
{
    std::ofstream(dir + "/map.svg") << svg;
    const ToolResult t = runTool("xmllint --noout " + quoted(dir + "/map.svg") + " 2>&1");
    EXPECT_EQ(t.status, 0) << t.out;
}

// The frame of the drawing area: the rect drawn with the graticule.
std::vector<double> frameBox(const std::string &svg)
{
    const std::regex frame("<rect x=\"([0-9.]+)\" y=\"([0-9.]+)\" width=\"([0-9.]+)\" height=\"([0-9.]+)\" "
                           "fill=\"none\" stroke=\"#9aa5b1\"");
    std::smatch m;
    if (!std::regex_search(svg, m, frame))
        return {};
    const double x = std::stod(m[1]), y = std::stod(m[2]);
    return {x, y, x + std::stod(m[3]), y + std::stod(m[4])};
}

// The fixture shore, in the 1-degree bin from 10 N 20 E (bin units:
// 65535 across): an island of six corners, and the corner of a mainland
// whose shore comes up from the bin's south edge at x 33500, turns at
// (33500, 32600) and (33900, 32700) and runs east out of the bin; the
// land lies south-east of it.
const std::vector<std::pair<int, int>> ISLAND = {{32760, 33200}, {32900, 33190}, {32960, 33290},
                                                 {32880, 33390}, {32780, 33370}, {32740, 33290}};
const std::vector<std::pair<int, int>> MAINLAND = {{33500, 0}, {33500, 32600}, {33900, 32700}, {65535, 32700}};

double unitLat(int y)
{
    return 10.0 + y / 65535.0;
}

double unitLon(int x)
{
    return 20.0 + x / 65535.0;
}

// The route of the fixture: launch, two waypoints; the frame (2 km
// square around it) takes in the island and the mainland's turn.
const std::vector<std::pair<double, double>> FIXTURE_ROUTE = {{10.500, 20.500}, {10.505, 20.505}, {10.510, 20.515}};

std::string writeFixtureShore(const std::string &dir)
{
    RawShore r = emptyShore(60);
    const int b = bin1(10, 20);
    r.levels[b] = cornerLevels(0, 1, 0, 0);
    std::vector<std::pair<int, int>> island = ISLAND;
    island.push_back(ISLAND.front());
    addSegment(&r, b, 1, true, island);
    addSegment(&r, b, 1, false, MAINLAND);
    const std::string path = dir + "/shore.nc";
    return writeShoreFile(path, r) == 0 ? path : "";
}

// The shore is drawn with its own vertices: the island as a ring of its
// six corners, filled and outlined; the mainland's shore from the
// frame's bottom edge through its turn to the frame's right edge, its
// land closed along the frame round the bottom right corner.  The SVG
// is valid XML and the legend names the land.
TEST_F(RouteMapLand, ShoreDrawnWithItsOwnVertices)
{
    ASSERT_TRUE(needTools({"xmllint"}));
    const std::string shore = writeFixtureShore(dir);
    ASSERT_FALSE(shore.empty());
    const std::string svg = mapOf(FIXTURE_ROUTE, shore.c_str());
    expectValidSvg(dir, svg);

    const PageScale s = pageScale(svg, 10.500, 20.500, 10.510, 20.515);
    ASSERT_TRUE(std::isfinite(s.xPerDeg) && std::isfinite(s.yPerDeg));
    std::vector<Px> island;
    for (const auto &p : ISLAND)
        island.push_back(s.at(unitLat(p.second), unitLon(p.first)));
    const std::vector<double> f = frameBox(svg);
    ASSERT_EQ(f.size(), 4u);
    const Px turn = s.at(unitLat(32600), unitLon(33500)), turn2 = s.at(unitLat(32700), unitLon(33900));
    ASSERT_TRUE(turn.x > f[0] && turn.x < f[2] && turn.y > f[1] && turn.y < f[3]) << "the turn inside the frame";
    ASSERT_GT(turn2.x, f[2]) << "the second turn east of the frame";
    const double tol = 0.1; // px: vertices are written to a tenth

    // The land: the island's ring and the mainland's, closed along the frame.
    const std::vector<SubPath> land = subPaths(elementOf(svg, "<path class=\"land\""));
    ASSERT_EQ(land.size(), 2u) << elementOf(svg, "<path class=\"land\"");
    EXPECT_NE(elementOf(svg, "<path class=\"land\"").find("fill-rule=\"evenodd\""), std::string::npos);
    int islands = 0, mainlands = 0;
    for (const SubPath &p : land) {
        EXPECT_TRUE(p.closed);
        if (sameRing(p.pts, island, tol)) {
            islands++;
            continue;
        }
        // Up the frame's bottom edge at the shore's x, the turn, the
        // frame's right edge on the line to the second turn, the corner.
        const double yRight = turn.y + (f[2] - turn.x) * (turn2.y - turn.y) / (turn2.x - turn.x);
        const std::vector<Px> want = {{turn.x, f[3]}, turn, {f[2], yRight}, {f[2], f[3]}};
        EXPECT_TRUE(sameRing(p.pts, want, tol)) << elementOf(svg, "<path class=\"land\"");
        mainlands++;
    }
    EXPECT_EQ(islands, 1);
    EXPECT_EQ(mainlands, 1);

    // The shoreline itself: the island's ring and the mainland's open line.
    const std::vector<SubPath> line = subPaths(elementOf(svg, "<path class=\"shore\""));
    ASSERT_EQ(line.size(), 2u) << elementOf(svg, "<path class=\"shore\"");
    EXPECT_TRUE(line[0].closed && sameRing(line[0].pts, island, tol));
    EXPECT_FALSE(line[1].closed);
    ASSERT_EQ(line[1].pts.size(), 3u);
    EXPECT_NEAR(line[1].pts[1].x, turn.x, tol);
    EXPECT_NEAR(line[1].pts[1].y, turn.y, tol);

    // Under the route, and named in the legend; nothing else is.
    EXPECT_LT(svg.find("<path class=\"shore\""), svg.find("<polyline"));
    EXPECT_NE(svg.find("<g class=\"land-legend\""), std::string::npos);
    EXPECT_NE(svg.find(">land and shoreline</text>"), std::string::npos);
    for (const char *absent : {"swath-legend", "shallow-legend", "depth-legend"})
        EXPECT_EQ(svg.find(absent), std::string::npos) << absent;
}

// An island across the 180th meridian, its shore in two pieces (one a
// bin, 179.8 E to 180 and 180 to 179.8 W, 16.4 to 16.6 S), is one ring
// on the map whichever way round the route crosses 180: its four
// corners and the two points where the pieces meet on 180.
TEST_F(RouteMapLand, ShoreJoinedAcross180)
{
    RawShore raw = emptyShore(60);
    raw.levels[bin1(-17, 179)] = 0;
    addSegment(&raw, bin1(-17, 179), 1, false, {{65535, 39321}, {52428, 39321}, {52428, 26214}, {65535, 26214}});
    addSegment(&raw, bin1(-17, 180), 1, false, {{0, 26214}, {13107, 26214}, {13107, 39321}, {0, 39321}});
    const std::string shore = dir + "/shore180.nc";
    ASSERT_EQ(writeShoreFile(shore, raw), 0);
    const struct {
        const char *name;
        std::vector<std::pair<double, double>> route;
        double east; // the last waypoint's longitude, unwrapped from the launch's
        double shift; // added to the island's longitudes east of 0 to unwrap them
    } rows[] = {
        {"eastwards", {{-16.3, 179.6}, {-16.35, 179.65}, {-16.7, -179.6}}, 180.4, 0.0},
        {"westwards", {{-16.3, -179.6}, {-16.35, -179.65}, {-16.7, 179.6}}, -180.4, -360.0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        resetRunState();
        const std::string svg = mapOf(row.route, shore.c_str());
        const PageScale s = pageScale(svg, row.route[0].first, row.route[0].second, row.route[2].first, row.east);
        std::vector<Px> want;
        for (const auto &p : std::vector<std::pair<double, double>>{
                 {-16.6, 179.8}, {-16.6, 180.0}, {-16.6, 180.2}, {-16.4, 180.2}, {-16.4, 180.0}, {-16.4, 179.8}})
            want.push_back(s.at(p.first, p.second + row.shift));
        for (const char *cls : {"<path class=\"land\"", "<path class=\"shore\""}) {
            const std::vector<SubPath> drawn = subPaths(elementOf(svg, cls));
            ASSERT_EQ(drawn.size(), 1u) << elementOf(svg, cls);
            EXPECT_TRUE(drawn[0].closed) << cls;
            EXPECT_TRUE(sameRing(drawn[0].pts, want, 0.1)) << elementOf(svg, cls);
        }
    }
}

// A frame wholly on land (inside the mainland, away from its shore) is
// filled whole; one wholly at sea has no land and no land legend.
TEST_F(RouteMapLand, FrameWithoutShoreIsAllLandOrAllSea)
{
    const std::string shore = writeFixtureShore(dir);
    ASSERT_FALSE(shore.empty());
    const struct {
        const char *name;
        std::vector<std::pair<double, double>> route;
        bool land;
    } rows[] = {
        {"on land", {{10.20, 20.80}, {10.205, 20.805}, {10.21, 20.815}}, true},
        {"at sea", {{10.80, 20.20}, {10.805, 20.205}, {10.81, 20.215}}, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        resetRunState();
        const std::string svg = mapOf(row.route, shore.c_str());
        const std::vector<double> f = frameBox(svg);
        ASSERT_EQ(f.size(), 4u);
        const std::vector<SubPath> land = subPaths(elementOf(svg, "<path class=\"land\""));
        EXPECT_EQ(svg.find("<path class=\"shore\""), std::string::npos);
        EXPECT_EQ(svg.find("land-legend") != std::string::npos, row.land);
        if (!row.land) {
            EXPECT_TRUE(land.empty());
            continue;
        }
        ASSERT_EQ(land.size(), 1u);
        EXPECT_TRUE(sameRing(land[0].pts, {{f[0], f[1]}, {f[2], f[1]}, {f[2], f[3]}, {f[0], f[3]}}, 0.1));
    }
}

// Legs marked too shallow are drawn dashed over the route, from the
// node they start at to the next; a leg past the route is ignored, one
// marked twice drawn once; the legend names them.  Without marks,
// neither.
TEST_F(RouteMapLand, ShallowLegsDashedOverTheRoute)
{
    ASSERT_TRUE(needTools({"xmllint"}));
    mapMarkShallowLeg(1);
    mapMarkShallowLeg(1);
    mapMarkShallowLeg(2); // the last node: no leg from it
    mapMarkShallowLeg(-1);
    const std::string svg = mapOf(FIXTURE_ROUTE, nullptr);
    expectValidSvg(dir, svg);
    const PageScale s = pageScale(svg, 10.500, 20.500, 10.510, 20.515);
    const std::string shallow = elementOf(svg, "<path class=\"shallow\"");
    ASSERT_FALSE(shallow.empty());
    EXPECT_NE(shallow.find("stroke-dasharray"), std::string::npos);
    const std::vector<SubPath> legs = subPaths(shallow);
    ASSERT_EQ(legs.size(), 1u) << shallow;
    ASSERT_EQ(legs[0].pts.size(), 2u);
    const Px a = s.at(10.505, 20.505), b = s.at(10.510, 20.515);
    EXPECT_NEAR(legs[0].pts[0].x, a.x, 0.02);
    EXPECT_NEAR(legs[0].pts[0].y, a.y, 0.02);
    EXPECT_NEAR(legs[0].pts[1].x, b.x, 0.02);
    EXPECT_NEAR(legs[0].pts[1].y, b.y, 0.02);
    EXPECT_GT(svg.find("<path class=\"shallow\""), svg.find("<polyline"));
    EXPECT_NE(svg.find(">leg too shallow</text>"), std::string::npos);

    mapReset();
    resetRunState();
    const std::string plain = mapOf(FIXTURE_ROUTE, nullptr);
    EXPECT_EQ(plain.find("class=\"shallow"), std::string::npos);
}

// Swath footprints are drawn under the route, lightly, each ring with
// its own vertices and turned the same way round on the page (so that
// where two overlap the fill is laid once); the frame takes them in;
// the legend has "swath" only with footprints.
TEST_F(RouteMapLand, FootprintsUnderTheRoute)
{
    ASSERT_TRUE(needTools({"xmllint"}));
    // Two overlapping quadrilaterals along the legs, given the opposite
    // ways round; the second reaches east of the route's own frame.
    const std::vector<std::vector<std::pair<double, double>>> rings = {
        {{10.4995, 20.5005}, {10.5045, 20.5055}, {10.5055, 20.5045}, {10.5005, 20.4995}},
        {{10.5055, 20.5045}, {10.5105, 20.5290}, {10.5100, 20.5300}, {10.5040, 20.5050}},
    };
    for (const auto &ring : rings) {
        std::vector<double> lat, lon;
        for (const auto &p : ring) {
            lat.push_back(p.first);
            lon.push_back(p.second);
        }
        mapAddFootprint(lat, lon);
    }
    mapAddFootprint({10.5, 10.6}, {20.5, 20.6}); // not a ring: ignored
    const std::string svg = mapOf(FIXTURE_ROUTE, nullptr);
    expectValidSvg(dir, svg);
    const PageScale s = pageScale(svg, 10.500, 20.500, 10.510, 20.515);
    const std::string swath = elementOf(svg, "<path class=\"swath\"");
    ASSERT_FALSE(swath.empty());
    EXPECT_NE(swath.find("fill-opacity=\"0.15\""), std::string::npos);
    EXPECT_LT(svg.find("<path class=\"swath\""), svg.find("<polyline"));
    const std::vector<SubPath> drawn = subPaths(swath);
    ASSERT_EQ(drawn.size(), 2u) << swath;
    const std::vector<double> f = frameBox(svg);
    ASSERT_EQ(f.size(), 4u);
    for (size_t k = 0; k < 2; k++) {
        std::vector<Px> want;
        for (const auto &p : rings[k])
            want.push_back(s.at(p.first, p.second));
        EXPECT_TRUE(drawn[k].closed);
        EXPECT_TRUE(sameRing(drawn[k].pts, want, 0.1)) << "ring " << k;
        double twiceArea = 0.0;
        for (size_t i = 0; i < drawn[k].pts.size(); i++) {
            const Px &a = drawn[k].pts[i], &b = drawn[k].pts[(i + 1) % drawn[k].pts.size()];
            twiceArea += a.x * b.y - b.x * a.y;
            EXPECT_TRUE(a.x >= f[0] && a.x <= f[2] && a.y >= f[1] && a.y <= f[3]) << "inside the frame";
        }
        EXPECT_GT(twiceArea, 0.0) << "ring " << k << " clockwise on the page";
    }
    EXPECT_NE(svg.find("<g class=\"swath-legend\""), std::string::npos);
    EXPECT_NE(svg.find(">swath</text>"), std::string::npos);

    mapReset();
    resetRunState();
    const std::string plain = mapOf(FIXTURE_ROUTE, nullptr);
    EXPECT_EQ(plain.find("swath"), std::string::npos);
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
