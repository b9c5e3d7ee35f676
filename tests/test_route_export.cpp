// The route for GIS tools and chart plotters: GPX (--gpx), GeoJSON
// (--geojson), and longitudes in (-180, 180] in every file of a route
// that crosses 180 degrees.  GPX is read back by gpsbabel and ogrinfo,
// GeoJSON by jq and ogrinfo, where they are installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "run_lurov.hpp"

namespace {

const std::string ROUTE = "route.txt";
const std::string STEM = "2014_5_37.";

// The text without its CRs (the files' line ends are CR LF).
std::string unixText(const std::string &s)
{
    std::string t;
    for (char c : s)
        if (c != '\r')
            t += c;
    return t;
}

// Every "lat lon" pair of a .wpt file, in its order, as printed.
std::vector<std::pair<std::string, std::string>> wptPositions(const std::string &wpt)
{
    static const std::regex line("[0-9]+,N(-?[0-9.]+),(-?[0-9.]+),5,");
    std::vector<std::pair<std::string, std::string>> out;
    for (std::sregex_iterator it(wpt.begin(), wpt.end(), line), end; it != end; ++it)
        out.emplace_back((*it)[1], (*it)[2]);
    return out;
}

// The worked example: waypoints 1, 4 and 5 of the file, two inserted
// waypoints on the 9 km leg and the launch waypoint 500 m west of
// waypoint 1 (positions as the golden .wpt file of that route prints
// them).
const char *const MONTEREY_GPX =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<gpx version=\"1.1\" creator=\"lurov\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
    "<wpt lat=\"36.8000\" lon=\"-121.9000\"><name>1</name></wpt>\n"
    "<wpt lat=\"36.8000\" lon=\"-121.7989\"><name>4</name></wpt>\n"
    "<wpt lat=\"36.8180\" lon=\"-121.7989\"><name>5</name></wpt>\n"
    "<rte><name>survey &amp; &lt;test&gt;.txt</name>\n"
    "<rtept lat=\"36.8000\" lon=\"-121.9056\"><name>0</name><type>launch</type></rtept>\n"
    "<rtept lat=\"36.8000\" lon=\"-121.9000\"><name>1</name><type>waypoint</type></rtept>\n"
    "<rtept lat=\"36.8000\" lon=\"-121.8596\"><name>2</name><type>inserted</type></rtept>\n"
    "<rtept lat=\"36.8000\" lon=\"-121.8191\"><name>3</name><type>inserted</type></rtept>\n"
    "<rtept lat=\"36.8000\" lon=\"-121.7989\"><name>4</name><type>waypoint</type></rtept>\n"
    "<rtept lat=\"36.8180\" lon=\"-121.7989\"><name>5</name><type>waypoint</type></rtept>\n"
    "</rte>\n"
    "</gpx>\n";

TEST(RouteExportGpx, WorkedExampleWholeFile)
{
    const LurovResult r = runRoute(exampleFile("monterey3.txt"), {"--gpx"}, "survey & <test>.txt");
    ASSERT_EQ(r.status, 0) << r.out;
    ASSERT_EQ(r.files.count(STEM + "gpx"), 1u) << r.dir;
    const std::string gpx = r.files.at(STEM + "gpx");
    EXPECT_EQ(visible(gpx), visible(withCrLf(MONTEREY_GPX)));
    EXPECT_NE(r.out.find("\n **** Wrote GPX file : 2014_5_37.gpx ****\n"), std::string::npos) << r.out;
    // The four files come first and are the same as without --gpx.
    EXPECT_EQ(r.files.at(STEM + "wpt"), golden("typical_yoyo.wpt"));
    if (!HasFailure())
        removeRunDir(r);
}

// gpsbabel and ogrinfo read the GPX, and the positions they read are
// those of the .wpt file of the same run, launch and inserted waypoints
// included, on a route across 180 degrees too.
TEST(RouteExportGpx, GisToolsReadTheWptPositions)
{
    ASSERT_TRUE(needTools({"gpsbabel", "ogrinfo"}));
    const std::string routes[] = {exampleFile("monterey3.txt"), "-33.9 179.95\n-33.95 -179.9\n-33.95 -179.85\n"};
    for (const std::string &route : routes) {
        const LurovResult r = runRoute(route, {"--gpx", "--maxLegMeters", "3000"});
        ASSERT_EQ(r.status, 0) << r.out;
        const auto want = wptPositions(r.files.at(STEM + "wpt"));
        ASSERT_GE(want.size(), 3u);
        const std::string gpx = quoted(r.dir + "/" + STEM + "gpx");

        // gpsbabel's CSV of the route: "lat, lon, name" per route point.
        const ToolResult babel = runTool("gpsbabel -r -i gpx -f " + gpx + " -x nuketypes,waypoints -o csv -F -");
        ASSERT_EQ(babel.status, 0);
        std::vector<std::string> rows;
        std::string row;
        for (char c : unixText(babel.out)) {
            if (c == '\n') {
                rows.push_back(row);
                row.clear();
            } else {
                row += c;
            }
        }
        ASSERT_EQ(rows.size(), want.size()) << babel.out;
        for (size_t i = 0; i < want.size(); i++) {
            double lat = 0.0;
            double lon = 0.0;
            int name = -1;
            ASSERT_EQ(sscanf(rows[i].c_str(), "%lf, %lf, %d", &lat, &lon, &name), 3) << rows[i];
            EXPECT_EQ(name, static_cast<int>(i)) << rows[i];
            EXPECT_NEAR(lat, std::stod(want[i].first), 0.5e-4) << rows[i];
            EXPECT_NEAR(lon, std::stod(want[i].second), 0.5e-4) << rows[i];
            EXPECT_TRUE(lon > -180.0 && lon <= 180.0) << rows[i];
        }

        // ogrinfo: one route and the file's waypoints, in their layers.
        const ToolResult ogr = runTool("ogrinfo -ro -q " + gpx + " waypoints routes 2>&1");
        ASSERT_EQ(ogr.status, 0) << ogr.out;
        std::vector<std::string> points;
        static const std::regex point("POINT \\((-?[0-9.]+) (-?[0-9.]+)\\)");
        for (std::sregex_iterator it(ogr.out.begin(), ogr.out.end(), point), end; it != end; ++it)
            points.push_back((*it)[1].str() + " " + (*it)[2].str());
        EXPECT_EQ(points.size(), 3u) << ogr.out; // the three waypoints of the file
        EXPECT_NE(ogr.out.find("LINESTRING ("), std::string::npos) << ogr.out;
        if (!HasFailure())
            removeRunDir(r);
    }
}

// A route across 180 degrees: the launch waypoint lies east of 180 and
// the inserted waypoints west of it.  Every longitude every file prints
// is within (-180, 180].
TEST(RouteExportAntimeridian, EveryFileKeepsLongitudesInRange)
{
    const LurovResult r = runRoute("10 179.9\n10 -179.9\n", {"--gpx", "--geojson", "--svg", "--maxLegMeters", "5000"});
    ASSERT_EQ(r.status, 0) << r.out;
    // Longitudes as each file prints them.
    const struct {
        const char *ext;
        const char *pattern;
    } rows[] = {
        {"cfg", "longitude     = (-?[0-9.]+);"},
        {"cfg", "LAT/LON: -?[0-9.]+ (-?[0-9.]+)"},
        {"wpt", "[0-9]+,N-?[0-9.]+,(-?[0-9.]+),"},
        {"pts", "1,-?[0-9.]+,(-?[0-9.]+),0.00m"},
        {"csv", "\n[0-9]+,-?[0-9.]+,(-?[0-9.]+),"},
        {"gpx", "lon=\"(-?[0-9.]+)\""},
        // The Points; the line's parts may start or end on -180 or 180.
        {"geojson", "\"Point\", \"coordinates\": \\[(-?[0-9.]+), "},
    };
    for (const auto &row : rows) {
        const std::string text = r.files.at(STEM + row.ext);
        const std::regex re(row.pattern);
        int count = 0;
        for (std::sregex_iterator it(text.begin(), text.end(), re), end; it != end; ++it, count++) {
            const double lon = std::stod((*it)[1]);
            EXPECT_TRUE(lon > -180.0 && lon <= 180.0) << row.ext << ": " << (*it)[0];
        }
        EXPECT_GT(count, 0) << row.ext << " has no longitude matching " << row.pattern;
    }
    // 21.9 km at 10 N in legs of 5000 m: four inserted waypoints.  The
    // launch waypoint is 500 m west of 179.9: 179.9 - 0.0045660 = 179.8954.
    const auto pos = wptPositions(r.files.at(STEM + "wpt"));
    ASSERT_EQ(pos.size(), 7u);
    EXPECT_EQ(pos[0].second, "179.8954");
    EXPECT_EQ(pos[1].second, "179.9000");
    EXPECT_EQ(pos[6].second, "-179.9000");
    // 5000 m is 5000 / (111194.93 x cos 10) = 0.045660 degrees of
    // longitude at 10 N: 179.9457, 179.9913, then 180.0370 and 180.0826,
    // which are -179.9630 and -179.9174.
    const double inserted[] = {179.9457, 179.9913, -179.9630, -179.9174};
    for (size_t i = 0; i < 4; i++)
        EXPECT_NEAR(std::stod(pos[i + 2].second), inserted[i], 2e-4) << "inserted waypoint " << i + 2;
    if (!HasFailure())
        removeRunDir(r);
}

// GeoJSON parts at 180: the line is cut where a leg crosses 180, never
// into a part of zero length, and every Point has a name and a kind.
TEST(RouteExportGeoJson, CutAt180WithoutEmptyPartsAndNamedPoints)
{
    ASSERT_TRUE(needTools({"jq"}));
    const struct {
        const char *name;
        const char *route;
        const char *line; // the line's geometry as jq -c prints it
    } rows[] = {
        // Ends on 180 from the east: one part, ending on 180.
        {"ends on 180", "10 179.9\n10 180\n",
         "{\"type\":\"LineString\",\"coordinates\":[[179.895434,9.9999993],[179.9,10],[180,10]]}"},
        // Ends on 180 from the west: it stays in the west's part, at -180.
        {"ends on 180 from the west", "10 -179.9\n10 180\n",
         "{\"type\":\"LineString\",\"coordinates\":[[-179.895434,9.9999993],[-179.9,10],[-180,10]]}"},
        // Across 180 between two waypoints: two parts meeting on 180.
        {"across", "10 179.9\n10 -179.9\n",
         "{\"type\":\"MultiLineString\",\"coordinates\":[[[179.895434,9.9999986],[179.9,10],[180,10]],"
         "[[-180,10],[-179.9,10]]]}"},
        // Along the meridian 180 itself: the line says 180, as the Points do.
        {"along 180", "10 -180\n10.01 -180\n",
         "{\"type\":\"LineString\",\"coordinates\":[[180,9.9955034],[180,10],[180,10.01]]}"},
        // Through a waypoint on 180: the part ends there, the next starts there.
        {"through a waypoint on 180", "10 179.99\n10 180\n10 -179.9\n",
         "{\"type\":\"MultiLineString\",\"coordinates\":[[[179.985434,9.9999999],[179.99,10],[180,10]],"
         "[[-180,10],[-179.9,10]]]}"},
    };
    for (const auto &row : rows) {
        const LurovResult r = runRoute(row.route, {"--geojson", "--maxLegMeters", "100000"});
        ASSERT_EQ(r.status, 0) << row.name << "\n" << r.out;
        const std::string path = quoted(r.dir + "/" + STEM + "geojson");
        const ToolResult line = runTool("jq -c '.features[0].geometry' " + path);
        EXPECT_EQ(unixText(line.out), std::string(row.line) + "\n") << row.name;
        // Every Point: name is its number as text, kind one of three.
        const ToolResult points = runTool(
            "jq -r '.features[1:][] | .properties | \"\\(.number) \\(.name) \\(.kind)\"' " + path);
        std::string want;
        const int n = static_cast<int>(std::count(row.route, row.route + strlen(row.route), '\n'));
        for (int i = 0; i <= n; i++)
            want += std::to_string(i) + " " + std::to_string(i) + (i == 0 ? " launch\n" : " waypoint\n");
        EXPECT_EQ(unixText(points.out), want) << row.name;
        if (!HasFailure())
            removeRunDir(r);
    }
}

// ogr2ogr turns the GeoJSON into GPX and a shapefile with the commands
// the manual page gives, for a route and for a survey area's plan (whose
// GeoJSON also holds the area's polygon).
TEST(RouteExportGeoJson, Ogr2ogrCommandsOfTheManualPage)
{
    ASSERT_TRUE(needTools({"ogr2ogr", "ogrinfo"}));
    const struct {
        const char *name;
        std::string text;
        std::vector<std::string> options;
        size_t points;
    } rows[] = {
        {"route", exampleFile("monterey3.txt"), {"--geojson"}, 6},
        // 500 m wide, 800 m long: one line, its two ends and the launch
        // waypoint.
        {"area", "30.000 -140.000\n30.000 -139.9948\n30.0072 -139.9948\n30.0072 -140.000\n",
         {"--geojson", "--area", "--lineSpacing", "600", "--lineHeading", "0"}, 3},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const LurovResult r = runRoute(row.text, row.options);
        ASSERT_EQ(r.status, 0) << r.out;
        const std::string in = quoted(r.dir + "/" + STEM + "geojson");
        const std::string dir = quoted(r.dir);
        // Waypoints to GPX: the Points only, named by their numbers.
        ToolResult t = runTool("cd " + dir + " && ogr2ogr -f GPX points.gpx " + in +
                               " -where \"kind IN ('launch', 'waypoint', 'inserted', 'transit', 'detour')\" -select name "
                               "-nlt POINT 2>&1 && ogrinfo -ro -al -q points.gpx 2>&1");
        ASSERT_EQ(t.status, 0) << t.out;
        EXPECT_EQ(t.out.find("ERROR"), std::string::npos) << t.out;
        for (size_t k = 0; k < row.points; k++)
            EXPECT_NE(t.out.find("name (String) = " + std::to_string(k) + "\n"), std::string::npos) << k << "\n"
                                                                                                    << t.out;
        size_t points = 0;
        for (size_t at = t.out.find("POINT ("); at != std::string::npos; at = t.out.find("POINT (", at + 1))
            points++;
        EXPECT_EQ(points, row.points) << t.out;
        // The line to a shapefile.
        t = runTool("cd " + dir + " && ogr2ogr -f \"ESRI Shapefile\" route.shp " + in +
                    " -where \"kind IS NULL\" -nlt LINESTRING 2>&1 && ogrinfo -ro -al -q route.shp 2>&1");
        ASSERT_EQ(t.status, 0) << t.out;
        EXPECT_EQ(t.out.find("ERROR"), std::string::npos) << t.out;
        EXPECT_NE(t.out.find("LINESTRING ("), std::string::npos) << t.out;
        if (!HasFailure())
            removeRunDir(r);
    }
}

} // namespace
