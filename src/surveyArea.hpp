// surveyArea.hpp - survey lines laid out over an area.
//
// This module owns the outline of a survey area (--area) and the layout
// of its survey lines.  The driver reads the outline file, hands the
// rings to surveyAreaSetOutline, calls surveyAreaLayout once and then
// appends the points of surveyAreaPoints to the waypoint list, which is
// planned like any waypoint file.  --check prints surveyAreaPrintSummary;
// the GeoJSON writer draws surveyAreaRings.
//
// The lines are great circles: straight lines of the gnomonic projection
// centred on the area (the normalised mean of the outer ring's vertices
// as unit vectors).  Neighbouring lines lie the spacing apart, measured
// on the sphere along the great circle through the centre at right
// angles to them (within 0.01 % up to 100 km from the centre, as great
// circles through one pair of points converge as the cosine of the
// distance).  The first line lies half a spacing inside the area's extent
// across the lines, on the side of the outline's first vertex; lines
// follow at the spacing until the far side lies within half a spacing of
// the last, which is moved in to lie half a spacing inside the far side
// when it would lie farther out (so every line meets the area, and every
// point of the area lies within half a spacing of a line).  An area
// narrower than the spacing gets one line through its middle.
// Each line is cut where it leaves the area (holes included) and where it
// comes onto land or within shoreMeters of a shoreline (the shoreline
// data of the check): a segment ends no closer than shoreMeters to the
// shore and less than 1 m beyond that distance.  Segments shorter than
// the line spacing are dropped and counted.  Each segment is extended by
// the run-in at both ends along its great circle, less where that would
// reach land or the shore band.
//
// Order: the survey starts at the segment end nearest the outline's first
// vertex; after a segment it goes to the nearest end of an unflown
// segment on a neighbouring line of the same part of the area (segments
// of neighbouring lines that overlap along the lines), else to the
// nearest unflown segment end.  Cross lines, if any, follow the main
// lines at the heading plus 90 degrees, starting at the end nearest the
// last point of the main lines.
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
    double lineHeading;   // the lines' bearing at the centre, degrees 0 to 180; negative: automatic
    double runIn;         // extension at both ends of a segment, meters, >= 0
    double crossSpacing;  // distance between cross lines, meters; 0: no cross lines
    double shoreMeters;   // shore band, meters, 0 to 10000 (0: land only)
    const char *coastPath; // shoreline data file
    double maxLegMeters;  // longest leg, meters, > 0: longer ones are cut into equal steps
    double speedFactor;   // meters flown per second of mission time, > 0 (missionSpeed x cos(diveAngle), as
                          // calcMissionTime divides by it)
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
//   "the outline crosses itself"
//   "a hole of the outline crosses the outline, another hole or itself, or lies outside"
//   "the outline encloses no area"
//   "the area is N km across, more than 1000 km"
//   "a line spacing of S m would give N segments, more than 100000"
//   "nothing to survey: no segment of at least S m lies inside the area
//    at sea and at least D m off the shore"
//   "cannot load libgeos_c.so.N: TEXT" (GEOS's C API, which checks the
//    outline, is loaded by the first layout; see geosLib.hpp)
// Shoreline data that cannot be read leaves the lines unclipped by land
// and prints one warning line.  The automatic heading tries every whole
// degree from 0 to 179; a layout takes milliseconds to seconds, growing
// with the number of lines and the length of coast inside the area.
int surveyAreaLayout(const SurveySettings &settings, std::string *why);

// One point of the survey, in travel order: segment ends (run-in
// included), two per segment.
struct AreaPoint {
    double lat; // decimal degrees
    double lon; // decimal degrees, (-180, 180]
    char kind;  // routeViews' KIND_WAYPOINT, KIND_TRANSIT or KIND_INSERTED
};
const std::vector<AreaPoint> &surveyAreaPoints(void);

// Prints the --check summary of the layout, one line each:
//   Survey area: A square km, outline of N vertices and H holes ("1 hole")
//   Line heading: H degrees (given | automatic: ...)
//   Line spacing: S m
//   Survey lines: N lines, N segments, N dropped as shorter than S m
//   Cross lines: N lines S m apart, N segments, N dropped as shorter than S m   (with cross lines)
//   Coverage: P % of the area outside the shore band lies within S/2 m of a line
//   Length: survey lines M m, transits M m
void surveyAreaPrintSummary(void);

// The outline as set (empty when the run has no area).
const std::vector<AreaRing> &surveyAreaRings(void);

// Forgets the outline and the layout (tests; see resetRunState).
void surveyAreaReset(void);

#endif
