// calcs.cpp - spherical-Earth geodesy and the output file stem.
//
// The constants of each function are deliberate and part of the output:
// dist and newLatLon share the approximation 3.1415926536 of pi, heading
// uses 3.14159 in both directions (so a due-south leg prints 180.000152).
// Do not replace them with M_PI, and keep every multiply and divide in
// the order written; the build turns off floating-point contraction.
#include "geo/calcs.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>

static const int FILE_NAME_SIZE = 25; // name buffer: the longest name needs 18

char *file_name = nullptr; // buffer of the most recent fileName call

double dist(double lat1, double lon1, double lat2, double lon2)
{
    // The longitude difference is taken in degrees, start minus end,
    // before conversion.
    lon1 = (lon1 - lon2) * MISSION_RAD_PER_DEG;
    lat1 = lat1 * MISSION_RAD_PER_DEG;
    lat2 = lat2 * MISSION_RAD_PER_DEG;

    const double dz = sin(lat1) - sin(lat2);
    const double dx = cos(lat1) * cos(lon1) - cos(lat2);
    const double dy = cos(lat1) * sin(lon1);
    // Straight-line distance between the points on a unit sphere.
    const double chord = sqrt(dx * dx + dy * dy + dz * dz);
    return 2 * asin(chord / 2) * EARTH_RADIUS_KM * 1000; // kilometres, then meters
}

double heading(double a, double b, double c, double d)
{
    // 3.14159, not M_PI: due south prints 180.000152, due east on the
    // equator 90.000076.  Multiply first, then divide.
    const double lat1 = a * 3.14159 / 180;
    const double lon1 = b * 3.14159 / 180;
    const double lat2 = c * 3.14159 / 180;
    const double lon2 = d * 3.14159 / 180;

    const double londif = lon2 - lon1;
    const double y = sin(londif) * cos(lat2);
    const double x = cos(lat1) * sin(lat2) - (sin(lat1) * cos(lat2)) * cos(londif);
    const double head = atan2(y, x);
    const double headingDeg = head * 180 / 3.14159;

    // Zero becomes 360: due north and identical points give 360, never 0.
    if (headingDeg <= 0) {
        const double headingDeg2 = headingDeg + 360;
        return headingDeg2;
    }
    return headingDeg;
}

int newLatLon(double currentLat, double currentLon, double headingDeg,
              double distance, double *newLat, double *newLon)
{
    const double R = EARTH_RADIUS_KM;
    const double PI = 3.1415926536;  // the quotient PI / 180 is formed at run time
    const double currentLatRad = (PI / 180) * currentLat;
    const double currentLonRad = (PI / 180) * currentLon;
    const double headingRad = (PI / 180) * headingDeg;

    distance = distance / 1000.0; // kilometres
    const double delta = distance / R; // angular distance, radians

    *newLat = asin(sin(currentLatRad) * cos(delta) +
                   cos(headingRad) * (cos(currentLatRad) * sin(delta)));
    *newLon = atan2(cos(currentLatRad) * (sin(delta) * sin(headingRad)),
                    cos(delta) - sin(currentLatRad) * sin(*newLat)) +
              currentLonRad;

    // 57.29577951289617 is 180 / 3.1415926536.
    *newLat *= 57.29577951289617;
    *newLon *= 57.29577951289617;
    return 0;
}

double timeToNextWayPoint(double distance)
{
    return distance; // one meter per second
}

int buildStem(const struct tm *utc, char *stem)
{
    const int year = utc->tm_year + 1900;
    if (year < 1000 || year > 9999 || utc->tm_yday < 0 || utc->tm_yday > 365 ||
        utc->tm_hour < 0 || utc->tm_hour > 23 || utc->tm_min < 0 || utc->tm_min > 59)
        return 1;
    snprintf(stem, STEM_SIZE, "%d_%d_%d%d.", year, utc->tm_yday, utc->tm_hour, utc->tm_min);
    return 0;
}

char *fileName(void)
{
    const time_t now = time(nullptr);
    struct tm gtm_now;
    if (now == static_cast<time_t>(-1) || gmtime_r(&now, &gtm_now) == nullptr)
        return nullptr;

    char *buf = static_cast<char *>(calloc(FILE_NAME_SIZE, 1));
    if (buf == nullptr)
        return nullptr;
    if (buildStem(&gtm_now, buf) != 0) {
        free(buf);
        return nullptr;
    }
    file_name = buf;
    return buf;
}
