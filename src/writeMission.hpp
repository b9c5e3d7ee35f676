// writeMission.hpp - the four output writers.
//
// writeMission writes the mission script (.cfg), writeWaypoints the
// waypoint file (.wpt), writeSurLine the survey-line file (.pts) and
// write_csvFwd the CSV leg report (.csv), each under its own time-stamped
// name in the current directory.  Every file is written through one
// output helper that stores each line feed as CR LF, into a temporary
// file that is renamed onto the final name only once it is complete; a
// writer that fails prints its message and ends the run with status 1,
// leaving no partial file under a final name.
#ifndef WRITEMISSION_HPP
#define WRITEMISSION_HPP

// Scratch values of the writers, each holding the value of the line last
// written.
extern int missionTimeInt;       // mission timer, whole seconds
extern int headingInt;           // a leg bearing rounded to the nearest degree
extern int legSecsInt;           // a leg time rounded to the nearest second
extern double degreeOnly;        // degree part of the coordinate last split
extern double degreeDecFraction; // its fraction of a degree, >= 0
extern double decMin;            // that fraction in minutes, >= 0

// Each returns 0 once its file is complete and in place.  On failure
// they print their message and end the process with status 1.
int writeMission(void);
int writeWaypoints(void);
int writeSurLine(void);
// Returns 1 (and writes an empty report) when the list is empty.
int write_csvFwd(void);

// On request only: a map of the route (stem + "svg"), titled with the
// waypoint file's name, and the route as an RFC 7946 FeatureCollection
// (stem + "geojson").  kinds holds one KIND_* letter per node in list
// order.  Each returns 0 once its file is complete and in place.
int writeSvgMap(const char *waypointFileName, const char *kinds);
int writeGeoJson(const char *kinds);

// Splits a coordinate v, decimal degrees, into degreeOnly (v truncated
// toward zero, keeping its sign: -0.5 gives -0), degreeDecFraction and
// decMin (the fraction in minutes, never negative).
void splitDegrees(double v);

// Nearest integer, halves to even (71.5 -> 72, 72.5 -> 72).
int roundToInt(double v);

// 1 when the ascend block into a waypoint takes the rudder form: the
// plain difference of the leaving and arriving bearings, degrees, is
// above 70 (350 against 10 differs by 340).
int turnNeedsRudder(double nHeading, double pHeading);

// Whole hours of a mission time, seconds, truncated toward zero.
double wholeHours(double missionTime);
// Minutes left over after the whole hours, truncated.
int remainingMinutes(double missionTime);

// Largest mission time, seconds, whose 120% mission timer still fits a
// 32-bit signed integer; the driver refuses longer missions.
bool missionTimeWritable(double missionTime);

// The writers format their numbers themselves, exactly as printf does in
// the C locale: putInt stores "%<width>d" of v at d, putFixed stores
// "%<width>.<prec>f" of v (prec 0 to 9), rounding the exact binary value
// to nearest with ties to even.  Each returns the end of what it stored
// (96 bytes of room suffice); putFixed returns null, and the writer falls
// back on printf itself, when v is not finite or v times 10^prec does not
// fit 64 bits.
char *putInt(char *d, int width, int v);
char *putFixed(char *d, int width, int prec, double v);

// Resets the scratch values (tests only).
void resetWriters(void);

#endif
