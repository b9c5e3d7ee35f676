// surveyArea.hpp - survey lines laid out over an area, and the whole
// plan flown over them.
//
// This module owns the outline of a survey area (--area) and its layout.
// The driver reads the outline file, hands the rings to
// surveyAreaSetOutline, calls surveyAreaLayout once and then appends the
// nodes of surveyAreaPoints, with their kinds, to the waypoint list, which
// is planned like any waypoint file: no leg of it is longer than
// --maxLegMeters, so planning splits none.  --check prints
// surveyAreaPrintSummary; the GeoJSON writer draws surveyAreaRings.
//
// The lines are great circles: straight lines of the gnomonic projection
// centred on the area (the normalised mean of the outer ring's vertices
// as unit vectors).  Neighbouring lines lie exactly the spacing apart,
// measured on the sphere along the great circle through the centre at
// right angles to them (within 0.01 % up to 100 km from the centre, as
// great circles through one pair of points converge as the cosine of the
// distance).  The water the lines may use (the area, holes cut out, at
// sea and outside the shore band) spans a width D across them; n =
// ceil(D / spacing) lines (at least one) are centred on it, so both outer
// lines lie (D - (n - 1) x spacing) / 2, at most half a spacing, inside
// its extent, numbered from the side of the outline's first vertex.
// Each line is cut where it leaves the area (holes included) and where it
// comes onto land or within shoreMeters of a shoreline (the shoreline
// data of the check; the band is a polygon of waterPath, 0.25 m wider
// and at most 0.1 m beyond that): a segment cut by the band ends no
// closer than shoreMeters to the shore.  A segment end cut by a hole or
// the band, or whose position as written (4 decimals) would lie in a
// hole widened by 0.5 m or in the band, moves along its line until it
// does not (up to 30 m).  Segments shorter than the line spacing are
// dropped and counted.  A segment end on the outline is extended by the
// run-in along its great circle, less where the extension, its end as
// written or the leg from it would reach land, the band or a widened
// hole.
//
// No-go zones (--avoid, noGoZones): each zone's outer ring widened by
// its margin and 0.25 m is a hole of the water model too: lines are cut
// at it (as by the band, so they end between the margin and 10 m beyond
// it once fitted as written), and run-ins, transits and the launch leg
// keep clear of it.
//
// Order: the survey starts at an end of an outer line (the outermost
// lines that have segments) whose launch point (500 m behind it along the
// line, where planning puts it; it may lie outside the outline) lies at
// sea, outside the band and the widened holes, with a launch leg that
// keeps clear of them too; of those, the end nearest the outline's first
// vertex.  When none qualifies, the nearest end, with a warning giving
// the launch point's distance from the shore.  After a segment the
// survey goes to the nearest end of an unflown segment on a neighbouring
// line of the same part of the area (segments of neighbouring lines that
// overlap along the lines), else to the nearest unflown segment end.
// Cross lines, if any, follow the main lines at the heading plus 90
// degrees, starting at the end nearest the last point of the main lines.
//
// Transits: the shortest path (waterPath) from a segment's end to the
// next segment's start inside the outline grown by the run-in (and
// 0.5 m), clear of land, the band and the widened holes, as great-circle
// legs through turning points.  Where that water does not join them, the
// shortest path through the water outside the area, with a warning;
// where no water joins them, the straight leg, with a warning.
//
// Nodes: every segment end (run-in included) is a waypoint, every turning
// point of a transit a transit waypoint; a leg of L meters longer than
// maxLegMeters gets ceil(L / maxLegMeters) equal steps along its great
// circle, the points between them inserted waypoints.
//
// Heading: the one given (a heading and its opposite give the same
// lines), or the whole degree from 0 to 179 whose plan has the shortest
// mission time as planning totals it (the .csv's "Expected mission time",
// to its tenth of a second), ties to the smaller heading.  Every heading
// is first planned with straight transits, which bound its time from
// below; the transits are routed for the headings in the order of those
// bounds until no bound left can beat the best time.
//
// Lines that follow the depth (followDepth, with a swath model of
// coverage.hpp): the main lines are placed one by one across the water
// from the side of the outline's first vertex, the first as far out as
// lets its swath reach that side, each next one as far out as keeps
// d2 - d1 <= w1 + w2 - (P / 100) x 2 x min(w1, w2) (P the model's overlap)
// at every along position where both lie in the water with positive
// half-widths, less the distance that writing their positions to 4
// decimals may move them (within 1 % of the step), until a swath reaches
// the far side; the half-widths are read from a raster of the area at
// the model's sample step.  The layout's spacing (the length of the
// segments kept, its limits) is estimated as twice the median half-width
// less the overlap.  Once the heading is chosen, lines are added midway
// across the largest gap while the swaths cover less than 99 % of the
// area at sea.  With any swath model the coverage of the plan made is
// kept (coverageKeep) and a short one warned of; a fixed spacing is laid
// out as without the model.
//
// Positions are decimal degrees; distances meters; headings degrees
// clockwise from true north at the area's centre.
#ifndef SURVEYAREA_HPP
#define SURVEYAREA_HPP

#include <string>
#include <vector>

// One ring of an outline: its vertices in order, not closed (the ring
// closes by itself; a last vertex equal to the first is dropped).
struct AreaRing {
    std::vector<double> lat; // decimal degrees, -90 to 90
    std::vector<double> lon; // decimal degrees, any value
};

// What the layout is asked for.
struct SurveySettings {
    double lineSpacing;   // distance between neighbouring lines, meters, > 0
    double lineHeading;   // the lines' bearing at the centre, degrees 0 to 360 (h and h - 180 alike);
                          // negative: automatic
    double runIn;         // extension at both ends of a segment, meters, >= 0
    double crossSpacing;  // distance between cross lines, meters; 0: no cross lines
    double shoreMeters;   // shore band, meters, 0 to 10000 (0: land only)
    const char *coastPath; // shoreline data file
    double maxLegMeters;  // longest leg, meters, > 0: longer ones are cut into equal steps
    double speedFactor;   // meters flown per second of mission time, > 0 (missionSpeed x cos(diveAngle), as
                          // calcMissionTime divides by it)
    int followDepth = 0;  // 1: the main lines' spacing follows the depth (needs a swath model, coverage.hpp);
                          // lineSpacing is then ignored
};

// Most segments (main and cross lines, after clipping by the area and
// before clipping by land) that a layout may have.
constexpr long SURVEY_MAX_SEGMENTS = 100000;

// Widest area, meters: the greatest distance between two vertices.
constexpr double SURVEY_MAX_ACROSS = 1000000.0;

// Sets the outline: rings[0] the outer boundary, any further rings holes.
void surveyAreaSetOutline(const std::vector<AreaRing> &rings);

// Lays out the survey.  Returns 0, or 1 when the area is refused, with
// *why a one-line reason without line feed:
//   "fewer than 3 distinct vertices"
//   "the area is N km across, more than 1000 km"
//   "the outline crosses itself" (edges that are not neighbours meet,
//    or neighbours overlap)
//   "the outline encloses no area" (less than 1 square meter, holes
//    taken out; also an outline folded onto itself along a line)
//   "a hole of the outline crosses the outline, another hole or itself, or lies outside"
//   "a line spacing of S m would give N segments, more than 100000"
//   "a line spacing of S m would give about L km of survey lines: split
//    at maxLegMeters M, more than 1000000 waypoints would be inserted"
//   "a line spacing of S m would give about L km of survey lines, a
//    mission time of about T seconds: its 120% mission timer would not
//    lie below 2147483648 seconds"
//   "nothing to survey: no segment of at least S m lies inside the area
//    at sea and at least D m off the shore"
//   "the swath has no width anywhere in the area: ..." (followDepth)
//   "cannot load libgeos_c.so.N: TEXT" (GEOS's C API is loaded by the
//    first layout, see geosLib.hpp; it decides only outlines whose rings
//    touch each other at a point, and waterPath widens with it)
// "GEOS could not widen the shore, the holes or the outline" (waterPath).
// The two "survey lines" reasons come before any line is laid out, from
// missionParams (missionSpeed, diveAngle, maxLegMeters) and an estimate
// of the lines' length: the area's cut of the lines at the heading where
// they are shortest, segments shorter than the spacing left out, times
// the share of the area at sea and outside the shore band (sampled) when
// the shoreline data is read; the planner refuses such a route later
// anyway, with its own message, when the estimate lets it through.
// Shoreline data that cannot be read leaves the lines unclipped by land
// and prints one warning line.  Prints the warnings of the plan (the
// launch point, transits that leave the area or cross land, at most 10
// named and then how many more).  The checks of the outline take n log n
// for n vertices (well under a second for 100,000); so does growing the
// outline of more than 20,000 vertices for the transits (an outline that
// offset edges cannot grow without crossing is grown by GEOS, quadratic
// at worst: 25 s for a star of 100,000 spikes).  A layout takes
// milliseconds to a second (the automatic heading over a bay of 1,400
// square km at 100 m spacing: 0.7 s of CPU), growing with the number of
// lines, of vertices, the length of coast near the area and the transits
// that go round it (some seconds for an area hundreds of km across along
// a coast).
int surveyAreaLayout(const SurveySettings &settings, std::string *why);

// One node of the survey, in travel order: segment ends (run-in
// included), transit turning points and the points that split long legs.
struct AreaPoint {
    double lat; // decimal degrees
    double lon; // decimal degrees, (-180, 180]
    char kind;  // routeViews' KIND_WAYPOINT, KIND_TRANSIT or KIND_INSERTED
};
const std::vector<AreaPoint> &surveyAreaPoints(void);

// Prints the --check summary of the layout, one line each:
//   Survey area: A square km, outline of N vertices and H holes ("1 hole")
//   Line heading: H degrees (given | automatic: ...)
//   Line spacing: S m   (lines that follow the depth: Line spacing: follows the depth, S1 to S2 m)
//   Survey lines: N lines, N segments, N dropped as shorter than S m
//   Cross lines: N lines S m apart, N segments, N dropped as shorter than S m   (with cross lines)
//   Coverage: P % of the area outside the shore band lies within S/2 m of a line   (not when by depth)
//   Length: survey lines M m, transits M m
//   Transits: N, X km; K go round land, holes or zones   ("1 goes")
void surveyAreaPrintSummary(void);

// The figures of the layout that surveyAreaPrintSummary prints, for the
// run report; zero (and cross lines 0) before a layout.
struct SurveyAreaFigures {
    double squareMeters;     // the area, holes taken out, square meters
    int vertices;            // distinct vertices of the outer ring
    int holes;               // inner rings
    double heading;          // the main lines' heading, degrees 0 to 180
    std::string headingHow;  // "given" or "automatic: ..."
    double spacing;          // between main lines, meters
    int lines;               // main lines
    long segments;           // main-line segments, dropped ones included
    long dropped;            // of them, shorter than the spacing
    int crossLines;          // cross lines, 0: none
    double crossSpacing;     // between cross lines, meters
    double crossHeading;     // degrees
    long crossSegments;
    long crossDropped;
    double coveredShare;     // 0 to 1, see the Coverage line
    double lineMeters;       // survey lines, meters
    double transitMeters;    // transits between them, meters
};
SurveyAreaFigures surveyAreaFigures(void);

// The outline as set (empty when the run has no area).
const std::vector<AreaRing> &surveyAreaRings(void);

// Forgets the outline and the layout (tests; see resetRunState).
void surveyAreaReset(void);

#endif
