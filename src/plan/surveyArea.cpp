// surveyArea.cpp - survey lines laid out over an area, as great circles,
// off the coast, ordered part by part, with transits through the water
// between them (waterPath) and every node of the plan.
#include "plan/surveyArea.hpp"

#include "sys/messages.hpp"
#include "sys/geosLib.hpp"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <climits>
#include <cstdio>
#include <numeric>
#include <set>

#include "data/coastline.hpp"
#include "geo/calcs.hpp"
#include "geo/gnomonic.hpp"
#include "lurov.hpp"
#include "plan/coverage.hpp"
#include "plan/routeViews.hpp"
#include "plan/noGoZones.hpp"
#include "plan/waterPath.hpp"
#include "plan/wptList.hpp"
#include "plan/missionRules.hpp"

// Two consecutive vertices closer than this, meters, are one vertex.
static const double SAME_VERTEX_METERS = 0.05;

// Added to the shore band, meters: the band's polygon (waterPath) lies
// this much beyond --shoreMeters, so that no segment comes closer than
// the band, and less than 1 m beyond it.
static const double BAND_MARGIN = 0.25;

// The holes are widened by this much for transits, run-ins and the
// launch leg, meters, so that no point of them lies in a hole.
static const double HOLE_MARGIN = 0.5;

// The no-go zones (--avoid) are widened by their margin and this much,
// meters: a line cut by a widened zone ends no closer than the margin,
// and less than 1 m beyond it before its end is fitted as written.
static const double ZONE_MARGIN = 0.25;

// The outline is grown by the run-in and this much for transits, meters:
// a transit lies inside the outline grown by the run-in, and less than
// 1 m beyond it.
static const double FENCE_MARGIN = 0.5;

// An outline of more vertices than this has its fence grown here, by
// offsetting its edges (offsetFence), rather than by GEOS, whose buffer
// takes time quadratic in the vertices when the edges' boxes overlap (a
// star of 100,000 long thin spikes: about 25 s).
static const size_t OFFSET_FENCE_VERTICES = 20000;

// An offset corner lies at most this many times the growth from its
// vertex: a sharper corner is squared off.
static const double OFFSET_CORNER_MOST = 1.5;

// A segment end whose position as written (4 decimals) would lie in the
// band or a widened hole moves along its line, away from it, in steps of
// FIT_STEP meters, at most FIT_MOST of them; then, for a line that runs
// nearly along the edge that cuts it (a widened zone's side), in steps of
// FIT_FAR_STEP, at most FIT_FAR_MOST more.
static const double FIT_STEP = 0.25;
static const int FIT_MOST = 120;
static const double FIT_FAR_STEP = 2.0;
static const int FIT_FAR_MOST = 1000;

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

// Sample points of the estimate of the share of the area at sea, about.
static const double SEA_SAMPLES = 10000.0;

// An outline enclosing less than this, square meters, encloses no area.
static const double LEAST_AREA = 1.0;

// Lines that follow the depth (placeLinesByDepth): the most along
// positions at which neighbouring lines are compared, the least step from
// one line to the next (meters, as the least --lineSpacing), the
// tolerance of the farthest step (1 %), the most lines, the sample points
// of the area whose half-widths give the widest and the typical one, and
// the most lines added where the coverage falls short (fillGaps).
static const double ALONG_MOST = 400.0;
static const double LINE_STEP_LEAST = 1.0;
static const double STEP_TOLERANCE = 0.01;
static const int LINES_BY_DEPTH_MOST = 20000;
static const double SWATH_SAMPLES = 2000.0;
static const int GAP_LINES_MOST = 40;

static const char *const BAD_HOLE =
    "a hole of the outline crosses the outline, another hole or itself, or lies outside";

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
    std::vector<double> across; // when not empty (lines that follow the depth): the across position of
                                // every line, meters of arc, in order from line 0 (step gives the direction)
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
static std::vector<std::vector<double>> zoneX;  // the widened no-go zones' and holes' rings (with --avoid only)
static std::vector<std::vector<double>> zoneY;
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
static double reachMeters = 0.0;                // farthest vertex of the outer ring from the centre
static double widestHalf = 0.0;                 // lines by depth: the widest half-width in the area, meters
static double typicalHalf = 0.0;                //   and the median of the positive ones

// Lines by depth: the swath's half-width at the nodes of a square raster
// of the plane over the outer ring's box, HALF_RASTER_MOST nodes at most,
// the nodes the swath model's sample step apart or more; read between
// them bilinearly (halfWidthAt), so that a layout samples the grid once.
static const double HALF_RASTER_MOST = 1000000.0;
static struct {
    double x0, y0, cell;
    int cols, rows;
    std::vector<float> half;
} halfRaster;

// What the lines of one heading and spacing come to when cut by the area
// alone (familyFigures).
struct FamilyFigures {
    long segments;        // segments
    int measured;         // 1 when the two below were worked out (segments <= SURVEY_MAX_SEGMENTS)
    double leastMeters;   // at least this long, meters, in segments that are kept
    double leastInserted; // at least this many waypoints inserted when splitting those
};

// A sample point of the area, on a square grid in the plane.
struct AreaSample {
    double x, y; // plane, meters
    Vec3 q;      // on the sphere
};

static int prepareOutline(std::string *why);
static int checkRings(std::string *why);
static int buildWater(std::string *why);
static void layoutPlan(double heading, Plan *p, const std::vector<double> *across = nullptr);
static void layoutFamily(double heading, double spacing, double keepMeters, Family *f, int byDepth = 0,
                         const std::vector<double> *across = nullptr);
static void familyFigures(double heading, double spacing, double keepMeters, FamilyFigures *out);
static int hopeless(double leastMeters, double leastInserted, std::string *why);
static double seaShare(void);
static int dry(Vec3 p);
static void areaSamples(double count, std::vector<AreaSample> *out);
static void routePlan(Plan *p, int routed);
static void familyFrame(double heading, double spacing, Family *f, std::vector<std::vector<double>> *v,
                        std::vector<std::vector<double>> *w);
static void findParts(Family *f);
static Vec3 chooseStart(const Family &f, Plan *p);
static void orderFamily(Family *f, Vec3 from, Plan *p);
static void printPlanWarnings(const Plan &p);
static double segmentDistance(Vec3 p, const Segment &s);
static double coverage(const Plan &p);
static int swathWidths(std::string *why);
static void fillGaps(Plan *p);
static void keepCoverage(const Plan &p);
static void placeLinesAt(double heading, double spacing, const std::vector<double> &across, Family *f);
struct Frame;
static void placeLinesByDepth(const Frame &fr, double heading, Family *f);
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
    zoneX.clear();
    zoneY.clear();
    chosen = Plan();
    headingHow.clear();
    points.clear();
    coastUsable = 0;
    coastFailed = 0;
    areaSquareMeters = 0.0;
    coveredShare = 0.0;
    distinctVertices = 0;
    reachMeters = 0.0;
    widestHalf = 0.0;
    typicalHalf = 0.0;
    halfRaster.half.clear();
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
    if (set.followDepth && swathWidths(why) != 0)
        return 1;

    coastUsable = coastOpen(set.coastPath) == 0;
    if (!coastUsable)
        warn(warnFacts("AREA_SHORE_UNREAD"), "shoreline not read, the survey lines are not clipped by land: %s\n", coastError());

    // Refuse a spacing far too small, or survey lines far too long, before
    // laying out any line: the figures of every heading the layout may
    // take, from the lines cut by the area alone.
    const bool automatic = set.lineHeading < 0.0;
    const int headings = automatic ? 180 : 1;
    std::vector<FamilyFigures> mainFigures(headings);
    long fewest = -1;
    double leastMeters = HUGE_VAL;
    double leastInserted = HUGE_VAL;
    for (int h = 0; h < headings; h++) {
        const double heading = automatic ? h : lineAxis(set.lineHeading);
        familyFigures(heading, set.lineSpacing, set.lineSpacing, &mainFigures[h]);
        FamilyFigures cross = {0, 1, 0.0, 0.0};
        if (set.crossSpacing > 0.0)
            familyFigures(fmod(heading + 90.0, 180.0), set.crossSpacing, set.lineSpacing, &cross);
        const FamilyFigures &m = mainFigures[h];
        const long n = m.segments + cross.segments;
        if (fewest < 0 || n < fewest)
            fewest = n;
        if (m.segments <= SURVEY_MAX_SEGMENTS) { // a heading the layout may take
            leastMeters = std::min(leastMeters, m.leastMeters + (cross.measured ? cross.leastMeters : 0.0));
            leastInserted = std::min(leastInserted, m.leastInserted + (cross.measured ? cross.leastInserted : 0.0));
        }
    }
    if (fewest > SURVEY_MAX_SEGMENTS) {
        *why = format("a line spacing of %g m would give %ld segments, more than %ld", set.lineSpacing, fewest,
                      SURVEY_MAX_SEGMENTS);
        return 1;
    }
    if (hopeless(leastMeters, leastInserted, why) != 0)
        return 1;
    if (buildWater(why) != 0)
        return 1;

    if (!automatic) {
        layoutPlan(lineAxis(set.lineHeading), &chosen);
        routePlan(&chosen, 1);
        if (set.followDepth)
            fillGaps(&chosen);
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
            if (mainFigures[h].segments > SURVEY_MAX_SEGMENTS)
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
        if (set.followDepth)
            fillGaps(&chosen);
        headingHow = tied ? "automatic: shortest mission time, then smallest heading" : "automatic: shortest mission time";
    }
    if (coastFailed)
        warn(warnFacts("AREA_SHORE_PARTLY_UNREAD"), "the shoreline data could not be read everywhere: some survey lines may reach land: %s\n",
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
    if (swathActive()) {
        keepCoverage(chosen);
        coverageWarnShort();
    }
    coveredShare = set.followDepth ? coverageFigures().share : coverage(chosen);
    return 0;
}

void surveyAreaPrintSummary(void)
{
    const Family &m = chosen.main;
    const int holes = static_cast<int>(outline.size()) - 1;
    printf("Survey area: %.3f square km, outline of %d vertices and %d hole%s\n", areaSquareMeters / 1e6,
           distinctVertices, holes, holes == 1 ? "" : "s");
    printf("Line heading: %g degrees (%s)\n", m.heading, headingHow.c_str());
    if (set.followDepth)
        printf("Line spacing: follows the depth, %.1f to %.1f m\n", coverageFigures().spacingLo,
               coverageFigures().spacingHi);
    else
        printf("Line spacing: %g m\n", m.spacing);
    printf("Survey lines: %d lines, %ld segments, %ld dropped as shorter than %g m\n", m.lines, m.segments,
           m.dropped, m.spacing);
    if (set.crossSpacing > 0.0) {
        const Family &c = chosen.crossing;
        printf("Cross lines: %d lines %g m apart at %g degrees, %ld segments, %ld dropped as shorter than %g m\n",
               c.lines, c.spacing, c.heading, c.segments, c.dropped, set.lineSpacing);
    }
    if (!set.followDepth)
        printf("Coverage: %.1f %% of the area outside the shore band lies within %g m of a line\n",
               coveredShare * 100.0, m.spacing / 2.0);
    printf("Length: survey lines %.1f m, transits %.1f m\n", chosen.lineMeters, chosen.transitMeters);
    int round = 0;
    for (const Transit &t : chosen.transits)
        round += !t.turns.empty();
    printf("Transits: %zu, %.1f km; %d go%s round land, holes or zones\n", chosen.transits.size(),
           chosen.transitMeters / 1000.0, round, round == 1 ? "es" : "");
}

SurveyAreaFigures surveyAreaFigures(void)
{
    const Family &m = chosen.main;
    const Family &c = chosen.crossing;
    const bool cross = set.crossSpacing > 0.0;
    SurveyAreaFigures f;
    f.squareMeters = areaSquareMeters;
    f.vertices = distinctVertices;
    f.holes = outline.empty() ? 0 : static_cast<int>(outline.size()) - 1;
    f.heading = m.heading;
    f.headingHow = headingHow;
    f.spacing = m.spacing;
    f.lines = m.lines;
    f.segments = m.segments;
    f.dropped = m.dropped;
    f.crossLines = cross ? c.lines : 0;
    f.crossSpacing = cross ? c.spacing : 0.0;
    f.crossHeading = cross ? c.heading : 0.0;
    f.crossSegments = cross ? c.segments : 0;
    f.crossDropped = cross ? c.dropped : 0;
    f.coveredShare = coveredShare;
    f.lineMeters = chosen.lineMeters;
    f.transitMeters = chosen.transitMeters;
    return f;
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
        // The centre lies within the vertices' hull, so the area is at
        // least reach and at most 2 reach across: the widest pair is looked
        // for only when 2 reach is over the limit.
        const Vec3 centre = normalized(sum);
        double reach = 0.0;
        for (const Vec3 &p : outer)
            reach = std::max(reach, arcMeters(centre, p));
        if (2.0 * reach > SURVEY_MAX_ACROSS)
            across = widestArcMeters(outer.data(), distinctVertices);
        plane = gnomonicAt(centre);
        reachMeters = reach;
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

// The rings' self-crossing test works on the plane coordinates as
// integers, scaled by a power of two so that the largest is below 2^61
// (a step of about 1e-12 m for an area 1000 km across): then every
// orientation test below is exact in 128-bit integers.
struct SweepPoint {
    long long x, y;
};

// One edge of a ring in the sweep: its ends, l the lexicographically
// smaller (x, then y), r the other.
struct SweepEdge {
    SweepPoint l, r;
    int ring;    // its ring
    int index;   // its first vertex in ring order
    int forward; // 1 when that first vertex is l
};

// How two edges meet.
enum Meet { MEET_NONE, MEET_CROSS, MEET_TOUCH, MEET_OVERLAP };
//   MEET_CROSS: at one point inside both; MEET_TOUCH: at one point that
//   is an end of one of them; MEET_OVERLAP: along a piece of one line.

// The first pair of edges found that meet where they may not.
struct Contact {
    int a, b;  // the edges
    Meet meet; // how
};

static int orientation(SweepPoint a, SweepPoint b, SweepPoint c)
{
    const __int128 o = static_cast<__int128>(b.x - a.x) * (c.y - a.y) - static_cast<__int128>(b.y - a.y) * (c.x - a.x);
    return (o > 0) - (o < 0); // 1: c lies left of a to b, -1: right, 0: on the line
}

static bool precedes(SweepPoint a, SweepPoint b)
{
    return a.x < b.x || (a.x == b.x && a.y < b.y);
}

static bool samePoint(SweepPoint a, SweepPoint b)
{
    return a.x == b.x && a.y == b.y;
}

static Meet edgesMeet(const SweepEdge &s, const SweepEdge &t)
{
    const int d1 = orientation(s.l, s.r, t.l), d2 = orientation(s.l, s.r, t.r);
    if (d1 == 0 && d2 == 0) { // on one line: points in lexicographic order lie in order along it
        if (precedes(s.r, t.l) || precedes(t.r, s.l))
            return MEET_NONE;
        return samePoint(s.r, t.l) || samePoint(t.r, s.l) ? MEET_TOUCH : MEET_OVERLAP;
    }
    const int d3 = orientation(t.l, t.r, s.l), d4 = orientation(t.l, t.r, s.r);
    if (d1 * d2 > 0 || d3 * d4 > 0)
        return MEET_NONE;
    return d1 != 0 && d2 != 0 && d3 != 0 && d4 != 0 ? MEET_CROSS : MEET_TOUCH;
}

// The order of the edges across the sweep line, bottom to top: the edge
// that starts later is placed by where it starts (by where it ends when
// it starts on the other edge), against the other edge.  Consistent for
// edges that do not cross; the sweep stops at the first that meet.
struct SweepOrder {
    const std::vector<SweepEdge> *edges;
    bool operator()(int a, int b) const
    {
        if (a == b)
            return false;
        const SweepEdge &s = (*edges)[a];
        const SweepEdge &t = (*edges)[b];
        int o;
        if (samePoint(s.l, t.l)) {
            o = orientation(s.l, s.r, t.r);
        } else if (precedes(s.l, t.l)) {
            o = orientation(s.l, s.r, t.l);
            if (o == 0)
                o = orientation(s.l, s.r, t.r);
        } else {
            o = -orientation(t.l, t.r, s.l);
            if (o == 0)
                o = -orientation(t.l, t.r, s.r);
        }
        return o != 0 ? o > 0 : a < b;
    }
};

// Whether edges a and b meet where they may not: edges that follow each
// other around a ring meet at their common vertex, and may not overlap;
// any other two may not meet at all.  Sets *c when they do.
static bool forbiddenMeet(const std::vector<SweepEdge> &edges, int a, int b, Contact *c)
{
    const SweepEdge &s = edges[a];
    const SweepEdge &t = edges[b];
    const Meet m = edgesMeet(s, t);
    if (m == MEET_NONE)
        return false;
    if (s.ring == t.ring) {
        const int n = static_cast<int>(ringX[s.ring].size());
        const int gap = abs(s.index - t.index);
        if ((gap == 1 || gap == n - 1) && m != MEET_OVERLAP)
            return false;
    }
    *c = {a, b, m};
    return true;
}

// The edges of the rings first..last - 1 in integer plane coordinates,
// and each ring's orientation: 1 anticlockwise, -1 clockwise (at its
// lexicographically least vertex, where a ring without contacts turns).
static void sweepEdges(size_t first, size_t last, std::vector<SweepEdge> *edges, std::vector<int> *turn)
{
    double largest = 0.0;
    for (size_t r = 0; r < ringX.size(); r++)
        for (size_t i = 0; i < ringX[r].size(); i++)
            largest = std::max(largest, std::max(fabs(ringX[r][i]), fabs(ringY[r][i])));
    int exponent = 0;
    frexp(largest, &exponent); // largest < 2^exponent
    const int shift = 61 - exponent;
    edges->clear();
    turn->assign(ringX.size(), 1);
    for (size_t r = first; r < last; r++) {
        const int n = static_cast<int>(ringX[r].size());
        std::vector<SweepPoint> v(n);
        int least = 0;
        for (int i = 0; i < n; i++) {
            v[i] = {llround(ldexp(ringX[r][i], shift)), llround(ldexp(ringY[r][i], shift))};
            if (precedes(v[i], v[least]))
                least = i;
        }
        (*turn)[r] = orientation(v[(least + n - 1) % n], v[least], v[(least + 1) % n]) >= 0 ? 1 : -1;
        for (int i = 0; i < n; i++) {
            const SweepPoint p = v[i], q = v[(i + 1) % n];
            const bool forward = precedes(p, q);
            edges->push_back({forward ? p : q, forward ? q : p, static_cast<int>(r), i, forward ? 1 : 0});
        }
    }
}

// Sweeps a line across the edges (Shamos and Hoey): every edge enters the
// ordered set of edges across the line at its l end and leaves it at its
// r end, ends taken in lexicographic order (entries before exits at one
// point), and only edges that become neighbours in the set are tested;
// the first two that meet where they may not are two that become
// neighbours before the sweep passes their meeting point.  n log n for n
// edges.  Returns 1 with *c at the first contact, else 0 with the ring
// that directly encloses each ring (-1 for none) in *parent, from the
// edge below each ring's first vertex.
static int sweepRings(const std::vector<SweepEdge> &edges, const std::vector<int> &turn, Contact *c,
                      std::vector<int> *parent)
{
    struct Event {
        SweepPoint at;
        int exit; // 0: the edge enters, 1: it leaves
        int edge;
    };
    std::vector<Event> events;
    events.reserve(2 * edges.size());
    for (size_t e = 0; e < edges.size(); e++) {
        events.push_back({edges[e].l, 0, static_cast<int>(e)});
        events.push_back({edges[e].r, 1, static_cast<int>(e)});
    }
    std::sort(events.begin(), events.end(), [](const Event &a, const Event &b) {
        if (!samePoint(a.at, b.at))
            return precedes(a.at, b.at);
        return a.exit != b.exit ? a.exit < b.exit : a.edge < b.edge;
    });
    typedef std::set<int, SweepOrder> Active;
    Active active(SweepOrder{&edges});
    std::vector<Active::iterator> where(edges.size(), active.end());
    parent->assign(turn.size(), -1);
    std::vector<char> seen(turn.size(), 0);
    for (const Event &ev : events) {
        const int e = ev.edge;
        if (ev.exit) {
            const Active::iterator it = where[e];
            if (it != active.begin() && std::next(it) != active.end() &&
                forbiddenMeet(edges, *std::prev(it), *std::next(it), c))
                return 1;
            active.erase(it);
            continue;
        }
        const Active::iterator it = active.insert(e).first;
        where[e] = it;
        if (it != active.begin() && forbiddenMeet(edges, *std::prev(it), e, c))
            return 1;
        if (std::next(it) != active.end() && forbiddenMeet(edges, e, *std::next(it), c))
            return 1;
        const int ring = edges[e].ring;
        if (!seen[ring]) {
            // The ring's first vertex: the edge below it bounds the ring
            // that encloses this one from below, or bounds from above a
            // ring beside it, which has the same encloser.
            seen[ring] = 1;
            if (it != active.begin()) {
                const SweepEdge &below = edges[*std::prev(it)];
                const bool interiorAbove = (turn[below.ring] > 0) == (below.forward != 0);
                (*parent)[ring] = interiorAbove ? below.ring : (*parent)[below.ring];
            }
        }
    }
    return 0;
}

// GEOS reports through these; the layout only asks yes/no questions.
static void geosQuiet(const char *, void *) {}

// GEOS's verdict on the outline with its holes as a polygon: 1 valid,
// 0 not.
static int geosValid(const GeosLib *geos)
{
    GEOSContextHandle_t h = geos->GEOS_init_r();
    geos->GEOSContext_setErrorMessageHandler_r(h, geosQuiet, nullptr);
    geos->GEOSContext_setNoticeMessageHandler_r(h, geosQuiet, nullptr);
    std::vector<GEOSGeometry *> rings;
    for (size_t r = 0; r < ringX.size(); r++) {
        const size_t n = ringX[r].size();
        GEOSCoordSequence *seq = geos->GEOSCoordSeq_create_r(h, static_cast<unsigned>(n + 1), 2);
        for (size_t i = 0; i <= n; i++)
            geos->GEOSCoordSeq_setXY_r(h, seq, static_cast<unsigned>(i), ringX[r][i % n], ringY[r][i % n]);
        GEOSGeometry *ring = geos->GEOSGeom_createLinearRing_r(h, seq);
        if (ring == nullptr)
            break;
        rings.push_back(ring);
    }
    int valid = 0;
    if (rings.size() == ringX.size()) {
        GEOSGeometry *poly = geos->GEOSGeom_createPolygon_r(h, rings[0], rings.size() > 1 ? &rings[1] : nullptr,
                                                            static_cast<unsigned>(rings.size() - 1));
        rings.clear(); // the polygon owns them now
        if (poly != nullptr) {
            valid = geos->GEOSisValid_r(h, poly) == 1;
            geos->GEOSGeom_destroy_r(h, poly);
        }
    }
    for (GEOSGeometry *g : rings)
        geos->GEOSGeom_destroy_r(h, g);
    geos->GEOS_finish_r(h);
    return valid;
}

// Area, square meters, of ring r on the sphere (of either sign).
static double ringArea(size_t r)
{
    double a = 0.0;
    const size_t n = ringVec[r].size();
    for (size_t i = 0; i < n; i++)
        a += signedTriangleArea(plane.centre, ringVec[r][i], ringVec[r][(i + 1) % n]);
    return fabs(a);
}

// Refuses an outline that crosses or touches itself, holes that do not
// lie inside it apart, and an outline of less than LEAST_AREA; sets the
// area.  The rings are straight in the plane, so the tests there are
// exact; each is a sweep of n log n for n edges.  Holes that touch the
// outline or each other at a point are left to GEOS, which allows a
// touch that leaves the area in one piece.  GEOS is loaded here, the
// first time (geosLib); when it cannot be, *why says so.
static int checkRings(std::string *why)
{
    const char *loadWhy = nullptr;
    const GeosLib *const geos = geosLoad(&loadWhy);
    if (geos == nullptr) {
        *why = loadWhy != nullptr ? loadWhy : "cannot load libgeos_c";
        return 1;
    }
    std::vector<SweepEdge> edges;
    std::vector<int> turn;
    std::vector<int> parent;
    Contact contact = {0, 0, MEET_NONE};
    const double outerArea = ringArea(0);
    sweepEdges(0, 1, &edges, &turn);
    if (sweepRings(edges, turn, &contact, &parent) != 0) {
        // An outline folded onto itself along a line has no area either.
        *why = contact.meet != MEET_CROSS && !(outerArea >= LEAST_AREA) ? "the outline encloses no area"
                                                                        : "the outline crosses itself";
        return 1;
    }
    if (!(outerArea >= LEAST_AREA)) {
        *why = "the outline encloses no area";
        return 1;
    }
    if (ringX.size() > 1) {
        for (size_t r = 1; r < ringX.size(); r++)
            if (ringX[r].size() < 3) {
                *why = BAD_HOLE;
                return 1;
            }
        sweepEdges(0, ringX.size(), &edges, &turn);
        bool bad = false;
        if (sweepRings(edges, turn, &contact, &parent) != 0) {
            const bool touchBetweenRings =
                contact.meet == MEET_TOUCH && edges[contact.a].ring != edges[contact.b].ring;
            bad = !touchBetweenRings || geosValid(geos) != 1;
        } else {
            bad = parent[0] != -1;
            for (size_t r = 1; r < ringX.size(); r++)
                bad = bad || parent[r] != 0;
        }
        if (bad) {
            *why = BAD_HOLE;
            return 1;
        }
    }
    areaSquareMeters = outerArea;
    for (size_t r = 1; r < ringVec.size(); r++)
        areaSquareMeters -= ringArea(r);
    if (!(areaSquareMeters >= LEAST_AREA)) {
        *why = "the outline encloses no area";
        return 1;
    }
    return 0;
}

// The outline grown by g plane meters for the fence of a large outline:
// every edge moved out by g; where two moved edges meet within
// OFFSET_CORNER_MOST * g of their vertex the corner is their meeting
// point, else a square end round it (an inward corner: the point on its
// bisector at that distance).  Every new vertex lies at most
// OFFSET_CORNER_MOST * g from its old one, so the ring lies within that of
// the outline.  It is kept only when it neither crosses nor touches
// itself or the outline and holds the outline's first vertex: then it
// holds the whole outline with room round it.  Returns whether it was
// kept, with the ring on the sphere in *out.
static bool offsetFence(double g, std::vector<Vec3> *out)
{
    const std::vector<double> &x = ringX[0], &y = ringY[0];
    const size_t n = x.size();
    double twiceArea = 0.0;
    for (size_t i = 0, j = n - 1; i < n; j = i++)
        twiceArea += (x[j] - x[0]) * (y[i] - y[0]) - (x[i] - x[0]) * (y[j] - y[0]);
    const double side = twiceArea > 0.0 ? 1.0 : -1.0; // outward normal of (dx, dy): side * (dy, -dx)
    std::vector<double> fx, fy;
    fx.reserve(n + n / 2);
    fy.reserve(n + n / 2);
    for (size_t i = 0; i < n; i++) {
        const size_t a = (i + n - 1) % n, b = (i + 1) % n;
        double u1x = x[i] - x[a], u1y = y[i] - y[a];
        double u2x = x[b] - x[i], u2y = y[b] - y[i];
        const double l1 = hypot(u1x, u1y), l2 = hypot(u2x, u2y);
        if (!(l1 > 0.0) || !(l2 > 0.0))
            return false;
        u1x /= l1, u1y /= l1, u2x /= l2, u2y /= l2;
        const double n1x = side * u1y, n1y = -side * u1x, n2x = side * u2y, n2y = -side * u2x;
        const double dot = n1x * n2x + n1y * n2y;
        const double mitre = 1.0 + dot > 0.0 ? 1.0 / sqrt((1.0 + dot) / 2.0) : HUGE_VAL; // length / g
        if (mitre <= OFFSET_CORNER_MOST) {
            const double k = g / (1.0 + dot);
            fx.push_back(x[i] + k * (n1x + n2x));
            fy.push_back(y[i] + k * (n1y + n2y));
            continue;
        }
        const double turn = side * (u1x * u2y - u1y * u2x); // < 0: an inward corner
        if (turn < 0.0) {
            const double bx = n1x + n2x, by = n1y + n2y, bl = hypot(bx, by);
            fx.push_back(x[i] + OFFSET_CORNER_MOST * g * bx / bl);
            fy.push_back(y[i] + OFFSET_CORNER_MOST * g * by / bl);
            continue;
        }
        // An outward corner: squared off g beyond the vertex along both edges.
        fx.push_back(x[i] + g * (n1x + u1x));
        fy.push_back(y[i] + g * (n1y + u1y));
        fx.push_back(x[i] + g * (n2x - u2x));
        fy.push_back(y[i] + g * (n2y - u2y));
    }
    // Neither ring may meet the other, nor the new one itself.
    ringX.push_back(fx);
    ringY.push_back(fy);
    const size_t f = ringX.size() - 1;
    std::vector<SweepEdge> edges, fenceEdges;
    std::vector<int> turn, fenceTurn;
    sweepEdges(0, 1, &edges, &turn);
    sweepEdges(f, f + 1, &fenceEdges, &fenceTurn);
    edges.insert(edges.end(), fenceEdges.begin(), fenceEdges.end());
    turn[f] = fenceTurn[f];
    Contact contact = {0, 0, MEET_NONE};
    std::vector<int> parent;
    const bool apart = sweepRings(edges, turn, &contact, &parent) == 0 && parent[0] == static_cast<int>(f);
    ringX.pop_back();
    ringY.pop_back();
    if (!apart)
        return false;
    out->clear();
    out->reserve(fx.size());
    for (size_t i = 0; i < fx.size(); i++)
        out->push_back(gnomonicInverse(plane, fx[i], fy[i]));
    return true;
}

// The no-go zones (--avoid) that reach the box from (x0, y0) to (x1, y1)
// of the area's plane, each outer ring widened by the margin and
// ZONE_MARGIN as a keep-out polygon: a hole of the area for the lines,
// and an obstacle of every transit, run-in and launch leg.  A zone whose
// vertices do not all lie on the plane's side of the sphere is farther
// than any box.  Returns how many were added.
static int addZones(double x0, double y0, double x1, double y1)
{
    const double widen = noGoMargin() + ZONE_MARGIN;
    int added = 0;
    for (const NoGoZone &z : noGoZones()) {
        double zx0 = HUGE_VAL, zy0 = HUGE_VAL, zx1 = -HUGE_VAL, zy1 = -HUGE_VAL;
        bool onPlane = true;
        for (const Vec3 &p : z.rings[0]) {
            double x = 0.0, y = 0.0;
            if (dot(p, plane.centre) < 0.05 || gnomonicForward(plane, p, &x, &y) != 0) {
                onPlane = false;
                break;
            }
            zx0 = std::min(zx0, x);
            zx1 = std::max(zx1, x);
            zy0 = std::min(zy0, y);
            zy1 = std::max(zy1, y);
        }
        const double pad = 2.0 * widen;
        if (!onPlane || zx1 + pad < x0 || zx0 - pad > x1 || zy1 + pad < y0 || zy0 - pad > y1)
            continue;
        waterAddKeepOut(z.rings[0], widen);
        added++;
    }
    return added;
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
        warn(warnFacts("AREA_SHORE_UNREAD"), "shoreline not read, the survey lines are not clipped by land: %s\n",
             coastError());
        coastUsable = 0;
    }
    for (size_t r = 1; r < ringVec.size(); r++)
        waterAddKeepOut(ringVec[r], HOLE_MARGIN);
    const int zones = addZones(x0 - margin, y0 - margin, x1 + margin, y1 + margin);
    std::vector<Vec3> offset;
    if (ringX[0].size() > OFFSET_FENCE_VERTICES && offsetFence((set.runIn + FENCE_MARGIN) * waterStretch(), &offset))
        waterSetFence(offset, 0.0);
    else
        waterSetFence(ringVec[0], set.runIn + FENCE_MARGIN);
    if (waterFinish(why) != 0)
        return 1;
    shoreX.clear();
    shoreY.clear();
    zoneX.clear();
    zoneY.clear();
    for (const WaterRing &r : waterRings()) {
        if (r.set == WATER_SHORE) {
            shoreX.push_back(r.x);
            shoreY.push_back(r.y);
        } else if (r.set == WATER_KEEPOUT && zones > 0) { // the lines stop at the widened zones
            zoneX.push_back(r.x);
            zoneY.push_back(r.y);
        }
    }
    return 0;
}

// The main lines at heading and, if asked, the cross lines, ordered:
// the main lines from the start chosen for the launch (chooseStart), the
// cross lines from the end nearest the last main point.  The main lines
// lie at the across positions given, else as the spacing or the depth
// places them.
static void layoutPlan(double heading, Plan *p, const std::vector<double> *across)
{
    *p = Plan();
    layoutFamily(heading, set.lineSpacing, set.lineSpacing, &p->main, set.followDepth, across);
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

// Across position of line k, meters of arc.
static double lineSigma(const Family &f, int k)
{
    if (!f.across.empty())
        return f.across[static_cast<size_t>(k)];
    return k == f.lines - 1 ? f.sigmaLast : f.sigma0 + k * f.step;
}

// Plane across position of line k, meters.
static double lineV(const Family &f, int k)
{
    return GNOMONIC_RADIUS * tan(lineSigma(f, k) / GNOMONIC_RADIUS);
}

// The crossings of every line with the ring edges: the along positions
// of line k's, sorted, are at[start[k]] to at[start[k + 1] - 1].  A
// line through a vertex counts the vertex with the edge above it (v
// compared with <=), so every line crosses every ring an even number of
// times.  Returns the number of crossings; when that is more than
// `most`, leaves *start and *at empty.
static long lineCrossings(const Family &f, const std::vector<std::vector<double>> &v,
                          const std::vector<std::vector<double>> &w, long most, std::vector<size_t> *start,
                          std::vector<double> *at)
{
    // Working arrays, kept from call to call (a heading search makes 180
    // calls, and fresh arrays of this size cost as much as the work).
    static std::vector<double> sorted; // the lines' across positions, increasing
    static std::vector<size_t> span;
    static std::vector<long> count;
    static std::vector<size_t> next;
    start->clear();
    at->clear();
    sorted.resize(f.lines);
    for (int k = 0; k < f.lines; k++)
        sorted[k] = lineV(f, f.step > 0 ? k : f.lines - 1 - k);
    // Each edge crosses the lines with lo <= V < hi: sorted[from] to
    // sorted[to - 1].
    span.clear();
    count.assign(f.lines + 1, 0);
    long crossings = 0;
    for (size_t r = 0; r < v.size(); r++) {
        const size_t n = v[r].size();
        for (size_t i = 0; i < n; i++) {
            const size_t j = (i + 1) % n;
            const double lo = std::min(v[r][i], v[r][j]);
            const double hi = std::max(v[r][i], v[r][j]);
            const size_t from = std::lower_bound(sorted.begin(), sorted.end(), lo) - sorted.begin();
            const size_t to = std::lower_bound(sorted.begin(), sorted.end(), hi) - sorted.begin();
            span.push_back(from);
            span.push_back(to);
            crossings += static_cast<long>(to - from);
            count[from]++; // differences: the edge adds one crossing to lines from..to - 1
            count[to]--;
        }
    }
    if (crossings > most)
        return crossings;
    // Line k is sorted[s] with s = k, or lines - 1 - k when the lines
    // step down.
    auto lineOf = [&f](size_t s) { return f.step > 0 ? s : static_cast<size_t>(f.lines) - 1 - s; };
    start->assign(f.lines + 1, 0);
    long running = 0;
    for (size_t s = 0; s < static_cast<size_t>(f.lines); s++) {
        running += count[s];
        (*start)[lineOf(s) + 1] = static_cast<size_t>(running);
    }
    for (int k = 0; k < f.lines; k++)
        (*start)[k + 1] += (*start)[k];
    next.assign(start->begin(), start->end() - 1);
    at->resize(static_cast<size_t>(crossings));
    size_t e = 0;
    for (size_t r = 0; r < v.size(); r++) {
        const size_t n = v[r].size();
        for (size_t i = 0; i < n; i++, e++) {
            const size_t j = (i + 1) % n;
            for (size_t s = span[2 * e]; s < span[2 * e + 1]; s++) {
                const double V = sorted[s];
                (*at)[next[lineOf(s)]++] = w[r][i] + (V - v[r][i]) * (w[r][j] - w[r][i]) / (v[r][j] - v[r][i]);
            }
        }
    }
    for (int k = 0; k < f.lines; k++)
        std::sort(at->begin() + (*start)[k], at->begin() + (*start)[k + 1]);
    return crossings;
}

// The crossings of every line of f with the ring edges, line by line
// (out[k] for line k, sorted), as lineCrossings above counts them.
static void lineCrossings(const Family &f, const std::vector<std::vector<double>> &v,
                          const std::vector<std::vector<double>> &w, std::vector<std::vector<double>> *out)
{
    std::vector<size_t> start;
    std::vector<double> at;
    lineCrossings(f, v, w, LONG_MAX, &start, &at);
    out->assign(static_cast<size_t>(f.lines), {});
    for (size_t k = 0; k < static_cast<size_t>(f.lines); k++)
        (*out)[k].assign(at.begin() + static_cast<std::ptrdiff_t>(start[k]),
                         at.begin() + static_cast<std::ptrdiff_t>(start[k + 1]));
}

// The segments of the lines at heading and spacing cut by the area alone
// (segments of no length left out), and, when there are at most
// SURVEY_MAX_SEGMENTS, what those at least keepMeters long come to: a
// segment's length on the sphere is at least its length in the plane
// times cos^2 of the area's reach (the plane's scale grows away from the
// centre, by 1 / cos^2 at most along a line), and shoreline cuts can only
// shorten it.  The count needs the crossings of each line only; the
// lengths sort them too.
static void familyFigures(double heading, double spacing, double keepMeters, FamilyFigures *out)
{
    *out = {0, 0, 0.0, 0.0};
    Family f;
    std::vector<std::vector<double>> v;
    std::vector<std::vector<double>> w;
    familyFrame(heading, spacing, &f, &v, &w);
    if (f.lines > 10 * SURVEY_MAX_SEGMENTS) {
        out->segments = f.lines; // every line crosses the area at least once
        return;
    }
    // Each line crosses every ring an even number of times (see
    // lineCrossings); two crossings bound a segment.  A heading of more
    // segments than the layout takes need not be known further.
    static std::vector<size_t> start; // kept from call to call, as in lineCrossings
    static std::vector<double> at;
    const long crossings = lineCrossings(f, v, w, 2 * SURVEY_MAX_SEGMENTS, &start, &at);
    if (crossings > 2 * SURVEY_MAX_SEGMENTS) {
        out->segments = crossings / 2;
        return;
    }
    const double scale = pow(cos(reachMeters / GNOMONIC_RADIUS), 2.0);
    const double maxLeg = missionParams.maxLegMeters;
    for (int k = 0; k < f.lines; k++) {
        for (size_t i = start[k]; i + 1 < start[k + 1]; i += 2) {
            if (!(at[i + 1] > at[i]))
                continue;
            out->segments++;
            const double meters = (at[i + 1] - at[i]) * scale;
            if (!(meters >= keepMeters))
                continue;
            out->leastMeters += meters;
            if (maxLeg > 0.0 && meters > maxLeg)
                out->leastInserted += floor(meters / maxLeg);
        }
    }
    out->measured = 1;
}

// Whether the point p is dry (land, or an island in a lake).
static int dry(Vec3 p)
{
    double lat, lon;
    vectorLatLon(p, &lat, &lon);
    int level = COAST_OCEAN;
    if (coastLevel(lat, lon, &level) != 0) {
        coastFailed = 1;
        return 0;
    }
    return level % 2 == 1;
}

// The share of the area's sample points that lie at sea and outside the
// shore band (1 for an area without sample points).
static double seaShare(void)
{
    std::vector<AreaSample> samples;
    areaSamples(SEA_SAMPLES, &samples);
    long wet = 0;
    for (const AreaSample &s : samples) {
        if (dry(s.q))
            continue;
        if (set.shoreMeters > 0.0) {
            double lat, lon, d = HUGE_VAL;
            vectorLatLon(s.q, &lat, &lon);
            if (coastPointDistance(lat, lon, set.shoreMeters, &d) == 0 && d < set.shoreMeters)
                continue;
        }
        wet++;
    }
    return samples.empty() ? 1.0 : static_cast<double>(wet) / static_cast<double>(samples.size());
}

// Refuses, before any line is laid out, survey lines too long to be
// planned: leastMeters and leastInserted are what the segments kept come
// to at the heading where they are least, cut by the area alone
// (familyFigures), the main and cross lines together.  When they would
// make the planner refuse the route (more than MAX_INSERTED_WAYPOINTS
// inserted waypoints at maxLegMeters, or a mission time that cannot be
// written, the time being the length over the horizontal speed as the
// planner has it), they are taken down by the share of the area at sea
// and outside the shore band (sampled at SEA_SAMPLES points) and looked
// at again.  Returns 0, or 1 with *why.
static int hopeless(double leastMeters, double leastInserted, std::string *why)
{
    const MissionParams &mp = missionParams;
    // 0.01745329252 is 3.1415926536 / 180, as in the mission time.
    const double speed = mp.missionSpeed * cos(mp.diveAngle * 0.01745329252);
    if (!(speed > 0.0) || !(leastMeters < HUGE_VAL))
        return 0;
    auto tooLong = [speed](double meters) { return meters > 0.0 && !missionTimeWritable(meters / speed); };
    if (!(leastInserted > MAX_INSERTED_WAYPOINTS) && !tooLong(leastMeters))
        return 0;
    const double share = coastUsable ? seaShare() : 1.0;
    const double meters = leastMeters * share;
    if (leastInserted * share > MAX_INSERTED_WAYPOINTS) {
        *why = format("a line spacing of %g m would give about %.0f km of survey lines: split at maxLegMeters %g, "
                      "more than %.0f waypoints would be inserted", set.lineSpacing, meters / 1000.0,
                      mp.maxLegMeters, MAX_INSERTED_WAYPOINTS);
        return 1;
    }
    if (tooLong(meters)) {
        *why = format("a line spacing of %g m would give about %.0f km of survey lines, a mission time of about "
                      "%.0f seconds: its 120%% mission timer would not lie below 2147483648 seconds",
                      set.lineSpacing, meters / 1000.0, meters / speed);
        return 1;
    }
    return 0;
}

// What ends a piece of a line.
enum { CUT_OUTLINE = 0, CUT_HOLE = 1, CUT_SHORE = 2, CUT_ZONE = 3 }; // CUT_ZONE: only while framing; a piece
                                                                   // cut by a widened zone is CUT_SHORE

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
    double written; // how far across the lines rounding a position to 4 decimals may move it, meters
    std::vector<std::vector<double>> outerV, outerW; // the outline's outer ring
    std::vector<std::vector<double>> holeV, holeW;   // its holes
    std::vector<std::vector<double>> shoreV, shoreW; // the shore band's rings
    std::vector<std::vector<double>> zoneV, zoneW;   // the widened zones' (with --avoid)
};

static void makeFrame(double heading, Frame *fr)
{
    fr->h = heading * M_PI / 180.0;
    // Half a step of 0.0001 degrees of latitude and of longitude at the
    // centre, seen across the lines.
    double lat = 0.0, lon = 0.0;
    vectorLatLon(plane.centre, &lat, &lon);
    const double step = 0.00005 * M_PI / 180.0 * GNOMONIC_RADIUS;
    fr->written = step * (fabs(cos(fr->h)) * cos(lat * M_PI / 180.0) + fabs(sin(fr->h)));
    frameRings(fr->h, ringX, ringY, 0, 1, &fr->outerV, &fr->outerW);
    frameRings(fr->h, ringX, ringY, 1, ringX.size(), &fr->holeV, &fr->holeW);
    frameRings(fr->h, shoreX, shoreY, 0, shoreX.size(), &fr->shoreV, &fr->shoreW);
    frameRings(fr->h, zoneX, zoneY, 0, zoneX.size(), &fr->zoneV, &fr->zoneW);
}

// The crossings of a line with the band and with the widened zones, each
// sorted or not, as the sorted crossings of their union: what lies
// between crossings 2k and 2k + 1 is in one or the other.
static std::vector<double> bandWithZones(std::vector<double> band, std::vector<double> zone)
{
    if (zone.empty())
        return band;
    std::sort(band.begin(), band.end());
    std::sort(zone.begin(), zone.end());
    std::vector<std::pair<double, double>> spans;
    for (size_t j = 0; j + 1 < band.size(); j += 2)
        spans.push_back({band[j], band[j + 1]});
    for (size_t j = 0; j + 1 < zone.size(); j += 2)
        spans.push_back({zone[j], zone[j + 1]});
    std::sort(spans.begin(), spans.end());
    std::vector<double> out;
    for (const auto &sp : spans) {
        if (!out.empty() && sp.first <= out.back()) {
            out.back() = std::max(out.back(), sp.second);
            continue;
        }
        out.push_back(sp.first);
        out.push_back(sp.second);
    }
    return out;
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
    std::vector<std::vector<double>> outer, hole, shore, zone;
    lineCrossings(f, fr.outerV, fr.outerW, &outer);
    lineCrossings(f, fr.holeV, fr.holeW, &hole);
    lineCrossings(f, fr.shoreV, fr.shoreW, &shore);
    lineCrossings(f, fr.zoneV, fr.zoneW, &zone);
    pieces->assign(static_cast<size_t>(f.lines), {});
    for (int k = 0; k < f.lines; k++) {
        const size_t K = static_cast<size_t>(k);
        piecesOfLine(fr, lineV(f, k), outer[K], hole[K], bandWithZones(shore[K], zone[K]), &(*pieces)[K]);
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
                {&fr.shoreV, &fr.shoreW, CUT_SHORE}, {&fr.zoneV, &fr.zoneW, CUT_ZONE}};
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
    std::vector<double> cuts[CUT_ZONE + 1];
    for (const FrameEdge &e : edges) {
        const double lo = std::min(e.v0, e.v1), hi = std::max(e.v0, e.v1);
        if (!(V >= lo && V < hi))
            continue;
        cuts[e.cut].push_back(e.w0 + (V - e.v0) * (e.w1 - e.w0) / (e.v1 - e.v0));
    }
    std::vector<Piece> pieces;
    piecesOfLine(fr, V, cuts[CUT_OUTLINE], cuts[CUT_HOLE], bandWithZones(cuts[CUT_SHORE], cuts[CUT_ZONE]), &pieces);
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

// The across extent of the water the lines may use, from *wLo to *wHi
// (meters of arc; the outline's when no line has water, probed with lines
// half a spacing apart), and whether line 0 lies at its low side (the
// side nearer the outline's first vertex).
static void waterAcross(const Frame &fr, double heading, double spacing, double *wLo, double *wHi, bool *fromLow)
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
    *fromLow = first - lo <= hi - first;
    *wLo = lo;
    *wHi = hi;
    if (waterExtent(fr, heading, spacing, ringVec[0][iLo], ringVec[0][iHi], lo, hi, wLo, wHi) != 0 ||
        !(*wHi >= *wLo)) { // no water: the lines of the outline, all dry
        *wLo = lo;
        *wHi = hi;
    }
}

// Places the lines of f: across the lines, the water the lines may use
// (inside the area, at sea, outside the band) spans D meters of arc along
// the great circle through the centre at right angles to them; n =
// ceil(D / spacing) lines (at least one) lie the spacing apart, centred
// on it, numbered from the side of the outline's first vertex.
static void placeLines(const Frame &fr, double heading, double spacing, Family *f)
{
    double wLo = 0.0, wHi = 0.0;
    bool fromLow = true;
    waterAcross(fr, heading, spacing, &wLo, &wHi, &fromLow);
    const double width = wHi - wLo;
    f->heading = heading;
    f->spacing = spacing;
    f->lines = std::max(1, static_cast<int>(ceil((width - WIDTH_SLACK) / spacing)));
    const double inset = (width - (f->lines - 1) * spacing) / 2.0;
    f->sigma0 = fromLow ? wLo + inset : wHi - inset;
    f->step = fromLow ? spacing : -spacing;
    f->sigmaLast = f->sigma0 + (f->lines - 1) * f->step;
    f->across.clear();
    f->segments = 0;
    f->dropped = 0;
    f->kept.clear();
}

// The lines of f at the across positions given (meters of arc, at least
// one, in order from line 0 and monotonic).
static void placeLinesAt(double heading, double spacing, const std::vector<double> &across, Family *f)
{
    f->heading = heading;
    f->spacing = spacing;
    f->across = across;
    f->lines = static_cast<int>(across.size());
    f->sigma0 = across.front();
    f->sigmaLast = across.back();
    f->step = across.size() > 1 && across.back() < across.front() ? -1.0 : 1.0;
    f->segments = 0;
    f->dropped = 0;
    f->kept.clear();
}

// Along positions (plane meters) at which neighbouring lines that follow
// the depth are compared: every ALONG_STEP over the outer ring's along
// extent, the step at least the swath model's sample step and at most
// ALONG_MOST positions.
struct AlongGrid {
    double t0; // first along position
    double dt; // step
    int n;     // positions
};

static void alongGrid(const Frame &fr, AlongGrid *g)
{
    const std::vector<double> &w = fr.outerW[0];
    const double lo = *std::min_element(w.begin(), w.end());
    const double hi = *std::max_element(w.begin(), w.end());
    g->dt = std::max(swathModel().sampleMeters, (hi - lo) / ALONG_MOST);
    g->n = static_cast<int>(floor((hi - lo) / g->dt)) + 1;
    g->t0 = lo + ((hi - lo) - (g->n - 1) * g->dt) / 2.0;
}

// The swath's half-width at plane position (x, y), meters: bilinear
// between the nodes of halfRaster, 0 outside it.
static double halfWidthAt(double x, double y)
{
    const double fx = (x - halfRaster.x0) / halfRaster.cell, fy = (y - halfRaster.y0) / halfRaster.cell;
    if (!(fx >= 0.0 && fy >= 0.0 && fx < halfRaster.cols - 1 && fy < halfRaster.rows - 1))
        return 0.0;
    const int c = static_cast<int>(fx), r = static_cast<int>(fy);
    const double tx = fx - c, ty = fy - r;
    const float *h = &halfRaster.half[static_cast<size_t>(r) * halfRaster.cols + c];
    const double south = h[0] + tx * (h[1] - h[0]);
    const double north = h[halfRaster.cols] + tx * (h[halfRaster.cols + 1] - h[halfRaster.cols]);
    return south + ty * (north - south);
}

// A line's swath along it: its across position (meters of arc) and, at
// every along position of the grid, the half-width of its swath where the
// line lies in the water it may use (inside the area, at sea, outside the
// band), -1 where it does not; and how far across the lines writing its
// positions to 4 decimals may move it, meters.
struct LineProfile {
    double sigma;
    std::vector<double> half;
    double written;
};

static void lineProfile(const Frame &fr, const AlongGrid &g, double sigma, LineProfile *p)
{
    const double V = GNOMONIC_RADIUS * tan(sigma / GNOMONIC_RADIUS);
    std::vector<FrameEdge> edges;
    edgesBetween(fr, V, V, &edges);
    std::vector<double> cuts[CUT_ZONE + 1];
    for (const FrameEdge &e : edges) {
        const double lo = std::min(e.v0, e.v1), hi = std::max(e.v0, e.v1);
        if (V >= lo && V < hi)
            cuts[e.cut].push_back(e.w0 + (V - e.v0) * (e.w1 - e.w0) / (e.v1 - e.v0));
    }
    std::vector<Piece> pieces;
    piecesOfLine(fr, V, cuts[CUT_OUTLINE], cuts[CUT_HOLE], bandWithZones(cuts[CUT_SHORE], cuts[CUT_ZONE]), &pieces);
    p->sigma = sigma;
    p->written = fr.written;
    p->half.assign(static_cast<size_t>(g.n), -1.0);
    for (const Piece &pc : pieces) {
        const int j0 = std::max(0, static_cast<int>(ceil((pc.w0 - g.t0) / g.dt)));
        const int j1 = std::min(g.n - 1, static_cast<int>(floor((pc.w1 - g.t0) / g.dt)));
        const double ax = sin(fr.h), ay = cos(fr.h);
        for (int j = j0; j <= j1; j++) {
            const double w = g.t0 + j * g.dt;
            p->half[static_cast<size_t>(j)] = halfWidthAt(V * ay + w * ax, -V * ax + w * ay);
        }
    }
}

// The spacing rule between neighbouring lines a and b: at every along
// position where both lie in the water with positive half-widths w1 and
// w2, their distance is at most w1 + w2 - (P / 100) x 2 x min(w1, w2).
static int spacingHolds(const LineProfile &a, const LineProfile &b)
{
    const double apart = fabs(b.sigma - a.sigma) + a.written + b.written;
    const double share = swathModel().overlap / 100.0;
    for (size_t j = 0; j < a.half.size(); j++) {
        const double w1 = a.half[j], w2 = b.half[j];
        if (w1 > 0.0 && w2 > 0.0 && apart > w1 + w2 - share * 2.0 * std::min(w1, w2))
            return 0;
    }
    return 1;
}

// Whether the swath of line p reaches across position `side` wherever
// the line lies in the water with a positive half-width (and it does
// somewhere).
static int reachesSide(const LineProfile &p, double side)
{
    const double apart = fabs(p.sigma - side) + p.written;
    int wide = 0;
    for (const double w : p.half) {
        if (w > 0.0 && apart > w)
            return 0;
        wide |= w > 0.0;
    }
    return wide;
}

// The farthest step (meters of arc, LINE_STEP_LEAST to most) from across
// position `from` in direction dir (+1 or -1) at which the line's profile
// keeps `holds`: stepping out from `guess` by a quarter until it fails (or
// back until it holds), then halving the gap to within 1 % of the step.
// When no step holds, the least.  Fills *out with the line found.
template <typename Holds>
static double farthestStep(const Frame &fr, const AlongGrid &g, double from, double dir, double guess, double most,
                           Holds holds, LineProfile *out)
{
    most = std::max(most, LINE_STEP_LEAST);
    LineProfile p;
    double good = 0.0, bad = -1.0;
    double x = std::min(most, std::max(guess, LINE_STEP_LEAST));
    lineProfile(fr, g, from + dir * x, &p);
    if (holds(p)) {
        good = x;
        *out = p;
        while (good < most) {
            x = std::min(most, good * 1.25);
            lineProfile(fr, g, from + dir * x, &p);
            if (!holds(p)) {
                bad = x;
                break;
            }
            good = x;
            *out = p;
        }
    } else {
        bad = x;
        while (bad > LINE_STEP_LEAST) {
            x = std::max(LINE_STEP_LEAST, bad / 1.25);
            lineProfile(fr, g, from + dir * x, &p);
            if (holds(p)) {
                good = x;
                *out = p;
                break;
            }
            bad = x;
        }
        if (good == 0.0) { // nothing holds: the least step
            lineProfile(fr, g, from + dir * LINE_STEP_LEAST, out);
            return LINE_STEP_LEAST;
        }
    }
    while (bad > 0.0 && bad - good > STEP_TOLERANCE * good) {
        x = (good + bad) / 2.0;
        lineProfile(fr, g, from + dir * x, &p);
        if (holds(p)) {
            good = x;
            *out = p;
        } else {
            bad = x;
        }
    }
    return good;
}

// Places the main lines by the depth: across the water the lines may use
// (its extent as placeLines finds it), from the side of the outline's
// first vertex, the first line as far out as lets its swath reach that
// side, each next one as far out as the spacing rule allows
// (spacingHolds), until a line's swath reaches the far side; where the
// next line would pass the far side, the last one lies as far in from it
// as lets its swath reach it.  Steps are at most twice
// the widest half-width in the area (where the rule says nothing: no
// width, no water) and at least LINE_STEP_LEAST; at most LINES_BY_DEPTH_MOST
// lines.
static void placeLinesByDepth(const Frame &fr, double heading, Family *f)
{
    double wLo = 0.0, wHi = 0.0;
    bool fromLow = true;
    waterAcross(fr, heading, set.lineSpacing, &wLo, &wHi, &fromLow);
    const double dir = fromLow ? 1.0 : -1.0;
    const double nearSide = fromLow ? wLo : wHi;
    const double farSide = fromLow ? wHi : wLo;
    AlongGrid g;
    alongGrid(fr, &g);
    const double most = std::max(2.0 * widestHalf, LINE_STEP_LEAST);
    std::vector<double> across;
    LineProfile line;
    double x = farthestStep(fr, g, nearSide, dir, typicalHalf, most,
                            [&](const LineProfile &p) { return reachesSide(p, nearSide); }, &line);
    if (dir * (nearSide + dir * x - farSide) >= 0.0) {
        across.push_back((nearSide + farSide) / 2.0);
    } else {
        across.push_back(line.sigma);
        double step = 2.0 * typicalHalf;
        while (static_cast<int>(across.size()) < LINES_BY_DEPTH_MOST && !reachesSide(line, farSide)) {
            LineProfile next;
            step = farthestStep(fr, g, line.sigma, dir, step, most,
                                [&](const LineProfile &p) { return spacingHolds(line, p); }, &next);
            const double sigma = line.sigma + dir * step;
            if (dir * (sigma - farSide) >= 0.0) { // the last line: as far in from the far side as reaches it
                LineProfile last;
                const double back = farthestStep(fr, g, farSide, -dir, typicalHalf, most,
                                                 [&](const LineProfile &p) { return reachesSide(p, farSide); }, &last);
                const double at = farSide - dir * back;
                across.push_back(dir * (at - line.sigma) > 0.0 ? at : farSide - dir * EXTENT_RESOLUTION);
                break;
            }
            across.push_back(sigma);
            line = next;
        }
    }
    placeLinesAt(heading, set.lineSpacing, across, f);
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
    for (int i = 0; i <= FIT_MOST + FIT_FAR_MOST; i++) {
        if (dir * (limit - *w) <= 0.0)
            return 0;
        *end = linePoint(fr.h, V, *w);
        if (endClear(*end))
            return 1;
        *w += dir * (i < FIT_MOST ? FIT_STEP : FIT_FAR_STEP);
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
// (placeLines; by the depth, placeLinesByDepth, when byDepth; at the
// across positions given, when given), clipped by the area and by land
// and the shore band, each end moved until it lies clear as written
// (fitEnd); segments shorter than keepMeters dropped; the run-in added to
// the ends on the outline.
static void layoutFamily(double heading, double spacing, double keepMeters, Family *f, int byDepth,
                         const std::vector<double> *across)
{
    Frame fr;
    makeFrame(heading, &fr);
    if (across != nullptr)
        placeLinesAt(heading, spacing, *across, f);
    else if (byDepth)
        placeLinesByDepth(fr, heading, f);
    else
        placeLines(fr, heading, spacing, f);
    std::vector<std::vector<Piece>> pieces;
    linePieces(*f, fr, &pieces);
    for (int k = 0; k < f->lines; k++) {
        const double V = lineV(*f, k);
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
        WarnFacts facts = warnFacts("AREA_LAUNCH_NOT_CLEAR");
        if (shore < HUGE_VAL) {
            facts.value = shore;
            facts.limit = set.shoreMeters;
            facts.hasMeasure = true;
        }
        warn(facts,
             "no end of an outer survey line has its launch point at sea, outside the holes and at "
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
            warn(legFacts("AREA_TRANSIT_LEAVES", static_cast<int>(from), static_cast<int>(to)),
                 "the transit from waypoint %zu to waypoint %zu leaves the survey area: the area's "
                 "water is not connected there\n", from, to);
        else
            warn(legFacts("AREA_TRANSIT_CROSSES", static_cast<int>(from), static_cast<int>(to)),
                 "the transit from waypoint %zu to waypoint %zu runs straight across land, a hole or "
                 "the shore band: no water joins them\n", from, to);
    }
    if (more[0] > 0)
        warn(warnFacts("AREA_TRANSIT_LEAVES_MORE"), "%ld more transit%s leave%s the survey area\n", more[0],
             more[0] == 1 ? "" : "s", more[0] == 1 ? "s" : "");
    if (more[1] > 0)
        warn(warnFacts("AREA_TRANSIT_CROSSES_MORE"),
             "%ld more transit%s run%s straight across land, a hole or the shore band\n", more[1],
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
        if (prevTo > prevFrom && s[prevFrom].line == s[i].line - 1) {
            // Both lines' segments lie in order along them, apart: every
            // overlapping pair is met walking both lists at once.
            size_t x = i;
            size_t y = prevFrom;
            while (x < j && y < prevTo) {
                if (s[x].wLo < s[y].wHi && s[y].wLo < s[x].wHi)
                    up[findRoot(up, static_cast<int>(x))] = findRoot(up, static_cast<int>(y));
                if (s[x].wHi < s[y].wHi)
                    x++;
                else
                    y++;
            }
        }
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

// The points of a square grid of about `count` points over the outer
// ring's box in the plane that lie inside the area (even-odd against every
// ring), row by row from the south, west to east in each row.  Each row
// holds the sorted crossings of the edges that span it, so the whole grid
// takes n log n for n crossings.
static void areaSamples(double count, std::vector<AreaSample> *out)
{
    out->clear();
    double x0 = HUGE_VAL, x1 = -HUGE_VAL, y0 = HUGE_VAL, y1 = -HUGE_VAL;
    for (size_t i = 0; i < ringX[0].size(); i++) {
        x0 = std::min(x0, ringX[0][i]);
        x1 = std::max(x1, ringX[0][i]);
        y0 = std::min(y0, ringY[0][i]);
        y1 = std::max(y1, ringY[0][i]);
    }
    const double step = std::max(sqrt((x1 - x0) * (y1 - y0) / count), 1e-3);
    std::vector<double> ys;
    for (double y = y0 + step / 2.0; y < y1; y += step)
        ys.push_back(y);
    std::vector<double> xs;
    for (double x = x0 + step / 2.0; x < x1; x += step)
        xs.push_back(x);
    // Edge (j, i) crosses row y when one end lies above y and the other
    // not: for rows from its lower end's y up to below its upper end's.
    std::vector<std::vector<double>> rowCrossings(ys.size());
    for (size_t r = 0; r < ringX.size(); r++) {
        const std::vector<double> &X = ringX[r];
        const std::vector<double> &Y = ringY[r];
        const size_t n = X.size();
        for (size_t i = 0, j = n - 1; i < n; j = i++) {
            const size_t from = std::lower_bound(ys.begin(), ys.end(), std::min(Y[i], Y[j])) - ys.begin();
            const size_t to = std::lower_bound(ys.begin(), ys.end(), std::max(Y[i], Y[j])) - ys.begin();
            for (size_t k = from; k < to; k++) {
                const double y = ys[k];
                rowCrossings[k].push_back(X[j] + (y - Y[j]) * (X[i] - X[j]) / (Y[i] - Y[j]));
            }
        }
    }
    for (size_t k = 0; k < ys.size(); k++) {
        std::vector<double> &c = rowCrossings[k];
        std::sort(c.begin(), c.end());
        for (const double x : xs) {
            // Inside when an odd number of crossings lie east of x.
            const size_t east = c.end() - std::upper_bound(c.begin(), c.end(), x);
            if (east % 2 == 1)
                out->push_back({x, ys[k], gnomonicInverse(plane, x, ys[k])});
        }
    }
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
    std::vector<std::vector<int>> mainLines(p.main.lines);
    for (size_t i = 0; i < p.main.kept.size(); i++)
        mainLines[p.main.kept[i].line].push_back(static_cast<int>(i));
    std::vector<std::vector<int>> crossLines(p.crossing.lines);
    for (size_t i = 0; i < p.crossing.kept.size(); i++)
        crossLines[p.crossing.kept[i].line].push_back(static_cast<int>(i));
    std::vector<AreaSample> samples;
    areaSamples(COVERAGE_SAMPLES, &samples);
    long counted = 0;
    long covered = 0;
    for (const AreaSample &s : samples) {
        const Vec3 q = s.q;
        if (coastUsable && !waterPointClear(q, WATER_SHORE))
            continue;
        counted++;
        if (coveredBy(p.main, q, s.x, s.y, mainLines) || coveredBy(p.crossing, q, s.x, s.y, crossLines))
            covered++;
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

// Lines by depth: the widest half-width of the swath over sample points
// of the area and the median of the positive ones; the layout's estimated
// spacing (for its limits and the length of the segments kept) is twice
// that median less the overlap, at least LINE_STEP_LEAST.  Returns 0, or
// 1 with *why when the swath has no width anywhere in the area.
static int swathWidths(std::string *why)
{
    double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
    for (size_t i = 0; i < ringX[0].size(); i++) {
        x0 = std::min(x0, ringX[0][i]);
        x1 = std::max(x1, ringX[0][i]);
        y0 = std::min(y0, ringY[0][i]);
        y1 = std::max(y1, ringY[0][i]);
    }
    halfRaster.cell = std::max(swathModel().sampleMeters, sqrt((x1 - x0) * (y1 - y0) / HALF_RASTER_MOST));
    halfRaster.x0 = x0 - halfRaster.cell;
    halfRaster.y0 = y0 - halfRaster.cell;
    halfRaster.cols = static_cast<int>(ceil((x1 - x0) / halfRaster.cell)) + 3;
    halfRaster.rows = static_cast<int>(ceil((y1 - y0) / halfRaster.cell)) + 3;
    halfRaster.half.assign(static_cast<size_t>(halfRaster.cols) * halfRaster.rows, 0.0f);
    for (int r = 0; r < halfRaster.rows; r++)
        for (int c = 0; c < halfRaster.cols; c++) {
            double lat = 0.0, lon = 0.0;
            vectorLatLon(gnomonicInverse(plane, halfRaster.x0 + c * halfRaster.cell, halfRaster.y0 + r * halfRaster.cell),
                         &lat, &lon);
            halfRaster.half[static_cast<size_t>(r) * halfRaster.cols + c] = static_cast<float>(swathHalfWidth(lat, lon));
        }
    std::vector<AreaSample> samples;
    areaSamples(SWATH_SAMPLES, &samples);
    std::vector<double> halves;
    for (const AreaSample &s : samples) {
        double lat = 0.0, lon = 0.0;
        vectorLatLon(s.q, &lat, &lon);
        const double w = swathHalfWidth(lat, lon);
        if (w > 0.0)
            halves.push_back(w);
    }
    if (halves.empty()) {
        *why = "the swath has no width anywhere in the area: the grid has no depth there, or the sea floor lies "
               "above the vehicle";
        return 1;
    }
    std::sort(halves.begin(), halves.end());
    widestHalf = halves.back();
    typicalHalf = halves[halves.size() / 2];
    set.lineSpacing = std::max(LINE_STEP_LEAST, 2.0 * typicalHalf * (1.0 - swathModel().overlap / 100.0));
    return 0;
}

// The survey lines of a plan as the files write them: each segment's
// nodes, from its entry to its exit (the waypoints of the plan alternate
// entry and exit).
static void planRuns(const Plan &p, std::vector<std::vector<Vec3>> *runs)
{
    runs->clear();
    int waypoints = 0;
    for (const PlanNode &n : p.nodes) {
        const bool entry = n.kind == KIND_WAYPOINT && waypoints % 2 == 0;
        const bool inside = waypoints % 2 == 1;
        if (entry)
            runs->emplace_back();
        if (entry || inside)
            runs->back().push_back(waterWritten(n.at));
        waypoints += n.kind == KIND_WAYPOINT;
    }
}

// Measures the coverage of a plan's survey lines (coverage.hpp), with
// their footprints when footprints is not null.
static void measurePlan(const Plan &p, CoverageFigures *out, std::vector<Footprint> *footprints)
{
    std::vector<std::vector<double>> areaX(ringX.begin(), ringX.end()), areaY(ringY.begin(), ringY.end());
    const CoverageWater water = {&plane, &areaX, &areaY, &shoreX, &shoreY, coastUsable ? dry : nullptr, &zoneX, &zoneY};
    std::vector<std::vector<Vec3>> runs;
    planRuns(p, &runs);
    coverageMeasure(water, runs, out, footprints);
}

// Lines by depth: while the swaths cover less than COVERAGE_LEAST of the
// area at sea, a line is added midway between the two lines on either
// side of the largest gap (or through the gap, beyond the outer lines;
// at most GAP_LINES_MOST, none within LINE_STEP_LEAST of a line, none
// that does not raise the coverage) and the plan laid out, ordered and
// routed again.
static void fillGaps(Plan *p)
{
    const double heading = p->main.heading;
    const double h = lineAxis(heading) * M_PI / 180.0;
    CoverageFigures c;
    measurePlan(*p, &c, nullptr);
    for (int added = 0; added < GAP_LINES_MOST && c.share < COVERAGE_LEAST && c.gap; added++) {
        const double v = c.gapX * cos(h) - c.gapY * sin(h);
        const double sigma = GNOMONIC_RADIUS * atan(v / GNOMONIC_RADIUS);
        std::vector<double> across = p->main.across;
        const bool up = p->main.step > 0.0;
        size_t at = 0;
        while (at < across.size() && (up ? across[at] < sigma : across[at] > sigma))
            at++;
        const double put = at > 0 && at < across.size() ? (across[at - 1] + across[at]) / 2.0 : sigma;
        if ((at < across.size() && fabs(across[at] - put) < LINE_STEP_LEAST) ||
            (at > 0 && fabs(across[at - 1] - put) < LINE_STEP_LEAST))
            return;
        across.insert(across.begin() + static_cast<std::ptrdiff_t>(at), put);
        Plan q;
        layoutPlan(lineAxis(heading), &q, &across);
        routePlan(&q, 1);
        CoverageFigures qc;
        measurePlan(q, &qc, nullptr);
        if (!(qc.share > c.share))
            return;
        q.main.heading = heading;
        *p = q;
        c = qc;
    }
}

// Keeps the coverage of the plan made and its footprints, with the
// narrowest and widest distance between neighbouring main lines.
static void keepCoverage(const Plan &p)
{
    CoverageFigures c;
    std::vector<Footprint> prints;
    measurePlan(p, &c, &prints);
    const Family &m = p.main;
    c.lines = m.lines;
    c.spacingLo = m.lines > 1 ? HUGE_VAL : 0.0;
    c.spacingHi = 0.0;
    for (int k = 1; k < m.lines; k++) {
        const double apart = fabs(lineSigma(m, k) - lineSigma(m, k - 1));
        c.spacingLo = std::min(c.spacingLo, apart);
        c.spacingHi = std::max(c.spacingHi, apart);
    }
    coverageKeep(c, prints);
}
