// calcs.hpp - spherical-Earth geodesy and the time-stamped output file stem.
//
// Angles outside these functions are decimal degrees (latitude positive
// north, longitude positive east, bearings clockwise from true north) and
// distances are meters.  Each function carries its own conversion
// constants; they shape the digits of every output file and must stay
// exactly as they are, in value and in the order of their operations.
#ifndef CALCS_HPP
#define CALCS_HPP

#include <ctime>

#include "geo/sphere.hpp" // normalLon

// Great-circle distance, meters (>= 0), between (lat1, lon1) and
// (lat2, lon2), decimal degrees, on the sphere of sphere.hpp (radius 6371 km).
// Example: dist(0, 0, 1, 0) is about 111194.9266.
double dist(double lat1, double lon1, double lat2, double lon2);

// Initial bearing, degrees in (0, 360], of the great circle from start
// (a = latitude, b = longitude) to end (c = latitude, d = longitude).
// Due north and identical points give 360, never 0; due south gives
// about 180.000152.  A NaN is returned unchanged.
double heading(double a, double b, double c, double d);

// Point reached from (currentLat, currentLon), decimal degrees, on the
// bearing headingDeg, degrees, after distance meters.  Stores latitude
// and longitude, decimal degrees, through newLat and newLon; the
// longitude is not brought back into -180..180.  Returns 0.
int newLatLon(double currentLat, double currentLon, double headingDeg,
              double distance, double *newLat, double *newLon);

// Time budget of a leg, seconds, for its length in meters: one meter per
// second, so the result equals the argument.
double timeToNextWayPoint(double distance);

// Longest stem: "9999_365_2359." and its terminator.
constexpr int STEM_SIZE = 15;

// Builds the output file stem for the broken-down UTC time `utc` into
// `stem` (at least STEM_SIZE bytes): year, "_", day of the year from 0,
// "_", hour, minute, ".", all without leading zeros.  Returns 0, or 1
// when the time has no four-digit year or a field is out of range.
// Example: 03:07 UTC on 6 January 2014 gives "2014_5_37.".
int buildStem(const struct tm *utc, char *stem);

// Reads the system clock and returns a new 25-character buffer holding
// the stem for the current UTC time, for the caller to append its
// three-letter extension to and to free.  Returns NULL when the clock
// cannot be read or converted, or when memory is exhausted.
char *fileName(void);

#endif
