// coastQuery.cpp - the questions of coastline.hpp: the level of a
// point, where a leg meets the shoreline, how close a point or a leg
// comes to it, and the shoreline polylines in a box.  The bins come from
// coastline.cpp (coastBins.hpp).
//
// A point's level is walked from the nearest grid corner of its bin
// (coastWalkLevel).  A leg is a great circle cut into pieces of at most
// PIECE_METERS taken as straight in longitude and latitude; each piece
// is tested against the edges listed in the cells its box meets, each
// edge once per piece (the bin's stamps).  Distances are measured in an
// equirectangular frame around each piece.
#include "data/coastline.hpp"

#include "data/coastBins.hpp"
#include "geo/calcs.hpp"
#include "geo/sphere.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

// Meters per degree of arc on the 6371 km sphere: 6371000 * pi / 180.
constexpr double METERS_PER_DEGREE = EARTH_RADIUS_M * M_PI / 180.0;

// Longest straight piece of a leg, meters.  A chord of length L in
// longitude and latitude strays from the great circle by about
// L * L * tan(latitude) / (8 * 6371 km): 0.07 m for 1 km at 75 degrees.
// Above 75 degrees the pieces shrink as 1 / sqrt(tan(latitude)) to keep
// that, down to PIECE_MIN_METERS beside the poles.
constexpr double PIECE_METERS = 1000.0;
constexpr double PIECE_FULL_LATITUDE = 75.0;
constexpr double PIECE_MIN_METERS = 10.0;

// Slack, meters, taken off the gap between the box of an edge and the box
// of a piece before segmentsDistance2 compares it with the distance that
// matters: far more than the rounding of coordinates within some hundred
// kilometers, so a skipped measurement could never have been smaller.
constexpr double BOX_GAP_SLACK = 1e-6;

// Farthest a distance search looks, meters: half the circumference.
constexpr double MAX_SEARCH_METERS = 20015000.0;

// The quick test of a leg (quietLeg) takes legs within
// QUIET_MAX_LATITUDE degrees of the equator and at most QUIET_MAX_ARC
// radians long, and grows their boxes by QUIET_MARGIN_DEG degrees more
// than rounding could move a piece's end.
constexpr double QUIET_MAX_LATITUDE = 80.0;
constexpr double QUIET_MAX_ARC = 0.01;
constexpr double QUIET_MARGIN_DEG = 1e-7;

// Farthest distance, meters, for which quietLeg tests a leg's
// surroundings; farther searches take the long way.
constexpr double QUIET_MAX_METERS = 100000.0;

// Nearest approach of a piece to the shoreline, in the piece's local
// frame: squared meters and where along the piece (0 to 1).
struct Nearest {
    double d2;
    double s;
};

// A leg cut into pieces: start vector a, unit vector u at right angles
// to it towards the end, arc length theta, radians.
struct Leg {
    double a[3];
    double u[3];
    double theta;
};

// A bin met by a box: the bin, and its west and south edges, degrees,
// in the box's longitude frame.
struct BoxBin {
    CoastBin *bin;
    double west;
    double south;
};

namespace {
// The module's state: scratch of binsInBox, kept between questions so
// that the pieces of a leg do not allocate.  coastReset clears it
// (coastQueryReset: state = State{}) with the bins it points into.
struct State {
    std::vector<BoxBin> boxBins; // the bins a box meets, from binsInBox
};
} // namespace

static State state;

static int cleanPosition(double *lat, double *lon);
static int locate(double lat, double lon, int *b, double *x, double *y);
static double wrapLon(double lon);
static double pieceMeters(double absLat);
static void legOf(double lat1, double lon1, double lat2, double lon2, Leg *leg);
static void legPoint(const Leg *leg, double t, double *lat, double *lon);
static double nextPieceEnd(const Leg *leg, double t, double lat);
static double pointSegment2(double px, double py, double ax, double ay, double bx, double by,
                            double *u);
static void toVector(double lat, double lon, double v[3]);
static void fromVector(const double v[3], double *lat, double *lon);
static int columnOf(long long c);
static int binsInBox(double south, double west, double north, double east);
static int quietBox(double south, double west, double north, double east);
static int quietLeg(double lat1, double lon1, double lat2, double lon2, double padMeters);
static int pieceCross(double la0, double lo0, double la1, double lo1, double *s);
static double segmentsMeet(double x0, double y0, double dx, double dy, double ax, double ay,
                           double bx, double by);
static double segmentsDistance2(double p0x, double p0y, double p1x, double p1y, double ax,
                                double ay, double bx, double by, double care2, double *s);
static int pieceNear(double la0, double lo0, double la1, double lo1, double maxMeters,
                     Nearest *best);
static int clipEdge(double *x0, double *y0, double *x1, double *y1, double west, double south,
                    double east, double north);

void coastQueryReset(void)
{
    state = State{};
}

// ---------------------------------------------------------------------
// Points

// Longitude brought into [0, 360).
static double wrapLon(double lon)
{
    // normalLon gives (-180, 180]; the western half moves up by a turn.  A
    // longitude a hair west of 0 rounds to 360, which is 0.
    double w = normalLon(lon);
    if (w < 0.0)
        w += 360.0;
    if (w >= 360.0)
        w = 0.0;
    return w;
}

// Checks that a file is open and that (*lat, *lon) is a position, and
// brings the latitude into [-90, 90] and the longitude into [0, 360).
// Returns 0, or 1 with the reason.
static int cleanPosition(double *lat, double *lon)
{
    if (coastUsable() != 0)
        return 1;
    if (!std::isfinite(*lat) || !std::isfinite(*lon))
        return coastFailQuestion("position is not a number");
    *lat = std::max(-90.0, std::min(90.0, *lat));
    *lon = wrapLon(*lon);
    return 0;
}

// Bin number and bin coordinates of (lat, lon).  A point on the line
// between two rows belongs to the southern one; on the line between two
// columns, to the eastern one.  Returns 0, or 1 when nothing is open or
// the position is not a number.
static int locate(double lat, double lon, int *b, double *x, double *y)
{
    const CoastLayout &layout = coastLayout();
    if (cleanPosition(&lat, &lon) != 0)
        return 1;
    const int col = std::min(layout.nx - 1, static_cast<int>(std::floor(lon / layout.binDeg)));
    const int row = std::max(0, std::min(layout.ny - 1, static_cast<int>(std::floor((90.0 - lat) / layout.binDeg))));
    const double south = 90.0 - (row + 1) * layout.binDeg;
    *b = row * layout.nx + col;
    *x = std::max(0.0, std::min(BIN_UNITS, (lon - col * layout.binDeg) / layout.binDeg * BIN_UNITS));
    *y = std::max(0.0, std::min(BIN_UNITS, (lat - south) / layout.binDeg * BIN_UNITS));
    return 0;
}

int coastLevel(double lat, double lon, int *level)
{
    int b = 0;
    double x = 0.0, y = 0.0;
    if (locate(lat, lon, &b, &x, &y) != 0)
        return 1;
    if (!coastHasSegments(b))
        return coastEmptyBinLevel(b, level);
    CoastBin *bin = coastGetBin(b);
    if (bin == nullptr)
        return 1;
    const int g = bin->g;
    if (g == 0) {
        *level = bin->swLevel;
        return 0;
    }
    const int i = cellOf(x, g), j = cellOf(y, g);
    *level = coastWalkLevel(bin, j * g + i, gridLine(i, g), gridLine(j, g), x, y,
                       bin->cornerLevel[static_cast<size_t>(j) * (g + 1) + i]);
    return 0;
}

// ---------------------------------------------------------------------
// Legs

// Longest piece, meters, near latitude absLat, degrees (>= 0).
static double pieceMeters(double absLat)
{
    if (absLat <= PIECE_FULL_LATITUDE)
        return PIECE_METERS;
    const double lat = std::min(absLat, 89.99);
    const double ratio = std::tan(PIECE_FULL_LATITUDE * M_PI / 180.0) / std::tan(lat * M_PI / 180.0);
    return std::max(PIECE_MIN_METERS, PIECE_METERS * std::sqrt(ratio));
}

static void toVector(double lat, double lon, double v[3])
{
    const double phi = lat * M_PI / 180.0, lam = lon * M_PI / 180.0;
    v[0] = std::cos(phi) * std::cos(lam);
    v[1] = std::cos(phi) * std::sin(lam);
    v[2] = std::sin(phi);
}

static void fromVector(const double v[3], double *lat, double *lon)
{
    *lat = std::atan2(v[2], std::hypot(v[0], v[1])) * 180.0 / M_PI;
    *lon = std::atan2(v[1], v[0]) * 180.0 / M_PI;
}

// Sets up the great circle from (lat1, lon1) to (lat2, lon2).
static void legOf(double lat1, double lon1, double lat2, double lon2, Leg *leg)
{
    double b[3];
    toVector(lat1, lon1, leg->a);
    toVector(lat2, lon2, b);
    const double dot = leg->a[0] * b[0] + leg->a[1] * b[1] + leg->a[2] * b[2];
    double u[3] = {b[0] - dot * leg->a[0], b[1] - dot * leg->a[1], b[2] - dot * leg->a[2]};
    double len = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    leg->theta = std::atan2(len, dot);
    if (len < 1e-12) {
        // Identical or antipodal ends: go along the start's meridian,
        // northwards (southwards from the north pole).
        const double lam = lon1 * M_PI / 180.0;
        const double phi = lat1 * M_PI / 180.0;
        u[0] = -std::sin(phi) * std::cos(lam);
        u[1] = -std::sin(phi) * std::sin(lam);
        u[2] = std::cos(phi);
        len = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
        if (len < 1e-12) {
            u[0] = 1.0;
            u[1] = u[2] = 0.0;
            len = 1.0;
        }
        if (dot > 0.0)
            leg->theta = 0.0;
    }
    for (int k = 0; k < 3; k++)
        leg->u[k] = u[k] / len;
}

// Point at arc length t, radians, along leg.
static void legPoint(const Leg *leg, double t, double *lat, double *lon)
{
    const double c = std::cos(t), s = std::sin(t);
    const double v[3] = {c * leg->a[0] + s * leg->u[0], c * leg->a[1] + s * leg->u[1],
                         c * leg->a[2] + s * leg->u[2]};
    fromVector(v, lat, lon);
}

// End of the piece that starts at arc length t, radians, at latitude
// lat, degrees.
static double nextPieceEnd(const Leg *leg, double t, double lat)
{
    // 0.01 degree more than the start: a piece climbs less than that.
    const double step = pieceMeters(std::fabs(lat) + 0.01) / EARTH_RADIUS_M;
    return std::min(leg->theta, t + step);
}

int coastLegCross(double lat1, double lon1, double lat2, double lon2,
                  int *crosses, double *atLat, double *atLon)
{
    if (cleanPosition(&lat1, &lon1) != 0 || cleanPosition(&lat2, &lon2) != 0)
        return 1;
    *crosses = 0;
    if (quietLeg(lat1, lon1, lat2, lon2, 0.0))
        return 0;
    Leg leg;
    legOf(lat1, lon1, lat2, lon2, &leg);
    double t = 0.0, la0 = lat1, lo0 = lon1;
    while (t < leg.theta) {
        const double t1 = nextPieceEnd(&leg, t, la0);
        double la1 = lat2, lo1 = lon2;
        if (t1 < leg.theta)
            legPoint(&leg, t1, &la1, &lo1);
        lo1 -= 360.0 * std::round((lo1 - lo0) / 360.0);
        double s = 2.0;
        if (pieceCross(la0, lo0, la1, lo1, &s) != 0)
            return 1;
        if (s <= 1.0) {
            *crosses = 1;
            *atLat = la0 + s * (la1 - la0);
            *atLon = normalLon(lo0 + s * (lo1 - lo0));
            return 0;
        }
        t = t1;
        la0 = la1;
        lo0 = lo1;
    }
    return 0;
}

// Column (0 to nx - 1) of the bins c bin widths east of longitude 0, c
// in any longitude frame.
static int columnOf(long long c)
{
    const CoastLayout &layout = coastLayout();
    if (c >= 0 && c < layout.nx)
        return static_cast<int>(c);
    return static_cast<int>(((c % layout.nx) + layout.nx) % layout.nx);
}

// Fills boxBins with the bins holding edges that the box from south to
// north and from west to east (degrees, west <= east, in any longitude
// frame) touches, reading them as needed.  Returns 0, or 1 when a bin
// cannot be read.
static int binsInBox(double south, double west, double north, double east)
{
    const CoastLayout &layout = coastLayout();
    state.boxBins.clear();
    south = std::max(-90.0, std::min(90.0, south));
    north = std::max(-90.0, std::min(90.0, north));
    const int r0 = std::max(0, std::min(layout.ny - 1, static_cast<int>(std::floor((90.0 - north) / layout.binDeg))));
    const int r1 = std::max(0, std::min(layout.ny - 1, static_cast<int>(std::floor((90.0 - south) / layout.binDeg))));
    const long long c0 = static_cast<long long>(std::floor(west / layout.binDeg));
    long long c1 = static_cast<long long>(std::floor(east / layout.binDeg));
    if (c1 - c0 >= layout.nx)
        c1 = c0 + layout.nx - 1;
    for (int r = r0; r <= r1; r++)
        for (long long c = c0; c <= c1; c++) {
            const int col = columnOf(c);
            const int b = r * layout.nx + col;
            if (!coastHasSegments(b))
                continue;
            CoastBin *bin = coastGetBin(b);
            if (bin == nullptr)
                return 1;
            if (bin->g > 0)
                state.boxBins.push_back({bin, static_cast<double>(c) * layout.binDeg, 90.0 - (r + 1) * layout.binDeg});
        }
    return 0;
}

// Whether no bin the box from south to north and from west to east
// (degrees, west <= east, in any longitude frame) touches lists an edge
// in a cell the box meets: 1 when so, 0 when some cell does or some bin
// the box touches has not been read yet (nothing is read here).  Any
// box inside this one then meets no edge either, in binsInBox and in
// the cell ranges of pieceCross and pieceNear.
static int quietBox(double south, double west, double north, double east)
{
    const CoastLayout &layout = coastLayout();
    const int r0 = std::max(0, std::min(layout.ny - 1, static_cast<int>(std::floor((90.0 - north) / layout.binDeg))));
    const int r1 = std::max(0, std::min(layout.ny - 1, static_cast<int>(std::floor((90.0 - south) / layout.binDeg))));
    const long long c0 = static_cast<long long>(std::floor(west / layout.binDeg));
    long long c1 = static_cast<long long>(std::floor(east / layout.binDeg));
    if (c1 - c0 >= layout.nx)
        c1 = c0 + layout.nx - 1;
    const double unitsPerDeg = BIN_UNITS / layout.binDeg;
    for (int r = r0; r <= r1; r++)
        for (long long c = c0; c <= c1; c++) {
            const int b = r * layout.nx + columnOf(c);
            if (!coastHasSegments(b))
                continue;
            const CoastBin *bin = coastBinIfRead(b);
            if (bin == nullptr)
                return 0;
            const int g = bin->g;
            if (g == 0)
                continue;
            const double binWest = static_cast<double>(c) * layout.binDeg;
            const double binSouth = 90.0 - (r + 1) * layout.binDeg;
            const int i0 = cellOf((west - binWest) * unitsPerDeg, g);
            const int i1 = cellOf((east - binWest) * unitsPerDeg, g);
            const int j0 = cellOf((south - binSouth) * unitsPerDeg, g);
            const int j1 = cellOf((north - binSouth) * unitsPerDeg, g);
            // The cells i0 to i1 of a row are empty when their offsets
            // into cellEdge are all the same.
            for (int j = j0; j <= j1; j++)
                if (bin->cellStart[j * g + i0] != bin->cellStart[j * g + i1 + 1])
                    return 0;
        }
    return 1;
}

// Whether the great circle from (lat1, lon1) to (lat2, lon2), degrees
// (latitude in [-90, 90], longitude in [0, 360)), surely stays clear of
// every edge, farther than padMeters (meters, 0 to QUIET_MAX_METERS; 0:
// meets none): 1 when a box around the whole leg, grown by padMeters as
// pieceNear grows a piece's box, touches only empty cells (quietBox);
// 0 when unsure.  Then coastLegCross and coastLegDistance give the same
// answer without cutting the leg, which saves the trigonometry of every
// piece; a leg whose ends are the same point stands for the search of
// coastPointDistance.  Only short legs away from the poles are tested: along a leg
// of arc theta radians, longitude runs monotonically from one end to
// the other (no pole is passed) and latitude strays beyond the ends' by
// at most theta * theta / 8 / cos(latitude), below theta * theta in
// radians there.  theta is bounded by the path along the meridian and
// then along the parallel, |dlat| + |dlon|.
static int quietLeg(double lat1, double lon1, double lat2, double lon2, double padMeters)
{
    if (std::max(std::fabs(lat1), std::fabs(lat2)) > QUIET_MAX_LATITUDE ||
        !(padMeters <= QUIET_MAX_METERS))
        return 0;
    // The end's longitude as the pieces reach it, from lon1.
    const double lon2f =
        std::fabs(lon2 - lon1) < 180.0 ? lon2 : lon2 - 360.0 * std::round((lon2 - lon1) / 360.0);
    const double arc = (std::fabs(lat2 - lat1) + std::fabs(lon2f - lon1)) * M_PI / 180.0;
    if (arc > QUIET_MAX_ARC)
        return 0;
    const double bulge = arc * arc * 180.0 / M_PI;
    double south = std::min(lat1, lat2) - bulge - QUIET_MARGIN_DEG;
    double north = std::max(lat1, lat2) + bulge + QUIET_MARGIN_DEG;
    double west = std::min(lon1, lon2f) - QUIET_MARGIN_DEG;
    double east = std::max(lon1, lon2f) + QUIET_MARGIN_DEG;
    if (padMeters > 0.0) {
        // pieceNear's pads, taken at the box's latitude farthest from the
        // equator, where they are widest.
        const double farLat = std::max(std::fabs(south), std::fabs(north));
        const double kx = std::cos(farLat * M_PI / 180.0) * METERS_PER_DEGREE;
        const double padLat = padMeters / METERS_PER_DEGREE * (1.0 + 1e-9) + QUIET_MARGIN_DEG;
        const double padLon = padMeters / kx * (1.0 + 1e-9) + QUIET_MARGIN_DEG;
        south -= padLat;
        north += padLat;
        west -= padLon;
        east += padLon;
    }
    return quietBox(south, west, north, east);
}

// Where along the straight piece from (la0, lo0) to (la1, lo1), degrees
// in one longitude frame, it first meets an edge: *s in [0, 1], lowered
// where it meets one earlier.  A touch counts.  Returns 0, or 1 when a
// bin cannot be read.
static int pieceCross(double la0, double lo0, double la1, double lo1, double *s)
{
    const CoastLayout &layout = coastLayout();
    if (la0 == la1 && lo0 == lo1)
        return 0;
    if (binsInBox(std::min(la0, la1), std::min(lo0, lo1), std::max(la0, la1), std::max(lo0, lo1)) != 0)
        return 1;
    for (const BoxBin &bb : state.boxBins) {
        CoastBin *bin = bb.bin;
        const double x0 = (lo0 - bb.west) / layout.binDeg * BIN_UNITS;
        const double y0 = (la0 - bb.south) / layout.binDeg * BIN_UNITS;
        const double x1 = (lo1 - bb.west) / layout.binDeg * BIN_UNITS;
        const double y1 = (la1 - bb.south) / layout.binDeg * BIN_UNITS;
        const int g = bin->g;
        const int i0 = cellOf(std::min(x0, x1), g), i1 = cellOf(std::max(x0, x1), g);
        const int j0 = cellOf(std::min(y0, y1), g), j1 = cellOf(std::max(y0, y1), g);
        const double dx = x1 - x0, dy = y1 - y0;
        nextStamp(bin);
        for (int j = j0; j <= j1; j++)
            for (int i = i0; i <= i1; i++) {
                const int cell = j * g + i;
                for (uint32_t k = bin->cellStart[cell]; k < bin->cellStart[cell + 1]; k++) {
                    const int e = bin->cellEdge[k];
                    if (bin->stamp[e] == bin->stampNow)
                        continue;
                    bin->stamp[e] = bin->stampNow;
                    const EdgeEnds &w = bin->edge[e];
                    const double ax = w.ax, ay = w.ay, bx = w.bx, by = w.by;
                    const double at = segmentsMeet(x0, y0, dx, dy, ax, ay, bx, by);
                    if (at < *s)
                        *s = at;
                }
            }
    }
    return 0;
}

// Where along the segment from (x0, y0) by (dx, dy) (not both 0) it
// first meets the segment (ax, ay)-(bx, by): 0 to 1, or 2 when they do
// not meet.  Touching counts as meeting.
static double segmentsMeet(double x0, double y0, double dx, double dy, double ax, double ay,
                           double bx, double by)
{
    const double o1 = dx * (ay - y0) - dy * (ax - x0);
    const double o2 = dx * (by - y0) - dy * (bx - x0);
    if ((o1 > 0.0 && o2 > 0.0) || (o1 < 0.0 && o2 < 0.0))
        return 2.0;
    const double wx = bx - ax, wy = by - ay;
    const double o3 = wx * (y0 - ay) - wy * (x0 - ax);
    const double o4 = wx * (y0 + dy - ay) - wy * (x0 + dx - ax);
    if ((o3 > 0.0 && o4 > 0.0) || (o3 < 0.0 && o4 < 0.0))
        return 2.0;
    if (dx * wy - dy * wx != 0.0)
        return std::max(0.0, std::min(1.0, o3 / (o3 - o4)));
    if (o1 != 0.0 || o2 != 0.0)
        return 2.0; // parallel, apart
    // On one line: where the edge's ends project onto the segment.
    const double dd = dx * dx + dy * dy;
    const double ta = (dx * (ax - x0) + dy * (ay - y0)) / dd;
    const double tb = (dx * (bx - x0) + dy * (by - y0)) / dd;
    if (std::max(ta, tb) < 0.0 || std::min(ta, tb) > 1.0)
        return 2.0;
    return std::max(0.0, std::min(ta, tb));
}

// ---------------------------------------------------------------------
// Distances

// Squared distance from (px, py) to the segment (ax, ay)-(bx, by), and
// where along the segment (0 to 1) through *u.
static double pointSegment2(double px, double py, double ax, double ay, double bx, double by,
                            double *u)
{
    const double wx = bx - ax, wy = by - ay;
    const double ww = wx * wx + wy * wy;
    double t = 0.0;
    if (ww > 0.0)
        t = std::max(0.0, std::min(1.0, ((px - ax) * wx + (py - ay) * wy) / ww));
    const double ex = ax + t * wx - px, ey = ay + t * wy - py;
    *u = t;
    return ex * ex + ey * ey;
}

// Nearest approach between the piece from (la0, lo0) to (la1, lo1),
// degrees in one longitude frame (the two may be equal: a point), and
// the edges within maxMeters of it; updates *best where closer.
// Distances are taken in the equirectangular frame of the piece's middle
// latitude (relative error about tan(latitude) times the distance over
// 6371 km).  Returns 0, or 1 when a bin cannot be read.
static int pieceNear(double la0, double lo0, double la1, double lo1, double maxMeters,
                     Nearest *best)
{
    const CoastLayout &layout = coastLayout();
    const double midLat = (la0 + la1) / 2.0, midLon = (lo0 + lo1) / 2.0;
    const double kx = std::cos(midLat * M_PI / 180.0) * METERS_PER_DEGREE;
    const double ky = METERS_PER_DEGREE;
    const double padLat = maxMeters / ky;
    const double padLon = kx * 180.0 > maxMeters ? maxMeters / kx : 180.0;
    // The piece in meters about its middle.
    const double p0x = (lo0 - midLon) * kx, p0y = (la0 - midLat) * ky;
    const double p1x = (lo1 - midLon) * kx, p1y = (la1 - midLat) * ky;
    if (binsInBox(std::min(la0, la1) - padLat, std::min(lo0, lo1) - padLon,
                  std::max(la0, la1) + padLat, std::max(lo0, lo1) + padLon) != 0)
        return 1;
    const double unitsPerDeg = BIN_UNITS / layout.binDeg;
    const double toX = kx / unitsPerDeg, toY = ky / unitsPerDeg;
    for (const BoxBin &bb : state.boxBins) {
        CoastBin *bin = bb.bin;
        const double ox = (bb.west - midLon) * kx, oy = (bb.south - midLat) * ky;
        const int g = bin->g;
        const int i0 = cellOf((std::min(lo0, lo1) - padLon - bb.west) * unitsPerDeg, g);
        const int i1 = cellOf((std::max(lo0, lo1) + padLon - bb.west) * unitsPerDeg, g);
        const int j0 = cellOf((std::min(la0, la1) - padLat - bb.south) * unitsPerDeg, g);
        const int j1 = cellOf((std::max(la0, la1) + padLat - bb.south) * unitsPerDeg, g);
        nextStamp(bin);
        for (int j = j0; j <= j1; j++)
            for (int i = i0; i <= i1; i++) {
                const int cell = j * g + i;
                for (uint32_t k = bin->cellStart[cell]; k < bin->cellStart[cell + 1]; k++) {
                    const int e = bin->cellEdge[k];
                    if (bin->stamp[e] == bin->stampNow)
                        continue;
                    bin->stamp[e] = bin->stampNow;
                    const EdgeEnds &w = bin->edge[e];
                    const double ax = ox + w.ax * toX;
                    const double ay = oy + w.ay * toY;
                    const double bx = ox + w.bx * toX;
                    const double by = oy + w.by * toY;
                    double s = 0.0;
                    const double d2 = segmentsDistance2(p0x, p0y, p1x, p1y, ax, ay, bx, by, best->d2, &s);
                    if (d2 < best->d2) {
                        best->d2 = d2;
                        best->s = s;
                    }
                }
            }
    }
    return 0;
}

// Squared distance between the segments (p0x, p0y)-(p1x, p1y) and
// (ax, ay)-(bx, by), and where along the first (0 to 1) it is reached,
// through *s.  0 when they meet.  When they do not meet and their boxes
// lie so far apart that the distance is surely more than care2 (squared,
// same units), HUGE_VAL instead, *s left alone.
static double segmentsDistance2(double p0x, double p0y, double p1x, double p1y, double ax,
                                double ay, double bx, double by, double care2, double *s)
{
    const double dx = p1x - p0x, dy = p1y - p0y;
    if (dx != 0.0 || dy != 0.0) {
        const double at = segmentsMeet(p0x, p0y, dx, dy, ax, ay, bx, by);
        if (at <= 1.0) {
            *s = at;
            return 0.0;
        }
    }
    // Every distance below is from a point of one box to a point of the
    // other, computed to within far less than BOX_GAP_SLACK.
    const double gx = std::max({0.0, std::min(ax, bx) - std::max(p0x, p1x),
                                std::min(p0x, p1x) - std::max(ax, bx)});
    const double gy = std::max({0.0, std::min(ay, by) - std::max(p0y, p1y),
                                std::min(p0y, p1y) - std::max(ay, by)});
    const double gap = std::sqrt(gx * gx + gy * gy) - BOX_GAP_SLACK;
    if (gap > 0.0 && gap * gap > care2)
        return HUGE_VAL;
    double u = 0.0;
    double d2 = pointSegment2(p0x, p0y, ax, ay, bx, by, &u);
    *s = 0.0;
    double q = pointSegment2(p1x, p1y, ax, ay, bx, by, &u);
    if (q < d2) {
        d2 = q;
        *s = 1.0;
    }
    q = pointSegment2(ax, ay, p0x, p0y, p1x, p1y, &u);
    if (q < d2) {
        d2 = q;
        *s = u;
    }
    q = pointSegment2(bx, by, p0x, p0y, p1x, p1y, &u);
    if (q < d2) {
        d2 = q;
        *s = u;
    }
    return d2;
}

int coastPointDistance(double lat, double lon, double maxMeters, double *meters)
{
    if (cleanPosition(&lat, &lon) != 0)
        return 1;
    *meters = HUGE_VAL;
    if (!(maxMeters > 0.0))
        return 0;
    maxMeters = std::min(maxMeters, MAX_SEARCH_METERS);
    if (quietLeg(lat, lon, lat, lon, maxMeters))
        return 0;
    Nearest best = {maxMeters * maxMeters, 0.0};
    if (pieceNear(lat, lon, lat, lon, maxMeters, &best) != 0)
        return 1;
    if (best.d2 < maxMeters * maxMeters)
        *meters = std::sqrt(best.d2);
    return 0;
}

int coastLegDistance(double lat1, double lon1, double lat2, double lon2, double maxMeters,
                     double *meters, double *atLat, double *atLon)
{
    if (cleanPosition(&lat1, &lon1) != 0 || cleanPosition(&lat2, &lon2) != 0)
        return 1;
    *meters = HUGE_VAL;
    if (!(maxMeters > 0.0))
        return 0;
    maxMeters = std::min(maxMeters, MAX_SEARCH_METERS);
    if (quietLeg(lat1, lon1, lat2, lon2, maxMeters))
        return 0;
    Leg leg;
    legOf(lat1, lon1, lat2, lon2, &leg);
    Nearest best = {maxMeters * maxMeters, 0.0};
    double bestLat = lat1, bestLon = lon1;
    double t = 0.0, la0 = lat1, lo0 = lon1;
    do {
        const double t1 = nextPieceEnd(&leg, t, la0);
        double la1 = lat2, lo1 = lon2;
        if (t1 < leg.theta)
            legPoint(&leg, t1, &la1, &lo1);
        lo1 -= 360.0 * std::round((lo1 - lo0) / 360.0);
        const double before = best.d2;
        if (pieceNear(la0, lo0, la1, lo1, maxMeters, &best) != 0)
            return 1;
        if (best.d2 < before) {
            bestLat = la0 + best.s * (la1 - la0);
            bestLon = lo0 + best.s * (lo1 - lo0);
        }
        if (best.d2 == 0.0)
            break;
        t = t1;
        la0 = la1;
        lo0 = lo1;
    } while (t < leg.theta);
    if (best.d2 < maxMeters * maxMeters) {
        *meters = std::sqrt(best.d2);
        *atLat = bestLat;
        *atLon = normalLon(bestLon);
    }
    return 0;
}

// ---------------------------------------------------------------------
// Polylines

// Cuts the segment (x0, y0)-(x1, y1) to the box (Liang and Barsky).
// Returns 1 when something is left (the ends moved in place), else 0.
static int clipEdge(double *x0, double *y0, double *x1, double *y1, double west, double south,
                    double east, double north)
{
    const double dx = *x1 - *x0, dy = *y1 - *y0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {*x0 - west, east - *x0, *y0 - south, north - *y0};
    double u0 = 0.0, u1 = 1.0;
    for (int k = 0; k < 4; k++) {
        if (p[k] == 0.0) {
            if (q[k] < 0.0)
                return 0;
        } else {
            const double r = q[k] / p[k];
            if (p[k] < 0.0)
                u0 = std::max(u0, r);
            else
                u1 = std::min(u1, r);
        }
    }
    if (u0 > u1)
        return 0;
    const double ax = *x0, ay = *y0;
    *x0 = ax + u0 * dx;
    *y0 = ay + u0 * dy;
    *x1 = ax + u1 * dx;
    *y1 = ay + u1 * dy;
    return 1;
}

int coastShorelines(double south, double west, double north, double east,
                    std::vector<CoastLine> *lines)
{
    const CoastLayout &layout = coastLayout();
    lines->clear();
    if (coastUsable() != 0)
        return 1;
    if (!std::isfinite(south) || !std::isfinite(west) || !std::isfinite(north) ||
        !std::isfinite(east) || south > north || std::fabs(west) > 720.0 ||
        std::fabs(east) > 720.0)
        return coastFailQuestion("not a box");
    south = std::max(-90.0, south);
    north = std::min(90.0, north);
    if (east < west)
        east += 360.0;
    east = std::min(east, west + 360.0);
    if (binsInBox(south, west, north, east) != 0)
        return 1;
    const double k = layout.binDeg / BIN_UNITS;
    for (const BoxBin &bb : state.boxBins) {
        const CoastBin *bin = bb.bin;
        bool open = false; // the last polyline ends where this edge starts
        for (uint32_t e = 0; e < bin->nEdges; e++) {
            const EdgeEnds &w = bin->edge[e];
            const double sx = bb.west + w.ax * k, sy = bb.south + w.ay * k;
            const double ex = bb.west + w.bx * k, ey = bb.south + w.by * k;
            double x0 = sx, y0 = sy, x1 = ex, y1 = ey;
            if (!clipEdge(&x0, &y0, &x1, &y1, west, south, east, north)) {
                open = false;
                continue;
            }
            if (!open || bin->polyStart[e] || x0 != sx || y0 != sy)
                lines->push_back({bin->elev[e], {y0}, {x0}});
            lines->back().lat.push_back(y1);
            lines->back().lon.push_back(x1);
            open = x1 == ex && y1 == ey;
        }
    }
    return 0;
}
