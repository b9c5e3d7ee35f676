// Survey lines whose spacing follows the depth (--swathAngle with
// --bathymetry and --area), end to end through the binary, on grids made
// here with gmt grdmath: a plane slope from 50 m to 150 m across the 5 km
// area, a shelf break, a seamount and a slope with a patch of no data.
// Each layout is held against a computation of its own: the footprints
// lurov writes (--geojson, kind "swath") rasterised by gmt grdmask over
// the area at sea (the area less the grid's no-data, gmt grdsample), and
// the spacing rule checked between neighbouring lines from their
// waypoints, with depths sampled by gmt grdtrack (bilinear) and the
// half-widths worked out from the altitude rule.  Also: the refusals, and
// a fixed spacing whose files do not change with --swathAngle.
//
// The area lies in open water 300 km off California, so that no shore
// cuts it.
#include <algorithm>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "run_lurov.hpp"

namespace {

// The area: a square of 5 km.
const char *const AREA = "36.4775 -125.13\n36.4775 -125.0742\n36.5225 -125.0742\n36.5225 -125.13\n";
const char *const REGION = "-R-125.14/-125.06/36.47/36.53 -I0.0005 -fg";

// The grids, as grdmath makes them (elevations, negative down).
const std::map<std::string, std::string> &grids()
{
    static const std::map<std::string, std::string> all = {
        // 50 m at the west side, 150 m at the east side of the area.
        {"slope", "X 125.13 ADD 0.0558 DIV 100 MUL 50 ADD NEG"},
        // A shelf at 60 m dropping to 200 m over 500 m.
        {"shelf", "X 125.1 ADD 0.0056 DIV 0 MAX 1 MIN 140 MUL 60 ADD NEG"},
        // A seamount rising from 200 m to 50 m at the area's centre.
        {"seamount", "125.102 NEG 36.5 SDIST 1.2 DIV 2 POW NEG EXP 150 MUL 200 SUB"},
        // The slope, with no data within 600 m of a point in it.
        {"hole", "X 125.13 ADD 0.0558 DIV 100 MUL 50 ADD NEG 125.095 NEG 36.49 SDIST 0.6 GT 0 NAN MUL"},
    };
    return all;
}

// The independent check: coverage by gmt grdmask of the footprints over
// the area at sea, and the least overlap between neighbouring lines
// (the lines run north and south) where both half-widths are positive.
// Prints "coverage C" and "overlap O" (O: 9 when no position counts).
const char *const CHECKER = R"PY(
import json, math, subprocess, sys
geo, grid, fixed, wpd, minalt, maxd, angle = sys.argv[1:8]
fixed = fixed == "1"; wpd = float(wpd); minalt = float(minalt); maxd = float(maxd); angle = float(angle)
doc = json.load(open(geo))
def run(cmd, data=None):
    return subprocess.run(cmd, shell=True, input=data, capture_output=True, text=True, check=True).stdout
with open("swaths.gmt", "w") as f:
    for ft in doc["features"]:
        if ft["properties"].get("kind") == "swath":
            f.write(">\n")
            for lon, lat in ft["geometry"]["coordinates"][0]:
                f.write("%.8f %.8f\n" % (lon, lat))
        if ft["properties"].get("kind") == "area":
            with open("area.gmt", "w") as a:
                for lon, lat in ft["geometry"]["coordinates"][0]:
                    a.write("%.8f %.8f\n" % (lon, lat))
R = "-R-125.13/-125.0742/36.4775/36.5225 -I0.00005 -fg"
run("gmt grdmask area.gmt %s -NNaN/1/1 -Garea.nc" % R)
run("gmt grdmask swaths.gmt %s -NNaN/1/1 -Gcover.nc" % R)
run("gmt grdsample %s %s -nl -Gdepth.nc" % (grid, R))
run("gmt grdmath area.nc depth.nc 0 MUL ADD = sea.nc")
run("gmt grdmath sea.nc cover.nc MUL = both.nc")
sea = len(run("gmt grd2xyz -s sea.nc").splitlines())
both = len(run("gmt grd2xyz -s both.nc").splitlines())
print("coverage %.6f" % (both / sea))
# The lines: waypoints alternate entry and exit after the launch point.
pts = [f for f in doc["features"] if f["geometry"]["type"] == "Point" and f["properties"]["kind"] == "waypoint"]
lines = []
for i in range(0, len(pts) - 1, 2):
    a, b = pts[i]["geometry"]["coordinates"], pts[i + 1]["geometry"]["coordinates"]
    if a[1] > b[1]: a, b = b, a
    lines.append((a, b))
lines.sort(key=lambda l: l[0][0] + l[1][0])
def lonAt(l, lat):
    (x0, y0), (x1, y1) = l[0][:2], l[1][:2]
    return x0 + (lat - y0) * (x1 - x0) / (y1 - y0)
samples = []
for k in range(len(lines) - 1):
    lo = max(lines[k][0][1], lines[k + 1][0][1]); hi = min(lines[k][1][1], lines[k + 1][1][1])
    n = int((hi - lo) / 0.0002)
    for j in range(n + 1):
        lat = lo + (hi - lo) * j / max(n, 1)
        samples.append((k, lat, lonAt(lines[k], lat), lonAt(lines[k + 1], lat)))
text = "".join("%.8f %.8f\n%.8f %.8f\n" % (s[2], s[1], s[3], s[1]) for s in samples)
out = run("gmt grdtrack -G%s -nl -fg" % grid, text).split("\n")
def half(z):
    if z == "NaN" or z == "nan": return 0.0
    d = -float(z)
    alt = d - wpd if fixed else max(minalt, d - maxd)
    return alt * math.tan(math.radians(angle / 2)) if alt > 0 else 0.0
least = 9.0
for i, s in enumerate(samples):
    w1 = half(out[2 * i].split()[2]); w2 = half(out[2 * i + 1].split()[2])
    if w1 <= 0 or w2 <= 0: continue
    d = (s[3] - s[2]) * math.cos(math.radians(s[1])) * math.pi / 180 * 6371000
    least = min(least, (w1 + w2 - d) / (2 * min(w1, w2)))
print("overlap %.6f" % least)
print("lines %d" % len(lines))
)PY";

class Coverage : public ::testing::Test {
protected:
    static std::string dir;
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(needTools({"gmt", "python3"}));
        dir = makeScratchDir("coverage");
        ASSERT_FALSE(dir.empty());
        for (const auto &g : grids()) {
            const ToolResult t = runTool("cd " + ::quoted(dir) + " && gmt grdmath " + REGION + " " + g.second + " = " +
                                         g.first + ".nc 2>&1");
            ASSERT_EQ(t.status, 0) << g.first << ": " << t.out;
        }
        FILE *f = fopen((dir + "/check.py").c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs(CHECKER, f);
        fclose(f);
    }
    static void TearDownTestSuite()
    {
        if (!dir.empty() && std::system(("rm -rf " + ::quoted(dir)).c_str()) != 0)
            ADD_FAILURE() << "cannot remove " << dir;
    }
    static std::string grid(const std::string &name) { return readFile(dir + "/" + name + ".nc"); }
};
std::string Coverage::dir;

// A number after `key ` in the text, NaN when missing.
double figure(const std::string &text, const std::string &key)
{
    const size_t at = text.find(key + " ");
    return at == std::string::npos ? NAN : strtod(text.c_str() + at + key.size() + 1, nullptr);
}

// One layout that follows the depth, and what the check must find.
struct DepthCase {
    const char *name;
    const char *grid;
    std::vector<std::string> options; // beyond --area, --swathAngle, --bathymetry, --lineHeading 0
    int fixedDepth;                   // 1: --yoyoMission 0 with --wayPointDepth 20
    double angle;
    double overlap; // percent
};

class CoverageByDepth : public Coverage, public ::testing::WithParamInterface<DepthCase> {};

TEST_P(CoverageByDepth, CoversTheAreaAndKeepsTheOverlap)
{
    const DepthCase &c = GetParam();
    LurovRun run;
    run.args = {"--geojson", "--area", "--lineHeading", "0", "--bathymetry", "g.nc", "--swathAngle",
                std::to_string(c.angle), "--overlap", std::to_string(c.overlap)};
    if (c.fixedDepth)
        run.args.insert(run.args.end(), {"--yoyoMission", "0", "--wayPointDepth", "20"});
    run.args.insert(run.args.end(), c.options.begin(), c.options.end());
    run.args.push_back("area.txt");
    run.inputFiles = {{"area.txt", AREA}, {"g.nc", grid(c.grid)}};
    const LurovResult r = runLurov(run);
    ASSERT_EQ(r.status, 0) << r.out;
    ASSERT_EQ(r.files.count("2014_5_37.geojson"), 1u) << r.out;
    EXPECT_EQ(r.out.find("the swaths cover"), std::string::npos) << r.out;
    {
        FILE *f = fopen((dir + "/route.geojson").c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs(r.files.at("2014_5_37.geojson").c_str(), f);
        fclose(f);
    }
    char args[256];
    snprintf(args, sizeof args, " %s.nc %d 20 15 90 %g", c.grid, c.fixedDepth, c.angle);
    const ToolResult t = runTool("cd " + ::quoted(dir) + " && python3 check.py route.geojson" + args);
    ASSERT_EQ(t.status, 0) << t.out;
    EXPECT_GE(figure(t.out, "coverage"), 0.99) << t.out;
    // The rule within 1 % of the spacing, and the half-widths read from
    // the grid between its nodes.
    EXPECT_GE(figure(t.out, "overlap"), c.overlap / 100.0 - 0.02) << t.out;
    EXPECT_GE(figure(t.out, "lines"), 3) << t.out;
}

INSTANTIATE_TEST_SUITE_P(
    Grids, CoverageByDepth,
    ::testing::Values(DepthCase{"Slope", "slope", {}, 1, 90.0, 0.0},
                      DepthCase{"SlopeOverlap", "slope", {}, 1, 120.0, 20.0},
                      DepthCase{"SlopeYoyo", "slope", {}, 0, 120.0, 10.0},
                      DepthCase{"ShelfBreak", "shelf", {}, 1, 90.0, 10.0},
                      DepthCase{"Seamount", "seamount", {}, 1, 90.0, 10.0},
                      DepthCase{"NoDataPatch", "hole", {}, 1, 90.0, 0.0}),
    [](const testing::TestParamInfo<DepthCase> &info) { return std::string(info.param.name); });

// The --check line: its figures as the rule gives them on the slope.
TEST_F(Coverage, CheckLineReportsTheSpacingRange)
{
    LurovRun run;
    run.args = {"--check", "--area", "--lineHeading", "0", "--bathymetry", "g.nc", "--swathAngle", "90",
                "--yoyoMission", "0", "--wayPointDepth", "20", "area.txt"};
    run.inputFiles = {{"area.txt", AREA}, {"g.nc", grid("slope")}};
    const LurovResult r = runLurov(run);
    ASSERT_EQ(r.status, 0) << r.out;
    const size_t at = r.out.rfind("\nCoverage: ");
    ASSERT_NE(at, std::string::npos) << r.out;
    const std::string line = r.out.substr(at + 1, r.out.find('\n', at + 1) - at - 1);
    double share = 0, area = 0, angle = 0, overlap = 0, s1 = 0, s2 = 0;
    int lines = 0;
    ASSERT_EQ(sscanf(line.c_str(), "Coverage: %lf %% of %lf km\xc2\xb2 at sea (swath %lf\xc2\xb0, overlap %lf %%): "
                                   "spacing %lf\xe2\x80\x93%lf m over %d lines",
                     &share, &area, &angle, &overlap, &s1, &s2, &lines),
              7)
        << line;
    EXPECT_GE(share, 99.0);
    EXPECT_NEAR(area, 24.95, 0.1); // 5 km by 5 km
    EXPECT_EQ(angle, 90.0);
    // Half-widths (altitude = depth - 20 m, tan 45 = 1) from 30 m to 130 m:
    // neighbouring lines from about 2 x 30 to 2 x 130 m apart, less the
    // few meters of the written positions.
    EXPECT_GT(s1, 50.0);
    EXPECT_LT(s1, 80.0);
    EXPECT_GT(s2, 200.0);
    EXPECT_LE(s2, 260.0);
    EXPECT_NE(r.out.find("Line spacing: follows the depth"), std::string::npos) << r.out;
}

// A fixed spacing: the four files are the same with --swathAngle and the
// grid as without; the coverage is reported, and warned of below 99 %.
TEST_F(Coverage, FixedSpacingFilesUnchanged)
{
    auto runWith = [&](std::vector<std::string> extra, bool check) {
        LurovRun run;
        run.args = {"--area", "--lineSpacing", "400", "--yoyoMission", "0", "--wayPointDepth", "20"};
        if (check)
            run.args.insert(run.args.begin(), "--check");
        run.args.insert(run.args.end(), extra.begin(), extra.end());
        run.args.push_back("area.txt");
        run.inputFiles = {{"area.txt", AREA}, {"g.nc", grid("slope")}};
        return runLurov(run);
    };
    const LurovResult plain = runWith({"--bathymetry", "g.nc"}, false);
    const LurovResult swath = runWith({"--bathymetry", "g.nc", "--swathAngle", "90"}, false);
    ASSERT_EQ(plain.status, 0) << plain.out;
    ASSERT_EQ(swath.status, 0) << swath.out;
    for (const char *ext : {"cfg", "wpt", "pts", "csv"}) {
        const std::string name = std::string("2014_5_37.") + ext;
        ASSERT_EQ(plain.files.count(name), 1u) << name;
        EXPECT_TRUE(plain.files.at(name) == swath.files.at(name)) << name << " differs";
    }
    // 400 m apart, half-widths of 30 to 130 m: far from covered.  (The
    // area's own summary has a Coverage line of its own, before.)
    const LurovResult check = runWith({"--bathymetry", "g.nc", "--swathAngle", "90"}, true);
    ASSERT_EQ(check.status, 0) << check.out;
    const size_t at = check.out.rfind("\nCoverage: ");
    ASSERT_NE(at, std::string::npos) << check.out;
    double share = 0;
    ASSERT_EQ(sscanf(check.out.c_str() + at + 1, "Coverage: %lf", &share), 1);
    EXPECT_LT(share, 70.0);
    char warning[128];
    snprintf(warning, sizeof warning, "*** WARNING: the swaths cover %.1f %% of the area at sea: the largest gap ",
             share);
    EXPECT_NE(check.out.find(warning), std::string::npos) << check.out;
    EXPECT_NE(check.out.find("Coverage: "), std::string::npos);
    EXPECT_NE(check.out.find("spacing 400.0\xe2\x80\x93"), std::string::npos) << check.out;
}

// The map draws the footprints the GeoJSON writes: one ring of the
// swath path per swath Polygon, under the route, with its legend entry.
TEST_F(Coverage, FootprintsDrawnOnTheMap)
{
    LurovRun run;
    run.args = {"--svg", "--geojson", "--area", "--lineHeading", "0", "--bathymetry", "g.nc", "--swathAngle", "90",
                "--yoyoMission", "0", "--wayPointDepth", "20", "area.txt"};
    run.inputFiles = {{"area.txt", AREA}, {"g.nc", grid("slope")}};
    const LurovResult r = runLurov(run);
    ASSERT_EQ(r.status, 0) << r.out;
    ASSERT_EQ(r.files.count("2014_5_37.svg"), 1u) << r.out;
    ASSERT_EQ(r.files.count("2014_5_37.geojson"), 1u) << r.out;
    const std::string &geojson = r.files.at("2014_5_37.geojson");
    size_t polygons = 0;
    for (size_t at = geojson.find("\"kind\": \"swath\""); at != std::string::npos;
         at = geojson.find("\"kind\": \"swath\"", at + 1))
        polygons++;
    EXPECT_GE(polygons, 3u);
    const std::string &svg = r.files.at("2014_5_37.svg");
    const size_t path = svg.find("<path class=\"swath\"");
    ASSERT_NE(path, std::string::npos);
    const std::string element = svg.substr(path, svg.find('>', path) - path);
    EXPECT_EQ(static_cast<size_t>(std::count(element.begin(), element.end(), 'M')), polygons) << element.substr(0, 200);
    EXPECT_LT(path, svg.find("<polyline"));
    EXPECT_NE(svg.find(">swath</text>"), std::string::npos);
}

// A no-go zone is not sea to cover: a 1 km square in the middle of the
// area, widened by 100 m (1 + 4 x 0.1 x 1 + pi x 0.01 = 1.431 km²), takes
// that much from the area at sea, and the swaths still cover the rest.
TEST_F(Coverage, NoGoZoneIsNotSeaToCover)
{
    auto coverageOf = [&](bool zone, double *share, double *area) {
        LurovRun run;
        run.args = {"--check", "--area", "--lineHeading", "0", "--bathymetry", "g.nc", "--swathAngle", "90",
                    "--yoyoMission", "0", "--wayPointDepth", "20"};
        if (zone)
            run.args.insert(run.args.end(), {"--avoid", "zone.txt", "--avoidMeters", "100"});
        run.args.push_back("area.txt");
        run.inputFiles = {{"area.txt", AREA},
                          {"g.nc", grid("slope")},
                          {"zone.txt", "36.4955034 -125.1076940\n36.4955034 -125.0965060\n"
                                       "36.5044966 -125.0965060\n36.5044966 -125.1076940\n"}};
        const LurovResult r = runLurov(run);
        ASSERT_EQ(r.status, 0) << r.out;
        const size_t at = r.out.rfind("\nCoverage: ");
        ASSERT_NE(at, std::string::npos) << r.out;
        ASSERT_EQ(sscanf(r.out.c_str() + at + 1, "Coverage: %lf %% of %lf km", share, area), 2) << r.out;
    };
    double shareWithout = 0, areaWithout = 0, shareWith = 0, areaWith = 0;
    coverageOf(false, &shareWithout, &areaWithout);
    coverageOf(true, &shareWith, &areaWith);
    EXPECT_NEAR(areaWithout - areaWith, 1.431, 0.03);
    EXPECT_GE(shareWith, 99.0);
}

// --swathAngle refused: status 1, the message, nothing written.
TEST_F(Coverage, Refusals)
{
    const struct {
        std::vector<std::string> args;
        std::string message;
    } rows[] = {
        {{"--area", "--swathAngle", "90", "area.txt"},
         "*** INVALID PARAMETER swathAngle 90: it needs the sea-floor grid of --bathymetry ***"},
        {{"--area", "--bathymetry", "g.nc", "--swathAngle", "9.5", "area.txt"},
         "*** INVALID PARAMETER swathAngle 9.5: it must be a number from 10 to 170 degrees ***"},
        {{"--area", "--bathymetry", "g.nc", "--swathAngle", "170.5", "area.txt"},
         "*** INVALID PARAMETER swathAngle 170.5: it must be a number from 10 to 170 degrees ***"},
        {{"--area", "--bathymetry", "g.nc", "--swathAngle", "wide", "area.txt"},
         "*** INVALID PARAMETER swathAngle wide: it must be a number from 10 to 170 degrees ***"},
        {{"--bathymetry", "g.nc", "--swathAngle", "90", "area.txt"},
         "*** OPTION --swathAngle APPLIES ONLY WITH --area ***"},
        {{"--area", "--bathymetry", "missing.nc", "--swathAngle", "90", "area.txt"},
         "*** INVALID PARAMETER swathAngle 90: the grid missing.nc cannot be used: "},
        {{"--area", "--lineSpacing", "200", "--overlap", "10", "area.txt"},
         "*** OPTION --overlap APPLIES ONLY WITH --swathMeters OR --swathAngle ***"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.message);
        LurovRun run;
        run.args = row.args;
        run.inputFiles = {{"area.txt", AREA}, {"g.nc", grid("slope")}};
        const LurovResult r = runLurov(run);
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(r.out.find(row.message), std::string::npos) << r.out;
        EXPECT_TRUE(r.files.empty()) << r.files.begin()->first;
    }
}

} // namespace
