// sphere.hpp - the one sphere every module measures on: its radius, the
// degree constants, unit vectors and the arcs between them, and
// longitudes brought into range or unwrapped near a reference.
//
// Positions are decimal degrees (latitude positive north, longitude
// positive east) and distances meters.  The constants below are written
// exactly as the arithmetic that uses them needs them: the geodesy of
// calcs prints digits that depend on each multiply and divide, so a
// conversion whose form matters (x * 3.14159 / 180 is not
// x * (3.14159 / 180)) keeps its form where it is used.
#ifndef SPHERE_HPP
#define SPHERE_HPP

#include <cmath>

// Radius of the sphere, kilometres: calcs' dist multiplies by it and then
// by 1000, newLatLon divides kilometres by it.
constexpr double EARTH_RADIUS_KM = 6371.0;
// Radius of the sphere, meters (exactly 6371000).
constexpr double EARTH_RADIUS_M = EARTH_RADIUS_KM * 1000.0;

// Radians per degree of the mission geodesy: 3.1415926536 / 180 rounded
// to 0.01745329252.  dist, the dive angle of the mission time and the
// time model multiply degrees by it.
constexpr double MISSION_RAD_PER_DEG = 0.01745329252;

// Radians per degree with the full-precision pi, as one quotient: for the
// geometry that places and checks (unit vectors, the sea floor), never
// for a digit of the mission geodesy.
constexpr double RAD_PER_DEG = M_PI / 180.0;

// A point of the sphere as a unit vector of 3-space: x towards latitude
// 0 longitude 0, y towards latitude 0 longitude 90 E, z towards the north
// pole.  Also used for axes and sums of such vectors.
struct Vec3 {
    double x;
    double y;
    double z;
};

// Unit vector of (lat, lon), degrees: {cos(lat * RAD_PER_DEG) *
// cos(lon * RAD_PER_DEG), cos(lat * RAD_PER_DEG) * sin(lon * RAD_PER_DEG),
// sin(lat * RAD_PER_DEG)}.  Any finite values.
Vec3 unitVector(double lat, double lon);

// Latitude and longitude, decimal degrees (longitude in (-180, 180]), of
// the direction of v (not necessarily of unit length, not zero).
void vectorLatLon(Vec3 v, double *lat, double *lon);

// Dot and cross product; v / |v| (v must not be zero).
double dot(Vec3 a, Vec3 b);
Vec3 cross(Vec3 a, Vec3 b);
Vec3 normalized(Vec3 v);

// Arc distance, meters, between two unit vectors on the sphere of
// EARTH_RADIUS_M (accurate at every distance, unlike an arc cosine of
// their dot product).
double arcMeters(Vec3 a, Vec3 b);

// The point at fraction t (0 at a, 1 at b; t outside 0..1 carries on along
// the great circle) of the shorter great-circle arc from the unit vector a
// to the unit vector b, which must be neither equal nor antipodal.
Vec3 alongArc(Vec3 a, Vec3 b, double t);

// The point reached from the unit vector a after meters (may be negative)
// along the great circle from a towards the unit vector b; a and b
// neither equal nor antipodal.
Vec3 beyond(Vec3 a, Vec3 b, double meters);

// Longitude, degrees, brought into (-180, 180] by whole turns: 190
// gives -170, -180 gives 180, 900 gives 180; a longitude already in range
// is returned unchanged, bit for bit.  Any finite value; NaN and the
// infinities give NaN.  The one place a longitude is brought into range:
// every module that prints or compares longitudes uses it.
double normalLon(double lon);

// Longitude lon, degrees, unwrapped to within 180 of the reference ref:
// ref + normalLon(lon - ref), in (ref - 180, ref + 180].  So a leg from ref
// to the result runs the short way round; half a turn east or west gives
// ref + 180.  Examples: lonNear(-179, 179) is 181, lonNear(179, -179) is
// -181, lonNear(540, 0) is 180, lonNear(-181, 0) is 179.  When either
// argument is NaN or infinite the result is NaN.
inline double lonNear(double lon, double ref)
{
    return ref + normalLon(lon - ref);
}

#endif
