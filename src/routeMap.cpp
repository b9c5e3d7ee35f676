// routeMap.cpp - the route map (.svg), written on request.
//
// A local plan view of the route: east scaled by the cosine of the mean
// latitude, longitudes taken relative to the launch waypoint across 180.
// Meridians are vertical lines and parallels horizontal ones in this
// view, so the graticule is exact.  The map is drawn in layers, bottom to
// top: background, (land), graticule, route, marks, labels, title, scale
// bar, north arrow.
//
// Labels are placed one at a time against a uniform grid of cells over
// the picture that holds every obstacle met so far: route segments, dots,
// marks, the launch symbol, the scale bar and the labels already placed.
// A label tries candidate places around its point, nearest first, and
// takes the first whose box meets no obstacle; a test looks only at the
// cells under the box, so a route of 100,000 waypoints places its labels
// in a fraction of a second.
#include "routeMap.hpp"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "calcs.hpp"
#include "coastline.hpp"
#include "lurov.hpp"
#include "outputFile.hpp"
#include "routeViews.hpp"
#include "writeMission.hpp"
#include "wptList.hpp"

static const OutputFileKind MAP_FILE = {"svg", "map", "\n **** Wrote route map : ", " ****\n"};

static const double SVG_SIZE = 800.0;       // drawing area, px square
static const double SVG_MARGIN = 60.0;      // above, right of and below the drawing area, px
static const double SVG_LEFT = 100.0;       // left of the drawing area, px: the longest parallel
                                            // label, 13 characters (89°59'59.99"S) at 7.2 px,
                                            // is 93.6 px, 6 px from the frame
static const double SVG_TITLE = 112.0;      // title block height, px: four lines
static const double METERS_PER_DEGREE = 111194.9266; // one degree on the 6371 km sphere

static const double GRID_CELL = 8.0;        // side of a cell of the obstacle grid, px: smaller
                                            // than a label box is high, so that one holds whole cells
static const double ROUTE_HALF_WIDTH = 1.0; // half the widest line an obstacle segment is drawn
                                            // with (route 2 px, launch arrow 2 px), px
static const double LAUNCH_RING = 8.0;      // launch ring radius, px
static const double LAUNCH_RING_STROKE = 3.0; // px
static const double ARROW_LENGTH = 50.0;    // launch arrow, ring center to tip, px
static const double ARROW_HEAD = 12.0;      // arrow head length, px
static const double ARROW_HALF_BASE = 6.0;  // arrow head half width, px
static const double ARROW_GAP = 3.0;        // kept between the arrow tip and waypoint 1's dot, px
static const double LABEL_DISTANCE[] = {3.0, 8.0, 16.0, 28.0, 44.0}; // label box from its mark's edge, px
static const int LABEL_NEAR = 3;            // distances a waypoint's number tries: further
                                            // away, a number could belong to another dot
static const int LABEL_FAR = 5;             // distances the launch label tries (it is green)
static const int GRATICULE_TRIES = 3;       // distances a graticule label tries, nearest first:
static const double GRATICULE_GAP[GRATICULE_TRIES] = {6.0, 14.0, 24.0}; // frame to label, px

// Graticule spacings, hundredths of a second of arc, finest first:
// 0.01" to 30 degrees in the steps charts use.
static const long long GRATICULE_STEPS[] = {
    1, 2, 5, 10, 20, 50,                       // 0.01" to 0.5"
    100, 200, 500, 1000, 1500, 3000,           // 1" to 30"
    6000, 12000, 30000, 60000, 90000, 180000,  // 1' to 30'
    360000, 720000, 1800000, 3600000, 5400000, 10800000, // 1 to 30 degrees
};
static const long long CENTISECONDS_PER_DEGREE = 360000; // 3600" of 100 each
static const int GRATICULE_MOST = 6;        // lines wanted across the drawing, at most
static const int GRATICULE_LEAST = 3;       // and at least
static const int GRATICULE_LIMIT = 12;      // more lines than this and the axis gets none
static const double GRATICULE_FARTHEST = 10000.0; // degrees: an edge of the drawing further out
                                            // (east scale near 0 at a pole) and the axis gets none

// A box on the page, px: x0 <= x1 left to right, y0 <= y1 top to bottom.
struct MapBox {
    double x0, y0, x1, y1;
};

// Where the map puts a position: a local plan view, east scaled by the
// cosine of the mean latitude, longitudes relative to the launch
// waypoint across 180.
// Side of the cells the land is shaded in, px: 200 cells across the
// drawing area, fine enough to show a headland against the route.
static const double LAND_CELL = 4.0;

// Border around the route in the drawing area, a fraction of the route's
// span: room to see the shore beside the first and last legs.
static const double MAP_BORDER = 0.08;

struct MapView {
    double lon0;       // launch longitude, degrees
    double eastScale;  // meters per degree of longitude
    double cx, cy;     // center of the route, meters east and north
    double pxPerMeter; // drawing scale
    double left, top;  // drawing area's corner, px
};

// The obstacle grid: scratch state of one writeSvgMap call, released at
// its end.  Cell (col, row) covers x from col * GRID_CELL and y from
// row * GRID_CELL, px; cells are numbered row * gridCols + col.
static int gridCols = 0;                          // cells across the picture
static int gridRows = 0;                          // cells down the picture
static double gridWidth = 0.0;                    // picture width, px
static double gridHeight = 0.0;                   // picture height, px
static std::vector<MapBox> gridBoxes;             // boxes: dots, marks, symbols, labels
static std::vector<MapBox> gridSegs;              // segments: x0,y0 to x1,y1 (not ordered)
static std::vector<std::vector<int>> gridCellBoxes; // per cell: indices into gridBoxes
static std::vector<std::vector<int>> gridCellSegs;  // per cell: indices into gridSegs

static double mapX(const MapView &v, const node *n)
{
    return v.left + SVG_SIZE / 2 + (normalLon(n->Lon - v.lon0) * v.eastScale - v.cx) * v.pxPerMeter;
}

static double mapY(const MapView &v, const node *n)
{
    return v.top + SVG_SIZE / 2 - (n->Lat * METERS_PER_DEGREE - v.cy) * v.pxPerMeter;
}

// x, px, of the meridian lon, degrees, counted on from the launch
// longitude without wrapping (lon may pass 180).
static double meridianX(const MapView &v, double lon)
{
    return v.left + SVG_SIZE / 2 + ((lon - v.lon0) * v.eastScale - v.cx) * v.pxPerMeter;
}

// y, px, of the parallel lat, degrees.
static double parallelY(const MapView &v, double lat)
{
    return v.top + SVG_SIZE / 2 - (lat * METERS_PER_DEGREE - v.cy) * v.pxPerMeter;
}

// A round length, meters, of about a quarter of span: 1, 2 or 5 times a
// power of ten.
static double scaleBarMeters(double span)
{
    const double target = span / 4.0;
    double step = pow(10.0, floor(log10(target)));
    if (step * 5.0 <= target)
        step *= 5.0;
    else if (step * 2.0 <= target)
        step *= 2.0;
    return step;
}

// "1,412": n >= 0 with a comma between groups of three digits, into buf
// of size bytes (at least 16).
static void groupThousands(int n, char *buf, size_t size)
{
    char digits[16];
    snprintf(digits, sizeof digits, "%d", n);
    const size_t len = strlen(digits);
    size_t o = 0;
    for (size_t i = 0; i < len && o + 2 < size; i++) {
        if (i > 0 && (len - i) % 3 == 0)
            buf[o++] = ',';
        buf[o++] = digits[i];
    }
    buf[o] = '\0';
}

// Characters (not bytes) of UTF-8 text.
static int textChars(const char *text)
{
    int chars = 0;
    for (const char *c = text; *c != '\0'; c++)
        chars += (static_cast<unsigned char>(*c) & 0xC0) != 0x80;
    return chars;
}

// The box of a label of chars characters whose box's left edge is x0 and
// top edge y0, px.
static MapBox labelBox(double x0, double y0, int chars)
{
    const MapBox b = {x0, y0, x0 + chars * MAP_LABEL_CHAR_WIDTH, y0 + MAP_LABEL_HEIGHT};
    return b;
}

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

// The cell column or row of page coordinate c, px, kept on the grid.
static int gridIndex(double c, int cells)
{
    const double i = floor(c / GRID_CELL);
    if (!(i >= 0.0))
        return 0;
    return i >= cells ? cells - 1 : static_cast<int>(i);
}

// An empty grid over a picture of width by height px.
static void gridBegin(double width, double height)
{
    gridWidth = width;
    gridHeight = height;
    gridCols = static_cast<int>(ceil(width / GRID_CELL));
    gridRows = static_cast<int>(ceil(height / GRID_CELL));
    gridBoxes.clear();
    gridSegs.clear();
    gridCellBoxes.assign(static_cast<size_t>(gridCols) * gridRows, std::vector<int>());
    gridCellSegs.assign(static_cast<size_t>(gridCols) * gridRows, std::vector<int>());
}

// Releases the grid's memory.
static void gridEnd(void)
{
    std::vector<MapBox>().swap(gridBoxes);
    std::vector<MapBox>().swap(gridSegs);
    std::vector<std::vector<int>>().swap(gridCellBoxes);
    std::vector<std::vector<int>>().swap(gridCellSegs);
}

// Adds box b, px, as an obstacle in every cell it covers.
static void gridAddBox(const MapBox &b)
{
    const int index = static_cast<int>(gridBoxes.size());
    gridBoxes.push_back(b);
    const int c0 = gridIndex(b.x0, gridCols), c1 = gridIndex(b.x1, gridCols);
    const int r0 = gridIndex(b.y0, gridRows), r1 = gridIndex(b.y1, gridRows);
    for (int r = r0; r <= r1; r++)
        for (int c = c0; c <= c1; c++)
            gridCellBoxes[static_cast<size_t>(r) * gridCols + c].push_back(index);
}

// Adds the segment (x0, y0)-(x1, y1), px, as an obstacle in every cell
// its center line passes through: column by column, the rows between
// the segment's heights at the column's sides.
static void gridAddSegment(double x0, double y0, double x1, double y1)
{
    const int index = static_cast<int>(gridSegs.size());
    const MapBox s = {x0, y0, x1, y1};
    gridSegs.push_back(s);
    const double xa = fmin(x0, x1), xb = fmax(x0, x1);
    const int c0 = gridIndex(xa, gridCols), c1 = gridIndex(xb, gridCols);
    for (int c = c0; c <= c1; c++) {
        double ya = y0, yb = y1;
        if (xb > xa) { // the part of the segment over this column
            const double from = c == c0 ? xa : c * GRID_CELL;
            const double to = c == c1 ? xb : (c + 1) * GRID_CELL;
            ya = y0 + (y1 - y0) * ((from - x0) / (x1 - x0));
            yb = y0 + (y1 - y0) * ((to - x0) / (x1 - x0));
        }
        const int r0 = gridIndex(fmin(ya, yb), gridRows), r1 = gridIndex(fmax(ya, yb), gridRows);
        for (int r = r0; r <= r1; r++)
            gridCellSegs[static_cast<size_t>(r) * gridCols + c].push_back(index);
    }
}

// 1 when a label's box b, px, lies inside the picture below the title
// block and, with MAP_LABEL_PAD around it, meets no obstacle of the grid
// (segments counted ROUTE_HALF_WIDTH wide); else 0.
static int gridBoxIsFree(const MapBox &b)
{
    if (b.x0 < 0.0 || b.x1 > gridWidth || b.y0 < SVG_TITLE || b.y1 > gridHeight)
        return 0;
    const MapBox clear = grownBox(b, MAP_LABEL_PAD);
    const MapBox clearOfLines = grownBox(b, MAP_LABEL_PAD + ROUTE_HALF_WIDTH);

    // Quick answer on a crowded map: a cell wholly inside the box that
    // holds anything (a box overlapping it, a segment crossing it).
    const int f0 = static_cast<int>(ceil(clear.x0 / GRID_CELL)), f1 = static_cast<int>(floor(clear.x1 / GRID_CELL));
    const int g0 = static_cast<int>(ceil(clear.y0 / GRID_CELL)), g1 = static_cast<int>(floor(clear.y1 / GRID_CELL));
    for (int r = g0; r < g1; r++)
        for (int c = f0; c < f1; c++) {
            const size_t cell = static_cast<size_t>(r) * gridCols + c;
            if (!gridCellBoxes[cell].empty() || !gridCellSegs[cell].empty())
                return 0;
        }

    const int c0 = gridIndex(clearOfLines.x0, gridCols), c1 = gridIndex(clearOfLines.x1, gridCols);
    const int r0 = gridIndex(clearOfLines.y0, gridRows), r1 = gridIndex(clearOfLines.y1, gridRows);
    for (int r = r0; r <= r1; r++)
        for (int c = c0; c <= c1; c++) {
            const size_t cell = static_cast<size_t>(r) * gridCols + c;
            for (const int i : gridCellBoxes[cell])
                if (boxesOverlap(clear, gridBoxes[i]))
                    return 0;
            for (const int i : gridCellSegs[cell])
                if (segmentMeetsBox(gridSegs[i], clearOfLines))
                    return 0;
        }
    return 1;
}

// Finds a free place for a label of chars characters beside a mark of
// radius markRadius, px, centered on (x, y): eight places around the
// mark (upper right first, then lower right, upper left, lower left,
// right, left, above, below) at each of the first distances of
// LABEL_DISTANCE, nearest first.  On success adds the label's box to the
// grid, sets *textX, *textY to the text's start and baseline, px, and
// returns 1; returns 0 when every place is taken.
static int placeLabel(double x, double y, double markRadius, int chars, int distances, double *textX,
                      double *textY)
{
    static const int SIDE_X[8] = {1, 1, -1, -1, 1, -1, 0, 0};  // right, left, centered
    static const int SIDE_Y[8] = {-1, 1, -1, 1, 0, 0, -1, 1}; // above, below, centered
    const double w = chars * MAP_LABEL_CHAR_WIDTH;
    const double h = MAP_LABEL_HEIGHT;
    for (int d = 0; d < distances; d++) {
        const double off = markRadius + LABEL_DISTANCE[d];
        for (int k = 0; k < 8; k++) {
            const double x0 = SIDE_X[k] > 0 ? x + off : SIDE_X[k] < 0 ? x - off - w : x - w / 2;
            const double y0 = SIDE_Y[k] > 0 ? y + off : SIDE_Y[k] < 0 ? y - off - h : y - h / 2;
            const MapBox b = labelBox(x0, y0, chars);
            if (gridBoxIsFree(b)) {
                gridAddBox(b);
                *textX = x0;
                *textY = y0 + MAP_LABEL_ASCENT;
                return 1;
            }
        }
    }
    return 0;
}

// A graticule label: value, hundredths of a second of arc, as degrees,
// then minutes and seconds as far as they are not zero ("36°48'N",
// "121°54'30\"W", "0°", "180°"), into buf.  A longitude is brought into
// (-180, 180] first; hemisphere letters are N S for a latitude, E W for a
// longitude.
static void angleLabel(long long value, int isLongitude, char *buf, size_t size)
{
    const long long half = 180 * CENTISECONDS_PER_DEGREE;
    if (isLongitude) {
        while (value > half)
            value -= 2 * half;
        while (value <= -half)
            value += 2 * half;
    }
    const char *hemisphere = "";
    if (value < 0)
        hemisphere = isLongitude ? "W" : "S";
    else if (value > 0 && !(isLongitude && value == half))
        hemisphere = isLongitude ? "E" : "N";
    const long long a = value < 0 ? -value : value;
    const int degrees = static_cast<int>(a / CENTISECONDS_PER_DEGREE);
    const long long rest = a % CENTISECONDS_PER_DEGREE;
    const int minutes = static_cast<int>(rest / 6000);
    const int centiseconds = static_cast<int>(rest % 6000);
    if (rest == 0)
        snprintf(buf, size, "%d°%s", degrees, hemisphere);
    else if (centiseconds == 0)
        snprintf(buf, size, "%d°%02d'%s", degrees, minutes, hemisphere);
    else if (centiseconds % 100 == 0)
        snprintf(buf, size, "%d°%02d'%02d\"%s", degrees, minutes, centiseconds / 100, hemisphere);
    else if (centiseconds % 10 == 0)
        snprintf(buf, size, "%d°%02d'%02d.%d\"%s", degrees, minutes, centiseconds / 100,
                 centiseconds % 100 / 10, hemisphere);
    else
        snprintf(buf, size, "%d°%02d'%02d.%02d\"%s", degrees, minutes, centiseconds / 100,
                 centiseconds % 100, hemisphere);
}

// The graticule spacing, hundredths of a second of arc, for an axis of
// the drawing from low to high degrees: the finest step of
// GRATICULE_STEPS with at most GRATICULE_MOST lines in the range; when
// that one has fewer than GRATICULE_LEAST, the next finer one (which
// then has 7 or 8).  Sets *first and *count to the first line's multiple
// of the step and the number of lines.  Returns 0, and no lines, when
// even the coarsest step gives more than GRATICULE_LIMIT lines or the
// range reaches beyond GRATICULE_FARTHEST.
static long long graticuleStep(double low, double high, long long *first, int *count)
{
    const int steps = static_cast<int>(sizeof GRATICULE_STEPS / sizeof GRATICULE_STEPS[0]);
    long long finerFirst = 0;
    int finerCount = GRATICULE_LIMIT + 1; // the next finer step's lines; too many when none
    *first = 0;
    *count = 0;
    if (!(low <= high) || fabs(low) > GRATICULE_FARTHEST || fabs(high) > GRATICULE_FARTHEST)
        return 0;
    for (int i = 0; i < steps; i++) {
        const double step = static_cast<double>(GRATICULE_STEPS[i]) / CENTISECONDS_PER_DEGREE; // degrees
        const double k0 = ceil(low / step), k1 = floor(high / step);
        const double lines = k1 >= k0 ? k1 - k0 + 1 : 0.0; // a double: a fine step gives many
        if (lines > GRATICULE_MOST) {
            finerFirst = static_cast<long long>(lines <= GRATICULE_LIMIT ? k0 : 0.0);
            finerCount = lines <= GRATICULE_LIMIT ? static_cast<int>(lines) : GRATICULE_LIMIT + 1;
            continue;
        }
        if (lines < GRATICULE_LEAST && finerCount <= GRATICULE_LIMIT) {
            *first = finerFirst;
            *count = finerCount;
            return GRATICULE_STEPS[i - 1];
        }
        *first = static_cast<long long>(k0);
        *count = static_cast<int>(lines);
        return GRATICULE_STEPS[i];
    }
    if (finerCount > GRATICULE_LIMIT)
        return 0;
    *first = finerFirst;
    *count = finerCount;
    return GRATICULE_STEPS[steps - 1];
}

// Writes the frame of the drawing area and the graticule: meridians and
// parallels at round spacings as thin light lines across the drawing
// area, each labelled beside the frame (meridians above it, parallels to
// its left), at the first of the GRATICULE_GAP distances where its label
// finds room; a line without room goes unlabelled.  Labels go into the
// grid.
static void writeGraticule(const MapView &v)
{
    const double right = v.left + SVG_SIZE, bottom = v.top + SVG_SIZE;
    outPrintf("<rect x=\"%.0f\" y=\"%.0f\" width=\"%.0f\" height=\"%.0f\" fill=\"none\" stroke=\"#9aa5b1\" "
              "stroke-width=\"1\"/>\n", v.left, v.top, SVG_SIZE, SVG_SIZE);

    // The drawing area's edges in degrees: longitudes counted on from the
    // launch longitude without wrapping, latitudes kept to the poles.
    const double halfMeters = SVG_SIZE / 2 / v.pxPerMeter;
    const double lonLow = v.lon0 + (v.cx - halfMeters) / v.eastScale;
    const double lonHigh = v.lon0 + (v.cx + halfMeters) / v.eastScale;
    const double latLow = fmax(-90.0, (v.cy - halfMeters) / METERS_PER_DEGREE);
    const double latHigh = fmin(90.0, (v.cy + halfMeters) / METERS_PER_DEGREE);
    char label[32];

    long long first = 0;
    int count = 0;
    long long step = graticuleStep(lonLow, lonHigh, &first, &count);
    for (int i = 0; i < count; i++) {
        const long long value = (first + i) * step;
        const double x = meridianX(v, static_cast<double>(value) / CENTISECONDS_PER_DEGREE);
        if (x < v.left || x > right)
            continue;
        outPrintf("<line class=\"meridian\" x1=\"%.2f\" y1=\"%.0f\" x2=\"%.2f\" y2=\"%.0f\" stroke=\"#c3ccd6\" "
                  "stroke-width=\"0.8\"/>\n", x, v.top, x, bottom);
        angleLabel(value, 1, label, sizeof label);
        const int chars = textChars(label);
        MapBox b = {0.0, 0.0, 0.0, 0.0};
        int d = 0;
        for (; d < GRATICULE_TRIES; d++) {
            b = labelBox(x - chars * MAP_LABEL_CHAR_WIDTH / 2, v.top - GRATICULE_GAP[d] - MAP_LABEL_HEIGHT, chars);
            if (gridBoxIsFree(b))
                break;
        }
        if (d == GRATICULE_TRIES)
            continue;
        gridAddBox(b);
        outPrintf("<text class=\"meridian\" x=\"%.2f\" y=\"%.2f\" font-size=\"12\" text-anchor=\"middle\" "
                  "fill=\"#52606d\">", x, b.y0 + MAP_LABEL_ASCENT);
        outXmlText(label);
        outPrintf("</text>\n");
    }

    step = graticuleStep(latLow, latHigh, &first, &count);
    for (int i = 0; i < count; i++) {
        const long long value = (first + i) * step;
        const double y = parallelY(v, static_cast<double>(value) / CENTISECONDS_PER_DEGREE);
        if (y < v.top || y > bottom)
            continue;
        outPrintf("<line class=\"parallel\" x1=\"%.0f\" y1=\"%.2f\" x2=\"%.0f\" y2=\"%.2f\" stroke=\"#c3ccd6\" "
                  "stroke-width=\"0.8\"/>\n", v.left, y, right, y);
        angleLabel(value, 0, label, sizeof label);
        const int chars = textChars(label);
        MapBox b = {0.0, 0.0, 0.0, 0.0};
        int d = 0;
        for (; d < GRATICULE_TRIES; d++) {
            b = labelBox(v.left - GRATICULE_GAP[d] - chars * MAP_LABEL_CHAR_WIDTH, y - MAP_LABEL_HEIGHT / 2, chars);
            if (gridBoxIsFree(b))
                break;
        }
        if (d == GRATICULE_TRIES)
            continue;
        gridAddBox(b);
        outPrintf("<text class=\"parallel\" x=\"%.2f\" y=\"%.2f\" font-size=\"12\" text-anchor=\"end\" "
                  "fill=\"#52606d\">", b.x1, b.y0 + MAP_LABEL_ASCENT);
        outXmlText(label);
        outPrintf("</text>\n");
    }
}

// The launch symbol on the page: a ring around the launch waypoint and an
// arrow along the initial heading that stops short of waypoint 1's dot.
struct LaunchMark {
    double x, y;       // launch waypoint, px
    double ring;       // ring radius, px
    int arrow;         // 1 when there is room for the arrow
    double dx, dy;     // the heading on the page: unit vector, x right, y down
    double tip;        // arrow tip's distance from (x, y), px
};

// The launch symbol for a launch waypoint at (lx, ly), heading headingDeg
// degrees, and waypoint 1's dot of radius dot at (wx, wy), px.  The ring
// has radius LAUNCH_RING unless its line would cross waypoint 1's dot;
// then it grows to enclose the dot.  The arrow is ARROW_LENGTH long, or
// ends ARROW_GAP before waypoint 1's dot when that is nearer; when the
// room left is shorter than an arrow head beyond the ring, there is no
// arrow.
static LaunchMark launchMark(double lx, double ly, double headingDeg, double wx, double wy, double dot)
{
    LaunchMark m;
    m.x = lx;
    m.y = ly;
    const double headRad = headingDeg * 3.1415926536 / 180.0;
    m.dx = sin(headRad);
    m.dy = -cos(headRad);
    const double toWaypoint = hypot(wx - lx, wy - ly);
    const double ringOuter = LAUNCH_RING + LAUNCH_RING_STROKE / 2;
    const double ringInner = LAUNCH_RING - LAUNCH_RING_STROKE / 2;
    m.ring = LAUNCH_RING;
    if (toWaypoint + dot + 1.0 > ringInner && toWaypoint - dot - 1.0 < ringOuter)
        m.ring = toWaypoint + dot + 1.0 + LAUNCH_RING_STROKE / 2;
    m.tip = fmin(ARROW_LENGTH, toWaypoint - dot - ARROW_GAP);
    m.arrow = m.tip >= m.ring + LAUNCH_RING_STROKE / 2 + ARROW_HEAD;
    return m;
}

// Adds the launch symbol to the grid: the ring's box, the arrow's line
// and its head's box.
static void gridAddLaunchMark(const LaunchMark &m)
{
    const double r = m.ring + LAUNCH_RING_STROKE / 2;
    const MapBox ring = {m.x - r, m.y - r, m.x + r, m.y + r};
    gridAddBox(ring);
    if (!m.arrow)
        return;
    gridAddSegment(m.x + m.ring * m.dx, m.y + m.ring * m.dy, m.x + m.tip * m.dx, m.y + m.tip * m.dy);
    const double tx = m.x + m.tip * m.dx, ty = m.y + m.tip * m.dy;
    const double bx = tx - ARROW_HEAD * m.dx, by = ty - ARROW_HEAD * m.dy;
    const MapBox head = {fmin(tx, bx) - ARROW_HALF_BASE, fmin(ty, by) - ARROW_HALF_BASE,
                         fmax(tx, bx) + ARROW_HALF_BASE, fmax(ty, by) + ARROW_HALF_BASE};
    gridAddBox(head);
}

static void writeLaunchMark(const LaunchMark &m)
{
    outPrintf("<circle cx=\"%.2f\" cy=\"%.2f\" r=\"%.2f\" fill=\"none\" stroke=\"#2b8a3e\" stroke-width=\"3\"/>\n",
              m.x, m.y, m.ring);
    if (!m.arrow)
        return;
    const double tx = m.x + m.tip * m.dx, ty = m.y + m.tip * m.dy;
    outPrintf("<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"#2b8a3e\" stroke-width=\"2\"/>\n",
              m.x + m.ring * m.dx, m.y + m.ring * m.dy, tx - (ARROW_HEAD - 2.0) * m.dx,
              ty - (ARROW_HEAD - 2.0) * m.dy);
    outPrintf("<path d=\"M %.2f %.2f L %.2f %.2f L %.2f %.2f Z\" fill=\"#2b8a3e\"/>\n", tx, ty,
              tx - ARROW_HEAD * m.dx - ARROW_HALF_BASE * m.dy, ty - ARROW_HEAD * m.dy + ARROW_HALF_BASE * m.dx,
              tx - ARROW_HEAD * m.dx + ARROW_HALF_BASE * m.dy, ty - ARROW_HEAD * m.dy - ARROW_HALF_BASE * m.dx);
}

// A waypoint of the file on the page and where its number went.
struct MapLabel {
    double x, y;          // the waypoint, px
    int number;           // its wptNumber
    int placed;           // 1 when its number is drawn
    double textX, textY;  // the number's start and baseline, px
};

// Places the number of a waypoint beside its dot of radius dot, px,
// trying the first distances of LABEL_DISTANCE, and records where it
// went.
static void placeNumber(MapLabel *label, double dot, int distances)
{
    char digits[16];
    snprintf(digits, sizeof digits, "%d", label->number);
    label->placed = placeLabel(label->x, label->y, dot, textChars(digits), distances, &label->textX, &label->textY);
}

// Places the launch label and the waypoints' numbers, in this order:
// waypoint 1 and the last waypoint of the file, the launch label (which
// looks further afield), then the other waypoints spread along the
// route: every 2^k-th waypoint of the file for the largest k first, down
// to every one, so that numbers left out leave even gaps.  Returns 1 and
// sets *textX, *textY (px) when the launch label found room.
static int placeAllLabels(std::vector<MapLabel> *labels, double dot, const LaunchMark &launch, double *textX,
                          double *textY)
{
    const int count = static_cast<int>(labels->size());
    placeNumber(&(*labels)[0], dot, LABEL_NEAR);
    if (count > 1)
        placeNumber(&(*labels)[count - 1], dot, LABEL_NEAR);
    const int launchPlaced = placeLabel(launch.x, launch.y, launch.ring + LAUNCH_RING_STROKE / 2,
                                        textChars("launch 0"), LABEL_FAR, textX, textY);
    int level = 1;
    while (level * 2 <= count)
        level *= 2;
    for (; level >= 1; level /= 2)
        for (int j = level; j <= count; j += 2 * level) // j: 1-based position in the file
            if (j != 1 && j != count)
                placeNumber(&(*labels)[j - 1], dot, LABEL_NEAR);
    return launchPlaced;
}

// The title block at x = left, px: the waypoint file's name, the count of
// waypoints (waypoints in all after the launch waypoint, fileWaypoints of
// them from the file), the survey line and mission time, and how many
// waypoints went unnumbered (leftOut) when any did.
static void writeTitleBlock(const char *waypointFileName, int waypoints, int fileWaypoints, int leftOut,
                            double left)
{
    const double missionTime = missionParams.missionTime;
    const int inserted = waypoints - fileWaypoints;
    outPrintf("<text x=\"%.0f\" y=\"34\" font-size=\"20\" font-weight=\"bold\">", left);
    outXmlText(waypointFileName);
    outPrintf("</text>\n");
    if (waypoints == 1)
        outPrintf("<text x=\"%.0f\" y=\"60\" font-size=\"14\">1 waypoint (%d from the file, %d inserted) "
                  "and launch waypoint 0</text>\n", left, fileWaypoints, inserted);
    else
        outPrintf("<text x=\"%.0f\" y=\"60\" font-size=\"14\">%d waypoints (%d from the file, %d inserted) "
                  "and launch waypoint 0</text>\n", left, waypoints, fileWaypoints, inserted);
    outPrintf("<text x=\"%.0f\" y=\"82\" font-size=\"14\">survey line %.2f km, mission time %.0f h %d min</text>\n",
              left, missionParams.surveyLineMeters / 1000.0, wholeHours(missionTime),
              remainingMinutes(missionTime));
    char leftOutText[32];
    groupThousands(leftOut, leftOutText, sizeof leftOutText);
    if (leftOut == 1)
        outPrintf("<text x=\"%.0f\" y=\"104\" font-size=\"14\">number of 1 waypoint left out for legibility"
                  "</text>\n", left);
    else if (leftOut > 1)
        outPrintf("<text x=\"%.0f\" y=\"104\" font-size=\"14\">numbers of %s waypoints left out for legibility"
                  "</text>\n", left, leftOutText);
}

// Shades the land of the drawing area, from the shoreline data the run's
// check opened (nothing when it could not open any): the area is cut into
// cells of LAND_CELL px, each cell whose center is dry (land, or an
// island in a lake) is land, and each row's runs of land cells become one
// rectangle of a single path.
static void writeLandLayer(const MapView &v)
{
    if (coastPath()[0] == '\0')
        return;
    const int cells = static_cast<int>(SVG_SIZE / LAND_CELL);
    int runs = 0;
    for (int row = 0; row < cells; row++) {
        const double py = v.top + (row + 0.5) * LAND_CELL;
        const double lat = fmax(-90.0, fmin(90.0, (v.cy - (py - v.top - SVG_SIZE / 2) / v.pxPerMeter) / METERS_PER_DEGREE));
        int runStart = -1;
        for (int col = 0; col <= cells; col++) {
            int dry = 0;
            if (col < cells) {
                const double px = v.left + (col + 0.5) * LAND_CELL;
                const double east = (px - v.left - SVG_SIZE / 2) / v.pxPerMeter + v.cx;
                const double lon = v.eastScale > 0.0 ? normalLon(v.lon0 + east / v.eastScale) : v.lon0;
                int level = COAST_OCEAN;
                dry = coastLevel(lat, lon, &level) == 0 && level % 2 == 1;
            }
            if (dry && runStart < 0)
                runStart = col;
            if (!dry && runStart >= 0) {
                if (runs++ == 0)
                    outPrintf("<path fill=\"#e4dbc4\" stroke=\"none\" d=\"");
                outPrintf("M%.0f %.0fh%.0fv%.0fh-%.0fz", v.left + runStart * LAND_CELL, v.top + row * LAND_CELL,
                          (col - runStart) * LAND_CELL, LAND_CELL, (col - runStart) * LAND_CELL);
                runStart = -1;
            }
        }
    }
    if (runs > 0)
        outPrintf("\"/>\n");
}

int writeSvgMap(const char *waypointFileName, const char *kinds)
{
    outBegin(MAP_FILE);

    // Local plan view: east scaled by the cosine of the mean latitude,
    // longitudes taken relative to the launch waypoint across 180.
    const double lon0 = headNodePtr->Lon;
    double latSum = 0.0;
    int nodes = 0;
    int fileWaypoints = 0;
    for (const node *n = headNodePtr; n != nullptr; n = n->nextPtr) {
        latSum += n->Lat;
        if (kinds[nodes] == KIND_WAYPOINT)
            fileWaypoints++;
        nodes++;
    }
    const double eastScale = cos(latSum / nodes * 3.1415926536 / 180.0) * METERS_PER_DEGREE;
    double minX = 0.0, maxX = 0.0, minY = 0.0, maxY = 0.0;
    for (const node *n = headNodePtr; n != nullptr; n = n->nextPtr) {
        const double x = normalLon(n->Lon - lon0) * eastScale;
        const double y = n->Lat * METERS_PER_DEGREE;
        if (n == headNodePtr || x < minX) minX = x;
        if (n == headNodePtr || x > maxX) maxX = x;
        if (n == headNodePtr || y < minY) minY = y;
        if (n == headNodePtr || y > maxY) maxY = y;
    }
    // The route fills the drawing area but for a border of MAP_BORDER of
    // its span on every side, where the shore next to the route shows.
    double span = fmax(maxX - minX, maxY - minY) * (1.0 + 2.0 * MAP_BORDER);
    if (!(span > 1.0))
        span = 1.0;
    const double pxPerMeter = SVG_SIZE / span;
    const double left = SVG_LEFT;
    const double top = SVG_MARGIN + SVG_TITLE;
    const MapView view = {lon0, eastScale, (minX + maxX) / 2.0, (minY + maxY) / 2.0, pxPerMeter, left, top};
    const double width = SVG_LEFT + SVG_SIZE + SVG_MARGIN;
    const double height = SVG_TITLE + SVG_MARGIN + SVG_SIZE + SVG_MARGIN;
    gridBegin(width, height);

    outPrintf("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    outPrintf("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" "
              "viewBox=\"0 0 %.0f %.0f\" font-family=\"sans-serif\">\n", width, height, width, height);
    outPrintf("<rect x=\"0\" y=\"0\" width=\"%.0f\" height=\"%.0f\" fill=\"#f4f8fb\"/>\n", width, height);

    // Land, after the background and before the graticule, so that the
    // graticule, the route, the marks and the labels are drawn over it.
    // Labels need not avoid land: nothing of it goes into the grid.
    writeLandLayer(view);

    // Scale bar in kilometres, bottom left: drawn near the end, but its
    // room is taken first so that no label lands on it.
    const double barMeters = scaleBarMeters(span);
    const double barPx = barMeters * pxPerMeter;
    const double by = height - SVG_MARGIN / 2;
    char barText[32];
    snprintf(barText, sizeof barText, "%g km", barMeters / 1000.0);
    const MapBox bar = {left, by - 1.5, left + barPx, by + 1.5};
    gridAddBox(bar);
    gridAddBox(labelBox(left, by - 8 - MAP_LABEL_ASCENT, textChars(barText)));

    // Page positions of the nodes; the route's segments, the dots and the
    // marks, and the launch symbol go into the grid.
    std::vector<double> px(static_cast<size_t>(nodes)), py(static_cast<size_t>(nodes));
    std::vector<MapLabel> labels;
    labels.reserve(static_cast<size_t>(fileWaypoints));
    const double dot = fileWaypoints > 200 ? 2.0 : 5.0;
    int i = 0;
    for (const node *n = headNodePtr; n != nullptr; n = n->nextPtr, i++) {
        px[i] = mapX(view, n);
        py[i] = mapY(view, n);
        if (i > 0)
            gridAddSegment(px[i - 1], py[i - 1], px[i], py[i]);
        if (kinds[i] == KIND_INSERTED) {
            const MapBox mark = {px[i] - dot / 2, py[i] - dot / 2, px[i] + dot / 2, py[i] + dot / 2};
            gridAddBox(mark);
        } else if (kinds[i] == KIND_WAYPOINT) {
            const MapBox disc = {px[i] - dot, py[i] - dot, px[i] + dot, py[i] + dot};
            gridAddBox(disc);
            const MapLabel label = {px[i], py[i], n->wptNumber, 0, 0.0, 0.0};
            labels.push_back(label);
        }
    }
    const LaunchMark launch = launchMark(px[0], py[0], headNodePtr->heading, px[1], py[1],
                                         kinds[1] == KIND_WAYPOINT ? dot : dot / 2);
    gridAddLaunchMark(launch);

    // The graticule, its labels kept clear of everything above.
    writeGraticule(view);

    double launchTextX = 0.0, launchTextY = 0.0;
    const int launchPlaced = placeAllLabels(&labels, dot, launch, &launchTextX, &launchTextY);

    // The route.
    const double stroke = nodes > 200 ? 1.0 : 2.0;
    outPrintf("<polyline fill=\"none\" stroke=\"#1f5fa8\" stroke-width=\"%.1f\" points=\"", stroke);
    for (i = 0; i < nodes; i++)
        outPrintf("%.2f,%.2f ", px[i], py[i]);
    outPrintf("\"/>\n");

    // Marks: the file's waypoints as dots, inserted ones as small squares,
    // the launch symbol.
    for (i = 0; i < nodes; i++) {
        if (kinds[i] == KIND_INSERTED)
            outPrintf("<rect x=\"%.2f\" y=\"%.2f\" width=\"%.1f\" height=\"%.1f\" fill=\"#7a8a99\"/>\n",
                      px[i] - dot / 2, py[i] - dot / 2, dot, dot);
        else if (kinds[i] == KIND_WAYPOINT)
            outPrintf("<circle cx=\"%.2f\" cy=\"%.2f\" r=\"%.1f\" fill=\"#d9480f\"/>\n", px[i], py[i], dot);
    }
    writeLaunchMark(launch);

    // Labels.
    int leftOut = 0;
    for (const MapLabel &l : labels) {
        if (!l.placed) {
            leftOut++;
            continue;
        }
        outPrintf("<text x=\"%.2f\" y=\"%.2f\" font-size=\"12\" stroke=\"#f4f8fb\" stroke-width=\"3\" "
                  "paint-order=\"stroke\">%d</text>\n", l.textX, l.textY, l.number);
    }
    if (launchPlaced)
        outPrintf("<text x=\"%.2f\" y=\"%.2f\" font-size=\"12\" fill=\"#2b8a3e\" stroke=\"#f4f8fb\" "
                  "stroke-width=\"3\" paint-order=\"stroke\">launch 0</text>\n", launchTextX, launchTextY);

    writeTitleBlock(waypointFileName, nodes - 1, fileWaypoints, leftOut, left);

    // Scale bar.
    outPrintf("<line x1=\"%.0f\" y1=\"%.0f\" x2=\"%.2f\" y2=\"%.0f\" stroke=\"#000\" stroke-width=\"3\"/>\n",
              left, by, left + barPx, by);
    outPrintf("<text x=\"%.0f\" y=\"%.0f\" font-size=\"12\">%s</text>\n", left, by - 8, barText);

    // North arrow, top right.
    const double nx = width - SVG_MARGIN / 2 - 10;
    const double ny = SVG_MARGIN / 2 + 10;
    outPrintf("<path d=\"M %.0f %.0f L %.0f %.0f L %.0f %.0f Z\" fill=\"#000\"/>\n", nx, ny, nx - 8, ny + 30,
              nx + 8, ny + 30);
    outPrintf("<text x=\"%.0f\" y=\"%.0f\" font-size=\"14\" text-anchor=\"middle\">N</text>\n", nx, ny + 46);
    outPrintf("</svg>\n");

    gridEnd();
    return outEnd(MAP_FILE, 1);
}
