// waterPath.cpp - shortest paths through water round widened obstacles,
// in the gnomonic plane.  See waterPath.hpp for the method.
#include "plan/waterPath.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <queue>
#include <set>
#include <utility>

#include "geo/calcs.hpp"
#include "data/coastline.hpp"
#include "sys/geosLib.hpp"

// A widened polygon's straight edges lie at least its margin out and at
// most this much beyond, meters (through the number of edges per quarter
// circle, within the bounds below).
static const double ARC_EXCESS = 0.1;
static const int MIN_QUADSEGS = 4;
static const int MAX_QUADSEGS = 64;

// A turning point is its corner pushed this far off the obstacle, meters,
// before it moves to the 4-decimal grid.
static const double CORNER_PUSH = 0.5;

// Shoreline edges are straight in longitude and latitude; longer ones are
// cut into pieces of at most this many degrees before they go into the
// plane, so that the plane's straight pieces follow them to millimeters.
static const double SHORE_STEP_DEGREES = 0.002;

// A leg into a turning point is tried only when the line through its
// corner leaves the corner's two edges on one side, or within this many
// plane meters of it.
static const double TANGENT_SLACK = 1.0;

// A path's run of turning points may become one (fewerTurns) while the
// path grows by at most this share of its length and these meters in all.
static const double MERGE_SHARE = 0.002;
static const double MERGE_METERS = 5.0;

// A leg is tested as flown in at most this many steps; a leg of more is
// tested from end to end (too many waypoints for any plan to be written).
static const double SPLIT_TESTED_MOST = 100.0;

// Shorelines are read this far beyond the box and the clearance, meters.
static const double SHORE_READ_MARGIN = 1000.0;

// Most cells of the index along a side.
static const int MAX_CELLS = 1024;

// An edge of a ring in the plane.
struct Edge {
    double x0, y0, x1, y1;
    unsigned set;
};

// A convex corner of an obstacle, and the turning point made of it.
struct Corner {
    Vec3 at;       // the turning point, on the 4-decimal grid
    double x, y;   // its plane position
    double ax, ay; // the ring's vertex before the corner
    double bx, by; // the corner
    double cx, cy; // the vertex after it
    unsigned set;  // the set of the ring
    int inFence;   // 1 when the turning point lies inside the fence
};

// A ring given by the caller, in the plane, and its margin.
struct Given {
    std::vector<double> x;
    std::vector<double> y;
    double margin;
};

static Gnomonic plane;                  // the caller's plane
static double boxX0 = 0.0, boxY0 = 0.0, boxX1 = 0.0, boxY1 = 0.0; // the working box, plane meters
static double stretch = 1.0;            // the plane's largest scale over the box
static int shoreRead = 0;               // 1: a band was added
static double shoreClear = 0.0;         // its clearance, meters
static std::vector<Given> shores;       // shoreline polylines in the plane (margin unused)
static std::vector<Given> keepOuts;     // keep-out rings and their widening
static int fenceSet = 0;                // 1: a fence was set
static Given fence;                     // the fence ring and its growth
static std::vector<WaterRing> rings;    // the model's rings, obstacle on the left
static std::vector<Edge> edges;         // their edges
static double gridX0 = 0.0, gridY0 = 0.0, cell = 1.0; // the index: origin and cell side, plane meters
static int nx = 0, ny = 0;              // its cells across and up
static std::vector<int> cellStart;      // edges of cell k: cellEdges[cellStart[k] .. cellStart[k + 1])
static std::vector<int> cellEdges;
static std::vector<unsigned char> cellInside; // sets (bits) whose polygons hold the cell's centre
static std::vector<Corner> corners;     // the turning points
static std::vector<unsigned> edgeMark;  // last query that tested each edge
static unsigned queryMark = 0;

static int toPlane(Vec3 p, double *x, double *y);
static Given planeRing(const std::vector<Vec3> &ring, double margin);
static void buildIndex(void);
static void findCorners(void);
static unsigned insideSets(double x, double y);
static int clearXY(double x, double y, unsigned sets);
static int hits(double x0, double y0, double x1, double y1, unsigned sets, double *first);
static double round4(double v);

void waterReset(void)
{
    shoreRead = 0;
    shoreClear = 0.0;
    shores.clear();
    keepOuts.clear();
    fenceSet = 0;
    fence = Given();
    rings.clear();
    edges.clear();
    nx = ny = 0;
    cellStart.clear();
    cellEdges.clear();
    cellInside.clear();
    corners.clear();
    edgeMark.clear();
    queryMark = 0;
    stretch = 1.0;
}

void waterBegin(const Gnomonic &g, double x0, double y0, double x1, double y1)
{
    waterReset();
    plane = g;
    boxX0 = x0;
    boxY0 = y0;
    boxX1 = x1;
    boxY1 = y1;
    const double r2 = std::max(x0 * x0, x1 * x1) + std::max(y0 * y0, y1 * y1);
    stretch = 1.0 + r2 / (GNOMONIC_RADIUS * GNOMONIC_RADIUS);
}

static int toPlane(Vec3 p, double *x, double *y)
{
    return gnomonicForward(plane, p, x, y);
}

static Vec3 fromPlane(double x, double y)
{
    return gnomonicInverse(plane, x, y);
}

static Given planeRing(const std::vector<Vec3> &ring, double margin)
{
    Given g;
    g.margin = margin;
    for (const Vec3 &p : ring) {
        double x = 0.0, y = 0.0;
        if (toPlane(p, &x, &y) == 0) {
            g.x.push_back(x);
            g.y.push_back(y);
        }
    }
    return g;
}

int waterAddShore(double clearMeters)
{
    // The box the shorelines are read in: the working box and a margin,
    // its edges walked in the plane, in latitude and longitude.
    const double m = clearMeters * stretch + SHORE_READ_MARGIN;
    const double x0 = boxX0 - m, x1 = boxX1 + m, y0 = boxY0 - m, y1 = boxY1 + m;
    double cLat = 0.0, cLon = 0.0;
    vectorLatLon(plane.centre, &cLat, &cLon);
    double south = 90.0, north = -90.0, west = 360.0, east = -360.0;
    const int steps = 64;
    for (int side = 0; side < 4; side++) {
        for (int i = 0; i <= steps; i++) {
            const double t = static_cast<double>(i) / steps;
            const double x = side == 0 ? x0 + t * (x1 - x0) : side == 1 ? x1 : side == 2 ? x1 - t * (x1 - x0) : x0;
            const double y = side == 0 ? y0 : side == 1 ? y0 + t * (y1 - y0) : side == 2 ? y1 : y1 - t * (y1 - y0);
            double lat = 0.0, lon = 0.0;
            vectorLatLon(fromPlane(x, y), &lat, &lon);
            south = std::min(south, lat);
            north = std::max(north, lat);
            const double d = normalLon(lon - cLon);
            west = std::min(west, d);
            east = std::max(east, d);
        }
    }
    // A pole inside the box: every longitude, up to the pole.
    for (const double z : {1.0, -1.0}) {
        double x = 0.0, y = 0.0;
        if (toPlane({0.0, 0.0, z}, &x, &y) == 0 && x > x0 && x < x1 && y > y0 && y < y1) {
            (z > 0 ? north : south) = z * 90.0;
            west = -180.0;
            east = 180.0;
        }
    }
    west += cLon;
    east += cLon;
    if (east - west >= 360.0) {
        west = -180.0;
        east = 180.0;
    }
    std::vector<CoastLine> lines;
    if (coastShorelines(std::max(-90.0, south), west, std::min(90.0, north), east, &lines) != 0)
        return 1;
    shores.clear();
    for (const CoastLine &l : lines) {
        Given piece;
        auto add = [&](double lat, double lon) {
            double x = 0.0, y = 0.0;
            if (toPlane(unitVector(lat, lon), &x, &y) != 0) {
                if (piece.x.size() >= 2)
                    shores.push_back(piece);
                piece = Given();
                return;
            }
            piece.x.push_back(x);
            piece.y.push_back(y);
        };
        add(l.lat[0], l.lon[0]);
        for (size_t i = 1; i < l.lat.size(); i++) {
            // The edge to point i in pieces of at most SHORE_STEP_DEGREES.
            const double span = std::max(fabs(l.lat[i] - l.lat[i - 1]), fabs(l.lon[i] - l.lon[i - 1]));
            const int cut = std::max(1, static_cast<int>(ceil(span / SHORE_STEP_DEGREES)));
            for (int k = 1; k <= cut; k++) {
                const double t = static_cast<double>(k) / cut;
                add(l.lat[i - 1] + t * (l.lat[i] - l.lat[i - 1]), l.lon[i - 1] + t * (l.lon[i] - l.lon[i - 1]));
            }
        }
        if (piece.x.size() >= 2)
            shores.push_back(piece);
    }
    shoreRead = 1;
    shoreClear = clearMeters;
    return 0;
}

void waterAddKeepOut(const std::vector<Vec3> &ring, double widenMeters)
{
    keepOuts.push_back(planeRing(ring, widenMeters));
}

void waterSetFence(const std::vector<Vec3> &ring, double growMeters)
{
    fence = planeRing(ring, growMeters);
    fenceSet = 1;
}

double waterStretch(void)
{
    return stretch;
}

const std::vector<WaterRing> &waterRings(void)
{
    return rings;
}

// --- The polygons, made with GEOS ---

// Edges per quarter circle for a round part of radius r, plane meters:
// the fewest whose chords, pushed out to touch the circle, reach at most
// ARC_EXCESS beyond it.
static int quadSegments(double r)
{
    if (!(r > ARC_EXCESS))
        return MIN_QUADSEGS;
    const double half = acos(r / (r + ARC_EXCESS));
    const int q = static_cast<int>(ceil(M_PI / 4.0 / half));
    return std::max(MIN_QUADSEGS, std::min(MAX_QUADSEGS, q));
}

// The radius to hand GEOS for a margin of r plane meters with q edges
// per quarter circle: GEOS puts the vertices on its circle, so its chords
// touch the circle of radius r from outside.
static double outerRadius(double r, int q)
{
    return r / cos(M_PI / 4.0 / q);
}

static GEOSGeometry *geosPolygon(const GeosLib *g, GEOSContextHandle_t h, const Given &r)
{
    const size_t n = r.x.size();
    if (n < 3)
        return nullptr;
    GEOSCoordSequence *seq = g->GEOSCoordSeq_create_r(h, static_cast<unsigned>(n + 1), 2);
    if (seq == nullptr)
        return nullptr;
    for (size_t i = 0; i <= n; i++)
        g->GEOSCoordSeq_setXY_r(h, seq, static_cast<unsigned>(i), r.x[i % n], r.y[i % n]);
    GEOSGeometry *ring = g->GEOSGeom_createLinearRing_r(h, seq);
    if (ring == nullptr)
        return nullptr;
    return g->GEOSGeom_createPolygon_r(h, ring, nullptr, 0);
}

// r widened by its margin (a copy when the margin is 0); takes r.
static GEOSGeometry *widen(const GeosLib *g, GEOSContextHandle_t h, GEOSGeometry *r, double margin)
{
    if (r == nullptr || !(margin > 0.0))
        return r;
    const double m = margin * stretch;
    const int q = quadSegments(m);
    GEOSGeometry *w = g->GEOSBuffer_r(h, r, outerRadius(m, q), q);
    g->GEOSGeom_destroy_r(h, r);
    return w;
}

// Appends the rings of a polygonal geometry to `rings` as set `set`,
// each turned so that the obstacle lies on its left: the inside of the
// polygons for WATER_SHORE and WATER_KEEPOUT, the outside for WATER_FENCE.
static int takeRings(const GeosLib *g, GEOSContextHandle_t h, const GEOSGeometry *geom, unsigned set)
{
    const int type = g->GEOSGeomTypeId_r(h, geom);
    if (type == GEOS_MULTIPOLYGON || type == GEOS_GEOMETRYCOLLECTION) {
        const int n = g->GEOSGetNumGeometries_r(h, geom);
        for (int i = 0; i < n; i++)
            if (takeRings(g, h, g->GEOSGetGeometryN_r(h, geom, i), set) != 0)
                return 1;
        return 0;
    }
    if (type != GEOS_POLYGON)
        return 0; // lines or points left by an operation bound no area
    const int holes = g->GEOSGetNumInteriorRings_r(h, geom);
    for (int k = -1; k < holes; k++) {
        const GEOSGeometry *ring = k < 0 ? g->GEOSGetExteriorRing_r(h, geom) : g->GEOSGetInteriorRingN_r(h, geom, k);
        if (ring == nullptr)
            return 1;
        const GEOSCoordSequence *seq = g->GEOSGeom_getCoordSeq_r(h, ring);
        unsigned size = 0;
        if (seq == nullptr || g->GEOSCoordSeq_getSize_r(h, seq, &size) == 0)
            return 1;
        WaterRing w;
        w.set = set;
        for (unsigned i = 0; i + 1 < size; i++) { // the last point repeats the first
            double x = 0.0, y = 0.0;
            if (g->GEOSCoordSeq_getXY_r(h, seq, i, &x, &y) == 0)
                return 1;
            w.x.push_back(x);
            w.y.push_back(y);
        }
        if (w.x.size() < 3)
            continue;
        double area = 0.0;
        for (size_t i = 0, j = w.x.size() - 1; i < w.x.size(); j = i++)
            area += (w.x[j] - w.x[0]) * (w.y[i] - w.y[0]) - (w.x[i] - w.x[0]) * (w.y[j] - w.y[0]);
        const bool obstacleInside = set == WATER_SHORE || set == WATER_KEEPOUT;
        const bool wantLeftTurning = (k < 0) == obstacleInside; // anticlockwise
        if ((area > 0.0) != wantLeftTurning) {
            std::reverse(w.x.begin(), w.x.end());
            std::reverse(w.y.begin(), w.y.end());
        }
        rings.push_back(w);
    }
    return 0;
}

// GEOS reports through these; the model only asks for results.
static void geosQuiet(const char *, void *) {}

int waterFinish(std::string *why)
{
    const char *loadWhy = nullptr;
    const GeosLib *const g = geosLoad(&loadWhy);
    if (g == nullptr) {
        *why = loadWhy != nullptr ? loadWhy : "cannot load libgeos_c";
        return 1;
    }
    GEOSContextHandle_t h = g->GEOS_init_r();
    g->GEOSContext_setErrorMessageHandler_r(h, geosQuiet, nullptr);
    g->GEOSContext_setNoticeMessageHandler_r(h, geosQuiet, nullptr);
    rings.clear();
    int failed = 0;

    // The band: the shorelines widened by the clearance.
    if (shoreRead && !shores.empty()) {
        std::vector<GEOSGeometry *> lines;
        for (const Given &s : shores) {
            GEOSCoordSequence *seq = g->GEOSCoordSeq_create_r(h, static_cast<unsigned>(s.x.size()), 2);
            for (size_t i = 0; seq != nullptr && i < s.x.size(); i++)
                g->GEOSCoordSeq_setXY_r(h, seq, static_cast<unsigned>(i), s.x[i], s.y[i]);
            GEOSGeometry *line = seq != nullptr ? g->GEOSGeom_createLineString_r(h, seq) : nullptr;
            if (line != nullptr)
                lines.push_back(line);
        }
        GEOSGeometry *all = g->GEOSGeom_createCollection_r(h, GEOS_MULTILINESTRING, lines.data(),
                                                           static_cast<unsigned>(lines.size()));
        GEOSGeometry *band = widen(g, h, all, std::max(shoreClear, ARC_EXCESS));
        failed |= band == nullptr || takeRings(g, h, band, WATER_SHORE) != 0;
        if (band != nullptr)
            g->GEOSGeom_destroy_r(h, band);
    }

    // The keep-out polygons, widened, as one (overlaps merged).
    if (!keepOuts.empty() && !failed) {
        std::vector<GEOSGeometry *> parts;
        for (const Given &k : keepOuts) {
            GEOSGeometry *p = widen(g, h, geosPolygon(g, h, k), k.margin);
            if (p != nullptr)
                parts.push_back(p);
        }
        GEOSGeometry *all = g->GEOSGeom_createCollection_r(h, GEOS_GEOMETRYCOLLECTION, parts.data(),
                                                           static_cast<unsigned>(parts.size()));
        GEOSGeometry *merged = all != nullptr ? g->GEOSUnaryUnion_r(h, all) : nullptr;
        failed |= merged == nullptr || takeRings(g, h, merged, WATER_KEEPOUT) != 0;
        if (all != nullptr)
            g->GEOSGeom_destroy_r(h, all);
        if (merged != nullptr)
            g->GEOSGeom_destroy_r(h, merged);
    }

    // The fence, grown.
    if (fenceSet && !failed) {
        GEOSGeometry *grown = widen(g, h, geosPolygon(g, h, fence), fence.margin);
        failed |= grown == nullptr || takeRings(g, h, grown, WATER_FENCE) != 0;
        if (grown != nullptr)
            g->GEOSGeom_destroy_r(h, grown);
    }
    g->GEOS_finish_r(h);
    if (failed) {
        *why = "GEOS could not widen the shore, the holes or the outline";
        return 1;
    }

    // The box, clockwise: its outside on the left.
    WaterRing box;
    box.set = WATER_BOX;
    box.x = {boxX0, boxX0, boxX1, boxX1};
    box.y = {boxY0, boxY1, boxY1, boxY0};
    rings.push_back(box);
    buildIndex();
    findCorners();
    return 0;
}

// --- The index: every edge in the cells it passes, and which polygons
// hold each cell's centre ---

// Calls visit(i, j) for every cell the segment passes through (both
// cells beside a corner it passes exactly), i and j cut to the grid.
template <class F> static void walkCells(double x0, double y0, double x1, double y1, F visit)
{
    const double fx0 = (x0 - gridX0) / cell, fy0 = (y0 - gridY0) / cell;
    const double fx1 = (x1 - gridX0) / cell, fy1 = (y1 - gridY0) / cell;
    int i = static_cast<int>(floor(fx0)), j = static_cast<int>(floor(fy0));
    const int iEnd = static_cast<int>(floor(fx1)), jEnd = static_cast<int>(floor(fy1));
    const int si = fx1 > fx0 ? 1 : -1, sj = fy1 > fy0 ? 1 : -1;
    const double dx = fabs(fx1 - fx0), dy = fabs(fy1 - fy0);
    double tMaxX = dx > 0 ? (si > 0 ? floor(fx0) + 1 - fx0 : fx0 - floor(fx0)) / dx : HUGE_VAL;
    double tMaxY = dy > 0 ? (sj > 0 ? floor(fy0) + 1 - fy0 : fy0 - floor(fy0)) / dy : HUGE_VAL;
    const double tDx = dx > 0 ? 1.0 / dx : HUGE_VAL, tDy = dy > 0 ? 1.0 / dy : HUGE_VAL;
    auto put = [&](int a, int b) {
        if (a >= 0 && a < nx && b >= 0 && b < ny)
            visit(a, b);
    };
    const int most = abs(iEnd - i) + abs(jEnd - j) + 2;
    for (int step = 0; step <= most; step++) {
        put(i, j);
        if (i == iEnd && j == jEnd)
            break;
        const double gap = tMaxX - tMaxY;
        if (fabs(gap) < 1e-9) { // through a corner: both neighbours too
            put(i + si, j);
            put(i, j + sj);
            i += si;
            j += sj;
            tMaxX += tDx;
            tMaxY += tDy;
        } else if (gap < 0) {
            i += si;
            tMaxX += tDx;
        } else {
            j += sj;
            tMaxY += tDy;
        }
    }
}

static void buildIndex(void)
{
    edges.clear();
    double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
    for (const WaterRing &r : rings) {
        const size_t n = r.x.size();
        for (size_t i = 0; i < n; i++) {
            const size_t j = (i + 1) % n;
            edges.push_back({r.x[i], r.y[i], r.x[j], r.y[j], r.set});
            x0 = std::min(x0, r.x[i]);
            x1 = std::max(x1, r.x[i]);
            y0 = std::min(y0, r.y[i]);
            y1 = std::max(y1, r.y[i]);
        }
    }
    const double side = std::max(x1 - x0, y1 - y0) + 2.0;
    const int cells = std::max(16, std::min(MAX_CELLS, static_cast<int>(2.0 * sqrt(static_cast<double>(edges.size())))));
    cell = side / cells;
    gridX0 = x0 - 1.0;
    gridY0 = y0 - 1.0;
    nx = static_cast<int>(ceil((x1 - x0 + 2.0) / cell)) + 1;
    ny = static_cast<int>(ceil((y1 - y0 + 2.0) / cell)) + 1;
    const size_t total = static_cast<size_t>(nx) * ny;
    std::vector<int> count(total + 1, 0);
    for (const Edge &e : edges)
        walkCells(e.x0, e.y0, e.x1, e.y1, [&](int i, int j) { count[static_cast<size_t>(j) * nx + i]++; });
    cellStart.assign(total + 1, 0);
    for (size_t k = 0; k < total; k++)
        cellStart[k + 1] = cellStart[k] + count[k];
    cellEdges.assign(static_cast<size_t>(cellStart[total]), 0);
    std::vector<int> fill(cellStart.begin(), cellStart.end() - 1);
    for (size_t e = 0; e < edges.size(); e++) {
        const Edge &d = edges[e];
        walkCells(d.x0, d.y0, d.x1, d.y1, [&](int i, int j) {
            cellEdges[static_cast<size_t>(fill[static_cast<size_t>(j) * nx + i]++)] = static_cast<int>(e);
        });
    }
    // Which polygons hold each cell's centre: along the row through the
    // centres, the edges crossed from the far west.
    cellInside.assign(total, 0);
    std::vector<std::vector<std::pair<double, unsigned>>> rows(static_cast<size_t>(ny));
    for (const Edge &e : edges) {
        const double lo = std::min(e.y0, e.y1), hi = std::max(e.y0, e.y1);
        int j0 = static_cast<int>(ceil((lo - gridY0) / cell - 0.5));
        const int j1 = static_cast<int>(floor((hi - gridY0) / cell - 0.5));
        for (int j = std::max(0, j0); j <= std::min(ny - 1, j1); j++) {
            const double yc = gridY0 + (j + 0.5) * cell;
            if ((e.y0 > yc) == (e.y1 > yc))
                continue;
            const double xc = e.x0 + (yc - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0);
            rows[static_cast<size_t>(j)].push_back({xc, e.set});
        }
    }
    for (int j = 0; j < ny; j++) {
        std::vector<std::pair<double, unsigned>> &row = rows[static_cast<size_t>(j)];
        std::sort(row.begin(), row.end());
        unsigned inside = 0;
        size_t next = 0;
        for (int i = 0; i < nx; i++) {
            const double xc = gridX0 + (i + 0.5) * cell;
            while (next < row.size() && row[next].first < xc)
                inside ^= row[next++].second;
            cellInside[static_cast<size_t>(j) * nx + i] = static_cast<unsigned char>(inside);
        }
    }
    edgeMark.assign(edges.size(), 0);
    queryMark = 0;
}

static double orient(double ax, double ay, double bx, double by, double cx, double cy)
{
    return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

// Whether the segment from (px, py) to (qx, qy) crosses the edge, counted
// so that a point's crossings from a reference point give its parity: a
// vertex on the segment belongs to the side of positive orientation.
static int crossesForParity(const Edge &e, double px, double py, double qx, double qy)
{
    const bool a = orient(px, py, qx, qy, e.x0, e.y0) > 0;
    const bool b = orient(px, py, qx, qy, e.x1, e.y1) > 0;
    if (a == b)
        return 0;
    const bool c = orient(e.x0, e.y0, e.x1, e.y1, px, py) > 0;
    const bool d = orient(e.x0, e.y0, e.x1, e.y1, qx, qy) > 0;
    return c != d;
}

// Whether the closed segments meet (touching counts).
static int meets(const Edge &e, double px, double py, double qx, double qy)
{
    const double d1 = orient(px, py, qx, qy, e.x0, e.y0);
    const double d2 = orient(px, py, qx, qy, e.x1, e.y1);
    if ((d1 > 0 && d2 > 0) || (d1 < 0 && d2 < 0))
        return 0;
    const double d3 = orient(e.x0, e.y0, e.x1, e.y1, px, py);
    const double d4 = orient(e.x0, e.y0, e.x1, e.y1, qx, qy);
    if ((d3 > 0 && d4 > 0) || (d3 < 0 && d4 < 0))
        return 0;
    if (d1 == 0 && d2 == 0 && d3 == 0 && d4 == 0) // on one line: do the extents overlap?
        return std::max(std::min(px, qx), std::min(e.x0, e.x1)) <= std::min(std::max(px, qx), std::max(e.x0, e.x1)) &&
               std::max(std::min(py, qy), std::min(e.y0, e.y1)) <= std::min(std::max(py, qy), std::max(e.y0, e.y1));
    return 1;
}

// The sets whose polygons hold the plane point (bits).
static unsigned insideSets(double x, double y)
{
    const int i = static_cast<int>(floor((x - gridX0) / cell));
    const int j = static_cast<int>(floor((y - gridY0) / cell));
    if (i < 0 || i >= nx || j < 0 || j >= ny)
        return 0;
    const size_t k = static_cast<size_t>(j) * nx + i;
    unsigned inside = cellInside[k];
    const double cx = gridX0 + (i + 0.5) * cell, cy = gridY0 + (j + 0.5) * cell;
    for (int s = cellStart[k]; s < cellStart[k + 1]; s++) {
        const Edge &e = edges[static_cast<size_t>(cellEdges[static_cast<size_t>(s)])];
        if (crossesForParity(e, cx, cy, x, y))
            inside ^= e.set;
    }
    return inside;
}

// Whether the plane point lies clear of the sets (without the wet test).
static int clearXY(double x, double y, unsigned sets)
{
    const unsigned inside = insideSets(x, y);
    unsigned blocked = inside & (WATER_SHORE | WATER_KEEPOUT);
    blocked |= ~inside & (WATER_BOX | (fenceSet ? WATER_FENCE : 0u));
    return (blocked & sets) == 0;
}

static int wet(Vec3 p)
{
    if (!shoreRead)
        return 1;
    double lat = 0.0, lon = 0.0;
    vectorLatLon(p, &lat, &lon);
    int level = COAST_OCEAN;
    if (coastLevel(lat, lon, &level) != 0)
        return 1; // unreadable here: the band alone decides
    return level % 2 == 0;
}

int waterPointClear(Vec3 p, unsigned sets)
{
    double x = 0.0, y = 0.0;
    if (toPlane(p, &x, &y) != 0)
        return (sets & WATER_BOX) == 0;
    if (!clearXY(x, y, sets))
        return 0;
    return (sets & WATER_SHORE) == 0 || wet(p);
}

// Whether the plane segment meets an edge of the sets; with `first`, the
// fraction along the segment of the first meeting is stored there (and
// every edge is tried).
static int hits(double x0, double y0, double x1, double y1, unsigned sets, double *first)
{
    if (++queryMark == 0) {
        std::fill(edgeMark.begin(), edgeMark.end(), 0u);
        queryMark = 1;
    }
    int found = 0;
    double best = HUGE_VAL;
    bool stop = false;
    walkCells(x0, y0, x1, y1, [&](int i, int j) {
        if (stop)
            return;
        const size_t k = static_cast<size_t>(j) * nx + i;
        for (int s = cellStart[k]; s < cellStart[k + 1]; s++) {
            const size_t e = static_cast<size_t>(cellEdges[static_cast<size_t>(s)]);
            if (edgeMark[e] == queryMark)
                continue;
            edgeMark[e] = queryMark;
            const Edge &d = edges[e];
            if ((d.set & sets) == 0 || !meets(d, x0, y0, x1, y1))
                continue;
            found = 1;
            if (first == nullptr) {
                stop = true;
                return;
            }
            // The fraction along the segment where it meets the edge's line.
            const double den = orient(0, 0, x1 - x0, y1 - y0, d.x1 - d.x0, d.y1 - d.y0);
            double t = 0.0;
            if (den != 0.0)
                t = orient(0, 0, d.x0 - x0, d.y0 - y0, d.x1 - d.x0, d.y1 - d.y0) / den;
            best = std::min(best, std::max(0.0, std::min(1.0, t)));
        }
    });
    if (first != nullptr)
        *first = best;
    return found;
}

int waterFirstHit(Vec3 a, Vec3 b, unsigned sets, Vec3 *at)
{
    double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
    if (toPlane(a, &x0, &y0) != 0 || toPlane(b, &x1, &y1) != 0)
        return 0;
    double t = 0.0;
    if (!hits(x0, y0, x1, y1, sets, &t))
        return 0;
    *at = fromPlane(x0 + t * (x1 - x0), y0 + t * (y1 - y0));
    return 1;
}

// --- Positions as written, legs as flown ---

// v rounded as "%.4f" prints it.
static double round4(double v)
{
    const double y = v * 1e4;
    const double f = y - floor(y);
    if (fabs(f - 0.5) > 1e-6)
        return floor(y + 0.5) / 1e4;
    char text[64];
    snprintf(text, sizeof text, "%.4f", v);
    return strtod(text, nullptr);
}

Vec3 waterWritten(Vec3 p)
{
    double lat = 0.0, lon = 0.0;
    vectorLatLon(p, &lat, &lon);
    return unitVector(round4(lat), round4(lon));
}

void waterSplitLeg(Vec3 a, Vec3 b, double maxLegMeters, std::vector<Vec3> *inner)
{
    inner->clear();
    if (!(maxLegMeters > 0.0) || !std::isfinite(maxLegMeters))
        return;
    double aLat = 0.0, aLon = 0.0, bLat = 0.0, bLon = 0.0;
    vectorLatLon(a, &aLat, &aLon);
    vectorLatLon(b, &bLat, &bLon);
    const double length = arcMeters(a, b);
    if (length <= maxLegMeters && dist(aLat, aLon, bLat, bLon) <= maxLegMeters)
        return;
    for (long k = std::max(2L, static_cast<long>(ceil(length / maxLegMeters)));; k++) {
        inner->clear();
        double pLat = aLat, pLon = aLon;
        bool fits = true;
        for (long i = 1; i <= k && fits; i++) {
            double lat = bLat, lon = bLon;
            if (i < k) {
                const Vec3 q = alongArc(a, b, static_cast<double>(i) / k);
                inner->push_back(q);
                vectorLatLon(q, &lat, &lon);
            }
            fits = dist(pLat, pLon, lat, lon) <= maxLegMeters;
            pLat = lat;
            pLon = lon;
        }
        if (fits)
            return;
    }
}

int waterLegClear(Vec3 a, Vec3 b, unsigned sets, double maxLegMeters)
{
    std::vector<Vec3> chain;
    if (arcMeters(a, b) <= SPLIT_TESTED_MOST * maxLegMeters)
        waterSplitLeg(a, b, maxLegMeters, &chain);
    chain.insert(chain.begin(), a);
    chain.push_back(b);
    const unsigned obstacles = sets & ~WATER_FENCE;
    const unsigned unrounded = fenceSet ? sets : obstacles;
    double px = 0.0, py = 0.0, fx = 0.0, fy = 0.0;
    for (size_t i = 0; i < chain.size(); i++) {
        // As written, against the obstacles.
        if (obstacles != 0) {
            const Vec3 w = waterWritten(chain[i]);
            double x = 0.0, y = 0.0;
            if (toPlane(w, &x, &y) != 0 || !clearXY(x, y, obstacles) || ((obstacles & WATER_SHORE) && !wet(w)))
                return 0;
            if (i > 0 && hits(px, py, x, y, obstacles, nullptr))
                return 0;
            px = x;
            py = y;
        }
        // Unrounded, against the obstacles and the fence.
        if (unrounded != 0) {
            double x = 0.0, y = 0.0;
            if (toPlane(chain[i], &x, &y) != 0 || !clearXY(x, y, unrounded))
                return 0;
            if (i > 0 && hits(fx, fy, x, y, unrounded, nullptr))
                return 0;
            fx = x;
            fy = y;
        }
    }
    return 1;
}

// --- Turning points ---

// Turns every convex corner of an obstacle (a left turn of its ring) into
// a turning point: pushed CORNER_PUSH off both edges, then moved to the
// nearest point of the 4-decimal grid that lies clear of the shore, the
// keep-out polygons and the box, preferring points in the wedge opposite
// the obstacle.  Corners whose grid points all lie in an obstacle give
// none; two corners on one grid point give one.
static void findCorners(void)
{
    corners.clear();
    std::set<std::pair<long long, long long>> taken;
    const unsigned hard = WATER_SHORE | WATER_KEEPOUT | WATER_BOX;
    for (const WaterRing &r : rings) {
        if (r.set == WATER_BOX)
            continue;
        const size_t n = r.x.size();
        for (size_t i = 0; i < n; i++) {
            const size_t h = (i + n - 1) % n, k = (i + 1) % n;
            const double ax = r.x[h], ay = r.y[h], bx = r.x[i], by = r.y[i], cx = r.x[k], cy = r.y[k];
            const double l1 = hypot(bx - ax, by - ay), l2 = hypot(cx - bx, cy - by);
            if (!(l1 > 0.0) || !(l2 > 0.0))
                continue;
            const double turn = orient(ax, ay, bx, by, cx, cy);
            if (!(turn > 1e-12 * l1 * l2))
                continue;
            // Outwards: the sum of the edges' right-hand normals.
            double ox = (by - ay) / l1 + (cy - by) / l2;
            double oy = -(bx - ax) / l1 - (cx - bx) / l2;
            const double ol = hypot(ox, oy);
            if (!(ol > 1e-9))
                continue;
            ox /= ol;
            oy /= ol;
            const double halfCos = std::max(0.2, ol / 2.0); // cosine of half the turn
            const double push = CORNER_PUSH / halfCos;
            const double px = bx + push * ox, py = by + push * oy;
            double lat = 0.0, lon = 0.0;
            vectorLatLon(fromPlane(px, py), &lat, &lon);
            const double la = floor(lat * 1e4), lo = floor(lon * 1e4);
            int bestRank = 3;
            double bestD = HUGE_VAL;
            Corner best = {};
            long long bestKey[2] = {0, 0};
            for (int s = 0; s < 4; s++) {
                const double glat = (la + (s & 1)) / 1e4, glon = (lo + (s >> 1)) / 1e4;
                if (glat > 90.0 || glat < -90.0)
                    continue;
                const Vec3 v = unitVector(glat, glon);
                double x = 0.0, y = 0.0;
                if (toPlane(v, &x, &y) != 0 || !clearXY(x, y, hard) || !wet(v))
                    continue;
                const bool opposite = orient(ax, ay, bx, by, x, y) <= 0 && orient(bx, by, cx, cy, x, y) <= 0;
                const int rank = opposite ? 1 : 2;
                const double d = hypot(x - px, y - py);
                if (rank < bestRank || (rank == bestRank && d < bestD)) {
                    bestRank = rank;
                    bestD = d;
                    best = {v, x, y, ax, ay, bx, by, cx, cy, r.set, clearXY(x, y, WATER_FENCE)};
                    bestKey[0] = static_cast<long long>(la) + (s & 1);
                    bestKey[1] = static_cast<long long>(lo) + (s >> 1);
                }
            }
            if (bestRank == 3)
                continue;
            if (r.set == WATER_FENCE && !best.inFence)
                continue;
            if (!taken.insert({bestKey[0], bestKey[1]}).second)
                continue;
            corners.push_back(best);
        }
    }
}

// A node of a path search: the two ends and the turning points.
struct SearchNode {
    Vec3 at;
    double x, y;
    const Corner *corner; // null for the ends
};

// A* from node 0 to node 1 over the nodes; `tangent` keeps only legs that
// leave a turning point's corner on one side.  Returns 0 with the path's
// nodes (from 0 to 1) in *path, or 1.
static int search(const std::vector<SearchNode> &nodes, unsigned sets, double maxLegMeters, bool tangent,
                  std::vector<int> *path)
{
    const size_t n = nodes.size();
    std::vector<double> g(n, HUGE_VAL);
    std::vector<int> parent(n, -1);
    std::vector<char> closed(n, 0);
    std::vector<double> toGoal(n);
    for (size_t i = 0; i < n; i++)
        toGoal[i] = arcMeters(nodes[i].at, nodes[1].at);
    typedef std::pair<double, int> Entry;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
    g[0] = 0.0;
    open.push({toGoal[0], 0});
    while (!open.empty()) {
        const int u = open.top().second;
        open.pop();
        if (closed[static_cast<size_t>(u)])
            continue;
        closed[static_cast<size_t>(u)] = 1;
        if (u == 1)
            break;
        const SearchNode &a = nodes[static_cast<size_t>(u)];
        for (size_t v = 1; v < n; v++) {
            if (closed[v])
                continue;
            const SearchNode &b = nodes[v];
            if (tangent && b.corner != nullptr) {
                // The line from a through the corner must not cut into the
                // obstacle there (TANGENT_SLACK plane meters allowed).
                const Corner &c = *b.corner;
                const double len = hypot(c.bx - a.x, c.by - a.y);
                if (len > 0.0) {
                    const double s1 = orient(a.x, a.y, c.bx, c.by, c.ax, c.ay) / len;
                    const double s2 = orient(a.x, a.y, c.bx, c.by, c.cx, c.cy) / len;
                    if ((s1 > TANGENT_SLACK && s2 < -TANGENT_SLACK) || (s1 < -TANGENT_SLACK && s2 > TANGENT_SLACK))
                        continue;
                }
            }
            const double ng = g[static_cast<size_t>(u)] + arcMeters(a.at, b.at);
            if (!(ng < g[v]))
                continue;
            if (!waterLegClear(a.at, b.at, sets, maxLegMeters))
                continue;
            g[v] = ng;
            parent[v] = u;
            open.push({ng + toGoal[v], static_cast<int>(v)});
        }
    }
    if (!closed[1])
        return 1;
    path->clear();
    for (int v = 1; v >= 0; v = parent[static_cast<size_t>(v)])
        path->push_back(v);
    std::reverse(path->begin(), path->end());
    return 0;
}

// Whether a path's end lies clear: as written against the obstacles,
// unrounded against them and the fence.
static int endClear(Vec3 p, unsigned sets)
{
    return waterPointClear(waterWritten(p), sets & ~WATER_FENCE) && waterPointClear(p, sets);
}

// Of the sixteen points of the 4-decimal grid round (x, y), the one that
// lies clear of the sets, from which the legs to a and b keep clear, and
// that makes the way from a to b through it shortest; returns 1 with it
// in *at, or 0 when none keeps clear.
static int gridPointBetween(double x, double y, Vec3 a, Vec3 b, unsigned sets, double maxLegMeters, Vec3 *at)
{
    double lat = 0.0, lon = 0.0;
    vectorLatLon(fromPlane(x, y), &lat, &lon);
    const double la = floor(lat * 1e4), lo = floor(lon * 1e4);
    std::vector<std::pair<double, Vec3>> tries;
    for (int s = 0; s < 16; s++) {
        const double glat = (la - 1 + (s & 3)) / 1e4, glon = (lo - 1 + (s >> 2)) / 1e4;
        if (glat > 90.0 || glat < -90.0)
            continue;
        const Vec3 v = unitVector(glat, glon);
        tries.push_back({arcMeters(a, v) + arcMeters(v, b), v});
    }
    std::sort(tries.begin(), tries.end(), [](const std::pair<double, Vec3> &p, const std::pair<double, Vec3> &q) {
        return p.first < q.first;
    });
    for (const auto &t : tries) {
        if (waterPointClear(t.second, sets) && waterLegClear(a, t.second, sets, maxLegMeters) &&
            waterLegClear(t.second, b, sets, maxLegMeters)) {
            *at = t.second;
            return 1;
        }
    }
    return 0;
}

// Fewer turning points: from the start, each run of two or more turning
// points is replaced by the one grid point where the legs into and out of
// the run meet, when its legs keep clear and the path grows by no more
// than the budget left (MERGE_SHARE of the path and MERGE_METERS in
// all); the longest such run each time.
static void fewerTurns(Vec3 from, Vec3 to, unsigned sets, double maxLegMeters, std::vector<Vec3> *turns,
                       double *meters)
{
    if (turns->size() < 2)
        return;
    std::vector<Vec3> path(1, from);
    path.insert(path.end(), turns->begin(), turns->end());
    path.push_back(to);
    double budget = MERGE_SHARE * *meters + MERGE_METERS;
    for (size_t a = 0; a + 3 < path.size(); a++) {
        // Runs path[a + 1 .. j], anchored at path[a] and path[j + 1].
        size_t bestJ = 0;
        Vec3 bestAt = from;
        double bestExtra = 0.0;
        double along = arcMeters(path[a], path[a + 1]);
        for (size_t j = a + 2; j + 1 < path.size(); j++) {
            along += arcMeters(path[j - 1], path[j]);
            double ax = 0.0, ay = 0.0, bx = 0.0, by = 0.0, cx = 0.0, cy = 0.0, dx = 0.0, dy = 0.0;
            if (toPlane(path[a], &ax, &ay) != 0 || toPlane(path[a + 1], &bx, &by) != 0 ||
                toPlane(path[j], &cx, &cy) != 0 || toPlane(path[j + 1], &dx, &dy) != 0)
                break;
            // a + s (b - a) = d + u (c - d), s >= 1 and u >= 1.
            const double ux = bx - ax, uy = by - ay, vx = cx - dx, vy = cy - dy;
            const double den = ux * vy - uy * vx;
            if (fabs(den) < 1e-12 * hypot(ux, uy) * hypot(vx, vy))
                continue;
            const double sAlong = ((dx - ax) * vy - (dy - ay) * vx) / den;
            const double uAlong = ((dx - ax) * uy - (dy - ay) * ux) / den;
            if (sAlong < 1.0 || uAlong < 1.0)
                continue;
            Vec3 at;
            if (!gridPointBetween(ax + sAlong * ux, ay + sAlong * uy, path[a], path[j + 1], sets, maxLegMeters, &at))
                continue;

            const double extra =
                arcMeters(path[a], at) + arcMeters(at, path[j + 1]) - along - arcMeters(path[j], path[j + 1]);
            if (extra > budget)
                continue;
            bestJ = j;
            bestAt = at;
            bestExtra = std::max(0.0, extra);
        }
        if (bestJ == 0)
            continue;
        path.erase(path.begin() + static_cast<long>(a) + 2, path.begin() + static_cast<long>(bestJ) + 1);
        path[a + 1] = bestAt;
        budget -= bestExtra;
    }
    turns->assign(path.begin() + 1, path.end() - 1);
    *meters = 0.0;
    for (size_t i = 0; i + 1 < path.size(); i++)
        *meters += arcMeters(path[i], path[i + 1]);
}

int waterPath(Vec3 from, Vec3 to, unsigned sets, double maxLegMeters, std::vector<Vec3> *turns, double *meters)
{
    turns->clear();
    *meters = arcMeters(from, to);
    if (!endClear(from, sets) || !endClear(to, sets))
        return 1;
    if (waterLegClear(from, to, sets, maxLegMeters))
        return 0;
    SearchNode ends[2];
    for (int e = 0; e < 2; e++) {
        ends[e].at = e == 0 ? from : to;
        ends[e].corner = nullptr;
        if (toPlane(ends[e].at, &ends[e].x, &ends[e].y) != 0)
            return 1;
    }
    std::vector<const Corner *> usable;
    for (const Corner &c : corners)
        if ((c.set & sets) != 0 && ((sets & WATER_FENCE) == 0 || !fenceSet || c.inFence))
            usable.push_back(&c);
    // The ellipse round the ends, plane meters: a path leaving it is
    // longer than bound / stretch on the sphere.
    const double straight = hypot(ends[1].x - ends[0].x, ends[1].y - ends[0].y);
    double bound = std::max(2.0 * straight, straight + 2000.0);
    for (;;) {
        std::vector<SearchNode> nodes(ends, ends + 2);
        for (const Corner *c : usable)
            if (hypot(c->x - ends[0].x, c->y - ends[0].y) + hypot(c->x - ends[1].x, c->y - ends[1].y) <= bound)
                nodes.push_back({c->at, c->x, c->y, c});
        const bool all = nodes.size() == usable.size() + 2;
        std::vector<int> path;
        int status = search(nodes, sets, maxLegMeters, true, &path);
        if (status != 0 && all)
            status = search(nodes, sets, maxLegMeters, false, &path);
        if (status == 0) {
            double length = 0.0;
            for (size_t i = 0; i + 1 < path.size(); i++)
                length += arcMeters(nodes[static_cast<size_t>(path[i])].at, nodes[static_cast<size_t>(path[i + 1])].at);
            if (all || length * stretch <= bound) {
                for (size_t i = 1; i + 1 < path.size(); i++)
                    turns->push_back(nodes[static_cast<size_t>(path[i])].at);
                *meters = length;
                fewerTurns(from, to, sets, maxLegMeters, turns, meters);
                return 0;
            }
            bound = length * stretch * 1.000001;
            continue;
        }
        if (all)
            return 1;
        bound *= 3.0;
    }
}
