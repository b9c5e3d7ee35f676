// sphere.cpp - unit vectors, arcs and longitudes brought into range.
// See sphere.hpp.
#include "geo/sphere.hpp"

#include <cmath>

Vec3 unitVector(double lat, double lon)
{
    const double phi = lat * RAD_PER_DEG;
    const double lam = lon * RAD_PER_DEG;
    return {std::cos(phi) * std::cos(lam), std::cos(phi) * std::sin(lam), std::sin(phi)};
}

void vectorLatLon(Vec3 v, double *lat, double *lon)
{
    *lat = std::atan2(v.z, std::hypot(v.x, v.y)) / RAD_PER_DEG;
    *lon = normalLon(std::atan2(v.y, v.x) / RAD_PER_DEG);
}

double dot(Vec3 a, Vec3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vec3 cross(Vec3 a, Vec3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

Vec3 normalized(Vec3 v)
{
    const double n = std::sqrt(dot(v, v));
    return {v.x / n, v.y / n, v.z / n};
}

double arcMeters(Vec3 a, Vec3 b)
{
    const Vec3 c = cross(a, b);
    return std::atan2(std::sqrt(dot(c, c)), dot(a, b)) * EARTH_RADIUS_M;
}

Vec3 alongArc(Vec3 a, Vec3 b, double t)
{
    return beyond(a, b, t * arcMeters(a, b));
}

Vec3 beyond(Vec3 a, Vec3 b, double meters)
{
    // The unit tangent at a towards b: the component of b across a.
    const Vec3 n = normalized(cross(a, b));
    const Vec3 t = cross(n, a);
    const double th = meters / EARTH_RADIUS_M;
    const double c = std::cos(th);
    const double s = std::sin(th);
    return normalized({a.x * c + t.x * s, a.y * c + t.y * s, a.z * c + t.z * s});
}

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
