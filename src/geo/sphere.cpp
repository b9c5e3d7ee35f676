// sphere.cpp - longitudes brought into range.  The vector functions of
// sphere.hpp are defined with the gnomonic projection, in gnomonic.cpp.
#include "geo/sphere.hpp"

#include <cmath>

double normalLon(double lon)
{
    // fmod is exact, and brings any longitude into (-360, 360) first.
    if (std::fabs(lon) >= 360.0)
        lon = std::fmod(lon, 360.0);
    // Subtracting 360 from a value between 180 and 360 is exact, so a
    // longitude that newLatLon carried a little past 180 keeps its digits.
    while (lon > 180.0)
        lon -= 360.0;
    while (lon <= -180.0)
        lon += 360.0;
    return lon;
}
