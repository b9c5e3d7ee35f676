// Survey areas (--area) end to end, held against tools that share no code
// with lurov: the clipping against ogrinfo's ST_Intersection in the
// gnomonic plane (the plane made by PROJ through gdaltransform), spacing,
// headings and great circles against GeographicLib's GeodSolve on the
// 6371 km sphere, the shore band against gmt's distances to the
// full-resolution shoreline (on the same sphere, without auxiliary
// latitudes), the area against GeographicLib's Planimeter.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "run_lurov.hpp"

namespace {

const double R = 6371000.0;
const std::string STEM = "2014_5_37.";
const std::string SPHERE = "-e 6371000 0";

struct LL {
    double lat;
    double lon;
};

struct XY {
    double x;
    double y;
};

void needTools(void)
{
    for (const char *tool : {"ogrinfo", "gdaltransform", "GeodSolve", "Planimeter", "gmt", "jq"})
        ASSERT_TRUE(haveTool(tool)) << tool << " is missing: run scripts/install-packages test";
}

void writeText(const std::string &path, const std::string &text)
{
    FILE *f = fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr) << path;
    fputs(text.c_str(), f);
    fclose(f);
}

// Runs cmd with text on its standard input (through a file: the text may
// be longer than a command line).
ToolResult pipeTool(const std::string &text, const std::string &cmd)
{
    const ScratchDir scratch("area-in");
    const std::string path = scratch.file("input");
    writeText(path, text);
    return runTool(cmd + " < " + ::quoted(path));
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

std::vector<LL> parseOutline(const std::string &text)
{
    std::vector<double> n = numbers(text);
    std::vector<LL> v;
    for (size_t i = 0; i + 1 < n.size(); i += 2)
        v.push_back({n[i], n[i + 1]});
    return v;
}

// The normalised mean of the vertices' unit vectors, as latitude and
// longitude: where the tests put the gnomonic plane.
LL centreOf(const std::vector<LL> &ring)
{
    double x = 0, y = 0, z = 0;
    for (const LL &p : ring) {
        const double f = p.lat * M_PI / 180, l = p.lon * M_PI / 180;
        x += cos(f) * cos(l);
        y += cos(f) * sin(l);
        z += sin(f);
    }
    return {atan2(z, hypot(x, y)) * 180 / M_PI, atan2(y, x) * 180 / M_PI};
}

// Plane coordinates of the points in PROJ's gnomonic projection at centre.
std::vector<XY> toPlane(const std::vector<LL> &pts, LL c)
{
    std::string in;
    char line[100];
    for (const LL &p : pts) {
        snprintf(line, sizeof line, "%.10f %.10f\n", p.lon, p.lat);
        in += line;
    }
    char srs[200];
    snprintf(srs, sizeof srs, "+proj=gnom +lat_0=%.12f +lon_0=%.12f +R=6371000", c.lat, c.lon);
    const ToolResult t = pipeTool(in, "gdaltransform -s_srs EPSG:4326 -t_srs " + ::quoted(srs) + " -output_xy");
    EXPECT_EQ(t.status, 0);
    const std::vector<double> n = numbers(t.out);
    std::vector<XY> out;
    for (size_t i = 0; i + 1 < n.size(); i += 2)
        out.push_back({n[i], n[i + 1]});
    EXPECT_EQ(out.size(), pts.size());
    return out;
}

// GeodSolve -i on the sphere for each pair: azimuth at the start,
// degrees, and distance, meters.
std::vector<std::pair<double, double>> inverse(const std::vector<std::pair<LL, LL>> &pairs)
{
    std::string in;
    char line[160];
    for (const auto &p : pairs) {
        snprintf(line, sizeof line, "%.10f %.10f %.10f %.10f\n", p.first.lat, p.first.lon, p.second.lat,
                 p.second.lon);
        in += line;
    }
    const ToolResult t = pipeTool(in, "GeodSolve -i " + SPHERE + " -p 9");
    EXPECT_EQ(t.status, 0);
    const std::vector<double> n = numbers(t.out);
    std::vector<std::pair<double, double>> out;
    for (size_t i = 0; i + 2 < n.size(); i += 3)
        out.push_back({n[i], n[i + 2]});
    EXPECT_EQ(out.size(), pairs.size());
    return out;
}

// Distance, meters, from p to the great circle through a and b, from
// GeodSolve's azimuths and distance by the spherical cross-track rule.
std::vector<double> crossTrack(const std::vector<std::array<LL, 3>> &rows)
{
    std::vector<std::pair<LL, LL>> pairs;
    for (const auto &r : rows) {
        pairs.push_back({r[1], r[2]});
        pairs.push_back({r[1], r[0]});
    }
    const auto inv = inverse(pairs);
    std::vector<double> out;
    for (size_t i = 0; i + 1 < inv.size(); i += 2) {
        const double dAz = (inv[i + 1].first - inv[i].first) * M_PI / 180;
        out.push_back(fabs(R * asin(sin(inv[i + 1].second / R) * sin(dAz))));
    }
    return out;
}

// The survey's segment ends from the GeoJSON of a run: its "waypoint"
// Points in travel order (the launch point left out).
std::vector<LL> surveyPoints(const std::string &geojson)
{
    static const std::regex point(
        "\"coordinates\": \\[(-?[0-9.]+), (-?[0-9.]+)\\]\\}, \"properties\": \\{[^}]*\"kind\": \"waypoint\"");
    std::vector<LL> v;
    for (std::sregex_iterator it(geojson.begin(), geojson.end(), point), end; it != end; ++it)
        v.push_back({std::stod((*it)[2]), std::stod((*it)[1])});
    return v;
}

LurovResult runArea(const std::string &outline, std::vector<std::string> options, bool shore = false)
{
    LurovRun run;
    run.shoreDistance = shore;
    run.args = {"--area", "--geojson", "--maxLegMeters", "1000000"};
    run.args.insert(run.args.end(), options.begin(), options.end());
    run.args.push_back("area.txt");
    run.inputFiles["area.txt"] = outline;
    return runLurov(run);
}

std::string lineWith(const std::string &out, const std::string &start)
{
    const size_t at = out.find("\n" + start);
    if (at == std::string::npos)
        return "";
    return out.substr(at + 1, out.find('\n', at + 1) - at - 1);
}

// WKT of a polygon of plane rings.
std::string polygonWkt(const std::vector<std::vector<XY>> &rings)
{
    std::string w = "POLYGON(";
    char buf[80];
    for (size_t r = 0; r < rings.size(); r++) {
        w += r == 0 ? "(" : ",(";
        for (size_t i = 0; i <= rings[r].size(); i++) {
            const XY &p = rings[r][i % rings[r].size()];
            snprintf(buf, sizeof buf, "%s%.4f %.4f", i == 0 ? "" : ",", p.x, p.y);
            w += buf;
        }
        w += ")";
    }
    return w + ")";
}

// Holds the run's segments (pairs of points, no run-in) against the
// intersection that ogrinfo computes in the gnomonic plane: every line of
// the survey, drawn long through its segments' ends, cut by the polygon;
// the pieces of at least `keep` meters must be exactly the segments of
// that line, ends within 5 cm, or (an end moved off a hole so that its
// position as written lies clear) up to `inward` meters inside the piece
// along the line.  Lines are told apart by their across position;
// returns the number of lines with two or more segments.
int holdAgainstOgr(const std::vector<std::vector<LL>> &rings, const std::vector<LL> &ends, double heading,
                   double spacing, double keep, double inward = 0.0)
{
    const LL c = centreOf(rings[0]);
    std::vector<std::vector<XY>> planeRings;
    for (const auto &r : rings)
        planeRings.push_back(toPlane(r, c));
    const std::vector<XY> e = toPlane(ends, c);
    const double h = heading * M_PI / 180;
    const double ax = sin(h), ay = cos(h);
    // Group segments by line: across position v = x ay - y ax, a new
    // line wherever v changes by more than 1 m.
    std::vector<std::pair<double, std::pair<XY, XY>>> byV;
    for (size_t i = 0; i + 1 < e.size(); i += 2) {
        XY a = e[i], b = e[i + 1];
        const double va = a.x * ay - a.y * ax, vb = b.x * ay - b.y * ax;
        EXPECT_NEAR(va, vb, 0.05) << "segment " << i / 2 << " does not run at the heading";
        if (a.x * ax + a.y * ay > b.x * ax + b.y * ay)
            std::swap(a, b);
        byV.push_back({va, {a, b}});
    }
    std::sort(byV.begin(), byV.end(), [](const auto &p, const auto &q) { return p.first < q.first; });
    std::map<long, std::vector<std::pair<XY, XY>>> lines;
    long lineId = -1;
    double v0 = -HUGE_VAL;
    for (const auto &s : byV) {
        if (s.first - v0 > 1.0) {
            lineId++;
            v0 = s.first;
        }
        lines[lineId].push_back(s.second);
    }
    (void)spacing;
    std::string csv = "id,WKT\n";
    char buf[200];
    for (const auto &l : lines) {
        const XY a = l.second.front().first;
        snprintf(buf, sizeof buf, "%ld,\"LINESTRING(%.4f %.4f,%.4f %.4f)\"\n", l.first, a.x - 3e6 * ax,
                 a.y - 3e6 * ay, a.x + 3e6 * ax, a.y + 3e6 * ay);
        csv += buf;
    }
    const ScratchDir scratch("area-ogr");
    const std::string dir = scratch.path();
    FILE *f = fopen((dir + "/lines.csv").c_str(), "w");
    fputs(csv.c_str(), f);
    fclose(f);
    const std::string sql = "SELECT id, ST_AsText(ST_Intersection(GEOMETRY, ST_GeomFromText('" +
                            polygonWkt(planeRings) + "'))) AS g FROM lines";
    const ToolResult t = runTool("ogrinfo -q " + dir + "/lines.csv -dialect SQLite -sql " + ::quoted(sql));
    EXPECT_EQ(t.status, 0);
    static const std::regex row("id \\(String\\) = (-?[0-9]+)\\s+g \\(String\\) = ([^\\n]*)");
    static const std::regex pair("(-?[0-9.e+-]+) (-?[0-9.e+-]+)");
    int doubled = 0;
    size_t seen = 0;
    for (std::sregex_iterator it(t.out.begin(), t.out.end(), row), end; it != end; ++it) {
        const long id = std::stol((*it)[1]);
        const std::string wkt = (*it)[2];
        // Pieces: each run of "x y" pairs between innermost parentheses.
        static const std::regex inner("\\(([^()]*)\\)");
        std::vector<std::pair<XY, XY>> pieces;
        for (std::sregex_iterator b(wkt.begin(), wkt.end(), inner), be; b != be; ++b) {
            const std::string body = (*b)[1];
            std::vector<XY> p;
            for (std::sregex_iterator q(body.begin(), body.end(), pair), qe; q != qe; ++q)
                p.push_back({std::stod((*q)[1]), std::stod((*q)[2])});
            if (p.size() < 2)
                continue;
            XY a = p.front(), b2 = p.back();
            if (a.x * ax + a.y * ay > b2.x * ax + b2.y * ay)
                std::swap(a, b2);
            if (hypot(b2.x - a.x, b2.y - a.y) >= keep + 0.5)
                pieces.push_back({a, b2});
        }
        std::sort(pieces.begin(), pieces.end(), [&](const auto &p, const auto &q) {
            return p.first.x * ax + p.first.y * ay < q.first.x * ax + q.first.y * ay;
        });
        std::vector<std::pair<XY, XY>> mine = lines[id];
        std::sort(mine.begin(), mine.end(), [&](const auto &p, const auto &q) {
            return p.first.x * ax + p.first.y * ay < q.first.x * ax + q.first.y * ay;
        });
        EXPECT_EQ(mine.size(), pieces.size()) << "line " << id << ": " << wkt;
        for (size_t i = 0; i < std::min(mine.size(), pieces.size()); i++) {
            // Along the line (w), inwards positive; across it (v).
            const auto w = [&](XY p) { return p.x * ax + p.y * ay; };
            const auto v = [&](XY p) { return p.x * ay - p.y * ax; };
            const double in0 = w(mine[i].first) - w(pieces[i].first);
            const double in1 = w(pieces[i].second) - w(mine[i].second);
            EXPECT_GE(in0, -0.05) << "line " << id;
            EXPECT_LE(in0, in0 > 0.05 ? inward : 0.05) << "line " << id;
            EXPECT_GE(in1, -0.05) << "line " << id;
            EXPECT_LE(in1, in1 > 0.05 ? inward : 0.05) << "line " << id;
            EXPECT_NEAR(v(mine[i].first), v(pieces[i].first), 0.05) << "line " << id;
            EXPECT_NEAR(v(mine[i].second), v(pieces[i].second), 0.05) << "line " << id;
        }
        doubled += mine.size() >= 2;
        seen++;
    }
    EXPECT_EQ(seen, lines.size());
    return doubled;
}

// Rectangle, U with a notch, an area across 180 and a sliver: every
// segment is the polygon's own cut of its line, and no segment runs
// outside; neighbouring lines lie the spacing apart on the sphere.
TEST(SurveyArea, LinesAreTheAreasCutOfEveryLine)
{
    needTools();
    const struct {
        const char *name;
        std::string outline;
        double heading;
        double spacing;
        int lines;      // expected number of lines with a segment
        int doubled;    // lines cut into two or more segments
    } rows[] = {
        // 0.1 degrees of longitude at 36.8 N is 8.90 km: 18 lines of 500 m.
        {"rectangle", "36.80 -122.10\n36.80 -122.00\n36.85 -122.00\n36.85 -122.10\n", 0, 500, 18, 0},
        // A U open to the north: E-W lines above its base cross both arms.
        {"U with a notch", "36.70 -122.30\n36.70 -122.20\n36.76 -122.20\n36.76 -122.22\n36.72 -122.22\n"
                           "36.72 -122.28\n36.76 -122.28\n36.76 -122.30\n",
         90, 400, 0, 0},
        {"across 180", "10.00 179.95\n10.00 -179.96\n10.06 -179.96\n10.05 179.95\n", 30, 600, 0, 0},
        // 12 km long, 60 m wide: one line along its middle.
        {"sliver", "30.0000 -140.0000\n30.0000 -139.8755\n30.00054 -139.8755\n30.00054 -140.0000\n", 90, 200, 1, 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        char h[32], s[32];
        snprintf(h, sizeof h, "%g", row.heading);
        snprintf(s, sizeof s, "%g", row.spacing);
        const LurovResult r = runArea(row.outline, {"--lineHeading", h, "--lineSpacing", s});
        ASSERT_EQ(r.status, 0) << r.out;
        const std::vector<LL> ends = surveyPoints(r.files.at(STEM + "geojson"));
        ASSERT_FALSE(ends.empty());
        ASSERT_EQ(ends.size() % 2, 0u);
        const std::vector<LL> ring = parseOutline(row.outline);
        const double keep = std::string(row.name) == "sliver" ? 0.0 : row.spacing;
        const int doubled = holdAgainstOgr({ring}, ends, row.heading, row.spacing, keep);
        if (std::string(row.name) == "U with a notch") {
            EXPECT_GE(doubled, 8) << "lines across the notch must be cut in two";
        } else {
            EXPECT_EQ(doubled, row.doubled);
        }
        if (row.lines > 0) {
            EXPECT_EQ(ends.size() / 2, static_cast<size_t>(row.lines));
        }
        if (std::string(row.name) == "sliver") {
            // Both long sides 30 m from the line, as GeodSolve measures.
            const auto d = crossTrack({{ring[0], ends[0], ends[1]}, {ring[2], ends[0], ends[1]}});
            EXPECT_NEAR(d[0], 30.0, 0.05);
            EXPECT_NEAR(d[1], 30.0, 0.05);
        }
        if (!HasFailure())
            removeRunDir(r);
    }
}

// A 90 km area at heading 37 in the open Pacific: the line through the
// centre has bearing 37 there; every pair of neighbouring lines (the last
// one, closer by design, apart) lies the spacing apart within 0.1 % at
// both ends of every segment; the two segments of one line lie on one
// great circle.
TEST(SurveyArea, SpacingAndHeadingOnTheSphere)
{
    needTools();
    // The first vertex is the corner that lies farthest out across lines
    // at 37 degrees, so the survey runs line by line from it.
    const std::string outline = "30.8 -140.5\n30.0 -140.5\n30.0 -139.6\n30.8 -139.6\n";
    const LurovResult r = runArea(outline, {"--lineHeading", "37", "--lineSpacing", "5000"});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::vector<LL> ends = surveyPoints(r.files.at(STEM + "geojson"));
    ASSERT_GE(ends.size(), 30u);
    const LL c = centreOf(parseOutline(outline));
    // Each segment against the next one flown (a neighbouring line).
    std::vector<std::array<LL, 3>> rows;
    for (size_t i = 0; i + 3 < ends.size() - 2; i += 2) {
        rows.push_back({ends[i], ends[i + 2], ends[i + 3]});
        rows.push_back({ends[i + 1], ends[i + 2], ends[i + 3]});
    }
    const std::vector<double> d = crossTrack(rows);
    for (size_t i = 0; i < d.size(); i++)
        EXPECT_NEAR(d[i], 5000.0, 5.0) << "segment " << i / 2;
    // The line nearest the centre: its bearing at the point nearest it.
    size_t nearest = 0;
    double best = HUGE_VAL;
    std::vector<std::array<LL, 3>> toCentre;
    for (size_t i = 0; i + 1 < ends.size(); i += 2)
        toCentre.push_back({c, ends[i], ends[i + 1]});
    const std::vector<double> dc = crossTrack(toCentre);
    for (size_t i = 0; i < dc.size(); i++)
        if (dc[i] < best) {
            best = dc[i];
            nearest = 2 * i;
        }
    EXPECT_LT(best, 2500.1);
    // Bearing at the foot of the centre on that line: walk from its end
    // along it by the along-track distance.
    const auto inv = inverse({{ends[nearest], ends[nearest + 1]}, {ends[nearest], c}});
    const double dAz = (inv[1].first - inv[0].first) * M_PI / 180;
    const double along = R * atan2(sin(inv[1].second / R) * cos(dAz), cos(inv[1].second / R));
    char cmd[200];
    snprintf(cmd, sizeof cmd, "echo '%.10f %.10f %.10f %.6f' | GeodSolve %s -p 9", ends[nearest].lat,
             ends[nearest].lon, inv[0].first, along, SPHERE.c_str());
    const std::vector<double> foot = numbers(runTool(cmd).out);
    ASSERT_EQ(foot.size(), 3u);
    // The bearing at the centre itself differs from the foot's by the
    // convergence over at most half a spacing: well under 0.05 degrees.
    double bearing = fmod(foot[2] + 360.0, 180.0);
    EXPECT_NEAR(bearing, 37.0, 0.05);
    if (!HasFailure())
        removeRunDir(r);
}

// An island inside the area, given as a hole of a GeoJSON or KML
// polygon: the lines stop at it on both sides, as ogrinfo cuts them.  A
// second polygon in the file is named in a warning and not surveyed.
TEST(SurveyArea, HoleCutsTheLines)
{
    needTools();
    const std::vector<LL> outer = parseOutline("30.00 -140.10\n30.00 -140.00\n30.06 -140.00\n30.06 -140.10\n");
    const std::vector<LL> hole = parseOutline("30.02 -140.07\n30.02 -140.03\n30.04 -140.05\n");
    const std::string geojson =
        "{\"type\": \"FeatureCollection\", \"features\": [\n"
        "{\"type\": \"Feature\", \"properties\": {}, \"geometry\": {\"type\": \"Polygon\", \"coordinates\": "
        "[[[-140.10, 30.00], [-140.00, 30.00], [-140.00, 30.06], [-140.10, 30.06], [-140.10, 30.00]], "
        "[[-140.07, 30.02], [-140.03, 30.02], [-140.05, 30.04], [-140.07, 30.02]]]}},\n"
        "{\"type\": \"Feature\", \"properties\": {}, \"geometry\": {\"type\": \"Polygon\", \"coordinates\": "
        "[[[-141.10, 30.00], [-141.00, 30.00], [-141.00, 30.06], [-141.10, 30.00]]]}}\n]}\n";
    const std::string kml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document>\n"
        "<Placemark><name>survey</name><Polygon><outerBoundaryIs><LinearRing><coordinates>\n"
        "-140.10,30.00 -140.00,30.00 -140.00,30.06 -140.10,30.06 -140.10,30.00\n"
        "</coordinates></LinearRing></outerBoundaryIs><innerBoundaryIs><LinearRing><coordinates>\n"
        "-140.07,30.02 -140.03,30.02 -140.05,30.04 -140.07,30.02\n"
        "</coordinates></LinearRing></innerBoundaryIs></Polygon></Placemark>\n"
        "<Placemark><name>other</name><Polygon><outerBoundaryIs><LinearRing><coordinates>\n"
        "-141.10,30.00 -141.00,30.00 -141.00,30.06 -141.10,30.00\n"
        "</coordinates></LinearRing></outerBoundaryIs></Polygon></Placemark>\n</Document></kml>\n";
    for (const auto &file : {std::make_pair(std::string("area.geojson"), geojson),
                             std::make_pair(std::string("area.kml"), kml)}) {
        SCOPED_TRACE(file.first);
        LurovRun run;
        run.args = {"--area", "--geojson", "--maxLegMeters", "1000000", "--lineSpacing", "300", "--lineHeading", "0",
                    file.first};
        run.inputFiles[file.first] = file.second;
        const LurovResult r = runLurov(run);
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find("*** WARNING: " + file.first +
                             " holds 2 polygons: the first is the survey area, the others are not surveyed\n"),
                  std::string::npos)
            << r.out;
        const std::vector<LL> ends = surveyPoints(r.files.at(STEM + "geojson"));
        // An end at the hole moves at most 30 m off it (see surveyArea.hpp).
        EXPECT_GE(holdAgainstOgr({outer, hole}, ends, 0.0, 300.0, 300.0, 30.0), 10);
        if (!HasFailure())
            removeRunDir(r);
    }
}

// Along the coast of Santa Cruz: every segment end that is not on the
// outline lies at least 500 m from the shoreline, and so does its position
// as written, and no point of any segment (nor of its run-in) comes closer
// than 500 m or onto land, as gmt measures on the same sphere.
TEST(SurveyArea, LinesStopShoreMetersOffTheCoast)
{
    needTools();
    const std::string outline = "36.90 -122.06\n36.90 -121.94\n36.98 -121.94\n36.98 -122.06\n";
    const std::string gmtSphere = " -fg --PROJ_ELLIPSOID=6371000 --PROJ_AUX_LATITUDE=none --GMT_HISTORY=false";
    const ScratchDir scratch("area-gmt");
    const std::string dir = scratch.path();
    runTool("cd " + dir + " && gmt coast -R-122.10/-121.90/36.86/37.02 -Df -W -M --GMT_HISTORY=false > " + dir + "/shore.txt");
    for (const char *runIn : {"0", "300"}) {
        SCOPED_TRACE(std::string("runIn ") + runIn);
        const LurovResult r = runArea(outline, {"--lineHeading", "0", "--lineSpacing", "400", "--runIn", runIn}, true);
        ASSERT_EQ(r.status, 0) << r.out;
        const std::vector<LL> ends = surveyPoints(r.files.at(STEM + "geojson"));
        ASSERT_GE(ends.size(), 40u);
        // Ends and points every 20 m along each segment (GeodSolve).
        std::string endText;
        std::string direct;
        const auto inv = [&] {
            std::vector<std::pair<LL, LL>> pairs;
            for (size_t i = 0; i + 1 < ends.size(); i += 2)
                pairs.push_back({ends[i], ends[i + 1]});
            return inverse(pairs);
        }();
        char buf[160];
        for (size_t i = 0; i + 1 < ends.size(); i += 2) {
            for (const LL &e : {ends[i], ends[i + 1]}) {
                // Ends on the outline's south edge or east/west edges are
                // cut by the area, not by the shore.
                if (fabs(e.lat - 36.90) > 1e-4 && fabs(e.lon + 122.06) > 1e-4 && fabs(e.lon + 121.94) > 1e-4 &&
                    fabs(e.lat - 36.98) > 1e-4) {
                    snprintf(buf, sizeof buf, "%.7f %.7f\n", e.lon, e.lat);
                    endText += buf;
                }
            }
            const auto &g = inv[i / 2];
            for (double s = 0; s <= g.second; s += 20) {
                snprintf(buf, sizeof buf, "%.10f %.10f %.10f %.3f\n", ends[i].lat, ends[i].lon, g.first, s);
                direct += buf;
            }
        }
        ASSERT_FALSE(endText.empty()) << "no segment is cut by the shore band";
        writeText(dir + "/ends.txt", endText);
        writeText(dir + "/direct.txt", direct);
        // The same ends as the .wpt writes them (4 decimals).
        std::string writtenText;
        {
            const std::string wpt = r.files.at(STEM + "wpt");
            static const std::regex row("N(-?[0-9.]+),(-?[0-9.]+),");
            for (std::sregex_iterator it(wpt.begin(), wpt.end(), row), end; it != end; ++it) {
                const double lat = std::stod((*it)[1]), lon = std::stod((*it)[2]);
                for (const LL &e : ends)
                    if (fabs(e.lat - lat) < 0.00006 && fabs(e.lon - lon) < 0.00006 && fabs(e.lat - 36.90) > 1e-4 &&
                        fabs(e.lon + 122.06) > 1e-4 && fabs(e.lon + 121.94) > 1e-4 && fabs(e.lat - 36.98) > 1e-4) {
                        snprintf(buf, sizeof buf, "%.4f %.4f\n", lon, lat);
                        writtenText += buf;
                        break;
                    }
            }
        }
        writeText(dir + "/written.txt", writtenText);
        const ToolResult d = runTool("cd " + dir + " && gmt mapproject " + dir + "/ends.txt -L" + dir + "/shore.txt+ue" + gmtSphere);
        ASSERT_EQ(d.status, 0);
        const std::vector<double> n = numbers(d.out);
        // An end cut by the band lies at least 500 m off the shore and less
        // than 501 m, or up to 30 m farther where it moved so that its
        // position as written keeps out of the band.  (With a run-in, an end
        // on the outline may lie farther out.)
        int cut = 0;
        for (size_t i = 2; i < n.size(); i += 5) {
            const double meters = n[i];
            EXPECT_GE(meters, 500.0);
            if (meters <= 531.0)
                cut++;
            else
                EXPECT_NE(std::string(runIn), "0") << meters;
        }
        EXPECT_GE(cut, 20);
        const ToolResult w = runTool("cd " + dir + " && gmt mapproject " + dir + "/written.txt -L" + dir +
                                     "/shore.txt+ue" + gmtSphere);
        const std::vector<double> nw = numbers(w.out);
        EXPECT_GE(nw.size(), 5u * 20) << w.out;
        for (size_t i = 2; i < nw.size(); i += 5)
            EXPECT_GE(nw[i], 500.0) << "an end as written within the shore band";
        // Points along the segments: none within 499.99 m of the shore,
        // none on land.
        const ToolResult along = runTool("cd " + dir + " && GeodSolve " + SPHERE + " < " + dir + "/direct.txt" +
                                         " -p 9 | awk '{print $2, $1}' > " + dir + "/along.txt && gmt select " +
                                         dir + "/along.txt -L" + dir + "/shore.txt+d499.99e" + gmtSphere +
                                         " | wc -l && gmt select " + dir + "/along.txt -Df -Nk/s -fg --GMT_HISTORY=false | wc -l && wc -l < " +
                                         dir + "/along.txt");
        const std::vector<double> counts = numbers(along.out);
        ASSERT_EQ(counts.size(), 3u) << along.out;
        EXPECT_EQ(counts[0], 0.0) << "points of the survey lines within 500 m of the shore";
        EXPECT_EQ(counts[1], counts[2]) << "points of the survey lines on land";
        if (!HasFailure())
            removeRunDir(r);
    }
}

// The --check summary of the rectangle: its area as Planimeter measures
// it on the sphere, its 18 lines, full coverage, and the length of its
// lines and transits from GeodSolve.
TEST(SurveyArea, CheckSummary)
{
    needTools();
    const std::string outline = "36.80 -122.10\n36.80 -122.00\n36.85 -122.00\n36.85 -122.10\n";
    LurovRun run;
    run.args = {"--check", "--area", "--lineSpacing", "500", "--lineHeading", "0", "area.txt"};
    run.inputFiles["area.txt"] = outline;
    const LurovResult r = runLurov(run);
    ASSERT_EQ(r.status, 0) << r.out;
    const ToolResult p = pipeTool(outline, "Planimeter " + SPHERE + " -p 6");
    const std::vector<double> pa = numbers(p.out);
    ASSERT_EQ(pa.size(), 3u);
    char want[200];
    snprintf(want, sizeof want, "Survey area: %.3f square km, outline of 4 vertices and 0 holes", fabs(pa[2]) / 1e6);
    EXPECT_EQ(lineWith(r.out, "Survey area:"), want);
    EXPECT_EQ(lineWith(r.out, "Line heading:"), "Line heading: 0 degrees (given)");
    EXPECT_EQ(lineWith(r.out, "Line spacing:"), "Line spacing: 500 m");
    EXPECT_EQ(lineWith(r.out, "Survey lines:"), "Survey lines: 18 lines, 18 segments, 0 dropped as shorter than 500 m");
    EXPECT_EQ(lineWith(r.out, "Coverage:"),
              "Coverage: 100.0 % of the area outside the shore band lies within 250 m of a line");
    EXPECT_TRUE(r.files.empty());
    // The lengths from the plan of the same area.
    const LurovResult plan = runArea(outline, {"--lineSpacing", "500", "--lineHeading", "0"});
    ASSERT_EQ(plan.status, 0);
    const std::vector<LL> ends = surveyPoints(plan.files.at(STEM + "geojson"));
    std::vector<std::pair<LL, LL>> legs;
    for (size_t i = 0; i + 1 < ends.size(); i++)
        legs.push_back({ends[i], ends[i + 1]});
    const auto inv = inverse(legs);
    double lines = 0, transits = 0;
    for (size_t i = 0; i < inv.size(); i++)
        (i % 2 == 0 ? lines : transits) += inv[i].second;
    snprintf(want, sizeof want, "Length: survey lines %.1f m, transits %.1f m", lines, transits);
    EXPECT_EQ(lineWith(r.out, "Length:"), want);
    // The GeoJSON holds the outline, closed, as a feature of kind area.
    const ToolResult j = pipeTool(plan.files.at(STEM + "geojson"),
                                 "jq -r '.features[] | select(.properties.kind == \"area\") | "
                                 ".geometry.coordinates[0][] | \"\\(.[1]) \\(.[0])\"'");
    const std::vector<double> got = numbers(j.out);
    const std::vector<double> ring = numbers(outline + "36.80 -122.10\n");
    ASSERT_EQ(got.size(), ring.size()) << j.out;
    for (size_t i = 0; i < got.size(); i++)
        EXPECT_NEAR(got[i], ring[i], 1e-7);
    if (!HasFailure()) {
        removeRunDir(r);
        removeRunDir(plan);
    }
}

// Bad areas and bad options: status 1, the message, no file.
TEST(SurveyArea, Refusals)
{
    const struct {
        const char *name;
        std::string outline;
        std::vector<std::string> options;
        std::string message; // a line of the console
    } rows[] = {
        {"two vertices", "36.8 -122.1\n36.9 -122.1\n", {"--lineSpacing", "100"},
         "*** BAD SURVEY AREA area.txt: fewer than 3 distinct vertices ***"},
        {"a repeated vertex", "36.8 -122.1\n36.9 -122.1\n36.9 -122.1\n36.8 -122.1\n", {"--lineSpacing", "100"},
         "*** BAD SURVEY AREA area.txt: fewer than 3 distinct vertices ***"},
        {"bow tie", "36.8 -122.1\n36.9 -122.0\n36.9 -122.1\n36.8 -122.0\n", {"--lineSpacing", "100"},
         "*** BAD SURVEY AREA area.txt: the outline crosses itself ***"},
        {"on one meridian", "36.8 -122.1\n36.9 -122.1\n36.85 -122.1\n", {"--lineSpacing", "100"},
         "*** BAD SURVEY AREA area.txt: the outline encloses no area ***"},
        // 10 degrees of latitude: 1112 km.
        {"too wide", "30 -140\n40 -140\n35 -140.5\n", {"--lineSpacing", "1000"},
         "*** BAD SURVEY AREA area.txt: the area is 1112 km across, more than 1000 km ***"},
        // 1 degree of latitude at spacing 1 m: 111195 lines of one segment each.
        {"too many segments", "30 -140\n31 -140\n31 -139.99\n30 -139.99\n", {"--lineSpacing", "1", "--lineHeading", "90"},
         "*** BAD SURVEY AREA area.txt: a line spacing of 1 m would give 111195 segments, more than 100000 ***"},
        // Salinas valley, 15 km inland.
        {"on land", "36.60 -121.60\n36.60 -121.55\n36.65 -121.55\n36.65 -121.60\n", {"--lineSpacing", "500"},
         "*** BAD SURVEY AREA area.txt: nothing to survey: no segment of at least 500 m lies inside the area at sea "
         "and at least 500 m off the shore ***"},
        {"no spacing", "30 -140\n30.1 -140\n30.1 -139.9\n", {},
         "*** --area NEEDS EITHER --lineSpacing OR --swathMeters (WITH --overlap), NOT NEITHER ***"},
        {"both spacings", "30 -140\n30.1 -140\n30.1 -139.9\n", {"--lineSpacing", "100", "--swathMeters", "200"},
         "*** --area NEEDS EITHER --lineSpacing OR --swathMeters (WITH --overlap), NOT BOTH ***"},
        {"overlap alone", "30 -140\n30.1 -140\n30.1 -139.9\n", {"--lineSpacing", "100", "--overlap", "20"},
         "*** OPTION --overlap APPLIES ONLY WITH --swathMeters OR --swathAngle ***"},
        {"spacing 0", "30 -140\n30.1 -140\n30.1 -139.9\n", {"--lineSpacing", "0"},
         "*** INVALID PARAMETER lineSpacing 0: it must be a number from 1 to 100000 meters ***"},
        {"spacing below 1 m", "30 -140\n30.1 -140\n30.1 -139.9\n", {"--lineSpacing", "0.5"},
         "*** INVALID PARAMETER lineSpacing 0.5: it must be a number from 1 to 100000 meters ***"},
        {"spacing text", "30 -140\n30.1 -140\n30.1 -139.9\n", {"--lineSpacing", "wide"},
         "*** INVALID PARAMETER lineSpacing wide: it must be a number from 1 to 100000 meters ***"},
        {"overlap 100", "30 -140\n30.1 -140\n30.1 -139.9\n", {"--swathMeters", "100", "--overlap", "100"},
         "*** INVALID PARAMETER overlap 100: it must be a number from 0 to 99 percent ***"},
        {"heading 361", "30 -140\n30.1 -140\n30.1 -139.9\n", {"--lineSpacing", "100", "--lineHeading", "361"},
         "*** INVALID PARAMETER lineHeading 361: it must be a number from 0 to 360 degrees ***"},
        {"heading negative", "30 -140\n30.1 -140\n30.1 -139.9\n", {"--lineSpacing", "100", "--lineHeading", "-1"},
         "*** INVALID PARAMETER lineHeading -1: it must be a number from 0 to 360 degrees ***"},
        {"heading nan", "30 -140\n30.1 -140\n30.1 -139.9\n", {"--lineSpacing", "100", "--lineHeading", "nan"},
         "*** INVALID PARAMETER lineHeading nan: it must be a number from 0 to 360 degrees ***"},
        // 2 m of swath with 60 % overlap: 0.8 m between lines.
        {"swath spacing below 1 m", "30 -140\n30.1 -140\n30.1 -139.9\n", {"--swathMeters", "2", "--overlap", "60"},
         "*** INVALID PARAMETER lineSpacing 0.8: --swathMeters 2 with --overlap 60 gives it, and it must be a number "
         "from 1 to 100000 meters ***"},
        {"run-in negative", "30 -140\n30.1 -140\n30.1 -139.9\n", {"--lineSpacing", "100", "--runIn", "-5"},
         "*** INVALID PARAMETER runIn -5: it must be a number from 0 to 10000 meters ***"},
        {"cross spacing 0", "30 -140\n30.1 -140\n30.1 -139.9\n", {"--lineSpacing", "100", "--crossSpacing", "0"},
         "*** INVALID PARAMETER crossSpacing 0: it must be a number from 1 to 100000 meters ***"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        LurovRun run;
        run.shoreDistance = true;
        run.args = {"--area"};
        run.args.insert(run.args.end(), row.options.begin(), row.options.end());
        run.args.push_back("area.txt");
        run.inputFiles["area.txt"] = row.outline;
        const LurovResult r = runLurov(run);
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(r.out.find("\n" + row.message + "\n"), std::string::npos) << r.out;
        EXPECT_TRUE(r.files.empty());
        if (!HasFailure())
            removeRunDir(r);
    }
    // The area options need --area.
    LurovRun run;
    run.args = {"--lineSpacing", "100", "route.txt"};
    run.inputFiles["route.txt"] = "36.8 -122.1\n36.9 -122.1\n";
    const LurovResult r = runLurov(run);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("\n*** OPTION --lineSpacing APPLIES ONLY WITH --area ***\n"), std::string::npos) << r.out;
    EXPECT_TRUE(r.files.empty());
    if (!HasFailure())
        removeRunDir(r);
}

// The automatic heading against every whole degree tried by hand: the
// shortest mission time as --check prints it (the .csv's total, lines and
// transits as routed), ties to the smaller heading.  An L-shaped area,
// where the time changes with the heading.
TEST(SurveyArea, AutomaticHeadingIsTheBestOfEveryDegree)
{
    const std::string outline = "30.00 -140.00\n30.00 -139.94\n30.02 -139.94\n30.02 -139.98\n30.05 -139.98\n"
                                "30.05 -140.00\n";
    LurovRun run;
    // Open sea: no shoreline data is read, to keep the 181 runs short.
    run.args = {"--check", "--coastline", "none.nc", "--area", "--swathMeters", "500", "--overlap", "20", "area.txt"};
    run.inputFiles["area.txt"] = outline;
    // Every heading in one shell: the mission times.
    run.shellPrefix = "for h in $(seq 0 179); do env -u LD_PRELOAD \"$0\" --shoreMeters 0 --check --coastline none.nc "
                      "--area --swathMeters 500 --overlap 20 --lineHeading $h area.txt | "
                      "grep -E '^Mission time' | tr '\\n' ' '; echo; done > all.txt;";
    const LurovResult r = runLurov(run);
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string all = readFile(r.dir + "/all.txt");
    static const std::regex row("Mission time ([0-9.]+) seconds");
    std::vector<double> seconds;
    for (std::sregex_iterator it(all.begin(), all.end(), row), end; it != end; ++it)
        seconds.push_back(std::stod((*it)[1]));
    ASSERT_EQ(seconds.size(), 180u) << all;
    int best = 0;
    for (int h = 1; h < 180; h++)
        if (seconds[h] < seconds[best])
            best = h;
    const std::string heading = lineWith(r.out, "Line heading:");
    EXPECT_EQ(heading.substr(0, heading.find(" (")), "Line heading: " + std::to_string(best) + " degrees") << r.out;
    EXPECT_NE(heading.find("(automatic: shortest mission time"), std::string::npos) << heading;
    char time[64];
    snprintf(time, sizeof time, "Mission time %.1f seconds", seconds[best]);
    EXPECT_NE(r.out.find(time), std::string::npos) << r.out;
    if (!HasFailure())
        removeRunDir(r);
}

} // namespace

namespace {

// The README's area example: its command ends its report with the lines
// the README shows.
TEST(SurveyArea, ReadmeExampleHolds)
{
    const std::string readme = readFile(std::string(LUROV_SOURCE_DIR) + "/README.md");
    const size_t section = readme.find("\n## Surveying an area\n");
    ASSERT_NE(section, std::string::npos);
    const size_t cmdAt = readme.find("```sh\n./build/lurov ", section);
    ASSERT_NE(cmdAt, std::string::npos);
    const size_t cmdEnd = readme.find('\n', cmdAt + 6);
    const std::string command = readme.substr(cmdAt + 6 + 14, cmdEnd - cmdAt - 6 - 14);
    const size_t textAt = readme.find("```text\n", cmdEnd);
    ASSERT_NE(textAt, std::string::npos);
    const std::string shown = readme.substr(textAt + 8, readme.find("```\n", textAt + 8) - textAt - 8);
    LurovRun run;
    run.shoreDistance = true;
    std::istringstream words(command);
    for (std::string w; words >> w;)
        run.args.push_back(w.rfind("examples/", 0) == 0 ? std::string(LUROV_SOURCE_DIR) + "/" + w : w);
    const LurovResult r = runLurov(run);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("\n" + shown + "Check only: no file written\n"), std::string::npos) << r.out;
    if (!HasFailure())
        removeRunDir(r);
}

} // namespace

namespace {

// Cross lines follow the main lines at the heading plus 90 degrees, cut
// by the area like them; a run-in moves every end 100 m outwards along
// its own great circle (open sea: nothing shortens it).
TEST(SurveyArea, CrossLinesAndRunIn)
{
    needTools();
    const std::string outline = "36.80 -122.10\n36.80 -122.00\n36.85 -122.00\n36.85 -122.10\n";
    const LurovResult plain = runArea(outline, {"--lineSpacing", "500", "--lineHeading", "0", "--crossSpacing", "2000"});
    const LurovResult runIn =
        runArea(outline, {"--lineSpacing", "500", "--lineHeading", "0", "--crossSpacing", "2000", "--runIn", "100"});
    ASSERT_EQ(plain.status, 0) << plain.out;
    ASSERT_EQ(runIn.status, 0) << runIn.out;
    const std::vector<LL> ends = surveyPoints(plain.files.at(STEM + "geojson"));
    const std::vector<LL> longer = surveyPoints(runIn.files.at(STEM + "geojson"));
    // 18 main segments, then 3 cross lines over the 5.56 km north to south.
    ASSERT_EQ(ends.size(), 2u * (18 + 3));
    ASSERT_EQ(longer.size(), ends.size());
    const std::vector<LL> main(ends.begin(), ends.begin() + 36);
    const std::vector<LL> crossing(ends.begin() + 36, ends.end());
    const std::vector<LL> ring = parseOutline(outline);
    EXPECT_EQ(holdAgainstOgr({ring}, main, 0.0, 500.0, 500.0), 0);
    EXPECT_EQ(holdAgainstOgr({ring}, crossing, 90.0, 2000.0, 500.0), 0);
    // Each end with the run-in: 100 m from the plain end, on the plain
    // segment's great circle, outside the plain segment.
    std::vector<std::pair<LL, LL>> moved;
    std::vector<std::array<LL, 3>> onLine;
    for (size_t i = 0; i + 1 < ends.size(); i += 2) {
        moved.push_back({ends[i], longer[i]});
        moved.push_back({ends[i + 1], longer[i + 1]});
        onLine.push_back({longer[i], ends[i], ends[i + 1]});
        onLine.push_back({longer[i + 1], ends[i], ends[i + 1]});
    }
    const auto d = inverse(moved);
    for (size_t i = 0; i < d.size(); i++)
        EXPECT_NEAR(d[i].second, 100.0, 0.02) << "end " << i;
    std::vector<std::pair<LL, LL>> lengths;
    for (size_t i = 0; i + 1 < ends.size(); i += 2) {
        lengths.push_back({ends[i], ends[i + 1]});
        lengths.push_back({longer[i], longer[i + 1]});
    }
    const auto len = inverse(lengths);
    for (size_t i = 0; i + 1 < len.size(); i += 2)
        EXPECT_NEAR(len[i + 1].second - len[i].second, 200.0, 0.02) << "segment " << i / 2;
    const auto off = crossTrack(onLine);
    for (size_t i = 0; i < off.size(); i++)
        EXPECT_NEAR(off[i], 0.0, 0.02) << "end " << i;
    LurovRun run;
    run.args = {"--check", "--area", "--lineSpacing", "500", "--lineHeading", "0", "--crossSpacing", "2000", "area.txt"};
    run.inputFiles["area.txt"] = outline;
    const LurovResult check = runLurov(run);
    EXPECT_EQ(lineWith(check.out, "Cross lines:"),
              "Cross lines: 3 lines 2000 m apart at 90 degrees, 3 segments, 0 dropped as shorter than 500 m");
    if (!HasFailure()) {
        removeRunDir(plain);
        removeRunDir(runIn);
        removeRunDir(check);
    }
}

} // namespace

namespace {

// The outline as text, as CSV under a header, as a GPX route and as a GPX
// track: the same survey, to the byte.
TEST(SurveyArea, OutlineFormsGiveTheSameSurvey)
{
    const struct {
        const char *name;
        std::string bytes;
    } rows[] = {
        {"area.txt", "36.80 -122.10\n36.80 -122.00\n36.85 -122.00\n36.85 -122.10\n"},
        {"area.csv", "name,lat,lon\na,36.80,-122.10\nb,36.80,-122.00\nc,36.85,-122.00\nd,36.85,-122.10\ne,36.80,-122.10\n"},
        {"route.gpx", "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" xmlns=\"http://www.topografix.com/GPX/1/1\"><rte>"
                      "<rtept lat=\"36.80\" lon=\"-122.10\"/><rtept lat=\"36.80\" lon=\"-122.00\"/>"
                      "<rtept lat=\"36.85\" lon=\"-122.00\"/><rtept lat=\"36.85\" lon=\"-122.10\"/></rte></gpx>\n"},
        {"track.gpx", "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><trkseg>"
                      "<trkpt lat=\"36.80\" lon=\"-122.10\"/><trkpt lat=\"36.80\" lon=\"-122.00\"/>"
                      "<trkpt lat=\"36.85\" lon=\"-122.00\"/><trkpt lat=\"36.85\" lon=\"-122.10\"/>"
                      "<trkpt lat=\"36.80\" lon=\"-122.10\"/></trkseg></trk></gpx>\n"},
    };
    std::string first;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        LurovRun run;
        run.args = {"--area", "--lineSpacing", "500", row.name};
        run.inputFiles[row.name] = row.bytes;
        const LurovResult r = runLurov(run);
        ASSERT_EQ(r.status, 0) << r.out;
        const std::string wpt = r.files.at(STEM + "wpt");
        if (first.empty())
            first = wpt;
        EXPECT_EQ(wpt, first);
        if (!HasFailure())
            removeRunDir(r);
    }
}

} // namespace

namespace {

// Seconds a run of lurov may take in the tests below: generous for the
// sanitizer build on a busy machine.  Each took tens of seconds or minutes
// when outlines were compared vertex pair by vertex pair, checked by GEOS's
// noding (whose boxes of a star's long thin edges all overlap), or laid out
// at every heading before their length was looked at.
#ifdef __SANITIZE_ADDRESS__
const double FAST_SECONDS = 60.0; // the sanitizer build is unoptimised and checks every access
#else
const double FAST_SECONDS = 10.0;
#endif

struct TimedResult {
    LurovResult result;
    double seconds;
};

TimedResult timedRun(const LurovRun &run)
{
    const auto t0 = std::chrono::steady_clock::now();
    LurovResult r = runLurov(run);
    return {r, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count()};
}

// The point `meters` from (lat, lon) along the great circle that starts at
// bearing `bearing` degrees, on the 6371 km sphere.
LL destination(double lat, double lon, double bearing, double meters)
{
    const double f1 = lat * M_PI / 180, l1 = lon * M_PI / 180, t = bearing * M_PI / 180, d = meters / R;
    const double f2 = asin(sin(f1) * cos(d) + cos(f1) * sin(d) * cos(t));
    const double l2 = l1 + atan2(sin(t) * sin(d) * cos(f1), cos(d) - sin(f1) * sin(f2));
    return {f2 * 180 / M_PI, l2 * 180 / M_PI};
}

// n vertices around (30 N, 140 W) at bearings 360 i / n degrees, vertex i
// radius(i) meters from it.
std::vector<LL> aroundCentre(int n, double (*radius)(int))
{
    std::vector<LL> v;
    for (int i = 0; i < n; i++)
        v.push_back(destination(30.0, -140.0, 360.0 * i / n, radius(i)));
    return v;
}

std::string outlineText(const std::vector<LL> &v)
{
    std::string text;
    char line[64];
    for (const LL &p : v) {
        snprintf(line, sizeof line, "%.7f %.7f\n", p.lat, p.lon);
        text += line;
    }
    return text;
}

// A GeoJSON polygon of the rings, each closed.
std::string polygonGeoJson(const std::vector<std::vector<LL>> &rings)
{
    std::string g = "{\"type\": \"Polygon\", \"coordinates\": [";
    char point[64];
    for (size_t r = 0; r < rings.size(); r++) {
        g += r == 0 ? "[" : ", [";
        for (size_t i = 0; i <= rings[r].size(); i++) {
            const LL &p = rings[r][i % rings[r].size()];
            snprintf(point, sizeof point, "%s[%.7f, %.7f]", i == 0 ? "" : ", ", p.lon, p.lat);
            g += point;
        }
        g += "]";
    }
    return g + "]}\n";
}

// The area of the rings, square km, as Planimeter measures them on the
// sphere: the outer ring less the holes.
double planimeterKm2(const std::vector<std::vector<LL>> &rings)
{
    double km2 = 0;
    for (size_t r = 0; r < rings.size(); r++) {
        const ToolResult t = pipeTool(outlineText(rings[r]), "Planimeter " + SPHERE + " -p 6");
        const std::vector<double> n = numbers(t.out);
        EXPECT_EQ(n.size(), 3u) << t.out;
        if (n.size() == 3)
            km2 += (r == 0 ? 1 : -1) * fabs(n[2]) / 1e6;
    }
    return km2;
}

double circle600km(int) { return 600000.0; }
double star(int i) { return i % 2 == 0 ? 20000.0 : 10000.0; }

// Outlines of 100,000 vertices, checked in n log n: a circle 1200 km
// across is refused as too wide; a star (its edges 10 km long and, at
// the inner vertices, 0.6 m apart) has its area (about n/2 sin(2 pi/n) x
// 20 km x 10 km = 628 square km, measured by Planimeter), with and
// without a hole; an outline whose vertices crowd along one side, the
// last one 950 km away (farther than 500 km from the centre, where
// vertices had to be compared pair by pair), is not too wide.
TEST(SurveyArea, LargeOutlinesCheckedFast)
{
    needTools();
    const std::vector<LL> circle = aroundCentre(100000, circle600km);
    const std::vector<LL> starRing = aroundCentre(100000, star);
    const std::vector<LL> hole = {destination(30.0, -140.0, 45, 1414.2), destination(30.0, -140.0, 135, 1414.2),
                                  destination(30.0, -140.0, 225, 1414.2), destination(30.0, -140.0, 315, 1414.2)};
    std::vector<LL> crowded;
    for (int i = 0; i < 99999; i++)
        crowded.push_back(destination(30.0, -140.0, 0, 150000.0 * i / 99998));
    crowded.push_back(destination(30.0, -140.0, 90, 950000.0));
    const struct {
        const char *name;
        std::string file;
        std::string bytes;
        std::vector<std::string> options;
        std::string line; // a line of the console; empty: a Survey area line of `rings`
        std::vector<std::vector<LL>> rings;
    } rows[] = {
        {"a circle 1200 km across", "area.txt", outlineText(circle), {"--lineSpacing", "1000"},
         "*** BAD SURVEY AREA area.txt: the area is 1200 km across, more than 1000 km ***", {}},
        {"a star", "area.txt", outlineText(starRing), {"--lineSpacing", "10000", "--lineHeading", "0"}, "",
         {starRing}},
        {"a star with a hole", "area.geojson", polygonGeoJson({starRing, hole}),
         {"--lineSpacing", "10000", "--lineHeading", "0"}, "", {starRing, hole}},
        {"vertices crowded along one side", "area.txt", outlineText(crowded), {"--lineSpacing", "50000"}, "",
         {crowded}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        LurovRun run;
        run.args = {"--check", "--area"};
        run.args.insert(run.args.end(), row.options.begin(), row.options.end());
        run.args.push_back(row.file);
        run.inputFiles[row.file] = row.bytes;
        const TimedResult t = timedRun(run);
        EXPECT_LT(t.seconds, FAST_SECONDS);
        if (!row.line.empty()) {
            EXPECT_EQ(t.result.status, 1);
            EXPECT_NE(t.result.out.find("\n" + row.line + "\n"), std::string::npos) << t.result.out;
        } else {
            EXPECT_EQ(t.result.status, 0) << t.result.out;
            const std::string line = lineWith(t.result.out, "Survey area:");
            double km2 = 0;
            int vertices = 0, holes = 0;
            if (sscanf(line.c_str(), "Survey area: %lf square km, outline of %d vertices and %d hole", &km2, &vertices,
                       &holes) != 3) {
                ADD_FAILURE() << t.result.out;
                continue;
            }
            EXPECT_NEAR(km2, planimeterKm2(row.rings), 0.002);
            EXPECT_EQ(vertices, static_cast<int>(row.rings[0].size()));
            EXPECT_EQ(holes, static_cast<int>(row.rings.size()) - 1);
        }
        if (!HasFailure())
            removeRunDir(t.result);
    }
}

// A spacing that would make survey lines too long to plan is refused from
// their length before any line is laid out, where the search over every
// heading took minutes: at 1 m, a 50 km square has about 2.5 million km of
// lines (its area over the spacing), a mission of about 1.92e9 s at the
// default 1.5 m/s and 30 degrees dive (length / (1.5 cos 30)), whose
// 120% timer is beyond 2^31 s; at 2 m, a 100 km square has about 5
// million km, which split at 3600 m insert about 1.4 million waypoints.
TEST(SurveyArea, HopelessSpacingRefusedBeforeTheSearch)
{
    needTools();
    const double speed = 1.5 * cos(30.0 * M_PI / 180);
    const struct {
        const char *name;
        std::string outline;
        const char *spacing;
        std::string pattern; // the reason, with the length in km as the first group
    } rows[] = {
        {"mission time", "30 -140\n30 -139.4804\n30.4497 -139.4804\n30.4497 -140\n", "1",
         "a line spacing of 1 m would give about ([0-9]+) km of survey lines, a mission time of about ([0-9]+) "
         "seconds: its 120% mission timer would not lie below 2147483648 seconds"},
        {"inserted waypoints", "30 -140\n30 -138.9608\n30.8993 -138.9608\n30.8993 -140\n", "2",
         "a line spacing of 2 m would give about ([0-9]+) km of survey lines: split at maxLegMeters 3600, more "
         "than 1000000 waypoints would be inserted"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        LurovRun run;
        run.args = {"--area", "--lineSpacing", row.spacing, "area.txt"};
        run.inputFiles["area.txt"] = row.outline;
        const TimedResult t = timedRun(run);
        EXPECT_LT(t.seconds, FAST_SECONDS);
        EXPECT_EQ(t.result.status, 1);
        EXPECT_TRUE(t.result.files.empty());
        std::smatch m;
        const std::regex message("\n\\*\\*\\* BAD SURVEY AREA area\\.txt: " + row.pattern + " \\*\\*\\*\n");
        if (!std::regex_search(t.result.out, m, message)) {
            ADD_FAILURE() << t.result.out;
            continue;
        }
        const double km = std::stod(m[1]);
        const double expectKm = planimeterKm2({parseOutline(row.outline)}) * 1e6 / std::stod(row.spacing) / 1000;
        EXPECT_NEAR(km, expectKm, 0.01 * expectKm);
        if (m.size() > 2 && m[2].matched) {
            EXPECT_NEAR(std::stod(m[2]), km * 1000 / speed, 1e-6 * km * 1000 / speed);
            EXPECT_GE(km * 1000 / speed * 1.2, 2147483648.0);
        } else {
            EXPECT_GT(km * 1000 / 3600 - 100000, 1000000); // pieces of 3600 m less one per segment
        }
        if (!HasFailure())
            removeRunDir(t.result);
    }
}

// Which rings an outline may have, by the rules of the manual page: the
// outline may not meet itself except where its edges follow each other
// (not at a vertex, not folded back along an edge); a hole lies inside
// the outline and outside every other hole, and may touch the outline or
// another hole at a point where the area stays in one piece.  The
// outline is the 0.1 by 0.06 degree box of HoleCutsTheLines.
TEST(SurveyArea, RingsMeetOnlyAsAllowed)
{
    auto ll = [](double lon, double lat) { return LL{lat, lon}; };
    const std::vector<LL> box = {ll(-140.1, 30.0), ll(-140.0, 30.0), ll(-140.0, 30.06), ll(-140.1, 30.06)};
    const std::string crosses = "the outline crosses itself";
    const std::string badHole = "a hole of the outline crosses the outline, another hole or itself, or lies outside";
    const struct {
        const char *name;
        std::vector<std::vector<LL>> rings;
        std::string reason; // empty: accepted
    } rows[] = {
        {"a hole inside", {box, {ll(-140.07, 30.02), ll(-140.03, 30.02), ll(-140.05, 30.04)}}, ""},
        {"a hole touching a corner of the outline",
         {box, {ll(-140.1, 30.0), ll(-140.05, 30.03), ll(-140.04, 30.01)}}, ""},
        {"two holes touching at a vertex",
         {box, {ll(-140.09, 30.01), ll(-140.05, 30.01), ll(-140.07, 30.03)},
          {ll(-140.05, 30.01), ll(-140.01, 30.01), ll(-140.03, 30.03)}}, ""},
        {"a hole outside", {box, {ll(-140.17, 30.02), ll(-140.13, 30.02), ll(-140.15, 30.04)}}, badHole},
        {"a hole across the outline", {box, {ll(-140.12, 30.02), ll(-140.03, 30.02), ll(-140.05, 30.04)}}, badHole},
        {"a hole inside a hole",
         {box, {ll(-140.09, 30.01), ll(-140.01, 30.01), ll(-140.05, 30.05)},
          {ll(-140.06, 30.02), ll(-140.04, 30.02), ll(-140.05, 30.03)}}, badHole},
        {"a hole along an edge of the outline", {box, {ll(-140.08, 30.0), ll(-140.02, 30.0), ll(-140.05, 30.03)}},
         badHole},
        {"a hole around the outline",
         {box, {ll(-140.2, 29.9), ll(-139.9, 29.9), ll(-139.9, 30.2), ll(-140.2, 30.2)}}, badHole},
        {"a hole touching itself",
         {box, {ll(-140.08, 30.01), ll(-140.05, 30.03), ll(-140.02, 30.01), ll(-140.02, 30.05), ll(-140.05, 30.03),
                ll(-140.08, 30.05)}}, badHole},
        {"an outline touching itself at a vertex",
         {{ll(-140.1, 30.0), ll(-140.05, 30.03), ll(-140.0, 30.0), ll(-140.0, 30.06), ll(-140.05, 30.03),
           ll(-140.1, 30.06)}}, crosses},
        {"an outline folded back along an edge",
         {{ll(-140.1, 30.0), ll(-140.0, 30.0), ll(-140.05, 30.0), ll(-140.05, 30.06)}}, crosses},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        LurovRun run;
        run.args = {"--check", "--area", "--lineSpacing", "300", "area.geojson"};
        run.inputFiles["area.geojson"] = polygonGeoJson(row.rings);
        const LurovResult r = runLurov(run);
        if (row.reason.empty()) {
            EXPECT_EQ(r.status, 0) << r.out;
            char want[100];
            snprintf(want, sizeof want, "outline of 4 vertices and %zu hole%s", row.rings.size() - 1,
                     row.rings.size() == 2 ? "" : "s");
            EXPECT_NE(lineWith(r.out, "Survey area:").find(want), std::string::npos) << r.out;
        } else {
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.out.find("\n*** BAD SURVEY AREA area.geojson: " + row.reason + " ***\n"), std::string::npos)
                << r.out;
        }
        if (!HasFailure())
            removeRunDir(r);
    }
}

} // namespace
