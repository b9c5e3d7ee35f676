// Survey areas (--area) flown as laid out: every node on its leg's great
// circle, transits and the launch inside the water the operator allowed,
// lines centred on the water, the heading of the shortest mission.  Held
// against tools that share no code with lurov: GeographicLib's GeodSolve
// on the 6371 km sphere for great circles and distances, PROJ's gnomonic
// projection (gdaltransform) for the plane in which great circles are
// straight, gmt select for points inside polygons and on land, gmt
// mapproject for distances to the full-resolution shoreline.  The
// expected values come from the rules, worked out here.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <queue>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "run_lurov.hpp"

namespace {

const double R = 6371000.0;
const std::string STEM = "2014_5_37.";
const std::string SPHERE = "-e 6371000 0";
const std::string GMT_SPHERE = " -fg --PROJ_ELLIPSOID=6371000 --PROJ_AUX_LATITUDE=none --GMT_HISTORY=false";

struct LL {
    double lat;
    double lon;
};

struct XY {
    double x;
    double y;
};

// One node of a plan: its number and kind, its position as the GeoJSON
// gives it (7 decimals: unrounded to a centimetre) and as the .wpt writes
// it (4 decimals, what the vehicle flies), and its leg's length.
struct Node {
    int number;
    std::string kind;
    LL full;
    LL written;
    double legMeters;
};

std::vector<double> numbers(const std::string &text)
{
    std::vector<double> v;
    std::istringstream in(text);
    double d;
    while (in >> d)
        v.push_back(d);
    return v;
}

std::string scratch(const std::string &name)
{
    return "/tmp/lurov_transits_" + std::to_string(getpid()) + "_" + name;
}

void writeText(const std::string &path, const std::string &text)
{
    FILE *f = fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr) << path;
    fputs(text.c_str(), f);
    fclose(f);
}

// Runs the shell command cmd (a pipeline too) with text on its standard
// input (through a file).
ToolResult pipeTool(const std::string &text, const std::string &cmd)
{
    const std::string path = scratch("in");
    writeText(path, text);
    const ToolResult t = runTool("(" + cmd + ") < " + path);
    remove(path.c_str());
    return t;
}

std::string ll(LL p)
{
    char buf[80];
    snprintf(buf, sizeof buf, "%.10f %.10f", p.lat, p.lon);
    return buf;
}

// GeodSolve -i on the sphere: azimuth at the start, degrees, and
// distance, meters, for each pair.
std::vector<std::pair<double, double>> inverse(const std::vector<std::pair<LL, LL>> &pairs)
{
    std::string in;
    for (const auto &p : pairs)
        in += ll(p.first) + " " + ll(p.second) + "\n";
    const std::vector<double> n = numbers(pipeTool(in, "GeodSolve -i " + SPHERE + " -p 9").out);
    std::vector<std::pair<double, double>> out;
    for (size_t i = 0; i + 2 < n.size(); i += 3)
        out.push_back({n[i], n[i + 2]});
    EXPECT_EQ(out.size(), pairs.size());
    return out;
}

// GeodSolve's direct problem on the sphere: from each point on its
// azimuth (degrees) for its distance (meters).
std::vector<LL> direct(const std::vector<std::pair<LL, std::pair<double, double>>> &rows)
{
    std::string in;
    char buf[120];
    for (const auto &r : rows) {
        snprintf(buf, sizeof buf, "%s %.10f %.4f\n", ll(r.first).c_str(), r.second.first, r.second.second);
        in += buf;
    }
    const std::vector<double> n = numbers(pipeTool(in, "GeodSolve " + SPHERE + " -p 9").out);
    std::vector<LL> out;
    for (size_t i = 0; i + 2 < n.size(); i += 3)
        out.push_back({n[i], n[i + 1]});
    EXPECT_EQ(out.size(), rows.size());
    return out;
}

// Distance, meters, of each point from the great circle through a and
// b: the spherical cross-track rule on GeodSolve's azimuths and distance.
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

// The normalised mean of the vertices' unit vectors: where lurov puts its
// plane, and so where these tests put theirs.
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

std::string gnomonicAt(LL c)
{
    char srs[200];
    snprintf(srs, sizeof srs, "+proj=gnom +lat_0=%.12f +lon_0=%.12f +R=6371000", c.lat, c.lon);
    return srs;
}

// Plane coordinates, meters, of the points in PROJ's gnomonic projection
// at c.
std::vector<XY> toPlane(const std::vector<LL> &pts, LL c)
{
    std::string in;
    char line[100];
    for (const LL &p : pts) {
        snprintf(line, sizeof line, "%.10f %.10f\n", p.lon, p.lat);
        in += line;
    }
    const ToolResult t =
        pipeTool(in, "gdaltransform -s_srs EPSG:4326 -t_srs " + quoted(gnomonicAt(c)) + " -output_xy");
    EXPECT_EQ(t.status, 0);
    const std::vector<double> n = numbers(t.out);
    std::vector<XY> out;
    for (size_t i = 0; i + 1 < n.size(); i += 2)
        out.push_back({n[i], n[i + 1]});
    EXPECT_EQ(out.size(), pts.size());
    return out;
}

// Latitude and longitude of plane points of PROJ's gnomonic projection at c.
std::vector<LL> fromPlane(const std::vector<XY> &pts, LL c)
{
    std::string in;
    char line[100];
    for (const XY &p : pts) {
        snprintf(line, sizeof line, "%.6f %.6f\n", p.x, p.y);
        in += line;
    }
    const ToolResult t =
        pipeTool(in, "gdaltransform -s_srs " + quoted(gnomonicAt(c)) + " -t_srs EPSG:4326 -output_xy");
    EXPECT_EQ(t.status, 0);
    const std::vector<double> n = numbers(t.out);
    std::vector<LL> out;
    for (size_t i = 0; i + 1 < n.size(); i += 2)
        out.push_back({n[i + 1], n[i]});
    return out;
}

std::vector<LL> parseOutline(const std::string &text)
{
    const std::vector<double> n = numbers(text);
    std::vector<LL> v;
    for (size_t i = 0; i + 1 < n.size(); i += 2)
        v.push_back({n[i], n[i + 1]});
    return v;
}

// The nodes of a run that wrote --geojson: kinds and unrounded positions
// from the GeoJSON (jq), positions as written from the .wpt.
std::vector<Node> planNodes(const LurovResult &r)
{
    std::vector<Node> nodes;
    const ToolResult j = pipeTool(r.files.at(STEM + "geojson"),
                                  "jq -r '.features[] | select(.geometry.type == \"Point\") | \"\\(.properties.number) "
                                  "\\(.properties.kind) \\(.geometry.coordinates[1]) \\(.geometry.coordinates[0]) "
                                  "\\(.properties.legMeters)\"'");
    std::istringstream in(j.out);
    Node n;
    while (in >> n.number >> n.kind >> n.full.lat >> n.full.lon >> n.legMeters)
        nodes.push_back(n);
    static const std::regex row("([0-9]+),N(-?[0-9.]+),(-?[0-9.]+),");
    const std::string wpt = r.files.at(STEM + "wpt");
    size_t k = 0;
    for (std::sregex_iterator it(wpt.begin(), wpt.end(), row), end; it != end; ++it, k++)
        if (k < nodes.size())
            nodes[k].written = {std::stod((*it)[2]), std::stod((*it)[3])};
    EXPECT_EQ(k, nodes.size());
    return nodes;
}

// The legs of a plan by what they belong to: segments (from a segment's
// first waypoint to its second) and transits (from a segment's second
// waypoint to the next one's first), each as its nodes in order.
struct Legs {
    std::vector<std::vector<Node>> segments;
    std::vector<std::vector<Node>> transits;
};

Legs planLegs(const std::vector<Node> &nodes)
{
    Legs legs;
    std::vector<size_t> ends;
    for (size_t i = 0; i < nodes.size(); i++)
        if (nodes[i].kind == "waypoint")
            ends.push_back(i);
    for (size_t k = 0; k + 1 < ends.size(); k++) {
        std::vector<Node> run(nodes.begin() + static_cast<long>(ends[k]), nodes.begin() + static_cast<long>(ends[k + 1]) + 1);
        (k % 2 == 0 ? legs.segments : legs.transits).push_back(run);
    }
    return legs;
}

// Points every 10 m along each leg, between the positions as written,
// both ends included (GeodSolve): one list per leg.
std::vector<std::vector<LL>> legSamples(const std::vector<std::pair<LL, LL>> &legs)
{
    if (legs.empty())
        return {};
    const auto inv = inverse(legs);
    std::vector<std::pair<LL, std::pair<double, double>>> rows;
    std::vector<size_t> count;
    for (size_t i = 0; i < legs.size(); i++) {
        const size_t before = rows.size();
        for (double s = 0; s < inv[i].second; s += 10.0)
            rows.push_back({legs[i].first, {inv[i].first, s}});
        rows.push_back({legs[i].first, {inv[i].first, inv[i].second}});
        count.push_back(rows.size() - before);
    }
    const std::vector<LL> all = direct(rows);
    std::vector<std::vector<LL>> out;
    size_t at = 0;
    for (const size_t n : count) {
        out.emplace_back(all.begin() + static_cast<long>(at), all.begin() + static_cast<long>(std::min(at + n, all.size())));
        at += n;
    }
    return out;
}

// The legs of the chains, between the positions as written.
std::vector<std::pair<LL, LL>> writtenLegs(const std::vector<std::vector<Node>> &chains)
{
    std::vector<std::pair<LL, LL>> legs;
    for (const auto &c : chains)
        for (size_t i = 0; i + 1 < c.size(); i++)
            legs.push_back({c[i].written, c[i + 1].written});
    return legs;
}

// Every sample of the chains' legs in one list.
std::vector<LL> samples(const std::vector<std::vector<Node>> &chains)
{
    std::vector<LL> all;
    for (const auto &leg : legSamples(writtenLegs(chains)))
        all.insert(all.end(), leg.begin(), leg.end());
    return all;
}

std::string xyText(const std::vector<XY> &pts)
{
    std::string t;
    char buf[80];
    for (const XY &p : pts) {
        snprintf(buf, sizeof buf, "%.4f %.4f\n", p.x, p.y);
        t += buf;
    }
    return t;
}

// How many of the plane points gmt select finds inside the plane polygon.
long insideCount(const std::vector<XY> &pts, const std::vector<XY> &polygon)
{
    if (pts.empty())
        return 0;
    const std::string poly = scratch("poly.txt");
    writeText(poly, xyText(polygon));
    const ToolResult t = pipeTool(xyText(pts), "gmt select -F" + poly + " --GMT_HISTORY=false | wc -l");
    remove(poly.c_str());
    EXPECT_EQ(t.status, 0);
    return std::lround(numbers(t.out).at(0));
}

double segmentDistance(XY p, XY a, XY b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    const double t = len2 > 0 ? std::max(0.0, std::min(1.0, ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2)) : 0.0;
    return hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

double ringDistance(XY p, const std::vector<XY> &ring)
{
    double d = HUGE_VAL;
    for (size_t i = 0; i < ring.size(); i++)
        d = std::min(d, segmentDistance(p, ring[i], ring[(i + 1) % ring.size()]));
    return d;
}

bool insideRing(XY p, const std::vector<XY> &ring)
{
    bool in = false;
    for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++)
        if ((ring[i].y > p.y) != (ring[j].y > p.y) &&
            p.x < ring[j].x + (p.y - ring[j].y) * (ring[i].x - ring[j].x) / (ring[i].y - ring[j].y))
            in = !in;
    return in;
}

// Whether the plane segments cross at a point inside both.
bool properlyCross(XY a, XY b, XY c, XY d)
{
    auto side = [](XY p, XY q, XY r) { return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x); };
    const double d1 = side(a, b, c), d2 = side(a, b, d), d3 = side(c, d, a), d4 = side(c, d, b);
    const double eps = 1e-7;
    return ((d1 > eps && d2 < -eps) || (d1 < -eps && d2 > eps)) && ((d3 > eps && d4 < -eps) || (d3 < -eps && d4 > eps));
}

// The shortest path in the plane from s to t that keeps inside the outer
// ring and outside the holes (their boundaries allowed), through their
// vertices: Dijkstra over the visibility graph.
double shortestInside(XY s, XY t, const std::vector<std::vector<XY>> &rings)
{
    std::vector<XY> nodes = {s, t};
    for (const auto &r : rings)
        nodes.insert(nodes.end(), r.begin(), r.end());
    auto allowed = [&](XY p) {
        for (const auto &r : rings)
            if (ringDistance(p, r) < 1e-6)
                return true;
        if (!insideRing(p, rings[0]))
            return false;
        for (size_t h = 1; h < rings.size(); h++)
            if (insideRing(p, rings[h]))
                return false;
        return true;
    };
    auto visible = [&](XY a, XY b) {
        for (const auto &r : rings)
            for (size_t i = 0; i < r.size(); i++)
                if (properlyCross(a, b, r[i], r[(i + 1) % r.size()]))
                    return false;
        for (const double f : {0.25, 0.5, 0.75})
            if (!allowed({a.x + f * (b.x - a.x), a.y + f * (b.y - a.y)}))
                return false;
        return true;
    };
    std::vector<double> best(nodes.size(), HUGE_VAL);
    std::priority_queue<std::pair<double, size_t>, std::vector<std::pair<double, size_t>>, std::greater<>> open;
    best[0] = 0;
    open.push({0, 0});
    while (!open.empty()) {
        const auto [d, u] = open.top();
        open.pop();
        if (d > best[u])
            continue;
        if (u == 1)
            return d;
        for (size_t v = 0; v < nodes.size(); v++) {
            const double nd = d + hypot(nodes[v].x - nodes[u].x, nodes[v].y - nodes[u].y);
            if (v != u && nd < best[v] && visible(nodes[u], nodes[v])) {
                best[v] = nd;
                open.push({nd, v});
            }
        }
    }
    return HUGE_VAL;
}

LurovResult runArea(const std::string &fileName, const std::string &outline, std::vector<std::string> options,
                    bool shore = false)
{
    LurovRun run;
    run.shoreDistance = shore;
    run.args = {"--area", "--geojson"};
    run.args.insert(run.args.end(), options.begin(), options.end());
    run.args.push_back(fileName);
    run.inputFiles[fileName] = outline;
    return runLurov(run);
}

std::string lineWith(const std::string &out, const std::string &start)
{
    const size_t at = out.find("\n" + start);
    if (at == std::string::npos)
        return "";
    return out.substr(at + 1, out.find('\n', at + 1) - at - 1);
}

void needTools(void)
{
    for (const char *tool : {"gdaltransform", "GeodSolve", "gmt", "jq"})
        ASSERT_TRUE(haveTool(tool)) << tool << " is missing: run scripts/install-packages test";
}

// Every leg of a plan, between the nodes that are not inserted ones:
// its inserted nodes lie within 1 m of its great circle, it is cut into
// ceil(L / maxLegMeters) steps of equal length, and planning split none
// of it further.
void expectLegsOnGreatCircles(const std::vector<Node> &nodes, double maxLeg)
{
    std::vector<std::array<LL, 3>> offLine;
    std::vector<std::pair<LL, LL>> whole, steps;
    std::vector<int> stepCount;
    for (size_t i = 1; i < nodes.size();) { // after the launch waypoint
        size_t j = i + 1;
        while (j < nodes.size() && nodes[j].kind == "inserted")
            j++;
        if (j >= nodes.size())
            break;
        whole.push_back({nodes[i].full, nodes[j].full});
        stepCount.push_back(static_cast<int>(j - i));
        for (size_t k = i; k < j; k++) {
            steps.push_back({nodes[k].full, nodes[k + 1].full});
            if (k > i)
                offLine.push_back({nodes[k].full, nodes[i].full, nodes[j].full});
        }
        i = j;
    }
    for (const Node &n : nodes)
        EXPECT_LE(n.legMeters, maxLeg) << "waypoint " << n.number;
    const std::vector<double> off = crossTrack(offLine);
    for (size_t k = 0; k < off.size(); k++)
        EXPECT_LT(off[k], 1.0) << "inserted waypoint " << k;
    const auto w = inverse(whole);
    const auto s = inverse(steps);
    size_t at = 0;
    for (size_t k = 0; k < w.size(); k++) {
        const int expected = std::max(1, static_cast<int>(ceil(w[k].second / maxLeg)));
        EXPECT_EQ(stepCount[k], expected) << "leg " << k << " of " << w[k].second << " m";
        for (int q = 0; q < stepCount[k] && at < s.size(); q++, at++)
            EXPECT_NEAR(s[at].second, w[k].second / stepCount[k], 0.05) << "leg " << k << " step " << q;
    }
}

// A table of latitudes and line lengths: every node of the plan lies on
// its leg's great circle, legs longer than --maxLegMeters (3600 m by
// default) are cut into equal steps, and no split-leg warning is given
// (planning splits nothing).  Two east-west lines, L long, 1000 m apart.
TEST(AreaTransits, NodesLieOnTheirGreatCircles)
{
    needTools();
    for (const double lat : {0.0, 36.0, 71.0, 85.0}) {
        for (const double km : {10.0, 30.0, 100.0}) {
            SCOPED_TRACE("latitude " + std::to_string(lat) + ", " + std::to_string(km) + " km");
            // The outline: from the centre L/2 east and west (GeodSolve),
            // then 750 m north and south of those.
            const LL c = {lat, lat == 71.0 ? 35.0 : lat == 85.0 ? 0.0 : -140.0};
            const std::vector<LL> ew = direct({{c, {90.0, km * 500.0}}, {c, {270.0, km * 500.0}}});
            ASSERT_EQ(ew.size(), 2u);
            const auto az = inverse({{ew[0], c}, {ew[1], c}});
            // At each end, north and south at right angles to the line.
            const std::vector<LL> corners = direct({{ew[0], {az[0].first + 90.0, 750.0}},
                                                    {ew[1], {az[1].first - 90.0, 750.0}},
                                                    {ew[1], {az[1].first + 90.0, 750.0}},
                                                    {ew[0], {az[0].first - 90.0, 750.0}}});
            std::string outline;
            for (const LL &p : corners)
                outline += ll(p) + "\n";
            const LurovResult r = runArea("area.txt", outline, {"--lineSpacing", "1000", "--lineHeading", "90"});
            ASSERT_EQ(r.status, 0) << r.out;
            EXPECT_EQ(r.out.find("split leg"), std::string::npos) << r.out;
            const std::vector<Node> nodes = planNodes(r);
            ASSERT_GE(nodes.size(), 5u);
            expectLegsOnGreatCircles(nodes, 3600.0);
            if (!HasFailure())
                removeRunDir(r);
        }
    }
}

// The rules a plan's transits obey in an area of open sea, with holes:
// sampled every 10 m on the coordinates as written, no point of a
// transit lies in a hole, no point of a segment or transit lies outside
// the outline grown by the run-in by more than 1 m and the rounding
// shift of the leg's ends, no run-in end lies in a hole, and (run-in 0)
// each transit is no longer than 1.005 x the shortest path inside the
// area + 20 m (the shortest path worked out here in PROJ's plane).
struct Fixture {
    const char *name;
    std::string file;
    std::string text;
    std::vector<std::string> options;
    double runIn;
    int goRound; // transits that must go round, at least
    bool lengths = true; // hold each transit to the shortest path (cubic in the vertices)
};

std::vector<std::vector<LL>> fixtureRings(const Fixture &f)
{
    if (f.file == "area.txt")
        return {parseOutline(f.text)};
    // GeoJSON: the rings of the first polygon, as jq lists them.
    const ToolResult t = pipeTool(f.text, "jq -r '.features[0].geometry.coordinates[] | map(\"\\(.[1]) \\(.[0])\") "
                                          "| .[0:-1] | join(\" \")'");
    std::vector<std::vector<LL>> rings;
    std::istringstream lines(t.out);
    for (std::string line; std::getline(lines, line);)
        rings.push_back(parseOutline(line));
    return rings;
}

void expectTransitsInside(const Fixture &f)
{
    SCOPED_TRACE(f.name);
    std::vector<std::string> options = f.options;
    char runIn[32];
    snprintf(runIn, sizeof runIn, "%g", f.runIn);
    options.push_back("--runIn");
    options.push_back(runIn);
    const LurovResult r = runArea(f.file, f.text, options);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("leaves the survey area"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("launch point"), std::string::npos) << r.out;
    const std::vector<Node> nodes = planNodes(r);
    const Legs legs = planLegs(nodes);
    ASSERT_GE(legs.transits.size(), 3u);
    const std::vector<std::vector<LL>> rings = fixtureRings(f);
    const LL c = centreOf(rings[0]);
    std::vector<std::vector<XY>> plane;
    for (const auto &ring : rings)
        plane.push_back(toPlane(ring, c));

    // Holes: no transit point, no segment end (run-in included) inside.
    const std::vector<XY> transitPoints = toPlane(samples(legs.transits), c);
    std::vector<LL> ends;
    for (const Node &n : nodes)
        if (n.kind == "waypoint")
            ends.push_back(n.written);
    const std::vector<XY> endPoints = toPlane(ends, c);
    for (size_t h = 1; h < plane.size(); h++) {
        EXPECT_EQ(insideCount(transitPoints, plane[h]), 0) << "transit points in hole " << h;
        EXPECT_EQ(insideCount(endPoints, plane[h]), 0) << "segment ends in hole " << h;
    }

    // The grown outline, leg by leg: tolerance 1 m beyond the larger
    // rounding shift of the leg's ends.
    std::vector<std::vector<Node>> chains = legs.segments;
    chains.insert(chains.end(), legs.transits.begin(), legs.transits.end());
    std::vector<std::pair<LL, LL>> shifts;
    std::vector<int> from;
    for (const auto &chain : chains)
        for (size_t i = 0; i + 1 < chain.size(); i++) {
            shifts.push_back({chain[i].full, chain[i].written});
            shifts.push_back({chain[i + 1].full, chain[i + 1].written});
            from.push_back(chain[i].number);
        }
    const auto shift = inverse(shifts);
    const std::vector<std::vector<LL>> bySample = legSamples(writtenLegs(chains));
    std::vector<LL> flat;
    for (const auto &leg : bySample)
        flat.insert(flat.end(), leg.begin(), leg.end());
    const std::vector<XY> flatPlane = toPlane(flat, c);
    size_t at = 0;
    for (size_t k = 0; k < bySample.size(); k++) {
        const double allowed = f.runIn + 1.0 + std::max(shift[2 * k].second, shift[2 * k + 1].second);
        for (size_t i = 0; i < bySample[k].size(); i++, at++) {
            const XY p = flatPlane[at];
            if (!insideRing(p, plane[0])) {
                EXPECT_LE(ringDistance(p, plane[0]), allowed) << "leg from waypoint " << from[k];
            }
        }
    }

    // Lengths: the transit as flown (between the positions as written)
    // against the shortest path inside the area between its unrounded
    // ends, and the rounding shift of those ends.
    int round = 0;
    std::vector<std::pair<LL, LL>> pairs;
    for (const auto &t : legs.transits) {
        for (size_t i = 0; i + 1 < t.size(); i++)
            pairs.push_back({t[i].written, t[i + 1].written});
        pairs.push_back({t.front().full, t.front().written});
        pairs.push_back({t.back().full, t.back().written});
        round += t.size() > 2 && std::any_of(t.begin(), t.end(), [](const Node &n) { return n.kind == "transit"; });
    }
    EXPECT_GE(round, f.goRound);
    if (f.runIn == 0.0 && f.lengths) {
        const auto inv = inverse(pairs);
        std::vector<LL> ends;
        for (const auto &t : legs.transits) {
            ends.push_back(t.front().full);
            ends.push_back(t.back().full);
        }
        const std::vector<XY> endsPlane = toPlane(ends, c);
        size_t at = 0;
        for (size_t k = 0; k < legs.transits.size(); k++) {
            const auto &t = legs.transits[k];
            double flown = 0;
            for (size_t i = 0; i + 1 < t.size(); i++)
                flown += inv[at++].second;
            const double shifts = inv[at].second + inv[at + 1].second;
            at += 2;
            const double shortest = shortestInside(endsPlane[2 * k], endsPlane[2 * k + 1], plane);
            EXPECT_LE(flown, 1.005 * shortest + 20.0 + shifts)
                << "transit from waypoint " << t.front().number << " to " << t.back().number;
        }
    }
    if (!testing::Test::HasFailure())
        removeRunDir(r);
}

const std::string HOLE_AREA =
    "{\"type\": \"FeatureCollection\", \"features\": [\n"
    "{\"type\": \"Feature\", \"properties\": {}, \"geometry\": {\"type\": \"Polygon\", \"coordinates\": "
    "[[[-140.10, 30.00], [-140.00, 30.00], [-140.00, 30.06], [-140.10, 30.06], [-140.10, 30.00]], "
    "[[-140.07, 30.02], [-140.03, 30.02], [-140.05, 30.04], [-140.07, 30.02]]]}}]}\n";

// The U opens to the north: lines across the notch end on both arms.
const std::string U_AREA = "36.70 -122.30\n36.70 -122.20\n36.76 -122.20\n36.76 -122.22\n36.72 -122.22\n"
                           "36.72 -122.28\n36.76 -122.28\n36.76 -122.30\n";

// An L: its arms meet at the south-west.
const std::string L_AREA = "30.00 -140.00\n30.00 -139.94\n30.02 -139.94\n30.02 -139.98\n30.05 -139.98\n"
                           "30.05 -140.00\n";

// The outline with every edge cut into `pieces` in latitude and
// longitude: the same U drawn with many vertices.
std::string densified(const std::string &text, int pieces)
{
    const std::vector<LL> ring = parseOutline(text);
    std::string out;
    char line[64];
    for (size_t i = 0; i < ring.size(); i++) {
        const LL a = ring[i], b = ring[(i + 1) % ring.size()];
        for (int k = 0; k < pieces; k++) {
            const double t = static_cast<double>(k) / pieces;
            snprintf(line, sizeof line, "%.9f %.9f\n", a.lat + t * (b.lat - a.lat), a.lon + t * (b.lon - a.lon));
            out += line;
        }
    }
    return out;
}

TEST(AreaTransits, TransitsKeepInsideTheArea)
{
    needTools();
    // 8 edges of 3000 pieces: past the vertices where the outline is grown
    // by offsetting its edges instead of by GEOS.
    const std::string manyU = densified(U_AREA, 3000);
    const Fixture fixtures[] = {
        {"box with a hole", "area.geojson", HOLE_AREA, {"--lineSpacing", "300", "--lineHeading", "0"}, 0.0, 1},
        {"box with a hole, run-in 300 m", "area.geojson", HOLE_AREA, {"--lineSpacing", "300", "--lineHeading", "0"},
         300.0, 1},
        {"U, lines across the notch", "area.txt", U_AREA, {"--lineSpacing", "400", "--lineHeading", "0"}, 0.0, 1},
        {"U, lines along the notch", "area.txt", U_AREA, {"--lineSpacing", "400", "--lineHeading", "90"}, 0.0, 0},
        {"L", "area.txt", L_AREA, {"--lineSpacing", "400", "--lineHeading", "45"}, 0.0, 0},
        {"U of 24000 vertices", "area.txt", manyU, {"--lineSpacing", "400", "--lineHeading", "0"}, 0.0, 1, false},
        {"U of 24000 vertices, run-in 300 m", "area.txt", manyU, {"--lineSpacing", "400", "--lineHeading", "0"},
         300.0, 0, false},
    };
    for (const Fixture &f : fixtures)
        expectTransitsInside(f);
}

// Southeast Farallon Island inside the area: sampled every 10 m on the
// coordinates as written, no point of a transit or of the launch leg lies
// on land or closer than --shoreMeters - 1 m to the shore, as gmt
// measures it on the same sphere; some transits go round the island.
TEST(AreaTransits, TransitsGoRoundAnIsland)
{
    needTools();
    const std::string outline = "37.670 -123.050\n37.670 -122.960\n37.730 -122.960\n37.730 -123.050\n";
    const LurovResult r = runArea("area.txt", outline, {"--lineSpacing", "300", "--lineHeading", "0"}, true);
    ASSERT_EQ(r.status, 0) << r.out;
    // The run's own shoreline check finds nothing either.
    EXPECT_EQ(r.out.find(" of the shore"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("on land"), std::string::npos) << r.out;
    const std::vector<Node> nodes = planNodes(r);
    const Legs legs = planLegs(nodes);
    std::vector<std::vector<Node>> chains = legs.transits;
    chains.push_back({nodes[0], nodes[1]}); // the launch leg
    int round = 0;
    for (const auto &t : legs.transits)
        round += std::any_of(t.begin(), t.end(), [](const Node &n) { return n.kind == "transit"; });
    EXPECT_GE(round, 3);
    const std::vector<LL> pts = samples(chains);
    std::string text;
    char buf[80];
    for (const LL &p : pts) {
        snprintf(buf, sizeof buf, "%.7f %.7f\n", p.lon, p.lat);
        text += buf;
    }
    const std::string dir = scratch("island");
    runTool("mkdir -p " + dir);
    writeText(dir + "/pts.txt", text);
    const ToolResult t = runTool("cd " + dir + " && gmt coast -R-123.10/-122.91/37.62/37.78 -Df -W -M "
                                 "--GMT_HISTORY=false > shore.txt && gmt select pts.txt -Lshore.txt+d499e" +
                                 GMT_SPHERE + " | wc -l && gmt select pts.txt -Df -Nk/s -fg --GMT_HISTORY=false | "
                                 "wc -l && wc -l < pts.txt");
    runTool("rm -rf " + dir);
    const std::vector<double> counts = numbers(t.out);
    ASSERT_EQ(counts.size(), 3u) << t.out;
    EXPECT_EQ(counts[0], 0.0) << "transit points within 499 m of the shore";
    EXPECT_EQ(counts[1], counts[2]) << "transit points on land";
    if (!HasFailure())
        removeRunDir(r);
}

// Lines centred on the water: a rectangle whose width across the lines
// is n spacings and 0, 1.5 m, 0.3 and 0.6 of a spacing more, made in
// PROJ's gnomonic plane at its own centre.  The lines are ceil(D / s),
// exactly s apart, the outer two (D - (n - 1) s) / 2 inside the sides,
// measured as arcs of the great circle through the centre across them.
TEST(AreaTransits, LinesAreCentredOnTheWater)
{
    needTools();
    const double s = 200.0;
    const LL c = {30.0, -140.0};
    for (const double extra : {0.0, 1.5, 0.3 * s, 0.6 * s}) {
        const double width = 10 * s + extra;
        SCOPED_TRACE("width " + std::to_string(width));
        const double X = R * tan(width / 2 / R);
        const std::vector<LL> corners = fromPlane({{-X, -2000}, {X, -2000}, {X, 2000}, {-X, 2000}}, c);
        ASSERT_EQ(corners.size(), 4u);
        std::string outline;
        char buf[80];
        for (const LL &p : corners) {
            snprintf(buf, sizeof buf, "%.10f %.10f\n", p.lat, p.lon);
            outline += buf;
        }
        const LurovResult r = runArea("area.txt", outline, {"--lineSpacing", "200", "--lineHeading", "0"});
        ASSERT_EQ(r.status, 0) << r.out;
        std::vector<LL> ends;
        for (const Node &n : planNodes(r))
            if (n.kind == "waypoint")
                ends.push_back(n.full);
        const std::vector<XY> xy = toPlane(ends, c);
        std::vector<double> across;
        for (const XY &p : xy)
            across.push_back(R * atan(p.x / R));
        std::sort(across.begin(), across.end());
        std::vector<double> lines;
        for (const double a : across)
            if (lines.empty() || a - lines.back() > 1.0)
                lines.push_back(a);
        const int n = static_cast<int>(ceil(width / s - 1e-9));
        ASSERT_EQ(lines.size(), static_cast<size_t>(n));
        const double inset = (width - (n - 1) * s) / 2;
        for (int k = 0; k < n; k++)
            EXPECT_NEAR(lines[static_cast<size_t>(k)], -width / 2 + inset + k * s, 0.05) << "line " << k;
        if (!HasFailure())
            removeRunDir(r);
    }
}

// The launch: the README's area with its first vertex at the north-west
// corner, by the shore, and north-south lines.  The survey starts at the
// end of an outer line (at either end along it) whose launch point, 500 m
// on along its line, lies at sea at least 500 m from the shore (gmt), and
// of those the one nearest the first vertex.
TEST(AreaTransits, LaunchFromTheNearestClearEnd)
{
    needTools();
    const std::string outline = "36.98 -122.06\n36.90 -122.06\n36.90 -121.94\n36.98 -121.94\n";
    const LurovResult r = runArea("area.txt", outline, {"--lineSpacing", "400", "--lineHeading", "0"}, true);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("launch point"), std::string::npos) << r.out;
    const std::vector<Node> nodes = planNodes(r);
    const Legs legs = planLegs(nodes);
    // The outer lines: the segments furthest west and east; their ends
    // furthest north and south.
    double west = HUGE_VAL, east = -HUGE_VAL;
    for (const auto &seg : legs.segments) {
        west = std::min(west, seg.front().full.lon);
        east = std::max(east, seg.front().full.lon);
    }
    std::vector<std::pair<LL, LL>> candidates; // end, and the other end of its segment
    for (const double lon : {west, east}) {
        const std::vector<Node> *south = nullptr, *north = nullptr;
        for (const auto &seg : legs.segments) {
            if (fabs(seg.front().full.lon - lon) > 0.001)
                continue;
            const double lo = std::min(seg.front().full.lat, seg.back().full.lat);
            const double hi = std::max(seg.front().full.lat, seg.back().full.lat);
            if (south == nullptr || lo < std::min(south->front().full.lat, south->back().full.lat))
                south = &seg;
            if (north == nullptr || hi > std::max(north->front().full.lat, north->back().full.lat))
                north = &seg;
        }
        ASSERT_NE(south, nullptr);
        auto endOf = [](const std::vector<Node> &seg, bool low) {
            const bool frontLow = seg.front().full.lat < seg.back().full.lat;
            return frontLow == low ? std::make_pair(seg.front().full, seg.back().full)
                                   : std::make_pair(seg.back().full, seg.front().full);
        };
        candidates.push_back(endOf(*south, true));
        candidates.push_back(endOf(*north, false));
    }
    // Each candidate's launch point: 500 m beyond it, back along its line.
    std::vector<std::pair<LL, std::pair<double, double>>> rows;
    const auto az = inverse(candidates);
    for (size_t i = 0; i < candidates.size(); i++)
        rows.push_back({candidates[i].first, {az[i].first + 180.0, 500.0}});
    const std::vector<LL> launches = direct(rows);
    std::string text;
    char buf[80];
    for (const LL &p : launches) {
        snprintf(buf, sizeof buf, "%.7f %.7f\n", p.lon, p.lat);
        text += buf;
    }
    const std::string dir = scratch("launch");
    runTool("mkdir -p " + dir);
    writeText(dir + "/pts.txt", text);
    const ToolResult d = runTool("cd " + dir + " && gmt coast -R-122.12/-121.88/36.84/37.04 -Df -W -M "
                                 "--GMT_HISTORY=false > shore.txt && gmt mapproject pts.txt -Lshore.txt+ue" +
                                 GMT_SPHERE + " && echo wet && gmt select pts.txt -Df -Nk/s -fg -If "
                                 "--GMT_HISTORY=false");
    runTool("rm -rf " + dir);
    const size_t wetAt = d.out.find("wet\n");
    ASSERT_NE(wetAt, std::string::npos) << d.out;
    const std::vector<double> dist = numbers(d.out.substr(0, wetAt));
    const std::vector<double> wet = numbers(d.out.substr(wetAt + 4));
    ASSERT_EQ(dist.size(), 5 * launches.size()) << d.out;
    const auto toFirst = inverse({{candidates[0].first, {36.98, -122.06}}, {candidates[1].first, {36.98, -122.06}},
                                  {candidates[2].first, {36.98, -122.06}}, {candidates[3].first, {36.98, -122.06}}});
    int expected = -1;
    int disqualified = 0;
    for (size_t i = 0; i < launches.size(); i++) {
        bool atSea = false;
        for (size_t k = 0; k + 1 < wet.size(); k += 2)
            atSea |= fabs(wet[k] - launches[i].lon) < 1e-6 && fabs(wet[k + 1] - launches[i].lat) < 1e-6;
        const bool clear = atSea && dist[5 * i + 2] >= 500.0;
        disqualified += !clear;
        if (clear && (expected < 0 || toFirst[i].second < toFirst[static_cast<size_t>(expected)].second))
            expected = static_cast<int>(i);
    }
    EXPECT_GE(disqualified, 1) << "the fixture should have an end whose launch lies by the shore";
    ASSERT_GE(expected, 0);
    EXPECT_NEAR(nodes[1].full.lat, candidates[static_cast<size_t>(expected)].first.lat, 1e-6);
    EXPECT_NEAR(nodes[1].full.lon, candidates[static_cast<size_t>(expected)].first.lon, 1e-6);
    // The launch waypoint lies on the line, 500 m from waypoint 1.
    const auto gap = inverse({{nodes[0].full, nodes[1].full}});
    EXPECT_NEAR(gap[0].second, 500.0, 0.05);
    if (!HasFailure())
        removeRunDir(r);
}

// A transit that goes round the notch of the U: its turning point is of
// kind "transit" in the GeoJSON, the GPX's <type> and --check's table,
// and --check counts the transits, their length and those that go round.
TEST(AreaTransits, TurningPointsAreTransits)
{
    needTools();
    LurovRun run;
    run.args = {"--area", "--geojson", "--gpx", "--lineSpacing", "400", "--lineHeading", "0", "area.txt"};
    run.inputFiles["area.txt"] = U_AREA;
    const LurovResult r = runLurov(run);
    ASSERT_EQ(r.status, 0) << r.out;
    const std::vector<Node> nodes = planNodes(r);
    const Legs legs = planLegs(nodes);
    std::vector<int> turning;
    for (const Node &n : nodes)
        if (n.kind == "transit")
            turning.push_back(n.number);
    ASSERT_FALSE(turning.empty());
    const std::string gpx = r.files.at(STEM + "gpx");
    for (const int k : turning)
        EXPECT_NE(gpx.find("<name>" + std::to_string(k) + "</name><type>transit</type></rtept>"), std::string::npos)
            << gpx;
    run.args.insert(run.args.begin(), "--check");
    const LurovResult check = runLurov(run);
    ASSERT_EQ(check.status, 0) << check.out;
    char row[16];
    snprintf(row, sizeof row, "\n%4d ", turning[0]);
    const size_t at = check.out.find(row);
    ASSERT_NE(at, std::string::npos) << check.out;
    EXPECT_EQ(check.out.substr(check.out.find('\n', at + 1) - 9, 9), "  transit");
    // The summary: the transits, their length (GeodSolve over the
    // unrounded nodes) and how many turn.
    std::vector<std::pair<LL, LL>> pairs;
    int round = 0;
    for (const auto &t : legs.transits) {
        for (size_t i = 0; i + 1 < t.size(); i++)
            pairs.push_back({t[i].full, t[i + 1].full});
        round += std::any_of(t.begin(), t.end(), [](const Node &n) { return n.kind == "transit"; });
    }
    double meters = 0;
    for (const auto &p : inverse(pairs))
        meters += p.second;
    char want[120];
    snprintf(want, sizeof want, "Transits: %zu, %.1f km; %d go%s round land, holes or zones", legs.transits.size(),
             meters / 1000, round, round == 1 ? "es" : "");
    EXPECT_EQ(lineWith(check.out, "Transits:"), want);
    if (!HasFailure()) {
        removeRunDir(r);
        removeRunDir(check);
    }
}

// A heading and its opposite lay the same lines: the same plan, to the
// byte.
TEST(AreaTransits, HeadingAndItsOppositeGiveOnePlan)
{
    std::string first;
    for (const char *h : {"0", "180"}) {
        SCOPED_TRACE(h);
        LurovRun run;
        run.args = {"--area", "--lineSpacing", "400", "--lineHeading", h, "area.txt"};
        run.inputFiles["area.txt"] = L_AREA;
        const LurovResult r = runLurov(run);
        ASSERT_EQ(r.status, 0) << r.out;
        if (first.empty())
            first = r.files.at(STEM + "wpt");
        EXPECT_EQ(r.files.at(STEM + "wpt"), first);
        if (!HasFailure())
            removeRunDir(r);
    }
}

// A box across the Monterey Peninsula: its water on either side joins
// only round Point Pinos, outside the box.  The transits between the two
// say so, naming their ends (segment ends, as numbered in the .wpt), and
// still keep off land and out of the 200 m band, as the run's own
// shoreline check finds.
TEST(AreaTransits, WaterJoinedOnlyOutsideTheArea)
{
    needTools();
    const std::string outline = "36.56 -122.00\n36.56 -121.86\n36.625 -121.86\n36.625 -122.00\n";
    const LurovResult r = runArea("area.txt", outline,
                                  {"--lineSpacing", "500", "--lineHeading", "0", "--shoreMeters", "200"}, true);
    ASSERT_EQ(r.status, 0) << r.out;
    static const std::regex leaves("\\*\\*\\* WARNING: the transit from waypoint ([0-9]+) to waypoint ([0-9]+) "
                                   "leaves the survey area: the area's water is not connected there\n");
    const std::vector<Node> nodes = planNodes(r);
    int named = 0;
    for (std::sregex_iterator it(r.out.begin(), r.out.end(), leaves), end; it != end; ++it, named++) {
        const size_t from = std::stoul((*it)[1]), to = std::stoul((*it)[2]);
        ASSERT_LT(to, nodes.size());
        EXPECT_EQ(nodes[from].kind, "waypoint");
        EXPECT_EQ(nodes[to].kind, "waypoint");
        for (size_t k = from + 1; k < to; k++)
            EXPECT_NE(nodes[k].kind, "waypoint") << "between the ends of one transit";
    }
    EXPECT_GE(named, 1) << r.out;
    EXPECT_EQ(r.out.find(" of the shore"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("on land"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("crosses the shoreline"), std::string::npos) << r.out;
    if (!HasFailure())
        removeRunDir(r);
}

// A --maxLegMeters so small that cutting the lines alone would insert
// more than 1,000,000 waypoints (the L's lines run about 50 km, in steps
// of 5 cm) is refused as for any route, with nothing written.
// Lines at 81 degrees cross the top of a 2 km by 1 km no-go zone at 9
// degrees: the piece beyond the zone starts on its widened side, and its
// end must move far along the line before it lies clear as written.  No
// line piece may be lost: every point of the area at least a spacing from
// its outline and from the widened zone lies within half a spacing (and
// the few meters an end moves) of a segment.
TEST(AreaTransits, NoBandOfLinesLostBesideAZone)
{
    needTools();
    const std::string box = "30.00 -140.00\n30.00 -139.95\n30.045 -139.95\n30.045 -140.00\n";
    const std::string zone = "30.010 -139.99\n30.010 -139.97\n30.019 -139.97\n30.019 -139.99\n";
    LurovRun run;
    run.args = {"--area", "--geojson", "--lineSpacing", "200", "--lineHeading", "81", "--avoid", "zone.txt",
                "--coastline", "none.nc", "area.txt"};
    run.inputFiles = {{"area.txt", box}, {"zone.txt", zone}};
    const LurovResult r = runLurov(run);
    ASSERT_EQ(r.status, 0) << r.out;
    const Legs legs = planLegs(planNodes(r));
    ASSERT_FALSE(legs.segments.empty());
    const LL c = centreOf(parseOutline(box));
    const std::vector<XY> outline = toPlane(parseOutline(box), c);
    const std::vector<XY> zoneRing = toPlane(parseOutline(zone), c);
    std::vector<std::pair<XY, XY>> pieces;
    for (const auto &chain : legs.segments) {
        std::vector<LL> pts;
        for (const Node &n : chain)
            pts.push_back(n.full);
        const std::vector<XY> xy = toPlane(pts, c);
        for (size_t i = 0; i + 1 < xy.size(); i++)
            pieces.push_back({xy[i], xy[i + 1]});
    }
    int checked = 0, far = 0;
    for (double fy = 0.02; fy < 1.0; fy += 0.02)
        for (double fx = 0.02; fx < 1.0; fx += 0.02) {
            const XY p = {outline[0].x + fx * (outline[1].x - outline[0].x),
                          outline[0].y + fy * (outline[3].y - outline[0].y)};
            if (ringDistance(p, outline) < 200.0 || insideRing(p, zoneRing) || ringDistance(p, zoneRing) < 100.0 + 200.0)
                continue;
            double d = HUGE_VAL;
            for (const auto &s : pieces)
                d = std::min(d, segmentDistance(p, s.first, s.second));
            checked++;
            far += d > 100.0 + 30.0;
        }
    EXPECT_GT(checked, 1000);
    EXPECT_EQ(far, 0) << "points of the area far from every line";
    if (!HasFailure())
        removeRunDir(r);
}

TEST(AreaTransits, TooSmallMaxLegMetersIsRefusedByPlanning)
{
    LurovRun run;
    run.args = {"--area", "--lineSpacing", "400", "--maxLegMeters", "0.05", "area.txt"};
    run.inputFiles["area.txt"] = L_AREA;
    const LurovResult r = runLurov(run);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("\n*** maxLegMeters 0.05 IS TOO SMALL FOR THIS ROUTE: SPLITTING WOULD INSERT MORE THAN "
                         "1000000 WAYPOINTS ***\n"),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(r.files.empty());
    if (!HasFailure())
        removeRunDir(r);
}

} // namespace
