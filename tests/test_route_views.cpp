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

bool startsWith(const std::string &s, const std::string &prefix)
{
    return s.compare(0, prefix.size(), prefix) == 0;
}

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

std::vector<std::string> words(const std::string &s)
{
    std::vector<std::string> out;
    std::istringstream in(s);
    std::string w;
    while (in >> w)
        out.push_back(w);
    return out;
}

bool endsWith(const std::string &s, const std::string &suffix)
{
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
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

LurovResult runRoute(const std::string &route, std::vector<std::string> options,
                     const std::string &fileName = ROUTE)
{
    LurovRun run;
    run.args = std::move(options);
    run.args.push_back(fileName);
    run.inputFiles[fileName] = routeText(route);
    return runLurov(run);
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
    const LurovResult plain = runRoute(c.route, {});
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
        const LurovResult r = runRoute(c.route, v.options);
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
        const LurovResult r = runRoute(*route, {"--yoyoMission", "0"});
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
    ASSERT_TRUE(haveTool("jq")) << "jq is needed to read the GeoJSON";
    const GeoJsonCase &c = GetParam();
    const LurovResult r = runRoute(c.route, {"--geojson"});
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
    const std::regex attr("([A-Za-z_:][-A-Za-z0-9_:.]*)=\"([^\"]*)\"");
    for (const auto &l : lines(x.out)) {
        if (l.empty())
            continue;
        SvgElement e;
        const size_t tagEnd = l.find('>');
        const std::string tag = l.substr(0, tagEnd);
        for (std::sregex_iterator it(tag.begin(), tag.end(), attr), last; it != last; ++it)
            e.attr[(*it)[1]] = unescapeXml((*it)[2]);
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
    std::set<int> labels;  // waypoint numbers drawn; empty: checked by count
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

class RouteViewsMap : public testing::TestWithParam<MapCase> {};

TEST_P(RouteViewsMap, WellFormedDrawnAndLegible)
{
    for (const char *tool : {"xmllint", "rsvg-convert"})
        ASSERT_TRUE(haveTool(tool)) << tool << " is needed to check the map";
    const MapCase &c = GetParam();
    const LurovResult r = runRoute(c.route, {"--svg"}, c.fileName);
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
    double scaleKm = 0.0;
    std::set<int> labels;
    size_t labelCount = 0;
    for (const auto &t : texts) {
        titles += t.text.find(c.fileName) != std::string::npos;
        launches += startsWith(t.text, "launch");
        norths += t.text == "N";
        if (endsWith(t.text, " km") && number(t.text.substr(0, t.text.size() - 3), &scaleKm))
            scales++;
        if (isWholeNumber(t.text)) {
            labels.insert(std::stoi(t.text));
            labelCount++;
        }
    }
    EXPECT_EQ(titles, 1) << "the title names the waypoint file";
    EXPECT_EQ(launches, 1) << "one launch symbol";
    EXPECT_EQ(norths, 1) << "a north arrow";
    EXPECT_EQ(scales, 1) << "a scale bar in km";
    EXPECT_EQ(labelCount, labels.size()) << "a waypoint numbered twice";

    // Only the file's waypoints are numbered: all of them on a short
    // route, at most about 60 on a long one.
    size_t fileWaypoints = 0;
    for (const auto &l : lines(routeText(c.route)))
        fileWaypoints += !l.empty() && l[0] != '#';
    if (!c.labels.empty()) {
        EXPECT_EQ(labels, c.labels);
    } else {
        EXPECT_LE(labels.size(), 60u);
        EXPECT_GE(labels.size(), 10u);
        EXPECT_GE(*labels.begin(), 1);
        EXPECT_LE(*labels.rbegin(), wpt.back().number);
    }

    // Texts stay inside the picture and clear of each other.
    struct Box { double x0, y0, x1, y1; std::string text; };
    std::vector<Box> boxes;
    for (const auto &t : texts) {
        const double size = t.attr.count("font-size") ? num(t.attr.at("font-size")) : 16.0;
        const double w = 0.6 * size * static_cast<double>(t.text.size());
        double x = attrNum(t, "x");
        const double y = attrNum(t, "y");
        if (t.attr.count("text-anchor") && t.attr.at("text-anchor") == "middle")
            x -= w / 2;
        boxes.push_back({x, y - 0.8 * size, x + w, y + 0.2 * size, t.text});
        EXPECT_GE(x, 0.0) << t.text;
        EXPECT_LE(x + w, width) << t.text;
        EXPECT_GE(y - 0.8 * size, 0.0) << t.text;
        EXPECT_LE(y, height) << t.text;
    }
    for (size_t i = 0; i < boxes.size(); ++i)
        for (size_t j = i + 1; j < boxes.size(); ++j) {
            const Box &a = boxes[i], &b = boxes[j];
            const bool overlap = a.x0 < b.x1 - 1 && b.x0 < a.x1 - 1 && a.y0 < b.y1 - 1 && b.y0 < a.y1 - 1;
            EXPECT_FALSE(overlap) << "\"" << a.text << "\" and \"" << b.text << "\" overlap";
        }

    // Waypoint dots inside the picture, one at least per file waypoint.
    const auto circles = svgElements(svg, "circle");
    EXPECT_GE(circles.size(), fileWaypoints);
    for (const auto &e : circles) {
        const double x = attrNum(e, "cx"), y = attrNum(e, "cy");
        EXPECT_TRUE(x >= 0 && x <= width && y >= 0 && y <= height) << "dot at " << x << "," << y;
    }

    // The route line has one point per node, and the scale bar is a
    // horizontal line as long as its label says, at the map's scale
    // taken from the north-south extent of the nodes.
    const auto pts = routePoints(svg);
    ASSERT_EQ(pts.size(), wpt.size());
    double minLat = 90, maxLat = -90, minY = 1e9, maxY = -1e9;
    for (size_t i = 0; i < wpt.size(); ++i) {
        minLat = std::min(minLat, num(wpt[i].lat));
        maxLat = std::max(maxLat, num(wpt[i].lat));
        minY = std::min(minY, pts[i].second);
        maxY = std::max(maxY, pts[i].second);
    }
    ASSERT_GT(maxLat - minLat, 0.004) << "the table's routes all reach some way north";
    const double pxPerMeter = (maxY - minY) / ((maxLat - minLat) * M_PER_DEG);
    bool barFound = false;
    std::string seen;
    for (const auto &l : svgElements(svg, "line")) {
        const double x1 = attrNum(l, "x1"), y1 = attrNum(l, "y1"), x2 = attrNum(l, "x2"), y2 = attrNum(l, "y2");
        const double meters = std::fabs(x2 - x1) / pxPerMeter;
        seen += " " + std::to_string(meters) + " m";
        barFound = barFound || (y1 == y2 && std::fabs(meters - scaleKm * 1000) <= 0.03 * scaleKm * 1000 &&
                                std::fabs(x2 - x1) >= 20);
    }
    EXPECT_TRUE(barFound) << "no bar of " << scaleKm << " km; horizontal extents:" << seen;
    cleanUp(r);
}

const MapCase MAP_CASES[] = {
    {"OneWaypoint", example("single.txt"), "single.txt", {1}},
    {"Monterey3", MONTEREY3, "monterey3.txt", {1, 4, 5}},
    {"AmpersandInTheName", MONTEREY3, "R&D line.txt", {1, 4, 5}},
    {"MarkupInTheName", MONTEREY3, "<a> 'b' \"c\" & d.txt", {1, 4, 5}},
    {"ThousandWaypoints", thousandWaypoints(), "survey1000.txt", {}},
};

INSTANTIATE_TEST_SUITE_P(Routes, RouteViewsMap, testing::ValuesIn(MAP_CASES),
                         [](const testing::TestParamInfo<MapCase> &i) { return std::string(i.param.name); });

// East is scaled by the cosine of the mean latitude: at 60 N a leg of
// 0.036 degrees east draws about as long as one of 0.018 degrees north.
TEST(RouteViewsMapProjection, AnglesTrueNearTheRoute)
{
    ASSERT_TRUE(haveTool("xmllint")) << "xmllint is needed to read the map";
    const LurovResult r = runRoute("60 0\n60.018 0\n60.018 0.036\n", {"--svg"});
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
    const LurovResult real = runRoute(c.route, {"--yoyoMission", "0"});
    ASSERT_EQ(real.status, 0) << real.out;
    const LurovResult check = runRoute(c.route, {"--yoyoMission", "0", "--check"});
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
    const LurovResult check = runRoute(c.route, {"--check"});
    const LurovResult real = runRoute(c.route, {});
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
     defaultDepthWarning() +
         timerWarning(8777, "8810.4", "in the final GPS fix", "7314.4", 5, "238.2", true, ASCENT_YOYO_90, 10573)},
    // The first waypoint twice: 1 and 2.  2501.509 m: 1925.7 s, timer
    // 2310 s; 1925.7 + 3 x 238.197 + 305 = 2945.3 s (x 1.2 = 3534.3).  The
    // leg to waypoint 3 runs from 5 + 200.0 + 384.9 + 343.1 = 933.0 s to
    // 2473.8 s.
    {"ZeroLengthFirstLeg", "36.8 -121.9\n36.8 -121.9\n36.818 -121.9\n", {1, 2}, 0, 0, 0, 0,
     defaultDepthWarning() +
         timerWarning(2310, "2945.3", "on the leg to waypoint 3", "1925.7", 3, "238.2", true, ASCENT_YOYO_90, 3535)},
    // Longitude 180 and -180 are one meridian: the same position.  The
    // leg between them is computed as 0.13 mm, not 0: the yoyo duration
    // rounds it to 0 s, 0.0001 s less than its transit, far under the
    // 0.05 s a short leg needs: no short-leg warning.  1611.949 m: 1240.9
    // s, timer 1489 s; 1240.9 + 3 x 238.197 + 305 = 2260.5 s (x 1.2 =
    // 2712.6); the leg to waypoint 3 runs from 933.0 to 1789.0 s.
    {"ZeroLengthAcross180", "10 180\n10 -180\n10.01 -180\n", {1, 2}, 0, 0, 0, 0,
     defaultDepthWarning() +
         timerWarning(1489, "2260.5", "on the leg to waypoint 3", "1240.9", 3, "238.2", true, ASCENT_YOYO_90, 2713)},
    // 13 inserted waypoints: the leg runs from waypoint 1 to waypoint 15.
    // 50537.3 m: 38903.7 s, timer 46684 s; 38903.7 + 15 x 238.197 + 305 =
    // 42781.6 s, inside.
    {"LongLegAt60N", EAST_60N, {1, 15}, 60, 0, 60, 0.9, defaultDepthWarning()},
    // 9503.552 m: 7315.8 s, timer 8779 s; 7315.8 + 4 x 238.197 + 305 =
    // 8573.6 s, inside.
    {"NineKmAt40N", EAST_40N, {}, 40, -70, 40, -69.8943, defaultDepthWarning()},
    {"Monterey3", MONTEREY3, {}, 36.8, -121.9, 36.8, -121.7989, typicalRouteWarnings()},
};

INSTANTIATE_TEST_SUITE_P(Routes, RouteViewsWarning, testing::ValuesIn(WARNING_CASES),
                         [](const testing::TestParamInfo<WarningCase> &i) { return std::string(i.param.name); });

// ------------------------------------------------ dry runs that write nothing

TEST(RouteViewsCheckStops, BadLineGivesTheRealRunsMessage)
{
    const std::string route = "36.8 -121.9\n36.8 west\n36.818 -121.9\n";
    const LurovResult real = runRoute(route, {});
    const LurovResult check = runRoute(route, {"--check", "--svg", "--geojson"});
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
    const LurovResult alone = runRoute(MONTEREY3, {"--check"});
    ASSERT_EQ(alone.status, 0);
    for (const auto &options : std::vector<std::vector<std::string>>{
             {"--check", "--svg", "--geojson"}, {"--svg", "--geojson", "--check"}, {"--svg", "--check"}}) {
        const LurovResult r = runRoute(MONTEREY3, options);
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(r.files.empty()) << r.dir;
        EXPECT_EQ(r.out, alone.out);
        cleanUp(r);
    }
    cleanUp(alone);
}

} // namespace
