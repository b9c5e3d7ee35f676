// The map's survey-area and depth layers (--svg with --area, --svg with
// --bathymetry), end to end through the binary.
//
// The area: an outline with a hole and a northward spike too narrow for
// any line (its segments are dropped), so that the route alone would not
// bring the spike into the frame.  The depth: a grid made here with gmt
// grdmath whose depth grows linearly westwards and turns to land in the
// east, so the band every raster cell must have follows from the
// waypoints' places on the page, worked out here.  Both lie in open
// water 300 km off California, clear of any shore.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "map/routeMap.hpp"
#include "run_lurov.hpp"

namespace {

const std::string MAP = "2014_5_37.svg";

// The number of the attribute name in one element.
double attribute(const std::string &element, const std::string &name)
{
    const std::regex re("\\b" + name + "=\"([-0-9.]+)\"");
    std::smatch m;
    if (!std::regex_search(element, m, re))
        return NAN;
    return std::stod(m[1]);
}

// Every element of the map that starts with start ("<path class=\"area\""), whole.
std::vector<std::string> elements(const std::string &svg, const std::string &start)
{
    std::vector<std::string> found;
    for (size_t at = svg.find(start); at != std::string::npos; at = svg.find(start, at + 1))
        found.push_back(svg.substr(at, svg.find('>', at) - at + 1));
    return found;
}

// The drawing area's frame: the rect drawn with the graticule.
struct Frame {
    double x0, y0, x1, y1;
};

Frame frameOf(const std::string &svg)
{
    const std::vector<std::string> rects = elements(svg, "<rect x=\"60\"");
    for (const std::string &r : rects)
        if (r.find("fill=\"none\" stroke=\"#9aa5b1\"") != std::string::npos) {
            const double x = attribute(r, "x"), y = attribute(r, "y");
            return {x, y, x + attribute(r, "width"), y + attribute(r, "height")};
        }
    ADD_FAILURE() << "no frame in the map";
    return {0, 0, 0, 0};
}

// The file's waypoints on the page, in order: their dots' centres.
std::vector<std::pair<double, double>> waypointDots(const std::string &svg)
{
    std::vector<std::pair<double, double>> dots;
    for (const std::string &c : elements(svg, "<circle "))
        if (c.find("fill=\"#d9480f\"") != std::string::npos)
            dots.push_back({attribute(c, "cx"), attribute(c, "cy")});
    return dots;
}

void expectValidXml(const LurovResult &r)
{
    const ToolResult t = runTool("xmllint --noout " + quoted(r.dir + "/" + MAP) + " 2>&1");
    EXPECT_EQ(t.status, 0) << t.out;
}

// Outline: a 2 km square with a square hole, and a spike 180 m wide
// reaching 3 km north of it.  With east-west lines 500 m apart no
// segment of the spike is kept.
const char *const AREA_GEOJSON =
    "{\"type\": \"Polygon\", \"coordinates\": ["
    "[[-125.10, 36.50], [-125.0776, 36.50], [-125.0776, 36.518], [-125.088, 36.518], [-125.089, 36.545], "
    "[-125.090, 36.518], [-125.10, 36.518], [-125.10, 36.50]], "
    "[[-125.092, 36.506], [-125.086, 36.506], [-125.086, 36.512], [-125.092, 36.512], [-125.092, 36.506]]]}\n";

TEST(MapLayersArea, OutlineAndHoleUnderTheRouteInsideTheFrame)
{
    ASSERT_TRUE(needTools({"xmllint"}));
    LurovRun run;
    run.args = {"--svg", "--area", "--lineSpacing", "500", "--lineHeading", "90", "--maxLegMeters", "1000000",
                "area.geojson"};
    run.inputFiles["area.geojson"] = AREA_GEOJSON;
    const LurovResult r = runLurov(run);
    ASSERT_EQ(r.status, 0) << r.out;
    ASSERT_EQ(r.files.count(MAP), 1u) << r.out;
    const std::string &svg = r.files.at(MAP);
    expectValidXml(r);

    const std::vector<std::string> area = elements(svg, "<path class=\"area\"");
    ASSERT_EQ(area.size(), 1u);
    EXPECT_NE(area[0].find("fill-rule=\"evenodd\""), std::string::npos) << "the hole must stay unfilled";
    // Rings: "M x y L x y ... Z", one a ring; the closing vertex is not repeated.
    const std::string d = area[0].substr(area[0].find(" d=\"") + 4);
    const std::regex ringRe("M([^Z]*)Z");
    std::vector<std::vector<std::pair<double, double>>> rings;
    for (std::sregex_iterator it(d.begin(), d.end(), ringRe), end; it != end; ++it) {
        std::vector<std::pair<double, double>> ring;
        std::string pts = (*it)[1];
        for (char &c : pts)
            if (c == 'L')
                c = ' ';
        std::istringstream in(pts);
        double x, y;
        while (in >> x >> y)
            ring.push_back({x, y});
        rings.push_back(ring);
    }
    ASSERT_EQ(rings.size(), 2u) << area[0];
    EXPECT_EQ(rings[0].size(), 7u) << "the outline's vertices";
    EXPECT_EQ(rings[1].size(), 4u) << "the hole's vertices";

    // Under the route, and over the background.
    const size_t areaAt = svg.find("<path class=\"area\"");
    EXPECT_LT(areaAt, svg.find("<polyline")) << "the area must lie under the route line";
    EXPECT_LT(areaAt, svg.find("<circle")) << "the area must lie under the marks";

    // The frame takes in the whole outline, the spike's tip included.
    const Frame f = frameOf(svg);
    for (const auto &ring : rings)
        for (const auto &p : ring) {
            EXPECT_GE(p.first, f.x0);
            EXPECT_LE(p.first, f.x1);
            EXPECT_GE(p.second, f.y0);
            EXPECT_LE(p.second, f.y1);
        }
    // The spike's tip lies north of every waypoint by about 3 km less
    // the first line's half spacing in: well above them on the page.
    const std::vector<std::pair<double, double>> dots = waypointDots(svg);
    ASSERT_FALSE(dots.empty());
    double highest = dots[0].second;
    for (const auto &p : dots)
        highest = std::fmin(highest, p.second);
    EXPECT_LT(rings[0][4].second, highest - 100.0) << "the spike's tip, vertex 5";
    // North on the page is to scale: the spike's tip (vertex 5) lies
    // 0.045 degrees north of the south-west corner (vertex 1), the
    // north-west corner (vertex 7) 0.018.
    EXPECT_NEAR((rings[0][0].second - rings[0][4].second) / (rings[0][0].second - rings[0][6].second),
                0.045 / 0.018, 0.01) << "the spike's height against the body's, on the page";
}

TEST(MapLayersArea, NoAreaNoOutline)
{
    const LurovResult r = runRoute(exampleFile("monterey3.txt"), {"--svg"});
    ASSERT_EQ(r.status, 0) << r.out;
    ASSERT_EQ(r.files.count(MAP), 1u);
    EXPECT_EQ(r.files.at(MAP).find("class=\"area\""), std::string::npos);
}

// The grid of the depth tests: elevation (X + 125.05) x 1000 m, so the
// depth is (-125.05 - lon) x 1000 m west of -125.05 and land east of it.
std::string depthGrid()
{
    static std::string path;
    if (!path.empty())
        return path;
    // Made once for the tests that share the grid, removed at exit.
    static const ScratchDir dir("map-layers");
    if (dir.path().empty())
        return "";
    const std::string p = dir.file("slope.nc");
    const ToolResult t =
        runTool("cd " + quoted(dir.path()) + " && gmt grdmath -R-125.45/-124.8/36.3/36.7 -I0.005 -fg X 125.05 ADD 1000 MUL = " +
                quoted(p) + " 2>&1");
    if (t.status != 0) {
        ADD_FAILURE() << t.out;
        return "";
    }
    path = p;
    return path;
}

double depthAt(double lon)
{
    return (-125.05 - lon) * 1000.0;
}

const char *const DEPTH_ROUTE = "36.50 -125.25\n36.50 -125.00\n36.52 -125.00\n";

LurovResult depthRun(const std::vector<std::string> &extra)
{
    std::vector<std::string> options = {"--svg", "--maxLegMeters", "1000000"};
    options.insert(options.end(), extra.begin(), extra.end());
    return runRoute(DEPTH_ROUTE, options);
}

TEST(MapLayersSeaFloor, DepthBandsCellByCellWithALegend)
{
    ASSERT_TRUE(needTools({"gmt", "xmllint"}));
    const std::string grid = depthGrid();
    ASSERT_FALSE(grid.empty());
    const LurovResult r = depthRun({"--bathymetry", grid});
    ASSERT_EQ(r.status, 0) << r.out;
    ASSERT_EQ(r.files.count(MAP), 1u) << r.out;
    const std::string &svg = r.files.at(MAP);
    expectValidXml(r);

    // The legend names every band with its swatch, shallow to deep (and
    // no "no depth data": the grid covers the frame).
    const char *const names[MAP_DEPTH_BANDS] = {"0-10 m", "10-20 m", "20-50 m", "50-100 m", "100-200 m",
                                                "over 200 m"};
    const size_t legendAt = svg.find("<g class=\"depth-legend\"");
    ASSERT_NE(legendAt, std::string::npos);
    const std::string legend = svg.substr(legendAt, svg.find("</g>", legendAt) - legendAt);
    std::vector<std::string> fills;
    const std::regex swatch("<rect [^>]*fill=\"(#[0-9a-f]{6})\"[^>]*/>\\r\\n<text [^>]*>([^<]*)</text>");
    for (std::sregex_iterator it(legend.begin(), legend.end(), swatch), end; it != end; ++it) {
        EXPECT_EQ((*it)[2], names[fills.size() < MAP_DEPTH_BANDS ? fills.size() : 0]);
        fills.push_back((*it)[1]);
    }
    ASSERT_EQ(fills.size(), static_cast<size_t>(MAP_DEPTH_BANDS)) << legend;

    // The page's longitude scale from waypoints 1 and 2.
    const std::vector<std::pair<double, double>> dots = waypointDots(svg);
    ASSERT_EQ(dots.size(), 3u);
    const double degPerPx = 0.25 / (dots[1].first - dots[0].first);
    const Frame f = frameOf(svg);
    const double cellW = (f.x1 - f.x0) / std::nearbyint((f.x1 - f.x0) / MAP_DEPTH_CELL);
    const int cols = static_cast<int>(std::nearbyint((f.x1 - f.x0) / cellW));
    const double cellH = (f.y1 - f.y0) / std::nearbyint((f.y1 - f.y0) / MAP_DEPTH_CELL);
    const int rows = static_cast<int>(std::nearbyint((f.y1 - f.y0) / cellH));

    // Each band's path: its runs of cells, into the raster seen.
    std::vector<std::vector<int>> seen(rows, std::vector<int>(cols, -1));
    const std::vector<std::string> paths = elements(svg, "<path class=\"depth\"");
    ASSERT_FALSE(paths.empty());
    std::vector<int> bandDrawn(MAP_DEPTH_BANDS, 0);
    for (const std::string &p : paths) {
        int band = -1;
        for (int b = 0; b < MAP_DEPTH_BANDS; b++)
            if (p.find("fill=\"" + fills[b] + "\"") != std::string::npos)
                band = b;
        ASSERT_GE(band, 0) << p.substr(0, 80);
        bandDrawn[band]++;
        const std::regex run("M([-0-9.]+) ([-0-9.]+)h([-0-9.]+)v([-0-9.]+)h-[-0-9.]+z");
        for (std::sregex_iterator it(p.begin(), p.end(), run), end; it != end; ++it) {
            const int row = static_cast<int>(std::nearbyint((std::stod((*it)[2]) - f.y0) / cellH));
            const int c0 = static_cast<int>(std::nearbyint((std::stod((*it)[1]) - f.x0) / cellW));
            const int n = static_cast<int>(std::nearbyint(std::stod((*it)[3]) / cellW));
            ASSERT_TRUE(row >= 0 && row < rows && c0 >= 0 && c0 + n <= cols) << (*it)[0];
            for (int c = c0; c < c0 + n; c++) {
                EXPECT_EQ(seen[row][c], -1) << "cell drawn twice: row " << row << " column " << c;
                seen[row][c] = band;
            }
        }
    }
    for (int b = 0; b < MAP_DEPTH_BANDS; b++)
        EXPECT_EQ(bandDrawn[b], 1) << "band " << names[b] << ": one path";

    // Every cell against the depth at its centre: land (east of -125.05)
    // unshaded, each band between its limits.
    const double limits[MAP_DEPTH_BANDS - 1] = {10, 20, 50, 100, 200};
    int checked = 0;
    for (int row = 0; row < rows; row++)
        for (int c = 0; c < cols; c++) {
            const double x = f.x0 + (c + 0.5) * cellW;
            const double depth = depthAt(-125.25 + (x - dots[0].first) * degPerPx);
            int expected = depth > 0 ? 0 : -1;
            int nearLimit = std::fabs(depth) < 0.05;
            for (int b = 0; b < MAP_DEPTH_BANDS - 1; b++) {
                expected += depth > limits[b];
                nearLimit |= std::fabs(depth - limits[b]) < 0.05;
            }
            if (nearLimit)
                continue;
            checked++;
            EXPECT_EQ(seen[row][c], expected) << "row " << row << " column " << c << " depth " << depth;
        }
    EXPECT_GT(checked, rows * cols * 9 / 10);

    // Under the land, the graticule and the route.
    EXPECT_LT(svg.find("<path class=\"depth\""), svg.find("fill=\"none\" stroke=\"#9aa5b1\""));
    EXPECT_LT(svg.rfind("<path class=\"depth\""), svg.find("<polyline"));

    // The legs the check warns of, dashed: waypoint 1 to 2 runs onto land
    // east of -125.05, and 2 to 3 lies there; the launch leg, 200 m deep,
    // is not marked.
    const std::vector<std::string> marked = elements(svg, "<path class=\"shallow\"");
    ASSERT_EQ(marked.size(), 1u) << r.out;
    const std::string &shallow = marked[0];
    EXPECT_EQ(std::count(shallow.begin(), shallow.end(), 'M'), 2) << shallow;
    EXPECT_NE(svg.find(">leg too shallow</text>"), std::string::npos);
}

// Where the grid ends, the cells the grid has no depth for are filled
// (the legend's "no depth data"): with the route near the grid's north
// edge (36.7 N), every cell whose centre lies north of it, and no other.
// The legend's colours differ from each other and from the background;
// the shallowest band, the cells without data and the background each
// clearly (a channel 30 of 255 apart at least) from the other two.
TEST(MapLayersSeaFloor, NoDataBeyondTheGrid)
{
    ASSERT_TRUE(needTools({"gmt"}));
    const std::string grid = depthGrid();
    ASSERT_FALSE(grid.empty());
    const LurovResult r = runRoute("36.66 -125.25\n36.66 -125.00\n36.69 -125.00\n",
                                   {"--svg", "--maxLegMeters", "1000000", "--bathymetry", grid});
    ASSERT_EQ(r.status, 0) << r.out;
    ASSERT_EQ(r.files.count(MAP), 1u) << r.out;
    const std::string &svg = r.files.at(MAP);
    const size_t legendAt = svg.find("<g class=\"depth-legend\"");
    ASSERT_NE(legendAt, std::string::npos);
    const std::string legend = svg.substr(legendAt, svg.find("</g>", legendAt) - legendAt);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(legend, m, std::regex("fill=\"(#[0-9a-f]{6})\"[^>]*/>\r\n<text [^>]*>no depth data<")))
        << legend;
    const std::string grey = m[1];
    std::vector<std::string> fills;
    const std::regex swatch("<rect [^>]*fill=\"(#[0-9a-f]{6})\"");
    for (std::sregex_iterator it(legend.begin(), legend.end(), swatch), end; it != end; ++it)
        fills.push_back((*it)[1]);
    EXPECT_EQ(fills.size(), static_cast<size_t>(MAP_DEPTH_BANDS + 1)) << legend;
    const std::string page = svg.substr(svg.find("<rect x=\"0\" y=\"0\""), 200);
    const std::string background = page.substr(page.find("fill=\"") + 6, 7);
    for (size_t a = 0; a < fills.size(); a++) {
        EXPECT_NE(fills[a], background) << fills[a];
        for (size_t b = a + 1; b < fills.size(); b++)
            EXPECT_NE(fills[a], fills[b]) << "swatches " << a << " and " << b;
    }
    const auto apart = [](const std::string &a, const std::string &b) { // largest channel difference
        int most = 0;
        for (int c = 1; c < 7; c += 2)
            most = std::max(most, std::abs(std::stoi(a.substr(c, 2), nullptr, 16) - std::stoi(b.substr(c, 2), nullptr, 16)));
        return most;
    };
    ASSERT_FALSE(fills.empty());
    EXPECT_GE(apart(fills[0], background), 30) << "0-10 m against the background";
    EXPECT_GE(apart(fills[0], grey), 30) << "0-10 m against no data";
    EXPECT_GE(apart(grey, background), 30) << "no data against the background";
    std::string noData;
    for (const std::string &p : elements(svg, "<path class=\"depth\""))
        if (p.find("fill=\"" + grey + "\"") != std::string::npos)
            noData = p;
    ASSERT_FALSE(noData.empty()) << "no cells without data";

    // The page's latitude scale from waypoints 2 and 3.
    const std::vector<std::pair<double, double>> dots = waypointDots(svg);
    ASSERT_EQ(dots.size(), 3u);
    const double yEdge = dots[1].second - (36.70 - 36.66) / 0.03 * (dots[1].second - dots[2].second);
    const Frame f = frameOf(svg);
    ASSERT_GT(yEdge, f.y0 + 2 * MAP_DEPTH_CELL) << "the grid's edge well inside the frame";
    const double cellH = (f.y1 - f.y0) / std::nearbyint((f.y1 - f.y0) / MAP_DEPTH_CELL);
    const double cellW = (f.x1 - f.x0) / std::nearbyint((f.x1 - f.x0) / MAP_DEPTH_CELL);
    const int rowsNorth = static_cast<int>(std::floor((yEdge - f.y0) / cellH + 0.5)); // centres north of the edge
    double covered = 0.0;
    const std::regex run("M([-0-9.]+) ([-0-9.]+)h([-0-9.]+)v([-0-9.]+)h-[-0-9.]+z");
    for (std::sregex_iterator it(noData.begin(), noData.end(), run), end; it != end; ++it) {
        const double top = std::stod((*it)[2]);
        EXPECT_LT(top + cellH / 2, yEdge) << (*it)[0];
        covered += std::stod((*it)[3]) / cellW;
    }
    EXPECT_NEAR(covered, rowsNorth * std::nearbyint((f.x1 - f.x0) / cellW), 0.01) << "every cell north of the edge";
}

// Without a grid, or with one that cannot be used, the map is the map of
// the same route without --bathymetry, byte for byte; with a grid it is
// that map plus the depth paths, the legs marked too shallow and their
// legends, nothing else changed.
TEST(MapLayersSeaFloor, OtherwiseTheMapIsUnchanged)
{
    ASSERT_TRUE(needTools({"gmt"}));
    const std::string grid = depthGrid();
    ASSERT_FALSE(grid.empty());
    const LurovResult plain = depthRun({});
    ASSERT_EQ(plain.files.count(MAP), 1u) << plain.out;
    const std::string &base = plain.files.at(MAP);
    EXPECT_EQ(base.find("depth"), std::string::npos);

    LurovRun text;
    text.args = {"--svg", "--maxLegMeters", "1000000", "--bathymetry", "grid.nc", "route.txt"};
    text.inputFiles["route.txt"] = DEPTH_ROUTE;
    text.inputFiles["grid.nc"] = "not a grid\n";
    const LurovResult unusable = runLurov(text);
    ASSERT_EQ(unusable.files.count(MAP), 1u) << unusable.out;
    EXPECT_NE(unusable.out.find("*** WARNING: sea floor not checked: grid.nc: "), std::string::npos) << unusable.out;
    EXPECT_EQ(unusable.files.at(MAP), base);

    const LurovResult shaded = depthRun({"--bathymetry", grid});
    ASSERT_EQ(shaded.files.count(MAP), 1u) << shaded.out;
    std::string stripped = std::regex_replace(shaded.files.at(MAP), std::regex("<path class=\"depth\"[^\\n]*\\r\\n"), "");
    const size_t legend = stripped.find("<g class=\"depth-legend\"");
    ASSERT_NE(legend, std::string::npos);
    stripped.erase(legend, stripped.find("</g>\r\n", legend) + 6 - legend);
    const size_t marks = stripped.find("<path class=\"shallow\"");
    ASSERT_NE(marks, std::string::npos);
    stripped.erase(marks, stripped.find("\r\n", marks) + 2 - marks);
    const size_t shallowLegend = stripped.find("<g class=\"shallow-legend\"");
    ASSERT_NE(shallowLegend, std::string::npos);
    stripped.erase(shallowLegend, stripped.find("</g>\r\n", shallowLegend) + 6 - shallowLegend);
    EXPECT_EQ(stripped, base);
}

} // namespace
