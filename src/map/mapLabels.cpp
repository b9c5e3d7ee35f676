// mapLabels.cpp - where the route map's labels go.
//
// Labels are placed one at a time against the grid, which holds every
// obstacle met so far.  A label tries the eight places around its mark at
// each of its distances, nearest first; of the free places at one
// distance it takes the one whose center lies furthest from every other
// point (up to LABEL_ROOM px more than from its own: beyond that the
// places are equal, and the first in the order right, upper right, lower right, left, upper left,
// lower left, above, below is taken).
#include "map/mapLabels.hpp"

#include <cmath>

// Distances between a mark's edge and its label's box, px, nearest first.
static const double LABEL_DISTANCE[MAP_LABEL_RINGS] = {3.0, 8.0, 16.0, 28.0, 44.0};

// Beyond this many px more than its own point, the next point does not
// make a place better.
static const double LABEL_ROOM = 12.0;

// Gap between a leader's ends and the mark or the label's box, px.
static const double LEADER_GAP = 1.5;

static MapBox grownBox(const MapBox &b, double by)
{
    const MapBox g = {b.x0 - by, b.y0 - by, b.x1 + by, b.y1 + by};
    return g;
}

static int boxesOverlap(const MapBox &a, const MapBox &b)
{
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

// 1 when the segment (s.x0, s.y0)-(s.x1, s.y1) meets the box b, else 0
// (Liang-Barsky clipping of the segment to the box).
static int segmentMeetsBox(const MapBox &s, const MapBox &b)
{
    const double dx = s.x1 - s.x0;
    const double dy = s.y1 - s.y0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {s.x0 - b.x0, b.x1 - s.x0, s.y0 - b.y0, b.y1 - s.y0};
    double t0 = 0.0, t1 = 1.0;
    for (int k = 0; k < 4; k++) {
        if (p[k] == 0.0) {
            if (q[k] < 0.0)
                return 0; // parallel to this edge and outside it
            continue;
        }
        const double t = q[k] / p[k];
        if (p[k] < 0.0) {
            if (t > t1)
                return 0;
            if (t > t0)
                t0 = t;
        } else {
            if (t < t0)
                return 0;
            if (t < t1)
                t1 = t;
        }
    }
    return 1;
}

// Which side of the line a-b the point (x, y) lies: > 0 on one side, < 0
// on the other, 0 on the line.
static double turn(double ax, double ay, double bx, double by, double x, double y)
{
    return (bx - ax) * (y - ay) - (by - ay) * (x - ax);
}

// 1 when the segments s and t cross or touch, else 0.
static int segmentsMeet(const MapBox &s, const MapBox &t)
{
    const double d1 = turn(t.x0, t.y0, t.x1, t.y1, s.x0, s.y0), d2 = turn(t.x0, t.y0, t.x1, t.y1, s.x1, s.y1);
    const double d3 = turn(s.x0, s.y0, s.x1, s.y1, t.x0, t.y0), d4 = turn(s.x0, s.y0, s.x1, s.y1, t.x1, t.y1);
    if (((d1 > 0 && d2 > 0) || (d1 < 0 && d2 < 0)) || ((d3 > 0 && d4 > 0) || (d3 < 0 && d4 < 0)))
        return 0;
    if (d1 == 0 && d2 == 0) // on one line: do their extents overlap?
        return fmax(fmin(s.x0, s.x1), fmin(t.x0, t.x1)) <= fmin(fmax(s.x0, s.x1), fmax(t.x0, t.x1)) &&
               fmax(fmin(s.y0, s.y1), fmin(t.y0, t.y1)) <= fmin(fmax(s.y0, s.y1), fmax(t.y0, t.y1));
    return 1;
}

// Distance, px, from (x, y) to the nearest point of box b (0 inside).
static double distanceToBox(double x, double y, const MapBox &b)
{
    const double dx = fmax(fmax(b.x0 - x, 0.0), x - b.x1);
    const double dy = fmax(fmax(b.y0 - y, 0.0), y - b.y1);
    return hypot(dx, dy);
}

// Whether hypot(dx, dy) <= limit (limit >= 0), the same answer, but with
// hypot worked out only where the sum of squares lies within a relative
// 1e-12 of limit^2: further off, the sum's rounding cannot turn it.
static int withinDistance(double dx, double dy, double limit)
{
    const double s = dx * dx + dy * dy, l2 = limit * limit;
    if (s <= l2 * (1.0 - 1e-12))
        return 1;
    if (s >= l2 * (1.0 + 1e-12))
        return 0;
    return hypot(dx, dy) <= limit;
}

// The cell column or row of page coordinate c, px, kept on the grid.
static int gridIndex(double c, int cells)
{
    const double i = floor(c / MAP_GRID_CELL);
    if (!(i >= 0.0))
        return 0;
    return i >= cells ? cells - 1 : static_cast<int>(i);
}

static size_t cellOf(const LabelGrid *g, int col, int row)
{
    return static_cast<size_t>(row) * static_cast<size_t>(g->cols) + static_cast<size_t>(col);
}

void labelGridBegin(LabelGrid *g, double width, double height, const MapBox &frame)
{
    g->cols = static_cast<int>(ceil(width / MAP_GRID_CELL));
    g->rows = static_cast<int>(ceil(height / MAP_GRID_CELL));
    g->frame = frame;
    g->boxes.clear();
    g->segs.clear();
    g->pointX.clear();
    g->pointY.clear();
    g->pointR.clear();
    g->pointNamed.clear();
    g->pointRMost = 0.0;
    const size_t cells = static_cast<size_t>(g->cols) * static_cast<size_t>(g->rows);
    g->cellBoxes.assign(cells, std::vector<int>());
    g->cellSegs.assign(cells, std::vector<int>());
    g->cellPoints.assign(cells, std::vector<int>());
}

void labelGridEnd(LabelGrid *g)
{
    *g = LabelGrid();
}

void labelGridAddBox(LabelGrid *g, const MapBox &b)
{
    const int index = static_cast<int>(g->boxes.size());
    g->boxes.push_back(b);
    const int c0 = gridIndex(b.x0, g->cols), c1 = gridIndex(b.x1, g->cols);
    const int r0 = gridIndex(b.y0, g->rows), r1 = gridIndex(b.y1, g->rows);
    for (int r = r0; r <= r1; r++)
        for (int c = c0; c <= c1; c++)
            g->cellBoxes[cellOf(g, c, r)].push_back(index);
}

// The segment goes into every cell its center line passes through:
// column by column, the rows between the segment's heights at the
// column's sides.
void labelGridAddSegment(LabelGrid *g, double x0, double y0, double x1, double y1)
{
    const int index = static_cast<int>(g->segs.size());
    const MapBox s = {x0, y0, x1, y1};
    g->segs.push_back(s);
    const double xa = fmin(x0, x1), xb = fmax(x0, x1);
    const int c0 = gridIndex(xa, g->cols), c1 = gridIndex(xb, g->cols);
    for (int c = c0; c <= c1; c++) {
        double ya = y0, yb = y1;
        if (xb > xa) { // the part of the segment over this column
            const double from = c == c0 ? xa : c * MAP_GRID_CELL;
            const double to = c == c1 ? xb : (c + 1) * MAP_GRID_CELL;
            ya = y0 + (y1 - y0) * ((from - x0) / (x1 - x0));
            yb = y0 + (y1 - y0) * ((to - x0) / (x1 - x0));
        }
        const int r0 = gridIndex(fmin(ya, yb), g->rows), r1 = gridIndex(fmax(ya, yb), g->rows);
        for (int r = r0; r <= r1; r++)
            g->cellSegs[cellOf(g, c, r)].push_back(index);
    }
}

int labelGridAddPoint(LabelGrid *g, double x, double y, double r)
{
    const int index = static_cast<int>(g->pointX.size());
    g->pointX.push_back(x);
    g->pointY.push_back(y);
    g->pointR.push_back(r);
    g->pointNamed.push_back(0);
    g->pointRMost = fmax(g->pointRMost, r);
    g->cellPoints[cellOf(g, gridIndex(x, g->cols), gridIndex(y, g->rows))].push_back(index);
    return index;
}

int labelGridBoxIsFree(const LabelGrid *g, const MapBox &b)
{
    const MapBox &f = g->frame;
    if (b.x0 < f.x0 + MAP_LABEL_PAD || b.x1 > f.x1 - MAP_LABEL_PAD || b.y0 < f.y0 + MAP_LABEL_PAD ||
        b.y1 > f.y1 - MAP_LABEL_PAD)
        return 0;
    const MapBox clear = grownBox(b, MAP_LABEL_PAD);
    const MapBox clearOfLines = grownBox(b, MAP_LABEL_PAD + MAP_LINE_HALF_WIDTH);

    // Quick answer on a crowded map: a cell wholly inside the box that
    // holds anything (a box overlapping it, a segment crossing it).
    const int f0 = static_cast<int>(ceil(clear.x0 / MAP_GRID_CELL));
    const int f1 = static_cast<int>(floor(clear.x1 / MAP_GRID_CELL));
    const int g0 = static_cast<int>(ceil(clear.y0 / MAP_GRID_CELL));
    const int g1 = static_cast<int>(floor(clear.y1 / MAP_GRID_CELL));
    for (int r = g0; r < g1; r++)
        for (int c = f0; c < f1; c++) {
            const size_t cell = cellOf(g, c, r);
            if (!g->cellBoxes[cell].empty() || !g->cellSegs[cell].empty())
                return 0;
        }

    const int c0 = gridIndex(clearOfLines.x0, g->cols), c1 = gridIndex(clearOfLines.x1, g->cols);
    const int r0 = gridIndex(clearOfLines.y0, g->rows), r1 = gridIndex(clearOfLines.y1, g->rows);
    for (int r = r0; r <= r1; r++)
        for (int c = c0; c <= c1; c++) {
            const size_t cell = cellOf(g, c, r);
            for (const int i : g->cellBoxes[cell])
                if (boxesOverlap(clear, g->boxes[i]))
                    return 0;
            for (const int i : g->cellSegs[cell])
                if (segmentMeetsBox(g->segs[i], clearOfLines))
                    return 0;
        }
    return 1;
}

// The cells from column c0 to c1 and row r0 to r1, inclusive.
struct CellRange {
    int c0, c1, r0, r1;
};

static CellRange cellsUnder(const LabelGrid *g, double x0, double y0, double x1, double y1)
{
    const CellRange r = {gridIndex(x0, g->cols), gridIndex(x1, g->cols), gridIndex(y0, g->rows),
                         gridIndex(y1, g->rows)};
    return r;
}

static int cellInRange(const CellRange &r, int c, int row)
{
    return r.c0 <= c && c <= r.c1 && r.r0 <= row && row <= r.r1;
}

// What the points around a candidate box tell of it (see placeLabel).
struct Candidate {
    MapBox box;      // the label's box
    double x, y;     // its point, px
    double mark;     // its point's mark's radius, px
    double own;      // from its center to its point, px
    double ownToBox; // from its point to the box, px
    double enough;   // room beyond which a place is no better, px
    double nearer;   // room it needs at least, px
    double bestRoom; // room of the best place so far at this distance (-1: none)
};

// The room of a candidate box: how much further than its own point the
// nearest other point lies from its center (a point whose mark overlaps
// or touches its point's mark does not count: it reads as the same mark),
// up to c.enough.  Returns 0, leaving *room alone, when the box is no
// place for the label: some other point lies as near the box as its own
// point, or the room is less than c.nearer or no more than c.bestRoom.
//
// Every point within c.own + c.enough + hypot(box) / 2 of the center
// could tell; only those within c.ownToBox of the box (they would lie as
// near the box) and those within c.own + c.enough of the center (they
// limit the room) do, so only the cells under those are looked at: the
// first first, and the look ends at the first point that rules the box
// out.  On a map where points crowd, that point is found at once.
static int candidateRoom(const LabelGrid *g, const Candidate &c, double *room)
{
    const MapBox &b = c.box;
    const double cx = (b.x0 + b.x1) / 2, cy = (b.y0 + b.y1) / 2;
    const double far = c.own + c.enough + 1.0; // a point this far from the center leaves c.enough of room
    const CellRange nearBox = cellsUnder(g, b.x0 - c.ownToBox, b.y0 - c.ownToBox, b.x1 + c.ownToBox,
                                         b.y1 + c.ownToBox);
    const CellRange all = cellsUnder(g, fmin(b.x0 - c.ownToBox, cx - far), fmin(b.y0 - c.ownToBox, cy - far),
                                     fmax(b.x1 + c.ownToBox, cx + far), fmax(b.y1 + c.ownToBox, cy + far));
    double toCenter = HUGE_VAL;
    for (int pass = 0; pass < 2; pass++) {
        const CellRange &cells = pass == 0 ? nearBox : all;
        for (int r = cells.r0; r <= cells.r1; r++)
            for (int col = cells.c0; col <= cells.c1; col++) {
                if (pass == 1 && cellInRange(nearBox, col, r))
                    continue; // looked at in the first pass
                for (const int i : g->cellPoints[cellOf(g, col, r)]) {
                    const double px = g->pointX[i], py = g->pointY[i];
                    if (withinDistance(px - c.x, py - c.y, c.mark + g->pointR[i]))
                        continue;
                    const double bx = fmax(fmax(b.x0 - px, 0.0), px - b.x1);
                    const double by = fmax(fmax(b.y0 - py, 0.0), py - b.y1);
                    if (withinDistance(bx, by, c.ownToBox)) // distanceToBox(px, py, b) <= c.ownToBox
                        return 0;
                    const double ex = px - cx, ey = py - cy;
                    if (fabs(ex) > far || fabs(ey) > far)
                        continue; // leaves c.enough of room (hypot is never less than a side)
                    const double d = hypot(ex, ey);
                    const double r = fmin(d - c.own, c.enough);
                    if (r < c.nearer || r <= c.bestRoom)
                        return 0;
                    toCenter = fmin(toCenter, d);
                }
            }
    }
    *room = fmin(toCenter - c.own, c.enough);
    return 1;
}

int labelGridTake(LabelGrid *g, const MapBox &b, double clear)
{
    if (!labelGridBoxIsFree(g, b))
        return 0;
    const int c0 = gridIndex(b.x0 - clear, g->cols), c1 = gridIndex(b.x1 + clear, g->cols);
    const int r0 = gridIndex(b.y0 - clear, g->rows), r1 = gridIndex(b.y1 + clear, g->rows);
    for (int r = r0; r <= r1; r++)
        for (int c = c0; c <= c1; c++)
            for (const int i : g->cellPoints[cellOf(g, c, r)])
                if (distanceToBox(g->pointX[i], g->pointY[i], b) <= clear)
                    return 0;
    labelGridAddBox(g, grownBox(b, MAP_LABEL_PAD));
    return 1;
}

// 1 when a point whose mark overlaps or touches that of point p (p
// itself too) is named by a label already; else 0.
static int clusterIsNamed(const LabelGrid *g, int p)
{
    const double x = g->pointX[p], y = g->pointY[p], r = g->pointR[p];
    const double reach = r + g->pointRMost;
    const int c0 = gridIndex(x - reach, g->cols), c1 = gridIndex(x + reach, g->cols);
    const int r0 = gridIndex(y - reach, g->rows), r1 = gridIndex(y + reach, g->rows);
    for (int row = r0; row <= r1; row++)
        for (int c = c0; c <= c1; c++)
            for (const int i : g->cellPoints[cellOf(g, c, row)])
                if (g->pointNamed[i] && withinDistance(g->pointX[i] - x, g->pointY[i] - y, r + g->pointR[i]))
                    return 1;
    return 0;
}

// 1 when the leader s meets no obstacle but the boxes around its mark's
// center (x, y) (the mark itself, a symbol around it); else 0.
static int leaderIsFree(const LabelGrid *g, const MapBox &s, double x, double y)
{
    const int c0 = gridIndex(fmin(s.x0, s.x1), g->cols), c1 = gridIndex(fmax(s.x0, s.x1), g->cols);
    const int r0 = gridIndex(fmin(s.y0, s.y1), g->rows), r1 = gridIndex(fmax(s.y0, s.y1), g->rows);
    for (int r = r0; r <= r1; r++)
        for (int c = c0; c <= c1; c++) {
            const size_t cell = cellOf(g, c, r);
            for (const int i : g->cellBoxes[cell]) {
                const MapBox &b = g->boxes[i];
                if (b.x0 <= x && x <= b.x1 && b.y0 <= y && y <= b.y1)
                    continue;
                if (segmentMeetsBox(s, grownBox(b, MAP_LINE_HALF_WIDTH)))
                    return 0;
            }
            for (const int i : g->cellSegs[cell])
                if (segmentsMeet(s, g->segs[i]))
                    return 0;
        }
    return 1;
}

// The leader from the mark of radius mark at (x, y) to box b: from
// LEADER_GAP beyond the mark's edge to LEADER_GAP short of the box's
// nearest point.
static MapBox leaderTo(double x, double y, double mark, const MapBox &b)
{
    const double nx = fmax(b.x0, fmin(x, b.x1)), ny = fmax(b.y0, fmin(y, b.y1));
    const double len = hypot(nx - x, ny - y);
    const double ux = (nx - x) / len, uy = (ny - y) / len;
    const MapBox s = {x + (mark + LEADER_GAP) * ux, y + (mark + LEADER_GAP) * uy, nx - LEADER_GAP * ux,
                      ny - LEADER_GAP * uy};
    return s;
}

void placeLabel(LabelGrid *g, MapLabel *label)
{
    static const int SIDE_X[8] = {1, 1, 1, -1, -1, -1, 0, 0};  // right, left, centered
    static const int SIDE_Y[8] = {0, -1, 1, 0, -1, 1, -1, 1};  // above, below, centered
    const double w = label->chars * MAP_LABEL_CHAR_WIDTH;
    const double h = MAP_LABEL_HEIGHT;
    const double x = label->x, y = label->y;
    label->tried = 1;
    label->placed = 0;
    label->leader = 0;
    if (label->onePerCluster && clusterIsNamed(g, label->point))
        return;
    for (int d = 0; d < label->rings && d < MAP_LABEL_RINGS; d++) {
        const double off = label->mark + LABEL_DISTANCE[d];
        double bestRoom = -1.0;
        MapBox best = {0.0, 0.0, 0.0, 0.0};
        MapBox bestLeader = best;
        int bestHasLeader = 0;
        for (int k = 0; k < 8; k++) {
            const double x0 = SIDE_X[k] > 0 ? x + off : SIDE_X[k] < 0 ? x - off - w : x - w / 2;
            const double y0 = SIDE_Y[k] > 0 ? y + off : SIDE_Y[k] < 0 ? y - off - h : y - h / 2;
            const MapBox b = labelBox(x0, y0, label->chars);
            if (!labelGridBoxIsFree(g, b))
                continue;
            // Looked for as far as a point nearer the box than the label's
            // own point can be, and room counted up to LABEL_ROOM.
            const double own = hypot(x - (b.x0 + b.x1) / 2, y - (b.y0 + b.y1) / 2);
            const double ownToBox = distanceToBox(x, y, b);
            const double enough = fmax(LABEL_ROOM, label->nearer);
            if (enough <= bestRoom)
                continue; // no room to be had beats the place found
            const Candidate c = {b, x, y, label->mark, own, ownToBox, enough, label->nearer, bestRoom};
            double room = 0.0;
            if (!candidateRoom(g, c, &room))
                continue;
            const int leader = ownToBox - label->mark > MAP_LEADER_FROM;
            const MapBox s = leader ? leaderTo(x, y, label->mark, b) : best;
            if (leader && !leaderIsFree(g, s, x, y))
                continue;
            bestRoom = room;
            best = b;
            bestLeader = s;
            bestHasLeader = leader;
        }
        if (bestRoom < 0.0)
            continue;
        labelGridAddBox(g, grownBox(best, MAP_LABEL_PAD)); // labels 2 MAP_LABEL_PAD apart
        g->pointNamed[label->point] = static_cast<char>(label->onePerCluster);
        label->placed = 1;
        label->textX = best.x0;
        label->textY = best.y0 + MAP_LABEL_ASCENT;
        if (bestHasLeader) {
            labelGridAddSegment(g, bestLeader.x0, bestLeader.y0, bestLeader.x1, bestLeader.y1);
            label->leader = 1;
            label->leaderX0 = bestLeader.x0;
            label->leaderY0 = bestLeader.y0;
            label->leaderX1 = bestLeader.x1;
            label->leaderY1 = bestLeader.y1;
        }
        return;
    }
}

MapLabel mapLabel(const LabelGrid *g, int point, int chars, int rings, double nearer, int onePerCluster)
{
    const MapLabel l = {point, g->pointX[point], g->pointY[point], g->pointR[point], chars, rings,
                        fmax(nearer, MAP_LABEL_NEARER), onePerCluster, 0, 0, 0.0, 0.0, 0, 0.0, 0.0, 0.0, 0.0};
    return l;
}

void placeLabelsSpread(LabelGrid *g, std::vector<MapLabel> *labels)
{
    const int count = static_cast<int>(labels->size());
    if (count == 0)
        return;
    if (!(*labels)[0].tried)
        placeLabel(g, &(*labels)[0]);
    if (!(*labels)[count - 1].tried)
        placeLabel(g, &(*labels)[count - 1]);
    int level = 1;
    while (level * 2 <= count)
        level *= 2;
    for (; level >= 1; level /= 2)
        for (int j = level; j <= count; j += 2 * level) // j: 1-based position
            if (!(*labels)[j - 1].tried)
                placeLabel(g, &(*labels)[j - 1]);
}

MapBox labelBox(double x0, double y0, int chars)
{
    const MapBox b = {x0, y0, x0 + chars * MAP_LABEL_CHAR_WIDTH, y0 + MAP_LABEL_HEIGHT};
    return b;
}

int textChars(const char *text)
{
    int chars = 0;
    for (const char *c = text; *c != '\0'; c++)
        chars += (static_cast<unsigned char>(*c) & 0xC0) != 0x80;
    return chars;
}
