// coverage.hpp - the sonar's swath over the sea floor, and the share of
// a survey area that the swaths of its survey lines cover.
//
// This module owns the swath model of a run (--swathAngle with
// --bathymetry) and the coverage of the survey laid out with it.  The
// plan layer reads no grid itself: the driver opens the grid and hands
// the model a depth sampler (the sea-floor check's depth at a point)
// with swathSetModel before the layout; surveyArea lays its lines out
// with swathHalfWidth and, once the plan is made, measures it with
// coverageMeasure and keeps the result with coverageKeep.  --check prints
// coveragePrintLine, the GeoJSON writer and the map draw
// coverageFootprints, the run report takes coverageFigures.
//
// The swath: altitude above the sea floor, meters, for a fixed-depth
// mission (yoyoMission 0) the depth - wayPointDepth; for a yoyo mission
// max(yoyoMinAltitude, depth - missionYoyoMaxDepth).  Half-width w =
// altitude x tan(angle / 2), 0 where the altitude is 0 or less or the
// grid has no data there.
//
// Coverage: a footprint is each leg of a survey line (run-in included,
// on the positions as written, 4 decimals) widened by w either side, w
// sampled along the leg every sampleMeters (and at both ends) and taken
// as linear between samples.  The area at sea is the area, holes taken
// out, less land, the shore band and the places where the
// grid has no data.  Both are measured on a raster of square cells in
// the area's gnomonic plane (about COVERAGE_CELLS cells over the outer
// ring's box), a cell counting by its centre; areas are those of the
// plane (larger than on the sphere by less than 0.03 % up to 50 km from
// the centre).  The largest gap is the largest 4-connected patch of
// cells at sea that no footprint covers, placed at its cell nearest to
// its centroid.
//
// Positions are decimal degrees or unit vectors; distances meters.
#ifndef COVERAGE_HPP
#define COVERAGE_HPP

#include <vector>

#include "geo/gnomonic.hpp"

// Cells of the coverage raster, about.
constexpr double COVERAGE_CELLS = 400000.0;

// The depth at a point: returns 0 with *meters (positive down), or not
// 0 where the grid has no depth there.
typedef int (*DepthSampler)(double lat, double lon, double *meters);

// The swath of a run.
struct SwathModel {
    double angle = 0.0;           // full across-track angle, degrees, 10 to 170; 0: no swath model
    double overlap = 0.0;         // overlap of neighbouring swaths, percent, 0 to 99
    int yoyo = 0;                 // 1: yoyo mission
    double wayPointDepth = 0.0;   // depth of a fixed-depth mission's legs, meters
    double yoyoMinAltitude = 0.0; // yoyo: the least altitude, meters
    double yoyoMaxDepth = 0.0;    // yoyo: the deepest point of a yoyo, meters
    double sampleMeters = 0.0;    // step of the depth samples along a line, meters, > 0 (half a grid cell)
    DepthSampler depthAt = nullptr;
};

// Sets the model (angle 0 or depthAt null: none).
void swathSetModel(const SwathModel &m);

// 1 when a swath model is set.
int swathActive(void);

// The model as set.
const SwathModel &swathModel(void);

// The altitude over a sea floor `depth` meters deep (positive down), as
// the model's mission flies it, meters (may be 0 or less).
double swathAltitude(double depth);

// The half-width of the swath at (lat, lon), meters, >= 0 (0 without a
// model).
double swathHalfWidth(double lat, double lon);

// The area in the plane of its layout: rings of plane coordinates,
// meters; area[0] the outer ring, the others holes; band the shore
// band's rings along the shoreline, even-odd; dryAt (null: none) whether
// a point is land, asked once for every run of cells of a raster row
// between the same crossings of the rings (the band holds the
// shoreline, so such a run is all land or all water).
struct CoverageWater {
    const Gnomonic *plane;
    const std::vector<std::vector<double>> *areaX, *areaY;
    const std::vector<std::vector<double>> *bandX, *bandY;
    int (*dryAt)(Vec3 p);
    // The widened no-go zones (even-odd over their rings; none without
    // --avoid): not at sea either.
    const std::vector<std::vector<double>> *zoneX = nullptr, *zoneY = nullptr;
};

// One footprint: a closed ring (its last vertex equal to its first).
struct Footprint {
    std::vector<double> lat; // decimal degrees
    std::vector<double> lon; // decimal degrees, (-180, 180]
};

// What a coverage comes to.
struct CoverageFigures {
    int measured = 0;          // 1 once measured
    double share = 0.0;        // covered share of the area at sea, 0 to 1
    double seaSquareMeters = 0.0; // the area at sea
    int gap = 0;               // 1 when some cell at sea is not covered
    double gapSquareMeters = 0.0; // the largest gap
    double gapX = 0.0, gapY = 0.0; // where, plane meters
    double gapLat = 0.0, gapLon = 0.0; // and decimal degrees
    double angle = 0.0;        // the model's angle, degrees
    double overlap = 0.0;      // and overlap, percent
    double spacingLo = 0.0;    // narrowest distance between neighbouring lines, meters (set by the layout)
    double spacingHi = 0.0;    // widest
    int lines = 0;             // survey lines (set by the layout)
};

// Measures the coverage of the survey lines `runs` (each the nodes of
// one segment in order, positions as written) over the area at sea of
// `water`; fills *out (all but the spacing and lines) and, when
// footprints is not null, one footprint per run.  Needs a model.
void coverageMeasure(const CoverageWater &water, const std::vector<std::vector<Vec3>> &runs, CoverageFigures *out,
                     std::vector<Footprint> *footprints);

// Keeps the coverage of the plan made, and its footprints.
void coverageKeep(const CoverageFigures &f, const std::vector<Footprint> &footprints);

// The coverage kept (measured 0 when none).
const CoverageFigures &coverageFigures(void);
const std::vector<Footprint> &coverageFootprints(void);

// Prints the --check line of the coverage kept:
//   Coverage: C % of A km² at sea (swath DEG°, overlap P %): spacing S1–S2 m over L lines; the largest gap X km² at LAT LON
// (C and P "%.1f", A and X "%.3f", DEG "%g", S1 and S2 "%.1f", LAT LON
// "%.4f"; "1 line"; "; no gap" when every cell at sea is covered).
void coveragePrintLine(void);

// Warns, when the kept coverage is below COVERAGE_LEAST:
//   *** WARNING: the swaths cover C % of the area at sea: the largest gap X km² at LAT LON
constexpr double COVERAGE_LEAST = 0.99;
void coverageWarnShort(void);

// Forgets the model and the coverage (tests; see resetRunState).
void coverageReset(void);

#endif
