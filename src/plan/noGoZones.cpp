// noGoZones.cpp - no-go zones: distances on the sphere, the checks of a
// zone's rings, reading the --avoid files, and detours through waterPath.
// See noGoZones.hpp.
#include "plan/noGoZones.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "geo/calcs.hpp"
#include "lurov.hpp"
#include "plan/nodeKinds.hpp"
#include "plan/waterPath.hpp"
#include "plan/wptList.hpp"
#include "read/waypointFile.hpp"
#include "sys/messages.hpp"

static std::vector<NoGoZone> zones;                 // the zones, in the order added
static std::vector<std::vector<std::vector<double>>> zoneX, zoneY; // per zone, per ring: plane meters
static double margin = NOGO_METERS_DEFAULT;         // meters
static void forgetDetours(void);

void noGoReset(void)
{
    zones.clear();
    zoneX.clear();
    zoneY.clear();
    margin = NOGO_METERS_DEFAULT;
    forgetDetours();
}

void noGoSetMargin(double meters)
{
    margin = meters;
}

double noGoMargin(void)
{
    return margin;
}

const std::vector<NoGoZone> &noGoZones(void)
{
    return zones;
}

// --- Vectors and arcs ---

static Vec3 scaled(Vec3 v, double s)
{
    return Vec3{v.x * s, v.y * s, v.z * s};
}

static Vec3 minus(Vec3 a, Vec3 b)
{
    return Vec3{a.x - b.x, a.y - b.y, a.z - b.z};
}

static double length(Vec3 v)
{
    return std::sqrt(dot(v, v));
}

// Distance, meters, from p to the minor great-circle arc a-b, and through
// *foot the nearest point of the arc.
static double pointArc(Vec3 p, Vec3 a, Vec3 b, Vec3 *foot)
{
    Vec3 n = cross(a, b);
    const double nn = length(n);
    const double da = arcMeters(p, a);
    const double db = arcMeters(p, b);
    *foot = da <= db ? a : b;
    const double ends = std::min(da, db);
    if (nn < 1e-15)
        return ends;
    n = scaled(n, 1.0 / nn);
    const Vec3 f = minus(p, scaled(n, dot(p, n)));
    if (length(f) < 1e-15)
        return ends;
    const Vec3 fu = normalized(f);
    if (dot(cross(a, fu), n) < 0.0 || dot(cross(fu, b), n) < 0.0)
        return ends;
    *foot = fu;
    return GNOMONIC_RADIUS * std::asin(std::min(1.0, std::fabs(dot(p, n))));
}

// Whether the minor arcs a-b and c-d share a point; *at gets it.
static int arcsCross(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 *at)
{
    const Vec3 n1 = cross(a, b);
    const Vec3 n2 = cross(c, d);
    const Vec3 l = cross(n1, n2);
    if (length(l) < 1e-18)
        return 0; // on one great circle (or degenerate): the end distances decide
    const Vec3 x = normalized(l);
    for (int s = 0; s < 2; s++) {
        const Vec3 p = s == 0 ? x : scaled(x, -1.0);
        if (dot(cross(a, p), n1) >= 0.0 && dot(cross(p, b), n1) >= 0.0 && dot(cross(c, p), n2) >= 0.0 &&
            dot(cross(p, d), n2) >= 0.0) {
            *at = p;
            return 1;
        }
    }
    return 0;
}

// Least distance, meters, between the leg a-b and the arc c-d, and
// through *along the distance from a along the leg of the leg's point
// where it is reached (the crossing when they cross).
static double legArc(Vec3 a, Vec3 b, Vec3 c, Vec3 d, double *along)
{
    Vec3 x;
    if (arcsCross(a, b, c, d, &x)) {
        *along = arcMeters(a, x);
        return 0.0;
    }
    Vec3 f;
    double best = pointArc(a, c, d, &f);
    *along = 0.0;
    const double fromB = pointArc(b, c, d, &f);
    if (fromB < best) {
        best = fromB;
        *along = arcMeters(a, b);
    }
    for (const Vec3 &e : {c, d}) {
        const double m = pointArc(e, a, b, &f);
        if (m < best) {
            best = m;
            *along = arcMeters(a, f);
        }
    }
    return best;
}

// --- Inside ---

static int ringHolds(const std::vector<double> &x, const std::vector<double> &y, double px, double py)
{
    int in = 0;
    for (size_t i = 0, j = x.size() - 1; i < x.size(); j = i++)
        if ((y[i] > py) != (y[j] > py) && px < (x[j] - x[i]) * (py - y[i]) / (y[j] - y[i]) + x[i])
            in = !in;
    return in;
}

static int inside(Vec3 p, size_t k)
{
    double px = 0.0, py = 0.0;
    if (dot(p, zones[k].centre) <= 0.0 || gnomonicForward(zones[k].plane, p, &px, &py) != 0)
        return 0;
    if (!ringHolds(zoneX[k][0], zoneY[k][0], px, py))
        return 0;
    for (size_t r = 1; r < zoneX[k].size(); r++)
        if (ringHolds(zoneX[k][r], zoneY[k][r], px, py))
            return 0;
    return 1;
}

double noGoPointMeters(Vec3 p, size_t k)
{
    if (inside(p, k))
        return 0.0;
    double best = HUGE_VAL;
    Vec3 f;
    for (const std::vector<Vec3> &ring : zones[k].rings)
        for (size_t i = 0; i < ring.size(); i++)
            best = std::min(best, pointArc(p, ring[i], ring[(i + 1) % ring.size()], &f));
    return best;
}

// The leg's least distance to zone k and, through *along, where along it.
static double legZone(Vec3 a, Vec3 b, size_t k, double *along)
{
    *along = 0.0;
    if (inside(a, k))
        return 0.0;
    double best = HUGE_VAL;
    double firstCross = HUGE_VAL;
    for (const std::vector<Vec3> &ring : zones[k].rings)
        for (size_t i = 0; i < ring.size(); i++) {
            double t = 0.0;
            const double m = legArc(a, b, ring[i], ring[(i + 1) % ring.size()], &t);
            if (m == 0.0)
                firstCross = std::min(firstCross, t);
            if (m < best) {
                best = m;
                *along = t;
            }
        }
    if (firstCross < HUGE_VAL) {
        *along = firstCross;
        return 0.0;
    }
    if (inside(b, k)) {
        *along = arcMeters(a, b);
        return 0.0;
    }
    return best;
}

double noGoLegMeters(Vec3 a, Vec3 b, size_t k)
{
    double along = 0.0;
    return legZone(a, b, k, &along);
}

int noGoPointZone(Vec3 p, double within)
{
    for (size_t k = 0; k < zones.size(); k++) {
        if (arcMeters(p, zones[k].centre) - zones[k].reach > within)
            continue;
        const double m = noGoPointMeters(p, k);
        if (m == 0.0 || m < within)
            return static_cast<int>(k);
    }
    return -1;
}

int noGoLegZone(Vec3 a, Vec3 b, double within)
{
    int first = -1;
    double firstAlong = HUGE_VAL;
    for (size_t k = 0; k < zones.size(); k++) {
        Vec3 f;
        if (pointArc(zones[k].centre, a, b, &f) - zones[k].reach > within)
            continue;
        double along = 0.0;
        const double m = legZone(a, b, k, &along);
        if ((m == 0.0 || m < within) && along < firstAlong) {
            first = static_cast<int>(k);
            firstAlong = along;
        }
    }
    return first;
}

// --- Adding a zone ---

static double orient(double ax, double ay, double bx, double by, double cx, double cy)
{
    return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

static int onSegment(double ax, double ay, double bx, double by, double px, double py)
{
    return std::min(ax, bx) <= px && px <= std::max(ax, bx) && std::min(ay, by) <= py && py <= std::max(ay, by);
}

// Whether the closed segments p1-p2 and p3-p4 share a point.
static int segmentsMeet(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4)
{
    const double d1 = orient(x3, y3, x4, y4, x1, y1);
    const double d2 = orient(x3, y3, x4, y4, x2, y2);
    const double d3 = orient(x1, y1, x2, y2, x3, y3);
    const double d4 = orient(x1, y1, x2, y2, x4, y4);
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
        return 1;
    return (d1 == 0 && onSegment(x3, y3, x4, y4, x1, y1)) || (d2 == 0 && onSegment(x3, y3, x4, y4, x2, y2)) ||
           (d3 == 0 && onSegment(x1, y1, x2, y2, x3, y3)) || (d4 == 0 && onSegment(x1, y1, x2, y2, x4, y4));
}

// Whether a ring in the plane crosses or touches itself: every pair of
// edges that are not neighbours, swept by their least x.
static int selfCrossing(const std::vector<double> &x, const std::vector<double> &y)
{
    const size_t n = x.size();
    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; i++)
        order[i] = i;
    auto lo = [&](size_t i) { return std::min(x[i], x[(i + 1) % n]); };
    auto hi = [&](size_t i) { return std::max(x[i], x[(i + 1) % n]); };
    std::sort(order.begin(), order.end(), [&](size_t p, size_t q) { return lo(p) < lo(q); });
    for (size_t s = 0; s < n; s++) {
        const size_t i = order[s];
        for (size_t u = s + 1; u < n && lo(order[u]) <= hi(i); u++) {
            const size_t j = order[u];
            if ((i + 1) % n == j || (j + 1) % n == i)
                continue;
            if (segmentsMeet(x[i], y[i], x[(i + 1) % n], y[(i + 1) % n], x[j], y[j], x[(j + 1) % n],
                             y[(j + 1) % n]))
                return 1;
        }
    }
    return 0;
}

static std::string ringFault(const char *what, size_t r)
{
    char text[80];
    snprintf(text, sizeof text, "ring %zu %s", r + 1, what);
    return text;
}

// The vertices of the closed ring (x, y) that Douglas and Peucker's
// simplification keeps with tolerance tol (plane meters): every vertex
// of the ring lies within tol of the edges between the vertices kept.
// The ring is split at vertex 0 and the vertex farthest from it.
static std::vector<size_t> simplified(const std::vector<double> &x, const std::vector<double> &y, double tol)
{
    const size_t n = x.size();
    size_t far = 0;
    for (size_t i = 1; i < n; i++)
        if (hypot(x[i] - x[0], y[i] - y[0]) > hypot(x[far] - x[0], y[far] - y[0]))
            far = i;
    std::vector<char> keep(n, 0);
    keep[0] = keep[far] = 1;
    std::vector<std::pair<size_t, size_t>> todo = {{0, far}, {far, n}}; // vertex n is vertex 0
    while (!todo.empty()) {
        const size_t i0 = todo.back().first, i1 = todo.back().second;
        todo.pop_back();
        const double ax = x[i0], ay = y[i0], bx = x[i1 % n], by = y[i1 % n];
        const double len = hypot(bx - ax, by - ay);
        double worst = -1.0;
        size_t at = i0;
        for (size_t i = i0 + 1; i < i1; i++) {
            double d = 0.0;
            const double t = len > 0.0 ? ((x[i] - ax) * (bx - ax) + (y[i] - ay) * (by - ay)) / (len * len) : 0.0;
            if (t <= 0.0)
                d = hypot(x[i] - ax, y[i] - ay);
            else if (t >= 1.0)
                d = hypot(x[i] - bx, y[i] - by);
            else
                d = fabs((bx - ax) * (y[i] - ay) - (by - ay) * (x[i] - ax)) / len;
            if (d > worst) {
                worst = d;
                at = i;
            }
        }
        if (worst > tol) {
            keep[at] = 1;
            todo.push_back({i0, at});
            todo.push_back({at, i1});
        }
    }
    std::vector<size_t> kept;
    for (size_t i = 0; i < n; i++)
        if (keep[i])
            kept.push_back(i);
    return kept;
}

static int selfCrossing(const std::vector<double> &x, const std::vector<double> &y);

// Zone z's outline for detours: its outer ring (plane coordinates x, y)
// simplified to within NOGO_SIMPLIFY_METERS, or the ring itself where
// the simplified one would cross itself or keep fewer than 3 vertices.
// The plane's scale is at least 1, so the tolerance holds on the sphere.
static void setOutline(NoGoZone *z, const std::vector<double> &x, const std::vector<double> &y)
{
    const std::vector<size_t> kept = simplified(x, y, NOGO_SIMPLIFY_METERS);
    std::vector<double> sx, sy;
    for (const size_t i : kept) {
        sx.push_back(x[i]);
        sy.push_back(y[i]);
    }
    z->outline.clear();
    z->outlineSlack = 0.0;
    if (kept.size() < 3 || kept.size() == x.size() || selfCrossing(sx, sy)) {
        z->outline = z->rings[0];
        return;
    }
    z->outlineSlack = NOGO_SIMPLIFY_METERS;
    for (const size_t i : kept)
        z->outline.push_back(z->rings[0][i]);
}

int noGoAddZone(const std::string &name, const std::string &file, const std::vector<NoGoRing> &rings,
                std::string *why)
{
    NoGoZone z;
    z.name = name;
    z.file = file;
    for (size_t r = 0; r < rings.size(); r++) {
        std::vector<Vec3> ring;
        for (size_t i = 0; i < rings[r].lat.size(); i++) {
            const Vec3 p = unitVector(rings[r].lat[i], rings[r].lon[i]);
            if (ring.empty() || arcMeters(ring.back(), p) > 0.001)
                ring.push_back(p);
        }
        while (ring.size() > 1 && arcMeters(ring.back(), ring.front()) <= 0.001)
            ring.pop_back();
        size_t distinct = 0;
        for (size_t i = 0; i < ring.size() && distinct < 3; i++) {
            bool seen = false;
            for (size_t j = 0; j < i && !seen; j++)
                seen = arcMeters(ring[i], ring[j]) <= 0.001;
            distinct += !seen;
        }
        if (distinct < 3) {
            *why = ringFault("has fewer than 3 distinct vertices", r);
            return 1;
        }
        z.rings.push_back(ring);
    }
    Vec3 sum = {0.0, 0.0, 0.0};
    for (const Vec3 &p : z.rings[0])
        sum = Vec3{sum.x + p.x, sum.y + p.y, sum.z + p.z};
    z.centre = normalized(sum);
    z.plane = gnomonicAt(z.centre);
    z.reach = 0.0;
    std::vector<std::vector<double>> xs, ys;
    for (size_t r = 0; r < z.rings.size(); r++) {
        std::vector<double> x, y;
        double area2 = 0.0;
        for (const Vec3 &p : z.rings[r]) {
            double px = 0.0, py = 0.0;
            if (dot(p, z.centre) < 1e-6 || gnomonicForward(z.plane, p, &px, &py) != 0) {
                *why = ringFault("spans more than a hemisphere", r);
                return 1;
            }
            z.reach = std::max(z.reach, arcMeters(p, z.centre));
            x.push_back(px);
            y.push_back(py);
        }
        for (size_t i = 0, j = x.size() - 1; i < x.size(); j = i++)
            area2 += x[j] * y[i] - x[i] * y[j];
        if (selfCrossing(x, y)) {
            *why = ringFault("crosses itself", r);
            return 1;
        }
        if (std::fabs(area2) < 1e-6) {
            *why = ringFault("encloses no area", r);
            return 1;
        }
        xs.push_back(x);
        ys.push_back(y);
    }
    setOutline(&z, xs[0], ys[0]);
    zones.push_back(z);
    zoneX.push_back(xs);
    zoneY.push_back(ys);
    return 0;
}

// --- Detours ---

struct PlaneBox {
    double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
    void take(double x, double y)
    {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
    }
};

// Zone k's box in the plane g; 0 when a vertex does not project.
static int zoneBox(const Gnomonic &g, size_t k, PlaneBox *box)
{
    for (const Vec3 &p : zones[k].rings[0]) {
        double x = 0.0, y = 0.0;
        if (dot(p, g.centre) < 0.05 || gnomonicForward(g, p, &x, &y) != 0)
            return 0;
        box->take(x, y);
    }
    return 1;
}

// Whether zone k may reach the box in the plane g, by its cap alone (its
// centre's image and its reach, scaled by a bound of the plane's stretch
// there): a cheap test before projecting every vertex.  Zones wider than
// 600 km are always tested vertex by vertex.
static bool capMayReach(const Gnomonic &g, size_t k, const PlaneBox &box)
{
    const NoGoZone &z = zones[k];
    const double cd = dot(z.centre, g.centre);
    double cx = 0.0, cy = 0.0;
    if (cd < 0.05 || gnomonicForward(g, z.centre, &cx, &cy) != 0)
        return false; // then some vertex lies beyond the plane too: zoneBox fails
    if (z.reach > 600000.0)
        return true;
    const double r = z.reach * 2.0 / (cd * cd) + 1.0;
    return !(cx + r < box.x0 || cx - r > box.x1 || cy + r < box.y0 || cy - r > box.y1);
}

// The hole (zone *k, ring *r from 1) that p lies in, if any: 1, else 0.
static int holeOf(Vec3 p, int *k, size_t *r)
{
    for (size_t z = 0; z < zones.size(); z++) {
        if (zones[z].rings.size() < 2 || arcMeters(p, zones[z].centre) > zones[z].reach)
            continue;
        double px = 0.0, py = 0.0;
        if (dot(p, zones[z].centre) <= 0.0 || gnomonicForward(zones[z].plane, p, &px, &py) != 0 ||
            !ringHolds(zoneX[z][0], zoneY[z][0], px, py))
            continue;
        for (size_t h = 1; h < zoneX[z].size(); h++)
            if (ringHolds(zoneX[z][h], zoneY[z][h], px, py)) {
                *k = static_cast<int>(z);
                *r = h;
                return 1;
            }
    }
    return 0;
}

// Twice the signed area of a ring in the plane.
static double area2(const std::vector<double> &x, const std::vector<double> &y)
{
    double a = 0.0;
    for (size_t i = 0, j = x.size() - 1; i < x.size(); j = i++)
        a += x[j] * y[i] - x[i] * y[j];
    return a;
}

// Adds the outside of hole ring r of zone k, within the box (x0, y0) to
// (x1, y1) of the plane g, as two keep-out polygons widened by widen:
// the box is cut along the hole's leftmost and rightmost vertices by
// lines to the box's sides, and each of the hole's two chains between
// those vertices closes with the top or the bottom of the box (the two
// that leave the hole out, so that their areas add up to the box less
// the hole).  Returns 0, or 1 when a vertex does not project.
static int addHoleOutside(const Gnomonic &g, size_t k, size_t r, double x0, double y0, double x1, double y1,
                          double widen)
{
    const std::vector<Vec3> &ring = zones[k].rings[r];
    const size_t n = ring.size();
    std::vector<double> hx(n), hy(n);
    size_t lo = 0, hi = 0;
    for (size_t i = 0; i < n; i++) {
        if (dot(ring[i], g.centre) < 0.05 || gnomonicForward(g, ring[i], &hx[i], &hy[i]) != 0)
            return 1;
        if (hx[i] < hx[lo])
            lo = i;
        if (hx[i] > hx[hi])
            hi = i;
    }
    std::vector<double> chainX[2], chainY[2]; // lo to hi one way round, then the other
    for (size_t i = lo;; i = (i + 1) % n) {
        chainX[0].push_back(hx[i]);
        chainY[0].push_back(hy[i]);
        if (i == hi)
            break;
    }
    for (size_t i = lo;; i = (i + n - 1) % n) {
        chainX[1].push_back(hx[i]);
        chainY[1].push_back(hy[i]);
        if (i == hi)
            break;
    }
    // A chain from lo to hi closed over the top (sign 1) or the bottom.
    auto closed = [&](int c, double yEdge, std::vector<double> *px, std::vector<double> *py) {
        *px = chainX[c];
        *py = chainY[c];
        px->insert(px->end(), {x1, x1, x0, x0});
        py->insert(py->end(), {hy[hi], yEdge, yEdge, hy[lo]});
    };
    std::vector<double> px[4], py[4];
    closed(0, y1, &px[0], &py[0]);
    closed(1, y0, &px[1], &py[1]);
    closed(1, y1, &px[2], &py[2]);
    closed(0, y0, &px[3], &py[3]);
    const double first = std::fabs(area2(px[0], py[0])) + std::fabs(area2(px[1], py[1]));
    const double second = std::fabs(area2(px[2], py[2])) + std::fabs(area2(px[3], py[3]));
    for (int p = first <= second ? 0 : 2, e = p + 2; p < e; p++) {
        std::vector<Vec3> piece;
        for (size_t i = 0; i < px[p].size(); i++)
            piece.push_back(gnomonicInverse(g, px[p][i], py[p][i]));
        waterAddKeepOut(piece, widen);
    }
    return 0;
}

int noGoDetour(Vec3 a, Vec3 b, double maxLegMeters, std::vector<Vec3> *turns, std::string *why)
{
    turns->clear();
    // A leg from a hole stays in it: both ends in the same hole, or no way.
    int holeA = -1, holeB = -1;
    size_t ringA = 0, ringB = 0;
    const int inA = holeOf(a, &holeA, &ringA), inB = holeOf(b, &holeB, &ringB);
    if ((inA || inB) && (holeA != holeB || ringA != ringB)) {
        *why = "a waypoint lies in a hole of a zone, which no leg leaves without crossing the zone";
        return 1;
    }
    const Gnomonic g = gnomonicAt(normalized(Vec3{a.x + b.x, a.y + b.y, a.z + b.z}));
    PlaneBox box;
    double x = 0.0, y = 0.0;
    gnomonicForward(g, a, &x, &y);
    box.take(x, y);
    gnomonicForward(g, b, &x, &y);
    box.take(x, y);
    std::vector<char> taken(zones.size(), 0);
    if (inA) { // the hole's own zone is its outside: the box holds the hole
        taken[static_cast<size_t>(holeA)] = 2;
        for (const Vec3 &p : zones[static_cast<size_t>(holeA)].rings[ringA])
            if (dot(p, g.centre) >= 0.05 && gnomonicForward(g, p, &x, &y) == 0)
                box.take(x, y);
    }
    // Grow the box by the zones it reaches until no further zone joins.
    PlaneBox grown = box;
    for (int changed = 1; changed;) {
        changed = 0;
        const double pad = std::max({2000.0, 2.0 * margin + 1000.0, 0.25 * std::max(grown.x1 - grown.x0,
                                                                                     grown.y1 - grown.y0)});
        PlaneBox reach = grown;
        reach.take(grown.x0 - pad, grown.y0 - pad);
        reach.take(grown.x1 + pad, grown.y1 + pad);
        for (size_t k = 0; k < zones.size(); k++) {
            PlaneBox z;
            if (taken[k] || !capMayReach(g, k, reach) || !zoneBox(g, k, &z))
                continue;
            if (z.x1 < reach.x0 || z.x0 > reach.x1 || z.y1 < reach.y0 || z.y0 > reach.y1)
                continue;
            taken[k] = 1;
            grown.take(z.x0, z.y0);
            grown.take(z.x1, z.y1);
            changed = 1;
        }
    }
    // The shortest path lies within the hull of the ends and the widened
    // zones taken: the box needs only the margin and room for snapping.
    const double pad = 2.0 * margin + 500.0;
    waterBegin(g, grown.x0 - pad, grown.y0 - pad, grown.x1 + pad, grown.y1 + pad);
    for (size_t k = 0; k < zones.size(); k++)
        if (taken[k] == 1)
            waterAddKeepOut(zones[k].outline, margin + zones[k].outlineSlack);
    if (inA && addHoleOutside(g, static_cast<size_t>(holeA), ringA, grown.x0 - 2.0 * pad, grown.y0 - 2.0 * pad,
                              grown.x1 + 2.0 * pad, grown.y1 + 2.0 * pad, margin) != 0) {
        waterReset();
        *why = "a hole of the zone spans too much of the sphere";
        return 1;
    }
    if (waterFinish(why) != 0)
        return 1;
    double meters = 0.0;
    const int status = waterPath(a, b, WATER_KEEPOUT | WATER_BOX, maxLegMeters, turns, &meters);
    waterReset();
    if (status != 0) {
        char text[160];
        snprintf(text, sizeof text, "no path keeps %g m from every zone", margin);
        *why = text;
        turns->clear();
        return 1;
    }
    return 0;
}

// --- Reading a zone file ---

static void addRing(std::vector<NoGoRing> *rings, const std::vector<RoutePoint> &points)
{
    NoGoRing r;
    for (const RoutePoint &p : points) {
        r.lat.push_back(p.lat);
        r.lon.push_back(p.lon);
    }
    rings->push_back(r);
}

// The whole file at path into *bytes; 0, or 1 with *why.
static int slurp(const char *path, std::string *bytes, std::string *why)
{
    FILE *const fp = fopen(path, "rb");
    if (fp != nullptr) {
        char buf[65536];
        size_t got = 0;
        while ((got = fread(buf, 1, sizeof buf, fp)) > 0)
            bytes->append(buf, got);
    }
    if (fp == nullptr || ferror(fp)) {
        *why = std::string("cannot be read: ") + strerror(fp == nullptr ? errno : EIO);
        if (fp != nullptr)
            fclose(fp);
        return 1;
    }
    fclose(fp);
    return 0;
}

int noGoReadFile(const char *path, std::string *why)
{
    std::string bytes;
    if (slurp(path, &bytes, why) != 0)
        return 1;
    WaypointReadOptions options;
    options.area = true;
    const WaypointRead file = readWaypointFile(bytes, path, options);
    if (file.outOfMemory)
        failOutOfMemory();
    if (!file.error.code.empty()) {
        *why = !file.error.reason.empty() ? file.error.reason : "it is not a polygon lurov reads";
        return 1;
    }
    std::vector<std::vector<NoGoRing>> polygons;
    std::vector<std::string> names;
    if (file.text && !file.points.empty()) {
        polygons.push_back({});
        addRing(&polygons.back(), file.points);
        names.push_back("");
    }
    for (const RoutePolygon &p : file.polygons) {
        polygons.push_back({});
        for (const std::vector<RoutePoint> &r : p.rings)
            addRing(&polygons.back(), r);
        names.push_back(p.name);
    }
    if (polygons.empty()) {
        *why = "it holds no polygon";
        return 1;
    }
    const size_t before = zones.size();
    for (size_t k = 0; k < polygons.size(); k++) {
        std::string name = names[k];
        if (name.empty())
            name = std::string(path) + " #" + std::to_string(k + 1);
        std::string fault;
        if (noGoAddZone(name, path, polygons[k], &fault) != 0) {
            *why = "zone \"" + printable(name) + "\": " + fault;
            zones.resize(before);
            zoneX.resize(before);
            zoneY.resize(before);
            return 1;
        }
    }
    return 0;
}

// --- The run ---

struct Detoured {
    bool launch;   // the launch leg (from the launch waypoint to fileNodes[to])
    size_t from;   // index in fileNodes of the leg's start
    size_t to;     // of its end
    size_t zone;   // the first zone met along the straight leg
    size_t turns;  // detour waypoints
};
static std::vector<Detoured> detoured; // the legs that go round, in route order
static double detourMeters = 0.0;      // what they add, meters (after noGoWarnDetours)

static void forgetDetours(void)
{
    detoured.clear();
    detourMeters = 0.0;
}

// The text of the format, of any length.
static std::string textOf(const char *format, ...) __attribute__((format(printf, 1, 2)));
static std::string textOf(const char *format, ...)
{
    va_list ap, again;
    va_start(ap, format);
    va_copy(again, ap);
    const int n = vsnprintf(nullptr, 0, format, ap);
    std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0)
        vsnprintf(&text[0], text.size() + 1, format, again);
    va_end(again);
    va_end(ap);
    return text;
}

static void zoneFault(NoGoStop *stop, const char *who, double lat, double lon, size_t k)
{
    stop->code = "NO_GO_WAYPOINT";
    stop->message = textOf("\n*** WAYPOINT IN A NO-GO ZONE: %s at %.4f %.4f is within %g m of zone \"%s\" (%s) ***\n",
                           who, lat, normalLon(lon), margin, printable(zones[k].name).c_str(),
                           printable(zones[k].file).c_str());
}

static void noWayRound(NoGoStop *stop, const std::string &leg, size_t k, const std::string &why)
{
    stop->code = "NO_GO_NO_WAY_ROUND";
    stop->message = textOf("\n*** NO WAY ROUND: %s meets zone \"%s\" (%s): %s ***\n", leg.c_str(),
                           printable(zones[k].name).c_str(), printable(zones[k].file).c_str(), why.c_str());
}

// Whether the leg a-b must go round: it comes closer than the margin less
// 1 m to a zone (with a margin below 1 m: enters one); *k the first.
static bool mustGoRound(Vec3 a, Vec3 b, int *k)
{
    *k = noGoLegZone(a, b, std::max(0.0, margin - 1.0));
    return *k >= 0 && !(margin < 1.0 && noGoLegMeters(a, b, static_cast<size_t>(*k)) > 0.0);
}

static void appendTurns(const std::vector<Vec3> &turns, std::vector<double> *lat, std::vector<double> *lon,
                        std::vector<char> *kinds)
{
    for (const Vec3 &t : turns) {
        double tl = 0.0, tn = 0.0;
        vectorLatLon(t, &tl, &tn);
        lat->push_back(tl);
        lon->push_back(tn);
        kinds->push_back(KIND_DETOUR);
    }
}

int noGoPlanDetours(double maxLegMeters, NoGoStop *stop)
{
    forgetDetours();
    if (zones.empty() || fileNodes.empty())
        return 0;
    const size_t n = fileNodes.size();
    std::vector<Vec3> at(n);
    for (size_t i = 0; i < n; i++) {
        at[i] = unitVector(fileNodes[i]->Lat, fileNodes[i]->Lon);
        const int k = noGoPointZone(at[i], margin);
        if (k >= 0) {
            zoneFault(stop, ("waypoint " + std::to_string(i + 1)).c_str(), fileNodes[i]->Lat, fileNodes[i]->Lon,
                      static_cast<size_t>(k));
            return 1;
        }
    }
    std::vector<double> lat, lon;
    std::vector<char> kinds;
    std::vector<size_t> fileIndex(n); // index of each file node in the new list
    for (size_t i = 0; i < n; i++) {
        fileIndex[i] = lat.size();
        lat.push_back(fileNodes[i]->Lat);
        lon.push_back(fileNodes[i]->Lon);
        kinds.push_back(i < fileNodeKinds.size() ? fileNodeKinds[i] : KIND_WAYPOINT);
        int k = -1;
        if (i + 1 == n || !mustGoRound(at[i], at[i + 1], &k))
            continue;
        std::vector<Vec3> turns;
        std::string why;
        if (noGoDetour(at[i], at[i + 1], maxLegMeters, &turns, &why) != 0) {
            noWayRound(stop, "the leg from waypoint " + std::to_string(i + 1) + " to waypoint " + std::to_string(i + 2),
                       static_cast<size_t>(k), why);
            return 1;
        }
        if (turns.empty())
            continue;
        detoured.push_back(Detoured{false, i, i + 1, static_cast<size_t>(k), turns.size()});
        appendTurns(turns, &lat, &lon, &kinds);
    }
    // The launch point, placed as planning will: behind the first
    // waypoint, opposite the bearing of the first planned leg.
    const double h = lat.size() > 1 ? heading(lat[0], lon[0], lat[1], lon[1]) : 0.0;
    double launchLat = 0.0, launchLon = 0.0;
    launchPosition(lat[0], lon[0], h, &launchLat, &launchLon);
    const Vec3 launch = unitVector(launchLat, launchLon);
    const int kl = noGoPointZone(launch, margin);
    if (kl >= 0) {
        zoneFault(stop, "launch waypoint 0", launchLat, launchLon, static_cast<size_t>(kl));
        return 1;
    }
    std::vector<Vec3> launchTurns;
    int kleg = -1;
    if (mustGoRound(launch, at[0], &kleg)) {
        std::string why;
        if (noGoDetour(launch, at[0], maxLegMeters, &launchTurns, &why) != 0) {
            noWayRound(stop, "the launch leg from launch waypoint 0 to waypoint 1", static_cast<size_t>(kleg), why);
            return 1;
        }
    }
    if (detoured.empty() && launchTurns.empty())
        return 0;
    std::vector<double> headLat, headLon;
    std::vector<char> headKinds;
    appendTurns(launchTurns, &headLat, &headLon, &headKinds);
    const size_t shift = launchTurns.size();
    resetList();
    for (size_t i = 0; i < shift; i++)
        insertLatLonEndAs(headLat[i], headLon[i], headKinds[i]);
    for (size_t i = 0; i < lat.size(); i++)
        insertLatLonEndAs(lat[i], lon[i], kinds[i]);
    setLaunchAnchor(shift);
    for (Detoured &d : detoured) {
        d.from = fileIndex[d.from] + shift;
        d.to = fileIndex[d.to] + shift;
    }
    if (shift > 0)
        detoured.insert(detoured.begin(), Detoured{true, 0, shift, static_cast<size_t>(kleg), shift});
    return 0;
}

void noGoWarnDetours(void)
{
    detourMeters = 0.0;
    for (const Detoured &d : detoured) {
        const node *const a = d.launch ? headNodePtr : fileNodes[d.from];
        const node *const b = fileNodes[d.to];
        double meters = 0.0;
        for (const node *p = a; p != nullptr && p != b; p = p->nextPtr)
            meters += p->legMeters;
        const double longer = meters - dist(a->Lat, a->Lon, b->Lat, b->Lon);
        detourMeters += longer;
        WarnFacts f = legFacts("NO_GO_DETOUR", a->wptNumber, b->wptNumber);
        f.value = longer;
        f.limit = margin;
        f.hasMeasure = true;
        warn(f, "the leg from waypoint %d to waypoint %d crosses no-go zone \"%s\" (%s): it goes round through %zu "
             "detour waypoint%s, %.1f m longer\n",
             a->wptNumber, b->wptNumber, printable(zones[d.zone].name).c_str(), printable(zones[d.zone].file).c_str(),
             d.turns, d.turns == 1 ? "" : "s", longer);
    }
}

NoGoFigures noGoFigures(int files)
{
    NoGoFigures f;
    f.zones = static_cast<int>(zones.size());
    f.files = files;
    f.margin = margin;
    f.legsDetoured = static_cast<int>(detoured.size());
    f.extraMeters = detourMeters;
    return f;
}

void noGoPrintSummary(int files)
{
    const NoGoFigures f = noGoFigures(files);
    printf("No-go zones: %d zone%s from %d file%s, margin %g m; %d leg%s go%s round, %.1f m longer\n", f.zones,
           f.zones == 1 ? "" : "s", f.files, f.files == 1 ? "" : "s", f.margin, f.legsDetoured,
           f.legsDetoured == 1 ? "" : "s", f.legsDetoured == 1 ? "es" : "", f.extraMeters);
}
