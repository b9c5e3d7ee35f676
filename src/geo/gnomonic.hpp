// gnomonic.hpp - the gnomonic projection that the survey-area layout
// works in, on the unit vectors of geo/sphere.
//
// A gnomonic projection maps every great circle to a straight line, so a
// survey line laid straight in its plane is flown exactly as lurov flies
// every leg.  The plane touches the sphere at a centre; x points east and
// y north there, in meters of the tangent plane (a point at arc distance
// c meters from the centre lies R tan(c / R) from the origin).  Only the
// half of the sphere around the centre has an image.  Used by surveyArea.
//
// The sphere is that of dist: radius 6371 km.  Positions are decimal
// degrees (latitude positive north, longitude positive east, any value).
#ifndef GNOMONIC_HPP
#define GNOMONIC_HPP

#include "geo/sphere.hpp" // Vec3 and its toolkit: unitVector, dot, cross, arcMeters, beyond, ...

// Radius of the sphere, meters.
constexpr double GNOMONIC_RADIUS = EARTH_RADIUS_M;

// The tangent plane at a centre.
struct Gnomonic {
    Vec3 centre; // unit vector of the point of contact
    Vec3 east;   // unit vector east at the centre (any horizontal one at a pole)
    Vec3 north;  // unit vector north at the centre
};

// The tangent plane at the unit vector centre.
Gnomonic gnomonicAt(Vec3 centre);

// Plane coordinates, meters, of the unit vector p.  Returns 0, or 1 when p
// lies on the far half of the sphere or on its rim (no image).
int gnomonicForward(const Gnomonic &g, Vec3 p, double *x, double *y);

// The unit vector whose image is (x, y), meters.
Vec3 gnomonicInverse(const Gnomonic &g, double x, double y);

// The greatest arc distance, meters, between two of the unit vectors
// p[0..n) (0 when n < 2).  Exact (the pair of greatest chord), found in
// about n log n steps: the points go into a tree of boxes, and a pair of
// boxes that cannot hold a pair farther apart than the farthest found so
// far is not looked into.
double widestArcMeters(const Vec3 *p, int n);

// Signed area, square meters, of the spherical triangle centre, a, b with
// great-circle sides: positive when a to b turns anticlockwise seen from
// outside the sphere around centre.  Summed over the edges of a ring that
// lies in one hemisphere around centre, it gives the ring's area.
double signedTriangleArea(Vec3 centre, Vec3 a, Vec3 b);

#endif
