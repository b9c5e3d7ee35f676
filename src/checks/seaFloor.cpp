// seaFloor.cpp - the sea-floor check of the finished route.  See
// seaFloor.hpp.
//
// The check runs in three steps: the route is sampled (sampleRoute), the
// samples are held against the limits (classifySamples), and the
// findings are printed (printFindings).  Everything is sampled first and
// printed after, so a grid that turns out unreadable halfway prints
// nothing but the driver's one line.  The check keeps no state of its
// own: the grid is data/seaGrid's.
#include "checks/seaFloor.hpp"

#include "sys/messages.hpp"
#include "geo/calcs.hpp"
#include "geo/sphere.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "lurov.hpp"
#include "plan/routeViews.hpp"
#include "plan/wptList.hpp"
#include "plan/nodeKinds.hpp"
#include "plan/missionRules.hpp"

// Sphere of the samples: the radius of calcs' dist, meters.
constexpr double EARTH_RADIUS = EARTH_RADIUS_M;
constexpr double DEG = RAD_PER_DEG;

namespace {
// A finding: per leg its shallowest sample, per node its depth.
struct LegFinding {
    size_t leg;      // index of the leg's start node (the node, for a surfacing)
    double depth;    // shallowest depth sampled on the leg, meters
    double lat;      // where, decimal degrees
    double lon;      // decimal degrees, (-180, 180]
};

// What sampling the route found (sampleRoute).
struct RouteSamples {
    std::vector<int> nodeAnswer;    // seaFloorDepth's answer at each node: 0, 1 no data, 2 outside
    std::vector<double> nodeDepth;  // each node's depth, meters, where its answer is 0
    std::vector<LegFinding> legs;   // each leg's shallowest sample; depth HUGE_VAL when none had a depth
    std::vector<int> legNoData;     // each leg: 1 when some sample had no depth
    long withData = 0;              // samples with a depth, nodes and legs
    long inside = 0;                // samples inside the grid
};

// The limits, meters.
struct Limits {
    double fixed;      // wayPointDepth + abortAltitude
    double band;       // missionYoyoMinDepth + yoyoMinAltitude
    double abort;      // missionYoyoMinDepth + abortAltitude
    double cut;        // missionYoyoMaxDepth + yoyoMinAltitude
    double surfacing;  // the descent after a surfacing + abortAltitude
};

// What the samples show against the limits (classifySamples), each
// kind in list order.
struct Findings {
    std::vector<LegFinding> fixedLegs;  // fixed depth, below abort
    std::vector<LegFinding> bandLegs;   // yoyo, no room for the band
    std::vector<LegFinding> abortLegs;  // yoyo, below abort
    std::vector<LegFinding> surfacings; // nodes below the surfacing limit
};
} // namespace

static int sampleRoute(const std::vector<const node *> &nodes, double cellLat, double cellLon,
                       RouteSamples *r, std::string *why);
static void classifySamples(const std::vector<const node *> &nodes, const std::string &kinds, const Limits &lim,
                            const RouteSamples &r, SeaFloorSummary *s, Findings *f);
static void printFindings(const std::vector<const node *> &nodes, const std::string &kinds, const Limits &lim,
                          const Findings &f, const SeaFloorSummary *s);
static void toVector(double lat, double lon, double v[3]);
static void toLatLon(const double v[3], double *lat, double *lon);
static double legMaxAbsLat(const double a[3], const double b[3]);
static double floorTenth(double depth);
static std::string nodeName(const std::vector<const node *> &nodes, const std::string &kinds, size_t i);
static int failCheck(SeaFloorSummary *s, const char *path, const std::string &why);

int seaFloorCheckRoute(const char *path, const std::string &kinds, SeaFloorSummary *s)
{
    const MissionParams &mp = missionParams;
    *s = SeaFloorSummary();
    s->path = path;
    s->yoyo = mp.yoyoMission == 1;
    std::string why;
    if (seaFloorOpen(path, &why) != 0)
        return failCheck(s, path, why);
    std::vector<const node *> nodes;
    for (const node *n = headNodePtr; n != nullptr; n = n->nextPtr)
        nodes.push_back(n);

    double south, north, west, east, cellLat, cellLon;
    seaFloorExtent(&south, &north, &west, &east, &cellLat, &cellLon);
    RouteSamples samples;
    if (sampleRoute(nodes, cellLat, cellLon, &samples, &why) != 0)
        return failCheck(s, path, why);
    seaFloorClose();
    if (samples.withData == 0) {
        if (samples.inside > 0)
            return failCheck(s, path, "the grid has no depth anywhere along the route");
        char extent[160];
        snprintf(extent, sizeof extent, "latitudes %.4f to %.4f, longitudes %.4f to %.4f", south, north, west, east);
        return failCheck(s, path, std::string("the grid (") + extent + ") does not cover the route");
    }

    Limits lim;
    lim.fixed = mp.wayPointDepth + mp.abortAltitude;
    lim.band = static_cast<double>(mp.missionYoyoMinDepth) + mp.yoyoMinAltitude;
    lim.abort = static_cast<double>(mp.missionYoyoMinDepth) + mp.abortAltitude;
    lim.cut = static_cast<double>(mp.missionYoyoMaxDepth) + mp.yoyoMinAltitude;
    lim.surfacing = DESCEND_DEPTH + mp.abortAltitude;
    Findings found;
    classifySamples(nodes, kinds, lim, samples, s, &found);
    s->checked = 1;
    printFindings(nodes, kinds, lim, found, s);
    return 0;
}

// Samples the grid (open, its cells cellLat x cellLon degrees) at every
// node of nodes and along every leg between them: at both ends of a leg,
// at equal steps of at most half a cell, and where it crosses a row or a
// column of the grid between two steps.  Fills *r.  Returns 0, or 1 with
// *why set: a route that needs more than SEA_FLOOR_SAMPLES_MAX samples
// (before any is taken), or a read error.
static int sampleRoute(const std::vector<const node *> &nodes, double cellLat, double cellLon,
                       RouteSamples *r, std::string *why)
{
    // The step of the samples: half a cell, the narrower of its sides.
    const double cellHeight = cellLat * DEG * EARTH_RADIUS;
    std::vector<double> legLength(nodes.size(), 0.0);
    std::vector<long> legSteps(nodes.size(), 0);
    double samples = static_cast<double>(nodes.size());
    for (size_t i = 0; i + 1 < nodes.size(); i++) {
        double a[3], b[3];
        toVector(nodes[i]->Lat, nodes[i]->Lon, a);
        toVector(nodes[i + 1]->Lat, nodes[i + 1]->Lon, b);
        const double cross[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
        const double angle = std::atan2(std::sqrt(cross[0] * cross[0] + cross[1] * cross[1] + cross[2] * cross[2]),
                                        a[0] * b[0] + a[1] * b[1] + a[2] * b[2]);
        legLength[i] = angle * EARTH_RADIUS;
        // Deliberate: near a pole the cells narrow to nothing, and the
        // step stops shrinking at a thousandth of their width at the equator.
        const double cosLat = std::fmax(std::cos(legMaxAbsLat(a, b) * DEG), 0.001);
        const double step = 0.5 * std::fmin(cellHeight, cellLon * DEG * EARTH_RADIUS * cosLat);
        const double steps = std::ceil(legLength[i] / step);
        samples += steps + 1;
        if (samples > SEA_FLOOR_SAMPLES_MAX) {
            *why = "its cells are too small for a route this long (more than 20000000 samples)";
            return 1;
        }
        legSteps[i] = steps < 1.0 ? 1 : static_cast<long>(steps);
    }

    r->nodeAnswer.assign(nodes.size(), 2);
    r->nodeDepth.assign(nodes.size(), 0.0);
    for (size_t i = 0; i < nodes.size(); i++) {
        double depth = 0.0;
        const int rc = seaFloorDepth(nodes[i]->Lat, nodes[i]->Lon, &depth, why);
        if (rc < 0)
            return 1;
        r->inside += rc != 2;
        r->nodeAnswer[i] = rc;
        if (rc != 0)
            continue;
        r->withData++;
        r->nodeDepth[i] = depth;
    }
    for (size_t i = 0; i + 1 < nodes.size(); i++) {
        double a[3], b[3];
        toVector(nodes[i]->Lat, nodes[i]->Lon, a);
        toVector(nodes[i + 1]->Lat, nodes[i + 1]->Lon, b);
        const double angle = legLength[i] / EARTH_RADIUS;
        const double sinAngle = std::sin(angle);
        LegFinding leg = {i, HUGE_VAL, 0.0, 0.0};
        int noData = 0;
        double prevLat = 0.0, prevLon = 0.0; // the sample before
        for (long k = 0; k <= legSteps[i]; k++) {
            const double t = static_cast<double>(k) / legSteps[i];
            double p[3];
            if (sinAngle < 1e-12) {
                for (int c = 0; c < 3; c++)
                    p[c] = a[c] + t * (b[c] - a[c]);
            } else {
                const double wa = std::sin((1 - t) * angle) / sinAngle;
                const double wb = std::sin(t * angle) / sinAngle;
                for (int c = 0; c < 3; c++)
                    p[c] = wa * a[c] + wb * b[c];
            }
            double lat, lon;
            if (k == 0) {
                lat = nodes[i]->Lat;
                lon = nodes[i]->Lon;
            } else if (k == legSteps[i]) {
                lat = nodes[i + 1]->Lat;
                lon = nodes[i + 1]->Lon;
            } else {
                toLatLon(p, &lat, &lon);
            }
            // Between two samples, also where the leg crosses a row or a
            // column of the grid: a summit on a grid line is met there.
            double at[2 * SEA_FLOOR_CROSSINGS_MAX + 1][2];
            int count = 0;
            if (k > 0)
                count = seaFloorGridCrossings(prevLat, prevLon, lat, lon, at);
            at[count][0] = lat;
            at[count][1] = lon;
            count++;
            prevLat = lat;
            prevLon = lon;
            for (int c = 0; c < count; c++) {
                double depth = 0.0;
                const int rc = seaFloorDepth(at[c][0], at[c][1], &depth, why);
                if (rc < 0)
                    return 1;
                r->inside += rc != 2;
                if (rc != 0) {
                    noData = 1;
                    continue;
                }
                r->withData++;
                if (depth < leg.depth) {
                    leg.depth = depth;
                    leg.lat = at[c][0];
                    leg.lon = normalLon(at[c][1]);
                }
            }
        }
        r->legs.push_back(leg);
        r->legNoData.push_back(noData);
    }
    return 0;
}

// Holds the samples r of the route nodes against the limits: fills *f,
// and the counts and the shallowest leg of *s (all but checked and the
// path).  A leg is listed once: on a yoyo mission shallower than both
// of its limits, under abort only.
static void classifySamples(const std::vector<const node *> &nodes, const std::string &kinds, const Limits &lim,
                            const RouteSamples &r, SeaFloorSummary *s, Findings *f)
{
    for (size_t i = 0; i < nodes.size(); i++) {
        if (r.nodeAnswer[i] != 0) {
            s->nodesNoData++;
            continue;
        }
        if (r.nodeDepth[i] < lim.surfacing)
            f->surfacings.push_back({i, r.nodeDepth[i], nodes[i]->Lat, normalLon(nodes[i]->Lon)});
    }
    int haveShallowest = 0;
    for (size_t i = 0; i < r.legs.size(); i++) {
        const LegFinding &leg = r.legs[i];
        s->legsNoData += r.legNoData[i];
        if (leg.depth == HUGE_VAL)
            continue;
        if (!haveShallowest || leg.depth < s->shallowest) {
            haveShallowest = 1;
            s->shallowest = leg.depth;
            s->shallowLat = leg.lat;
            s->shallowLon = leg.lon;
            s->shallowLeg = "the leg from " + nodeName(nodes, kinds, i) + " to " + nodeName(nodes, kinds, i + 1);
        }
        const size_t warned = f->fixedLegs.size() + f->bandLegs.size() + f->abortLegs.size();
        if (s->yoyo) {
            if (leg.depth < lim.abort)
                f->abortLegs.push_back(leg);
            else if (leg.depth < lim.band)
                f->bandLegs.push_back(leg);
            if (leg.depth < lim.cut)
                s->legsBandCut++;
        } else if (leg.depth < lim.fixed) {
            f->fixedLegs.push_back(leg);
        }
        if (f->fixedLegs.size() + f->bandLegs.size() + f->abortLegs.size() > warned)
            s->shallowLegs.push_back(static_cast<int>(i));
    }
    s->legsTooShallow = static_cast<long>(f->fixedLegs.size() + f->bandLegs.size() + f->abortLegs.size());
}

// Prints the warnings of seaFloor.hpp for the findings f of the route
// nodes, in their order, through warn(); the no-data counts from *s.
static void printFindings(const std::vector<const node *> &nodes, const std::string &kinds, const Limits &lim,
                          const Findings &f, const SeaFloorSummary *s)
{
    const struct {
        const std::vector<LegFinding> *found;
        const char *sum;
        double limit;
        const char *outcome;
        const char *code;     // of each leg's warning
        const char *moreCode; // of the count beyond the listed ones
    } legKinds[] = {
        {&f.fixedLegs, "wayPointDepth + abortAltitude", lim.fixed, "the vehicle aborts there", "SHALLOW_LEG",
         "SHALLOW_LEG_MORE"},
        {&f.bandLegs, "missionYoyoMinDepth + yoyoMinAltitude", lim.band, "no room for the yoyo band", "SHALLOW_YOYO_BAND",
         "SHALLOW_YOYO_BAND_MORE"},
        {&f.abortLegs, "missionYoyoMinDepth + abortAltitude", lim.abort, "the vehicle aborts there", "SHALLOW_YOYO_ABORT",
         "SHALLOW_YOYO_ABORT_MORE"},
    };
    for (const auto &kind : legKinds) {
        const std::vector<LegFinding> &found = *kind.found;
        showCapped(
            found.size(),
            [&](size_t k) {
                const LegFinding &g = found[k];
                WarnFacts facts = legFacts(kind.code, nodes[g.leg]->wptNumber, nodes[g.leg + 1]->wptNumber);
                facts.lat = g.lat;
                facts.lon = g.lon;
                facts.hasPosition = true;
                facts.value = floorTenth(g.depth);
                facts.limit = kind.limit;
                facts.hasMeasure = true;
                warn(facts, "the leg from %s to %s has the sea floor at %.1f m at %.4f %.4f, shallower than "
                       "%s, %.1f m: %s\n",
                       nodeName(nodes, kinds, g.leg).c_str(), nodeName(nodes, kinds, g.leg + 1).c_str(),
                       floorTenth(g.depth), g.lat, g.lon, kind.sum, kind.limit, kind.outcome);
            },
            [&](size_t n) {
                warn(warnFacts(kind.moreCode), "legs shallower than %s not listed above: %ld\n", kind.sum,
                       static_cast<long>(n));
            });
    }
    showCapped(
        f.surfacings.size(),
        [&](size_t k) {
            const LegFinding &g = f.surfacings[k];
            WarnFacts facts = nodeFacts("SHALLOW_SURFACING", nodes[g.leg]->wptNumber, g.lat, g.lon);
            facts.value = floorTenth(g.depth);
            facts.limit = lim.surfacing;
            facts.hasMeasure = true;
            warn(facts, "%s at %.4f %.4f has the sea floor at %.1f m, shallower than the %.0f m descent + "
                   "abortAltitude, %.1f m: the vehicle aborts at its surfacing there\n",
                   nodeName(nodes, kinds, g.leg).c_str(), g.lat, g.lon, floorTenth(g.depth), DESCEND_DEPTH,
                   lim.surfacing);
        },
        [&](size_t n) {
            warn(warnFacts("SHALLOW_SURFACING_MORE"),
                 "waypoints shallower than the %.0f m descent + abortAltitude not listed above: %ld\n", DESCEND_DEPTH,
                 static_cast<long>(n));
        });
    if (s->nodesNoData > 0)
        warn(warnFacts("NO_DEPTH_WAYPOINTS"), "waypoints without a depth in the grid (no data there, or outside the grid): %ld\n",
               s->nodesNoData);
    if (s->legsNoData > 0)
        warn(warnFacts("NO_DEPTH_LEGS"), "legs wholly or partly without a depth in the grid (no data there, or outside the "
               "grid): %ld\n",
               s->legsNoData);
}

void seaFloorPrintSummary(const SeaFloorSummary *s)
{
    if (!s->checked) {
        printf("Sea-floor check not done: %s\n", s->reason.c_str());
        return;
    }
    printf("Sea-floor check (%s): shallowest %.0f m at %.4f %.4f on %s; %ld leg%s too shallow", s->path.c_str(),
           std::floor(s->shallowest + 0.0001) + 0.0, s->shallowLat, s->shallowLon, s->shallowLeg.c_str(), s->legsTooShallow,
           s->legsTooShallow == 1 ? "" : "s");
    if (s->yoyo)
        printf("; the bottom cuts the yoyo band on %ld leg%s", s->legsBandCut, s->legsBandCut == 1 ? "" : "s");
    if (s->nodesNoData + s->legsNoData > 0)
        printf("; %ld waypoint%s and %ld leg%s without a depth", s->nodesNoData, s->nodesNoData == 1 ? "" : "s",
               s->legsNoData, s->legsNoData == 1 ? "" : "s");
    printf("\n");
}

void seaFloorPrintUnusable(const SeaFloorSummary *s)
{
    warn(warnFacts("SEA_FLOOR_UNCHECKED"), "sea floor not checked: %s\n", s->reason.c_str());
}

// Unit vector of a position, decimal degrees.
static void toVector(double lat, double lon, double v[3])
{
    const Vec3 u = unitVector(lat, lon);
    v[0] = u.x;
    v[1] = u.y;
    v[2] = u.z;
}

// Position of a vector (not necessarily of unit length), decimal degrees.
static void toLatLon(const double v[3], double *lat, double *lon)
{
    *lat = std::atan2(v[2], std::sqrt(v[0] * v[0] + v[1] * v[1])) / DEG;
    *lon = std::atan2(v[1], v[0]) / DEG;
}

// Largest absolute latitude, degrees, on the shorter great-circle arc
// from a to b (unit vectors): an end, or the arc's vertex.
static double legMaxAbsLat(const double a[3], const double b[3])
{
    double best = std::fmax(std::fabs(std::asin(std::fmax(-1.0, std::fmin(1.0, a[2])))),
                            std::fabs(std::asin(std::fmax(-1.0, std::fmin(1.0, b[2]))))) / DEG;
    double n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (len < 1e-15)
        return best;
    for (double &c : n)
        c /= len;
    // The northernmost point of the circle, and its antipode.
    double v[3] = {-n[2] * n[0], -n[2] * n[1], 1.0 - n[2] * n[2]};
    const double vlen = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (vlen < 1e-15)
        return best;
    for (int sign = -1; sign <= 1; sign += 2) {
        double p[3];
        for (int c = 0; c < 3; c++)
            p[c] = sign * v[c] / vlen;
        const double ap[3] = {a[1] * p[2] - a[2] * p[1], a[2] * p[0] - a[0] * p[2], a[0] * p[1] - a[1] * p[0]};
        const double pb[3] = {p[1] * b[2] - p[2] * b[1], p[2] * b[0] - p[0] * b[2], p[0] * b[1] - p[1] * b[0]};
        if (ap[0] * n[0] + ap[1] * n[1] + ap[2] * n[2] >= 0 && pb[0] * n[0] + pb[1] * n[1] + pb[2] * n[2] >= 0)
            best = std::fmax(best, std::fabs(std::asin(std::fmax(-1.0, std::fmin(1.0, p[2])))) / DEG);
    }
    return best;
}

// A depth rounded down to a tenth of a meter, so that the printed depth
// is never deeper than the one found.  Deliberate: a tenth of a
// millimeter is added first, so that a depth stored as 12.4 in a float
// (12.3999996) prints as 12.4, not 12.3.
static double floorTenth(double depth)
{
    return std::floor(depth * 10.0 + 0.001) / 10.0 + 0.0;
}

// "launch waypoint 0", "waypoint N" or "inserted waypoint N" for node i
// of nodes.
static std::string nodeName(const std::vector<const node *> &nodes, const std::string &kinds, size_t i)
{
    return nodeLabel(kinds, i, nodes[i]->wptNumber);
}

// Ends a check that could not be done: closes the grid and sets the
// reason.  Returns 1.
static int failCheck(SeaFloorSummary *s, const char *path, const std::string &why)
{
    seaFloorClose();
    s->reason = std::string(path) + ": " + why;
    return 1;
}
