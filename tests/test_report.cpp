// test_report.cpp - the run report (--report FILE) and --strict, through
// the real binary.
//
// Every report is held against docs/report.schema.json with
// python3-jsonschema, and read whole as JSON.  Each warning the tests can
// provoke is provoked under --check --strict --report: the run exits 2
// after "*** STRICT: N warnings: no file written ***", writes no plan
// file, and its report holds one warning object per "*** WARNING:" line
// of the console, with the codes the manual page gives that warning.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "run_lurov.hpp"

namespace {

using json = nlohmann::json;

const std::string SCHEMA = std::string(LUROV_SOURCE_DIR) + "/docs/report.schema.json";

// Validates the report text against the schema, and reads it whole with
// Python's json.loads: success, or a failure with every fault listed.
testing::AssertionResult matchesSchema(const std::string &text)
{
    if (!haveTool("python3"))
        return testing::AssertionFailure() << "python3 is missing (python3-jsonschema)";
    char tmpl[] = "/tmp/lurov-report-XXXXXX";
    const int fd = mkstemp(tmpl);
    if (fd < 0)
        return testing::AssertionFailure() << "cannot make a temporary file";
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    const std::string script =
        "import json, sys, jsonschema\n"
        "schema = json.load(open(sys.argv[1], encoding='utf-8'))\n"
        "jsonschema.Draft202012Validator.check_schema(schema)\n"
        "doc = json.loads(open(sys.argv[2], encoding='utf-8').read())\n"
        "faults = ['/'.join(map(str, e.absolute_path)) + ': ' + e.message\n"
        "          for e in jsonschema.Draft202012Validator(schema).iter_errors(doc)]\n"
        "print('\\n'.join(faults) if faults else 'valid')\n";
    const ToolResult t = runTool("python3 -c " + quoted(script) + " " + quoted(SCHEMA) + " " + quoted(tmpl));
    unlink(tmpl);
    if (!written)
        return testing::AssertionFailure() << "cannot write the temporary file";
    if (t.status != 0 || t.out != "valid\n")
        return testing::AssertionFailure() << "status " << t.status << ": " << t.out << "\nreport:\n" << text;
    return testing::AssertionSuccess();
}

// The console lines that start "*** WARNING:".
size_t warningLines(const std::string &console)
{
    size_t n = 0;
    size_t at = 0;
    while (at < console.size()) {
        size_t end = console.find('\n', at);
        if (end == std::string::npos)
            end = console.size();
        if (console.compare(at, 13, "*** WARNING: ") == 0)
            n++;
        at = end + 1;
    }
    return n;
}

// True when the run left a plan file (any of the four extensions).
bool wrotePlanFile(const LurovResult &r)
{
    for (const auto &f : r.files)
        for (const char *ext : {".cfg", ".wpt", ".pts", ".csv"})
            if (endsWith(f.first, ext))
                return true;
    return false;
}

// A route of n waypoints from (lat, lon), each step dLat, dLon further.
std::string line(int n, double lat, double lon, double dLat, double dLon)
{
    std::string text;
    for (int i = 0; i < n; i++) {
        char row[64];
        snprintf(row, sizeof row, "%.4f %.4f\n", lat + i * dLat, lon + i * dLon);
        text += row;
    }
    return text;
}

// Every line of text twice in a row.
std::string doubled(const std::string &text)
{
    std::string out;
    size_t at = 0;
    for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        out += text.substr(at, end + 1 - at) + text.substr(at, end + 1 - at);
    return out;
}

// Shell commands that make g.nc (ending in "&&", for shellPrefix): a uniform sea floor at depth meters
// over latitudes 36 to 37 and longitudes -126 to -124.5, far off the
// coast.
std::string gridOf(int depth)
{
    const std::string cdl = "netcdf g {\ndimensions: lat = 2 ; lon = 2 ;\n"
                            "variables: double lat(lat) ; double lon(lon) ; double z(lat, lon) ;\n"
                            "data: lat = 36, 37 ; lon = -126, -124.5 ; z = " +
                            std::to_string(-depth) + ", " + std::to_string(-depth) + ", " + std::to_string(-depth) +
                            ", " + std::to_string(-depth) + " ;\n}\n";
    return "printf '%s' " + quoted(cdl) + " > g.cdl && ncgen -o g.nc g.cdl && rm g.cdl &&";
}

const std::string OFFSHORE = line(3, 36.5, -125.1, 0.0, 0.01);    // three legs inside the grid
const std::string OFFSHORE13 = line(13, 36.5, -125.3, 0.0, 0.01); // more legs than are listed

// A GPX file with two routes, a track and a waypoint off the route.
const std::string GPX_EXTRAS =
    "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"t\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
    "<wpt lat=\"36.7000\" lon=\"-121.9500\"><name>Buoy</name></wpt>\n"
    "<rte><name>A</name><rtept lat=\"36.8167\" lon=\"-121.8171\"/><rtept lat=\"36.8215\" lon=\"-121.7986\"/></rte>\n"
    "<rte><name>B</name><rtept lat=\"36.8167\" lon=\"-121.8171\"/><rtept lat=\"36.8100\" lon=\"-121.8000\"/></rte>\n"
    "<trk><name>T</name><trkseg><trkpt lat=\"36.8167\" lon=\"-121.8171\"/><trkpt lat=\"36.8200\" lon=\"-121.8100\"/>"
    "</trkseg></trk>\n</gpx>\n";

// A KML file with a route and an area beside it.
const std::string KML_AREA =
    "<?xml version=\"1.0\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document>\n"
    "<Placemark><LineString><coordinates>-121.8171,36.8167 -121.7986,36.8215</coordinates></LineString></Placemark>\n"
    "<Placemark><Polygon><outerBoundaryIs><LinearRing><coordinates>-121.85,36.80 -121.84,36.80 -121.84,36.81 "
    "-121.85,36.80</coordinates></LinearRing></outerBoundaryIs></Polygon></Placemark>\n</Document></kml>\n";

// Two square areas offshore, for --area: the first is surveyed.
std::string squarePolygon(double lat, double lon)
{
    char text[400];
    snprintf(text, sizeof text,
             "<Placemark><Polygon><outerBoundaryIs><LinearRing><coordinates>%.3f,%.3f %.3f,%.3f %.3f,%.3f %.3f,%.3f "
             "%.3f,%.3f</coordinates></LinearRing></outerBoundaryIs></Polygon></Placemark>\n",
             lon, lat, lon + 0.01, lat, lon + 0.01, lat + 0.01, lon, lat + 0.01, lon, lat);
    return text;
}
const std::string KML_TWO_AREAS = "<?xml version=\"1.0\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document>\n" +
                                  squarePolygon(36.5, -125.1) + squarePolygon(36.6, -125.1) + "</Document></kml>\n";

// The example route as UTF-16LE text with a byte order mark and one
// byte too many.
std::string utf16OddByte()
{
    std::string text = "\xff\xfe";
    for (char c : exampleFile("monterey3.txt")) {
        text += c;
        text += '\0';
    }
    return text + "x";
}

struct WarningCase {
    const char *name;
    std::map<std::string, std::string> files; // placed in the directory; "route.txt" is read
    std::vector<std::string> options;         // before the file name
    std::set<std::string> codes;              // the codes the report must hold, no other
    bool shoreDistance = false;               // as in LurovRun
    std::string shellPrefix;                  // makes the grid, if any
    std::vector<std::string> after;           // arguments after the file name

    WarningCase(const char *name_, std::map<std::string, std::string> files_, std::vector<std::string> options_,
                std::set<std::string> codes_, bool shoreDistance_ = false, std::string shellPrefix_ = "",
                std::vector<std::string> after_ = {})
        : name(name_), files(std::move(files_)), options(std::move(options_)), codes(std::move(codes_)),
          shoreDistance(shoreDistance_), shellPrefix(std::move(shellPrefix_)), after(std::move(after_))
    {
    }
};

void PrintTo(const WarningCase &c, std::ostream *os) { *os << c.name; }

class ReportWarning : public testing::TestWithParam<WarningCase> {};

// --check --strict --report r.json: status 2, the strict line, no plan
// file, and a report that passes the schema with one warning object per
// console warning line, each with its code.
TEST_P(ReportWarning, StrictCheckExitsTwoWithEveryWarningReported)
{
    const WarningCase &c = GetParam();
    LurovRun run;
    run.inputFiles = c.files;
    run.shoreDistance = c.shoreDistance;
    run.shellPrefix = c.shellPrefix;
    run.args = c.options;
    for (const char *a : {"--check", "--strict", "--report", "r.json"})
        run.args.push_back(a);
    run.args.push_back(c.files.count("route.txt") != 0 ? "route.txt" : c.files.begin()->first);
    run.args.insert(run.args.end(), c.after.begin(), c.after.end());
    const LurovResult r = runLurov(run);
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_FALSE(wrotePlanFile(r));
    ASSERT_EQ(r.files.count("r.json"), 1u) << r.out << r.err;
    const std::string &text = r.files.at("r.json");
    EXPECT_TRUE(matchesSchema(text));
    const json doc = json::parse(text);
    const size_t printed = warningLines(r.out);
    EXPECT_GT(printed, 0u) << r.out;
    ASSERT_EQ(doc["warnings"].size(), printed) << r.out << text;
    EXPECT_NE(r.out.find("*** STRICT: " + std::to_string(printed) + " warnings: no file written ***\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(doc["status"], "warnings");
    EXPECT_EQ(doc["files"], json::array());
    EXPECT_TRUE(doc["error"].is_null());
    std::set<std::string> codes;
    for (const json &w : doc["warnings"])
        codes.insert(w["code"].get<std::string>());
    EXPECT_EQ(codes, c.codes) << r.out;
    if (HasFailure())
        return;
    removeRunDir(r);
}

const std::string MONTEREY = exampleFile("monterey3.txt");

// A mission timer long enough that a route made for another warning
// gets no timer warning.
const char *const TIMER = "--missionTimer";

INSTANTIATE_TEST_SUITE_P(
    Warnings, ReportWarning,
    testing::Values(
        // The shoreline check: a leg into Salinas; a route near the
        // shore at the default 500 m; more than 10 of a kind.
        WarningCase{"OnLand", {{"route.txt", "36.80 -121.90\n36.68 -121.65\n"}}, {}, {"ON_LAND", "CROSSES_SHORE"}},
        WarningCase{"NearShore",
                    {{"route.txt", "36.8000 -121.9000\n36.8000 -121.7989\n36.8180 -121.7989\n"}},
                    {},
                    {"NEAR_SHORE", "LEG_NEAR_SHORE"},
                    true},
        WarningCase{"ManyOnLand", {{"route.txt", line(12, 39.0, -117.0, 0.005, 0.0)}}, {TIMER, "100000"},
                    {"ON_LAND", "ON_LAND_MORE"}},
        WarningCase{"ManyNearShore",
                    {{"route.txt", line(12, 36.80, -121.815, 0.0, 0.001)}},
                    {"--shoreMeters", "5000", TIMER, "100000"},
                    {"NEAR_SHORE", "NEAR_SHORE_MORE", "LEG_NEAR_SHORE", "LEG_NEAR_SHORE_MORE"}},
        WarningCase{"ShoreUnchecked", {{"route.txt", MONTEREY}}, {"--coastline", "missing.nc"}, {"SHORE_UNCHECKED"}},
        // The time model and the parameters.
        WarningCase{"GpsHits", {{"route.txt", MONTEREY}}, {"--gpsHits", "301", TIMER, "100000"}, {"GPS_HITS"}},
        WarningCase{"DepthMax", {{"route.txt", MONTEREY}}, {"--maxDepth", "80"}, {"DEPTH_MAX"}},
        WarningCase{"DepthAbort", {{"route.txt", MONTEREY}}, {"--abortDepth", "90"}, {"DEPTH_ABORT"}},
        WarningCase{"YoyoBand", {{"route.txt", MONTEREY}}, {"--missionYoyoMinDepth", "90"}, {"YOYO_BAND"}},
        WarningCase{"YoyoAltitude", {{"route.txt", MONTEREY}}, {"--yoyoMinAltitude", "2"}, {"YOYO_ALTITUDE"}},
        WarningCase{"ShortLeg", {{"route.txt", "36.8167 -121.8171\n"}}, {"--diveAngle", "60", TIMER, "100000"},
                    {"SHORT_LEG"}},
        WarningCase{"ShortLegs", {{"route.txt", MONTEREY}}, {"--diveAngle", "60"}, {"SHORT_LEGS"}},
        WarningCase{"MissionTimer", {{"route.txt", "36.8167 -121.8171\n"}}, {}, {"MISSION_TIMER"}},
        // The route.
        WarningCase{"SamePosition",
                    {{"route.txt", "36.8167 -121.8171\n36.8167 -121.8171\n36.8215 -121.7986\n"}},
                    {TIMER, "100000"},
                    {"SAME_POSITION"}},
        WarningCase{"SplitLegMiss", {{"route.txt", "0.0 -30.0\n5.0 -26.0\n"}}, {TIMER, "2000000"},
                    {"SPLIT_LEG_MISS"}},
        // Twelve pairs of repeated waypoints; twelve legs of 1 degree of
        // longitude (38 km) at 70 degrees north, each split and ending
        // hundreds of meters off.
        WarningCase{"SamePositionMore", {{"route.txt", doubled(line(12, 36.70, -122.30, 0.0, 0.01))}},
                    {TIMER, "2000000"}, {"SAME_POSITION", "SAME_POSITION_MORE"}},
        WarningCase{"SplitLegMissMore", {{"route.txt", line(13, 70.0, -10.0, 0.0, 1.0)}},
                    {TIMER, "2000000"}, {"SPLIT_LEG_MISS", "SPLIT_LEG_MISS_MORE"}},
        // The sea floor, with yoyo limits 25 m (band), 12.5 m (abort),
        // 7.5 m (surfacing), and 52.5 m for a level mission.
        WarningCase{"ShallowLeg", {{"route.txt", OFFSHORE}}, {"--yoyoMission", "0", "--bathymetry", "g.nc", TIMER, "100000"},
                    {"SHALLOW_LEG"}, false, gridOf(40)},
        WarningCase{"ShallowYoyoBand", {{"route.txt", OFFSHORE}}, {"--bathymetry", "g.nc", TIMER, "100000"}, {"SHALLOW_YOYO_BAND"},
                    false, gridOf(20)},
        WarningCase{"ShallowYoyoAbort", {{"route.txt", OFFSHORE}}, {"--bathymetry", "g.nc", TIMER, "100000"}, {"SHALLOW_YOYO_ABORT"},
                    false, gridOf(10)},
        WarningCase{"ShallowSurfacing", {{"route.txt", OFFSHORE}}, {"--bathymetry", "g.nc", TIMER, "100000"},
                    {"SHALLOW_YOYO_ABORT", "SHALLOW_SURFACING"}, false, gridOf(5)},
        WarningCase{"ShallowMore", {{"route.txt", OFFSHORE13}}, {"--bathymetry", "g.nc", TIMER, "100000"},
                    {"SHALLOW_YOYO_ABORT", "SHALLOW_YOYO_ABORT_MORE", "SHALLOW_SURFACING", "SHALLOW_SURFACING_MORE"},
                    false, gridOf(5)},
        WarningCase{"ShallowLegMore", {{"route.txt", OFFSHORE13}}, {"--yoyoMission", "0", "--bathymetry", "g.nc", TIMER, "100000"},
                    {"SHALLOW_LEG", "SHALLOW_LEG_MORE"}, false, gridOf(40)},
        WarningCase{"ShallowYoyoBandMore", {{"route.txt", OFFSHORE13}}, {"--bathymetry", "g.nc", TIMER, "100000"},
                    {"SHALLOW_YOYO_BAND", "SHALLOW_YOYO_BAND_MORE"}, false, gridOf(20)},
        // A survey area 5 km square 200 m deep, its lines 1000 m apart and
        // their swaths 360 m wide: the report holds checks.coverage too.
        WarningCase{"SwathGaps", {{"area.txt", "36.4775 -125.13\n36.4775 -125.0742\n36.5225 -125.0742\n36.5225 -125.13\n"}},
                    {"--area", "--lineSpacing", "1000", "--swathAngle", "90", "--yoyoMission", "0", "--bathymetry",
                     "g.nc", TIMER, "100000"},
                    {"SWATH_GAPS"}, false, gridOf(200)},
        WarningCase{"NoDepth", {{"route.txt", line(3, 36.5, -124.51, 0.0, 0.01)}}, {"--bathymetry", "g.nc", TIMER, "100000"},
                    {"NO_DEPTH_WAYPOINTS", "NO_DEPTH_LEGS"}, false, gridOf(500)},
        WarningCase{"SeaFloorUnchecked", {{"route.txt", MONTEREY}}, {"--bathymetry", "missing.nc"},
                    {"SEA_FLOOR_UNCHECKED"}},
        // The input.
        WarningCase{"ExtraArguments", {{"route.txt", MONTEREY}, {"other.txt", MONTEREY}}, {}, {"EXTRA_ARGUMENTS"},
                    false, "", {"other.txt"}},
        WarningCase{"Utf16OddByte", {{"route.txt", utf16OddByte()}}, {}, {"UTF16_ODD_BYTE"}},
        WarningCase{"GpxLeftOut", {{"plan.gpx", GPX_EXTRAS}}, {TIMER, "100000"}, {"SEVERAL_ROUTES", "TRACKS_NOT_PLANNED",
                    "WAYPOINTS_NOT_PLANNED"}},
        WarningCase{"KmlAreaLeftOut", {{"plan.kml", KML_AREA}}, {TIMER, "100000"}, {"AREAS_NOT_PLANNED"}},
        WarningCase{"PolygonsLeftOut", {{"area.kml", KML_TWO_AREAS}}, {"--area", "--lineSpacing", "200", TIMER, "100000"},
                    {"POLYGONS_LEFT_OUT"}},
        WarningCase{"AreaShoreUnread", {{"area.kml", KML_TWO_AREAS.substr(0, KML_TWO_AREAS.find("<Placemark>", 100))
                                                        + "</Document></kml>\n"}},
                    {"--area", "--lineSpacing", "200", "--coastline", "missing.nc", TIMER, "100000"},
                    {"AREA_SHORE_UNREAD", "SHORE_UNCHECKED"}}),
    [](const testing::TestParamInfo<WarningCase> &info) { return std::string(info.param.name); });

// A clean plan: status 0 under --strict, an empty list, status "ok".
TEST(Report, CleanPlanIsOkWithNoWarnings)
{
    for (const bool check : {true, false}) {
        std::vector<std::string> options = {"--strict", "--report", "r.json"};
        if (check)
            options.insert(options.begin(), "--check");
        const LurovResult r = runRoute(MONTEREY, options);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(warningLines(r.out), 0u) << r.out;
        ASSERT_EQ(r.files.count("r.json"), 1u);
        EXPECT_TRUE(matchesSchema(r.files.at("r.json")));
        const json doc = json::parse(r.files.at("r.json"));
        EXPECT_EQ(doc["status"], "ok");
        EXPECT_EQ(doc["warnings"], json::array());
        EXPECT_TRUE(doc["error"].is_null());
        EXPECT_EQ(wrotePlanFile(r), !check);
        if (check) {
            EXPECT_EQ(doc["files"], json::array());
        } else {
            // The four plan files, by their frozen-clock names; the
            // report itself is not listed.
            EXPECT_EQ(doc["files"], json({"2014_5_37.cfg", "2014_5_37.wpt", "2014_5_37.pts", "2014_5_37.csv"}))
                << doc["files"].dump();
        }
    }
}

// "--report -": standard output is the JSON document alone, read whole;
// the console goes to standard error.
TEST(Report, DashWritesTheDocumentAloneToStandardOutput)
{
    const LurovResult r = runRoute("36.8167 -121.8171\n", {"--check", "--report", "-"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(matchesSchema(r.out));
    const json doc = json::parse(r.out); // throws on anything beside the document
    EXPECT_EQ(doc["status"], "warnings");
    EXPECT_EQ(doc["warnings"].size(), warningLines(r.err)) << r.err;
    EXPECT_NE(r.err.find("Check only: no file written\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("*** WARNING"), std::string::npos);
}

// A refused run writes only the report: status "refused", no files, the
// error's code, and null for what the run did not reach.
TEST(Report, RefusedRunWritesOnlyTheReport)
{
    const struct {
        const char *name;
        std::vector<std::string> options;
        std::string route;
        const char *code;
        bool inputRead; // the input field is set
    } rows[] = {
        {"bad option argument", {"--gpsHits", "x"}, MONTEREY, "INVALID_PARAMETER", false},
        {"bad waypoint line", {}, "36.8167 -121.8171\nnot a position\n", "BAD_WAYPOINT_LINE", false},
    };
    for (const auto &row : rows) {
        std::vector<std::string> options = row.options;
        options.insert(options.end(), {"--report", "r.json"});
        const LurovResult r = runRoute(row.route, options);
        EXPECT_EQ(r.status, 1) << row.name << "\n" << r.out;
        EXPECT_FALSE(wrotePlanFile(r)) << row.name;
        ASSERT_EQ(r.files.size(), 1u) << row.name;
        ASSERT_EQ(r.files.count("r.json"), 1u) << row.name;
        EXPECT_TRUE(matchesSchema(r.files.at("r.json"))) << row.name;
        const json doc = json::parse(r.files.at("r.json"));
        EXPECT_EQ(doc["status"], "refused") << row.name;
        EXPECT_EQ(doc["files"], json::array()) << row.name;
        EXPECT_EQ(doc["error"]["code"], row.code) << row.name;
        EXPECT_TRUE(doc["route"].is_null()) << row.name;
        EXPECT_TRUE(doc["checks"]["shore"].is_null()) << row.name;
        EXPECT_EQ(doc["input"].is_null(), !row.inputRead) << row.name;
    }
}

// A report that cannot be written: its own stop, status 1, no plan file.
TEST(Report, UnwritableReportPathStopsBeforeAnyPlanFile)
{
    const LurovResult r = runRoute(MONTEREY, {"--report", "no/such/dir/r.json"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("*** CANNOT WRITE REPORT FILE no/such/dir/r.json: No such file or directory ***\n"),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(r.files.empty());
}

// --strict without --check: no plan file, status 2, the report says
// "warnings"; a normal run of the same plan exits 0 with the same
// warnings and lists its four files.
TEST(Report, StrictPlanRunWritesOnlyTheReport)
{
    const std::string lone = "36.8167 -121.8171\n";
    const LurovResult strict = runRoute(lone, {"--strict", "--report", "r.json"});
    EXPECT_EQ(strict.status, 2) << strict.out;
    EXPECT_FALSE(wrotePlanFile(strict));
    ASSERT_EQ(strict.files.count("r.json"), 1u);
    EXPECT_TRUE(matchesSchema(strict.files.at("r.json")));
    const json s = json::parse(strict.files.at("r.json"));
    EXPECT_EQ(s["status"], "warnings");
    EXPECT_EQ(s["files"], json::array());

    const LurovResult plain = runRoute(lone, {"--report", "r.json"});
    EXPECT_EQ(plain.status, 0) << plain.out;
    ASSERT_EQ(plain.files.count("r.json"), 1u);
    EXPECT_TRUE(matchesSchema(plain.files.at("r.json")));
    const json p = json::parse(plain.files.at("r.json"));
    EXPECT_EQ(p["status"], "warnings");
    EXPECT_EQ(p["warnings"], s["warnings"]);
    EXPECT_EQ(p["files"].size(), 4u);
}

// The warnings of the file set, printed after the files are in place:
// a file of the stem left by an earlier run, and one replaced from
// another minute.  They count in the report of the normal run.
TEST(Report, FileSetWarningsAreReported)
{
    LurovRun run;
    run.inputFiles["route.txt"] = MONTEREY;
    run.inputFiles["2014_5_37.geojson"] = "{}";
    run.inputFiles["2014_5_37.cfg"] = "old";
    run.shellPrefix = "touch -d '2014-01-06 02:00:00 UTC' 2014_5_37.cfg &&";
    run.args = {"--report", "r.json", "route.txt"};
    const LurovResult r = runLurov(run);
    EXPECT_EQ(r.status, 0) << r.out;
    ASSERT_EQ(r.files.count("r.json"), 1u);
    EXPECT_TRUE(matchesSchema(r.files.at("r.json")));
    const json doc = json::parse(r.files.at("r.json"));
    EXPECT_EQ(doc["warnings"].size(), warningLines(r.out)) << r.out;
    std::set<std::string> codes;
    for (const json &w : doc["warnings"])
        codes.insert(w["code"].get<std::string>());
    EXPECT_EQ(codes, (std::set<std::string>{"REPLACED_OTHER_MINUTE", "EARLIER_FILE_STAYS"})) << r.out;
}

// An --area run reports its layout under checks.area; zones and
// coverage stay null.
TEST(Report, AreaRunReportsItsLayout)
{
    const std::string kml = KML_TWO_AREAS.substr(0, KML_TWO_AREAS.find("<Placemark>", 100)) + "</Document></kml>\n";
    LurovRun run;
    run.inputFiles["area.kml"] = kml;
    run.args = {"--check", "--area", "--lineSpacing", "200", "--lineHeading", "0", "--report", "r.json", "area.kml"};
    const LurovResult r = runLurov(run);
    EXPECT_EQ(r.status, 0) << r.out;
    ASSERT_EQ(r.files.count("r.json"), 1u);
    EXPECT_TRUE(matchesSchema(r.files.at("r.json")));
    const json doc = json::parse(r.files.at("r.json"));
    const json &area = doc["checks"]["area"];
    ASSERT_TRUE(area.is_object()) << doc.dump(2);
    // The square is 0.01 degrees of longitude wide: about 894 m at
    // 36.5 N, so lines 200 m apart give 5 lines, each a segment.
    EXPECT_EQ(area["lines"], 5);
    EXPECT_EQ(area["segments"], 5);
    EXPECT_EQ(area["heading"], 0.0);
    EXPECT_EQ(area["headingHow"], "given");
    EXPECT_EQ(area["spacing"], 200.0);
    EXPECT_EQ(area["vertices"], 4);
    EXPECT_EQ(area["holes"], 0);
    EXPECT_TRUE(area["crossLines"].is_null());
    // 0.01 by 0.01 degrees at 36.5 N: about 1112 m by 894 m.
    EXPECT_NEAR(area["squareMeters"].get<double>(), 1111.9 * 893.8, 2000.0);
    EXPECT_TRUE(doc["checks"]["zones"].is_null());
    EXPECT_TRUE(doc["checks"]["coverage"].is_null());
}

// An --avoid run reports its zones under checks.zones, the parameters
// avoid and avoidMeters, and one NO_GO_DETOUR warning per leg that goes
// round, with its leg and the meters it adds against the margin; a
// waypoint in a zone is refused under NO_GO_WAYPOINT.
TEST(Report, NoGoRunReportsItsZones)
{
    // A square 0.02 degrees across on 36.8 N, -121.9 E, and a transit
    // along 36.8 N through its middle.
    const std::string zone = "36.79 -121.91\n36.79 -121.89\n36.81 -121.89\n36.81 -121.91\n";
    LurovRun run;
    run.inputFiles["zone.txt"] = zone;
    run.inputFiles["route.txt"] = "36.8000 -121.9560\n36.8000 -121.8440\n";
    run.args = {"--check", "--shoreMeters", "0", "--avoid", "zone.txt", "--avoidMeters", "150", "--report", "r.json",
                "route.txt"};
    LurovResult r = runLurov(run);
    EXPECT_EQ(r.status, 0) << r.out;
    ASSERT_EQ(r.files.count("r.json"), 1u);
    EXPECT_TRUE(matchesSchema(r.files.at("r.json")));
    json doc = json::parse(r.files.at("r.json"));
    const json &zones = doc["checks"]["zones"];
    ASSERT_TRUE(zones.is_object()) << doc.dump(2);
    EXPECT_EQ(zones["zones"], 1);
    EXPECT_EQ(zones["files"], 1);
    EXPECT_EQ(zones["margin"], 150.0);
    EXPECT_EQ(zones["legsDetoured"], 1);
    EXPECT_EQ(doc["parameters"]["avoid"], json::array({"zone.txt"}));
    EXPECT_EQ(doc["parameters"]["avoidMeters"], 150.0);
    size_t detours = 0;
    for (const json &w : doc["warnings"]) {
        if (w["code"] != "NO_GO_DETOUR")
            continue;
        detours++;
        EXPECT_EQ(w["leg"][0], 1);
        EXPECT_GT(w["value"].get<double>(), 0.0);
        EXPECT_EQ(w["limit"], 150.0);
        EXPECT_NEAR(w["value"].get<double>(), zones["extraMeters"].get<double>(), 1e-9);
    }
    EXPECT_EQ(detours, 1u) << r.out;
    removeRunDir(r);

    run.inputFiles["route.txt"] = "36.8000 -121.9560\n36.8000 -121.9000\n";
    r = runLurov(run);
    EXPECT_EQ(r.status, 1) << r.out;
    ASSERT_EQ(r.files.count("r.json"), 1u);
    EXPECT_TRUE(matchesSchema(r.files.at("r.json")));
    doc = json::parse(r.files.at("r.json"));
    EXPECT_EQ(doc["error"]["code"], "NO_GO_WAYPOINT");
    removeRunDir(r);
}

// A run without --avoid names neither avoid nor avoidMeters among its
// parameters, and its checks.zones is null.
TEST(Report, NoZonesNoZoneParameters)
{
    LurovRun run;
    run.inputFiles["route.txt"] = "36.8000 -121.9560\n36.8000 -121.8440\n";
    run.args = {"--check", "--shoreMeters", "0", "--report", "r.json", "route.txt"};
    const LurovResult r = runLurov(run);
    ASSERT_EQ(r.files.count("r.json"), 1u) << r.out;
    const json doc = json::parse(r.files.at("r.json"));
    EXPECT_FALSE(doc["parameters"].contains("avoid"));
    EXPECT_FALSE(doc["parameters"].contains("avoidMeters"));
    EXPECT_TRUE(doc["checks"]["zones"].is_null());
    removeRunDir(r);
}

} // namespace
