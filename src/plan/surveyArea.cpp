// surveyArea.cpp - survey lines laid out over an area, as great circles,
// off the coast, ordered part by part.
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
#include "geo/gnomonic.hpp"
#include "lurov.hpp"
#include "plan/wptList.hpp"
#include "plan/missionRules.hpp"

// Two consecutive vertices closer than this, meters, are one vertex.
static const double SAME_VERTEX_METERS = 0.05;

// A segment end is found to within this length along its line, meters.
static const double CLIP_RESOLUTION = 0.5;

// Added to the shore band in the shoreline queries, meters: more than
// their error (0.1 m off the great circle, 0.007 % of the distance), so
// that no segment comes closer than the band, and with the resolution
// above less than 1 m beyond it.
static const double BAND_MARGIN = 0.25;

// Sample points of the coverage estimate, about.
static const double COVERAGE_SAMPLES = 40000.0;

// Sample points of the estimate of the share of the area at sea, about.
static const double SEA_SAMPLES = 10000.0;

// An outline enclosing less than this, square meters, encloses no area.
static const double LEAST_AREA = 1.0;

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
    int lines;       // number of lines
    long segments;   // segments after clipping, before short ones are dropped
    long dropped;    // of them, shorter than the length kept
    std::vector<Segment> kept;
};

// A whole layout: main lines, cross lines and the order.
struct Plan {
    Family main;
    Family crossing;
    std::vector<Vec3> route; // segment ends in travel order
    double lineMeters;       // length of the segments flown, run-in included
    double transitMeters;    // length of the legs between segments
};

static std::vector<AreaRing> outline;           // rings as set, ring 0 the outer one
static std::vector<std::vector<Vec3>> ringVec;  // their distinct vertices as unit vectors
static std::vector<std::vector<double>> ringX;  // and in the plane: east, meters
static std::vector<std::vector<double>> ringY;  //   north, meters
static Gnomonic plane;                          // the plane at the area's centre
static SurveySettings set;                      // the settings of the layout
static int coastUsable = 0;                     // 1: clip by the shoreline data
static int coastFailed = 0;                     // 1: a shoreline query failed during the layout
static double bandMeters = 0.0;                 // shore band of the queries, meters; 0: land only
static Plan chosen;                             // the layout made
static std::string headingHow;                  // how its heading was chosen
static double areaSquareMeters = 0.0;           // the area, holes taken out
static double coveredShare = 0.0;               // coverage, 0 to 1
static std::vector<AreaPoint> points;           // segment ends in travel order
static int distinctVertices = 0;                // of the outer ring
static double reachMeters = 0.0;                // farthest vertex of the outer ring from the centre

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
static void layoutPlan(double heading, Plan *p);
static void layoutFamily(double heading, double spacing, double keepMeters, Family *f);
static void familyFigures(double heading, double spacing, double keepMeters, FamilyFigures *out);
static int hopeless(double leastMeters, double leastInserted, std::string *why);
static double seaShare(void);
static int dry(Vec3 p);
static void areaSamples(double count, std::vector<AreaSample> *out);
static void familyFrame(double heading, double spacing, Family *f, std::vector<std::vector<double>> *v,
                        std::vector<std::vector<double>> *w);
static void clearParts(Vec3 a, Vec3 b, double meters, double lo, double hi, std::vector<double> *out);
static void runInEnd(Vec3 end, Vec3 other, Vec3 *extended);
static void findParts(Family *f);
static void orderFamily(Family *f, Vec3 from, Plan *p);
static double segmentDistance(Vec3 p, const Segment &s);
static double coverage(const Plan &p);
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
    chosen = Plan();
    headingHow.clear();
    points.clear();
    coastUsable = 0;
    coastFailed = 0;
    bandMeters = 0.0;
    areaSquareMeters = 0.0;
    coveredShare = 0.0;
    distinctVertices = 0;
    reachMeters = 0.0;
}

int surveyAreaLayout(const SurveySettings &settings, std::string *why)
{
    set = settings;
    if (prepareOutline(why) != 0 || checkRings(why) != 0)
        return 1;

    coastUsable = coastOpen(set.coastPath) == 0;
    if (!coastUsable)
        warn(warnFacts("AREA_SHORE_UNREAD"), "shoreline not read, the survey lines are not clipped by land: %s\n", coastError());
    bandMeters = set.shoreMeters > 0.0 ? set.shoreMeters + BAND_MARGIN : 0.0;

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
        const double heading = automatic ? h : set.lineHeading;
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

    if (!automatic) {
        layoutPlan(set.lineHeading, &chosen);
        headingHow = "given";
    } else {
        // Fewest segments before short ones are dropped, then the
        // shortest lines and transits, then the smallest heading.
        std::vector<long> count(180, -1);
        std::vector<double> length(180, HUGE_VAL);
        int best = -1;
        for (int h = 0; h < 180; h++) {
            if (mainFigures[h].segments > SURVEY_MAX_SEGMENTS)
                continue;
            Plan p;
            layoutFamily(h, set.lineSpacing, set.lineSpacing, &p.main);
            findParts(&p.main);
            orderFamily(&p.main, ringVec[0][0], &p);
            count[h] = p.main.segments;
            length[h] = p.lineMeters + p.transitMeters;
            if (best < 0 || count[h] < count[best] || (count[h] == count[best] && length[h] < length[best]))
                best = h;
        }
        int sameCount = 0;
        int sameLength = 0;
        for (int h = 0; h < 180; h++) {
            if (h == best || count[h] != count[best])
                continue;
            sameCount++;
            sameLength += length[h] == length[best];
        }
        layoutPlan(best, &chosen);
        headingHow = sameLength > 0  ? "automatic: fewest segments, then shortest lines and transits, then smallest heading"
                     : sameCount > 0 ? "automatic: fewest segments, then shortest lines and transits"
                                     : "automatic: fewest segments";
    }
    if (coastFailed)
        warn(warnFacts("AREA_SHORE_PARTLY_UNREAD"), "the shoreline data could not be read everywhere: some survey lines may reach land: %s\n",
               coastError());

    if (chosen.main.kept.empty() && chosen.crossing.kept.empty()) {
        *why = format("nothing to survey: no segment of at least %g m lies inside the area at sea and at least %g m "
                      "off the shore", set.lineSpacing, set.shoreMeters);
        return 1;
    }
    for (const Vec3 &v : chosen.route) {
        AreaPoint pt;
        vectorLatLon(v, &pt.lat, &pt.lon);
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

// The main lines at heading and, if asked, the cross lines, ordered.
static void layoutPlan(double heading, Plan *p)
{
    *p = Plan();
    layoutFamily(heading, set.lineSpacing, set.lineSpacing, &p->main);
    findParts(&p->main);
    orderFamily(&p->main, ringVec[0][0], p);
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

// Lays out the lines of one heading and spacing: clipped by the area and
// by land and the shore band; segments shorter than keepMeters dropped;
// the run-in added to the rest.
static void layoutFamily(double heading, double spacing, double keepMeters, Family *f)
{
    std::vector<std::vector<double>> v;
    std::vector<std::vector<double>> w;
    familyFrame(heading, spacing, f, &v, &w);
    std::vector<size_t> start;
    std::vector<double> cuts;
    lineCrossings(*f, v, w, LONG_MAX, &start, &cuts);
    const double h = heading * M_PI / 180.0;
    const double ax = sin(h);
    const double ay = cos(h);
    for (int k = 0; k < f->lines; k++) {
        const double *c = cuts.data() + start[k];
        const size_t crossings = start[k + 1] - start[k];
        const double V = lineV(*f, k);
        for (size_t i = 0; i + 1 < crossings; i += 2) {
            if (!(c[i + 1] > c[i]))
                continue;
            // Plane point at (V across, w along): across axis (ay, -ax).
            const Vec3 a = gnomonicInverse(plane, V * ay + c[i] * ax, -V * ax + c[i] * ay);
            const Vec3 b = gnomonicInverse(plane, V * ay + c[i + 1] * ax, -V * ax + c[i + 1] * ay);
            const double meters = arcMeters(a, b);
            std::vector<double> clear;
            if (coastUsable)
                clearParts(a, b, meters, 0.0, 1.0, &clear);
            else
                clear = {0.0, 1.0};
            for (size_t j = 0; j + 1 < clear.size(); j += 2) {
                Segment s;
                s.line = k;
                s.a = clear[j] == 0.0 ? a : alongArc(a, b, clear[j]);
                s.b = clear[j + 1] == 1.0 ? b : alongArc(a, b, clear[j + 1]);
                s.meters = arcMeters(s.a, s.b);
                f->segments++;
                if (!(s.meters >= keepMeters)) {
                    f->dropped++;
                    continue;
                }
                s.wLo = c[i] + clear[j] * (c[i + 1] - c[i]);
                s.wHi = c[i] + clear[j + 1] * (c[i + 1] - c[i]);
                s.ra = s.a;
                s.rb = s.b;
                if (set.runIn > 0.0) {
                    runInEnd(s.a, s.b, &s.ra);
                    runInEnd(s.b, s.a, &s.rb);
                }
                s.part = 0;
                f->kept.push_back(s);
            }
        }
    }
}

// Whether the arc from p to q comes onto land or into the band: 1 when it
// meets a shoreline or comes within the band of one, else 0.
static int touches(Vec3 p, Vec3 q)
{
    double plat, plon, qlat, qlon, atLat, atLon;
    vectorLatLon(p, &plat, &plon);
    vectorLatLon(q, &qlat, &qlon);
    if (bandMeters > 0.0) {
        double m = HUGE_VAL;
        if (coastLegDistance(plat, plon, qlat, qlon, bandMeters, &m, &atLat, &atLon) != 0) {
            coastFailed = 1;
            return 0;
        }
        return m < bandMeters;
    }
    int crosses = 0;
    if (coastLegCross(plat, plon, qlat, qlon, &crosses, &atLat, &atLon) != 0) {
        coastFailed = 1;
        return 0;
    }
    return crosses;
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

// Appends to *out, as pairs of fractions of the arc from a to b (meters
// long), the parts of the piece from fraction lo to hi that lie at sea
// and outside the shore band, merging a part that continues the last one.
// The piece is halved until each half is clear, wholly excluded, or
// shorter than CLIP_RESOLUTION (excluded when it touches).
static void clearParts(Vec3 a, Vec3 b, double meters, double lo, double hi, std::vector<double> *out)
{
    const Vec3 p = lo == 0.0 ? a : alongArc(a, b, lo);
    const Vec3 q = hi == 1.0 ? b : alongArc(a, b, hi);
    const double length = (hi - lo) * meters;
    bool clear;
    bool decided = true;
    if (!touches(p, q)) {
        clear = !dry(alongArc(p, q, 0.5));
    } else if (length <= CLIP_RESOLUTION) {
        clear = false;
    } else {
        clear = false;
        decided = false;
        if (bandMeters > 0.0 && length < 2.0 * bandMeters) {
            // Wholly within the band when its middle is closer than the
            // band less half its length.
            double lat, lon, d = HUGE_VAL;
            vectorLatLon(alongArc(p, q, 0.5), &lat, &lon);
            if (coastPointDistance(lat, lon, bandMeters, &d) != 0)
                coastFailed = 1;
            decided = d + length / 2.0 < bandMeters;
        }
    }
    if (!decided) {
        const double mid = (lo + hi) / 2.0;
        clearParts(a, b, meters, lo, mid, out);
        clearParts(a, b, meters, mid, hi, out);
        return;
    }
    if (!clear)
        return;
    if (!out->empty() && out->back() == lo)
        out->back() = hi;
    else {
        out->push_back(lo);
        out->push_back(hi);
    }
}

// The end extended by the run-in away from other, stopped where the
// extension would come onto land or into the band.
static void runInEnd(Vec3 end, Vec3 other, Vec3 *extended)
{
    const Vec3 far = beyond(end, other, -set.runIn);
    if (!coastUsable) {
        *extended = far;
        return;
    }
    std::vector<double> clear;
    clearParts(end, far, set.runIn, 0.0, 1.0, &clear);
    if (clear.empty() || clear[0] != 0.0 || !(clear[1] > 0.0))
        *extended = end;
    else
        *extended = clear[1] == 1.0 ? far : alongArc(end, far, clear[1]);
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
            const double dLo = arcMeters(at, s[i].ra);
            const double dHi = arcMeters(at, s[i].rb);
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
        if (coastUsable) {
            if (dry(q))
                continue;
            if (set.shoreMeters > 0.0) {
                double lat, lon, d = HUGE_VAL;
                vectorLatLon(q, &lat, &lon);
                if (coastPointDistance(lat, lon, set.shoreMeters, &d) == 0 && d < set.shoreMeters)
                    continue;
            }
        }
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
