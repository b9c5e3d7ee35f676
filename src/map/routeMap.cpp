// routeMap.cpp - the route map (.svg), written on request.
//
// The map is drawn in layers, bottom to top, each by one small function:
// background, depth (with --bathymetry), land and shoreline, survey area
// (with --area), swath footprints (mapAddFootprint), graticule lines,
// route, legs too shallow (mapMarkShallowLeg), marks, labels (with their
// leader lines), title block, scale bar, legend, north arrow.  Where things go on
// the page comes from mapView; where labels go, from mapLabels: all of
// them are placed before the first byte is written, the graticule's
// labels first, then the numbers of the file's waypoints (the first, the
// last, the launch label, then the others spread along the route), then
// those of the transits' turning points (--area), of the detours'
// (--avoid) and of the inserted waypoints where room is left.
#include "map/routeMap.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/coastline.hpp"
#include "lurov.hpp"
#include "map/mapLabels.hpp"
#include "map/mapView.hpp"
#include "write/outputFile.hpp"
#include "plan/noGoZones.hpp"
#include "plan/routeViews.hpp"
#include "checks/seaFloor.hpp"
#include "write/writeMission.hpp"
#include "plan/wptList.hpp"

static const OutputFileKind MAP_FILE = {"svg", "map", "\n **** Wrote route map : ", " ****\n"};

static const double SVG_MARGIN = 60.0;      // left and right of the drawing area, px
static const double SVG_TITLE = 112.0;      // title block height, px: four lines
static const double SVG_GAP = 16.0;         // between the title block and the drawing area, px
static const double SVG_BOTTOM = 80.0;      // below the drawing area, px: the scale bar and the
                                            // legend's two rows

static const double LAUNCH_RING = 8.0;      // launch ring radius, px
static const double LAUNCH_RING_STROKE = 3.0; // px
static const double ARROW_LENGTH = 50.0;    // launch arrow, ring center to tip, px
static const double ARROW_HEAD = 12.0;      // arrow head length, px
static const double ARROW_HALF_BASE = 6.0;  // arrow head half width, px
static const double ARROW_GAP = 3.0;        // kept between the arrow tip and waypoint 1's dot, px

static const int WAYPOINT_RINGS = MAP_LABEL_RINGS; // distances a waypoint's number tries: all, the
                                            // further ones with a leader line
static const int INSERTED_RINGS = 2;        // distances an inserted waypoint's number tries:
                                            // only beside its mark, where there is room
static const double INSERTED_NEARER = 8.0;  // px an inserted waypoint's number is nearer its mark
                                            // than any other: clearly its own, or none
static const double GRATICULE_GAP = 3.0;    // frame to a graticule label inside it, px
static const double GRATICULE_SLIDE = 24.0; // steps of a graticule label along its line, px
static const double GRATICULE_CLEAR = 20.0; // a graticule label's least distance from a node, px:
                                            // not to be read as its label

// Side of the cells the land is shaded in when the drawing area is too
// wide for the shoreline's own lines (writeLandRaster), px: 200 cells
// across the drawing area.
static const double LAND_CELL = 4.0;

static const char *const BACKGROUND = "#f4f8fb";
static const char *const LAND_FILL = "#e4dbc4";    // land
static const char *const SHORE_STROKE = "#8a7650"; // the shoreline

// The depth bands' fills, shallow to deep, and their names in the legend.
// The 0-10 m band is green, apart from the blues of the deeper ones, the
// background and the grey of no data.
static const char *const DEPTH_FILL[MAP_DEPTH_BANDS] = {"#a6e3c4", "#c9e2f2", "#afd2ea",
                                                        "#93c0e0", "#77acd4", "#5c97c6"};
static const char *const DEPTH_NAME[MAP_DEPTH_BANDS] = {"0-10 m", "10-20 m", "20-50 m",
                                                        "50-100 m", "100-200 m", "over 200 m"};
static const char *const NO_DATA_FILL = "#d2d2d2"; // cells of the drawing area the grid has no depth for
static const double LEGEND_LEFT = 230.0;   // the depth legend's start right of the drawing area's left, px
static const double LEGEND_STEP = 84.0;    // from one band's swatch to the next, px
static const double LEGEND_ROW1 = 36.0;    // the scale bar's and the depth bands' baseline below the
                                           // drawing area, px
static const double LEGEND_ROW2 = 62.0;    // the other entries' baseline below the drawing area, px

// Legs the sea-floor check found too shallow: a dashed line over the route.
static const char *const SHALLOW_STROKE = "#e8590c";
// Swath footprints: a light translucent fill under the route.
static const char *const SWATH_FILL = "#2f9e44";
static const double SWATH_OPACITY = 0.15;

// What the driver hands in besides the route (mapMarkShallowLeg,
// mapAddFootprint), until mapReset.
static std::vector<int> shallowLegs;        // first node of each leg marked, list order
static std::vector<AreaRing> footprints;    // one ring a survey line's swath

void mapMarkShallowLeg(int fromNode)
{
    shallowLegs.push_back(fromNode);
}

void mapAddFootprint(const std::vector<double> &lat, const std::vector<double> &lon)
{
    if (lat.size() != lon.size() || lat.size() < 3)
        return;
    footprints.push_back({lat, lon});
}

void mapReset(void)
{
    shallowLegs.clear();
    footprints.clear();
}

// An edge of the survey area is drawn as its great circle: halved until
// its middle lies within AREA_BOW px of the straight line, at most
// AREA_HALVINGS times.
static const double AREA_BOW = 0.25;
static const int AREA_HALVINGS = 8;

// The route on the page: one entry per node, in list order.
struct MapRoute {
    std::vector<double> x, y;    // px
    std::vector<int> number;     // wptNumber
    std::vector<char> kind;      // KIND_*
    int fileWaypoints;           // nodes of KIND_WAYPOINT
    int transits;                // nodes of KIND_TRANSIT
    double dot;                  // radius of a file waypoint's dot, px; an inserted
                                 // waypoint's square mark is dot px wide
};

// A graticule line and its label.
struct GraticuleLine {
    int meridian;       // 1 for a meridian (x), 0 for a parallel (y)
    double at;          // its x or y, px
    char text[32];      // its label
    int labelled;       // 1 when the label found room
    double textX, textY; // the label's start and baseline, px
};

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
static void gridAddLaunchMark(LabelGrid *g, const LaunchMark &m)
{
    const double r = m.ring + LAUNCH_RING_STROKE / 2;
    const MapBox ring = {m.x - r, m.y - r, m.x + r, m.y + r};
    labelGridAddBox(g, ring);
    if (!m.arrow)
        return;
    labelGridAddSegment(g, m.x + m.ring * m.dx, m.y + m.ring * m.dy, m.x + m.tip * m.dx, m.y + m.tip * m.dy);
    const double tx = m.x + m.tip * m.dx, ty = m.y + m.tip * m.dy;
    const double bx = tx - ARROW_HEAD * m.dx, by = ty - ARROW_HEAD * m.dy;
    const MapBox head = {fmin(tx, bx) - ARROW_HALF_BASE, fmin(ty, by) - ARROW_HALF_BASE,
                         fmax(tx, bx) + ARROW_HALF_BASE, fmax(ty, by) + ARROW_HALF_BASE};
    labelGridAddBox(g, head);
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

// The title block at x = left, px: the waypoint file's name, the count of
// waypoints (waypoints in all after the launch waypoint, fileWaypoints of
// them from the file), the survey line and mission time, and how many
// waypoints went unnumbered (leftOut) when any did.
static void writeTitleBlock(const char *waypointFileName, int waypoints, int fileWaypoints, int transits,
                            int detours, int leftOut, double left)
{
    const double missionTime = missionParams.missionTime;
    const int inserted = waypoints - fileWaypoints - transits - detours;
    outPrintf("<text x=\"%.0f\" y=\"34\" font-size=\"20\" font-weight=\"bold\">", left);
    outXmlText(waypointFileName);
    outPrintf("</text>\n");
    if (transits > 0) // a survey area's: its transits turn
        outPrintf("<text x=\"%.0f\" y=\"60\" font-size=\"14\">%d waypoints (%d segment ends, %d transit turning "
                  "points, %d inserted) and launch waypoint 0</text>\n", left, waypoints, fileWaypoints, transits,
                  inserted);
    else if (detours > 0) // --avoid: legs go round no-go zones
        outPrintf("<text x=\"%.0f\" y=\"60\" font-size=\"14\">%d waypoints (%d from the file, %d detour, "
                  "%d inserted) and launch waypoint 0</text>\n", left, waypoints, fileWaypoints, detours, inserted);
    else if (waypoints == 1)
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


// The nodes on the page, and the view that puts them there: longitudes
// unwrapped along the route, the drawing area below the title block.
static MapView routeOnPage(const char *kinds, const std::vector<AreaRing> *area, MapRoute *r)
{
    std::vector<double> lat, lon;
    r->fileWaypoints = 0;
    r->transits = 0;
    int i = 0;
    for (const node *n = headNodePtr; n != nullptr; n = n->nextPtr, i++) {
        lat.push_back(n->Lat);
        lon.push_back(i == 0 ? n->Lon : mapUnwrapLon(lon.back(), n->Lon));
        r->number.push_back(n->wptNumber);
        r->kind.push_back(kinds[i]);
        r->fileWaypoints += kinds[i] == KIND_WAYPOINT;
        r->transits += kinds[i] == KIND_TRANSIT;
    }
    const size_t nodes = lat.size();
    std::vector<const AreaRing *> rings; // the view takes in the outline and the footprints too
    if (area != nullptr)
        for (const AreaRing &ring : *area)
            rings.push_back(&ring);
    for (const AreaRing &ring : footprints)
        rings.push_back(&ring);
    for (const AreaRing *ring : rings)
        for (size_t k = 0; k < ring->lat.size(); k++) {
            lat.push_back(ring->lat[k]);
            lon.push_back(mapUnwrapLon(k == 0 ? lon[0] : lon.back(), ring->lon[k]));
        }
    const MapView v = mapViewFit(lat.data(), lon.data(), static_cast<int>(lat.size()), SVG_MARGIN,
                                 SVG_TITLE + SVG_GAP);
    lat.resize(nodes);
    lon.resize(nodes);
    for (int k = 0; k < i; k++) {
        r->x.push_back(mapViewX(v, lon[k]));
        r->y.push_back(mapViewY(v, lat[k]));
    }
    r->dot = r->fileWaypoints > 200 ? 2.0 : 5.0;
    return v;
}

// Puts the route's segments, dots, marks and points and the launch
// symbol into the grid: the grid's point i is node i.
static void gridAddRoute(LabelGrid *g, const MapRoute &r, const LaunchMark &launch)
{
    const size_t nodes = r.x.size();
    for (size_t i = 0; i < nodes; i++) {
        if (i > 0)
            labelGridAddSegment(g, r.x[i - 1], r.y[i - 1], r.x[i], r.y[i]);
        const double half = r.kind[i] == KIND_WAYPOINT ? r.dot : r.dot / 2;
        if (i > 0) {
            const MapBox mark = {r.x[i] - half, r.y[i] - half, r.x[i] + half, r.y[i] + half};
            labelGridAddBox(g, mark);
        }
        labelGridAddPoint(g, r.x[i], r.y[i], i == 0 ? launch.ring + LAUNCH_RING_STROKE / 2 : half); // point i
    }
    gridAddLaunchMark(g, launch);
}

// The graticule of the view: meridians and parallels at round spacings
// (mapGraticuleStep) that fall inside the drawing area, not yet labelled.
static std::vector<GraticuleLine> graticuleLines(const MapView &v)
{
    std::vector<GraticuleLine> lines;
    double west = 0.0, east = 0.0, south = 0.0, north = 0.0;
    mapViewEdges(v, &west, &east, &south, &north);
    for (int meridian = 1; meridian >= 0; meridian--) {
        long long first = 0;
        int count = 0;
        const long long step = meridian ? mapGraticuleStep(west, east, &first, &count)
                                        : mapGraticuleStep(south, north, &first, &count);
        for (int i = 0; i < count; i++) {
            const long long value = (first + i) * step;
            const double degrees = static_cast<double>(value) / MAP_CENTISECONDS_PER_DEGREE;
            GraticuleLine l;
            l.meridian = meridian;
            l.at = meridian ? mapViewX(v, degrees) : mapViewY(v, degrees);
            if (meridian ? l.at < v.left || l.at > v.left + v.width : l.at < v.top || l.at > v.top + v.height)
                continue;
            mapAngleLabel(value, meridian, l.text, sizeof l.text);
            l.labelled = 0;
            l.textX = l.textY = 0.0;
            lines.push_back(l);
        }
    }
    return lines;
}

// Labels each graticule line inside the drawing area where there is
// room, GRATICULE_GAP px in from the frame: a meridian at the top edge,
// else at the bottom edge, else at the first free place down the line in
// steps of GRATICULE_SLIDE px; a parallel at the left edge, else at the
// right edge, else at the first free place along the line from the left.
// At each place the label tries to sit on its line, then beside it
// (before, after) GRATICULE_GAP px away; it keeps GRATICULE_CLEAR px from
// every node.
static void placeGraticuleLabels(LabelGrid *g, const MapView &v, std::vector<GraticuleLine> *lines)
{
    const double h = MAP_LABEL_HEIGHT;
    const double inset = GRATICULE_GAP + MAP_LABEL_PAD;
    for (GraticuleLine &l : *lines) {
        const int chars = textChars(l.text);
        const double w = chars * MAP_LABEL_CHAR_WIDTH;
        const double across = l.meridian ? w : h;                                     // the label across its line
        const double first = l.meridian ? v.top + inset : v.left + inset;              // box's top or left
        const double last = l.meridian ? v.top + v.height - inset - h : v.left + v.width - inset - w;
        for (int k = 0; !l.labelled; k++) {
            const double along = k == 0 ? first : k == 1 ? last : first + (k - 1) * GRATICULE_SLIDE;
            if (k > 1 && along >= last)
                break;
            const double side[3] = {l.at - across / 2, l.at - GRATICULE_GAP - across, l.at + GRATICULE_GAP};
            for (int s = 0; s < 3 && !l.labelled; s++) {
                const MapBox b = l.meridian ? labelBox(side[s], along, chars) : labelBox(along, side[s], chars);
                if (!labelGridTake(g, b, GRATICULE_CLEAR))
                    continue;
                l.labelled = 1;
                l.textX = b.x0;
                l.textY = b.y0 + MAP_LABEL_ASCENT;
            }
        }
    }
}

// The numbers of the nodes of one kind, each to try the first rings
// distances around its mark and be nearer it than any other point by
// nearer px; of the file's waypoints, the first and the last placed.  Of
// more than MAP_NUMBERS_MOST nodes, only every k-th (the first, the
// k+1-th, ...; k the least that leaves MAP_NUMBERS_MOST at most) and the
// last are to be placed: the others are marked as tried and not placed.
static std::vector<MapLabel> placeNumbers(LabelGrid *g, const MapRoute &r, char kind, int rings, double nearer)
{
    std::vector<MapLabel> labels;
    for (size_t i = 0; i < r.x.size(); i++) {
        if (r.kind[i] != kind)
            continue;
        char digits[16];
        snprintf(digits, sizeof digits, "%d", r.number[i]);
        labels.push_back(mapLabel(g, static_cast<int>(i), textChars(digits), rings, nearer, 1));
    }
    const size_t count = labels.size();
    if (count > static_cast<size_t>(MAP_NUMBERS_MOST)) {
        const size_t k = (count + MAP_NUMBERS_MOST - 1) / MAP_NUMBERS_MOST;
        for (size_t i = 0; i + 1 < count; i++)
            labels[i].tried = i % k != 0;
    }
    if (kind == KIND_WAYPOINT && !labels.empty()) { // the first and the last before the launch label
        placeLabel(g, &labels.front());
        if (!labels.back().tried)
            placeLabel(g, &labels.back());
    }
    return labels;
}

static void writeBackground(double width, double height)
{
    outPrintf("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    outPrintf("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" "
              "viewBox=\"0 0 %.0f %.0f\" font-family=\"sans-serif\">\n", width, height, width, height);
    outPrintf("<rect x=\"0\" y=\"0\" width=\"%.0f\" height=\"%.0f\" fill=\"%s\"/>\n", width, height, BACKGROUND);
}

// Shades the land of a drawing area too wide for the shoreline's own
// lines (more than 360 degrees of longitude, or beyond 720 east or west)
// from the open shoreline file: the area is cut into cells of LAND_CELL
// px, each cell whose center is dry (land, or an island in a lake) is
// land, and each row's runs of land cells become one rectangle of a
// single path.  Returns 1 when it drew some land.
static int writeLandRaster(const MapView &v)
{
    const int cols = static_cast<int>(v.width / LAND_CELL);
    const int rows = static_cast<int>(ceil(v.height / LAND_CELL));
    int runs = 0;
    for (int row = 0; row < rows; row++) {
        const double cellTop = v.top + row * LAND_CELL;
        const double cellHeight = fmin(LAND_CELL, v.top + v.height - cellTop);
        int runStart = -1;
        for (int col = 0; col <= cols; col++) {
            int dry = 0;
            if (col < cols) {
                double lat = 0.0, lon = 0.0;
                int level = COAST_OCEAN;
                dry = mapViewPosition(v, v.left + (col + 0.5) * LAND_CELL, cellTop + cellHeight / 2, &lat, &lon) &&
                      coastLevel(lat, lon, &level) == 0 && level % 2 == 1;
            }
            if (dry && runStart < 0)
                runStart = col;
            if (!dry && runStart >= 0) {
                if (runs++ == 0)
                    outPrintf("<path class=\"land\" fill=\"%s\" stroke=\"none\" d=\"", LAND_FILL);
                outPrintf("M%.0f %.0fh%.0fv%.0fh-%.0fz", v.left + runStart * LAND_CELL, cellTop,
                          (col - runStart) * LAND_CELL, cellHeight, (col - runStart) * LAND_CELL);
                runStart = -1;
            }
        }
    }
    if (runs > 0)
        outPrintf("\"/>\n");
    return runs > 0;
}


// The shoreline drawn as vectors (writeLandLayer): the shoreline data's
// polylines inside the drawing area, projected to the page, joined where
// their pieces (cut at the data's bin edges) meet, and closed along the
// frame where the land reaches it.  All in px on the page.
static const double COAST_SIMPLIFY = 0.5;         // px: a vertex nearer the last one kept is dropped
static const size_t COAST_VERTICES_MOST = 40000;  // most vertices drawn: past this the tolerance doubles
static const double COAST_JOIN = 1e-3;            // px: piece ends nearer than this are one point
static const double COAST_ON_FRAME = 1e-3;        // px: an end this near the frame lies on it

struct PagePoint {
    double x, y;
};
typedef std::vector<PagePoint> PageLine;

// The shore of the drawing area: closed rings, chains from frame to
// frame, and loose chains (an end neither on the frame nor met by another
// piece: data the map cannot close, drawn as a line only).
struct CoastShape {
    std::vector<PageLine> rings;  // first point repeated last
    std::vector<PageLine> chains; // both ends on the frame
    std::vector<PageLine> loose;
};

static PagePoint pieceEndPoint(const PageLine &p, int last)
{
    return last ? p.back() : p.front();
}

// Joins the pieces where their ends meet (within COAST_JOIN px) into
// rings and chains; a chain's ends are met by no other piece.  The ends
// are looked up in cells of COAST_JOIN px, so that the cost stays linear
// however many ends share a bin edge.
static void joinPieces(const std::vector<PageLine> &pieces, std::vector<PageLine> *rings,
                       std::vector<PageLine> *open)
{
    const size_t n = pieces.size();
    auto cellOf = [](double v) { return static_cast<long long>(floor(v / COAST_JOIN)); };
    auto key = [](long long cx, long long cy) { return cx * 1000003LL + cy; };
    std::unordered_multimap<long long, int> cells; // cell -> end, numbered piece * 2 + last
    cells.reserve(2 * n);
    for (size_t i = 0; i < n; i++)
        for (int last = 0; last < 2; last++) {
            const PagePoint p = pieceEndPoint(pieces[i], last);
            cells.emplace(key(cellOf(p.x), cellOf(p.y)), static_cast<int>(i * 2 + last));
        }
    std::vector<int> partner(2 * n, -1); // by end: the end it meets
    for (size_t a = 0; a < 2 * n; a++) {
        if (partner[a] >= 0)
            continue;
        const PagePoint p = pieceEndPoint(pieces[a / 2], a % 2);
        const long long cx = cellOf(p.x), cy = cellOf(p.y);
        for (long long dx = -1; dx <= 1 && partner[a] < 0; dx++)
            for (long long dy = -1; dy <= 1 && partner[a] < 0; dy++) {
                const auto range = cells.equal_range(key(cx + dx, cy + dy));
                for (auto it = range.first; it != range.second; ++it) {
                    const int b = it->second;
                    if (b == static_cast<int>(a) || partner[b] >= 0)
                        continue;
                    const PagePoint q = pieceEndPoint(pieces[b / 2], b % 2);
                    if (fabs(q.x - p.x) <= COAST_JOIN && fabs(q.y - p.y) <= COAST_JOIN) {
                        partner[a] = b;
                        partner[b] = static_cast<int>(a);
                        break;
                    }
                }
            }
    }
    std::vector<char> used(n, 0);
    // Walks from piece `from`, entered at its end `entry`, through the
    // pieces met, appending the points to *line; stops at an end met by
    // none or at a piece taken already.
    auto walk = [&](int from, int entry, PageLine *line) {
        int piece = from;
        while (piece >= 0 && !used[piece]) {
            used[piece] = 1;
            const PageLine &p = pieces[piece];
            const size_t skip = line->empty() ? 0 : 1; // the meeting point once
            if (entry == 0)
                line->insert(line->end(), p.begin() + skip, p.end());
            else
                line->insert(line->end(), p.rbegin() + skip, p.rend());
            const int exitEnd = piece * 2 + (1 - entry);
            const int next = partner[exitEnd];
            if (next < 0)
                return;
            piece = next / 2;
            entry = next % 2;
        }
    };
    for (size_t i = 0; i < n; i++) // chains start at an end that meets none
        for (int last = 0; last < 2 && !used[i]; last++)
            if (partner[i * 2 + last] < 0) {
                PageLine line;
                walk(static_cast<int>(i), last, &line);
                open->push_back(line);
            }
    for (size_t i = 0; i < n; i++) // the rest are rings
        if (!used[i]) {
            PageLine line;
            walk(static_cast<int>(i), 0, &line);
            line.back() = line.front(); // closed exactly
            rings->push_back(line);
        }
}

// Distance along the frame, clockwise on the page from its top left
// corner, of a point on it, px.
static double frameParam(const MapBox &f, PagePoint p)
{
    const double w = f.x1 - f.x0, h = f.y1 - f.y0;
    const double dTop = fabs(p.y - f.y0), dRight = fabs(p.x - f.x1), dBottom = fabs(p.y - f.y1),
                 dLeft = fabs(p.x - f.x0);
    const double least = fmin(fmin(dTop, dRight), fmin(dBottom, dLeft));
    if (least == dTop)
        return fmax(0.0, fmin(w, p.x - f.x0));
    if (least == dRight)
        return w + fmax(0.0, fmin(h, p.y - f.y0));
    if (least == dBottom)
        return w + h + fmax(0.0, fmin(w, f.x1 - p.x));
    return fmod(2 * w + h + fmax(0.0, fmin(h, f.y1 - p.y)), 2 * (w + h));
}

// The point of the frame at distance t along it (frameParam).
static PagePoint framePoint(const MapBox &f, double t)
{
    const double w = f.x1 - f.x0, h = f.y1 - f.y0;
    t = fmod(fmod(t, 2 * (w + h)) + 2 * (w + h), 2 * (w + h));
    if (t <= w)
        return {f.x0 + t, f.y0};
    if (t <= w + h)
        return {f.x1, f.y0 + t - w};
    if (t <= 2 * w + h)
        return {f.x1 - (t - w - h), f.y1};
    return {f.x0, f.y1 - (t - 2 * w - h)};
}

static int onFrame(const MapBox &f, PagePoint p)
{
    return (fabs(p.x - f.x0) <= COAST_ON_FRAME || fabs(p.x - f.x1) <= COAST_ON_FRAME ||
            fabs(p.y - f.y0) <= COAST_ON_FRAME || fabs(p.y - f.y1) <= COAST_ON_FRAME) &&
           p.x >= f.x0 - COAST_ON_FRAME && p.x <= f.x1 + COAST_ON_FRAME && p.y >= f.y0 - COAST_ON_FRAME &&
           p.y <= f.y1 + COAST_ON_FRAME;
}

// 1 when the page point (x, y) is dry (land, or an island in a lake).
static int dryAt(const MapView &v, PagePoint p)
{
    double lat = 0.0, lon = 0.0;
    int level = COAST_OCEAN;
    return mapViewPosition(v, p.x, p.y, &lat, &lon) && coastLevel(lat, lon, &level) == 0 && level % 2 == 1;
}

// Appends to *ring the frame's corners strictly between distances a and
// b along it, going forward (clockwise) or back.
static void appendFrameRun(const MapBox &f, double a, double b, int forward, PageLine *ring)
{
    const double w = f.x1 - f.x0, h = f.y1 - f.y0, whole = 2 * (w + h);
    const double corners[4] = {0.0, w, w + h, 2 * w + h};
    const double span = forward ? fmod(b - a + whole, whole) : fmod(a - b + whole, whole);
    std::vector<std::pair<double, int>> passed; // distance from a, corner
    for (int c = 0; c < 4; c++) {
        const double d = forward ? fmod(corners[c] - a + whole, whole) : fmod(a - corners[c] + whole, whole);
        if (d > 0.0 && d < span)
            passed.push_back({d, c});
    }
    std::sort(passed.begin(), passed.end());
    for (const auto &c : passed)
        ring->push_back(framePoint(f, corners[c.second]));
}

// Closes the chains along the frame into rings around the land: the
// frame between two neighbouring chain ends is land or sea throughout
// (no shoreline crosses it there), as its middle; each chain end has land
// on one side only, and its ring goes on along the frame that way to the
// next chain.  With no chain, the whole frame is a ring when it is dry.
static void closeAlongFrame(const MapView &v, const MapBox &f, const std::vector<PageLine> &chains,
                            std::vector<PageLine> *rings)
{
    const double whole = 2 * ((f.x1 - f.x0) + (f.y1 - f.y0));
    struct FrameEnd {
        double t;
        int chain, last;
    };
    std::vector<FrameEnd> ends;
    for (size_t c = 0; c < chains.size(); c++)
        for (int last = 0; last < 2; last++)
            ends.push_back({frameParam(f, pieceEndPoint(chains[c], last)), static_cast<int>(c), last});
    if (ends.empty()) {
        if (dryAt(v, framePoint(f, (f.x1 - f.x0) / 2)))
            rings->push_back({{f.x0, f.y0}, {f.x1, f.y0}, {f.x1, f.y1}, {f.x0, f.y1}, {f.x0, f.y0}});
        return;
    }
    std::sort(ends.begin(), ends.end(), [](const FrameEnd &a, const FrameEnd &b) { return a.t < b.t; });
    const size_t n = ends.size();
    std::vector<size_t> at(2 * chains.size()); // by chain * 2 + last: index into ends
    for (size_t k = 0; k < n; k++)
        at[ends[k].chain * 2 + ends[k].last] = k;
    std::vector<char> dry(n), runUsed(n, 0); // run k: from end k to end k + 1
    for (size_t k = 0; k < n; k++) {
        const double a = ends[k].t, b = k + 1 < n ? ends[k + 1].t : ends[0].t + whole;
        dry[k] = static_cast<char>(dryAt(v, framePoint(f, (a + b) / 2)));
    }
    std::vector<char> chainUsed(chains.size(), 0);
    for (size_t start = 0; start < chains.size(); start++) {
        if (chainUsed[start])
            continue;
        PageLine ring;
        int chain = static_cast<int>(start), entry = 0;
        while (!chainUsed[chain]) {
            chainUsed[chain] = 1;
            const PageLine &c = chains[chain];
            if (entry == 0)
                ring.insert(ring.end(), c.begin(), c.end());
            else
                ring.insert(ring.end(), c.rbegin(), c.rend());
            const size_t k = at[chain * 2 + (1 - entry)];
            const size_t before = (k + n - 1) % n;
            size_t next;
            int forward;
            if (dry[k] && !runUsed[k]) {
                runUsed[k] = 1;
                next = (k + 1) % n;
                forward = 1;
            } else if (dry[before] && !runUsed[before]) {
                runUsed[before] = 1;
                next = before;
                forward = 0;
            } else {
                break; // data the frame cannot close: the ring closes straight
            }
            appendFrameRun(f, ends[k].t, ends[next].t, forward, &ring);
            chain = ends[next].chain;
            entry = ends[next].last;
        }
        ring.push_back(ring.front());
        rings->push_back(ring);
    }
}

// Drops the vertices of line nearer than tol px to the last one kept;
// both ends stay.
static PageLine simplifyLine(const PageLine &line, double tol)
{
    PageLine out;
    for (size_t i = 0; i < line.size(); i++) {
        const int end = i == 0 || i + 1 == line.size();
        if (end || hypot(line[i].x - out.back().x, line[i].y - out.back().y) >= tol)
            out.push_back(line[i]);
    }
    if (out.size() >= 3 && hypot(out[out.size() - 2].x - out.back().x, out[out.size() - 2].y - out.back().y) < tol)
        out.erase(out.end() - 2); // the last one kept too near the end
    return out;
}

// The shore of the drawing area from the open shoreline file, simplified
// to COAST_SIMPLIFY px, coarser (the tolerance doubled) until it has at
// most COAST_VERTICES_MOST vertices.  Returns 1 when the file cannot
// answer.
static int coastShape(const MapView &v, const MapBox &f, CoastShape *shape)
{
    double west = 0.0, east = 0.0, south = 0.0, north = 0.0;
    mapViewEdges(v, &west, &east, &south, &north);
    std::vector<CoastLine> lines;
    if (coastShorelines(south, west, north, east, &lines) != 0)
        return 1;
    std::vector<PageLine> pieces;
    for (const CoastLine &l : lines) {
        PageLine p;
        for (size_t i = 0; i < l.lat.size(); i++)
            p.push_back({mapViewX(v, l.lon[i]), mapViewY(v, l.lat[i])});
        pieces.push_back(p);
    }
    lines.clear();
    std::vector<PageLine> rings, open, chains, loose;
    joinPieces(pieces, &rings, &open);
    pieces.clear();
    for (PageLine &c : open)
        (onFrame(f, c.front()) && onFrame(f, c.back()) ? chains : loose).push_back(c);
    for (double tol = COAST_SIMPLIFY;; tol *= 2) {
        *shape = CoastShape();
        size_t total = 0;
        for (const PageLine &r : rings) {
            PageLine s = simplifyLine(r, tol);
            if (s.size() >= 4) { // three corners at least
                total += s.size();
                shape->rings.push_back(s);
            }
        }
        for (int k = 0; k < 2; k++)
            for (const PageLine &c : k == 0 ? chains : loose) {
                PageLine s = simplifyLine(c, tol);
                total += s.size();
                (k == 0 ? shape->chains : shape->loose).push_back(s);
            }
        if (total <= COAST_VERTICES_MOST)
            return 0;
    }
}

// Appends line to d as "Mx y x y ...", closed with "Z" when close.
static void appendPath(const PageLine &line, int close, std::string *d)
{
    char point[48];
    for (size_t i = 0; i < line.size() - (close ? 1 : 0); i++) {
        if (i == 0)
            snprintf(point, sizeof point, "%sM%.1f %.1f", d->empty() ? "" : " ", line[i].x, line[i].y);
        else
            snprintf(point, sizeof point, " %.1f %.1f", line[i].x, line[i].y);
        *d += point;
    }
    if (close)
        *d += "Z";
}

// Draws the land of the drawing area from the shoreline file at landPath
// (nothing when landPath is null or the file cannot be used), under the
// route: the land filled (even-odd: lakes open, islands in them filled),
// one path of the shoreline's own vertices closed along the frame where
// the land reaches it, then the shoreline itself as a thin line.
// Returns 1 when it drew some shore or land.
static int writeLandLayer(const MapView &v, const char *landPath)
{
    if (landPath == nullptr)
        return 0;
    if (strcmp(coastPath(), landPath) != 0 && coastOpen(landPath) != 0)
        return 0;
    double west = 0.0, east = 0.0, south = 0.0, north = 0.0;
    mapViewEdges(v, &west, &east, &south, &north);
    if (!(east - west < 360.0) || fabs(west) > 720.0 || fabs(east) > 720.0)
        return writeLandRaster(v);
    const MapBox f = {v.left, v.top, v.left + v.width, v.top + v.height};
    CoastShape shape;
    if (coastShape(v, f, &shape) != 0)
        return 0;
    std::vector<PageLine> land = shape.rings;
    closeAlongFrame(v, f, shape.chains, &land);
    std::string d;
    for (const PageLine &r : land)
        appendPath(r, 1, &d);
    if (!d.empty())
        outPrintf("<path class=\"land\" fill=\"%s\" fill-rule=\"evenodd\" stroke=\"none\" d=\"%s\"/>\n",
                  LAND_FILL, d.c_str());
    std::string line;
    for (const PageLine &r : shape.rings)
        appendPath(r, 1, &line);
    for (int k = 0; k < 2; k++)
        for (const PageLine &c : k == 0 ? shape.chains : shape.loose)
            appendPath(c, 0, &line);
    if (!line.empty())
        outPrintf("<path class=\"shore\" fill=\"none\" stroke=\"%s\" stroke-width=\"0.8\" "
                  "stroke-linejoin=\"round\" d=\"%s\"/>\n", SHORE_STROKE, line.c_str());
    return !d.empty() || !line.empty();
}

// Which depth band a depth in meters falls in: 0 to MAP_DEPTH_BANDS - 1,
// -1 at or above sea level, DEPTH_NO_DATA for no data (NaN).
static const int DEPTH_NO_DATA = -2;

static int depthBand(double depth)
{
    if (std::isnan(depth))
        return DEPTH_NO_DATA;
    if (!(depth > 0.0))
        return -1;
    int band = 0;
    while (band < MAP_DEPTH_BANDS - 1 && depth > MAP_DEPTH_LIMITS[band])
        band++;
    return band;
}

// The depth of the drawing area from the grid at depthPath, on a raster
// of cells about MAP_DEPTH_CELL px: *rows x *cols bands, row by row from
// the top (see depthBand).  Empty when depthPath is null, the grid cannot
// be used, or no cell of the area has a band.
static std::vector<int> depthRaster(const MapView &v, const char *depthPath, int *rows, int *cols)
{
    std::vector<int> bands;
    *rows = static_cast<int>(fmax(1.0, nearbyint(v.height / MAP_DEPTH_CELL)));
    *cols = static_cast<int>(fmax(1.0, nearbyint(v.width / MAP_DEPTH_CELL)));
    if (depthPath == nullptr)
        return bands;
    double west = 0.0, east = 0.0, south = 0.0, north = 0.0;
    mapViewEdges(v, &west, &east, &south, &north);
    std::vector<double> depths;
    std::string why;
    if (seaFloorSampleBox(depthPath, south, north, west, east, *rows, *cols, &depths, &why) != 0)
        return bands;
    int any = 0;
    for (double d : depths) {
        bands.push_back(depthBand(d));
        any |= bands.back() >= 0;
    }
    if (!any)
        bands.clear();
    return bands;
}

// Shades the depth bands of the raster (depthRaster), one path a band,
// and the cells without data in NO_DATA_FILL: each
// row's runs of cells of the band become one rectangle.
static void writeDepthLayer(const MapView &v, const std::vector<int> &bands, int rows, int cols)
{
    if (bands.empty())
        return;
    const double cellW = v.width / cols, cellH = v.height / rows;
    for (int band = DEPTH_NO_DATA; band < MAP_DEPTH_BANDS; band++) {
        if (band == -1) // above sea level: not shaded
            continue;
        int runs = 0;
        for (int row = 0; row < rows; row++) {
            int runStart = -1;
            for (int col = 0; col <= cols; col++) {
                const int in = col < cols && bands[static_cast<size_t>(row) * cols + col] == band;
                if (in && runStart < 0)
                    runStart = col;
                if (!in && runStart >= 0) {
                    if (runs++ == 0)
                        outPrintf("<path class=\"depth\" fill=\"%s\" stroke=\"none\" d=\"",
                                  band == DEPTH_NO_DATA ? NO_DATA_FILL : DEPTH_FILL[band]);
                    outPrintf("M%.2f %.2fh%.2fv%.2fh-%.2fz", v.left + runStart * cellW, v.top + row * cellH,
                              (col - runStart) * cellW, cellH, (col - runStart) * cellW);
                    runStart = -1;
                }
            }
        }
        if (runs > 0)
            outPrintf("\"/>\n");
    }
}

// What the legend shows: each 1 when the map has it.
struct LegendShown {
    int depth, noData, land, shallow, swath;
};

// A swatch of the legend: a 12 px square (fill, fill opacity, outline),
// or a dashed line across it when dashed is 1 (stroke, 3 px).
struct Swatch {
    int dashed;
    const char *fill;
    double opacity;
    const char *stroke;
};

// A swatch at x, baseline y, px, and its name beside it.  Returns the
// next entry's x.
static double writeLegendSwatch(double x, double y, const Swatch &w, const char *name)
{
    if (w.dashed)
        outPrintf("<line x1=\"%.0f\" y1=\"%.0f\" x2=\"%.0f\" y2=\"%.0f\" stroke=\"%s\" stroke-width=\"3\" "
                  "stroke-dasharray=\"4 2\"/>\n", x, y - 4.0, x + 12.0, y - 4.0, w.stroke);
    else
        outPrintf("<rect x=\"%.0f\" y=\"%.0f\" width=\"12\" height=\"12\" fill=\"%s\" fill-opacity=\"%.2f\" "
                  "stroke=\"%s\" stroke-width=\"0.8\"/>\n", x, y - 10.0, w.fill, w.opacity, w.stroke);
    outPrintf("<text x=\"%.0f\" y=\"%.0f\">%s</text>\n", x + 16.0, y, name);
    return x + 16.0 + textChars(name) * 0.6 * 11.0 + 20.0;
}

// One entry of the legend's second row at x, baseline y, px, in a group
// of class cls.  Returns the next entry's x.
static double writeLegendEntry(double x, double y, const char *cls, const Swatch &w, const char *name)
{
    outPrintf("<g class=\"%s\" font-size=\"11\">\n", cls);
    x = writeLegendSwatch(x, y, w, name);
    outPrintf("</g>\n");
    return x;
}

// The legend below the drawing area: on the scale bar's row, right of
// it, a swatch and the name of every depth band; on the row below, from
// the left, the land, the legs too shallow, the swath footprints and the
// cells without depth data, each when the map has it (some).  The depth entries
// make one group (class "depth-legend"), the last; the others keep their
// places with or without a grid.
static void writeLegend(const MapView &v, const LegendShown &shown)
{
    const double y1 = v.top + v.height + LEGEND_ROW1, y2 = v.top + v.height + LEGEND_ROW2;
    double x = v.left;
    if (shown.land)
        x = writeLegendEntry(x, y2, "land-legend", {0, LAND_FILL, 1.0, SHORE_STROKE}, "land and shoreline");
    if (shown.shallow)
        x = writeLegendEntry(x, y2, "shallow-legend", {1, "none", 1.0, SHALLOW_STROKE}, "leg too shallow");
    if (shown.swath)
        x = writeLegendEntry(x, y2, "swath-legend", {0, SWATH_FILL, SWATH_OPACITY, SWATH_FILL}, "swath");
    if (!shown.depth)
        return;
    outPrintf("<g class=\"depth-legend\" font-size=\"11\">\n");
    outPrintf("<text x=\"%.0f\" y=\"%.0f\">depth</text>\n", v.left + LEGEND_LEFT - 40.0, y1);
    for (int band = 0; band < MAP_DEPTH_BANDS; band++) {
        const double bx = v.left + LEGEND_LEFT + band * LEGEND_STEP;
        outPrintf("<rect x=\"%.0f\" y=\"%.0f\" width=\"12\" height=\"12\" fill=\"%s\" stroke=\"#9aa5b1\" "
                  "stroke-width=\"0.5\"/>\n", bx, y1 - 10.0, DEPTH_FILL[band]);
        outPrintf("<text x=\"%.0f\" y=\"%.0f\">%s</text>\n", bx + 16.0, y1, DEPTH_NAME[band]);
    }
    if (shown.noData)
        writeLegendSwatch(x, y2, {0, NO_DATA_FILL, 1.0, "#9aa5b1"}, "no depth data");
    outPrintf("</g>\n");
}

// Unit vector of (lat, lon), degrees.
static void unitVector(double lat, double lon, double u[3])
{
    const double la = lat * M_PI / 180.0, lo = lon * M_PI / 180.0;
    u[0] = cos(la) * cos(lo);
    u[1] = cos(la) * sin(lo);
    u[2] = sin(la);
}

// Appends to d the page points of the edge's great circle after its start
// (lat0, lon0) to its end (lat1, lon1), degrees, longitudes unwrapped:
// halves the edge while its middle lies farther than AREA_BOW px from
// the straight line between its ends on the page, depth times at most.
static void areaEdge(const MapView &v, double lat0, double lon0, double lat1, double lon1, int depth,
                     std::string *d)
{
    double a[3], b[3];
    unitVector(lat0, lon0, a);
    unitVector(lat1, lon1, b);
    const double m[3] = {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
    const double len = sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
    if (depth > 0 && len > 1e-12) {
        const double latM = atan2(m[2], hypot(m[0], m[1])) * 180.0 / M_PI;
        const double lonM = mapUnwrapLon((lon0 + lon1) / 2.0, atan2(m[1], m[0]) * 180.0 / M_PI);
        const double bow = hypot(mapViewX(v, lonM) - (mapViewX(v, lon0) + mapViewX(v, lon1)) / 2.0,
                                 mapViewY(v, latM) - (mapViewY(v, lat0) + mapViewY(v, lat1)) / 2.0);
        if (bow > AREA_BOW) {
            areaEdge(v, lat0, lon0, latM, lonM, depth - 1, d);
            areaEdge(v, latM, lonM, lat1, lon1, depth - 1, d);
            return;
        }
    }
    char point[64];
    snprintf(point, sizeof point, " L%.2f %.2f", mapViewX(v, lon1), mapViewY(v, lat1));
    *d += point;
}

// The survey area's outline and holes as one path, under the route: a
// thin outline and a light fill that leaves the holes unfilled (even-odd).
// Longitudes run on from the launch waypoint's without a jump.
static std::string ringsPath(const MapView &v, const std::vector<AreaRing> &rings);

static void writeAreaLayer(const MapView &v, const std::vector<AreaRing> *area)
{
    if (area == nullptr || area->empty())
        return;
    const std::string d = ringsPath(v, *area);
    outPrintf("<path class=\"area\" fill=\"#f59f00\" fill-opacity=\"0.12\" fill-rule=\"evenodd\" "
              "stroke=\"#d9480f\" stroke-width=\"1.2\" d=\"%s\"/>\n", d.c_str());
}

// The no-go zones (--avoid), under the route: each zone filled (its holes
// left open, even-odd) and its margin outlined by a translucent band as
// wide as the margin on either side of its edges, round at the corners,
// whose outer edge is where the widened zone ends.
static void writeNoGoLayer(const MapView &v)
{
    const double band = 2.0 * noGoMargin() * v.pxPerMeter;
    for (const NoGoZone &z : noGoZones()) {
        std::vector<AreaRing> rings;
        for (const std::vector<Vec3> &ring : z.rings) {
            AreaRing r;
            for (const Vec3 &p : ring) {
                double lat = 0.0, lon = 0.0;
                vectorLatLon(p, &lat, &lon);
                r.lat.push_back(lat);
                r.lon.push_back(lon);
            }
            rings.push_back(r);
        }
        const std::string d = ringsPath(v, rings);
        if (band > 0.0)
            outPrintf("<path class=\"noGoMargin\" fill=\"none\" stroke=\"#c92a2a\" stroke-opacity=\"0.18\" "
                      "stroke-width=\"%.2f\" stroke-linejoin=\"round\" d=\"%s\"/>\n", band, d.c_str());
        outPrintf("<path class=\"noGo\" fill=\"#c92a2a\" fill-opacity=\"0.35\" fill-rule=\"evenodd\" "
                  "stroke=\"#c92a2a\" stroke-width=\"1.2\" d=\"%s\"/>\n", d.c_str());
    }
}

// The rings as one path of page points, each edge drawn as its great
// circle.  Longitudes run on from the view's without a jump.
static std::string ringsPath(const MapView &v, const std::vector<AreaRing> &rings)
{
    std::string d;
    for (const AreaRing &ring : rings) {
        const size_t n = ring.lat.size();
        if (n == 0)
            continue;
        double lon = mapUnwrapLon(v.lon0, ring.lon[0]);
        const double firstLon = lon;
        char point[64];
        snprintf(point, sizeof point, "%sM%.2f %.2f", d.empty() ? "" : " ", mapViewX(v, lon), mapViewY(v, ring.lat[0]));
        d += point;
        for (size_t k = 1; k <= n; k++) {
            const double lat1 = ring.lat[k % n];
            const double lon1 = k == n ? firstLon : mapUnwrapLon(lon, ring.lon[k]);
            std::string edge;
            areaEdge(v, ring.lat[k - 1], lon, lat1, lon1, AREA_HALVINGS, &edge);
            if (k == n) // the closing edge ends at the first vertex: Z draws its last piece
                edge.erase(edge.rfind(" L"));
            d += edge;
            lon = lon1;
        }
        d += " Z";
    }
    return d;
}

// The frame of the drawing area and the graticule's lines, thin and
// light, across it.
static void writeGraticuleLayer(const MapView &v, const std::vector<GraticuleLine> &lines)
{
    outPrintf("<rect x=\"%.0f\" y=\"%.0f\" width=\"%.0f\" height=\"%.2f\" fill=\"none\" stroke=\"#9aa5b1\" "
              "stroke-width=\"1\"/>\n", v.left, v.top, v.width, v.height);
    for (const GraticuleLine &l : lines) {
        if (l.meridian)
            outPrintf("<line class=\"meridian\" x1=\"%.2f\" y1=\"%.0f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"#c3ccd6\" "
                      "stroke-width=\"0.8\"/>\n", l.at, v.top, l.at, v.top + v.height);
        else
            outPrintf("<line class=\"parallel\" x1=\"%.0f\" y1=\"%.2f\" x2=\"%.0f\" y2=\"%.2f\" stroke=\"#c3ccd6\" "
                      "stroke-width=\"0.8\"/>\n", v.left, l.at, v.left + v.width, l.at);
    }
}

// The swath footprints (mapAddFootprint) as one path under the route,
// each ring turned clockwise on the page so that where footprints
// overlap the fill is laid once (nonzero).  Longitudes run on from the
// launch waypoint's without a jump.  Returns 1 when it drew any.
static int writeSwathLayer(const MapView &v)
{
    std::string d;
    for (const AreaRing &ring : footprints) {
        PageLine line;
        double lon = mapUnwrapLon(v.lon0, ring.lon[0]);
        for (size_t k = 0; k < ring.lat.size(); k++) {
            if (k > 0)
                lon = mapUnwrapLon(lon, ring.lon[k]);
            line.push_back({mapViewX(v, lon), mapViewY(v, ring.lat[k])});
        }
        double twiceArea = 0.0; // positive: clockwise on the page (y down)
        for (size_t k = 0; k < line.size(); k++) {
            const PagePoint &a = line[k], &b = line[(k + 1) % line.size()];
            twiceArea += a.x * b.y - b.x * a.y;
        }
        if (twiceArea < 0.0)
            std::reverse(line.begin(), line.end());
        line.push_back(line.front());
        appendPath(line, 1, &d);
    }
    if (d.empty())
        return 0;
    outPrintf("<path class=\"swath\" fill=\"%s\" fill-opacity=\"%.2f\" stroke=\"%s\" stroke-opacity=\"0.35\" "
              "stroke-width=\"0.5\" d=\"%s\"/>\n", SWATH_FILL, SWATH_OPACITY, SWATH_FILL, d.c_str());
    return 1;
}

static void writeRouteLayer(const MapRoute &r)
{
    const size_t nodes = r.x.size();
    const double stroke = nodes > 200 ? 1.0 : 2.0;
    outPrintf("<polyline fill=\"none\" stroke=\"#1f5fa8\" stroke-width=\"%.1f\" points=\"", stroke);
    for (size_t i = 0; i < nodes; i++)
        outPrintf("%.2f,%.2f ", r.x[i], r.y[i]);
    outPrintf("\"/>\n");
}

// The legs marked too shallow (mapMarkShallowLeg) as one dashed path
// over the route, a little wider than it.  Returns 1 when it drew any.
static int writeShallowLayer(const MapRoute &r)
{
    std::string d;
    char piece[96];
    std::vector<char> drawn(r.x.size(), 0);
    for (int from : shallowLegs) {
        if (from < 0 || static_cast<size_t>(from) + 1 >= r.x.size() || drawn[from])
            continue;
        drawn[from] = 1;
        snprintf(piece, sizeof piece, "%sM%.2f %.2fL%.2f %.2f", d.empty() ? "" : " ", r.x[from], r.y[from],
                 r.x[from + 1], r.y[from + 1]);
        d += piece;
    }
    if (d.empty())
        return 0;
    outPrintf("<path class=\"shallow\" fill=\"none\" stroke=\"%s\" stroke-width=\"%.1f\" "
              "stroke-dasharray=\"6 4\" d=\"%s\"/>\n", SHALLOW_STROKE, r.x.size() > 200 ? 2.0 : 3.0, d.c_str());
    return 1;
}

// The file's waypoints as dots, inserted ones as small squares, the
// transits' turning points as small diamonds, the launch symbol.
static void writeMarksLayer(const MapRoute &r, const LaunchMark &launch)
{
    const double dot = r.dot;
    for (size_t i = 0; i < r.x.size(); i++) {
        if (r.kind[i] == KIND_INSERTED)
            outPrintf("<rect x=\"%.2f\" y=\"%.2f\" width=\"%.1f\" height=\"%.1f\" fill=\"#7a8a99\"/>\n",
                      r.x[i] - dot / 2, r.y[i] - dot / 2, dot, dot);
        else if (r.kind[i] == KIND_WAYPOINT)
            outPrintf("<circle cx=\"%.2f\" cy=\"%.2f\" r=\"%.1f\" fill=\"#d9480f\"/>\n", r.x[i], r.y[i], dot);
        else if (r.kind[i] == KIND_TRANSIT)
            outPrintf("<path class=\"transit\" d=\"M %.2f %.2f L %.2f %.2f L %.2f %.2f L %.2f %.2f Z\" "
                      "fill=\"#0b7285\"/>\n", r.x[i], r.y[i] - dot / 2, r.x[i] + dot / 2, r.y[i], r.x[i],
                      r.y[i] + dot / 2, r.x[i] - dot / 2, r.y[i]);
        else if (r.kind[i] == KIND_DETOUR) // --avoid: a turning point round a no-go zone
            outPrintf("<path class=\"detour\" d=\"M %.2f %.2f L %.2f %.2f L %.2f %.2f L %.2f %.2f Z\" "
                      "fill=\"#c92a2a\"/>\n", r.x[i], r.y[i] - dot / 2, r.x[i] + dot / 2, r.y[i], r.x[i],
                      r.y[i] + dot / 2, r.x[i] - dot / 2, r.y[i]);
    }
    writeLaunchMark(launch);
}

// One placed label: its leader line, if any, and its text on a halo of
// the background's color.
static void writeLabel(const MapLabel &l, const char *cls, const char *fill, const char *text)
{
    if (!l.placed)
        return;
    if (l.leader)
        outPrintf("<line class=\"leader\" x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"%s\" "
                  "stroke-width=\"0.7\"/>\n", l.leaderX0, l.leaderY0, l.leaderX1, l.leaderY1, fill);
    outPrintf("<text class=\"%s\" x=\"%.2f\" y=\"%.2f\" font-size=\"12\" fill=\"%s\" stroke=\"%s\" "
              "stroke-width=\"3\" paint-order=\"stroke\">%s</text>\n", cls, l.textX, l.textY, fill, BACKGROUND, text);
}

// The graticule's labels, the launch label and the waypoints' numbers.
static void writeLabelLayer(const std::vector<GraticuleLine> &lines, const MapLabel &launch,
                            const std::vector<MapLabel> &numbers, const std::vector<MapLabel> &transits,
                            const std::vector<MapLabel> &inserted, const std::vector<MapLabel> &detours,
                            const MapRoute &r)
{
    for (const GraticuleLine &l : lines) {
        if (!l.labelled)
            continue;
        outPrintf("<text class=\"%s\" x=\"%.2f\" y=\"%.2f\" font-size=\"12\" fill=\"#52606d\" "
                  "stroke=\"%s\" stroke-width=\"3\" paint-order=\"stroke\">", l.meridian ? "meridian" : "parallel",
                  l.textX, l.textY, BACKGROUND);
        outXmlText(l.text);
        outPrintf("</text>\n");
    }
    writeLabel(launch, "launch", "#2b8a3e", "launch 0");
    size_t w = 0, k = 0, t = 0, d = 0;
    for (size_t i = 0; i < r.x.size(); i++) {
        char digits[16];
        snprintf(digits, sizeof digits, "%d", r.number[i]);
        if (r.kind[i] == KIND_WAYPOINT)
            writeLabel(numbers[w++], "waypoint", "#000", digits);
        else if (r.kind[i] == KIND_INSERTED)
            writeLabel(inserted[k++], "inserted", "#52606d", digits);
        else if (r.kind[i] == KIND_TRANSIT)
            writeLabel(transits[t++], "transit", "#0b7285", digits);
        else if (r.kind[i] == KIND_DETOUR)
            writeLabel(detours[d++], "detour", "#c92a2a", digits);
    }
}

// Scale bar in kilometres (meters below 1 km), below the drawing area at
// its left.
static void writeScaleBar(const MapView &v)
{
    char text[32];
    const double meters = mapScaleBar(v.width / v.pxPerMeter, text, sizeof text);
    const double y = v.top + v.height + LEGEND_ROW1;
    outPrintf("<line x1=\"%.0f\" y1=\"%.0f\" x2=\"%.2f\" y2=\"%.0f\" stroke=\"#000\" stroke-width=\"3\"/>\n",
              v.left, y, v.left + meters * v.pxPerMeter, y);
    outPrintf("<text x=\"%.0f\" y=\"%.0f\" font-size=\"12\">%s</text>\n", v.left, y - 8, text);
}

// North arrow, top right.
static void writeNorthArrow(double width)
{
    const double nx = width - SVG_MARGIN / 2 - 10;
    const double ny = 40.0;
    outPrintf("<path d=\"M %.0f %.0f L %.0f %.0f L %.0f %.0f Z\" fill=\"#000\"/>\n", nx, ny, nx - 8, ny + 30,
              nx + 8, ny + 30);
    outPrintf("<text x=\"%.0f\" y=\"%.0f\" font-size=\"14\" text-anchor=\"middle\">N</text>\n", nx, ny + 46);
}

int writeSvgMap(const char *waypointFileName, const char *kinds, const char *landPath,
                const std::vector<AreaRing> *area, const char *depthPath)
{
    MapRoute route;
    const MapView view = routeOnPage(kinds, area, &route);
    const double width = SVG_MARGIN + view.width + SVG_MARGIN;
    const double height = view.top + view.height + SVG_BOTTOM;
    const MapBox frame = {view.left, view.top, view.left + view.width, view.top + view.height};

    // Every label is placed before the first byte is written.
    LabelGrid grid;
    labelGridBegin(&grid, width, height, frame);
    const LaunchMark launch = launchMark(route.x[0], route.y[0], headNodePtr->heading, route.x[1], route.y[1],
                                         route.kind[1] == KIND_WAYPOINT ? route.dot : route.dot / 2);
    gridAddRoute(&grid, route, launch);
    std::vector<GraticuleLine> lines = graticuleLines(view);
    placeGraticuleLabels(&grid, view, &lines);
    std::vector<MapLabel> numbers = placeNumbers(&grid, route, KIND_WAYPOINT, WAYPOINT_RINGS, MAP_LABEL_NEARER);
    MapLabel launchLabel = mapLabel(&grid, 0, textChars("launch 0"), MAP_LABEL_RINGS, MAP_LABEL_NEARER, 0);
    placeLabel(&grid, &launchLabel);
    placeLabelsSpread(&grid, &numbers);
    std::vector<MapLabel> transits = placeNumbers(&grid, route, KIND_TRANSIT, INSERTED_RINGS, INSERTED_NEARER);
    placeLabelsSpread(&grid, &transits);
    std::vector<MapLabel> detourLabels = placeNumbers(&grid, route, KIND_DETOUR, INSERTED_RINGS, INSERTED_NEARER);
    placeLabelsSpread(&grid, &detourLabels);
    std::vector<MapLabel> inserted = placeNumbers(&grid, route, KIND_INSERTED, INSERTED_RINGS, INSERTED_NEARER);
    placeLabelsSpread(&grid, &inserted);
    labelGridEnd(&grid);
    int leftOut = 0;
    for (const MapLabel &l : numbers)
        leftOut += !l.placed;

    int depthRows = 0, depthCols = 0;
    const std::vector<int> depth = depthRaster(view, depthPath, &depthRows, &depthCols);

    outBegin(MAP_FILE);
    writeBackground(width, height);
    writeDepthLayer(view, depth, depthRows, depthCols);
    LegendShown shown = {!depth.empty(), 0, 0, 0, 0};
    shown.noData = std::find(depth.begin(), depth.end(), DEPTH_NO_DATA) != depth.end();
    shown.land = writeLandLayer(view, landPath);
    writeAreaLayer(view, area);
    shown.swath = writeSwathLayer(view);
    writeNoGoLayer(view);
    writeGraticuleLayer(view, lines);
    writeRouteLayer(route);
    shown.shallow = writeShallowLayer(route);
    writeMarksLayer(route, launch);
    writeLabelLayer(lines, launchLabel, numbers, transits, inserted, detourLabels, route);
    int detours = 0;
    for (const char k : route.kind)
        detours += k == KIND_DETOUR;
    writeTitleBlock(waypointFileName, static_cast<int>(route.x.size()) - 1, route.fileWaypoints, route.transits,
                    detours, leftOut, SVG_MARGIN);
    writeScaleBar(view);
    writeLegend(view, shown);
    writeNorthArrow(width);
    outPrintf("</svg>\n");
    return outEnd(MAP_FILE, 1);
}
