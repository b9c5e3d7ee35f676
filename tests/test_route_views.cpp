// test_route_views.cpp - the dry run (--check), the route map (--svg),
// the GeoJSON route (--geojson) and the plan warnings, end to end.
//
// The GeoJSON is read by jq, the map by xmllint and drawn by rsvg-convert;
// a missing tool fails the test that needs it.  Expected values come from
// the planning rules (worked by hand in the tables, or by the small
// spherical-Earth helpers below) and from the four files of a normal run
// of the same route, which other tests check byte for byte.
#include "run_lurov.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char *const ROUTE = "route.txt"; // the waypoint file of most runs
const std::string STEM = "2014_5_37.";  // the frozen clock's file stem
const char *const FOUR_EXTS[] = {"cfg", "wpt", "pts", "csv"};

// ------------------------------------------------------------ routes

// About 50 km due east at 60 N: 14 pieces of the 3600 m split.
const std::string EAST_60N = "60 0\n60 0.9\n";
// About 9 km due east at 40 N: 3 pieces.
const std::string EAST_40N = "40 -70\n40 -69.8943\n";
// The 9 km leg of MONTEREY3 (waypoints 1 to 4), then the same position again.
const std::string REPEATED = "36.8 -121.9\n36.8 -121.7989\n36.8 -121.7989\n";
// About 109.5 km across 180 at 10 N, eastward and westward: 31 pieces.
const std::string DATELINE_EAST = "10 179.5\n10 -179.5\n";
const std::string DATELINE_WEST = "10 -179.5\n10 179.5\n";
// A 3.3 km leg west from just short of 180: the launch waypoint, 500 m
// behind to the east, lies across 180.
const std::string LAUNCH_ACROSS = "-40 179.999\n-40 179.96\n";

// A route of the examples directory, read when a test runs.
std::string example(const char *name)
{
    return std::string("examples/") + name;
}

// 36.8 -121.9, 36.8 -121.7989, 36.818 -121.7989: a 9 km leg east, then 2 km north.
const std::string MONTEREY3 = example("monterey3.txt");

std::string routeText(const std::string &route)
{
    return startsWith(route, "examples/") ? exampleFile(route.substr(9)) : route;
}

// "L" launch, "W" a waypoint of the file, "I" an inserted one, per node.
// monterey3: the 9001.7 m leg becomes 3600, 3600, 1801.7 (inserted 2, 3).
// mozambique: legs of 7475.5 m (3 pieces) and 5995.5 m (2 pieces).
const std::string KINDS_MONTEREY3 = "LWIIWW";
const std::string KINDS_MOZAMBIQUE = "LWIIWIW";
const std::string KINDS_SINGLE = "LW";
const std::string KINDS_DATELINE = "LW" + std::string(30, 'I') + "W";

// ------------------------------------------- spherical-Earth helpers

const double EARTH_M = 6371000.0;
const double PI = 3.14159265358979323846;
const double M_PER_DEG = EARTH_M * PI / 180.0;

double rad(double degrees) { return degrees * PI / 180.0; }
double deg(double radians) { return radians * 180.0 / PI; }

// Great-circle distance, meters (haversine).
double gcMeters(double lat1, double lon1, double lat2, double lon2)
{
    const double dLat = rad(lat2 - lat1);
    const double dLon = rad(lon2 - lon1);
    const double a = std::sin(dLat / 2) * std::sin(dLat / 2) +
                     std::cos(rad(lat1)) * std::cos(rad(lat2)) * std::sin(dLon / 2) * std::sin(dLon / 2);
    return 2 * EARTH_M * std::asin(std::sqrt(a));
}

// Initial bearing, radians.
double gcBearing(double lat1, double lon1, double lat2, double lon2)
{
    const double dLon = rad(lon2 - lon1);
    return std::atan2(std::sin(dLon) * std::cos(rad(lat2)),
                      std::cos(rad(lat1)) * std::sin(rad(lat2)) -
                          std::sin(rad(lat1)) * std::cos(rad(lat2)) * std::cos(dLon));
}

// The point reached on bearing b (radians) after s meters.
void gcDestination(double lat, double lon, double b, double s, double *outLat, double *outLon)
{
    const double d = s / EARTH_M;
    const double la = std::asin(std::sin(rad(lat)) * std::cos(d) + std::cos(rad(lat)) * std::sin(d) * std::cos(b));
    const double lo = rad(lon) + std::atan2(std::sin(b) * std::sin(d) * std::cos(rad(lat)),
                                            std::cos(d) - std::sin(rad(lat)) * std::sin(la));
    *outLat = deg(la);
    *outLon = deg(lo);
}

// Where the step-by-step placement of a split leg ends: pieces of
// pieceMeters along the initial bearing, the last one carried on for the
// remainder; returns its distance from the leg's end, meters.
double placementMiss(double lat1, double lon1, double lat2, double lon2, double pieceMeters)
{
    const double length = gcMeters(lat1, lon1, lat2, lon2);
    const double b = gcBearing(lat1, lon1, lat2, lon2);
    const int pieces = static_cast<int>(std::ceil(length / pieceMeters));
    double lat = lat1, lon = lon1;
    for (int k = 1; k < pieces; ++k)
        gcDestination(lat, lon, b, pieceMeters, &lat, &lon);
    gcDestination(lat, lon, b, length - (pieces - 1) * pieceMeters, &lat, &lon);
    return gcMeters(lat, lon, lat2, lon2);
}

// Longitude brought into -180..180.
double wrap180(double lon)
{
    while (lon > 180.0)
        lon -= 360.0;
    while (lon < -180.0)
        lon += 360.0;
    return lon;
}

// ------------------------------------------------------ text helpers

std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        out.push_back(line);
    }
    return out;
}

std::vector<std::string> split(const std::string &s, char sep)
{
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (c == sep) {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    out.push_back(cur);
    return out;
}

// A number that fills the whole text, or false.
bool number(const std::string &text, double *v)
{
    if (text.empty())
        return false;
    char *end = nullptr;
    *v = std::strtod(text.c_str(), &end);
    return *end == '\0';
}

double num(const std::string &text)
{
    double v = NAN;
    EXPECT_TRUE(number(text, &v)) << "not a number: \"" << text << "\"";
    return v;
}

// The console lines that start with "*** WARNING".
std::vector<std::string> warnings(const std::string &out)
{
    std::vector<std::string> found;
    for (const auto &l : lines(out))
        if (startsWith(l, "*** WARNING"))
            found.push_back(l);
    return found;
}

// The warnings of a run's console: in a dry run everything between the
// time model's last line (the one starting "Mission timer ") and the
// shoreline check's line, which with "Check only: no file written" must
// end the run; in a normal run everything before the first "Wrote" line.
std::string warningBlock(const std::string &out, bool dry)
{
    if (dry) {
        const size_t timer = out.find("\nMission timer ");
        const size_t from = timer == std::string::npos ? std::string::npos : out.find('\n', timer + 1);
        const size_t shore = out.rfind("\nShoreline check");
        EXPECT_NE(from, std::string::npos) << out;
        EXPECT_NE(shore, std::string::npos) << out;
        if (from == std::string::npos || shore == std::string::npos || shore < from)
            return out;
        const size_t done = out.find('\n', shore + 1);
        EXPECT_EQ(out.substr(done + 1), "Check only: no file written\n") << "the last line; " << out;
        return out.substr(from + 1, shore + 1 - (from + 1));
    }
    const size_t at = out.find(" **** Wrote ");
    EXPECT_NE(at, std::string::npos) << out;
    return out.substr(0, at);
}

// Whole numbers standing alone in a line (not parts of a decimal).
std::set<int> wholeNumbers(const std::string &line)
{
    std::set<int> found;
    const std::regex whole("(^|[^0-9.])([0-9]+)(?![0-9.])");
    for (std::sregex_iterator it(line.begin(), line.end(), whole), last; it != last; ++it)
        found.insert(std::stoi((*it)[2]));
    return found;
}

// --------------------------------------------------- external tools

void writeText(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    EXPECT_TRUE(out.good()) << "cannot write " << path;
}

// ------------------------------------------------------------- runs

// A run of a route given as text or as "examples/<name>".
LurovResult runRouteOf(const std::string &route, std::vector<std::string> options,
                       const std::string &fileName = ROUTE)
{
    return runRoute(routeText(route), std::move(options), fileName);
}

void cleanUp(const LurovResult &r)
{
    if (testing::Test::HasFailure())
        std::printf("kept run directory %s\n", r.dir.c_str());
    else
        removeRunDir(r);
}

std::string fileOf(const LurovResult &r, const std::string &ext)
{
    const auto it = r.files.find(STEM + ext);
    EXPECT_TRUE(it != r.files.end()) << STEM << ext << " missing in " << r.dir;
    return it == r.files.end() ? std::string() : it->second;
}

// One line of the .wpt file.
struct WptRow {
    int number;
    std::string lat, lon; // as written, four decimals
};

std::vector<WptRow> wptRows(const std::string &wpt)
{
    std::vector<WptRow> rows;
    for (const auto &l : lines(wpt)) {
        const auto f = split(l, ',');
        if (f.size() < 3 || f[1].empty() || f[1][0] != 'N') {
            ADD_FAILURE() << "bad waypoint file line \"" << l << "\"";
            continue;
        }
        rows.push_back({std::stoi(f[0]), f[1].substr(1), f[2]});
    }
    return rows;
}

// The rounded leg values and the totals of the .csv report.
struct CsvReport {
    std::vector<std::vector<double>> rows; // number, lat, lon, heading, meters, seconds
    std::string survey, seconds, hours, minutes;
};

CsvReport csvReport(const std::string &csv)
{
    CsvReport rep;
    const std::regex data("^(-?[0-9]+),(-?[0-9.]+),(-?[0-9.]+),(-?[0-9.]+),(-?[0-9.]+),(-?[0-9.]+),$");
    const std::regex survey("^Expected survey line (.*) meters$");
    const std::regex seconds("^Expected mission time (.*) seconds$");
    const std::regex hours("^    (.*) hours$");
    const std::regex minutes("^    (.*) minutes$");
    std::smatch m;
    for (const auto &l : lines(csv)) {
        if (std::regex_match(l, m, data)) {
            std::vector<double> row;
            for (int i = 1; i <= 6; ++i)
                row.push_back(num(m[i]));
            rep.rows.push_back(row);
        } else if (std::regex_match(l, m, survey)) {
            rep.survey = m[1];
        } else if (std::regex_match(l, m, seconds)) {
            rep.seconds = m[1];
        } else if (std::regex_match(l, m, hours)) {
            rep.hours = m[1];
        } else if (std::regex_match(l, m, minutes)) {
            rep.minutes = m[1];
        }
    }
    return rep;
}

// From a mission script of a plain (not yoyo) mission: the timer, and
// the leg meters and leg seconds of nodes 0 .. N-1 in list order (the
// script lists the waypoint groups from the last back to the first).
struct CfgValues {
    std::string timer;
    std::vector<std::string> legMeters, legSecs;
};

CfgValues cfgValues(const std::string &cfg)
{
    CfgValues v;
    const std::regex timer("^timeOut = (.*);$");
    const std::regex leg("^# leg distance = (.*);$");
    const std::regex secs("^duration      = (.*);$");
    std::smatch m;
    for (const auto &l : lines(cfg)) {
        if (std::regex_match(l, m, timer))
            v.timer = m[1];
        else if (std::regex_match(l, m, leg))
            v.legMeters.insert(v.legMeters.begin(), m[1]);
        else if (std::regex_match(l, m, secs))
            v.legSecs.insert(v.legSecs.begin(), m[1]);
    }
    return v;
}

// The console text without the line that names fileName and the empty
// line before it; count receives how many lines named it.
std::string withoutWroteLine(const std::string &out, const std::string &fileName, int *count, std::string *line)
{
    *count = 0;
    std::vector<std::string> kept;
    std::vector<std::string> all;
    size_t start = 0;
    while (start < out.size()) {
        const size_t end = out.find('\n', start);
        all.push_back(out.substr(start, end == std::string::npos ? std::string::npos : end - start + 1));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    for (const auto &l : all) {
        if (l.find(fileName) != std::string::npos) {
            ++*count;
            *line = l;
            if (!kept.empty() && kept.back() == "\n")
                kept.pop_back();
            continue;
        }
        kept.push_back(l);
    }
    std::string joined;
    for (const auto &l : kept)
        joined += l;
    return joined;
}

// ------------------------------------- the new options change nothing else

struct SameOutputCase {
    const char *name;
    std::string route;
};

void PrintTo(const SameOutputCase &c, std::ostream *os) { *os << c.name; }

class RouteViewsSameOutput : public testing::TestWithParam<SameOutputCase> {};

TEST_P(RouteViewsSameOutput, FilesAndConsoleAsWithoutTheOptions)
{
    const SameOutputCase &c = GetParam();
    const LurovResult plain = runRouteOf(c.route, {});
    ASSERT_EQ(plain.status, 0) << plain.out;
    ASSERT_EQ(plain.files.size(), 4u) << plain.dir;

    const struct {
        std::vector<std::string> options;
        std::vector<std::string> extra; // the extra files, each named by one console line
    } runs[] = {
        {{"--svg"}, {"svg"}},
        {{"--geojson"}, {"geojson"}},
        {{"--svg", "--geojson"}, {"svg", "geojson"}},
        {{"--geojson", "--svg"}, {"svg", "geojson"}},
    };
    for (const auto &v : runs) {
        SCOPED_TRACE(v.options.front() + (v.options.size() > 1 ? " " + v.options.back() : ""));
        const LurovResult r = runRouteOf(c.route, v.options);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, plain.err);
        EXPECT_EQ(r.files.size(), 4 + v.extra.size()) << r.dir;
        for (const char *ext : FOUR_EXTS)
            EXPECT_TRUE(fileOf(r, ext) == fileOf(plain, ext)) << STEM << ext << " differs: " << r.dir;
        std::string console = r.out;
        for (const auto &ext : v.extra) {
            EXPECT_FALSE(fileOf(r, ext).empty());
            int count = 0;
            std::string line;
            console = withoutWroteLine(console, STEM + ext, &count, &line);
            EXPECT_EQ(count, 1) << r.out;
            EXPECT_NE(line.find("Wrote"), std::string::npos) << line;
        }
        EXPECT_EQ(console, plain.out);
        cleanUp(r);
    }
    cleanUp(plain);
}

const SameOutputCase SAME_OUTPUT_CASES[] = {
    {"Monterey3", MONTEREY3},
    {"SplitLegWithWarning", EAST_60N},
    {"AcrossTheAntimeridian", DATELINE_EAST},
};

INSTANTIATE_TEST_SUITE_P(Routes, RouteViewsSameOutput, testing::ValuesIn(SAME_OUTPUT_CASES),
                         [](const testing::TestParamInfo<SameOutputCase> &i) { return std::string(i.param.name); });

// Plain missions at 50 m: at the default yoyo depths every run warns of
// missionYoyoMaxDepth at maxDepth.  Their models fit inside the timers:
// 9961.3 s in 10626 s for MONTEREY3; 7315.8 + 4 x 160.229 + 305 = 8261.8 s
// in 8779 s for EAST_40N.
TEST(RouteViewsPlainRun, NoWarningOnAWarningFreeRoute)
{
    for (const std::string *route : {&MONTEREY3, &EAST_40N}) {
        const LurovResult r = runRouteOf(*route, {"--yoyoMission", "0"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.find("WARNING"), std::string::npos) << r.out;
        cleanUp(r);
    }
}

// ----------------------------------------------------------- GeoJSON

// Turns the GeoJSON into tab-separated rows: the collection, then per
// feature either one "point" row, or a "feature" row followed by one
// "pos" row per position of its line (part index, position length, lon, lat).
const char *const GEOJSON_ROWS = R"JQ(
["collection", .type, (.features | length)],
(.features[] |
  if .geometry.type == "Point" then
    ["point", (.geometry.coordinates | length), .geometry.coordinates[0], .geometry.coordinates[1],
     .properties.number, .properties.kind, .properties.legMeters, .properties.bearing,
     .properties.legSecs,
     ([.properties.number, .properties.kind, .properties.legMeters, .properties.bearing,
       .properties.legSecs] | map(type) | join(","))]
  else
    ["feature", .geometry.type, (.geometry.coordinates | length)],
    ((if .geometry.type == "LineString" then [.geometry.coordinates] else .geometry.coordinates end)
     | to_entries[] | .key as $part | .value[] | ["pos", $part, length, .[0], .[1]])
  end)
| @tsv
)JQ";

struct GeoPoint {
    double lon, lat;
    int number;
    std::string kind;
    double legMeters, bearing, legSecs;
};

struct GeoPos {
    int part;
    double lon, lat;
};

struct GeoJsonCase {
    const char *name;
    std::string route;
    std::string kinds;     // one letter per node
    int parts;             // 1: a LineString; more: a MultiLineString
    bool south;            // every latitude below 0
};

void PrintTo(const GeoJsonCase &c, std::ostream *os) { *os << c.name; }

class RouteViewsGeoJson : public testing::TestWithParam<GeoJsonCase> {};

TEST_P(RouteViewsGeoJson, FollowsTheRules)
{
    ASSERT_TRUE(needTools({"jq"}));
    const GeoJsonCase &c = GetParam();
    const LurovResult r = runRouteOf(c.route, {"--geojson"});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::vector<WptRow> wpt = wptRows(fileOf(r, "wpt"));
    const CsvReport csv = csvReport(fileOf(r, "csv"));
    const size_t nodes = c.kinds.size();
    ASSERT_EQ(wpt.size(), nodes) << "the route was planned differently from the table";
    ASSERT_EQ(csv.rows.size(), nodes);

    writeText(r.dir + "/rows.jq", GEOJSON_ROWS);
    const ToolResult jq = runTool("jq -r -f " + quoted(r.dir + "/rows.jq") + " " + quoted(r.dir + "/" + STEM + "geojson"));
    ASSERT_EQ(jq.status, 0) << "jq cannot read " << r.dir << "/" << STEM << "geojson";

    std::vector<GeoPoint> points;
    std::vector<GeoPos> line;
    std::vector<std::string> lineTypes;
    int lineParts = 0;
    for (const auto &l : lines(jq.out)) {
        const auto f = split(l, '\t');
        if (f[0] == "collection") {
            EXPECT_EQ(f[1], "FeatureCollection");
        } else if (f[0] == "point") {
            ASSERT_EQ(f.size(), 10u) << l;
            EXPECT_EQ(f[1], "2") << "a position is [longitude, latitude]: " << l;
            EXPECT_EQ(f[9], "number,string,number,number,number") << l;
            points.push_back({num(f[2]), num(f[3]), std::stoi(f[4]), f[5], num(f[6]), num(f[7]), num(f[8])});
        } else if (f[0] == "feature") {
            lineTypes.push_back(f[1]);
            lineParts = std::stoi(f[2]);
        } else if (f[0] == "pos") {
            EXPECT_EQ(f[2], "2") << "a position is [longitude, latitude]: " << l;
            line.push_back({std::stoi(f[1]), num(f[3]), num(f[4])});
        } else {
            ADD_FAILURE() << "unexpected row " << l;
        }
    }

    // One route feature of the right type.
    ASSERT_EQ(lineTypes.size(), 1u) << "one feature besides the points";
    EXPECT_EQ(lineTypes[0], c.parts == 1 ? "LineString" : "MultiLineString");
    if (c.parts > 1) {
        EXPECT_EQ(lineParts, c.parts);
    }

    // One point per node in list order, matching the .wpt positions and
    // the legs of the .csv report.
    ASSERT_EQ(points.size(), nodes);
    const std::map<char, std::string> kindName = {{'L', "launch"}, {'W', "waypoint"}, {'I', "inserted"}};
    for (size_t i = 0; i < nodes; ++i) {
        const GeoPoint &p = points[i];
        SCOPED_TRACE("point " + std::to_string(i));
        EXPECT_EQ(p.number, static_cast<int>(i));
        EXPECT_EQ(p.kind, kindName.at(c.kinds[i]));
        EXPECT_GE(p.lon, -180.0);
        EXPECT_LE(p.lon, 180.0);
        EXPECT_NEAR(p.lat, num(wpt[i].lat), 0.00005 + 1e-9);
        EXPECT_NEAR(p.lon, wrap180(num(wpt[i].lon)), 0.00005 + 1e-9);
        if (c.south) {
            EXPECT_LT(p.lat, 0.0);
        }
        EXPECT_NEAR(p.bearing, csv.rows[i][3], 0.5 + 1e-9);
        EXPECT_NEAR(p.legMeters, csv.rows[i][4], 0.5 + 1e-9);
        EXPECT_NEAR(p.legSecs, csv.rows[i][5], 0.5 + 1e-9);
        if (c.kinds[i] == 'I') { // a piece of a split leg: the leg's initial bearing
            EXPECT_EQ(p.bearing, points[i - 1].bearing);
        }
    }
    // The launch leg: 500 m, 650 s, on the first waypoint's bearing; no
    // leg leaves the last node.
    EXPECT_EQ(points[0].legMeters, 500.0);
    EXPECT_EQ(points[0].legSecs, 650.0);
    EXPECT_EQ(points[0].bearing, points[1].bearing);
    EXPECT_EQ(points.back().legMeters, 0.0);
    EXPECT_EQ(points.back().legSecs, 0.0);

    // The line: every part at least two positions, every longitude in
    // range; a part ends on 180 or -180 on the side it comes from and the
    // next starts on the other at the same latitude; without those ends
    // it holds exactly the nodes, launch first.
    std::vector<GeoPos> nodesOnLine;
    for (size_t i = 0; i < line.size(); ++i) {
        const GeoPos &p = line[i];
        EXPECT_GE(p.lon, -180.0);
        EXPECT_LE(p.lon, 180.0);
        const bool endsPart = i + 1 < line.size() && line[i + 1].part != p.part;
        const bool startsPart = i > 0 && line[i - 1].part != p.part;
        if (endsPart) {
            ASSERT_GE(i, 1u);
            EXPECT_EQ(line[i + 1].part, p.part + 1);
            EXPECT_EQ(std::fabs(p.lon), 180.0) << "part " << p.part << " ends off 180";
            EXPECT_EQ(line[i + 1].lon, -p.lon) << "part " << p.part + 1 << " starts on the same side";
            EXPECT_EQ(line[i + 1].lat, p.lat);
            EXPECT_GT(p.lon * line[i - 1].lon, 0.0) << "part " << p.part << " ends on the far side";
            EXPECT_TRUE(i + 2 < line.size() && line[i + 2].part == p.part + 1) << "part of one position";
            const double a = line[i - 1].lat, b = line[i + 2 < line.size() ? i + 2 : i + 1].lat;
            EXPECT_GE(p.lat, std::min(a, b) - 1e-7);
            EXPECT_LE(p.lat, std::max(a, b) + 1e-7);
        } else if (!startsPart) {
            nodesOnLine.push_back(p);
        }
    }
    EXPECT_EQ(line.empty() ? -1 : line.back().part + 1, c.parts);
    ASSERT_EQ(nodesOnLine.size(), nodes);
    for (size_t i = 0; i < nodes; ++i) {
        EXPECT_EQ(nodesOnLine[i].lon, points[i].lon) << "line position " << i;
        EXPECT_EQ(nodesOnLine[i].lat, points[i].lat) << "line position " << i;
    }
    cleanUp(r);
}

const GeoJsonCase GEOJSON_CASES[] = {
    {"Monterey3", MONTEREY3, KINDS_MONTEREY3, 1, false},
    {"SouthernHemisphere", example("mozambique.txt"), KINDS_MOZAMBIQUE, 1, true},
    {"OneWaypoint", example("single.txt"), KINDS_SINGLE, 1, false},
    {"AntimeridianEastward", DATELINE_EAST, KINDS_DATELINE, 2, false},
    {"AntimeridianWestward", DATELINE_WEST, KINDS_DATELINE, 2, false},
    {"LaunchAcrossTheAntimeridian", LAUNCH_ACROSS, "LWW", 2, true},
};

INSTANTIATE_TEST_SUITE_P(Routes, RouteViewsGeoJson, testing::ValuesIn(GEOJSON_CASES),
                         [](const testing::TestParamInfo<GeoJsonCase> &i) { return std::string(i.param.name); });

// ---------------------------------------------------------------- map

// An element of the map as xmllint serialises it.
struct SvgElement {
    std::map<std::string, std::string> attr;
    std::string text; // content, entities resolved
};

std::string unescapeXml(const std::string &s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '&') {
            out += s[i];
            continue;
        }
        const size_t semi = s.find(';', i);
        const std::string ent = s.substr(i + 1, semi - i - 1);
        if (ent == "amp") out += '&';
        else if (ent == "lt") out += '<';
        else if (ent == "gt") out += '>';
        else if (ent == "quot") out += '"';
        else if (ent == "apos") out += '\'';
        else if (!ent.empty() && ent[0] == '#')
            out += static_cast<char>(ent[1] == 'x' ? std::stoi(ent.substr(2), nullptr, 16) : std::stoi(ent.substr(1)));
        else
            ADD_FAILURE() << "unknown entity &" << ent << ";";
        i = semi;
    }
    return out;
}

// The value of an XPath expression of string type.
std::string xpathString(const std::string &svgPath, const std::string &expr)
{
    const ToolResult x = runTool("xmllint --xpath " + quoted(expr) + " " + quoted(svgPath));
    EXPECT_EQ(x.status, 0) << "xmllint --xpath " << expr;
    return endsWith(x.out, "\n") ? x.out.substr(0, x.out.size() - 1) : x.out;
}

// Every element of the given name, in document order, each on one line.
std::vector<SvgElement> svgElements(const std::string &svgPath, const std::string &name)
{
    const ToolResult x = runTool("xmllint --xpath \"//*[local-name()='" + name + "']\" " + quoted(svgPath) +
                                 " 2>/dev/null");
    std::vector<SvgElement> found;
    if (x.status != 0)
        return found; // none
    for (const auto &l : lines(x.out)) {
        if (l.empty())
            continue;
        SvgElement e;
        const size_t tagEnd = l.find('>');
        const std::string tag = l.substr(0, tagEnd);
        // name="value" pairs, scanned by hand: a route's points attribute
        // is too long for std::regex, which recurses once a character.
        for (size_t eq = tag.find("=\""); eq != std::string::npos; eq = tag.find("=\"", eq + 1)) {
            const size_t nameStart = tag.rfind(' ', eq) + 1;
            const size_t valueEnd = tag.find('"', eq + 2);
            if (valueEnd == std::string::npos)
                break;
            e.attr[tag.substr(nameStart, eq - nameStart)] = unescapeXml(tag.substr(eq + 2, valueEnd - eq - 2));
            eq = valueEnd;
        }
        const size_t close = l.rfind("</");
        if (tagEnd != std::string::npos && close != std::string::npos && close > tagEnd)
            e.text = unescapeXml(l.substr(tagEnd + 1, close - tagEnd - 1));
        found.push_back(e);
    }
    return found;
}

std::string attrText(const SvgElement &e, const std::string &name)
{
    const auto it = e.attr.find(name);
    return it == e.attr.end() ? std::string() : it->second;
}

double attrNum(const SvgElement &e, const std::string &name)
{
    const auto it = e.attr.find(name);
    EXPECT_TRUE(it != e.attr.end()) << "attribute " << name << " missing";
    return it == e.attr.end() ? NAN : num(it->second);
}

// The route polyline's points, px.
std::vector<std::pair<double, double>> routePoints(const std::string &svgPath)
{
    std::vector<std::pair<double, double>> pts;
    const auto polylines = svgElements(svgPath, "polyline");
    EXPECT_EQ(polylines.size(), 1u) << "the route as one line";
    if (polylines.empty())
        return pts;
    for (const auto &w : words(attrText(polylines[0], "points"))) {
        const auto xy = split(w, ',');
        if (xy.size() == 2)
            pts.push_back({num(xy[0]), num(xy[1])});
    }
    return pts;
}

bool isWholeNumber(const std::string &s)
{
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

// Characters of UTF-8 text: "36°48'N" is 7.
size_t utf8Chars(const std::string &s)
{
    size_t n = 0;
    for (const char c : s)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// A text's box by the map's size rule: 0.6 of the font size a character
// wide, from 0.8 of it above the baseline to 0.2 below (12 px text: 7.2 px
// a character, 9.6 px up, 2.4 px down), anchored at its start, middle or
// end.
struct TextBox {
    double x0, y0, x1, y1;
    std::string text;
};

TextBox textBox(const SvgElement &t)
{
    const double size = t.attr.count("font-size") ? num(t.attr.at("font-size")) : 16.0;
    const double w = 0.6 * size * static_cast<double>(utf8Chars(t.text));
    double x = attrNum(t, "x");
    const double y = attrNum(t, "y");
    const std::string anchor = attrText(t, "text-anchor");
    if (anchor == "middle")
        x -= w / 2;
    else if (anchor == "end")
        x -= w;
    return {x, y - 0.8 * size, x + w, y + 0.2 * size, t.text};
}

// Which side of the line p-q the point r lies: > 0 left, < 0 right.
double turn(double px, double py, double qx, double qy, double rx, double ry)
{
    return (qx - px) * (ry - py) - (qy - py) * (rx - px);
}

// Whether segments a-b and c-d share a point (touching counts).
bool segmentsMeet(double ax, double ay, double bx, double by, double cx, double cy, double dx, double dy)
{
    const double d1 = turn(cx, cy, dx, dy, ax, ay), d2 = turn(cx, cy, dx, dy, bx, by);
    const double d3 = turn(ax, ay, bx, by, cx, cy), d4 = turn(ax, ay, bx, by, dx, dy);
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
        return true;
    auto onSegment = [](double px, double py, double qx, double qy, double rx, double ry) {
        return turn(px, py, qx, qy, rx, ry) == 0 && std::min(px, qx) <= rx && rx <= std::max(px, qx) &&
               std::min(py, qy) <= ry && ry <= std::max(py, qy);
    };
    return onSegment(cx, cy, dx, dy, ax, ay) || onSegment(cx, cy, dx, dy, bx, by) ||
           onSegment(ax, ay, bx, by, cx, cy) || onSegment(ax, ay, bx, by, dx, dy);
}

// Whether the segment a-b, drawn halfWidth px wide, meets box b: an end
// inside the grown box, or the segment crossing one of its sides.
bool segmentMeetsBox(double ax, double ay, double bx, double by, const TextBox &box, double halfWidth)
{
    const double x0 = box.x0 - halfWidth, y0 = box.y0 - halfWidth;
    const double x1 = box.x1 + halfWidth, y1 = box.y1 + halfWidth;
    auto inside = [&](double x, double y) { return x > x0 && x < x1 && y > y0 && y < y1; };
    return inside(ax, ay) || inside(bx, by) || segmentsMeet(ax, ay, bx, by, x0, y0, x1, y0) ||
           segmentsMeet(ax, ay, bx, by, x1, y0, x1, y1) || segmentsMeet(ax, ay, bx, by, x1, y1, x0, y1) ||
           segmentsMeet(ax, ay, bx, by, x0, y1, x0, y0);
}

// Distance, px, from (x, y) to the nearest point of box b (0 inside).
double distanceToBox(double x, double y, const TextBox &b)
{
    const double dx = std::max({b.x0 - x, 0.0, x - b.x1});
    const double dy = std::max({b.y0 - y, 0.0, y - b.y1});
    return std::hypot(dx, dy);
}

// Distance, px, from (x, y) to the segment a-b.
double distanceToSegment(double x, double y, double ax, double ay, double bx, double by)
{
    const double len2 = (bx - ax) * (bx - ax) + (by - ay) * (by - ay);
    double t = len2 > 0 ? ((x - ax) * (bx - ax) + (y - ay) * (by - ay)) / len2 : 0.0;
    t = std::max(0.0, std::min(1.0, t));
    return std::hypot(x - (ax + t * (bx - ax)), y - (ay + t * (by - ay)));
}

// The corners of a path "M x y L x y L x y Z", px.
std::vector<std::pair<double, double>> pathCorners(const SvgElement &p)
{
    std::vector<std::pair<double, double>> corners;
    const auto w = words(attrText(p, "d"));
    for (size_t i = 0; i + 2 < w.size(); i += 3)
        if (w[i] == "M" || w[i] == "L")
            corners.push_back({num(w[i + 1]), num(w[i + 2])});
    return corners;
}

// What a label may not touch, read back from the map: the route, the
// waypoints' dots and marks, the launch ring, arrow and arrow head.
struct MapMarks {
    std::vector<std::pair<double, double>> route; // polyline points, px
    double routeHalfWidth = 0;                    // px
    std::vector<SvgElement> dots;                 // the file's waypoints
    std::vector<SvgElement> marks;                // inserted waypoints (rects)
    std::vector<SvgElement> rings;                // the launch ring
    std::vector<SvgElement> arrows;               // the launch arrow's line
    std::vector<SvgElement> heads;                // and its head
};

const char *const LAUNCH_GREEN = "#2b8a3e";

MapMarks mapMarks(const std::string &svg)
{
    MapMarks m;
    m.route = routePoints(svg);
    const auto polylines = svgElements(svg, "polyline");
    if (!polylines.empty())
        m.routeHalfWidth = attrNum(polylines[0], "stroke-width") / 2;
    for (const auto &c : svgElements(svg, "circle"))
        (attrText(c, "stroke") == LAUNCH_GREEN ? m.rings : m.dots).push_back(c);
    for (const auto &r : svgElements(svg, "rect"))
        if (attrText(r, "fill") == "#7a8a99")
            m.marks.push_back(r);
    for (const auto &l : svgElements(svg, "line"))
        if (attrText(l, "stroke") == LAUNCH_GREEN && attrText(l, "class") != "leader")
            m.arrows.push_back(l);
    for (const auto &p : svgElements(svg, "path"))
        if (attrText(p, "fill") == LAUNCH_GREEN)
            m.heads.push_back(p);
    return m;
}

// Names what box b touches among the marks, or returns "".
std::string touches(const TextBox &b, const MapMarks &m)
{
    for (size_t i = 1; i < m.route.size(); ++i)
        if (segmentMeetsBox(m.route[i - 1].first, m.route[i - 1].second, m.route[i].first, m.route[i].second, b,
                            m.routeHalfWidth))
            return "the route between nodes " + std::to_string(i - 1) + " and " + std::to_string(i);
    for (const auto &d : m.dots)
        if (distanceToBox(attrNum(d, "cx"), attrNum(d, "cy"), b) < attrNum(d, "r"))
            return "the dot at " + attrText(d, "cx") + "," + attrText(d, "cy");
    for (const auto &r : m.rings) // the ring and what it encloses
        if (distanceToBox(attrNum(r, "cx"), attrNum(r, "cy"), b) < attrNum(r, "r") + 1.5)
            return "the launch ring";
    for (const auto &k : m.marks) {
        const TextBox mark = {attrNum(k, "x"), attrNum(k, "y"), attrNum(k, "x") + attrNum(k, "width"),
                              attrNum(k, "y") + attrNum(k, "height"), ""};
        if (mark.x0 < b.x1 && b.x0 < mark.x1 && mark.y0 < b.y1 && b.y0 < mark.y1)
            return "the mark at " + attrText(k, "x") + "," + attrText(k, "y");
    }
    for (const auto &a : m.arrows)
        if (segmentMeetsBox(attrNum(a, "x1"), attrNum(a, "y1"), attrNum(a, "x2"), attrNum(a, "y2"), b, 1.0))
            return "the launch arrow";
    for (const auto &h : m.heads) {
        const auto c = pathCorners(h);
        for (size_t i = 0; i < c.size(); ++i) {
            const auto &p = c[i], &q = c[(i + 1) % c.size()];
            if (segmentMeetsBox(p.first, p.second, q.first, q.second, b, 0.0))
                return "the launch arrow head";
        }
    }
    return "";
}

// "1,412": n with commas between groups of three digits.
std::string grouped(size_t n)
{
    std::string digits = std::to_string(n);
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3)
        digits.insert(static_cast<size_t>(i), ",");
    return digits;
}

// Longitude lon, degrees, brought within 180 of ref.
double near(double lon, double ref)
{
    while (lon - ref > 180) lon -= 360;
    while (lon - ref <= -180) lon += 360;
    return lon;
}

// Checks well-formedness and draws the map into a PNG.
void expectRenders(const LurovResult &r)
{
    const std::string svg = r.dir + "/" + STEM + "svg";
    const std::string png = r.dir + "/map.png";
    EXPECT_EQ(runTool("xmllint --noout " + quoted(svg)).status, 0) << svg << " is not well-formed";
    EXPECT_EQ(runTool("rsvg-convert -o " + quoted(png) + " " + quoted(svg)).status, 0) << "cannot draw " << svg;
    const std::string image = readFile(png);
    EXPECT_GT(image.size(), 8u);
    EXPECT_EQ(image.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << "not a PNG: " << png;
}

struct MapCase {
    const char *name;
    std::string route;
    std::string fileName;
    std::set<int> labels;  // numbers of the file's waypoints drawn; empty: checked by count
    size_t least;          // when labels is empty: numbers drawn at least
    size_t insertedLabels; // inserted waypoints numbered at least
};

void PrintTo(const MapCase &c, std::ostream *os) { *os << c.name; }

// 1,000 waypoints: a lawn-mower of 500 lines 2 km long, 22 m apart.
std::string thousandWaypoints()
{
    std::string route;
    char line[64];
    for (int row = 0; row < 500; ++row) {
        const double lat = 36.0 + row * 0.0002;
        const double west = -122.0, east = -122.0 + 0.0224;
        std::snprintf(line, sizeof line, "%.4f %.4f\n%.4f %.4f\n", lat, row % 2 ? east : west, lat,
                      row % 2 ? west : east);
        route += line;
    }
    return route;
}

// 2,000 waypoints of a walk that crosses itself everywhere: legs of 500
// to 3000 m in all directions inside a box of about 30 by 27 km, from a
// fixed integer generator.
std::string crowdedWalk()
{
    std::string route;
    unsigned long long state = 20140537; // 64 bits at least
    auto next = [&state]() { // a fraction in [0, 1)
        state = (state * 6364136223846793005ULL + 1442695040888963407ULL) & 0xFFFFFFFFFFFFFFFFULL;
        return static_cast<double>(state >> 11) / 9007199254740992.0;
    };
    double lat = 36.7, lon = -121.9;
    char line[64];
    for (int i = 0; i < 2000; ++i) {
        const double b = 2 * PI * next(), s = 500 + 2500 * next();
        lat += s * std::cos(b) / M_PER_DEG;
        lon += s * std::sin(b) / (M_PER_DEG * std::cos(rad(36.7)));
        if (lat < 36.58 || lat > 36.82) lat -= 2 * s * std::cos(b) / M_PER_DEG;
        if (lon < -122.05 || lon > -121.75) lon -= 2 * s * std::sin(b) / (M_PER_DEG * std::cos(rad(36.7)));
        std::snprintf(line, sizeof line, "%.5f %.5f\n", lat, lon);
        route += line;
    }
    return route;
}

class RouteViewsMap : public testing::TestWithParam<MapCase> {};

TEST_P(RouteViewsMap, WellFormedDrawnAndLegible)
{
    ASSERT_TRUE(needTools({"xmllint", "rsvg-convert"}));
    const MapCase &c = GetParam();
    const LurovResult r = runRouteOf(c.route, {"--svg"}, c.fileName);
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string svg = r.dir + "/" + STEM + "svg";
    ASSERT_FALSE(fileOf(r, "svg").empty());
    expectRenders(r);
    const std::vector<WptRow> wpt = wptRows(fileOf(r, "wpt"));

    EXPECT_EQ(xpathString(svg, "local-name(/*)"), "svg");
    EXPECT_EQ(xpathString(svg, "namespace-uri(/*)"), "http://www.w3.org/2000/svg");
    const auto box = words(xpathString(svg, "string(/*/@viewBox)"));
    ASSERT_EQ(box.size(), 4u);
    const double width = num(box[2]), height = num(box[3]);

    const auto texts = svgElements(svg, "text");
    int titles = 0, launches = 0, norths = 0, scales = 0;
    double scaleMeters = 0.0;
    std::set<int> labels;
    size_t labelCount = 0;
    const std::regex roundLength("([125])(0*) (m|km)");
    for (const auto &t : texts) {
        titles += t.text.find(c.fileName) != std::string::npos;
        launches += startsWith(t.text, "launch");
        norths += t.text == "N";
        std::smatch m;
        if (std::regex_match(t.text, m, roundLength)) {
            // 1, 2 or 5 times a power of ten, in m below 1 km
            scaleMeters = std::stod(m[1].str() + m[2].str()) * (m[3] == "km" ? 1000 : 1);
            EXPECT_TRUE(m[3] == "km" || scaleMeters < 1000) << t.text;
            scales++;
        }
        if (attrText(t, "class") == "waypoint") {
            EXPECT_TRUE(isWholeNumber(t.text)) << t.text;
            labels.insert(std::stoi(t.text));
            labelCount++;
        }
    }
    EXPECT_EQ(titles, 1) << "the title names the waypoint file";
    // The launch label, and the number of every waypoint on a route
    // with room for them.
    EXPECT_LE(launches, 1) << "one launch label at most";
    if (!c.labels.empty()) {
        EXPECT_EQ(launches, 1) << "one launch label";
    }
    EXPECT_EQ(norths, 1) << "a north arrow";
    EXPECT_EQ(scales, 1) << "a scale bar of a round length";
    EXPECT_EQ(labelCount, labels.size()) << "a waypoint numbered twice";

    // The file's waypoints are numbered: all of them on a short route; on
    // a crowded one those that find room, and the title says how many did
    // not.
    size_t fileWaypoints = 0;
    for (const auto &l : lines(routeText(c.route)))
        fileWaypoints += !l.empty() && l[0] != '#';
    if (!c.labels.empty()) {
        EXPECT_EQ(labels, c.labels);
    } else {
        EXPECT_GE(labels.size(), c.least);
        if (!labels.empty()) {
            EXPECT_GE(*labels.begin(), 1);
            EXPECT_LE(*labels.rbegin(), wpt.back().number);
        }
    }
    ASSERT_LE(labels.size(), fileWaypoints);
    const size_t leftOut = fileWaypoints - labels.size();
    std::vector<std::string> leftOutLines;
    for (const auto &t : texts)
        if (t.text.find("left out") != std::string::npos)
            leftOutLines.push_back(t.text);
    if (leftOut == 0) {
        EXPECT_TRUE(leftOutLines.empty()) << leftOutLines[0];
    } else {
        EXPECT_EQ(leftOutLines, std::vector<std::string>{leftOut == 1 ? "number of 1 waypoint left out for legibility"
                                                          : "numbers of " + grouped(leftOut) +
                                                                " waypoints left out for legibility"});
    }

    // The frame: the one unfilled rect.
    TextBox frame = {0, 0, 0, 0, ""};
    for (const auto &f : svgElements(svg, "rect"))
        if (attrText(f, "fill") == "none")
            frame = {attrNum(f, "x"), attrNum(f, "y"), attrNum(f, "x") + attrNum(f, "width"),
                     attrNum(f, "y") + attrNum(f, "height"), ""};

    // Texts stay inside the picture and clear of each other, of the
    // route, the dots and marks and the launch symbol; labels inside the
    // frame.
    std::vector<TextBox> boxes;
    const MapMarks marks = mapMarks(svg);
    for (const auto &t : texts) {
        const TextBox b = textBox(t);
        boxes.push_back(b);
        EXPECT_GE(b.x0, 0.0) << t.text;
        EXPECT_LE(b.x1, width) << t.text;
        EXPECT_GE(b.y0, 0.0) << t.text;
        EXPECT_LE(b.y1, height) << t.text;
        const std::string hit = touches(b, marks);
        EXPECT_EQ(hit, "") << "\"" << t.text << "\" at " << b.x0 << "," << b.y1 << " touches " << hit;
        if (!attrText(t, "class").empty()) {
            EXPECT_TRUE(b.x0 >= frame.x0 && b.x1 <= frame.x1 && b.y0 >= frame.y0 && b.y1 <= frame.y1)
                << "\"" << t.text << "\" at " << b.x0 << "," << b.y1 << " outside the frame";
        }
    }
    for (size_t i = 0; i < boxes.size(); ++i)
        for (size_t j = i + 1; j < boxes.size(); ++j) {
            const TextBox &a = boxes[i], &b = boxes[j];
            const bool overlap = a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
            EXPECT_FALSE(overlap) << "\"" << a.text << "\" and \"" << b.text << "\" overlap";
        }

    // Waypoint dots inside the picture, one at least per file waypoint.
    const auto circles = svgElements(svg, "circle");
    EXPECT_GE(circles.size(), fileWaypoints);
    for (const auto &e : circles) {
        const double x = attrNum(e, "cx"), y = attrNum(e, "cy");
        EXPECT_TRUE(x >= 0 && x <= width && y >= 0 && y <= height) << "dot at " << x << "," << y;
    }

    // The route line has one point per node (node n is waypoint n), and
    // the scale bar is a horizontal line as long as its label says, at the
    // map's scale taken from the north-south extent of the nodes.
    const auto pts = routePoints(svg);
    ASSERT_EQ(pts.size(), wpt.size());
    double minLat = 90, maxLat = -90, minY = 1e9, maxY = -1e9, meanLat = 0;
    for (size_t i = 0; i < wpt.size(); ++i) {
        minLat = std::min(minLat, num(wpt[i].lat));
        maxLat = std::max(maxLat, num(wpt[i].lat));
        minY = std::min(minY, pts[i].second);
        maxY = std::max(maxY, pts[i].second);
        meanLat += num(wpt[i].lat) / static_cast<double>(wpt.size());
    }
    ASSERT_GT(maxLat - minLat, 0.004) << "the table's routes all reach some way north";
    const double pxPerMeter = (maxY - minY) / ((maxLat - minLat) * M_PER_DEG);
    bool barFound = false;
    std::string seen;
    for (const auto &l : svgElements(svg, "line")) {
        const double x1 = attrNum(l, "x1"), y1 = attrNum(l, "y1"), x2 = attrNum(l, "x2"), y2 = attrNum(l, "y2");
        const double meters = std::fabs(x2 - x1) / pxPerMeter;
        seen += " " + std::to_string(meters) + " m";
        barFound = barFound || (y1 == y2 && std::fabs(meters - scaleMeters) <= 0.03 * scaleMeters &&
                                std::fabs(x2 - x1) >= 20);
    }
    EXPECT_TRUE(barFound) << "no bar of " << scaleMeters << " m; horizontal extents:" << seen;

    // The frame reaches no further than the poles, and every leg is drawn
    // the short way round: east is the short way's change of longitude at
    // the cosine of the mean latitude (to the precision of the .wpt file's
    // positions and of the scale read back from them).
    EXPECT_LE(maxLat + (minY - frame.y0) / pxPerMeter / M_PER_DEG, 90.01) << "the frame passes 90 N";
    EXPECT_GE(minLat - (frame.y1 - maxY) / pxPerMeter / M_PER_DEG, -90.01) << "the frame passes 90 S";
    const double eastPx = std::cos(rad(meanLat)) * M_PER_DEG * pxPerMeter; // px a degree east
    for (size_t i = 1; i < wpt.size(); ++i) {
        const double want = near(num(wpt[i].lon), num(wpt[i - 1].lon)) - num(wpt[i - 1].lon);
        EXPECT_NEAR(pts[i].first - pts[i - 1].first, want * eastPx, 0.5 + 0.02 * std::fabs(want * eastPx))
            << "the leg to node " << i;
    }

    // Every number (and the launch label) lies nearer its own node than
    // any other node, by its center and by its box, but for nodes whose
    // marks overlap its node's (they read as one mark); a number more
    // than 12 px from its mark has a leader line from the mark to it.
    std::vector<double> markRadius(pts.size(), 0.0);
    std::vector<bool> isDot(pts.size(), false); // a waypoint of the file
    for (const auto &d : marks.dots)
        for (size_t i = 0; i < pts.size(); ++i)
            if (std::hypot(attrNum(d, "cx") - pts[i].first, attrNum(d, "cy") - pts[i].second) < 0.01) {
                markRadius[i] = attrNum(d, "r");
                isDot[i] = true;
            }
    for (const auto &k : marks.marks)
        for (size_t i = 0; i < pts.size(); ++i)
            if (std::hypot(attrNum(k, "x") + attrNum(k, "width") / 2 - pts[i].first,
                           attrNum(k, "y") + attrNum(k, "height") / 2 - pts[i].second) < 0.01)
                markRadius[i] = attrNum(k, "width") / 2;
    if (!marks.rings.empty())
        markRadius[0] = attrNum(marks.rings[0], "r") + 1.5;
    std::vector<SvgElement> leaders;
    for (const auto &l : svgElements(svg, "line"))
        if (attrText(l, "class") == "leader")
            leaders.push_back(l);
    size_t leadersUsed = 0, inserted = 0;
    for (const auto &t : texts) {
        const std::string cls = attrText(t, "class");
        if (cls != "waypoint" && cls != "inserted" && cls != "launch")
            continue;
        const size_t own = cls == "launch" ? 0 : static_cast<size_t>(std::stoi(t.text));
        ASSERT_LT(own, pts.size()) << t.text;
        if (cls == "inserted") {
            EXPECT_EQ(wpt[own].number, static_cast<int>(own));
            inserted++;
        }
        EXPECT_TRUE(cls == "launch" || (cls == "waypoint") == isDot[own]) << "\"" << t.text << "\" names a "
                                                                           << (isDot[own] ? "dot" : "mark");
        const TextBox b = textBox(t);
        const double cx = (b.x0 + b.x1) / 2, cy = (b.y0 + b.y1) / 2;
        const double ox = pts[own].first, oy = pts[own].second;
        const double ownCenter = std::hypot(cx - ox, cy - oy), ownBox = distanceToBox(ox, oy, b);
        for (size_t i = 0; i < pts.size(); ++i) {
            const double px = pts[i].first, py = pts[i].second;
            if (std::hypot(px - ox, py - oy) <= markRadius[own] + markRadius[i])
                continue;
            EXPECT_LT(ownCenter, std::hypot(cx - px, cy - py)) << "\"" << t.text << "\" nearer node " << i;
            EXPECT_LT(ownBox, distanceToBox(px, py, b)) << "\"" << t.text << "\" nearer node " << i;
        }
        if (ownBox - markRadius[own] <= 12.0 + 0.01)
            continue;
        bool joined = false;
        for (const auto &l : leaders) {
            const double x1 = attrNum(l, "x1"), y1 = attrNum(l, "y1"), x2 = attrNum(l, "x2"), y2 = attrNum(l, "y2");
            joined = joined || (std::hypot(x1 - ox, y1 - oy) <= markRadius[own] + 2.0 &&
                                distanceToBox(x2, y2, b) <= 2.0);
        }
        EXPECT_TRUE(joined) << "\"" << t.text << "\" " << ownBox << " px from its node, without a leader";
        leadersUsed++;
    }
    EXPECT_EQ(leaders.size(), leadersUsed) << "a leader line that joins no label to its node";
    EXPECT_GE(inserted, c.insertedLabels) << "inserted waypoints numbered";
    cleanUp(r);
}

// 50 waypoints: a lawn-mower of 25 lines 3.6 km long, 500 m apart.
std::string fiftyWaypoints()
{
    std::string route;
    char line[64];
    for (int row = 0; row < 25; ++row) {
        const double lat = 36.75 + row * 0.0045;
        const double west = -122.0, east = -121.96;
        std::snprintf(line, sizeof line, "%.4f %.4f\n%.4f %.4f\n", lat, row % 2 ? east : west, lat,
                      row % 2 ? west : east);
        route += line;
    }
    return route;
}

std::set<int> oneTo(int n)
{
    std::set<int> s;
    for (int i = 1; i <= n; ++i)
        s.insert(i);
    return s;
}

const MapCase MAP_CASES[] = {
    // 500 m from the launch waypoint: the map is 2 km across, the bar 500 m.
    {"OneWaypoint", example("single.txt"), "single.txt", {1}, 0, 0},
    {"Monterey3", MONTEREY3, "monterey3.txt", {1, 4, 5}, 0, 2},
    {"AmpersandInTheName", MONTEREY3, "R&D line.txt", {1, 4, 5}, 0, 2},
    {"MarkupInTheName", MONTEREY3, "<a> 'b' \"c\" & d.txt", {1, 4, 5}, 0, 2},
    // Lines 1.4 px apart: the dots at each end run together, and only the
    // ends of the first and last lines can be numbered.
    {"ThousandWaypoints", thousandWaypoints(), "survey1000.txt", {}, 2, 0},
    // "launch 0" once sat on "1", the arrow on waypoint 1's dot.
    {"Mozambique", example("mozambique.txt"), "mozambique.txt", {1, 4, 6}, 0, 0},
    {"Lawnmower", example("lawnmower.txt"), "lawnmower.txt", {1, 3, 4, 6, 7, 9, 10, 12}, 0, 4},
    // Numbers once sat midway between the dots of two lines.
    {"FiftyWaypoints", fiftyWaypoints(), "survey50.txt", oneTo(50), 0, 0},
    {"CrowdedWalk", crowdedWalk(), "walk2000.txt", {}, 50, 0},
    // Across 180: 74 pieces east, 16 north.
    {"Across180", "10 178.8\n10 -178.8\n10.5 -178.8\n", "across180.txt", {1, 75, 91}, 0, 0},
    // Near the pole: the frame once ran past 90 N, and the leg from 158.6 E
    // to 155.7 W went the long way round.
    {"NearThePole", "89.6 158.6\n89.7 -155.7\n89.5 -120\n89.65 100\n", "pole.txt", {}, 2, 0},
};

INSTANTIATE_TEST_SUITE_P(Routes, RouteViewsMap, testing::ValuesIn(MAP_CASES),
                         [](const testing::TestParamInfo<MapCase> &i) { return std::string(i.param.name); });

// East is scaled by the cosine of the mean latitude: at 60 N a leg of
// 0.036 degrees east draws about as long as one of 0.018 degrees north.
TEST(RouteViewsMapProjection, AnglesTrueNearTheRoute)
{
    ASSERT_TRUE(needTools({"xmllint"}));
    const LurovResult r = runRouteOf("60 0\n60.018 0\n60.018 0.036\n", {"--svg"});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::vector<WptRow> wpt = wptRows(fileOf(r, "wpt"));
    ASSERT_EQ(wpt.size(), 4u);
    const auto pts = routePoints(r.dir + "/" + STEM + "svg");
    ASSERT_EQ(pts.size(), 4u);
    double meanLat = 0;
    for (const auto &w : wpt)
        meanLat += num(w.lat) / 4;
    const double north = pts[1].second - pts[2].second; // px, up the page
    const double east = pts[3].first - pts[2].first;    // px, to the right
    EXPECT_GT(north, 0.0) << "north is up";
    EXPECT_GT(east, 0.0) << "east is right";
    const double want = 0.036 * std::cos(rad(meanLat)) / 0.018;
    EXPECT_NEAR(east / north, want, 0.005 * want);
    cleanUp(r);
}

// The title counts the waypoints in words that agree with the number.
struct MapTitleCase {
    const char *name;
    std::string route;
    std::string line; // the title's count line
};

void PrintTo(const MapTitleCase &c, std::ostream *os) { *os << c.name; }

class RouteViewsMapTitle : public testing::TestWithParam<MapTitleCase> {};

TEST_P(RouteViewsMapTitle, CountsInWords)
{
    ASSERT_TRUE(needTools({"xmllint"}));
    const MapTitleCase &c = GetParam();
    const LurovResult r = runRouteOf(c.route, {"--svg"});
    ASSERT_EQ(r.status, 0) << r.out;
    std::vector<std::string> found;
    for (const auto &t : svgElements(r.dir + "/" + STEM + "svg", "text"))
        if (endsWith(t.text, "and launch waypoint 0"))
            found.push_back(t.text);
    EXPECT_EQ(found, std::vector<std::string>{c.line});
    cleanUp(r);
}

const MapTitleCase MAP_TITLE_CASES[] = {
    {"OneWaypoint", example("single.txt"), "1 waypoint (1 from the file, 0 inserted) and launch waypoint 0"},
    // 36.8 N, 0.05 degrees east: 4451.8 m, one piece of 3600 m and the rest.
    {"OneInserted", "36.8 -121.9\n36.8 -121.85\n",
     "3 waypoints (2 from the file, 1 inserted) and launch waypoint 0"},
    {"Monterey3", MONTEREY3, "5 waypoints (3 from the file, 2 inserted) and launch waypoint 0"},
};

INSTANTIATE_TEST_SUITE_P(Routes, RouteViewsMapTitle, testing::ValuesIn(MAP_TITLE_CASES),
                         [](const testing::TestParamInfo<MapTitleCase> &i) { return std::string(i.param.name); });

// The launch symbol: a ring around waypoint 0 and an arrow along the
// initial heading, 50 px long, or ending 3 px short of waypoint 1's dot
// when that is nearer; no arrow when the room left is shorter than the
// ring and an arrow head (8 + 1.5 + 12 px); the ring never crosses the
// dot (it grows to enclose a dot it would cross).
struct MapLaunchCase {
    const char *name;
    std::string route;
    bool arrow; // whether there is room for the arrow
};

void PrintTo(const MapLaunchCase &c, std::ostream *os) { *os << c.name; }

class RouteViewsMapLaunch : public testing::TestWithParam<MapLaunchCase> {};

TEST_P(RouteViewsMapLaunch, ClearOfWaypointOne)
{
    ASSERT_TRUE(needTools({"xmllint"}));
    const MapLaunchCase &c = GetParam();
    const LurovResult r = runRouteOf(c.route, {"--svg"});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string svg = r.dir + "/" + STEM + "svg";
    const MapMarks m = mapMarks(svg);
    ASSERT_GE(m.route.size(), 2u);
    ASSERT_EQ(m.rings.size(), 1u);
    ASSERT_FALSE(m.dots.empty());
    const double lx = m.route[0].first, ly = m.route[0].second;
    const double wx = m.route[1].first, wy = m.route[1].second;
    EXPECT_NEAR(attrNum(m.rings[0], "cx"), lx, 0.005);
    EXPECT_NEAR(attrNum(m.rings[0], "cy"), ly, 0.005);
    EXPECT_NEAR(attrNum(m.dots[0], "cx"), wx, 0.005) << "waypoint 1's dot";
    EXPECT_NEAR(attrNum(m.dots[0], "cy"), wy, 0.005) << "waypoint 1's dot";
    const double dot = attrNum(m.dots[0], "r");
    const double ring = attrNum(m.rings[0], "r");
    const double d1 = std::hypot(wx - lx, wy - ly);
    EXPECT_TRUE(d1 + dot <= ring - 1.5 || d1 - dot >= ring + 1.5)
        << "the ring (r " << ring << ") crosses waypoint 1's dot " << d1 << " px away";

    if (c.arrow) {
        ASSERT_EQ(m.arrows.size(), 1u);
        ASSERT_EQ(m.heads.size(), 1u);
        const auto head = pathCorners(m.heads[0]);
        ASSERT_EQ(head.size(), 3u);
        const double tx = head[0].first, ty = head[0].second; // the tip
        EXPECT_NEAR(std::hypot(tx - lx, ty - ly), std::min(50.0, d1 - dot - 3.0), 0.02);
        const double along = ((tx - lx) * (wx - lx) + (ty - ly) * (wy - ly)) / (std::hypot(tx - lx, ty - ly) * d1);
        EXPECT_GT(along, std::cos(rad(0.5))) << "the arrow points at waypoint 1";
        for (size_t i = 0; i < 3; ++i) {
            const auto &p = head[i], &q = head[(i + 1) % 3];
            EXPECT_GE(distanceToSegment(wx, wy, p.first, p.second, q.first, q.second), dot) << "the head on the dot";
        }
        const SvgElement &a = m.arrows[0];
        EXPECT_GE(distanceToSegment(wx, wy, attrNum(a, "x1"), attrNum(a, "y1"), attrNum(a, "x2"), attrNum(a, "y2")),
                  dot + 1.0)
            << "the arrow on the dot";
    } else {
        EXPECT_TRUE(m.arrows.empty() && m.heads.empty()) << "no room for an arrow " << d1 << " px from the ring";
    }

    int launchLabels = 0;
    for (const auto &t : svgElements(svg, "text"))
        if (t.text == "launch 0") {
            launchLabels++;
            EXPECT_EQ(touches(textBox(t), m), "");
        }
    EXPECT_EQ(launchLabels, 1);
    cleanUp(r);
}

const MapLaunchCase MAP_LAUNCH_CASES[] = {
    // Waypoint 1 500 m from the launch waypoint: 35 px on a 11.3 km map.
    {"Mozambique", example("mozambique.txt"), true},
    // 42 px on a 9.5 km map.
    {"Monterey3", MONTEREY3, true},
    // The map is 500 m across: waypoint 1 is 800 px away, the arrow 50 px.
    {"OneWaypoint", example("single.txt"), true},
    // 3.6 px on a 111 km map: the ring encloses waypoint 1.
    {"WaypointOneInsideTheRing", "0 0\n0 1\n", false},
};

INSTANTIATE_TEST_SUITE_P(Routes, RouteViewsMapLaunch, testing::ValuesIn(MAP_LAUNCH_CASES),
                         [](const testing::TestParamInfo<MapLaunchCase> &i) { return std::string(i.param.name); });

// The graticule: meridians and parallels at the finest of the spacings
// 0.01" ... 30", 1', 2', 5', 10', 15', 30', 1, 2, 5, 10, 15, 30 degrees
// with at most 6 lines across the drawing (and at least 3), labelled in
// degrees and as many minutes and seconds as are not zero, longitudes in
// (-180, 180], inside the frame: on its line, or 3 px beside it where the
// route runs along the line.  Each row's lines were worked out by hand
// from the drawing's extent: the route's larger extent fills the 800 px
// square, centered on the route.
struct GraticuleLine {
    std::string label;
    double degrees; // longitude within 180 of the first waypoint's, or latitude
};

struct MapGraticuleCase {
    const char *name;
    std::string route;
    std::vector<GraticuleLine> meridians; // west to east on the page
    std::vector<GraticuleLine> parallels; // north to south
};

void PrintTo(const MapGraticuleCase &c, std::ostream *os) { *os << c.name; }

// The graticule lines of one class and their labels, sorted along the
// page; the frame as x0, y0, x1, y1.
void expectGraticule(const std::string &svg, const std::string &cls, const std::vector<GraticuleLine> &want,
                     double a, double b, const TextBox &frame)
{
    const bool vertical = cls == "meridian";
    std::vector<double> at;
    for (const auto &l : svgElements(svg, "line")) {
        if (attrText(l, "class") != cls)
            continue;
        const double x1 = attrNum(l, "x1"), y1 = attrNum(l, "y1"), x2 = attrNum(l, "x2"), y2 = attrNum(l, "y2");
        if (vertical) {
            EXPECT_EQ(x1, x2);
            EXPECT_EQ(y1, frame.y0);
            EXPECT_EQ(y2, frame.y1);
            EXPECT_TRUE(x1 >= frame.x0 && x1 <= frame.x1) << x1 << " outside the frame";
        } else {
            EXPECT_EQ(y1, y2);
            EXPECT_EQ(x1, frame.x0);
            EXPECT_EQ(x2, frame.x1);
            EXPECT_TRUE(y1 >= frame.y0 && y1 <= frame.y1) << y1 << " outside the frame";
        }
        at.push_back(vertical ? x1 : y1);
    }
    std::sort(at.begin(), at.end());
    // Each label by the middle of its box across its line, and how far
    // its box is from the line (0: on it).
    std::vector<std::pair<double, std::string>> labels;
    std::map<std::string, TextBox> boxOf;
    for (const auto &t : svgElements(svg, "text"))
        if (attrText(t, "class") == cls) {
            const TextBox box = textBox(t);
            labels.push_back({vertical ? (box.x0 + box.x1) / 2 : (box.y0 + box.y1) / 2, t.text});
            boxOf[t.text] = box;
            EXPECT_TRUE(box.x0 >= frame.x0 && box.x1 <= frame.x1 && box.y0 >= frame.y0 && box.y1 <= frame.y1)
                << t.text << " outside the frame";
        }
    std::sort(labels.begin(), labels.end());
    ASSERT_EQ(at.size(), want.size()) << cls << "s";
    ASSERT_EQ(labels.size(), want.size()) << cls << " labels";
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(at[i], a + b * want[i].degrees, 0.05) << want[i].label << " misplaced";
        EXPECT_EQ(labels[i].second, want[i].label);
        const TextBox &box = boxOf[labels[i].second];
        const double lo = vertical ? box.x0 : box.y0, hi = vertical ? box.x1 : box.y1;
        const double off = std::max({lo - at[i], at[i] - hi, 0.0});
        EXPECT_LE(off, 3.05) << want[i].label << " away from its line";
        if (off == 0.0) { // on its line: centered on it
            EXPECT_NEAR((lo + hi) / 2, at[i], 0.05) << want[i].label << " off the middle of its line";
        }
    }
}

class RouteViewsMapGraticule : public testing::TestWithParam<MapGraticuleCase> {};

TEST_P(RouteViewsMapGraticule, LinesAndLabelsWhereTheChartHasThem)
{
    ASSERT_TRUE(needTools({"xmllint"}));
    const MapGraticuleCase &c = GetParam();
    const LurovResult r = runRouteOf(c.route, {"--svg"});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string svg = r.dir + "/" + STEM + "svg";

    // The file's waypoints (exact) and their dots give the page's linear
    // scales: x = ax + bx * longitude, y = ay + by * latitude.
    std::vector<std::pair<double, double>> input; // lat, lon
    for (auto l : lines(routeText(c.route))) {
        if (l.empty() || l[0] == '#')
            continue;
        std::replace(l.begin(), l.end(), ',', ' ');
        const auto w = words(l);
        ASSERT_GE(w.size(), 2u);
        input.push_back({num(w[0]), num(w[1])});
    }
    const MapMarks m = mapMarks(svg);
    ASSERT_EQ(m.dots.size(), input.size());
    const double lonRef = input[0].second;
    size_t west = 0, east = 0, south = 0, north = 0;
    for (size_t i = 0; i < input.size(); ++i) {
        if (near(input[i].second, lonRef) < near(input[west].second, lonRef)) west = i;
        if (near(input[i].second, lonRef) > near(input[east].second, lonRef)) east = i;
        if (input[i].first < input[south].first) south = i;
        if (input[i].first > input[north].first) north = i;
    }
    ASSERT_NE(west, east);
    ASSERT_NE(south, north);
    const double bx = (attrNum(m.dots[east], "cx") - attrNum(m.dots[west], "cx")) /
                      (near(input[east].second, lonRef) - near(input[west].second, lonRef));
    const double ax = attrNum(m.dots[west], "cx") - bx * near(input[west].second, lonRef);
    const double by = (attrNum(m.dots[north], "cy") - attrNum(m.dots[south], "cy")) /
                      (input[north].first - input[south].first);
    const double ay = attrNum(m.dots[south], "cy") - by * input[south].first;

    TextBox frame = {0, 0, 0, 0, ""};
    int frames = 0;
    for (const auto &f : svgElements(svg, "rect"))
        if (attrText(f, "fill") == "none") {
            frame = {attrNum(f, "x"), attrNum(f, "y"), attrNum(f, "x") + attrNum(f, "width"),
                     attrNum(f, "y") + attrNum(f, "height"), ""};
            frames++;
        }
    ASSERT_EQ(frames, 1) << "the frame of the drawing area";

    std::vector<GraticuleLine> meridians = c.meridians;
    for (auto &g : meridians)
        g.degrees = near(g.degrees, lonRef);
    expectGraticule(svg, "meridian", meridians, ax, bx, frame);
    expectGraticule(svg, "parallel", c.parallels, ay, by, frame);
    cleanUp(r);
}

const double MIN = 1.0 / 60; // one minute of arc, degrees

const MapGraticuleCase MAP_GRATICULE_CASES[] = {
    // The drawing spans the route and a border of 8% of its span on each
    // side (1.16 times the span).  Launch at 121.9056 W: the route spans
    // 9501 m, the drawing 11021 m: 121.9141 W to 121.7904 W (7.4', at
    // 89.04 km a degree), 36.7594 N to 36.8586 N (6.0') about 36.809 N.  Every minute east
    // would be 7 meridians: every 2' gives 4; every minute north gives 6.
    {"Monterey3", MONTEREY3,
     {{"121°54'W", -121 - 54 * MIN}, {"121°52'W", -121 - 52 * MIN}, {"121°50'W", -121 - 50 * MIN},
      {"121°48'W", -121 - 48 * MIN}},
     {{"36°51'N", 36 + 51 * MIN}, {"36°50'N", 36 + 50 * MIN}, {"36°49'N", 36 + 49 * MIN},
      {"36°48'N", 36 + 48 * MIN}, {"36°47'N", 36 + 47 * MIN}, {"36°46'N", 36 + 46 * MIN}}},
    // Launch 500 m north-west of 25.97 S 32.65 E, at 25.9667 S 32.6466 E:
    // the route spans 11.33 km (32.6466 E to 32.76 E at 99.94 km a
    // degree), the drawing 13.15 km: 32.6375 E to 32.7691 E (38.3' to
    // 46.1'), 26.0525 S to 25.9342 S (56.1' to 63.2' south of 25 S).
    // Every minute would be 8 meridians and 7 parallels: every 2' gives
    // 40', 42', 44', 46' east and 25 58', 26, 26 02' south.
    {"SouthAndEast", example("mozambique.txt"),
     {{"32°40'E", 32 + 40 * MIN}, {"32°42'E", 32 + 42 * MIN}, {"32°44'E", 32 + 44 * MIN}, {"32°46'E", 32 + 46 * MIN}},
     {{"25°58'S", -25 - 58 * MIN}, {"26°S", -26}, {"26°02'S", -26 - 2 * MIN}}},
    // Across 180 at 10 N: the route spans 178.7954 E to 178.8 W (2.405
    // degrees, 263 km at 109.49 km a degree about 10.05 N), the drawing
    // 2.790 degrees: 178.603 E to 178.607 W, and 8.876 N to 11.624 N
    // about 10.25 N.  Every 15' would be 11 meridians: every 30' gives 5
    // (178 30' E and 178 30' W fall outside); every 30' north gives 6.
    {"Across180Eastward", "10 178.8\n10 -178.8\n10.5 -178.8\n",
     {{"179°E", 179}, {"179°30'E", 179.5}, {"180°", 180}, {"179°30'W", -179.5}, {"179°W", -179}},
     {{"11°30'N", 11.5}, {"11°N", 11}, {"10°30'N", 10.5}, {"10°N", 10}, {"9°30'N", 9.5}, {"9°N", 9}}},
    {"Across180Westward", "10 -178.8\n10 178.8\n10.5 178.8\n",
     {{"179°E", 179}, {"179°30'E", 179.5}, {"180°", 180}, {"179°30'W", -179.5}, {"179°W", -179}},
     {{"11°30'N", 11.5}, {"11°N", 11}, {"10°30'N", 10.5}, {"10°N", 10}, {"9°30'N", 9.5}, {"9°N", 9}}},
};

INSTANTIATE_TEST_SUITE_P(Routes, RouteViewsMapGraticule, testing::ValuesIn(MAP_GRATICULE_CASES),
                         [](const testing::TestParamInfo<MapGraticuleCase> &i) { return std::string(i.param.name); });

// ------------------------------------------------------------ --check

// One row of the --check leg table.
struct CheckRow {
    std::vector<std::string> cols; // number, lat, lon, heading, leg m, leg s, cum m, cum s
    std::string kind;              // "launch", "inserted" or empty
};

std::vector<CheckRow> checkRows(const std::string &out)
{
    std::vector<CheckRow> rows;
    for (const auto &l : lines(out)) {
        const auto w = words(l);
        if (w.size() < 8 || w.size() > 9 || !isWholeNumber(w[0]))
            continue;
        bool numbers = true;
        double v;
        for (size_t i = 0; i < 8; ++i)
            numbers = numbers && number(w[i], &v);
        if (!numbers)
            continue;
        rows.push_back({std::vector<std::string>(w.begin(), w.begin() + 8), w.size() == 9 ? w[8] : ""});
    }
    return rows;
}

struct CheckCase {
    const char *name;
    std::string route;
    std::string kinds;
    std::vector<std::string> model; // the time model's lines after the mission time line
    std::string warnings;           // the warnings after the model, before the shoreline line
};

// The shoreline line of a dry run whose route has no node or leg on land,
// with the shore distance off as runLurov sets it.
const std::string SHORE_CLEAN_NO_DISTANCE =
    "Shoreline check (/usr/share/gmt-gshhg/binned_GSHHS_f.nc): no node or leg on land\n";

void PrintTo(const CheckCase &c, std::ostream *os) { *os << c.name; }

class RouteViewsCheck : public testing::TestWithParam<CheckCase> {};

TEST_P(RouteViewsCheck, ReportsWhatARealRunWrites)
{
    const CheckCase &c = GetParam();
    // A plain mission: the script then holds every leg's seconds with one decimal.
    const LurovResult real = runRouteOf(c.route, {"--yoyoMission", "0"});
    ASSERT_EQ(real.status, 0) << real.out;
    const LurovResult check = runRouteOf(c.route, {"--yoyoMission", "0", "--check"});
    EXPECT_EQ(check.status, 0);
    EXPECT_TRUE(check.files.empty()) << "a dry run wrote " << check.files.begin()->first;

    const std::vector<WptRow> wpt = wptRows(fileOf(real, "wpt"));
    const CsvReport csv = csvReport(fileOf(real, "csv"));
    const CfgValues cfg = cfgValues(fileOf(real, "cfg"));
    ASSERT_EQ(wpt.size(), c.kinds.size()) << "the route was planned differently from the table";
    ASSERT_EQ(cfg.legMeters.size(), wpt.size() - 1);
    ASSERT_EQ(cfg.legSecs.size(), wpt.size() - 1);

    const std::vector<CheckRow> rows = checkRows(check.out);
    ASSERT_EQ(rows.size(), wpt.size()) << check.out;
    double cumMeters = 0, cumSecs = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto &col = rows[i].cols;
        SCOPED_TRACE("row " + std::to_string(i));
        EXPECT_EQ(col[0], std::to_string(i));
        EXPECT_EQ(col[1], wpt[i].lat);
        EXPECT_EQ(col[2], wpt[i].lon);
        EXPECT_NEAR(num(col[3]), csv.rows[i][3], 0.5 + 1e-9);
        const bool last = i + 1 == rows.size();
        EXPECT_EQ(col[4], last ? "0.0" : cfg.legMeters[i]);
        EXPECT_EQ(col[5], last ? "0.0" : cfg.legSecs[i]);
        EXPECT_NEAR(num(col[6]), cumMeters, 0.05 * i + 0.051);
        EXPECT_NEAR(num(col[7]), cumSecs, 0.05 * i + 0.051);
        cumMeters += num(col[4]);
        cumSecs += num(col[5]);
        EXPECT_EQ(rows[i].kind, c.kinds[i] == 'L' ? "launch" : c.kinds[i] == 'I' ? "inserted" : "");
    }
    EXPECT_EQ(rows.back().cols[6], csv.survey) << "the last row's cumulative meters are the survey line";

    const std::vector<std::string> out = lines(check.out);
    const std::string survey = "Survey line " + csv.survey + " meters";
    const std::string mission = "Mission time " + csv.seconds + " seconds (" + csv.hours + " hours " +
                                csv.minutes + " minutes), mission timer " + cfg.timer + " seconds";
    EXPECT_EQ(std::count(out.begin(), out.end(), survey), 1) << "no line \"" << survey << "\"\n" << check.out;
    EXPECT_EQ(std::count(out.begin(), out.end(), mission), 1) << "no line \"" << mission << "\"\n" << check.out;
    // The model follows the totals; then the warnings, the shoreline line
    // and the line that ends the report, and nothing else.
    std::string after;
    for (const auto &l : c.model)
        after += l + "\n";
    after += c.warnings + SHORE_CLEAN_NO_DISTANCE + "Check only: no file written\n";
    const size_t at = check.out.find("\n" + mission + "\n");
    ASSERT_NE(at, std::string::npos) << check.out;
    EXPECT_EQ(check.out.substr(at + mission.size() + 2), after) << check.out;
    EXPECT_EQ(warningBlock(check.out, true), c.warnings);
    cleanUp(check);
    cleanUp(real);
}

// The model of a plain mission at the defaults: one surfacing is
// 30 + 30 + 6.667 + (50 - 2) / 0.513030 = 160.229 s; the transit is the
// mission time, at 1.299038 m/s; then the final fix and 5 s of arming.
const std::string SURFACING_PLAIN =
    "Each surfacing: GPS fix 30.0 + setpoint 30.0 + descent to 5 m 6.7 + ascent to 2 m 93.6 seconds";
const std::string MODEL_PLAIN = "Model: one GPS hit per second; every ascent from wayPointDepth 50.0 m";

const CheckCase CHECK_CASES[] = {
    // 8855.1 + 5 x 160.229 + 305 = 9961.3 s; 10626 s leave 664.7 s, 6.7%.
    {"Monterey3", MONTEREY3, KINDS_MONTEREY3,
     {"Modelled mission time 9961.3 seconds: transit 8855.1 + surfacings 5 x 160.2 + final fix 300.0 + arming the "
      "gulpers 5.0",
      SURFACING_PLAIN, MODEL_PLAIN,
      "Mission timer 10626 seconds leaves a margin of 664.7 seconds (6.7%) over the modelled mission time"},
     ""},
    // 13971.0 m: 10754.9 s, timer 12905 s; 10754.9 + 6 x 160.229 + 305 =
    // 12021.2 s, leaving 883.8 s, 7.35%.
    {"SouthernHemisphere", example("mozambique.txt"), KINDS_MOZAMBIQUE,
     {"Modelled mission time 12021.2 seconds: transit 10754.9 + surfacings 6 x 160.2 + final fix 300.0 + arming "
      "the gulpers 5.0",
      SURFACING_PLAIN, MODEL_PLAIN,
      "Mission timer 12905 seconds leaves a margin of 883.8 seconds (7.4%) over the modelled mission time"},
     ""},
    // The launch leg: 384.9 + 160.229 + 305 = 850.1 s; the 461 s timer is
    // 389.1 s (45.8%) short and ends the ascent (from 456.6 s on); 850.1 x
    // 1.2 = 1020.2.
    {"OneWaypoint", example("single.txt"), KINDS_SINGLE,
     {"Modelled mission time 850.1 seconds: transit 384.9 + surfacings 1 x 160.2 + final fix 300.0 + arming the "
      "gulpers 5.0",
      SURFACING_PLAIN, MODEL_PLAIN,
      "Mission timer 461 seconds is 389.1 seconds (45.8%) short of the modelled mission time: at least 1021 "
      "seconds would cover it with a 20% margin"},
     timerWarning(461, "850.1", "in the ascent at waypoint 1", "384.9", 1, "160.2", true, ASCENT_PLAIN_50, 1021)},
};

INSTANTIATE_TEST_SUITE_P(Routes, RouteViewsCheck, testing::ValuesIn(CHECK_CASES),
                         [](const testing::TestParamInfo<CheckCase> &i) { return std::string(i.param.name); });

// ----------------------------------------------------------- warnings

struct WarningCase {
    const char *name;
    std::string route;
    std::set<int> named;    // waypoint numbers the plan warning names; empty: no plan warning
    double fromLat, fromLon, toLat, toLon; // a split leg: its miss distance is checked
    std::string timeWarnings; // the time-model warnings after it, at the defaults
};

void PrintTo(const WarningCase &c, std::ostream *os) { *os << c.name; }

class RouteViewsWarning : public testing::TestWithParam<WarningCase> {};

// The same warnings in a dry run and in a normal run, which still writes
// its four complete files.
TEST_P(RouteViewsWarning, PrintedByDryAndNormalRuns)
{
    const WarningCase &c = GetParam();
    const LurovResult check = runRouteOf(c.route, {"--check"});
    const LurovResult real = runRouteOf(c.route, {});
    EXPECT_EQ(check.status, 0);
    EXPECT_EQ(real.status, 0);
    EXPECT_TRUE(check.files.empty());

    // The same warnings end the dry run and precede the files of the
    // normal run: the plan warning, if any, then the time model's.
    const std::string block = warningBlock(check.out, true);
    EXPECT_EQ(warningBlock(real.out, false), block) << real.out;
    const std::vector<std::string> found = warnings(check.out);
    if (c.named.empty()) {
        EXPECT_EQ(block, c.timeWarnings) << check.out;
    } else {
        ASSERT_FALSE(found.empty()) << check.out;
        EXPECT_EQ(block.compare(0, found[0].size() + 1, found[0] + "\n"), 0) << "not first: " << found[0];
        EXPECT_EQ(wholeNumbers(found[0]), c.named) << found[0];
        EXPECT_EQ(block.substr(std::min(block.size(), found[0].size() + 1)), c.timeWarnings) << check.out;
    }
    if (c.fromLat != 0.0) {
        // Where the step-by-step placement ends, by the rules.
        const double miss = placementMiss(c.fromLat, c.fromLon, c.toLat, c.toLon, 3600.0);
        if (c.named.empty()) {
            EXPECT_GT(miss, 1.0);
            EXPECT_LT(miss, 10.0) << "about 3 m, under the 50 m limit";
        } else {
            std::smatch m;
            ASSERT_FALSE(found.empty());
            ASSERT_TRUE(std::regex_search(found[0], m, std::regex("([0-9]+\\.?[0-9]*) ?m\\b"))) << found[0];
            const double shown = num(m[1]);
            EXPECT_GE(shown, 300.0);
            EXPECT_LE(shown, 330.0);
            EXPECT_NEAR(shown, miss, 1.0);
        }
    }

    // The normal run's files are all there and complete.
    ASSERT_EQ(real.files.size(), 4u) << real.dir;
    const std::vector<WptRow> wpt = wptRows(fileOf(real, "wpt"));
    for (size_t i = 0; i < wpt.size(); ++i)
        EXPECT_EQ(wpt[i].number, static_cast<int>(i));
    EXPECT_EQ(lines(fileOf(real, "pts")).size(), wpt.size() + 1);
    const CsvReport csv = csvReport(fileOf(real, "csv"));
    EXPECT_EQ(csv.rows.size(), wpt.size());
    EXPECT_FALSE(csv.minutes.empty()) << "the report ends with the minutes line";
    const auto cfg = lines(fileOf(real, "cfg"));
    EXPECT_TRUE(!cfg.empty() && startsWith(cfg.back(), "# INITIAL HEADING:")) << "the script ends with its footer";
    cleanUp(check);
    cleanUp(real);
}

// The time-model warnings are worked out at each case: at the defaults
// a surfacing is 238.197 s and the speed 1.299038 m/s.
const WarningCase WARNING_CASES[] = {
    // Waypoints 1 to 4 are the split 9 km leg; the file repeats waypoint 4
    // as 5.  9501.667 m: 7314.4 s, timer 8777 s; 5 + 7314.4 + 5 x 238.197
    // = 8510.4 s before the final fix, which takes the model to 8810.4 s
    // (x 1.2 = 10572.4).  The 0 m leg has a duration of 0 s: not short.
    {"ZeroLengthLeg", REPEATED, {4, 5}, 0, 0, 0, 0,
     
         timerWarning(8777, "8810.4", "in the final GPS fix", "7314.4", 5, "238.2", true, ASCENT_YOYO_90, 10573)},
    // The first waypoint twice: 1 and 2.  2501.509 m: 1925.7 s, timer
    // 2310 s; 1925.7 + 3 x 238.197 + 305 = 2945.3 s (x 1.2 = 3534.3).  The
    // leg to waypoint 3 runs from 5 + 200.0 + 384.9 + 343.1 = 933.0 s to
    // 2473.8 s.
    {"ZeroLengthFirstLeg", "36.8 -121.9\n36.8 -121.9\n36.818 -121.9\n", {1, 2}, 0, 0, 0, 0,
     
         timerWarning(2310, "2945.3", "on the leg to waypoint 3", "1925.7", 3, "238.2", true, ASCENT_YOYO_90, 3535)},
    // Longitude 180 and -180 are one meridian: the same position.  The
    // leg between them is computed as 0.13 mm, not 0: the yoyo duration
    // rounds it to 0 s, 0.0001 s less than its transit, far under the
    // 0.05 s a short leg needs: no short-leg warning.  1611.949 m: 1240.9
    // s, timer 1489 s; 1240.9 + 3 x 238.197 + 305 = 2260.5 s (x 1.2 =
    // 2712.6); the leg to waypoint 3 runs from 933.0 to 1789.0 s.
    {"ZeroLengthAcross180", "10 180\n10 -180\n10.01 -180\n", {1, 2}, 0, 0, 0, 0,
     
         timerWarning(1489, "2260.5", "on the leg to waypoint 3", "1240.9", 3, "238.2", true, ASCENT_YOYO_90, 2713)},
    // 13 inserted waypoints: the leg runs from waypoint 1 to waypoint 15.
    // 50537.3 m: 38903.7 s, timer 46684 s; 38903.7 + 15 x 238.197 + 305 =
    // 42781.6 s, inside.
    {"LongLegAt60N", EAST_60N, {1, 15}, 60, 0, 60, 0.9, ""},
    // 9503.552 m: 7315.8 s, timer 8779 s; 7315.8 + 4 x 238.197 + 305 =
    // 8573.6 s, inside.
    {"NineKmAt40N", EAST_40N, {}, 40, -70, 40, -69.8943, ""},
    {"Monterey3", MONTEREY3, {}, 36.8, -121.9, 36.8, -121.7989, typicalRouteWarnings()},
};

INSTANTIATE_TEST_SUITE_P(Routes, RouteViewsWarning, testing::ValuesIn(WARNING_CASES),
                         [](const testing::TestParamInfo<WarningCase> &i) { return std::string(i.param.name); });

// ------------------------------------------------ dry runs that write nothing

TEST(RouteViewsCheckStops, BadLineGivesTheRealRunsMessage)
{
    const std::string route = "36.8 -121.9\n36.8 west\n36.818 -121.9\n";
    const LurovResult real = runRouteOf(route, {});
    const LurovResult check = runRouteOf(route, {"--check", "--svg", "--geojson"});
    EXPECT_EQ(real.status, 1);
    EXPECT_EQ(check.status, 1);
    EXPECT_NE(real.out.find("BAD WAYPOINT LINE 2 IN FILE route.txt"), std::string::npos) << real.out;
    EXPECT_EQ(check.out, real.out);
    EXPECT_TRUE(check.files.empty());
    EXPECT_TRUE(real.files.empty());
    cleanUp(check);
    cleanUp(real);
}

TEST(RouteViewsCheckStops, MapAndGeoJsonOptionsWriteNothingEither)
{
    const LurovResult alone = runRouteOf(MONTEREY3, {"--check"});
    ASSERT_EQ(alone.status, 0);
    for (const auto &options : std::vector<std::vector<std::string>>{
             {"--check", "--svg", "--geojson"}, {"--svg", "--geojson", "--check"}, {"--svg", "--check"}}) {
        const LurovResult r = runRouteOf(MONTEREY3, options);
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(r.files.empty()) << r.dir;
        EXPECT_EQ(r.out, alone.out);
        cleanUp(r);
    }
    cleanUp(alone);
}

// Twelve east-west legs of 1 degree of longitude at 70 degrees north,
// each split and each ending, by the rules (placementMiss), more than
// 50 m from its next waypoint: the first ten are named, then one line
// says how many more.
TEST(RouteViewsWarningList, AtMostTenSplitLegsNamed)
{
    std::string route;
    int far = 0;
    for (int i = 0; i <= 12; i++) {
        route += "70 " + std::to_string(i) + "\n";
        if (i > 0)
            far += placementMiss(70, i - 1, 70, i, 3600.0) > 50.0;
    }
    ASSERT_EQ(far, 12);
    const LurovResult r = runRouteOf(route, {"--check"});
    ASSERT_EQ(r.status, 0) << r.out;
    int named = 0;
    std::string more;
    for (const std::string &w : warnings(r.out)) {
        named += w.find("*** WARNING: the split leg from waypoint") == 0;
        if (w.find("more split legs") != std::string::npos)
            more = w;
    }
    EXPECT_EQ(named, 10) << r.out;
    EXPECT_EQ(more, "*** WARNING: 2 more split legs end more than 50 m from their next waypoint: their inserted "
                    "waypoints follow the legs' initial bearings");
    cleanUp(r);
}

} // namespace
