// The shoreline check as an operator meets it: warnings before the
// "Wrote" lines, the --check line, data that cannot be read, the
// --shoreMeters limits, and files that never change because of it.
// Routes against the installed data are checked only where the package
// is installed; their expected findings were read off the data with the
// shoreline tool of an independent package (gmt select -Df -Ns/k).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "run_lurov.hpp"

namespace {

const std::string DATA = "/usr/share/gmt-gshhg/binned_GSHHS_f.nc";
const std::string STEM = "2014_5_37.";

// A run with the shore distance warnings on.
LurovResult runShoreRoute(const std::string &route, std::vector<std::string> options)
{
    return runRoute(route, std::move(options), "route.txt", true);
}

// The lines of out that hold text.
std::vector<std::string> linesWith(const std::string &out, const std::string &text)
{
    std::vector<std::string> found;
    size_t at = 0;
    while (at < out.size()) {
        const size_t end = out.find('\n', at);
        const std::string line = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (line.find(text) != std::string::npos)
            found.push_back(line);
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return found;
}

// Three routes with a waypoint or a leg on land, each warned of before
// the files are written, and the worked example at sea.  Land and crossings as the independent
// reading of the data has them: Salinas (36.68 N 121.65 W) is dry, the
// Monterey peninsula lies between 121.97 and 121.86 W at 36.60 N, and
// Santa Cruz Island spans the leg from 34.10 N 119.95 W to 33.93 N
// 119.60 W.
TEST(ShoreRun, ReferenceRoutesWarnBeforeTheFiles)
{
    ASSERT_TRUE(needFile(DATA, "gmt-gshhg-full"));
    const struct {
        const char *name;
        const char *route;
        std::vector<std::string> mustHave; // each a line of the console
        std::vector<std::string> mustNotHave;
    } rows[] = {
        {"waypoint in Salinas", "36.80 -121.90\n36.68 -121.65\n",
         {"*** WARNING: waypoint 9 at 36.6800 -121.6500 is on land"},
         {}},
        {"leg across the Monterey peninsula", "36.60 -121.99\n36.60 -121.85\n",
         {"*** WARNING: waypoint 5 at 36.6000 -121.8500 is on land"},
         {"waypoint 1 at"}},
        {"leg across Santa Cruz Island", "34.10 -119.95\n33.93 -119.60\n",
         {"*** WARNING: inserted waypoint 3 at 34.0673 -119.8825 is on land"},
         {"waypoint 1 at", "waypoint 10 at"}},
        {"worked example at sea", "36.8000 -121.9000\n36.8000 -121.7989\n36.8180 -121.7989\n", {}, {"is on land", "crosses the shoreline"}},
    };
    for (const auto &row : rows) {
        const LurovResult r = runShoreRoute(row.route, {});
        EXPECT_EQ(r.status, 0) << row.name << "\n" << r.out;
        const size_t wrote = r.out.find(" **** Wrote mission script");
        ASSERT_NE(wrote, std::string::npos) << row.name;
        const std::string before = r.out.substr(0, wrote);
        for (const std::string &line : row.mustHave)
            EXPECT_EQ(linesWith(before, line).size(), 1u) << row.name << ": no line \"" << line << "\" before the files\n"
                                                          << r.out;
        for (const std::string &text : row.mustNotHave)
            EXPECT_TRUE(linesWith(r.out, text).empty()) << row.name << ": \"" << text << "\"\n" << r.out;
        if (!row.mustHave.empty()) {
            EXPECT_FALSE(linesWith(before, "crosses the shoreline at").empty()) << row.name << "\n" << r.out;
        }
        if (!HasFailure())
            removeRunDir(r);
    }
}

// The check never changes a file: a route across land writes exactly the
// files it writes without the data.
TEST(ShoreRun, FilesAreTheSameWithAndWithoutTheCheck)
{
    ASSERT_TRUE(needFile(DATA, "gmt-gshhg-full"));
    const std::string route = "36.60 -121.99\n36.60 -121.85\n";
    const LurovResult with = runShoreRoute(route, {"--svg", "--geojson", "--gpx"});
    const LurovResult without = runShoreRoute(route, {"--coastline", "/nonexistent/shore.nc", "--svg", "--geojson", "--gpx"});
    ASSERT_EQ(with.status, 0);
    ASSERT_EQ(without.status, 0);
    for (const char *ext : {"cfg", "wpt", "pts", "csv", "geojson", "gpx"}) {
        const std::string name = STEM + ext;
        ASSERT_EQ(with.files.count(name), 1u) << name;
        EXPECT_EQ(with.files.at(name), without.files.at(name)) << name;
    }
    if (!HasFailure()) {
        removeRunDir(with);
        removeRunDir(without);
    }
}

// Data that cannot be used is said once, in one line naming the file,
// and the plan goes on; --check says it in its last line instead.
TEST(ShoreRun, UnreadableDataIsSaidOnceAndThePlanGoesOn)
{
    const struct {
        const char *name;
        std::string file; // written into the run directory unless empty
        std::string path;
    } rows[] = {
        {"missing", "", "missing.nc"},
        {"text, not netCDF", "not a shoreline\n", "shore.nc"},
        {"a directory", "", "shoredir"},
    };
    for (const auto &row : rows) {
        for (const bool check : {false, true}) {
            LurovRun run;
            run.shoreDistance = true;
            run.args = {"--coastline", row.path, "route.txt"};
            if (check)
                run.args.insert(run.args.begin(), "--check");
            run.inputFiles["route.txt"] = "36.8000 -121.9000\n36.8000 -121.7989\n";
            if (!row.file.empty())
                run.inputFiles[row.path] = row.file;
            if (row.path == "shoredir")
                run.shellPrefix = "mkdir shoredir;";
            const LurovResult r = runLurov(run);
            EXPECT_EQ(r.status, 0) << row.name << "\n" << r.out;
            const auto lines = linesWith(r.out, row.path);
            ASSERT_EQ(lines.size(), 1u) << row.name << "\n" << r.out;
            // A warning in both modes, so that --strict stops on it.
            EXPECT_EQ(lines[0].rfind("*** WARNING: shoreline not checked: ", 0), 0u) << lines[0];
            if (!check) {
                EXPECT_EQ(r.files.count(STEM + "cfg"), 1u) << row.name;
            }
            if (!HasFailure())
                removeRunDir(r);
        }
    }
}

// --check names the data it used and gives the result in one line.
TEST(ShoreRun, CheckReportsTheDataAndTheResult)
{
    ASSERT_TRUE(needFile(DATA, "gmt-gshhg-full"));
    const struct {
        const char *route;
        std::vector<std::string> options;
        std::string line;
    } rows[] = {
        // Open sea 20 km off the coast.
        {"36.70 -122.20\n36.70 -122.25\n", {},
         "Shoreline check (" + DATA + "): no node or leg on land or within 500 m of the shore"},
        {"36.70 -122.20\n36.70 -122.25\n", {"--shoreMeters", "0"}, "Shoreline check (" + DATA + "): no node or leg on land"},
        // The Monterey peninsula: waypoint 5 and three inserted waypoints
        // on land, one leg crossing (see above).
        {"36.60 -121.99\n36.60 -121.85\n", {"--shoreMeters", "0"},
         "Shoreline check (" + DATA + "): 4 nodes on land, 1 leg crossing the shoreline"},
    };
    for (const auto &row : rows) {
        std::vector<std::string> options = row.options;
        options.insert(options.begin(), "--check");
        const LurovResult r = runShoreRoute(row.route, options);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(linesWith(r.out, "Shoreline check"), std::vector<std::string>{row.line}) << r.out;
        EXPECT_TRUE(r.files.empty());
        if (!HasFailure())
            removeRunDir(r);
    }
}

// --shoreMeters takes a number from 0 to 10000 and nothing else.
TEST(ShoreRun, ShoreMetersIsCheckedAfterOptionParsing)
{
    const struct {
        const char *value;
        int status;
    } rows[] = {{"0", 0}, {"500", 0}, {"10000", 0}, {"-1", 1}, {"10000.5", 1}, {"nan", 1}, {"inf", 1}, {"1e9", 1}};
    for (const auto &row : rows) {
        const LurovResult r = runShoreRoute("36.70 -122.20\n36.70 -122.25\n", {"--check", "--shoreMeters", row.value});
        EXPECT_EQ(r.status, row.status) << row.value << "\n" << r.out;
        if (row.status == 1) {
            EXPECT_NE(r.out.find("*** INVALID PARAMETER shoreMeters "), std::string::npos) << r.out;
        }
        if (!HasFailure())
            removeRunDir(r);
    }
}

// The map fills the land of its area: across Santa Cruz Island the
// inserted waypoint 3 (34.0673 N 119.8825 W, dry in the independent
// reading) lies inside the land's outline (its rings, even-odd), waypoints
// 1 and 12 (at sea) do not; a route in open water, or a run without the
// data, fills nothing.
TEST(ShoreRun, MapShadesTheLandOfItsArea)
{
    ASSERT_TRUE(needFile(DATA, "gmt-gshhg-full"));
    const std::string island = "34.10 -119.95\n33.93 -119.60\n";
    const struct {
        const char *name;
        std::string route;
        std::vector<std::string> options;
        bool land;
    } rows[] = {
        {"Santa Cruz Island", island, {"--svg"}, true},
        {"open sea", "36.70 -122.20\n36.70 -122.25\n", {"--svg"}, false},
        {"no data", island, {"--svg", "--coastline", "missing.nc"}, false},
    };
    for (const auto &row : rows) {
        const LurovResult r = runShoreRoute(row.route, row.options);
        ASSERT_EQ(r.status, 0) << r.out;
        const std::string svg = r.files.at(STEM + "svg");
        // The land: rings "Mx y x y ... Z" of one path.
        std::vector<std::vector<std::pair<double, double>>> land;
        const std::regex path("<path class=\"land\"[^>]* d=\"([^\"]*)\"");
        std::smatch m;
        if (std::regex_search(svg, m, path)) {
            const std::string d = m[1];
            const std::regex ring("M([^Z]*)Z");
            for (std::sregex_iterator it(d.begin(), d.end(), ring), end; it != end; ++it) {
                std::istringstream in((*it)[1]);
                land.emplace_back();
                double x, y;
                while (in >> x >> y)
                    land.back().emplace_back(x, y);
            }
        }
        EXPECT_EQ(!land.empty(), row.land) << row.name;
        if (row.land) {
            const auto onLand = [&](double x, double y) { // inside an odd number of rings
                bool inside = false;
                for (const auto &r : land)
                    for (size_t i = 0, j = r.size() - 1; i < r.size(); j = i++)
                        if ((r[i].second > y) != (r[j].second > y) &&
                            x < r[j].first + (y - r[j].second) * (r[i].first - r[j].first) / (r[i].second - r[j].second))
                            inside = !inside;
                return inside;
            };
            // Centers of the waypoint dots and of the inserted marks, in order.
            std::vector<std::pair<double, double>> dots;
            std::vector<std::pair<double, double>> marks;
            const std::regex dot("<circle cx=\"([0-9.]+)\" cy=\"([0-9.]+)\" r=\"[0-9.]+\" fill=\"#d9480f\"");
            for (std::sregex_iterator it(svg.begin(), svg.end(), dot), end; it != end; ++it)
                dots.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
            const std::regex mark("<rect x=\"([0-9.]+)\" y=\"([0-9.]+)\" width=\"([0-9.]+)\" height=\"[0-9.]+\" fill=\"#7a8a99\"");
            for (std::sregex_iterator it(svg.begin(), svg.end(), mark), end; it != end; ++it) {
                const double half = std::stod((*it)[3]) / 2;
                marks.emplace_back(std::stod((*it)[1]) + half, std::stod((*it)[2]) + half);
            }
            ASSERT_EQ(dots.size(), 2u);
            ASSERT_GE(marks.size(), 2u);
            EXPECT_FALSE(onLand(dots[0].first, dots[0].second)) << "waypoint 1";
            EXPECT_FALSE(onLand(dots[1].first, dots[1].second)) << "waypoint 12";
            EXPECT_TRUE(onLand(marks[1].first, marks[1].second)) << "inserted waypoint 3";
        }
        if (!HasFailure())
            removeRunDir(r);
    }
}

// A map of a coast of many islands and fjords (southern Norway to
// Finnmark) draws its shoreline with at most 40,000 vertices (at half a
// pixel it would take about twice that), still as land: both routes'
// ends lie at sea, a point inland on land.
TEST(ShoreRun, MapShoreVerticesCapped)
{
    ASSERT_TRUE(needFile(DATA, "gmt-gshhg-full"));
    const LurovResult r = runShoreRoute("58.0 5.0\n70.0 25.0\n", {"--svg", "--maxLegMeters", "1000000"});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string svg = r.files.at(STEM + "svg");
    const size_t at = svg.find("<path class=\"shore\""); // too long for std::regex
    ASSERT_NE(at, std::string::npos);
    const size_t from = svg.find(" d=\"", at) + 4;
    const std::string d = svg.substr(from, svg.find('"', from) - from);
    const long numbers = std::count(d.begin(), d.end(), '.'); // each coordinate has one
    EXPECT_LE(numbers / 2, 40000);
    EXPECT_GT(numbers / 2, 10000);
    if (!HasFailure())
        removeRunDir(r);
}

} // namespace
