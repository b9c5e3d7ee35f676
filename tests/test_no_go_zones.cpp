// No-go zones (--avoid, --avoidMeters) end to end, held against tools
// that share no code with lurov: every leg as the .wpt writes it is cut
// every 10 m along its great circle by GeographicLib's GeodSolve on the
// 6371 km sphere, and gmt (on the same sphere, without auxiliary
// latitudes) says which of those points lie inside a zone (gmt select)
// and how far each lies from the zone's rings (gmt mapproject -L).  Path
// lengths are held against the shortest path worked out by hand in a
// local plane: straight tangents to the margin's circles round the
// corners.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "run_lurov.hpp"

namespace {

const double R = 6371000.0;
const double DEG = R * M_PI / 180.0; // meters per degree of latitude
const std::string SPHERE_GMT = " -fg --PROJ_ELLIPSOID=6371000 --PROJ_AUX_LATITUDE=none --GMT_HISTORY=false";
const std::string SPHERE_GEOD = " -e 6371000 0 -p 9";

struct LL {
    double lat;
    double lon;
};

// A point dx meters east and dy meters north of o (a local plane, good to
// well under a meter over the few kilometers of these cases).
LL at(LL o, double dx, double dy)
{
    const double lon = o.lon + dx / (DEG * cos(o.lat * M_PI / 180.0));
    return {o.lat + dy / DEG, lon > 180.0 ? lon - 360.0 : lon};
}

// The point on the grid the files write (4 decimals).
LL grid(LL p)
{
    return {std::round(p.lat * 1e4) / 1e4, std::round(p.lon * 1e4) / 1e4};
}

// A zone: its outer ring, then its holes.
struct Zone {
    std::vector<std::vector<LL>> rings;
};

Zone rectangle(LL o, double x0, double y0, double x1, double y1)
{
    return Zone{{{at(o, x0, y0), at(o, x1, y0), at(o, x1, y1), at(o, x0, y1)}}};
}

// GeoJSON Polygon feature text of a zone (closed rings, lon lat).
std::string geojsonZone(const Zone &z, const std::string &name)
{
    std::string s = "{\"type\":\"Feature\",\"properties\":{\"name\":\"" + name +
                    "\"},\"geometry\":{\"type\":\"Polygon\",\"coordinates\":[";
    char b[80];
    for (size_t r = 0; r < z.rings.size(); r++) {
        s += r == 0 ? "[" : ",[";
        for (size_t i = 0; i <= z.rings[r].size(); i++) {
            const LL &p = z.rings[r][i % z.rings[r].size()];
            snprintf(b, sizeof b, "%s[%.7f,%.7f]", i == 0 ? "" : ",", p.lon, p.lat);
            s += b;
        }
        s += "]";
    }
    return s + "]}}";
}

std::string geojsonFile(const std::vector<std::pair<Zone, std::string>> &zones)
{
    std::string s = "{\"type\":\"FeatureCollection\",\"features\":[";
    for (size_t i = 0; i < zones.size(); i++)
        s += (i == 0 ? "" : ",") + geojsonZone(zones[i].first, zones[i].second);
    return s + "]}";
}

std::string routeText(const std::vector<LL> &pts)
{
    std::string s;
    char b[80];
    for (const LL &p : pts) {
        snprintf(b, sizeof b, "%.7f %.7f\n", p.lat, p.lon);
        s += b;
    }
    return s;
}

std::vector<double> numbers(const std::string &text)
{
    std::vector<double> v;
    std::istringstream in(text);
    double d;
    while (in >> d)
        v.push_back(d);
    return v;
}

// Every node of a run as its .wpt writes it ("N,NLAT,LON,...").
std::vector<LL> writtenRoute(const LurovResult &r)
{
    std::vector<LL> v;
    for (const auto &f : r.files)
        if (f.first.size() > 4 && f.first.compare(f.first.size() - 4, 4, ".wpt") == 0) {
            std::istringstream in(f.second);
            std::string line;
            while (std::getline(in, line)) {
                int n = 0;
                double lat = 0, lon = 0;
                if (sscanf(line.c_str(), "%d,N%lf,%lf", &n, &lat, &lon) == 3)
                    v.push_back({lat, lon});
            }
        }
    return v;
}

std::string tmpPath(const std::string &tag)
{
    return "/tmp/lurov_nogo_" + tag + "_" + std::to_string(getpid());
}

void writeText(const std::string &path, const std::string &text)
{
    FILE *f = fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr) << path;
    fputs(text.c_str(), f);
    fclose(f);
}

// Every leg of the route cut every 10 m by GeodSolve, as "lon lat" lines;
// *meters gets GeodSolve's length of each leg.
std::string densified(const std::vector<LL> &route, std::vector<double> *meters)
{
    std::string inv;
    char b[200];
    for (size_t i = 0; i + 1 < route.size(); i++) {
        snprintf(b, sizeof b, "%.10f %.10f %.10f %.10f\n", route[i].lat, route[i].lon, route[i + 1].lat,
                 route[i + 1].lon);
        inv += b;
    }
    const std::string in = tmpPath("inv");
    writeText(in, inv);
    const std::vector<double> n = numbers(runTool("GeodSolve -i" + SPHERE_GEOD + " < " + in).out);
    std::string dir;
    for (size_t i = 0; i + 1 < route.size() && 3 * i + 2 < n.size(); i++) {
        const double azi = n[3 * i], s12 = n[3 * i + 2];
        meters->push_back(s12);
        for (double s = 0; s < s12 + 10; s += 10) {
            snprintf(b, sizeof b, "%.10f %.10f %.10f %.4f\n", route[i].lat, route[i].lon, azi, std::min(s, s12));
            dir += b;
        }
    }
    writeText(in, dir);
    const std::vector<double> p = numbers(runTool("GeodSolve" + SPHERE_GEOD + " < " + in).out);
    remove(in.c_str());
    std::string out;
    for (size_t i = 0; i + 2 < p.size(); i += 3) {
        snprintf(b, sizeof b, "%.10f %.10f\n", p[i + 1], p[i]);
        out += b;
    }
    return out;
}

std::string ringFile(const std::vector<LL> &ring)
{
    std::string s;
    char b[80];
    for (size_t i = 0; i <= ring.size(); i++) {
        snprintf(b, sizeof b, "%.10f %.10f\n", ring[i % ring.size()].lon, ring[i % ring.size()].lat);
        s += b;
    }
    return s;
}

// Holds the points ("lon lat" lines) against one zone: none inside it
// (inside the outer ring and in no hole) and none closer than `clear`
// meters to a ring.  Returns the least distance gmt finds.
double holdClear(const std::string &points, const Zone &z, double clear)
{
    const std::string pts = tmpPath("pts"), outer = tmpPath("outer"), rings = tmpPath("rings");
    writeText(pts, points);
    writeText(outer, ringFile(z.rings[0]));
    std::string all;
    for (const auto &r : z.rings)
        all += ">\n" + ringFile(r);
    writeText(rings, all);
    std::string cmd = "gmt select " + pts + " -F" + outer + SPHERE_GMT;
    std::vector<std::string> holes;
    for (size_t h = 1; h < z.rings.size(); h++) {
        holes.push_back(tmpPath("hole" + std::to_string(h)));
        writeText(holes.back(), ringFile(z.rings[h]));
        cmd += " | gmt select -F" + holes.back() + " -If" + SPHERE_GMT;
    }
    const ToolResult in = runTool(cmd);
    EXPECT_EQ(in.status, 0);
    EXPECT_EQ(in.out, "") << "points of the route inside the zone";
    const ToolResult d = runTool("gmt mapproject " + pts + " -L" + rings + "+ue" + SPHERE_GMT);
    EXPECT_EQ(d.status, 0);
    double least = HUGE_VAL;
    std::istringstream lines(d.out);
    std::string line;
    while (std::getline(lines, line)) {
        const std::vector<double> v = numbers(line);
        if (v.size() >= 3)
            least = std::min(least, v[2]);
    }
    EXPECT_GE(least, clear) << "a point of the route lies " << least << " m from the zone";
    for (const std::string &p : holes)
        remove(p.c_str());
    remove(pts.c_str());
    remove(outer.c_str());
    remove(rings.c_str());
    return least;
}

// The distance, meters, from each point ("lon lat" lines) to the zone's
// rings, by gmt mapproject.
std::vector<double> ringDistances(const std::string &points, const Zone &z)
{
    const std::string pts = tmpPath("dpts"), rings = tmpPath("drings");
    writeText(pts, points);
    std::string all;
    for (const auto &r : z.rings)
        all += ">\n" + ringFile(r);
    writeText(rings, all);
    const ToolResult d = runTool("gmt mapproject " + pts + " -L" + rings + "+ue" + SPHERE_GMT);
    EXPECT_EQ(d.status, 0);
    std::vector<double> out;
    std::istringstream lines(d.out);
    std::string line;
    while (std::getline(lines, line)) {
        const std::vector<double> v = numbers(line);
        if (v.size() >= 3)
            out.push_back(v[2]);
    }
    remove(pts.c_str());
    remove(rings.c_str());
    return out;
}

struct ZoneFile {
    std::string name;  // file name
    std::string bytes; // its text
};

LurovResult runAvoid(const std::vector<LL> &route, const std::vector<ZoneFile> &files,
                     std::vector<std::string> options = {})
{
    LurovRun run;
    run.args = {"--shoreMeters", "0", "--geojson", "--gpx"};
    for (const ZoneFile &f : files) {
        run.args.push_back("--avoid");
        run.args.push_back(f.name);
        run.inputFiles[f.name] = f.bytes;
    }
    run.args.insert(run.args.end(), options.begin(), options.end());
    run.args.push_back("route.txt");
    run.inputFiles["route.txt"] = routeText(route);
    return runLurov(run);
}

size_t countOf(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
        n++;
    return n;
}

std::string fileEnding(const LurovResult &r, const std::string &ext)
{
    for (const auto &f : r.files)
        if (f.first.size() > ext.size() && f.first.compare(f.first.size() - ext.size(), ext.size(), ext) == 0)
            return f.second;
    return "";
}

// The straight tangents and arcs of the shortest way from (-a, 0) to
// (a, 0) over a rectangle from -w to w across and up to h, widened by m:
// round the two top corners, whose circles have radius m.
double overRectangle(double a, double w, double h, double m)
{
    const double cx = a - w, cy = h, d = hypot(cx, cy);
    const double t = sqrt(d * d - m * m);
    const double phi = atan2(cy, cx) + asin(m / d);
    return 2.0 * (t + m * phi) + 2.0 * w;
}

// The shortest way from (-a, 0) to (a, 0) round a circle of radius r
// centred on the origin: the two tangents and the arc between them.
double roundCircle(double a, double r)
{
    return 2.0 * sqrt(a * a - r * r) + r * (M_PI - 2.0 * acos(r / a));
}

const LL MONTEREY = {36.80, -121.90}; // open water off Monterey

struct Case {
    const char *what;
    std::vector<LL> route;
    std::vector<std::pair<Zone, std::string>> zones; // zone, its name
    double meters;                                   // --avoidMeters
    double shortest;                                 // the shortest path by hand; 0: not worked out
    size_t detoured;                                 // legs that go round
};

// Every case: the run succeeds, every point of every leg as written keeps
// M - 1 from every zone, one warning per detoured leg, the detour
// waypoints are kind "detour" in the GeoJSON and the GPX, and the path is
// within the bound of the shortest one worked out by hand.
TEST(NoGoZones, LegsGoRoundEveryZone)
{
    ASSERT_TRUE(needTools({"GeodSolve", "gmt"}));
    const LL o = MONTEREY;
    const LL d = {-17.0, 180.0}; // Fiji, across 180
    Zone u = {{{at(o, -1000, -1000), at(o, 1000, -1000), at(o, 1000, 1000), at(o, 600, 1000), at(o, 600, -600),
                at(o, -600, -600), at(o, -600, 1000), at(o, -1000, 1000)}}};
    Zone circle; // 300 m across 1,000 vertices: the detour goes round an outline simplified to within 1 m
    circle.rings.push_back({});
    for (int v = 0; v < 1000; v++)
        circle.rings[0].push_back(at(o, 300 * cos(2 * M_PI * v / 1000), 300 * sin(2 * M_PI * v / 1000)));
    // A square whose hole is a U: a prong of the zone reaches into it.
    Zone uHole = rectangle(o, -2000, -2000, 2000, 2000);
    uHole.rings.push_back({at(o, -1500, -1500), at(o, 1500, -1500), at(o, 1500, 1500), at(o, 500, 1500),
                           at(o, 500, -500), at(o, -500, -500), at(o, -500, 1500), at(o, -1500, 1500)});
    Zone holed = rectangle(o, -1000, -1000, 1000, 1000);
    holed.rings.push_back({at(o, -500, -500), at(o, -500, 500), at(o, 500, 500), at(o, 500, -500)});
    const std::vector<Case> cases = {
        {"a 2 km square across a 10 km transit", {at(o, -5000, 0), at(o, 5000, 0)},
         {{rectangle(o, -1000, -1000, 1000, 1000), "square"}}, 100, overRectangle(5000, 1000, 1000, 100), 1},
        {"the same with a margin of 0", {at(o, -5000, 0), at(o, 5000, 0)},
         {{rectangle(o, -1000, -1000, 1000, 1000), "square"}}, 0, overRectangle(5000, 1000, 1000, 0), 1},
        {"two zones 150 m apart: the gap is narrower than twice the margin",
         {at(o, -5000, 0), at(o, 5000, 0)},
         {{rectangle(o, -1075, -1000, -75, 1000), "west"}, {rectangle(o, 75, -1000, 1075, 1000), "east"}}, 100,
         overRectangle(5000, 1075, 1000, 100), 1},
        {"out of a U-shaped zone's bay", {at(o, 0, 0), at(o, 0, -4000)}, {{u, "U"}}, 100, 0, 1},
        {"a zone across 180", {at(d, -5000, 0), at(d, 5000, 0)}, {{rectangle(d, -1000, -1000, 1000, 1000), "dateline"}},
         100, overRectangle(5000, 1000, 1000, 100), 1},
        {"a zone with a hole", {at(o, -5000, 0), at(o, 5000, 0)}, {{holed, "holed"}}, 100,
         overRectangle(5000, 1000, 1000, 100), 1},
        {"a circle of 1,000 vertices", {at(o, -2000, 0), at(o, 2000, 0)}, {{circle, "round"}}, 100,
         roundCircle(2000, 400), 1},
        {"inside a U-shaped hole, round the prong", {at(o, -1000, 500), at(o, 1000, 500)}, {{uHole, "U hole"}},
         100, overRectangle(1000, 500, 1000, 100), 1},
        {"a zone no leg comes near", {at(o, -5000, 0), at(o, 5000, 0)},
         {{rectangle(o, -1000, 2000, 1000, 3000), "far"}}, 100, 10000, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        char m[32];
        snprintf(m, sizeof m, "%g", c.meters);
        const LurovResult r = runAvoid(c.route, {{"zones.geojson", geojsonFile(c.zones)}}, {"--avoidMeters", m});
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(countOf(r.out, "crosses no-go zone"), c.detoured) << r.out;
        const std::vector<LL> written = writtenRoute(r);
        ASSERT_GE(written.size(), 3u);
        std::vector<double> legs;
        const std::string pts = densified(written, &legs);
        for (const auto &z : c.zones)
            holdClear(pts, z.first, std::max(0.0, c.meters - 1.0));
        double length = 0;
        for (size_t i = 1; i < legs.size(); i++) // the launch leg left out
            length += legs[i];
        if (c.shortest > 0) {
            EXPECT_LE(length, 1.005 * c.shortest + 20.0);
            // The ends as written lie up to half a step of the 4-decimal
            // grid (5.6 m) from the ends the hand path starts and ends at.
            EXPECT_GE(length, c.shortest - 12.0);
        }
        const size_t turns = written.size() - c.route.size() - 1 - countOf(fileEnding(r, ".geojson"), "\"inserted\"");
        EXPECT_EQ(countOf(fileEnding(r, ".geojson"), "\"kind\": \"detour\""), turns);
        EXPECT_EQ(countOf(fileEnding(r, ".gpx"), "<type>detour</type>"), turns);
        EXPECT_EQ(turns > 0, c.detoured > 0);
        removeRunDir(r);
    }
}

// The warning's numbers: A and B as the .wpt numbers them (the leg split
// by --maxLegMeters first numbers inserted waypoints), X the .csv's legs
// from A to B less the straight leg.
TEST(NoGoZones, WarningNamesTheLegAsWritten)
{
    const LL o = MONTEREY;
    const LL a = grid(at(o, -5000, 0)), b = grid(at(o, 5000, 0));
    const LurovResult r = runAvoid({a, b},
                                   {{"z.geojson", geojsonFile({{rectangle(o, -1000, -1000, 1000, 1000), "Cable"}})}},
                                   {"--maxLegMeters", "3000"});
    ASSERT_EQ(r.status, 0) << r.out;
    static const std::regex warn("\\*\\*\\* WARNING: the leg from waypoint 1 to waypoint ([0-9]+) crosses no-go zone "
                                 "\"Cable\" \\(z.geojson\\): it goes round through ([0-9]+) detour waypoints?, "
                                 "([0-9.]+) m longer\n");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m, warn)) << r.out;
    const std::vector<LL> written = writtenRoute(r);
    EXPECT_EQ(std::stoul(m[1]), written.size() - 1); // B is the last node of the .wpt
    std::vector<double> legs, straight;
    densified(written, &legs);
    densified({a, b}, &straight);
    double along = 0;
    for (size_t i = 1; i < legs.size(); i++)
        along += legs[i];
    EXPECT_NEAR(std::stod(m[3]), along - straight[0], 0.2);
    removeRunDir(r);
}

// Zones from GeoJSON, KML and GPX in one run, named by their files.
TEST(NoGoZones, ZonesFromEveryForm)
{
    ASSERT_TRUE(needTools({"GeodSolve", "gmt"}));
    const LL o = MONTEREY;
    const Zone a = rectangle(o, -17000, -500, -16000, 500), b = rectangle(o, -10500, -500, -9500, 500),
               c = rectangle(o, -4000, -500, -3000, 500);
    auto coords = [](const Zone &z, bool kml) {
        std::string s;
        char t[120];
        for (size_t i = 0; i <= z.rings[0].size(); i++) {
            const LL &p = z.rings[0][i % z.rings[0].size()];
            snprintf(t, sizeof t, kml ? "%.7f,%.7f " : "<rtept lat=\"%2$.7f\" lon=\"%1$.7f\"/>", p.lon, p.lat);
            s += t;
        }
        return s;
    };
    const std::string kml = "<?xml version=\"1.0\"?><kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document>"
                            "<Placemark><name>Wind farm</name><Polygon><outerBoundaryIs><LinearRing><coordinates>" +
                            coords(b, true) + "</coordinates></LinearRing></outerBoundaryIs></Polygon></Placemark>"
                                              "</Document></kml>";
    const std::string gpx = "<?xml version=\"1.0\"?><gpx version=\"1.1\" creator=\"t\" "
                            "xmlns=\"http://www.topografix.com/GPX/1/1\"><rte>" + coords(c, false) + "</rte></gpx>";
    // Three legs, each across one zone: one warning each, naming it.
    const LurovResult r = runAvoid({at(o, -20000, 0), at(o, -13000, 0), at(o, -6500, 0), at(o, 0, 0)},
                                   {{"a.geojson", geojsonFile({{a, "Cable"}})}, {"b.kml", kml}, {"c.gpx", gpx}});
    ASSERT_EQ(r.status, 0) << r.out;
    for (const char *name : {"\"Cable\" (a.geojson)", "\"Wind farm\" (b.kml)", "\"c.gpx #1\" (c.gpx)"})
        EXPECT_NE(r.out.find(std::string("crosses no-go zone ") + name), std::string::npos) << name << "\n" << r.out;
    const std::string geojson = fileEnding(r, ".geojson");
    EXPECT_EQ(countOf(geojson, "\"kind\": \"noGo\"}, \"geometry\": {\"type\": \"Polygon\""), 3u);
    EXPECT_NE(geojson.find("{\"name\": \"Wind farm\", \"kind\": \"noGo\"}"), std::string::npos);
    std::vector<double> legs;
    const std::string pts = densified(writtenRoute(r), &legs);
    for (const Zone &z : {a, b, c})
        holdClear(pts, z, 99.0);
    removeRunDir(r);
}

// The launch leg goes round a zone that lies between the launch point
// and waypoint 1; the launch point stays 500 m behind waypoint 1 on the
// reciprocal of the first leg's bearing.
TEST(NoGoZones, LaunchLegGoesRound)
{
    ASSERT_TRUE(needTools({"GeodSolve", "gmt"}));
    const LL o = MONTEREY;
    const LL first = at(o, 0, 1400), second = at(o, 0, 3000);
    const Zone buoy = rectangle(o, -30, 1120, 30, 1180);
    const LurovResult r = runAvoid({first, second}, {{"b.geojson", geojsonFile({{buoy, "Buoy"}})}});
    ASSERT_EQ(r.status, 0) << r.out;
    static const std::regex warn("\\*\\*\\* WARNING: the leg from waypoint 0 to waypoint ([0-9]+) crosses no-go zone "
                                 "\"Buoy\" \\(b.geojson\\): it goes round through ([0-9]+) detour waypoints?");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m, warn)) << r.out;
    const std::vector<LL> written = writtenRoute(r);
    const size_t wp1 = std::stoul(m[1]);
    ASSERT_EQ(wp1, std::stoul(m[2]) + 1);
    ASSERT_EQ(written.size(), wp1 + 2);
    std::vector<double> legs;
    const std::string pts = densified(written, &legs);
    holdClear(pts, buoy, 99.0);
    // 500 m from waypoint 1 as written, due south of it (the first leg
    // runs due north), within the 4-decimal rounding of both.
    std::vector<double> back;
    densified({written[wp1], written[0]}, &back);
    EXPECT_NEAR(back[0], 500.0, 8.0);
    EXPECT_NEAR(written[0].lon, grid(first).lon, 0.00011);
    EXPECT_LT(written[0].lat, written[wp1].lat);
    EXPECT_EQ(countOf(fileEnding(r, ".gpx"), "<type>detour</type>"), wp1 - 1);
    removeRunDir(r);
}

// With --area a zone is a hole of the survey: no point of any leg as
// written comes closer than M - 1, and the lines that meet it stop
// between M - 1 and M + 10 m from it (every node within M + 40 m of the
// zone is such an end or a transit's turning point, the lines lying 300 m
// apart).
TEST(NoGoZones, AreaLinesStopAtTheMargin)
{
    ASSERT_TRUE(needTools({"GeodSolve", "gmt"}));
    const LL o = MONTEREY;
    const Zone box = rectangle(o, -1000, -1000, 1000, 1000);
    LurovRun run;
    run.args = {"--shoreMeters", "0", "--area", "--lineSpacing", "300", "--lineHeading", "0", "--avoid", "z.geojson",
                "area.txt"};
    run.inputFiles["z.geojson"] = geojsonFile({{box, "Box"}});
    run.inputFiles["area.txt"] = routeText({at(o, -3000, -3000), at(o, 3000, -3000), at(o, 3000, 3000), at(o, -3000, 3000)});
    const LurovResult r = runLurov(run);
    ASSERT_EQ(r.status, 0) << r.out;
    const std::vector<LL> written = writtenRoute(r);
    std::vector<double> legs;
    holdClear(densified(written, &legs), box, 99.0);
    std::string nodes;
    char b[80];
    for (const LL &p : written) {
        snprintf(b, sizeof b, "%.10f %.10f\n", p.lon, p.lat);
        nodes += b;
    }
    size_t ends = 0;
    for (const double d : ringDistances(nodes, box)) {
        if (d > 140.0)
            continue;
        EXPECT_GE(d, 99.0);
        EXPECT_LE(d, 110.0);
        ends++;
    }
    EXPECT_GE(ends, 12u); // 7 lines cross the widened box
    EXPECT_EQ(countOf(r.out, "crosses no-go zone"), 0u) << r.out;
    removeRunDir(r);
}

// The map fills each zone (holes left open) and outlines its margin,
// marks each detour waypoint and counts them in its title; with a
// margin of 0 there is no margin band.
TEST(NoGoZones, MapShowsZonesAndDetours)
{
    const LL o = MONTEREY;
    Zone holed = rectangle(o, -1000, -1000, 1000, 1000);
    holed.rings.push_back({at(o, -500, -500), at(o, -500, 500), at(o, 500, 500), at(o, 500, -500)});
    const std::string zones = geojsonFile({{holed, "Holed"}, {rectangle(o, -1000, 3000, 1000, 4000), "Far"}});
    for (const char *meters : {"100", "0"}) {
        SCOPED_TRACE(meters);
        const LurovResult r = runAvoid({at(o, -5000, 0), at(o, 5000, 0)}, {{"z.geojson", zones}},
                                       {"--svg", "--avoidMeters", meters});
        ASSERT_EQ(r.status, 0) << r.out;
        const std::string svg = fileEnding(r, ".svg");
        const size_t detours = countOf(fileEnding(r, ".gpx"), "<type>detour</type>");
        EXPECT_GT(detours, 0u);
        EXPECT_EQ(countOf(svg, "class=\"noGo\""), 2u);
        EXPECT_EQ(countOf(svg, "class=\"noGoMargin\""), std::string(meters) == "0" ? 0u : 2u);
        EXPECT_EQ(countOf(svg, "<path class=\"detour\""), detours);
        EXPECT_NE(svg.find(", " + std::to_string(detours) + " detour, "), std::string::npos);
        // The holed zone's path has its hole as a second subpath.
        const size_t at = svg.find("class=\"noGo\"");
        ASSERT_NE(at, std::string::npos);
        const std::string path = svg.substr(at, svg.find("/>", at) - at);
        EXPECT_EQ(countOf(path, "M"), 2u) << path;
        removeRunDir(r);
    }
}

// A zone no leg comes near changes no byte of the four plan files nor
// the GPX (the GeoJSON and the map show the zone).
TEST(NoGoZones, FarZoneChangesNoByte)
{
    const LL o = MONTEREY;
    const std::vector<LL> route = {at(o, -5000, 0), at(o, 5000, 0), at(o, 5000, 3000)};
    const LurovResult with = runAvoid(route, {{"z.geojson", geojsonFile({{rectangle(o, -1000, 1300, 1000, 2000), "far"}})}});
    const LurovResult without = runAvoid(route, {});
    ASSERT_EQ(with.status, 0) << with.out;
    ASSERT_EQ(without.status, 0);
    for (const auto &f : without.files) {
        const std::string ext = f.first.substr(f.first.rfind('.') + 1);
        if (ext == "cfg" || ext == "wpt" || ext == "pts" || ext == "csv" || ext == "gpx") {
            EXPECT_EQ(with.files.at(f.first), f.second) << f.first;
        }
    }
    removeRunDir(with);
    removeRunDir(without);
}

// Every refusal: its message, status 1, no file written.
TEST(NoGoZones, Refusals)
{
    const LL o = MONTEREY;
    const std::string square = geojsonFile({{rectangle(o, -1000, -1000, 1000, 1000), "Box"}});
    Zone holed = rectangle(o, -3000, -3000, 3000, 3000);
    holed.rings.push_back({at(o, -2000, -2000), at(o, -2000, 2000), at(o, 2000, 2000), at(o, 2000, -2000)});
    const std::string bowtie = "36.80 -121.90\n36.81 -121.89\n36.80 -121.89\n36.81 -121.90\n";
    struct Row {
        const char *what;
        std::vector<LL> route;
        std::vector<ZoneFile> files;
        std::vector<std::string> options;
        std::string message;
    } rows[] = {
        {"unreadable", {at(o, 0, 3000), at(o, 0, 5000)}, {}, {"--avoid", "missing.geojson"},
         "*** BAD NO-GO ZONE FILE missing.geojson: cannot be read: No such file or directory ***"},
        {"no polygon", {at(o, 0, 3000), at(o, 0, 5000)},
         {{"p.geojson", "{\"type\":\"Point\",\"coordinates\":[-121.9,36.8]}"}}, {},
         "*** BAD NO-GO ZONE FILE p.geojson: it holds no polygon ***"},
        {"two distinct vertices", {at(o, 0, 3000), at(o, 0, 5000)}, {{"two.txt", "36.80 -121.90\n36.81 -121.90\n36.80 -121.90\n"}},
         {}, "*** BAD NO-GO ZONE FILE two.txt: zone \"two.txt #1\": ring 1 has fewer than 3 distinct vertices ***"},
        {"a line of text that is no vertex", {at(o, 0, 3000), at(o, 0, 5000)},
         {{"bad.txt", "36.80 -121.90\nnorth of the pier\n36.81 -121.89\n"}}, {},
         "*** BAD NO-GO ZONE FILE bad.txt: line 2 is not a latitude and longitude ***"},
        {"three vertices on one meridian", {at(o, 0, 3000), at(o, 0, 5000)},
         {{"flat.txt", "36.80 -121.90\n36.81 -121.90\n36.82 -121.90\n"}}, {},
         "*** BAD NO-GO ZONE FILE flat.txt: zone \"flat.txt #1\": ring 1 encloses no area ***"},
        {"self-crossing", {at(o, 0, 3000), at(o, 0, 5000)}, {{"bow.txt", bowtie}}, {},
         "*** BAD NO-GO ZONE FILE bow.txt: zone \"bow.txt #1\": ring 1 crosses itself ***"},
        {"waypoint inside", {at(o, 0, 3000), o}, {{"z.geojson", square}}, {},
         "*** WAYPOINT IN A NO-GO ZONE: waypoint 2 at 36.8000 -121.9000 is within 100 m of zone \"Box\" (z.geojson) ***"},
        {"waypoint in the margin", {at(o, 0, 3000), at(o, 0, 1050)}, {{"z.geojson", square}}, {},
         "*** WAYPOINT IN A NO-GO ZONE: waypoint 2 at"},
        {"launch point inside", {at(o, 0, 1400), at(o, 0, 3000)}, {{"z.geojson", square}}, {},
         "*** WAYPOINT IN A NO-GO ZONE: launch waypoint 0 at"},
        // The first leg turns south-west round Box, so the launch point
        // lies north-east of waypoint 1, in Pier's margin; due north of
        // it, where the straight leg would put it, lies 200 m from Pier.
        {"launch point behind the first detour", {at(o, -900, 1300), at(o, -900, -3000)},
         {{"z.geojson", square}, {"p.geojson", geojsonFile({{rectangle(o, -700, 1650, -550, 1780), "Pier"}})}},
         {}, "*** WAYPOINT IN A NO-GO ZONE: launch waypoint 0 at"},
        {"waypoint in a hole", {o, at(o, 0, 5000)}, {{"h.geojson", geojsonFile({{holed, "Ring"}})}}, {},
         "*** NO WAY ROUND: the leg from waypoint 1 to waypoint 2 meets zone \"Ring\" (h.geojson)"},
        {"margin below 0", {at(o, 0, 3000), at(o, 0, 5000)}, {{"z.geojson", square}}, {"--avoidMeters", "-1"},
         "*** INVALID PARAMETER avoidMeters -1: it must be a number from 0 to 10000 meters ***"},
        {"margin above 10000", {at(o, 0, 3000), at(o, 0, 5000)}, {{"z.geojson", square}}, {"--avoidMeters", "10001"},
         "*** INVALID PARAMETER avoidMeters 10001: it must be a number from 0 to 10000 meters ***"},
        {"margin no number", {at(o, 0, 3000), at(o, 0, 5000)}, {{"z.geojson", square}}, {"--avoidMeters", "1e"},
         "*** INVALID PARAMETER avoidMeters 1e: it must be a number from 0 to 10000 meters ***"},
        {"margin without zones", {at(o, 0, 3000), at(o, 0, 5000)}, {}, {"--avoidMeters", "50"},
         "*** OPTION --avoidMeters APPLIES ONLY WITH --avoid ***"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        const LurovResult r = runAvoid(row.route, row.files, row.options);
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(r.out.find(row.message), std::string::npos) << r.out;
        size_t written = 0;
        for (const auto &f : r.files)
            written += f.first != "route.txt" && f.first.find('.') != std::string::npos &&
                       f.first.compare(0, 4, "2014") == 0;
        EXPECT_EQ(written, 0u);
        removeRunDir(r);
    }
    std::vector<std::string> many;
    for (int i = 0; i < 101; i++) {
        many.push_back("--avoid");
        many.push_back("z.geojson");
    }
    const LurovResult r = runAvoid({at(o, 0, 3000), at(o, 0, 5000)}, {{"z.geojson", square}}, many);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("*** INVALID PARAMETER avoid: it may be given at most 100 times, not 102 ***"),
              std::string::npos)
        << r.out;
}

} // namespace
