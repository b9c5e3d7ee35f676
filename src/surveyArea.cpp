// surveyArea.cpp - survey lines laid out over an area, as great circles,
// off the coast, ordered part by part, with transits through the water
// between them (waterPath) and every node of the plan.
#include "surveyArea.hpp"

#include "geosLib.hpp"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <numeric>

#include "calcs.hpp"
#include "coastline.hpp"
#include "gnomonic.hpp"
#include "lurov.hpp"
#include "routeViews.hpp"
#include "waterPath.hpp"
#include "wptList.hpp"

// Two consecutive vertices closer than this, meters, are one vertex.
static const double SAME_VERTEX_METERS = 0.05;

// Added to the shore band, meters: the band's polygon (waterPath) lies
// this much beyond --shoreMeters, so that no segment comes closer than
// the band, and less than 1 m beyond it.
static const double BAND_MARGIN = 0.25;

// The holes are widened by this much for transits, run-ins and the
// launch leg, meters, so that no point of them lies in a hole.
static const double HOLE_MARGIN = 0.5;

// The outline is grown by the run-in and this much for transits, meters:
// a transit lies inside the outline grown by the run-in, and less than
// 1 m beyond it.
static const double FENCE_MARGIN = 0.5;

// A segment end whose position as written (4 decimals) would lie in the
// band or a widened hole moves along its line, away from it, in steps of
// this many meters, and at most FIT_MOST of them.
static const double FIT_STEP = 0.25;
static const int FIT_MOST = 120;

// A segment end cut by a hole or the band moves this far off the edge
// that cuts it, meters, so that a leg leaving it does not touch it.
static const double FIT_OFF = 0.05;

// A run-in that its end as written would take into the band or a hole is
// shortened in steps of this many meters.
static const double RUN_IN_STEP = 0.5;

// The water's extent across the lines is found to within this many
// meters where the outline's outermost vertex lies in the band or on
// land.
static const double EXTENT_RESOLUTION = 0.05;

// A width of water within this many meters of a whole number of
// spacings counts as that number: the outline's own digits are no finer.
static const double WIDTH_SLACK = 0.001;

// A transit that has to leave the area may go up to a quarter of the
// area's size, at most this many meters, beyond the run-in and 2 km.
static const double OUTSIDE_MOST = 20000.0;

// Warnings that list transits name at most this many.
static const int WARN_LIST_MOST = 10;

// Sample points of the coverage estimate, about.
static const double COVERAGE_SAMPLES = 40000.0;

// One segment of a survey line.
struct Segment {
    int line;      // its line, counted from the side of the outline's first vertex
    double wLo;    // along-line extent in the plane, meters: lower end
    double wHi;    //   and upper end
    Vec3 a;        // end at wLo, unit vector
    Vec3 b;        // end at wHi
    Vec3 ra;       // end at wLo with the run-in
    Vec3 rb;       // end at wHi with the run-in
    double meters; // length from a to b
    int part;      // the part of the area it lies in
};

// The lines of one heading and spacing.
struct Family {
    double heading;  // degrees
    double spacing;  // meters
    double sigma0;   // across position of line 0, meters of arc from the centre
    double step;     // across step from one line to the next: +spacing or -spacing
    double sigmaLast; // across position of the last line, meters of arc
    int lines;       // number of lines
    long segments;   // segments after clipping, before short ones are dropped
    long dropped;    // of them, shorter than the length kept
    std::vector<Segment> kept;
};

// A transit from one segment to the next, as routed.
struct Transit {
    std::vector<Vec3> turns; // turning points in order
    double meters;           // length, meters
    int leaves;              // 0: inside the area's water; 1: through water outside it; 2: straight, across
};

// One node of a layout, in travel order.
struct PlanNode {
    Vec3 at;
    char kind; // KIND_WAYPOINT, KIND_TRANSIT or KIND_INSERTED
};

// A whole layout: main lines, cross lines, the order, the transits and
// the nodes.
struct Plan {
    Family main;
    Family crossing;
    std::vector<Vec3> route;      // segment ends in travel order: entry and exit of each
    std::vector<Transit> transits; // transits[i] from route[2i + 1] to route[2i + 2]
    double lineMeters;            // length of the segments flown, run-in included
    double transitMeters;         // length of the transits
    int launchClear;              // 1: the launch point and leg keep clear
    Vec3 launch;                  // the launch point
    std::vector<PlanNode> nodes;  // every node, split legs included
    long long tenths;             // mission time as the .csv prints it, tenths of a second
};

static std::vector<AreaRing> outline;           // rings as set, ring 0 the outer one
static std::vector<std::vector<Vec3>> ringVec;  // their distinct vertices as unit vectors
static std::vector<std::vector<double>> ringX;  // and in the plane: east, meters
static std::vector<std::vector<double>> ringY;  //   north, meters
static std::vector<std::vector<double>> shoreX; // the shore band's rings in the plane: east, meters
static std::vector<std::vector<double>> shoreY; //   north, meters
static Gnomonic plane;                          // the plane at the area's centre
static SurveySettings set;                      // the settings of the layout
static int coastUsable = 0;                     // 1: clip by the shoreline data
static int coastFailed = 0;                     // 1: a shoreline query failed during the layout
static Plan chosen;                             // the layout made
static std::string headingHow;                  // how its heading was chosen
static double areaSquareMeters = 0.0;           // the area, holes taken out
static double coveredShare = 0.0;               // coverage, 0 to 1
static std::vector<AreaPoint> points;           // every node in travel order
static int distinctVertices = 0;                // of the outer ring

static int prepareOutline(std::string *why);
static int checkRings(std::string *why);
static int buildWater(std::string *why);
static void layoutPlan(double heading, Plan *p);
static void layoutFamily(double heading, double spacing, double keepMeters, Family *f);
static void routePlan(Plan *p, int routed);
static long countSegments(double heading, double spacing);
static void familyFrame(double heading, double spacing, Family *f, std::vector<std::vector<double>> *v,
                        std::vector<std::vector<double>> *w);
static void findParts(Family *f);
static Vec3 chooseStart(const Family &f, Plan *p);
static void orderFamily(Family *f, Vec3 from, Plan *p);
static void printPlanWarnings(const Plan &p);
static double segmentDistance(Vec3 p, const Segment &s);
static double coverage(const Plan &p);
static int insideArea(double x, double y);
static std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

void surveyAreaSetOutline(const std::vector<AreaRing> &rings)
{
    outline = rings;
    for (AreaRing &r : outline) // a ring closed in its file (KML, GeoJSON) keeps its first vertex once
        while (r.lat.size() > 1 && r.lat.back() == r.lat.front() && r.lon.back() == r.lon.front()) {
            r.lat.pop_back();
            r.lon.pop_back();
        }
}

const std::vector<AreaRing> &surveyAreaRings(void)
{
    return outline;
}

const std::vector<AreaPoint> &surveyAreaPoints(void)
{
    return points;
}

void surveyAreaReset(void)
{
    outline.clear();
    ringVec.clear();
    ringX.clear();
    ringY.clear();
    shoreX.clear();
    shoreY.clear();
    chosen = Plan();
    headingHow.clear();
    points.clear();
    coastUsable = 0;
    coastFailed = 0;
    areaSquareMeters = 0.0;
    coveredShare = 0.0;
    distinctVertices = 0;
    waterReset();
}

// The heading as the lines are laid: 0 to 180, a heading and its
// opposite alike.
static double lineAxis(double heading)
{
    const double h = fmod(heading, 180.0);
    return h < 0.0 ? h + 180.0 : h;
}

int surveyAreaLayout(const SurveySettings &settings, std::string *why)
{
    set = settings;
    if (prepareOutline(why) != 0 || checkRings(why) != 0)
        return 1;

    coastUsable = coastOpen(set.coastPath) == 0;
    if (!coastUsable)
        printf("*** WARNING: shoreline not read, the survey lines are not clipped by land: %s\n", coastError());

    // Refuse a spacing far too small before laying out any line.
    const bool automatic = set.lineHeading < 0.0;
    long fewest = -1;
    for (int h = 0; h < (automatic ? 180 : 1); h++) {
        const double heading = automatic ? h : lineAxis(set.lineHeading);
        long n = countSegments(heading, set.lineSpacing);
        if (set.crossSpacing > 0.0)
            n += countSegments(heading + 90.0, set.crossSpacing);
        if (fewest < 0 || n < fewest)
            fewest = n;
    }
    if (fewest > SURVEY_MAX_SEGMENTS) {
        *why = format("a line spacing of %g m would give %ld segments, more than %ld", set.lineSpacing, fewest,
                      SURVEY_MAX_SEGMENTS);
        return 1;
    }
    if (buildWater(why) != 0)
        return 1;

    if (!automatic) {
        layoutPlan(lineAxis(set.lineHeading), &chosen);
        routePlan(&chosen, 1);
        chosen.main.heading = set.lineHeading;
        headingHow = "given";
    } else {
        // Every whole degree is laid out with straight transits, which
        // bound its mission time from below; the transits are then routed
        // for the headings in the order of their bounds until no bound
        // left can beat the best time (ties to the smaller heading).
        std::vector<Plan> plans(180);
        std::vector<int> order;
        for (int h = 0; h < 180; h++) {
            if (countSegments(h, set.lineSpacing) > SURVEY_MAX_SEGMENTS)
                continue;
            layoutPlan(h, &plans[static_cast<size_t>(h)]);
            routePlan(&plans[static_cast<size_t>(h)], 0);
            if (!plans[static_cast<size_t>(h)].route.empty())
                order.push_back(h);
        }
        std::sort(order.begin(), order.end(), [&](int x, int y) {
            const long long tx = plans[static_cast<size_t>(x)].tenths, ty = plans[static_cast<size_t>(y)].tenths;
            return tx != ty ? tx < ty : x < y;
        });
        int best = -1;
        int tied = 0;
        for (const int h : order) {
            Plan &p = plans[static_cast<size_t>(h)];
            if (best >= 0 && p.tenths > plans[static_cast<size_t>(best)].tenths)
                break;
            routePlan(&p, 1);
            if (best < 0 || p.tenths < plans[static_cast<size_t>(best)].tenths) {
                best = h;
                tied = 0;
            } else if (p.tenths == plans[static_cast<size_t>(best)].tenths) {
                tied = 1;
                best = std::min(best, h);
            }
        }
        if (best >= 0) {
            chosen = plans[static_cast<size_t>(best)];
        } else {
            layoutPlan(0, &chosen);
            routePlan(&chosen, 1);
        }
        headingHow = tied ? "automatic: shortest mission time, then smallest heading" : "automatic: shortest mission time";
    }
    if (coastFailed)
        printf("*** WARNING: the shoreline data could not be read everywhere: some survey lines may reach land: %s\n",
               coastError());

    if (chosen.main.kept.empty() && chosen.crossing.kept.empty()) {
        *why = format("nothing to survey: no segment of at least %g m lies inside the area at sea and at least %g m "
                      "off the shore", set.lineSpacing, set.shoreMeters);
        return 1;
    }
    printPlanWarnings(chosen);
    for (const PlanNode &n : chosen.nodes) {
        AreaPoint pt;
        vectorLatLon(n.at, &pt.lat, &pt.lon);
        pt.kind = n.kind;
        points.push_back(pt);
    }
    coveredShare = coverage(chosen);
    return 0;
}

void surveyAreaPrintSummary(void)
{
    const Family &m = chosen.main;
    const int holes = static_cast<int>(outline.size()) - 1;
    printf("Survey area: %.3f square km, outline of %d vertices and %d hole%s\n", areaSquareMeters / 1e6,
           distinctVertices, holes, holes == 1 ? "" : "s");
    printf("Line heading: %g degrees (%s)\n", m.heading, headingHow.c_str());
    printf("Line spacing: %g m\n", m.spacing);
    printf("Survey lines: %d lines, %ld segments, %ld dropped as shorter than %g m\n", m.lines, m.segments,
           m.dropped, m.spacing);
    if (set.crossSpacing > 0.0) {
        const Family &c = chosen.crossing;
        printf("Cross lines: %d lines %g m apart at %g degrees, %ld segments, %ld dropped as shorter than %g m\n",
               c.lines, c.spacing, c.heading, c.segments, c.dropped, set.lineSpacing);
    }
    printf("Coverage: %.1f %% of the area outside the shore band lies within %g m of a line\n",
           coveredShare * 100.0, m.spacing / 2.0);
    printf("Length: survey lines %.1f m, transits %.1f m\n", chosen.lineMeters, chosen.transitMeters);
    int round = 0;
    for (const Transit &t : chosen.transits)
        round += !t.turns.empty();
    printf("Transits: %zu, %.1f km; %d go%s round land, holes or zones\n", chosen.transits.size(),
           chosen.transitMeters / 1000.0, round, round == 1 ? "es" : "");
}

// Drops repeated vertices (and a closing one), finds the centre, refuses
// an outer ring of fewer than 3 distinct vertices or an area too wide,
// and projects every ring.  Returns 0, or 1 with *why.
static int prepareOutline(std::string *why)
{
    ringVec.clear();
    for (const AreaRing &r : outline) {
        std::vector<Vec3> v;
        for (size_t i = 0; i < r.lat.size(); i++) {
            const Vec3 p = unitVector(r.lat[i], r.lon[i]);
            if (!v.empty() && arcMeters(v.back(), p) < SAME_VERTEX_METERS)
                continue;
            v.push_back(p);
        }
        while (v.size() > 1 && arcMeters(v.back(), v.front()) < SAME_VERTEX_METERS)
            v.pop_back();
        ringVec.push_back(v);
    }
    distinctVertices = ringVec.empty() ? 0 : static_cast<int>(ringVec[0].size());
    if (distinctVertices < 3) {
        *why = "fewer than 3 distinct vertices";
        return 1;
    }
    const std::vector<Vec3> &outer = ringVec[0];
    Vec3 sum = {0.0, 0.0, 0.0};
    for (const Vec3 &p : outer)
        sum = {sum.x + p.x, sum.y + p.y, sum.z + p.z};
    double across = 0.0;
    if (dot(sum, sum) < 1e-20) {
        across = M_PI * GNOMONIC_RADIUS;
    } else {
        const Vec3 centre = normalized(sum);
        double reach = 0.0;
        for (const Vec3 &p : outer)
            reach = std::max(reach, arcMeters(centre, p));
        if (2.0 * reach > SURVEY_MAX_ACROSS)
            for (size_t i = 0; i < outer.size(); i++)
                for (size_t j = i + 1; j < outer.size(); j++)
                    across = std::max(across, arcMeters(outer[i], outer[j]));
        plane = gnomonicAt(centre);
    }
    if (across > SURVEY_MAX_ACROSS) {
        *why = format("the area is %.0f km across, more than %.0f km", across / 1000.0, SURVEY_MAX_ACROSS / 1000.0);
        return 1;
    }
    ringX.assign(ringVec.size(), {});
    ringY.assign(ringVec.size(), {});
    for (size_t r = 0; r < ringVec.size(); r++) {
        for (const Vec3 &p : ringVec[r]) {
            double x = 0.0;
            double y = 0.0;
            if (gnomonicForward(plane, p, &x, &y) != 0) {
                *why = format("the area is more than %.0f km across", SURVEY_MAX_ACROSS / 1000.0);
                return 1;
            }
            ringX[r].push_back(x);
            ringY[r].push_back(y);
        }
    }
    return 0;
}

// GEOS reports through these; the layout only asks yes/no questions.
static void geosQuiet(const char *, void *) {}

// Refuses an outline that crosses itself, holes that do not lie inside it
// apart, and an outline without area; sets the area.  The rings are
// straight in the plane, so the tests there are exact.  GEOS is loaded
// here, the first time (geosLib); when it cannot be, *why says so.
static int checkRings(std::string *why)
{
    const char *loadWhy = nullptr;
    const GeosLib *const geos = geosLoad(&loadWhy);
    if (geos == nullptr) {
        *why = loadWhy != nullptr ? loadWhy : "cannot load libgeos_c";
        return 1;
    }
    GEOSContextHandle_t h = geos->GEOS_init_r();
    geos->GEOSContext_setErrorMessageHandler_r(h, geosQuiet, nullptr);
    geos->GEOSContext_setNoticeMessageHandler_r(h, geosQuiet, nullptr);
    std::vector<GEOSGeometry *> rings;
    int status = 0;
    for (size_t r = 0; r < ringX.size() && status == 0; r++) {
        const size_t n = ringX[r].size();
        if (r > 0 && n < 3) {
            *why = "a hole of the outline crosses the outline, another hole or itself, or lies outside";
            status = 1;
            break;
        }
        GEOSCoordSequence *seq = geos->GEOSCoordSeq_create_r(h, static_cast<unsigned>(n + 1), 2);
        for (size_t i = 0; i <= n; i++)
            geos->GEOSCoordSeq_setXY_r(h, seq, static_cast<unsigned>(i), ringX[r][i % n], ringY[r][i % n]);
        GEOSGeometry *ring = geos->GEOSGeom_createLinearRing_r(h, seq);
        if (ring == nullptr || geos->GEOSisSimple_r(h, ring) != 1) {
            *why = r == 0 ? "the outline crosses itself"
                          : "a hole of the outline crosses the outline, another hole or itself, or lies outside";
            status = 1;
        }
        if (ring != nullptr)
            rings.push_back(ring);
    }
    GEOSGeometry *poly = nullptr;
    if (status == 0) {
        poly = geos->GEOSGeom_createPolygon_r(h, rings[0], rings.size() > 1 ? &rings[1] : nullptr,
                                              static_cast<unsigned>(rings.size() - 1));
        rings.clear(); // the polygon owns them now
        double planeArea = 0.0;
        double length = 0.0;
        geos->GEOSArea_r(h, poly, &planeArea);
        geos->GEOSLength_r(h, poly, &length);
        if (!(planeArea > 1e-9 * length * length)) {
            *why = "the outline encloses no area";
            status = 1;
        } else if (geos->GEOSisValid_r(h, poly) != 1) {
            *why = "a hole of the outline crosses the outline, another hole or itself, or lies outside";
            status = 1;
        }
    }
    if (poly != nullptr)
        geos->GEOSGeom_destroy_r(h, poly);
    for (GEOSGeometry *g : rings)
        geos->GEOSGeom_destroy_r(h, g);
    geos->GEOS_finish_r(h);
    if (status != 0)
        return status;
    areaSquareMeters = 0.0;
    for (size_t r = 0; r < ringVec.size(); r++) {
        double a = 0.0;
        const size_t n = ringVec[r].size();
        for (size_t i = 0; i < n; i++)
            a += signedTriangleArea(plane.centre, ringVec[r][i], ringVec[r][(i + 1) % n]);
        areaSquareMeters += r == 0 ? fabs(a) : -fabs(a);
    }
    return 0;
}

// The water model of the layout (waterPath): the shore band of
// --shoreMeters from the shoreline data, the holes widened by HOLE_MARGIN
// and the outline grown by the run-in, over the outline's box and a
// margin for transits that have to leave it (2 km, the run-in and a
// quarter of the area's size up to OUTSIDE_MOST).  Keeps the band's rings in
// the plane for clipping the lines.
static int buildWater(std::string *why)
{
    double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
    for (size_t i = 0; i < ringX[0].size(); i++) {
        x0 = std::min(x0, ringX[0][i]);
        x1 = std::max(x1, ringX[0][i]);
        y0 = std::min(y0, ringY[0][i]);
        y1 = std::max(y1, ringY[0][i]);
    }
    const double margin = 2000.0 + set.runIn + std::min(OUTSIDE_MOST, 0.25 * std::max(x1 - x0, y1 - y0));
    waterBegin(plane, x0 - margin, y0 - margin, x1 + margin, y1 + margin);
    if (coastUsable && waterAddShore(set.shoreMeters + BAND_MARGIN) != 0) {
        printf("*** WARNING: shoreline not read, the survey lines are not clipped by land: %s\n", coastError());
        coastUsable = 0;
    }
    for (size_t r = 1; r < ringVec.size(); r++)
        waterAddKeepOut(ringVec[r], HOLE_MARGIN);
    waterSetFence(ringVec[0], set.runIn + FENCE_MARGIN);
    if (waterFinish(why) != 0)
        return 1;
    shoreX.clear();
    shoreY.clear();
    for (const WaterRing &r : waterRings()) {
        if (r.set != WATER_SHORE)
            continue;
        shoreX.push_back(r.x);
        shoreY.push_back(r.y);
    }
    return 0;
}

// The main lines at heading and, if asked, the cross lines, ordered:
// the main lines from the start chosen for the launch (chooseStart), the
// cross lines from the end nearest the last main point.
static void layoutPlan(double heading, Plan *p)
{
    *p = Plan();
    layoutFamily(heading, set.lineSpacing, set.lineSpacing, &p->main);
    findParts(&p->main);
    if (!p->main.kept.empty())
        orderFamily(&p->main, chooseStart(p->main, p), p);
    if (set.crossSpacing > 0.0) {
        layoutFamily(fmod(heading + 90.0, 180.0), set.crossSpacing, set.lineSpacing, &p->crossing);
        findParts(&p->crossing);
        orderFamily(&p->crossing, p->route.empty() ? ringVec[0][0] : p->route.back(), p);
    }
}

// The lines' across position of every vertex (v, plane meters) and along
// position (w); the first line's place and the number of lines.  The
// across axis points to the right of the heading.
static void familyFrame(double heading, double spacing, Family *f, std::vector<std::vector<double>> *v,
                        std::vector<std::vector<double>> *w)
{
    const double h = heading * M_PI / 180.0;
    const double ax = sin(h); // along the lines, east component
    const double ay = cos(h);
    v->assign(ringX.size(), {});
    w->assign(ringX.size(), {});
    for (size_t r = 0; r < ringX.size(); r++) {
        for (size_t i = 0; i < ringX[r].size(); i++) {
            (*v)[r].push_back(ringX[r][i] * ay - ringY[r][i] * ax);
            (*w)[r].push_back(ringX[r][i] * ax + ringY[r][i] * ay);
        }
    }
    // Across positions as arcs of the great circle through the centre at
    // right angles to the lines.
    double lo = HUGE_VAL;
    double hi = -HUGE_VAL;
    for (const double x : (*v)[0]) {
        const double s = GNOMONIC_RADIUS * atan(x / GNOMONIC_RADIUS);
        lo = std::min(lo, s);
        hi = std::max(hi, s);
    }
    const double first = GNOMONIC_RADIUS * atan((*v)[0][0] / GNOMONIC_RADIUS);
    const bool fromLow = first - lo <= hi - first;
    f->heading = heading;
    f->spacing = spacing;
    f->lines = std::max(1, static_cast<int>(ceil((hi - lo) / spacing)));
    f->sigma0 = fromLow ? lo + spacing / 2.0 : hi - spacing / 2.0;
    f->step = fromLow ? spacing : -spacing;
    // The last line lies no farther out than half a spacing inside the far
    // side, so that it meets the area: closer than the spacing to the one
    // before it when the width is not a whole number of spacings.  A
    // single line runs through the middle.
    const double last = f->sigma0 + (f->lines - 1) * f->step;
    if (f->lines == 1)
        f->sigmaLast = (lo + hi) / 2.0;
    else
        f->sigmaLast = fromLow ? std::min(last, hi - spacing / 2.0) : std::max(last, lo + spacing / 2.0);
    if (f->lines == 1)
        f->sigma0 = f->sigmaLast;
    f->segments = 0;
    f->dropped = 0;
    f->kept.clear();
}

// Plane across position of line k, meters.
static double lineV(const Family &f, int k)
{
    const double sigma = k == f.lines - 1 ? f.sigmaLast : f.sigma0 + k * f.step;
    return GNOMONIC_RADIUS * tan(sigma / GNOMONIC_RADIUS);
}

// For every line, the along positions where it crosses a ring edge.  A
// line through a vertex counts the vertex with the edge above it (v
// compared with <=), so every line crosses every ring an even number of
// times.
static void lineCrossings(const Family &f, const std::vector<std::vector<double>> &v,
                          const std::vector<std::vector<double>> &w, std::vector<std::vector<double>> *cuts)
{
    std::vector<double> sorted(f.lines);
    for (int k = 0; k < f.lines; k++)
        sorted[k] = lineV(f, f.step > 0 ? k : f.lines - 1 - k);
    cuts->assign(f.lines, {});
    for (size_t r = 0; r < v.size(); r++) {
        const size_t n = v[r].size();
        for (size_t i = 0; i < n; i++) {
            const size_t j = (i + 1) % n;
            const double lo = std::min(v[r][i], v[r][j]);
            const double hi = std::max(v[r][i], v[r][j]);
            // Lines with lo <= V < hi.
            const size_t from = std::lower_bound(sorted.begin(), sorted.end(), lo) - sorted.begin();
            const size_t to = std::lower_bound(sorted.begin(), sorted.end(), hi) - sorted.begin();
            for (size_t s = from; s < to; s++) {
                const double V = sorted[s];
                const double at = w[r][i] + (V - v[r][i]) * (w[r][j] - w[r][i]) / (v[r][j] - v[r][i]);
                const int k = f.step > 0 ? static_cast<int>(s) : f.lines - 1 - static_cast<int>(s);
                (*cuts)[k].push_back(at);
            }
        }
    }
}

// Segments of the lines at heading and spacing clipped by the area only.
static long countSegments(double heading, double spacing)
{
    Family f;
    std::vector<std::vector<double>> v;
    std::vector<std::vector<double>> w;
    familyFrame(heading, spacing, &f, &v, &w);
    if (f.lines > 10 * SURVEY_MAX_SEGMENTS)
        return f.lines; // every line crosses the area at least once
    std::vector<std::vector<double>> cuts;
    lineCrossings(f, v, w, &cuts);
    long n = 0;
    for (std::vector<double> &c : cuts) {
        std::sort(c.begin(), c.end());
        for (size_t i = 0; i + 1 < c.size(); i += 2)
            n += c[i + 1] > c[i];
    }
    return n;
}

// What ends a piece of a line.
enum { CUT_OUTLINE = 0, CUT_HOLE = 1, CUT_SHORE = 2 };

// A piece of a line inside the area and outside the shore band, along
// positions in the plane and what cuts it at either end.
struct Piece {
    double w0, w1;
    int cut0, cut1;
};

// The unit vector at across position V and along position w (plane
// meters) of the lines at heading h (radians).
static Vec3 linePoint(double h, double V, double w)
{
    const double ax = sin(h), ay = cos(h);
    return gnomonicInverse(plane, V * ay + w * ax, -V * ax + w * ay);
}

// The across (v) and along (w) positions of the vertices of rings at
// heading h (radians).
static void frameRings(double h, const std::vector<std::vector<double>> &X, const std::vector<std::vector<double>> &Y,
                       size_t from, size_t to, std::vector<std::vector<double>> *v,
                       std::vector<std::vector<double>> *w)
{
    const double ax = sin(h), ay = cos(h);
    v->clear();
    w->clear();
    for (size_t r = from; r < to && r < X.size(); r++) {
        v->emplace_back();
        w->emplace_back();
        for (size_t i = 0; i < X[r].size(); i++) {
            v->back().push_back(X[r][i] * ay - Y[r][i] * ax);
            w->back().push_back(X[r][i] * ax + Y[r][i] * ay);
        }
    }
}

// The rings of one heading, framed once for every line.
struct Frame {
    double h; // radians
    std::vector<std::vector<double>> outerV, outerW; // the outline's outer ring
    std::vector<std::vector<double>> holeV, holeW;   // its holes
    std::vector<std::vector<double>> shoreV, shoreW; // the shore band's rings
};

static void makeFrame(double heading, Frame *fr)
{
    fr->h = heading * M_PI / 180.0;
    frameRings(fr->h, ringX, ringY, 0, 1, &fr->outerV, &fr->outerW);
    frameRings(fr->h, ringX, ringY, 1, ringX.size(), &fr->holeV, &fr->holeW);
    frameRings(fr->h, shoreX, shoreY, 0, shoreX.size(), &fr->shoreV, &fr->shoreW);
}

// Whether the piece from w0 to w1 on the line at V is dry (land, or an
// island in a lake), by its middle.
static int dryPiece(const Frame &fr, double V, double w0, double w1)
{
    if (!coastUsable)
        return 0;
    double lat = 0.0, lon = 0.0;
    vectorLatLon(linePoint(fr.h, V, (w0 + w1) / 2.0), &lat, &lon);
    int level = COAST_OCEAN;
    if (coastLevel(lat, lon, &level) != 0) {
        coastFailed = 1;
        return 0;
    }
    return level % 2 == 1;
}

// The pieces of the line at plane across position V from its crossings
// with the outline (outer), its holes and the band, each sorted or not:
// inside the area, outside the band, at sea; appended to *out.
static void piecesOfLine(const Frame &fr, double V, const std::vector<double> &outer, const std::vector<double> &hole,
                         std::vector<double> band, std::vector<Piece> *out)
{
    std::vector<std::pair<double, int>> cuts;
    for (const double w : outer)
        cuts.push_back({w, CUT_OUTLINE});
    for (const double w : hole)
        cuts.push_back({w, CUT_HOLE});
    std::sort(cuts.begin(), cuts.end());
    std::sort(band.begin(), band.end());
    for (size_t i = 0; i + 1 < cuts.size(); i += 2) {
        if (!(cuts[i + 1].first > cuts[i].first))
            continue;
        double at = cuts[i].first;
        int atCut = cuts[i].second;
        auto add = [&](double to, int toCut) {
            if (to > at && !dryPiece(fr, V, at, to))
                out->push_back({at, to, atCut, toCut});
        };
        for (size_t j = 0; j + 1 < band.size(); j += 2) {
            if (band[j + 1] <= at || band[j] >= cuts[i + 1].first)
                continue;
            if (band[j] > at)
                add(band[j], CUT_SHORE);
            at = std::max(at, band[j + 1]);
            atCut = CUT_SHORE;
        }
        add(cuts[i + 1].first, cuts[i + 1].second);
    }
}

// The pieces of every line of f inside the area (holes cut out) and
// outside the shore band, at sea, in order along each line.
static void linePieces(const Family &f, const Frame &fr, std::vector<std::vector<Piece>> *pieces)
{
    std::vector<std::vector<double>> outer, hole, shore;
    lineCrossings(f, fr.outerV, fr.outerW, &outer);
    lineCrossings(f, fr.holeV, fr.holeW, &hole);
    lineCrossings(f, fr.shoreV, fr.shoreW, &shore);
    pieces->assign(static_cast<size_t>(f.lines), {});
    for (int k = 0; k < f.lines; k++) {
        const size_t K = static_cast<size_t>(k);
        const double V = GNOMONIC_RADIUS * tan((k == f.lines - 1 ? f.sigmaLast : f.sigma0 + k * f.step) /
                                               GNOMONIC_RADIUS);
        piecesOfLine(fr, V, outer[K], hole[K], shore[K], &(*pieces)[K]);
    }
}

// An edge of a framed ring: across and along positions of its ends, and
// which rings it bounds (CUT_*).
struct FrameEdge {
    double v0, w0, v1, w1;
    int cut;
};

// The edges of the frame's rings that a line at a plane across position
// from vLo to vHi may cross.
static void edgesBetween(const Frame &fr, double vLo, double vHi, std::vector<FrameEdge> *out)
{
    out->clear();
    const struct {
        const std::vector<std::vector<double>> *v, *w;
        int cut;
    } sets[] = {{&fr.outerV, &fr.outerW, CUT_OUTLINE}, {&fr.holeV, &fr.holeW, CUT_HOLE},
                {&fr.shoreV, &fr.shoreW, CUT_SHORE}};
    for (const auto &set : sets) {
        for (size_t r = 0; r < set.v->size(); r++) {
            const std::vector<double> &v = (*set.v)[r], &w = (*set.w)[r];
            for (size_t i = 0; i < v.size(); i++) {
                const size_t j = (i + 1) % v.size();
                if (std::max(v[i], v[j]) >= vLo && std::min(v[i], v[j]) <= vHi)
                    out->push_back({v[i], w[i], v[j], w[j], set.cut});
            }
        }
    }
}

// Whether the line at across position sigma (meters of arc) has a piece
// inside the area at sea and outside the band; edges holds every edge it
// may cross (edgesBetween), counted as lineCrossings counts them.
static int lineHasWater(const Frame &fr, const std::vector<FrameEdge> &edges, double sigma)
{
    const double V = GNOMONIC_RADIUS * tan(sigma / GNOMONIC_RADIUS);
    std::vector<double> cuts[3];
    for (const FrameEdge &e : edges) {
        const double lo = std::min(e.v0, e.v1), hi = std::max(e.v0, e.v1);
        if (!(V >= lo && V < hi))
            continue;
        cuts[e.cut].push_back(e.w0 + (V - e.v0) * (e.w1 - e.w0) / (e.v1 - e.v0));
    }
    std::vector<Piece> pieces;
    piecesOfLine(fr, V, cuts[CUT_OUTLINE], cuts[CUT_HOLE], cuts[CUT_SHORE], &pieces);
    return !pieces.empty();
}

// The water's edge between across positions `dry` (whose line has no
// water) and `wet` (whose line has), meters of arc, to within
// EXTENT_RESOLUTION: the last wet position as the gap is halved.
static double waterEdge(const Frame &fr, double dry, double wet)
{
    std::vector<FrameEdge> edges;
    edgesBetween(fr, GNOMONIC_RADIUS * tan(std::min(dry, wet) / GNOMONIC_RADIUS),
                 GNOMONIC_RADIUS * tan(std::max(dry, wet) / GNOMONIC_RADIUS), &edges);
    while (fabs(wet - dry) > EXTENT_RESOLUTION) {
        const double mid = (wet + dry) / 2.0;
        if (lineHasWater(fr, edges, mid))
            wet = mid;
        else
            dry = mid;
    }
    return wet;
}

// The across extent (meters of arc) of the water the lines may use
// between the outline's extremes lo and hi: where an extreme vertex lies
// in it, there; else lines half a spacing apart are tried from that side
// (all in one pass) and the gap before the first with water is halved.
// Returns 0, or 1 when no line has water.
static int waterExtent(const Frame &fr, double heading, double spacing, Vec3 loVertex, Vec3 hiVertex, double lo,
                       double hi, double *wLo, double *wHi)
{
    const unsigned clearOf = coastUsable ? WATER_SHORE : 0u;
    const bool loClear = clearOf == 0 || waterPointClear(loVertex, clearOf);
    const bool hiClear = clearOf == 0 || waterPointClear(hiVertex, clearOf);
    *wLo = lo;
    *wHi = hi;
    if (loClear && hiClear)
        return 0;
    Family probe;
    probe.heading = heading;
    probe.spacing = spacing / 2.0;
    probe.lines = std::max(2, static_cast<int>(ceil((hi - lo) / probe.spacing)) + 1);
    probe.step = (hi - lo) / (probe.lines - 1);
    probe.sigma0 = lo;
    probe.sigmaLast = hi;
    std::vector<std::vector<Piece>> pieces;
    linePieces(probe, fr, &pieces);
    int first = -1, last = -1;
    for (int k = 0; k < probe.lines; k++) {
        if (pieces[static_cast<size_t>(k)].empty())
            continue;
        if (first < 0)
            first = k;
        last = k;
    }
    if (first < 0)
        return 1;
    if (!loClear)
        *wLo = first == 0 ? lo : waterEdge(fr, lo + (first - 1) * probe.step, lo + first * probe.step);
    if (!hiClear)
        *wHi = last == probe.lines - 1 ? hi
                                       : waterEdge(fr, lo + (last + 1) * probe.step, lo + last * probe.step);
    return 0;
}

// Places the lines of f: across the lines, the water the lines may use
// (inside the area, at sea, outside the band) spans D meters of arc along
// the great circle through the centre at right angles to them; n =
// ceil(D / spacing) lines (at least one) lie the spacing apart, centred
// on it, numbered from the side of the outline's first vertex.
static void placeLines(const Frame &fr, double heading, double spacing, Family *f)
{
    const std::vector<double> &v = fr.outerV[0];
    size_t iLo = 0, iHi = 0;
    for (size_t i = 1; i < v.size(); i++) {
        if (v[i] < v[iLo])
            iLo = i;
        if (v[i] > v[iHi])
            iHi = i;
    }
    const double lo = GNOMONIC_RADIUS * atan(v[iLo] / GNOMONIC_RADIUS);
    const double hi = GNOMONIC_RADIUS * atan(v[iHi] / GNOMONIC_RADIUS);
    const double first = GNOMONIC_RADIUS * atan(v[0] / GNOMONIC_RADIUS);
    const bool fromLow = first - lo <= hi - first;
    double wLo = lo, wHi = hi;
    if (waterExtent(fr, heading, spacing, ringVec[0][iLo], ringVec[0][iHi], lo, hi, &wLo, &wHi) != 0 ||
        !(wHi >= wLo)) { // no water: the lines of the outline, all dry
        wLo = lo;
        wHi = hi;
    }
    const double width = wHi - wLo;
    f->heading = heading;
    f->spacing = spacing;
    f->lines = std::max(1, static_cast<int>(ceil((width - WIDTH_SLACK) / spacing)));
    const double inset = (width - (f->lines - 1) * spacing) / 2.0;
    f->sigma0 = fromLow ? wLo + inset : wHi - inset;
    f->step = fromLow ? spacing : -spacing;
    f->sigmaLast = f->sigma0 + (f->lines - 1) * f->step;
    f->segments = 0;
    f->dropped = 0;
    f->kept.clear();
}

// Whether the end p, both as written and unrounded, lies clear of the
// band, land, the widened holes and the box.
static int endClear(Vec3 p)
{
    return waterPointClear(waterWritten(p), WATER_OPEN) && waterPointClear(p, WATER_OPEN);
}

// Moves the end of a piece at along position *w along its line (towards
// `limit`), first off the edge of a hole or the band that cuts it (cut)
// by FIT_OFF, then until it lies clear as written; stores it through
// *end.  Returns 1, or 0 when it would pass `limit` first.
static int fitEnd(const Frame &fr, double V, double *w, int cut, double limit, Vec3 *end)
{
    const double dir = limit > *w ? 1.0 : -1.0;
    if (cut != CUT_OUTLINE)
        *w += dir * FIT_OFF;
    for (int i = 0; i <= FIT_MOST; i++) {
        if (dir * (limit - *w) <= 0.0)
            return 0;
        *end = linePoint(fr.h, V, *w);
        if (endClear(*end))
            return 1;
        *w += dir * FIT_STEP;
    }
    return 0;
}

// The end extended by the run-in away from other along their great
// circle, stopped before the band, land, a widened hole or the box, and
// shortened until its position as written and the leg from it to the end
// keep clear of them.
static Vec3 runInEnd(Vec3 end, Vec3 other)
{
    double length = set.runIn;
    Vec3 hit;
    if (waterFirstHit(end, beyond(end, other, -length), WATER_OPEN, &hit))
        length = std::max(0.0, arcMeters(end, hit) - RUN_IN_STEP);
    for (; length > 0.0; length -= RUN_IN_STEP) {
        const Vec3 far = beyond(end, other, -length);
        if (endClear(far) && waterLegClear(far, end, WATER_OPEN, 0.0))
            return far;
    }
    return end;
}

// Lays out the lines of one heading and spacing: placed on the water
// (placeLines), clipped by the area and by land and the shore band, each
// end moved until it lies clear as written (fitEnd); segments shorter
// than keepMeters dropped; the run-in added to the ends on the outline.
static void layoutFamily(double heading, double spacing, double keepMeters, Family *f)
{
    Frame fr;
    makeFrame(heading, &fr);
    placeLines(fr, heading, spacing, f);
    std::vector<std::vector<Piece>> pieces;
    linePieces(*f, fr, &pieces);
    for (int k = 0; k < f->lines; k++) {
        const double V = GNOMONIC_RADIUS * tan((k == f->lines - 1 ? f->sigmaLast : f->sigma0 + k * f->step) /
                                               GNOMONIC_RADIUS);
        for (Piece pc : pieces[static_cast<size_t>(k)]) {
            f->segments++;
            Segment s;
            s.line = k;
            const double mid = (pc.w0 + pc.w1) / 2.0;
            if (!fitEnd(fr, V, &pc.w0, pc.cut0, mid, &s.a) || !fitEnd(fr, V, &pc.w1, pc.cut1, mid, &s.b)) {
                f->dropped++;
                continue;
            }
            s.meters = arcMeters(s.a, s.b);
            if (!(s.meters >= keepMeters)) {
                f->dropped++;
                continue;
            }
            s.wLo = pc.w0;
            s.wHi = pc.w1;
            s.ra = pc.cut0 == CUT_OUTLINE && set.runIn > 0.0 ? runInEnd(s.a, s.b) : s.a;
            s.rb = pc.cut1 == CUT_OUTLINE && set.runIn > 0.0 ? runInEnd(s.b, s.a) : s.b;
            s.part = 0;
            f->kept.push_back(s);
        }
    }
}

// The launch point of a survey that starts at `first` and flies towards
// `other` along their great circle, where planning will put it: behind
// the first node on the reciprocal of the initial bearing to the next
// (the first split point of a long leg).
static Vec3 launchFor(Vec3 first, Vec3 other)
{
    std::vector<Vec3> inner;
    waterSplitLeg(first, other, set.maxLegMeters, &inner);
    const Vec3 next = inner.empty() ? other : inner[0];
    double lat = 0.0, lon = 0.0, nLat = 0.0, nLon = 0.0, lLat = 0.0, lLon = 0.0;
    vectorLatLon(first, &lat, &lon);
    vectorLatLon(next, &nLat, &nLon);
    launchPosition(lat, lon, heading(lat, lon, nLat, nLon), &lLat, &lLon);
    return unitVector(lLat, lLon);
}

// The first end of the survey: an end of an outer line (the outermost
// lines that have segments, at either end along the line) whose launch
// point, as written, lies at sea, outside the band and the widened holes,
// with a clear launch leg; of those, the one nearest the outline's first
// vertex.  When none is, the nearest of them, and p->launchClear is 0.
static Vec3 chooseStart(const Family &f, Plan *p)
{
    int lowLine = f.kept.front().line, highLine = lowLine;
    for (const Segment &s : f.kept) {
        lowLine = std::min(lowLine, s.line);
        highLine = std::max(highLine, s.line);
    }
    const Vec3 firstVertex = ringVec[0][0];
    int found = -1; // 1: a clear one, 0: only others
    double best = HUGE_VAL;
    Vec3 start = f.kept.front().ra;
    for (const int line : {lowLine, highLine}) {
        const Segment *lo = nullptr, *hi = nullptr;
        for (const Segment &s : f.kept) {
            if (s.line != line)
                continue;
            if (lo == nullptr || s.wLo < lo->wLo)
                lo = &s;
            if (hi == nullptr || s.wHi > hi->wHi)
                hi = &s;
        }
        for (int e = 0; e < 2; e++) {
            const Vec3 end = e == 0 ? lo->ra : hi->rb;
            const Vec3 launch = launchFor(end, e == 0 ? lo->rb : hi->ra);
            const int clear = endClear(launch) && waterLegClear(launch, end, WATER_OPEN, 0.0);
            const double d = arcMeters(end, firstVertex);
            if (clear > found || (clear == found && d < best)) {
                found = clear;
                best = d;
                start = end;
                p->launch = launch;
            }
        }
        if (lowLine == highLine)
            break;
    }
    p->launchClear = found == 1;
    return start;
}

// The length of a leg as planning will measure it: calcs' dist of the
// positions as stored.
static double plannedMeters(Vec3 a, Vec3 b)
{
    double aLat = 0.0, aLon = 0.0, bLat = 0.0, bLon = 0.0;
    vectorLatLon(a, &aLat, &aLon);
    vectorLatLon(b, &bLat, &bLon);
    return dist(aLat, aLon, bLat, bLon);
}

// Appends the leg to `to` (the last node so far its start), split into
// equal steps of at most --maxLegMeters when `split`, and `to` as a node
// of kind.
static void appendLeg(Plan *p, Vec3 to, char kind, bool split)
{
    std::vector<Vec3> inner;
    if (split)
        waterSplitLeg(p->nodes.back().at, to, set.maxLegMeters, &inner);
    for (const Vec3 &v : inner)
        p->nodes.push_back({v, KIND_INSERTED});
    p->nodes.push_back({to, kind});
}

// The points that cutting the leg from a to b into steps of at most
// --maxLegMeters inserts, about.
static double stepsInside(Vec3 a, Vec3 b)
{
    return std::max(0.0, ceil(arcMeters(a, b) / set.maxLegMeters) - 1.0);
}

// Routes the transits of an ordered plan through the water (routed 1),
// makes its nodes and its mission time as planning will total it: the
// launch leg and every leg by calcs' dist, over the speed along the
// dive.  Legs are cut into steps of at most --maxLegMeters unless that
// would insert more than MAX_INSERTED_WAYPOINTS points: planning then
// refuses the route with its own message (and when the segments alone
// would, the transits are not routed).  With routed 0 the transits are
// taken straight and no node is made: the time is then a lower bound.
static void routePlan(Plan *p, int routed)
{
    p->transits.clear();
    p->nodes.clear();
    p->transitMeters = 0.0;
    p->tenths = 0;
    if (p->route.empty())
        return;
    double inserted = 0.0;
    for (size_t i = 1; i < p->route.size(); i += 2)
        inserted += stepsInside(p->route[i - 1], p->route[i]);
    if (inserted > MAX_INSERTED_WAYPOINTS)
        routed = 0; // planning refuses the route whatever its transits
    inserted = 0.0;
    double sum = LAUNCH_OFFSET;
    for (size_t i = 1; i < p->route.size(); i += 2) {
        inserted += stepsInside(p->route[i - 1], p->route[i]);
        sum += plannedMeters(p->route[i - 1], p->route[i]);
        if (i + 1 >= p->route.size())
            break;
        Transit t;
        t.leaves = 0;
        const Vec3 from = p->route[i], to = p->route[i + 1];
        if (!routed) {
            t.meters = arcMeters(from, to);
            sum += plannedMeters(from, to);
        } else if (waterPath(from, to, WATER_TRANSIT, set.maxLegMeters, &t.turns, &t.meters) != 0) {
            t.leaves = 1;
            if (waterPath(from, to, WATER_OPEN, set.maxLegMeters, &t.turns, &t.meters) != 0) {
                t.leaves = 2;
                t.turns.clear();
                t.meters = arcMeters(from, to);
            }
        }
        Vec3 at = from;
        for (const Vec3 &v : t.turns) {
            inserted += stepsInside(at, v);
            at = v;
        }
        inserted += stepsInside(at, to);
        p->transits.push_back(t);
        p->transitMeters += t.meters;
    }
    if (routed || inserted > MAX_INSERTED_WAYPOINTS) {
        const bool split = inserted <= MAX_INSERTED_WAYPOINTS;
        for (size_t i = 0; i + 1 < p->route.size(); i += 2) {
            if (i > 0) {
                for (const Vec3 &v : p->transits[i / 2 - 1].turns)
                    appendLeg(p, v, KIND_TRANSIT, split);
                appendLeg(p, p->route[i], KIND_WAYPOINT, split);
            } else {
                p->nodes.push_back({p->route[i], KIND_WAYPOINT});
            }
            appendLeg(p, p->route[i + 1], KIND_WAYPOINT, split);
        }
        sum = LAUNCH_OFFSET;
        for (size_t i = 0; i + 1 < p->nodes.size(); i++)
            sum += plannedMeters(p->nodes[i].at, p->nodes[i + 1].at);
    } else {
        // Straight transits only bound the time from below: a centimetre
        // less keeps rounding from lifting the bound above a routed time.
        sum -= 0.01;
    }
    char text[64];
    snprintf(text, sizeof text, "%.1f", sum / set.speedFactor);
    p->tenths = llround(strtod(text, nullptr) * 10.0);
}

// The warnings of the chosen layout: a launch point that does not keep
// clear, and transits that leave the area or cross what they should go
// round (at most WARN_LIST_MOST named, then how many more).
static void printPlanWarnings(const Plan &p)
{
    if (!p.launchClear) {
        double lat = 0.0, lon = 0.0;
        const Vec3 w = waterWritten(p.launch);
        vectorLatLon(w, &lat, &lon);
        int level = COAST_OCEAN;
        double shore = HUGE_VAL;
        std::string where;
        if (coastUsable && coastLevel(lat, lon, &level) == 0 && level % 2 == 1)
            where = "on land";
        else if (!waterPointClear(w, WATER_KEEPOUT))
            where = "in a hole of the area";
        else if (coastUsable && coastPointDistance(lat, lon, set.shoreMeters + 1.0, &shore) == 0 && shore < HUGE_VAL)
            where = format("%.0f m from the shore", shore);
        else
            where = "where its leg to waypoint 1 crosses the shore band or a hole";
        printf("*** WARNING: no end of an outer survey line has its launch point at sea, outside the holes and at "
               "least %g m off the shore: the survey starts at waypoint 1, whose launch point lies %s\n",
               set.shoreMeters, where.c_str());
    }
    // Node numbers of the transits' ends: the planner numbers the nodes
    // from 1 after the launch waypoint.
    std::vector<size_t> segmentNode;
    for (size_t i = 0; i < p.nodes.size(); i++)
        if (p.nodes[i].kind == KIND_WAYPOINT)
            segmentNode.push_back(i + 1);
    int named[2] = {0, 0};
    long more[2] = {0, 0};
    for (size_t t = 0; t < p.transits.size(); t++) {
        const int kind = p.transits[t].leaves;
        if (kind == 0)
            continue;
        if (named[kind - 1] >= WARN_LIST_MOST) {
            more[kind - 1]++;
            continue;
        }
        named[kind - 1]++;
        const size_t from = segmentNode[2 * t + 1], to = segmentNode[2 * t + 2];
        if (kind == 1)
            printf("*** WARNING: the transit from waypoint %zu to waypoint %zu leaves the survey area: the area's "
                   "water is not connected there\n", from, to);
        else
            printf("*** WARNING: the transit from waypoint %zu to waypoint %zu runs straight across land, a hole or "
                   "the shore band: no water joins them\n", from, to);
    }
    if (more[0] > 0)
        printf("*** WARNING: %ld more transit%s leave%s the survey area\n", more[0], more[0] == 1 ? "" : "s",
               more[0] == 1 ? "s" : "");
    if (more[1] > 0)
        printf("*** WARNING: %ld more transit%s run%s straight across land, a hole or the shore band\n", more[1],
               more[1] == 1 ? "" : "s", more[1] == 1 ? "s" : "");
}

static int findRoot(std::vector<int> &up, int i)
{
    while (up[i] != i)
        i = up[i] = up[up[i]];
    return i;
}

// Numbers the parts of the area: segments of neighbouring lines that
// overlap along the lines are of one part.
static void findParts(Family *f)
{
    std::vector<Segment> &s = f->kept;
    std::vector<int> up(s.size());
    std::iota(up.begin(), up.end(), 0);
    // Segments are made line by line, in order along each line.
    size_t prevFrom = 0;
    size_t prevTo = 0;
    size_t i = 0;
    while (i < s.size()) {
        size_t j = i;
        while (j < s.size() && s[j].line == s[i].line)
            j++;
        if (prevTo > prevFrom && s[prevFrom].line == s[i].line - 1)
            for (size_t x = i; x < j; x++)
                for (size_t y = prevFrom; y < prevTo; y++)
                    if (s[x].wLo < s[y].wHi && s[y].wLo < s[x].wHi)
                        up[findRoot(up, static_cast<int>(x))] = findRoot(up, static_cast<int>(y));
        prevFrom = i;
        prevTo = j;
        i = j;
    }
    for (size_t k = 0; k < s.size(); k++)
        s[k].part = findRoot(up, static_cast<int>(k));
}

// The square of the straight distance between two unit vectors: it
// orders distances on the sphere as their arcs do, at less cost.
static double chordSquared(Vec3 a, Vec3 b)
{
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// Orders the segments of a family from the end nearest `from` and appends
// their ends to the plan's route, adding up the lines and transits.
static void orderFamily(Family *f, Vec3 from, Plan *p)
{
    std::vector<Segment> &s = f->kept;
    if (s.empty())
        return;
    std::vector<std::vector<int>> byLine(f->lines);
    for (size_t i = 0; i < s.size(); i++)
        byLine[s[i].line].push_back(static_cast<int>(i));
    std::vector<char> flown(s.size(), 0);
    Vec3 at = from;
    int current = -1;
    for (size_t done = 0; done < s.size(); done++) {
        int next = -1;
        bool fromLo = true;
        double best = HUGE_VAL;
        auto consider = [&](int i) {
            if (flown[i])
                return;
            const double dLo = chordSquared(at, s[i].ra);
            const double dHi = chordSquared(at, s[i].rb);
            if (dLo < best) {
                best = dLo;
                next = i;
                fromLo = true;
            }
            if (dHi < best) {
                best = dHi;
                next = i;
                fromLo = false;
            }
        };
        if (current >= 0) {
            const int line = s[current].line;
            for (const int l : {line - 1, line + 1})
                if (l >= 0 && l < f->lines)
                    for (const int i : byLine[l])
                        if (s[i].part == s[current].part)
                            consider(i);
        }
        if (next < 0)
            for (size_t i = 0; i < s.size(); i++)
                consider(static_cast<int>(i));
        const Vec3 entry = fromLo ? s[next].ra : s[next].rb;
        const Vec3 exit = fromLo ? s[next].rb : s[next].ra;
        if (!p->route.empty())
            p->transitMeters += arcMeters(p->route.back(), entry);
        p->lineMeters += arcMeters(entry, exit);
        p->route.push_back(entry);
        p->route.push_back(exit);
        flown[next] = 1;
        at = exit;
        current = next;
    }
}

// Distance, meters, on the sphere from p to the segment s (without run-in).
static double segmentDistance(Vec3 p, const Segment &s)
{
    const Vec3 n = normalized(cross(s.a, s.b));
    const double off = dot(p, n);
    const Vec3 foot = {p.x - off * n.x, p.y - off * n.y, p.z - off * n.z};
    if (dot(cross(s.a, foot), n) >= 0.0 && dot(cross(foot, s.b), n) >= 0.0)
        return GNOMONIC_RADIUS * asin(std::min(1.0, fabs(off)));
    return std::min(arcMeters(p, s.a), arcMeters(p, s.b));
}

// Even-odd test of the plane point (x, y) against every ring.
static int insideArea(double x, double y)
{
    int inside = 0;
    for (size_t r = 0; r < ringX.size(); r++) {
        const std::vector<double> &X = ringX[r];
        const std::vector<double> &Y = ringY[r];
        const size_t n = X.size();
        for (size_t i = 0, j = n - 1; i < n; j = i++)
            if ((Y[i] > y) != (Y[j] > y) && x < X[j] + (y - Y[j]) * (X[i] - X[j]) / (Y[i] - Y[j]))
                inside = !inside;
    }
    return inside;
}

// Whether p lies within half a spacing of a segment of family f.
static int coveredBy(const Family &f, Vec3 p, double x, double y,
                     const std::vector<std::vector<int>> &byLine)
{
    if (f.kept.empty())
        return 0;
    const double h = f.heading * M_PI / 180.0;
    const double v = x * cos(h) - y * sin(h);
    const double sigma = GNOMONIC_RADIUS * atan(v / GNOMONIC_RADIUS);
    const int k = static_cast<int>(floor((sigma - f.sigma0) / f.step));
    for (int l = k - 1; l <= k + 2; l++) {
        if (l < 0 || l >= f.lines)
            continue;
        for (const int i : byLine[l])
            if (segmentDistance(p, f.kept[i]) <= set.lineSpacing / 2.0 * (1.0 + 1e-9))
                return 1;
    }
    return 0;
}

// The share of the area outside land and the shore band that lies within
// half a line spacing of a segment, estimated on a square grid of about
// COVERAGE_SAMPLES points over the area's box in the plane.
static double coverage(const Plan &p)
{
    double x0 = HUGE_VAL, x1 = -HUGE_VAL, y0 = HUGE_VAL, y1 = -HUGE_VAL;
    for (size_t i = 0; i < ringX[0].size(); i++) {
        x0 = std::min(x0, ringX[0][i]);
        x1 = std::max(x1, ringX[0][i]);
        y0 = std::min(y0, ringY[0][i]);
        y1 = std::max(y1, ringY[0][i]);
    }
    const double step = std::max(sqrt((x1 - x0) * (y1 - y0) / COVERAGE_SAMPLES), 1e-3);
    std::vector<std::vector<int>> mainLines(p.main.lines);
    for (size_t i = 0; i < p.main.kept.size(); i++)
        mainLines[p.main.kept[i].line].push_back(static_cast<int>(i));
    std::vector<std::vector<int>> crossLines(p.crossing.lines);
    for (size_t i = 0; i < p.crossing.kept.size(); i++)
        crossLines[p.crossing.kept[i].line].push_back(static_cast<int>(i));
    long counted = 0;
    long covered = 0;
    for (double y = y0 + step / 2.0; y < y1; y += step) {
        for (double x = x0 + step / 2.0; x < x1; x += step) {
            if (!insideArea(x, y))
                continue;
            const Vec3 q = gnomonicInverse(plane, x, y);
            if (coastUsable && !waterPointClear(q, WATER_SHORE))
                continue;
            counted++;
            if (coveredBy(p.main, q, x, y, mainLines) || coveredBy(p.crossing, q, x, y, crossLines))
                covered++;
        }
    }
    return counted > 0 ? static_cast<double>(covered) / counted : 0.0;
}

static std::string format(const char *fmt, ...)
{
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}
