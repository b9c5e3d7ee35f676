// writeMission.hpp - the four output writers and their scratch values.
//
// writeMission writes the mission script (.cfg), writeWaypoints the
// waypoint file (.wpt), writeSurLine the survey-line file (.pts) and
// write_csvFwd the CSV leg report (.csv), each under its own time-stamped
// name in the current directory, from the finished waypoint list and the
// run totals.  The driver calls them in that order.  Each file goes
// through outputFile, so a writer that fails prints its message and ends
// the run with status 1, leaving no partial file under a final name.
// The mission's shared facts (the timer rule, the script's fixed numbers,
// wholeHours, ...) are in plan/missionRules.hpp.
#ifndef WRITEMISSION_HPP
#define WRITEMISSION_HPP

#include "plan/missionRules.hpp"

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

// Resets the scratch values (tests only).
void resetWriters(void);

#endif
