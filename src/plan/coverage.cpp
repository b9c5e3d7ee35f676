// coverage.cpp - the swath model and the coverage raster of a survey.
#include "plan/coverage.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "sys/messages.hpp"

// Measures how far the swaths of a survey's runs cover the sea inside an area. swathSetModel
// stores the run's swath model, which every other function reads; an angle of 0 turns the whole
// measure off. coverageMeasure lays a raster over the outer ring's box in gnomonic plane meters,
// marks the cells at sea, marks those under each leg's strip, builds one footprint ring per run
// and finds the largest uncovered patch. coverageKeep stores the figures and footprints of the
// plan made, for coverageFigures, coverageFootprints, coveragePrintLine and coverageWarnShort,
// until coverageReset clears them.
static SwathModel model;                  // the run's swath, angle 0: none
static CoverageFigures kept;              // the coverage of the plan made
static std::vector<Footprint> keptPrints; // and its footprints

void swathSetModel(const SwathModel &m)
{
    model = m;
    // Without a depth source or a positive sample spacing no swath can be worked out, so the angle
    // is zeroed and swathActive reports 0; the negated test also catches a NaN spacing.
    if (model.depthAt == nullptr || !(model.sampleMeters > 0.0))
        model.angle = 0.0;
}

int swathActive(void)
{
    return model.angle > 0.0;
}

const SwathModel &swathModel(void)
{
    return model;
}

double swathAltitude(double depth)
{
    // In yoyo mode the altitude is the depth below yoyoMaxDepth, but never less than
    // yoyoMinAltitude: depth 80 m, yoyoMaxDepth 50 m and yoyoMinAltitude 40 m give 40 m, not 30 m.
    if (model.yoyo)
        return std::max(model.yoyoMinAltitude, depth - model.yoyoMaxDepth);
    return depth - model.wayPointDepth;
}

double swathHalfWidth(double lat, double lon)
{
    double depth = 0.0;
    // A failed depth lookup or a non-finite depth gives no swath here rather than an error.
    if (!swathActive() || model.depthAt(lat, lon, &depth) != 0 || !std::isfinite(depth))
        return 0.0;
    const double altitude = swathAltitude(depth);
    // The negated test also rejects a NaN altitude, and a vehicle at or below the floor gets no
    // swath.
    if (!(altitude > 0.0))
        return 0.0;
    // angle is the full opening in degrees, so half of it in radians is angle·π/360: altitude 20 m
    // and angle 90° give 20·tan 45° = 20 m on each side.
    return altitude * tan(model.angle * M_PI / 360.0);
}

// The raster of one measure: cells over the outer ring's box, row 0 at
// the south, column 0 at the west.
enum { CELL_OFF = 0, CELL_SEA = 1, CELL_COVERED = 2 };
// state holds one CELL_* value per cell, indexed r·cols + c.
struct Raster {
    double x0, y0;  // south-west corner, plane meters
    double cell;    // side, meters
    int rows, cols;
    std::vector<unsigned char> state;
};

// The sorted crossings of row y with the edges of rings.
static void rowCrossings(const std::vector<std::vector<double>> &X, const std::vector<std::vector<double>> &Y, double y,
                         std::vector<double> *out)
{
    out->clear();
    for (size_t r = 0; r < X.size(); r++) {
        const size_t n = X[r].size();
        // j trails i as the previous vertex and starts at the last one, so each ring's closing
        // edge is included. The half-open test counts a vertex lying exactly on y once and skips
        // horizontal edges.
        for (size_t i = 0, j = n - 1; i < n; j = i++) {
            if ((Y[r][i] > y) != (Y[r][j] > y))
                out->push_back(X[r][j] + (y - Y[r][j]) * (X[r][i] - X[r][j]) / (Y[r][i] - Y[r][j]));
        }
    }
    // Sorted so that the number of crossings west of a point gives its even-odd parity in
    // seaCells.
    std::sort(out->begin(), out->end());
}

// Marks the cells at sea: inside the area (even-odd over its rings),
// outside the band and the widened no-go zones, where the grid has a
// depth.
static void seaCells(const CoverageWater &w, Raster *g)
{
    const std::vector<std::vector<double>> &X = *w.areaX, &Y = *w.areaY;
    double x1 = -HUGE_VAL, y1 = -HUGE_VAL;
    g->x0 = HUGE_VAL;
    g->y0 = HUGE_VAL;
    for (size_t i = 0; i < X[0].size(); i++) {
        g->x0 = std::min(g->x0, X[0][i]);
        g->y0 = std::min(g->y0, Y[0][i]);
        x1 = std::max(x1, X[0][i]);
        y1 = std::max(y1, Y[0][i]);
    }
    // The side is chosen so the box holds about COVERAGE_CELLS square cells; the 0.01 m floor
    // keeps a flat or empty box from giving a zero side and a division by zero.
    g->cell = std::max(sqrt((x1 - g->x0) * (y1 - g->y0) / COVERAGE_CELLS), 0.01);
    g->cols = std::max(1, static_cast<int>(ceil((x1 - g->x0) / g->cell)));
    g->rows = std::max(1, static_cast<int>(ceil((y1 - g->y0) / g->cell)));
    g->state.assign(static_cast<size_t>(g->rows) * g->cols, CELL_OFF);
    std::vector<double> area, band, zone;
    const std::vector<std::vector<double>> none;
    const std::vector<std::vector<double>> &ZX = w.zoneX != nullptr ? *w.zoneX : none;
    const std::vector<std::vector<double>> &ZY = w.zoneY != nullptr ? *w.zoneY : none;
    for (int r = 0; r < g->rows; r++) {
        // Rows and columns are tested at the cell centres.
        const double y = g->y0 + (r + 0.5) * g->cell;
        rowCrossings(X, Y, y, &area);
        rowCrossings(*w.bandX, *w.bandY, y, &band);
        rowCrossings(ZX, ZY, y, &zone);
        size_t a = 0, b = 0, z = 0;
        size_t spanA = SIZE_MAX, spanB = SIZE_MAX; // the run of cells between the same crossings
        int spanDry = 0;
        for (int c = 0; c < g->cols; c++) {
            const double x = g->x0 + (c + 0.5) * g->cell;
            // x only grows along the row, so each index only moves forward and ends as the count
            // of crossings west of x.
            while (a < area.size() && area[a] < x)
                a++;
            while (b < band.size() && band[b] < x)
                b++;
            while (z < zone.size() && zone[z] < x)
                z++;
            if (a % 2 == 0 || b % 2 == 1 || z % 2 == 1) // west of x: even outside the area, odd inside the band or a zone
                continue;
            // dryAt is called once per run of cells between the same area and band crossings, and
            // its answer stands for every cell of that run. Zone crossings are not part of the
            // key.
            if (a != spanA || b != spanB) {
                spanA = a;
                spanB = b;
                spanDry = w.dryAt != nullptr && w.dryAt(gnomonicInverse(*w.plane, x, y));
            }
            if (spanDry)
                continue;
            double lat = 0.0, lon = 0.0, depth = 0.0;
            vectorLatLon(gnomonicInverse(*w.plane, x, y), &lat, &lon);
            // A cell counts as sea only where the grid gives a finite depth.
            if (model.depthAt(lat, lon, &depth) == 0 && std::isfinite(depth))
                g->state[static_cast<size_t>(r) * g->cols + c] = CELL_SEA;
        }
    }
}

// The samples of one leg in the plane from (ax, ay) to (bx, by): along
// positions and half-widths, at both ends and every sampleMeters.
static void legSamples(const CoverageWater &w, double ax, double ay, double bx, double by, std::vector<double> *s,
                       std::vector<double> *half)
{
    const double length = hypot(bx - ax, by - ay);
    // At least one step, so s holds at least two samples: a 250 m leg at sampleMeters 100 gives 3
    // steps, samples at 0, 83.3, 166.7 and 250 m.
    const int steps = std::max(1, static_cast<int>(ceil(length / model.sampleMeters)));
    s->clear();
    half->clear();
    for (int i = 0; i <= steps; i++) {
        const double t = static_cast<double>(i) / steps;
        double lat = 0.0, lon = 0.0;
        vectorLatLon(gnomonicInverse(*w.plane, ax + t * (bx - ax), ay + t * (by - ay)), &lat, &lon);
        s->push_back(t * length);
        half->push_back(swathHalfWidth(lat, lon));
    }
}

// Marks the cells whose centres lie within the strip of one leg.
static void coverLeg(Raster *g, double ax, double ay, double bx, double by, const std::vector<double> &s,
                     const std::vector<double> &half)
{
    // The last sample sits at t = 1, so its along position is the leg's length.
    const double length = s.back();
    if (!(length > 0.0))
        return;
    const double ux = (bx - ax) / length, uy = (by - ay) / length;
    // Only cells within the widest half-width of the leg's box are visited, clamped to the raster.
    const double widest = *std::max_element(half.begin(), half.end());
    if (!(widest > 0.0))
        return;
    const int c0 = std::max(0, static_cast<int>(floor((std::min(ax, bx) - widest - g->x0) / g->cell)));
    const int c1 = std::min(g->cols - 1, static_cast<int>(floor((std::max(ax, bx) + widest - g->x0) / g->cell)));
    const int r0 = std::max(0, static_cast<int>(floor((std::min(ay, by) - widest - g->y0) / g->cell)));
    const int r1 = std::min(g->rows - 1, static_cast<int>(floor((std::max(ay, by) + widest - g->y0) / g->cell)));
    for (int r = r0; r <= r1; r++) {
        const double y = g->y0 + (r + 0.5) * g->cell - ay;
        for (int c = c0; c <= c1; c++) {
            unsigned char &cell = g->state[static_cast<size_t>(r) * g->cols + c];
            // Only sea cells can become covered, so cells outside the area stay out of both
            // counts.
            if (cell != CELL_SEA)
                continue;
            const double x = g->x0 + (c + 0.5) * g->cell - ax;
            // along is the projection onto the leg's direction; cells beyond either end are
            // skipped, so each strip ends flat at the leg's ends.
            const double along = x * ux + y * uy;
            if (along < 0.0 || along > length)
                continue;
            // upper_bound gives the first sample past along, and one less is the segment's start.
            // The cap at size−2 keeps along == length on the last segment.
            const size_t i = std::min(s.size() - 2, static_cast<size_t>(std::upper_bound(s.begin(), s.end(), along) -
                                                                         s.begin()) - 1);
            const double t = (along - s[i]) / (s[i + 1] - s[i]);
            const double w = half[i] + t * (half[i + 1] - half[i]);
            // The cross product is the cell centre's perpendicular distance from the leg, compared
            // with the interpolated half-width.
            if (fabs(x * uy - y * ux) <= w)
                cell = CELL_COVERED;
        }
    }
}

// The outline of a run's strips, as one ring: its left side forward, its
// right side back.
static void addFootprint(const CoverageWater &w, const std::vector<double> &lx, const std::vector<double> &ly,
                         const std::vector<double> &rx, const std::vector<double> &ry,
                         std::vector<Footprint> *prints)
{
    Footprint f;
    auto add = [&](double x, double y) {
        double lat = 0.0, lon = 0.0;
        vectorLatLon(gnomonicInverse(*w.plane, x, y), &lat, &lon);
        f.lat.push_back(lat);
        f.lon.push_back(lon);
    };
    for (size_t i = 0; i < lx.size(); i++)
        add(lx[i], ly[i]);
    // The right side is walked backwards so the two sides form one ring around the strip.
    for (size_t i = rx.size(); i-- > 0;)
        add(rx[i], ry[i]);
    // The ring is closed by repeating its first vertex.
    if (!f.lat.empty()) {
        f.lat.push_back(f.lat.front());
        f.lon.push_back(f.lon.front());
    }
    prints->push_back(f);
}

// The largest 4-connected patch of uncovered cells at sea.
static void largestGap(const CoverageWater &w, Raster *g, CoverageFigures *out)
{
    // The flood fill uses an explicit stack, so a large patch cannot overflow the call stack.
    std::vector<int> seen(g->state.size(), 0);
    std::vector<size_t> stack, patch;
    size_t best = 0;
    for (size_t start = 0; start < g->state.size(); start++) {
        if (g->state[start] != CELL_SEA || seen[start])
            continue;
        patch.clear();
        stack.assign(1, start);
        seen[start] = 1;
        double sx = 0.0, sy = 0.0;
        while (!stack.empty()) {
            const size_t i = stack.back();
            stack.pop_back();
            patch.push_back(i);
            const int r = static_cast<int>(i / g->cols), c = static_cast<int>(i % g->cols);
            sx += c;
            sy += r;
            const int nr[4] = {r - 1, r + 1, r, r}, nc[4] = {c, c, c - 1, c + 1};
            for (int k = 0; k < 4; k++) {
                if (nr[k] < 0 || nr[k] >= g->rows || nc[k] < 0 || nc[k] >= g->cols)
                    continue;
                const size_t j = static_cast<size_t>(nr[k]) * g->cols + nc[k];
                if (g->state[j] == CELL_SEA && !seen[j]) {
                    seen[j] = 1;
                    stack.push_back(j);
                }
            }
        }
        // On a tie in size the patch found first in row-major order is kept.
        if (patch.size() <= best)
            continue;
        best = patch.size();
        const double cx = sx / patch.size(), cy = sy / patch.size();
        // The reported point is the patch cell nearest the patch's centroid. So it lies in the
        // patch even when the patch is concave and the centroid falls outside it.
        size_t nearest = patch[0];
        double d = HUGE_VAL;
        for (const size_t i : patch) {
            const double dx = static_cast<double>(i % g->cols) - cx, dy = static_cast<double>(i / g->cols) - cy;
            if (dx * dx + dy * dy < d) {
                d = dx * dx + dy * dy;
                nearest = i;
            }
        }
        out->gapX = g->x0 + (static_cast<double>(nearest % g->cols) + 0.5) * g->cell;
        out->gapY = g->y0 + (static_cast<double>(nearest / g->cols) + 0.5) * g->cell;
    }
    out->gap = best > 0;
    // The gap's area is its cell count times the cell's area; with no gap, best is 0 and so is the
    // area.
    out->gapSquareMeters = static_cast<double>(best) * g->cell * g->cell;
    if (out->gap)
        vectorLatLon(gnomonicInverse(*w.plane, out->gapX, out->gapY), &out->gapLat, &out->gapLon);
}

void coverageMeasure(const CoverageWater &water, const std::vector<std::vector<Vec3>> &runs, CoverageFigures *out,
                     std::vector<Footprint> *footprints)
{
    *out = CoverageFigures();
    out->angle = model.angle;
    out->overlap = model.overlap;
    if (footprints != nullptr)
        footprints->clear();
    // When inactive, or when the outer ring has fewer than 3 vertices, measured stays 0, but the
    // angle and overlap are still reported.
    if (!swathActive() || water.areaX->empty() || (*water.areaX)[0].size() < 3)
        return;
    Raster g;
    seaCells(water, &g);
    std::vector<double> s, half, lx, ly, rx, ry;
    for (const std::vector<Vec3> &run : runs) {
        lx.clear();
        ly.clear();
        rx.clear();
        ry.clear();
        for (size_t i = 0; i + 1 < run.size(); i++) {
            double ax = 0.0, ay = 0.0, bx = 0.0, by = 0.0;
            // A leg whose end does not project onto the plane adds neither coverage nor footprint
            // points.
            if (gnomonicForward(*water.plane, run[i], &ax, &ay) != 0 ||
                gnomonicForward(*water.plane, run[i + 1], &bx, &by) != 0)
                continue;
            legSamples(water, ax, ay, bx, by, &s, &half);
            coverLeg(&g, ax, ay, bx, by, s, half);
            const double length = s.back();
            if (!(length > 0.0))
                continue;
            // The unit normal to the right of travel; the left side is the centre minus it, the
            // right side the centre plus it.
            const double nx = (by - ay) / length, ny = -(bx - ax) / length; // to the right
            for (size_t k = 0; k < s.size(); k++) {
                const double t = s[k] / length;
                const double x = ax + t * (bx - ax), y = ay + t * (by - ay);
                lx.push_back(x - nx * half[k]);
                ly.push_back(y - ny * half[k]);
                rx.push_back(x + nx * half[k]);
                ry.push_back(y + ny * half[k]);
            }
        }
        // One footprint per run. The sides of all its legs are concatenated, so a shared leg end
        // appears twice.
        if (footprints != nullptr && !lx.empty())
            addFootprint(water, lx, ly, rx, ry, footprints);
    }
    long sea = 0, covered = 0;
    for (const unsigned char c : g.state) {
        // Sea counts covered cells too, since covering only ever turns sea cells into covered
        // ones.
        sea += c != CELL_OFF;
        covered += c == CELL_COVERED;
    }
    out->measured = 1;
    out->seaSquareMeters = static_cast<double>(sea) * g.cell * g.cell;
    // With no cell at sea the share is taken as 1, full coverage.
    out->share = sea > 0 ? static_cast<double>(covered) / static_cast<double>(sea) : 1.0;
    largestGap(water, &g, out);
}

void coverageKeep(const CoverageFigures &f, const std::vector<Footprint> &footprints)
{
    kept = f;
    keptPrints = footprints;
}

const CoverageFigures &coverageFigures(void)
{
    return kept;
}

const std::vector<Footprint> &coverageFootprints(void)
{
    return keptPrints;
}

void coveragePrintLine(void)
{
    // Prints nothing until a measured result has been kept.
    if (!kept.measured)
        return;
    printf("Coverage: %.1f %% of %.3f km² at sea (swath %g°, overlap %.1f %%): spacing %.1f–%.1f m over %d line%s",
           kept.share * 100.0, kept.seaSquareMeters / 1e6, kept.angle, kept.overlap, kept.spacingLo, kept.spacingHi,
           kept.lines, kept.lines == 1 ? "" : "s");
    if (kept.gap)
        printf("; the largest gap %.3f km² at %.4f %.4f\n", kept.gapSquareMeters / 1e6, kept.gapLat, kept.gapLon);
    else
        printf("; no gap\n");
}

void coverageWarnShort(void)
{
    // Warns only when a measured share falls below COVERAGE_LEAST. A position is attached only
    // when a gap exists.
    if (!kept.measured || kept.share >= COVERAGE_LEAST)
        return;
    WarnFacts facts = measureFacts("SWATH_GAPS", kept.share * 100.0, COVERAGE_LEAST * 100.0);
    facts.lat = kept.gapLat;
    facts.lon = kept.gapLon;
    facts.hasPosition = kept.gap;
    warn(facts, "the swaths cover %.1f %% of the area at sea: the largest gap %.3f km² at %.4f %.4f\n",
         kept.share * 100.0, kept.gapSquareMeters / 1e6, kept.gapLat, kept.gapLon);
}

void coverageReset(void)
{
    // Returns the model to its default-constructed state along with the kept figures and
    // footprints.
    model = SwathModel();
    kept = CoverageFigures();
    keptPrints.clear();
}
