// surveyArea.cpp - survey lines laid out over an area, as great circles,
// off the coast, ordered part by part.
#include "plan/surveyArea.hpp"

#include "sys/messages.hpp"
#include "sys/geosLib.hpp"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <numeric>

#include "data/coastline.hpp"
#include "geo/gnomonic.hpp"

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

static int prepareOutline(std::string *why);
static int checkRings(std::string *why);
static void layoutPlan(double heading, Plan *p);
static void layoutFamily(double heading, double spacing, double keepMeters, Family *f);
static long countSegments(double heading, double spacing);
static void familyFrame(double heading, double spacing, Family *f, std::vector<std::vector<double>> *v,
                        std::vector<std::vector<double>> *w);
static void clearParts(Vec3 a, Vec3 b, double meters, double lo, double hi, std::vector<double> *out);
static void runInEnd(Vec3 end, Vec3 other, Vec3 *extended);
static void findParts(Family *f);
static void orderFamily(Family *f, Vec3 from, Plan *p);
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
    chosen = Plan();
    headingHow.clear();
    points.clear();
    coastUsable = 0;
    coastFailed = 0;
    bandMeters = 0.0;
    areaSquareMeters = 0.0;
    coveredShare = 0.0;
    distinctVertices = 0;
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

    // Refuse a spacing far too small before laying out any line.
    const bool automatic = set.lineHeading < 0.0;
    long fewest = -1;
    for (int h = 0; h < (automatic ? 180 : 1); h++) {
        const double heading = automatic ? h : set.lineHeading;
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
            if (countSegments(h, set.lineSpacing) > SURVEY_MAX_SEGMENTS)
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

// Lays out the lines of one heading and spacing: clipped by the area and
// by land and the shore band; segments shorter than keepMeters dropped;
// the run-in added to the rest.
static void layoutFamily(double heading, double spacing, double keepMeters, Family *f)
{
    std::vector<std::vector<double>> v;
    std::vector<std::vector<double>> w;
    familyFrame(heading, spacing, f, &v, &w);
    std::vector<std::vector<double>> cuts;
    lineCrossings(*f, v, w, &cuts);
    const double h = heading * M_PI / 180.0;
    const double ax = sin(h);
    const double ay = cos(h);
    for (int k = 0; k < f->lines; k++) {
        std::vector<double> &c = cuts[k];
        std::sort(c.begin(), c.end());
        const double V = lineV(*f, k);
        for (size_t i = 0; i + 1 < c.size(); i += 2) {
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
