// gnomonic.cpp - unit vectors on the sphere and the gnomonic projection.
#include "geo/gnomonic.hpp"

#include "geo/calcs.hpp"

#include <cmath>

// Degrees to radians and back, with the full-precision pi: these only
// place survey lines and never print a digit of the geodesy of calcs.
static const double DEG = M_PI / 180.0;

Vec3 unitVector(double lat, double lon)
{
    const double phi = lat * DEG;
    const double lam = lon * DEG;
    return {cos(phi) * cos(lam), cos(phi) * sin(lam), sin(phi)};
}

void vectorLatLon(Vec3 v, double *lat, double *lon)
{
    *lat = atan2(v.z, hypot(v.x, v.y)) / DEG;
    *lon = normalLon(atan2(v.y, v.x) / DEG);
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
    const double n = sqrt(dot(v, v));
    return {v.x / n, v.y / n, v.z / n};
}

double arcMeters(Vec3 a, Vec3 b)
{
    const Vec3 c = cross(a, b);
    return atan2(sqrt(dot(c, c)), dot(a, b)) * GNOMONIC_RADIUS;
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
    const double th = meters / GNOMONIC_RADIUS;
    const double c = cos(th);
    const double s = sin(th);
    return normalized({a.x * c + t.x * s, a.y * c + t.y * s, a.z * c + t.z * s});
}

Gnomonic gnomonicAt(Vec3 centre)
{
    Gnomonic g;
    g.centre = centre;
    const Vec3 pole = {0.0, 0.0, 1.0};
    const Vec3 e = cross(pole, centre);
    g.east = dot(e, e) > 1e-24 ? normalized(e) : Vec3{0.0, 1.0, 0.0};
    g.north = cross(centre, g.east);
    return g;
}

int gnomonicForward(const Gnomonic &g, Vec3 p, double *x, double *y)
{
    const double d = dot(p, g.centre);
    if (!(d > 0.0))
        return 1;
    *x = GNOMONIC_RADIUS * dot(p, g.east) / d;
    *y = GNOMONIC_RADIUS * dot(p, g.north) / d;
    return 0;
}

Vec3 gnomonicInverse(const Gnomonic &g, double x, double y)
{
    const double u = x / GNOMONIC_RADIUS;
    const double v = y / GNOMONIC_RADIUS;
    return normalized({g.centre.x + u * g.east.x + v * g.north.x, g.centre.y + u * g.east.y + v * g.north.y,
                       g.centre.z + u * g.east.z + v * g.north.z});
}

double signedTriangleArea(Vec3 centre, Vec3 a, Vec3 b)
{
    // The solid angle of a spherical triangle (Van Oosterom and Strackee).
    const double num = dot(centre, cross(a, b));
    const double den = 1.0 + dot(centre, a) + dot(a, b) + dot(b, centre);
    return 2.0 * atan2(num, den) * GNOMONIC_RADIUS * GNOMONIC_RADIUS;
}
