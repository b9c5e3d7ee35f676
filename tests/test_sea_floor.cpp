// The sea-floor check (--bathymetry) as an operator meets it, end to end
// through the binary: grids made here with gmt grdmath (and ncgen for the
// other layouts), the shallowest depth and the warned legs held against
// gmt project + gmt grdtrack sampling the same great circles every 10 m,
// each warning at its boundary, depths at single points worked out by
// hand, and every grid that cannot be used said in one line.
//
// The routes lie in open water far from any coast (300 km off
// California, north of the Hawaiian chain at 180 degrees, on the
// equator at 180 degrees), so that the shoreline check says nothing.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "run_lurov.hpp"
#include "checks/seaFloor.hpp"

namespace {

const std::string STEM = "2014_5_37.";

// Where the grids of this file are made, once per test binary.
std::string gridDir;

// Runs a shell command in gridDir and fails the test when it fails.
void shell(const std::string &cmd)
{
    const ToolResult t = runTool("cd " + ::quoted(gridDir) + " && (" + cmd + ") 2>&1");
    ASSERT_EQ(t.status, 0) << cmd << "\n" << t.out;
}

// A negative number as grdmath reads it: "125.1 NEG", not "-125.1".
std::string num(double v)
{
    std::ostringstream s;
    s.precision(10);
    if (v < 0)
        s << -v << " NEG";
    else
        s << v;
    return s.str();
}

// How each grid of the tests is made, and the grids it is made from.
// Every grid is made the first time a test asks for it.
struct Recipe {
    std::vector<std::string> needs;
    std::string command;
};

// The recipe of a grid of shorts, 2 by 2 values of -500 over the shelf
// route, written in CDL with the value variable's attributes given.
Recipe shortGrid(const std::string &name, const std::string &attributes)
{
    const std::string cdl = "netcdf g {\ndimensions: lat = 2 ; lon = 2 ;\n"
                            "variables: double lat(lat) ; double lon(lon) ; short z(lat, lon) ; " +
                            attributes + "\ndata: lat = 36.4, 36.6 ; lon = -125.3, -124.9 ; z = -500, -500, -500, -500 ;\n}\n";
    return {{}, "printf '%s' " + ::quoted(cdl) + " > " + name + ".cdl && ncgen -o " + name + ".nc " + name + ".cdl"};
}

const std::map<std::string, Recipe> &recipes()
{
    static const std::string shelf = "X " + num(-125.1) + " SUB 300 MUL 75 SUB " + num(-125.08) +
                                     " 36.49 SDIST 1.5 DIV 2 POW NEG EXP 40 MUL ADD";
    static const std::string shelf360 =
        "X 234.9 SUB 300 MUL 75 SUB 234.92 36.49 SDIST 1.5 DIV 2 POW NEG EXP 40 MUL ADD";
    static const std::string globe = "180 0 SDIST 100 DIV 2 POW NEG EXP 3000 MUL 3050 SUB";
    static const std::map<std::string, Recipe> all = {
        // The shelf as gmt writes it (lon, lat, z), gridline and pixel
        // registered, and in 0 to 360 degrees.
        {"shelf.nc", {{}, "gmt grdmath -R-125.3/-124.9/36.4/36.6 -I0.005 -fg " + shelf + " = shelf.nc"}},
        {"shelf_pixel.nc", {{}, "gmt grdmath -R-125.3/-124.9/36.4/36.6 -I0.005 -r -fg " + shelf + " = shelf_pixel.nc"}},
        {"shelf_360.nc", {{}, "gmt grdmath -R234.7/235.1/36.4/36.6 -I0.005 -fg " + shelf360 + " = shelf_360.nc"}},
        // Other layouts of the same values, through CDL: GMT's x, y, z;
        // GEBCO's lat, lon, elevation (also as netCDF-4); depths positive
        // down, by name and by attribute; shorts with a scale factor.
        {"shelf.cdl", {{"shelf.nc"}, "ncdump shelf.nc | grep -v ':history' > shelf.cdl"}},
        {"shelf_xyz.nc",
         {{"shelf.cdl"}, "sed -e 's/\\blon\\b/x/g; s/\\blat\\b/y/g' shelf.cdl > xyz.cdl && ncgen -o shelf_xyz.nc xyz.cdl"}},
        {"gebco.cdl", {{"shelf.cdl"}, "sed -e 's/\\bz\\b/elevation/g' shelf.cdl > gebco.cdl"}},
        {"shelf_gebco.nc", {{"gebco.cdl"}, "ncgen -o shelf_gebco.nc gebco.cdl"}},
        {"shelf_gebco4.nc", {{"gebco.cdl"}, "ncgen -k nc4 -o shelf_gebco4.nc gebco.cdl"}},
        {"shelf_gebco_pixel.nc",
         {{"shelf_pixel.nc"}, "ncdump shelf_pixel.nc | grep -v ':history' | sed -e 's/\\bz\\b/elevation/g' > gp.cdl && "
                              "ncgen -o shelf_gebco_pixel.nc gp.cdl"}},
        {"neg.cdl", {{"shelf.nc"}, "gmt grdmath shelf.nc NEG = neg.nc && ncdump neg.nc | grep -v ':history' > neg.cdl"}},
        {"shelf_depth.nc",
         {{"neg.cdl"}, "sed -e 's/\\bz\\b/depth/g' neg.cdl > depth.cdl && ncgen -o shelf_depth.nc depth.cdl"}},
        {"shelf_down.nc",
         {{"neg.cdl"}, "sed -e 's/z:long_name = \"z\" ;/z:long_name = \"z\" ; z:positive = \"down\" ;/' neg.cdl "
                       "> down.cdl && ncgen -o shelf_down.nc down.cdl"}},
        {"shelf_short.nc", {{"shelf.nc"}, "gmt grdconvert shelf.nc -Gshelf_short.nc=ns+s0.1"}},
        // The shelf with a hole of no data, 1 km around 36.50 N 125.05 W.
        {"shelf_hole.nc",
         {{}, "gmt grdmath -R-125.3/-124.9/36.4/36.6 -I0.005 -fg " + shelf + " " + num(-125.05) +
                  " 36.5 SDIST 1 GT 0 NAN MUL = shelf_hole.nc"}},
        // A seamount under the 180th meridian at 35 N, 30 m deep at its
        // top (300 m high, gentle enough for sampling every 10 m), in a
        // regional grid from 179.8 to 180.2 degrees.
        {"across180.nc",
         {{}, "gmt grdmath -R179.8/180.2/34.9/35.1 -I0.005 -fg 180 35 SDIST 1.5 DIV 2 POW NEG EXP 300 MUL 330 SUB "
              "= across180.nc"}},
        // Global grids, half a degree, a seamount on the seam at 0 N 180 E.
        {"global.nc", {{}, "gmt grdmath -Rd -I0.5 -fg " + globe + " = global.nc"}},
        {"global_pixel.nc", {{}, "gmt grdmath -Rd -I0.5 -r -fg " + globe + " = global_pixel.nc"}},
        // Scales and offsets that leave no depth to read: each makes the
        // grid unusable (a scale of 0 would put every value at 0 m).
        {"scale_zero.nc", shortGrid("scale_zero", "z:scale_factor = 0. ;")},
        {"scale_nan.nc", shortGrid("scale_nan", "z:scale_factor = NaN ;")},
        {"offset_infinite.nc", shortGrid("offset_infinite", "z:add_offset = Infinity ;")},
        {"scale_two.nc", shortGrid("scale_two", "z:scale_factor = 1., 2. ;")},
    };
    return all;
}

class SeaFloor : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        for (const char *tool : {"gmt", "ncdump", "ncgen"})
            ASSERT_TRUE(haveTool(tool)) << tool << " is missing: run scripts/install-packages test";
        gridDir = makeScratchDir("grids");
        ASSERT_FALSE(gridDir.empty());
    }
    static void TearDownTestSuite()
    {
        if (!gridDir.empty() && std::system(("rm -rf " + ::quoted(gridDir)).c_str()) != 0)
            ADD_FAILURE() << "cannot remove " << gridDir;
        gridDir.clear();
    }
};

// The path of a grid in gridDir, made first (with what it is made from)
// when it has a recipe and is not there yet.
std::string grid(const std::string &name)
{
    const std::string path = gridDir + "/" + name;
    const auto recipe = recipes().find(name);
    struct stat st;
    if (recipe != recipes().end() && stat(path.c_str(), &st) != 0) {
        for (const std::string &need : recipe->second.needs)
            grid(need);
        shell(recipe->second.command);
    }
    return path;
}

LurovResult runRoute(const std::string &route, std::vector<std::string> options)
{
    LurovRun run;
    run.args = std::move(options);
    run.args.push_back("route.txt");
    run.inputFiles["route.txt"] = route;
    return runLurov(run);
}

std::vector<std::string> lines(const std::string &out)
{
    std::vector<std::string> found;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line))
        found.push_back(line);
    return found;
}

std::vector<std::string> linesWith(const std::string &out, const std::string &text)
{
    std::vector<std::string> found;
    for (const auto &line : lines(out))
        if (line.find(text) != std::string::npos)
            found.push_back(line);
    return found;
}

// One node of the planned route as the --check table lists it.
struct RouteNode {
    std::string name; // "launch waypoint 0", "waypoint 3", "inserted waypoint 2"
    double lat;
    double lon;
    std::string latText; // as printed, "%.4f"
    std::string lonText;
};

std::vector<RouteNode> checkTable(const std::string &out)
{
    static const std::regex row("^ +([0-9]+) +(-?[0-9]+\\.[0-9]{4}) +(-?[0-9]+\\.[0-9]{4}) +[-0-9. ]+ +(launch|inserted|)$");
    std::vector<RouteNode> nodes;
    for (const auto &line : lines(out)) {
        std::smatch m;
        if (!std::regex_match(line, m, row))
            continue;
        const std::string kind = m[4].str();
        const std::string prefix = kind == "launch" ? "launch " : kind == "inserted" ? "inserted " : "";
        nodes.push_back({prefix + "waypoint " + m[1].str(), std::stod(m[2].str()), std::stod(m[3].str()), m[2].str(),
                         m[3].str()});
    }
    return nodes;
}

// The shallowest depth (meters, positive down) on the great circle of
// each leg from nodes[i] to nodes[i + 1], sampled every 10 m (the
// points worked out here, on a sphere) and interpolated bilinearly by
// gmt grdtrack in the grid of elevations.  shift360 puts longitudes west
// of 0 into 180..360 for a grid stored that way.
struct Dense {
    double depth; // NaN where the grid gave none
    double lat;
    double lon;   // (-180, 180]
};

std::vector<Dense> denseShallowest(const std::string &gridFile, const std::vector<RouteNode> &nodes, bool shift360)
{
    const double deg = M_PI / 180;
    std::ostringstream points;
    points.precision(12);
    for (size_t i = 0; i + 1 < nodes.size(); i++) {
        const RouteNode &a = nodes[i], &b = nodes[i + 1];
        const double va[3] = {cos(a.lat * deg) * cos(a.lon * deg), cos(a.lat * deg) * sin(a.lon * deg), sin(a.lat * deg)};
        const double vb[3] = {cos(b.lat * deg) * cos(b.lon * deg), cos(b.lat * deg) * sin(b.lon * deg), sin(b.lat * deg)};
        const double omega = acos(std::fmin(1.0, va[0] * vb[0] + va[1] * vb[1] + va[2] * vb[2]));
        const int steps = std::max(1, static_cast<int>(std::ceil(omega * 6371000.0 / 10.0)));
        points << "> leg " << i << "\n";
        for (int k = 0; k <= steps; k++) {
            const double t = static_cast<double>(k) / steps;
            const double wa = omega > 0 ? sin((1 - t) * omega) / sin(omega) : 1 - t;
            const double wb = omega > 0 ? sin(t * omega) / sin(omega) : t;
            const double p[3] = {wa * va[0] + wb * vb[0], wa * va[1] + wb * vb[1], wa * va[2] + wb * vb[2]};
            double lon = atan2(p[1], p[0]) / deg;
            const double lat = atan2(p[2], hypot(p[0], p[1])) / deg;
            if (shift360 && lon < 0)
                lon += 360;
            points << lon << " " << lat << "\n";
        }
    }
    const std::string file = gridDir + "/points.txt";
    {
        FILE *fp = fopen(file.c_str(), "w");
        EXPECT_NE(fp, nullptr);
        if (fp == nullptr)
            return {};
        fputs(points.str().c_str(), fp);
        fclose(fp);
    }
    const std::string cmd = "gmt grdtrack " + ::quoted(file) + " -G" + ::quoted(gridFile) + " -nl -fg";
    const ToolResult t = runTool(cmd);
    EXPECT_EQ(t.status, 0) << cmd;
    std::vector<Dense> legs;
    for (const auto &line : lines(t.out)) {
        if (line.rfind(">", 0) == 0) {
            legs.push_back({NAN, 0.0, 0.0});
            continue;
        }
        std::istringstream in(line);
        double lon, lat, z;
        if (legs.empty() || !(in >> lon >> lat >> z) || std::isnan(z))
            continue;
        Dense &d = legs.back();
        if (std::isnan(d.depth) || -z < d.depth)
            d = {-z, lat, lon > 180 ? lon - 360 : lon};
    }
    EXPECT_EQ(legs.size() + 1, nodes.size()) << t.out.substr(0, 2000);
    legs.resize(nodes.size() > 0 ? nodes.size() - 1 : 0, Dense{NAN, 0.0, 0.0});
    return legs;
}

// What a warning line about a leg says.
struct LegWarning {
    std::string leg; // "the leg from A to B"
    double depth;
    double lat;
    double lon;
    std::string limit; // the sum named
};

std::vector<LegWarning> legWarnings(const std::string &out)
{
    static const std::regex line("^\\*\\*\\* WARNING: (the leg from .* to .*) has the sea floor at (-?[0-9.]+) m at "
                                 "(-?[0-9.]+) (-?[0-9.]+), shallower than (.*), [0-9.]+ m: .*$");
    std::vector<LegWarning> found;
    for (const auto &l : lines(out)) {
        std::smatch m;
        if (std::regex_match(l, m, line))
            found.push_back({m[1].str(), std::stod(m[2].str()), std::stod(m[3].str()), std::stod(m[4].str()),
                             m[5].str()});
    }
    return found;
}

const std::string SHELF_ROUTE = "36.50 -125.20\n"
                                "36.50 -125.17\n"
                                "36.52 -125.14\n"
                                "36.50 -125.10\n"
                                "36.48 -125.06\n"
                                "36.50 -125.01\n";

// The shelf route in every layout and registration: the --check line's
// shallowest depth, its place and leg, and the legs warned, against the
// dense sampling of the grid of the same surface.  The limits are chosen
// at least 1 m from every leg's shallowest depth, so that the half-cell
// sampling cannot move a leg across them.
TEST_F(SeaFloor, ShallowestAndWarnedLegsAgreeWithDenseSampling)
{
    const struct {
        const char *file;      // the grid given to lurov
        const char *reference; // the grid of elevations the expectation samples
        bool shift360;         // the reference stores longitudes 0..360
        std::vector<std::string> options;
        double limit;          // the leg limit those options give, meters
        const char *sum;       // its name in the warnings
    } rows[] = {
        {"shelf.nc", "shelf.nc", false, {"-d", "0", "--wayPointDepth", "57.5"}, 60.0, "wayPointDepth + abortAltitude"},
        {"shelf_xyz.nc", "shelf.nc", false, {"-d", "0", "--wayPointDepth", "57.5"}, 60.0, "wayPointDepth + abortAltitude"},
        {"shelf_gebco.nc", "shelf.nc", false, {"-d", "0", "--wayPointDepth", "57.5"}, 60.0, "wayPointDepth + abortAltitude"},
        {"shelf_gebco4.nc", "shelf.nc", false, {"-d", "0", "--wayPointDepth", "60"}, 62.5,
         "wayPointDepth + abortAltitude"},
        {"shelf_depth.nc", "shelf.nc", false, {"-d", "0", "--wayPointDepth", "57.5"}, 60.0, "wayPointDepth + abortAltitude"},
        {"shelf_down.nc", "shelf.nc", false, {"-d", "0", "--wayPointDepth", "57.5"}, 60.0, "wayPointDepth + abortAltitude"},
        {"shelf_short.nc", "shelf.nc", false, {"-d", "0", "--wayPointDepth", "57.5"}, 60.0, "wayPointDepth + abortAltitude"},
        {"shelf_360.nc", "shelf_360.nc", true, {"-d", "0", "--wayPointDepth", "57.5"}, 60.0, "wayPointDepth + abortAltitude"},
        {"shelf_pixel.nc", "shelf_pixel.nc", false, {"-d", "0", "--wayPointDepth", "57.5"}, 60.0, "wayPointDepth + abortAltitude"},
        {"shelf_gebco_pixel.nc", "shelf_pixel.nc", false, {"-d", "0", "--wayPointDepth", "57.5"}, 60.0, "wayPointDepth + abortAltitude"},
        // A yoyo mission whose band starts at 20 m: band cut above 35 m.
        {"shelf.nc", "shelf.nc", false, {"-f", "20"}, 35.0, "missionYoyoMinDepth + yoyoMinAltitude"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.file);
        std::vector<std::string> options = row.options;
        options.insert(options.begin(), {"--check", "--bathymetry", grid(row.file)});
        const LurovResult r = runRoute(SHELF_ROUTE, options);
        ASSERT_EQ(r.status, 0) << r.out;
        const std::vector<RouteNode> nodes = checkTable(r.out);
        ASSERT_EQ(nodes.size(), 10u) << r.out; // launch, six waypoints, three inserted

        // Every leg densely, launch leg included; once per reference grid.
        static std::map<std::string, std::vector<Dense>> dense;
        if (!dense.count(row.reference))
            dense[row.reference] = denseShallowest(grid(row.reference), nodes, row.shift360);
        Dense shallowest = {HUGE_VAL, 0, 0};
        std::string shallowestLeg;
        std::set<std::string> warned;
        std::map<std::string, double> legDepth;
        for (size_t i = 0; i + 1 < nodes.size(); i++) {
            const Dense d = dense[row.reference][i];
            const std::string leg = "the leg from " + nodes[i].name + " to " + nodes[i + 1].name;
            EXPECT_GT(std::fabs(d.depth - row.limit), 1.0) << leg << " (" << d.depth << " m): too close to the limit for this test";
            legDepth[leg] = d.depth;
            if (d.depth < row.limit)
                warned.insert(leg);
            if (d.depth < shallowest.depth) {
                shallowest = d;
                shallowestLeg = leg;
            }
        }
        ASSERT_FALSE(warned.empty());

        const std::vector<LegWarning> warnings = legWarnings(r.out);
        std::set<std::string> got;
        for (const LegWarning &w : warnings) {
            got.insert(w.leg);
            EXPECT_EQ(w.limit, row.sum);
            EXPECT_NEAR(w.depth, legDepth[w.leg], 1.0) << w.leg;
        }
        EXPECT_EQ(got, warned) << r.out;
        EXPECT_EQ(got.size(), warnings.size()) << "a leg warned twice\n" << r.out;

        static const std::regex check("^Sea-floor check \\((.*)\\): shallowest (-?[0-9]+) m at (-?[0-9.]+) "
                                      "(-?[0-9.]+) on (the leg from .*); ([0-9]+) legs? too shallow(.*)$");
        const auto checkLines = linesWith(r.out, "Sea-floor check");
        ASSERT_EQ(checkLines.size(), 1u) << r.out;
        std::smatch m;
        ASSERT_TRUE(std::regex_match(checkLines[0], m, check)) << checkLines[0];
        EXPECT_EQ(m[1].str(), grid(row.file));
        EXPECT_NEAR(std::stod(m[2].str()), shallowest.depth, 1.5);
        EXPECT_NEAR(std::stod(m[3].str()), shallowest.lat, 0.005);
        EXPECT_NEAR(std::stod(m[4].str()), shallowest.lon, 0.006);
        EXPECT_EQ(m[5].str(), shallowestLeg);
        EXPECT_EQ(std::stol(m[6].str()), static_cast<long>(warned.size()));
        if (!HasFailure())
            removeRunDir(r);
    }
}

// Across 180 degrees: a regional grid stored from 179.8 to 180.2 and
// global grids, gridline and pixel registered, whose seam lies under
// the seamount: the interpolation runs across it.
TEST_F(SeaFloor, GridsAcross180AndGlobalGridsWrap)
{
    const struct {
        const char *file;
        const char *route;
        bool shift360;
    } rows[] = {
        {"across180.nc", "35.00 179.97\n35.00 -179.99\n35.02 -179.97\n", true},
        {"global.nc", "0.00 179.80\n0.00 -179.80\n", false},
        {"global.nc", "0.30 179.99\n-0.30 -179.99\n", false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string(row.file) + " " + row.route);
        const LurovResult r = runRoute(row.route, {"--check", "--maxLegMeters", "50000", "--bathymetry", grid(row.file)});
        ASSERT_EQ(r.status, 0) << r.out;
        const std::vector<RouteNode> nodes = checkTable(r.out);
        ASSERT_GE(nodes.size(), 3u) << r.out;
        Dense shallowest = {HUGE_VAL, 0, 0};
        std::string shallowestLeg;
        const std::vector<Dense> dense = denseShallowest(grid(row.file), nodes, row.shift360);
        for (size_t i = 0; i + 1 < nodes.size(); i++) {
            const Dense d = dense[i];
            if (d.depth < shallowest.depth) {
                shallowest = d;
                shallowestLeg = "the leg from " + nodes[i].name + " to " + nodes[i + 1].name;
            }
        }
        static const std::regex check("^Sea-floor check \\(.*\\): shallowest (-?[0-9]+) m at (-?[0-9.]+) "
                                      "(-?[0-9.]+) on (the leg from .*); [0-9]+ legs? too shallow; the bottom cuts "
                                      "the yoyo band on [0-9]+ legs?$");
        const auto checkLines = linesWith(r.out, "Sea-floor check");
        ASSERT_EQ(checkLines.size(), 1u) << r.out;
        std::smatch m;
        ASSERT_TRUE(std::regex_match(checkLines[0], m, check)) << checkLines[0];
        EXPECT_NEAR(std::stod(m[1].str()), shallowest.depth, 1.5);
        EXPECT_NEAR(std::stod(m[2].str()), shallowest.lat, 0.01);
        double lonDiff = std::fabs(std::stod(m[3].str()) - shallowest.lon);
        if (lonDiff > 180)
            lonDiff = 360 - lonDiff;
        EXPECT_LT(lonDiff, 0.01);
        EXPECT_EQ(m[4].str(), shallowestLeg);
        EXPECT_TRUE(linesWith(r.out, "without a depth").empty()) << r.out;
        if (!HasFailure())
            removeRunDir(r);
    }

    // The pixel-registered global grid has no column on 180 degrees: the
    // columns next to the seam stand at 179.75 E and 179.75 W, the rows
    // next to the equator at 0.25 N and 0.25 S.  These four values are
    // equal (the seamount is centred between them), so along the equator
    // the whole cell across the seam has their value, and so does a route
    // that lies in it.  gmt grdtrack gives the value at a node without
    // interpolating (its interpolation does not wrap this grid).
    const ToolResult node =
        runTool("echo 179.75 0.25 | gmt grdtrack -G" + ::quoted(grid("global_pixel.nc")) + " -nl -fg");
    double lon = 0, lat = 0, z = NAN;
    std::istringstream in(node.out);
    ASSERT_TRUE(in >> lon >> lat >> z) << node.out;
    const LurovResult r = runRoute("0.00 179.90\n0.00 -179.90\n",
                                   {"--check", "--maxLegMeters", "50000", "--bathymetry", grid("global_pixel.nc")});
    const std::vector<RouteNode> nodes = checkTable(r.out);
    ASSERT_EQ(nodes.size(), 3u) << r.out;
    const std::string line = "Sea-floor check (" + grid("global_pixel.nc") + "): shallowest " +
                             std::to_string(static_cast<int>(std::floor(-z))) + " m at " + nodes[0].latText + " " +
                             nodes[0].lonText +
                             " on the leg from launch waypoint 0 to waypoint 1; 0 legs too shallow; the bottom cuts "
                             "the yoyo band on 0 legs";
    EXPECT_EQ(linesWith(r.out, "Sea-floor check"), std::vector<std::string>{line}) << r.out;
    if (!HasFailure())
        removeRunDir(r);
}

// Every warning at its boundary, on flat floors (grids of doubles, so
// that 52.4 is 52.4): a depth equal to the limit is not shallower than
// it, a tenth of a meter less is.  The route: launch waypoint 0, 500 m
// west of waypoint 1, and waypoint 2, 1.8 km east.  On a flat floor the
// shallowest point of a leg is its first point.
TEST_F(SeaFloor, EveryWarningAtItsBoundary)
{
    const std::string route = "36.50 -125.00\n36.50 -124.98\n";
    const struct {
        double depth;
        std::vector<std::string> options;
        const char *legSum;     // the leg warning given, or null
        const char *legOutcome;
        double legLimit;
        bool surfacing;         // the surfacing warning at every node
        const char *checkTail;  // the --check line after the place
    } rows[] = {
        {52.5, {"-d", "0"}, nullptr, nullptr, 0, false, "; 0 legs too shallow"},
        {52.4, {"-d", "0"}, "wayPointDepth + abortAltitude", "the vehicle aborts there", 52.5, false,
         "; 2 legs too shallow"},
        {25.0, {}, nullptr, nullptr, 0, false, "; 0 legs too shallow; the bottom cuts the yoyo band on 2 legs"},
        {24.9, {}, "missionYoyoMinDepth + yoyoMinAltitude", "no room for the yoyo band", 25.0, false,
         "; 2 legs too shallow; the bottom cuts the yoyo band on 2 legs"},
        {12.5, {}, "missionYoyoMinDepth + yoyoMinAltitude", "no room for the yoyo band", 25.0, false,
         "; 2 legs too shallow; the bottom cuts the yoyo band on 2 legs"},
        {12.4, {}, "missionYoyoMinDepth + abortAltitude", "the vehicle aborts there", 12.5, false,
         "; 2 legs too shallow; the bottom cuts the yoyo band on 2 legs"},
        {7.5, {}, "missionYoyoMinDepth + abortAltitude", "the vehicle aborts there", 12.5, false,
         "; 2 legs too shallow; the bottom cuts the yoyo band on 2 legs"},
        {7.4, {}, "missionYoyoMinDepth + abortAltitude", "the vehicle aborts there", 12.5, true,
         "; 2 legs too shallow; the bottom cuts the yoyo band on 2 legs"},
        {7.4, {"-d", "0", "--wayPointDepth", "5"}, "wayPointDepth + abortAltitude", "the vehicle aborts there", 7.5,
         true, "; 2 legs too shallow"},
        {105.0, {}, nullptr, nullptr, 0, false, "; 0 legs too shallow; the bottom cuts the yoyo band on 0 legs"},
        {104.9, {}, nullptr, nullptr, 0, false, "; 0 legs too shallow; the bottom cuts the yoyo band on 2 legs"},
        // Changed parameters move the limits: 30 + 2.0 and 12 + 20.
        {31.9, {"-d", "0", "--wayPointDepth", "30", "--abortAltitude", "2"}, "wayPointDepth + abortAltitude",
         "the vehicle aborts there", 32.0, false, "; 2 legs too shallow"},
        {32.0, {"-d", "0", "--wayPointDepth", "30", "--abortAltitude", "2"}, nullptr, nullptr, 0, false,
         "; 0 legs too shallow"},
        {31.9, {"-f", "12", "--yoyoMinAltitude", "20"}, "missionYoyoMinDepth + yoyoMinAltitude",
         "no room for the yoyo band", 32.0, false, "; 2 legs too shallow; the bottom cuts the yoyo band on 2 legs"},
    };
    std::map<double, std::string> grids;
    for (const auto &row : rows) {
        char name[64];
        snprintf(name, sizeof name, "flat_%.1f.nc", row.depth);
        if (!grids.count(row.depth)) {
            char cmd[200];
            snprintf(cmd, sizeof cmd, "gmt grdmath -R-125.1/-124.9/36.4/36.6 -I0.01 -fg X 0 MUL %.1f SUB = %s=nd",
                     row.depth, name);
            shell(cmd);
            grids[row.depth] = grid(name);
        }
        for (const bool check : {false, true}) {
            SCOPED_TRACE(std::string(name) + (check ? " --check" : ""));
            std::vector<std::string> options = row.options;
            options.insert(options.begin(), {"--bathymetry", grids[row.depth]});
            // The node positions as the plan has them.
            std::vector<std::string> checkOptions = options;
            checkOptions.insert(checkOptions.begin(), "--check");
            const LurovResult plan = runRoute(route, checkOptions);
            const std::vector<RouteNode> nodes = checkTable(plan.out);
            ASSERT_EQ(nodes.size(), 3u) << plan.out;
            const LurovResult r = check ? plan : runRoute(route, options);
            ASSERT_EQ(r.status, 0) << r.out;

            char depth[32];
            snprintf(depth, sizeof depth, "%.1f", row.depth);
            std::string expected;
            if (row.legSum != nullptr) {
                for (size_t i = 0; i < 2; i++) {
                    char limit[32];
                    snprintf(limit, sizeof limit, "%.1f", row.legLimit);
                    expected += "*** WARNING: the leg from " + nodes[i].name + " to " + nodes[i + 1].name +
                                " has the sea floor at " + depth + " m at " + nodes[i].latText + " " +
                                nodes[i].lonText + ", shallower than " + row.legSum + ", " + limit + " m: " +
                                row.legOutcome + "\n";
                }
            }
            if (row.surfacing) {
                const char *const limit = "7.5"; // 5 m + the default abortAltitude 2.5 m
                for (const RouteNode &n : nodes)
                    expected += "*** WARNING: " + n.name + " at " + n.latText + " " + n.lonText +
                                " has the sea floor at " + depth + " m, shallower than the 5 m descent + " +
                                "abortAltitude, " + limit + " m: the vehicle aborts at its surfacing there\n";
            }
            std::string got;
            for (const auto &line : lines(r.out))
                if (line.find("sea floor") != std::string::npos && line.rfind("*** WARNING", 0) == 0)
                    got += line + "\n";
            EXPECT_EQ(got, expected);
            if (check) {
                const std::string line = "Sea-floor check (" + grids[row.depth] + "): shallowest " +
                                         std::to_string(static_cast<int>(std::floor(row.depth))) + " m at " +
                                         nodes[0].latText + " " + nodes[0].lonText +
                                         " on the leg from launch waypoint 0 to waypoint 1" + row.checkTail;
                EXPECT_EQ(linesWith(r.out, "Sea-floor check"), std::vector<std::string>{line});
            } else {
                // Before the files, which are written all the same.
                const size_t wrote = r.out.find(" **** Wrote mission script");
                ASSERT_NE(wrote, std::string::npos);
                EXPECT_EQ(r.out.find(wroteLines()), wrote);
                EXPECT_EQ(r.out.substr(wrote), wroteLines());
                EXPECT_EQ(r.files.size(), 4u);
            }
            if (!HasFailure()) {
                removeRunDir(r);
                if (!check)
                    removeRunDir(plan);
            }
        }
    }
}

// Depths at single points, worked out by hand from a grid written in
// CDL: bilinear where the four values are there, the nearest of the four
// that has data where one is missing.  Every node is reported through
// the surfacing warning, whose limit --abortAltitude 1000 puts below
// every depth.
TEST_F(SeaFloor, DepthAtAPointIsBilinearOrTheNearestWithData)
{
    // Cells of 0.01 degree; elevation -100 everywhere but four values:
    // no data at 36.51 N 125.01 W, -80 at 36.51 N 125.00 W, -90 at
    // 36.52 N 125.01 W and -60 at 36.53 N 125.00 W.
    const std::string cdl = "netcdf probe {\n"
                            "dimensions: lat = 5 ; lon = 6 ;\n"
                            "variables:\n"
                            " double lat(lat) ; double lon(lon) ;\n"
                            " float elevation(lat, lon) ; elevation:_FillValue = -9999.f ;\n"
                            "data:\n"
                            " lat = 36.49, 36.50, 36.51, 36.52, 36.53 ;\n"
                            " lon = -125.03, -125.02, -125.01, -125.00, -124.99, -124.98 ;\n"
                            " elevation =\n"
                            "  -100, -100, -100, -100, -100, -100,\n"
                            "  -100, -100, -100, -100, -100, -100,\n"
                            "  -100, -100, _, -80, -100, -100,\n"
                            "  -100, -100, -90, -100, -100, -100,\n"
                            "  -100, -100, -100, -60, -100, -100 ;\n"
                            "}\n";
    shell("printf '%s' " + ::quoted(cdl) + " > probe.cdl && ncgen -o probe.nc probe.cdl");
    // Waypoint 1, 36.508 N 125.003 W: in the cell of the missing value,
    // 0.7 of a cell east and 0.8 north of its corner at 36.50 N 125.01 W:
    // the nearest corner with data is 36.51 N 125.00 W, -80.
    // Waypoint 2, 36.514 N 125.012 W: 0.8 east and 0.4 north in the cell
    // from 36.51 N 125.02 W; the missing value is its south-east corner;
    // nearest with data the north-east one, 36.52 N 125.01 W, -90 (0.2
    // and 0.6 of a cell away, against 0.8 and 0.4 for 36.51 N 125.02 W).
    // Waypoint 3, 36.52373 N 124.9975 W: 0.25 east and 0.373 north in the
    // cell from 36.52 N 125.00 W: -100 along the south side, -60 + 0.25 x
    // (-100 + 60) = -70 along the north side, -100 + 0.373 x 30 = -88.81.
    const std::string route = "36.508 -125.003\n36.514 -125.012\n36.52373 -124.9975\n";
    const LurovResult r = runRoute(route, {"--bathymetry", grid("probe.nc"), "--abortAltitude", "1000"});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string tail = ", shallower than the 5 m descent + abortAltitude, 1005.0 m: the vehicle aborts at "
                             "its surfacing there";
    for (const std::string &line : {"*** WARNING: waypoint 1 at 36.5080 -125.0030 has the sea floor at 80.0 m" + tail,
                                    "*** WARNING: waypoint 2 at 36.5140 -125.0120 has the sea floor at 90.0 m" + tail,
                                    "*** WARNING: waypoint 3 at 36.5237 -124.9975 has the sea floor at 88.8 m" + tail})
        EXPECT_EQ(linesWith(r.out, line).size(), 1u) << line << "\n" << r.out;
    if (!HasFailure())
        removeRunDir(r);

    // Depths positive down (the name depth) in whole meters, stored
    // (longitude, latitude), two missing_value values, cells of one degree
    // given by their bounds (pixel registration), longitudes 178.5 to
    // 181.5 across 180.  depth[longitude][latitude]:
    //   178.5: 100 200 -1     179.5: 300 -2 400
    //   180.5: 500 600 700    181.5: 800 900 1000   (latitudes 10.5, 11.5, 12.5)
    const std::string across = "netcdf across {\n"
                               "dimensions: latitude = 3 ; longitude = 4 ; nv = 2 ;\n"
                               "variables:\n"
                               " double latitude(latitude) ; latitude:bounds = \"lat_bnds\" ;\n"
                               " double lat_bnds(latitude, nv) ; float longitude(longitude) ;\n"
                               " int depth(longitude, latitude) ; depth:missing_value = -1, -2 ;\n"
                               "data:\n"
                               " latitude = 10.5, 11.5, 12.5 ; lat_bnds = 10, 11, 11, 12, 12, 13 ;\n"
                               " longitude = 178.5, 179.5, 180.5, 181.5 ;\n"
                               " depth = 100, 200, -1, 300, -2, 400, 500, 600, 700, 800, 900, 1000 ;\n"
                               "}\n";
    shell("printf '%s' " + ::quoted(across) + " > across.cdl && ncgen -o across.nc across.cdl");
    // Waypoint 1, 12.5 N 179.5 W, is the value at 180.5 E: 700.  Waypoint
    // 2, 11.5 N 178.5 W (181.5 E): 900.  Waypoint 3, 12 N 179 E, the middle
    // of a cell with two values missing (12.5 N 178.5 E, 11.5 N 179.5 E):
    // the other two, 200 and 400, are equally near; the first in the
    // order of the rows and columns, 200, is taken.  The launch waypoint,
    // 500 m north-west of waypoint 1, lies in the half cell beyond the
    // last row: 700, its nearest value.
    const LurovResult a = runRoute("12.5 -179.5\n11.5 -178.5\n12.0 179.0\n",
                                   {"--bathymetry", grid("across.nc"), "--abortAltitude", "5000",
                                    "--maxLegMeters", "1000000"});
    ASSERT_EQ(a.status, 0) << a.out;
    std::vector<std::string> depths;
    for (const auto &l : lines(a.out)) {
        std::smatch m;
        static const std::regex surfacing("^\\*\\*\\* WARNING: (.*) at .* has the sea floor at ([0-9.]+) m, .*$");
        if (std::regex_match(l, m, surfacing))
            depths.push_back(m[1].str() + " " + m[2].str());
    }
    EXPECT_EQ(depths, (std::vector<std::string>{"launch waypoint 0 700.0", "waypoint 1 700.0", "waypoint 2 900.0",
                                                "waypoint 3 200.0"}))
        << a.out;
    if (!HasFailure())
        removeRunDir(a);
}

// A hole of no data, 1 km around 36.50 N 125.05 W: waypoint 2 stands in
// it, so it has no depth, and both legs that touch it run partly over
// it; the launch leg and the legs beyond are whole.
TEST_F(SeaFloor, NoDataIsCounted)
{
    const std::string route = "36.50 -125.08\n36.50 -125.05\n36.52 -125.03\n36.53 -125.00\n";
    for (const bool check : {false, true}) {
        std::vector<std::string> options = {"--bathymetry", grid("shelf_hole.nc"), "-d", "0"};
        if (check)
            options.insert(options.begin(), "--check");
        const LurovResult r = runRoute(route, options);
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(linesWith(r.out, "*** WARNING: waypoints without a depth in the grid (no data there, or outside "
                                   "the grid): 1"),
                  std::vector<std::string>{"*** WARNING: waypoints without a depth in the grid (no data there, or "
                                           "outside the grid): 1"})
            << r.out;
        EXPECT_EQ(linesWith(r.out, "*** WARNING: legs wholly or partly without a depth in the grid (no data there, "
                                   "or outside the grid): 2")
                      .size(),
                  1u)
            << r.out;
        if (check) {
            const auto line = linesWith(r.out, "Sea-floor check");
            ASSERT_EQ(line.size(), 1u);
            EXPECT_NE(line[0].find("; 1 waypoint and 2 legs without a depth"), std::string::npos) << line[0];
        }
        if (!HasFailure())
            removeRunDir(r);
    }
}

// More than ten legs of a kind: ten lines, then how many more.  The
// route, 8.9 km east cut into legs of at most 500 m, over a flat 40 m.
TEST_F(SeaFloor, TenLinesOfAKindThenACount)
{
    shell("gmt grdmath -R-125.1/-124.9/36.4/36.6 -I0.01 -fg X 0 MUL 40 SUB = flat_40.nc=nd");
    const std::string route = "36.45 -125.05\n36.45 -124.95\n";
    const std::vector<std::string> options = {"--bathymetry", grid("flat_40.nc"), "-d", "0", "--maxLegMeters", "500"};
    std::vector<std::string> checkOptions = options;
    checkOptions.insert(checkOptions.begin(), "--check");
    const LurovResult plan = runRoute(route, checkOptions);
    const size_t legs = checkTable(plan.out).size() - 1;
    ASSERT_GT(legs, 12u) << plan.out;
    const LurovResult r = runRoute(route, options);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(legWarnings(r.out).size(), 10u) << r.out;
    EXPECT_EQ(linesWith(r.out, "*** WARNING: legs shallower than wayPointDepth + abortAltitude not listed above: " +
                                   std::to_string(legs - 10)).size(),
              1u)
        << r.out;
    // 7.5 m surfacing limit against 40 m: no surfacing warning.
    EXPECT_TRUE(linesWith(r.out, "descent").empty());
    if (!HasFailure()) {
        removeRunDir(plan);
        removeRunDir(r);
    }
}

// A grid that cannot be used is said in one line naming it, and the
// plan goes on; --check says it in its line instead.
TEST_F(SeaFloor, UnusableGridsAreSaidInOneLine)
{
    shell("printf 'netcdf w {\\ndimensions: t = 3 ;\\nvariables: float a(t) ;\\ndata: a = 1, 2, 3 ;\\n}\\n' > w.cdl "
          "&& ncgen -o wrong.nc w.cdl");
    shell("printf 'netcdf two {\\ndimensions: lat = 2 ; lon = 2 ;\\nvariables: double lat(lat) ; double lon(lon) ; "
          "float z(lat, lon) ; float z2(lat, lon) ;\\ndata: lat = 36.4, 36.6 ; lon = -125.3, -124.9 ; "
          "z = -50, -50, -50, -50 ; z2 = 1, 2, 3, 4 ;\\n}\\n' > two.cdl && ncgen -o two.nc two.cdl");
    shell("gmt grdmath -R-125.3/-124.9/36.4/36.6 -I0.05 -fg X X NAN = nodata.nc");
    // A FIFO would block whatever opens it: it is refused before that,
    // and the run (bounded here at 10 s) ends at once.
    const std::string fifo = "mkfifo grid.fifo && exec timeout -s KILL 10 \"$0\" \"$@\";";
    const struct {
        const char *name;
        std::string path;
        const char *why; // the reason after "PATH: "
        const char *route;
        std::string shellPrefix = "";
    } rows[] = {
        {"missing", "missing.nc", "cannot open it as netCDF: No such file or directory", SHELF_ROUTE.c_str()},
        {"text", "grid.txt", "cannot open it as netCDF: NetCDF: Unknown file format", SHELF_ROUTE.c_str()},
        {"FIFO", "grid.fifo", "it is not a regular file", SHELF_ROUTE.c_str(), fifo},
        {"directory", "grid.d", "it is a directory", SHELF_ROUTE.c_str(), "mkdir grid.d;"},
        {"scale_factor 0", grid("scale_zero.nc"), "its scale_factor is 0: every value would give one depth",
         SHELF_ROUTE.c_str()},
        {"scale_factor NaN", grid("scale_nan.nc"), "its scale_factor or add_offset is not finite", SHELF_ROUTE.c_str()},
        {"add_offset infinite", grid("offset_infinite.nc"), "its scale_factor or add_offset is not finite",
         SHELF_ROUTE.c_str()},
        {"two scale factors", grid("scale_two.nc"), "its scale_factor attribute holds several values (2), not one",
         SHELF_ROUTE.c_str()},
        {"no coordinates", grid("wrong.nc"), "no coordinate variable lat, latitude or y", SHELF_ROUTE.c_str()},
        {"two value variables", grid("two.nc"),
         "2 2-D variables over its latitude and longitude (z, z2): cannot tell which holds the sea floor",
         SHELF_ROUTE.c_str()},
        {"no overlap", grid("shelf.nc"),
         "the grid (latitudes 36.4000 to 36.6000, longitudes -125.3000 to -124.9000) does not cover the route",
         "10.00 -140.00\n10.00 -140.02\n"},
        {"no data under the route", grid("nodata.nc"), "the grid has no depth anywhere along the route",
         SHELF_ROUTE.c_str()},
        // A header damaged by the fuzzer on which libnetcdf 4.9 (and its
        // ncdump) asks for memory without end and then crashes: the run
        // must go on all the same, whichever way the library fails (the
        // reason differs between builds with and without
        // AddressSanitizer).
        {"damaged", std::string(LUROV_SOURCE_DIR) + "/tests/data/damaged-grid.nc", "", SHELF_ROUTE.c_str()},
    };
    for (const auto &row : rows) {
        for (const bool check : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (check ? " --check" : ""));
            LurovRun run;
            run.args = {"--bathymetry", row.path, "route.txt"};
            if (check)
                run.args.insert(run.args.begin(), "--check");
            run.inputFiles["route.txt"] = row.route;
            run.shellPrefix = row.shellPrefix;
            if (row.path == "grid.txt")
                run.inputFiles["grid.txt"] = "36.5 -125.0 -50\n";
            const LurovResult r = runLurov(run);
            EXPECT_EQ(r.status, 0) << r.out;
            // A warning in both modes, so that --strict stops on it.
            const std::string line = "*** WARNING: sea floor not checked: " + row.path + ": " + row.why;
            const auto found = linesWith(r.out, row.path);
            if (row.why[0] != '\0') {
                EXPECT_EQ(found, std::vector<std::string>{line}) << r.out;
            } else {
                ASSERT_EQ(found.size(), 1u) << r.out;
                EXPECT_EQ(found[0].rfind(line, 0), 0u) << found[0];
                EXPECT_GT(found[0].size(), line.size()) << "no reason given";
            }
            EXPECT_TRUE(linesWith(r.out, "sea floor at").empty());
            EXPECT_EQ(r.files.size(), check ? 0u : 4u);
            if (!HasFailure())
                removeRunDir(r);
        }
    }
}

// A missing_value of many values (100, more than any fixed room for them
// would hold), one of them -37 in the middle of the list: the grid of
// DepthAtAPointIsBilinearOrTheNearestWithData with -37 in place of its
// _FillValue.  Waypoint 1, 36.508 N 125.003 W, has the -37 as a corner
// of its cell: taken as no data, the nearest corner with data gives 80 m;
// taken as a depth, bilinear interpolation would give 100 - 0.8 x (100 -
// (37 + 0.7 x 43)) = 73.68 m.
TEST_F(SeaFloor, MissingValueListOfAnyLength)
{
    std::string missing;
    for (int k = 0; k < 100; k++)
        missing += (k == 0 ? "" : ", ") + std::to_string(k == 69 ? -37 : -(300 + k)) + ".f";
    const std::string cdl = "netcdf many {\n"
                            "dimensions: lat = 5 ; lon = 6 ;\n"
                            "variables:\n"
                            " double lat(lat) ; double lon(lon) ;\n"
                            " float elevation(lat, lon) ; elevation:missing_value = " + missing + " ;\n"
                            "data:\n"
                            " lat = 36.49, 36.50, 36.51, 36.52, 36.53 ;\n"
                            " lon = -125.03, -125.02, -125.01, -125.00, -124.99, -124.98 ;\n"
                            " elevation =\n"
                            "  -100, -100, -100, -100, -100, -100,\n"
                            "  -100, -100, -100, -100, -100, -100,\n"
                            "  -100, -100, -37, -80, -100, -100,\n"
                            "  -100, -100, -90, -100, -100, -100,\n"
                            "  -100, -100, -100, -60, -100, -100 ;\n"
                            "}\n";
    shell("printf '%s' " + ::quoted(cdl) + " > many.cdl && ncgen -o many.nc many.cdl");
    const LurovResult r = runRoute("36.508 -125.003\n", {"--bathymetry", grid("many.nc"), "--abortAltitude", "1000"});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string line = "*** WARNING: waypoint 1 at 36.5080 -125.0030 has the sea floor at 80.0 m, shallower "
                             "than the 5 m descent + abortAltitude, 1005.0 m: the vehicle aborts at its surfacing there";
    EXPECT_EQ(linesWith(r.out, "waypoint 1 at"), std::vector<std::string>{line}) << r.out;
    EXPECT_TRUE(linesWith(r.out, "not checked").empty()) << r.out;
    if (!HasFailure())
        removeRunDir(r);
}

// The child that opens a grid first is killed when its time on the clock
// is up, and the grid is refused with the limit named; within the limit
// the grid opens.  The seam lowers the limit and makes the child sleep
// before it opens the grid (the shelf, which opens at once otherwise).
TEST_F(SeaFloor, OpeningChildIsKilledWhenItsTimeIsUp)
{
    const std::string path = grid("shelf.nc");
    const struct {
        double limit; // seconds on the clock
        double pause; // seconds the child sleeps first
        int status;   // of seaFloorOpen
        const char *why;
    } rows[] = {
        {0.5, 30.0, 1, "libnetcdf did not open it within 0.5 s"},
        {20.0, 0.2, 0, ""},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.pause);
        seaFloorProbeSeam(row.limit, row.pause);
        std::string why;
        const auto start = std::chrono::steady_clock::now();
        const int status = seaFloorOpen(path.c_str(), &why);
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        seaFloorReset();
        EXPECT_EQ(status, row.status);
        EXPECT_EQ(why, row.why);
        EXPECT_LT(took, row.limit + 5.0);
        // The killed child has been waited for: no child is left.
        int ws = 0;
        errno = 0;
        EXPECT_EQ(waitpid(-1, &ws, WNOHANG), -1);
        EXPECT_EQ(errno, ECHILD);
    }
}

// The grid never changes a file, and adds nothing to the console but
// its own lines: a route with warnings writes, byte for byte, what it
// writes without the grid.
TEST_F(SeaFloor, FilesAreTheSameWithAndWithoutTheGrid)
{
    const std::vector<std::string> maps = {"--svg", "--geojson", "--gpx", "-d", "0"};
    std::vector<std::string> with = maps;
    with.insert(with.begin(), {"--bathymetry", grid("shelf.nc")});
    const LurovResult a = runRoute(SHELF_ROUTE, with);
    const LurovResult b = runRoute(SHELF_ROUTE, maps);
    ASSERT_EQ(a.status, 0);
    ASSERT_EQ(b.status, 0);
    ASSERT_FALSE(legWarnings(a.out).empty()) << a.out;
    EXPECT_EQ(a.files.size(), 7u);
    // The map alone shades the depth and marks the shallow legs: without
    // those paths and their legends (see test_map_layers) it is the map
    // of the run without the grid.
    std::map<std::string, std::string> files = a.files;
    std::string &svg = files["2014_5_37.svg"];
    EXPECT_NE(svg.find("<g class=\"depth-legend\""), std::string::npos);
    svg = std::regex_replace(svg, std::regex("<path class=\"depth\"[^\n]*\r\n"), "");
    svg = std::regex_replace(svg, std::regex("<g class=\"depth-legend\"[^]*?</g>\r\n"), "");
    EXPECT_NE(svg.find("<path class=\"shallow\""), std::string::npos);
    svg = std::regex_replace(svg, std::regex("<path class=\"shallow\"[^\n]*\r\n"), "");
    svg = std::regex_replace(svg, std::regex("<g class=\"shallow-legend\"[^]*?</g>\r\n"), "");
    EXPECT_EQ(files, b.files);
    std::string rest;
    for (const auto &line : lines(a.out))
        if (line.find("sea floor") == std::string::npos)
            rest += line + "\n";
    EXPECT_EQ(rest, b.out);
    if (!HasFailure()) {
        removeRunDir(a);
        removeRunDir(b);
    }
}

} // namespace
