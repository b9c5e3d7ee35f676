// gnomonic.cpp - the gnomonic projection.  The vectors it works with
// are geo/sphere's.
#include "geo/gnomonic.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

Gnomonic gnomonicAt(Vec3 centre)
{
    Gnomonic g;
    g.centre = centre;
    const Vec3 pole = {0.0, 0.0, 1.0};
    const Vec3 e = cross(pole, centre);
    g.east = dot(e, e) > 1e-24 ? normalized(e) : Vec3{0.0, 1.0, 0.0};
    g.north = cross(centre, g.east);
    return g;
}

int gnomonicForward(const Gnomonic &g, Vec3 p, double *x, double *y)
{
    const double d = dot(p, g.centre);
    if (!(d > 0.0))
        return 1;
    *x = GNOMONIC_RADIUS * dot(p, g.east) / d;
    *y = GNOMONIC_RADIUS * dot(p, g.north) / d;
    return 0;
}

Vec3 gnomonicInverse(const Gnomonic &g, double x, double y)
{
    const double u = x / GNOMONIC_RADIUS;
    const double v = y / GNOMONIC_RADIUS;
    return normalized({g.centre.x + u * g.east.x + v * g.north.x, g.centre.y + u * g.east.y + v * g.north.y,
                       g.centre.z + u * g.east.z + v * g.north.z});
}

double signedTriangleArea(Vec3 centre, Vec3 a, Vec3 b)
{
    // The solid angle of a spherical triangle (Van Oosterom and Strackee).
    const double num = dot(centre, cross(a, b));
    const double den = 1.0 + dot(centre, a) + dot(a, b) + dot(b, centre);
    return 2.0 * atan2(num, den) * GNOMONIC_RADIUS * GNOMONIC_RADIUS;
}

// A box of the tree of widestArcMeters: the points order[begin..end) and
// their bounds; a box of more than TREE_LEAF points has two halves.
struct TreeBox {
    Vec3 lo, hi;   // least and greatest x, y and z of its points
    int begin;     // its points in the tree's order
    int end;
    int half[2];   // its halves' indices, -1 for a leaf
};

static const int TREE_LEAF = 8;

static double axisOf(Vec3 v, int axis)
{
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

static double chordSquared(Vec3 a, Vec3 b)
{
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// Builds the box of order[begin..end) and, for more than TREE_LEAF
// points, its halves (split at the median of the widest axis); returns
// its index in *boxes.
static int buildBox(const Vec3 *p, std::vector<int> *order, int begin, int end, std::vector<TreeBox> *boxes)
{
    TreeBox b;
    b.lo = b.hi = p[(*order)[begin]];
    for (int k = begin + 1; k < end; k++) {
        const Vec3 v = p[(*order)[k]];
        b.lo = {std::min(b.lo.x, v.x), std::min(b.lo.y, v.y), std::min(b.lo.z, v.z)};
        b.hi = {std::max(b.hi.x, v.x), std::max(b.hi.y, v.y), std::max(b.hi.z, v.z)};
    }
    b.begin = begin;
    b.end = end;
    b.half[0] = b.half[1] = -1;
    const int index = static_cast<int>(boxes->size());
    boxes->push_back(b);
    if (end - begin <= TREE_LEAF)
        return index;
    const double wx = b.hi.x - b.lo.x, wy = b.hi.y - b.lo.y, wz = b.hi.z - b.lo.z;
    const int axis = wx >= wy && wx >= wz ? 0 : wy >= wz ? 1 : 2;
    const int mid = begin + (end - begin) / 2;
    std::nth_element(order->begin() + begin, order->begin() + mid, order->begin() + end,
                     [p, axis](int a, int c) { return axisOf(p[a], axis) < axisOf(p[c], axis); });
    const int h0 = buildBox(p, order, begin, mid, boxes);
    const int h1 = buildBox(p, order, mid, end, boxes);
    (*boxes)[index].half[0] = h0;
    (*boxes)[index].half[1] = h1;
    return index;
}

// The greatest squared chord between a point of box a and one of box b.
static double farthestChordSquared(const TreeBox &a, const TreeBox &b)
{
    const double dx = std::max(a.hi.x - b.lo.x, b.hi.x - a.lo.x);
    const double dy = std::max(a.hi.y - b.lo.y, b.hi.y - a.lo.y);
    const double dz = std::max(a.hi.z - b.lo.z, b.hi.z - a.lo.z);
    return dx * dx + dy * dy + dz * dz;
}

double widestArcMeters(const Vec3 *p, int n)
{
    if (n < 2)
        return 0.0;
    // A good first pair: the point farthest from point 0, and the point
    // farthest from that one.
    int a = 0, b = 0;
    for (int k = 1; k < n; k++)
        if (chordSquared(p[0], p[k]) > chordSquared(p[0], p[a]))
            a = k;
    for (int k = 0; k < n; k++)
        if (chordSquared(p[a], p[k]) > chordSquared(p[a], p[b]))
            b = k;
    double best = chordSquared(p[a], p[b]);

    std::vector<int> order(n);
    for (int k = 0; k < n; k++)
        order[k] = k;
    std::vector<TreeBox> boxes;
    boxes.reserve(2 * static_cast<size_t>(n) / TREE_LEAF + 2);
    buildBox(p, &order, 0, n, &boxes);

    // Pairs of boxes still to look into, the farther-reaching one first.
    std::vector<std::pair<int, int>> pending = {{0, 0}};
    while (!pending.empty()) {
        const std::pair<int, int> pair = pending.back();
        pending.pop_back();
        const TreeBox &x = boxes[pair.first];
        const TreeBox &y = boxes[pair.second];
        if (farthestChordSquared(x, y) <= best)
            continue;
        if (x.half[0] < 0 && y.half[0] < 0) {
            for (int i = x.begin; i < x.end; i++)
                for (int j = pair.first == pair.second ? i + 1 : y.begin; j < y.end; j++) {
                    const double c = chordSquared(p[order[i]], p[order[j]]);
                    if (c > best) {
                        best = c;
                        a = order[i];
                        b = order[j];
                    }
                }
            continue;
        }
        if (pair.first == pair.second) {
            pending.push_back({x.half[0], x.half[0]});
            pending.push_back({x.half[1], x.half[1]});
            pending.push_back({x.half[0], x.half[1]});
            continue;
        }
        // Split the box with more points; the nearer pair goes first on
        // the stack, so the farther-reaching one is looked into first.
        const bool splitX = y.half[0] < 0 || (x.half[0] >= 0 && x.end - x.begin >= y.end - y.begin);
        const TreeBox &whole = splitX ? x : y;
        const int other = splitX ? pair.second : pair.first;
        std::pair<int, int> q0 = {whole.half[0], other};
        std::pair<int, int> q1 = {whole.half[1], other};
        if (farthestChordSquared(boxes[q0.first], boxes[other]) > farthestChordSquared(boxes[q1.first], boxes[other]))
            std::swap(q0, q1);
        pending.push_back(q0);
        pending.push_back(q1);
    }
    return arcMeters(p[a], p[b]);
}
