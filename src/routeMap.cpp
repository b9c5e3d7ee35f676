// routeMap.cpp - the route map (.svg), written on request.
//
// A local plan view of the route: east scaled by the cosine of the mean
// latitude, longitudes taken relative to the launch waypoint across 180,
// the route as a line, the file's waypoints as numbered dots, inserted
// ones as small marks, the launch waypoint with an arrow along the
// initial heading, a scale bar and a north arrow.
#include "routeMap.hpp"

#include <cmath>
#include <cstdio>

#include "calcs.hpp"
#include "lurov.hpp"
#include "outputFile.hpp"
#include "routeViews.hpp"
#include "writeMission.hpp"
#include "wptList.hpp"

static const OutputFileKind MAP_FILE = {"svg", "map", "\n **** Wrote route map : ", " ****\n"};

static const double SVG_SIZE = 800.0;       // drawing area, px square
static const double SVG_MARGIN = 60.0;      // around the drawing area, px
static const double SVG_TITLE = 90.0;       // title block height, px
static const double METERS_PER_DEGREE = 111194.9266; // one degree on the 6371 km sphere
static const int SVG_MAX_LABELS = 60;       // waypoint numbers drawn at most

// Where the map puts a position: a local plan view, east scaled by the
// cosine of the mean latitude, longitudes relative to the launch
// waypoint across 180.
struct MapView {
    double lon0;       // launch longitude, degrees
    double eastScale;  // meters per degree of longitude
    double cx, cy;     // center of the route, meters east and north
    double pxPerMeter; // drawing scale
    double left, top;  // drawing area's corner, px
};

static double mapX(const MapView &v, const node *n)
{
    return v.left + SVG_SIZE / 2 + (normalLon(n->Lon - v.lon0) * v.eastScale - v.cx) * v.pxPerMeter;
}

static double mapY(const MapView &v, const node *n)
{
    return v.top + SVG_SIZE / 2 - (n->Lat * METERS_PER_DEGREE - v.cy) * v.pxPerMeter;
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
    double span = fmax(maxX - minX, maxY - minY);
    if (!(span > 1.0))
        span = 1.0;
    const double pxPerMeter = SVG_SIZE / span;
    const double left = SVG_MARGIN;
    const MapView view = {lon0, eastScale, (minX + maxX) / 2.0, (minY + maxY) / 2.0, pxPerMeter,
                          left, SVG_MARGIN + SVG_TITLE};
    const double width = SVG_SIZE + 2 * SVG_MARGIN;
    const double height = SVG_SIZE + 2 * SVG_MARGIN + SVG_TITLE;

    outPrintf("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    outPrintf("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" "
              "viewBox=\"0 0 %.0f %.0f\" font-family=\"sans-serif\">\n", width, height, width, height);
    outPrintf("<rect x=\"0\" y=\"0\" width=\"%.0f\" height=\"%.0f\" fill=\"#f4f8fb\"/>\n", width, height);

    // Title block.
    const double missionTime = missionParams.missionTime;
    outPrintf("<text x=\"%.0f\" y=\"34\" font-size=\"20\" font-weight=\"bold\">", left);
    outXmlText(waypointFileName);
    outPrintf("</text>\n");
    outPrintf("<text x=\"%.0f\" y=\"60\" font-size=\"14\">%d waypoints (%d from the file, %d inserted) "
              "and launch waypoint 0</text>\n", left, nodes - 1, fileWaypoints, nodes - 1 - fileWaypoints);
    outPrintf("<text x=\"%.0f\" y=\"82\" font-size=\"14\">survey line %.2f km, mission time %.0f h %d min</text>\n",
              left, missionParams.surveyLineMeters / 1000.0, wholeHours(missionTime),
              remainingMinutes(missionTime));

    // The route.
    const double stroke = nodes > 200 ? 1.0 : 2.0;
    outPrintf("<polyline fill=\"none\" stroke=\"#1f5fa8\" stroke-width=\"%.1f\" points=\"", stroke);
    for (const node *n = headNodePtr; n != nullptr; n = n->nextPtr)
        outPrintf("%.2f,%.2f ", mapX(view, n), mapY(view, n));
    outPrintf("\"/>\n");

    // Waypoints: the file's as numbered dots, inserted ones as small
    // marks, every k-th number drawn so that labels stay legible.
    const double dot = fileWaypoints > 200 ? 2.0 : 5.0;
    const int labelEvery = fileWaypoints > SVG_MAX_LABELS ? (fileWaypoints + SVG_MAX_LABELS - 1) / SVG_MAX_LABELS : 1;
    int i = 0;
    int fileIndex = 0;
    for (const node *n = headNodePtr; n != nullptr; n = n->nextPtr, i++) {
        const double x = mapX(view, n);
        const double y = mapY(view, n);
        if (kinds[i] == KIND_INSERTED) {
            outPrintf("<rect x=\"%.2f\" y=\"%.2f\" width=\"%.1f\" height=\"%.1f\" fill=\"#7a8a99\"/>\n",
                      x - dot / 2, y - dot / 2, dot, dot);
        } else if (kinds[i] == KIND_WAYPOINT) {
            outPrintf("<circle cx=\"%.2f\" cy=\"%.2f\" r=\"%.1f\" fill=\"#d9480f\"/>\n", x, y, dot);
            if (fileIndex % labelEvery == 0 || n->nextPtr == nullptr)
                outPrintf("<text x=\"%.2f\" y=\"%.2f\" font-size=\"12\" stroke=\"#f4f8fb\" stroke-width=\"3\" "
                          "paint-order=\"stroke\">%d</text>\n", x + dot + 2, y - dot - 2,
                          n->wptNumber);
            fileIndex++;
        }
    }

    // Launch waypoint: a ring, and an arrow along the initial heading.
    const node *const launch = headNodePtr;
    const double lx = mapX(view, launch);
    const double ly = mapY(view, launch);
    const double headRad = launch->heading * 3.1415926536 / 180.0;
    const double dx = sin(headRad);  // the heading on the page, x right
    const double dy = -cos(headRad); // and y down
    const double tipX = lx + 50.0 * dx;
    const double tipY = ly + 50.0 * dy;
    outPrintf("<circle cx=\"%.2f\" cy=\"%.2f\" r=\"8\" fill=\"none\" stroke=\"#2b8a3e\" stroke-width=\"3\"/>\n",
              lx, ly);
    outPrintf("<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"#2b8a3e\" stroke-width=\"2\"/>\n",
              lx + 8.0 * dx, ly + 8.0 * dy, tipX - 10.0 * dx, tipY - 10.0 * dy);
    outPrintf("<path d=\"M %.2f %.2f L %.2f %.2f L %.2f %.2f Z\" fill=\"#2b8a3e\"/>\n", tipX, tipY,
              tipX - 12.0 * dx - 6.0 * dy, tipY - 12.0 * dy + 6.0 * dx, tipX - 12.0 * dx + 6.0 * dy,
              tipY - 12.0 * dy - 6.0 * dx);
    outPrintf("<text x=\"%.2f\" y=\"%.2f\" font-size=\"12\" fill=\"#2b8a3e\">launch 0</text>\n", lx + 10, ly + 20);

    // Scale bar in kilometres, bottom left.
    const double barMeters = scaleBarMeters(span);
    const double barPx = barMeters * pxPerMeter;
    const double by = height - SVG_MARGIN / 2;
    outPrintf("<line x1=\"%.0f\" y1=\"%.0f\" x2=\"%.2f\" y2=\"%.0f\" stroke=\"#000\" stroke-width=\"3\"/>\n",
              left, by, left + barPx, by);
    outPrintf("<text x=\"%.0f\" y=\"%.0f\" font-size=\"12\">%g km</text>\n", left, by - 8, barMeters / 1000.0);

    // North arrow, top right.
    const double nx = width - SVG_MARGIN / 2 - 10;
    const double ny = SVG_MARGIN / 2 + 10;
    outPrintf("<path d=\"M %.0f %.0f L %.0f %.0f L %.0f %.0f Z\" fill=\"#000\"/>\n", nx, ny, nx - 8, ny + 30,
              nx + 8, ny + 30);
    outPrintf("<text x=\"%.0f\" y=\"%.0f\" font-size=\"14\" text-anchor=\"middle\">N</text>\n", nx, ny + 46);
    outPrintf("</svg>\n");

    return outEnd(MAP_FILE, 1);
}

// Writes the route's line: a LineString, or a MultiLineString split at
