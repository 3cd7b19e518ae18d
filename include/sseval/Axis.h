// Axis: an ordered polyline of Coordinates (first point = start), and the
// polyline operations used to build, trim, resample and compare axes.
#pragma once

#include <cstddef>
#include <vector>

#include "sseval/Coordinate.h"

namespace sseval {

using Axis = std::vector<Coordinate>;

// Every true and traced axis of a run is resampled at this step, in angstrom.
constexpr double kStepSize = 0.1;

// Angle in radians between the first segment (pointing backwards) and the
// last segment (pointing forwards): pi for a straight axis. Needs 2 points.
double endAngle(const Axis& p);

// Signed length along p from the point at position a to the point at
// position b: positive when a comes first, 0 when a == b.
double arcLength(const Axis& p, std::size_t a, std::size_t b);

// Symmetric mean nearest-point distance between two point sets.
double twoWayDistance(const Axis& P, const Axis& Q);
// The same for two runs of points given by their first point and count.
double twoWayDistance(const Coordinate* P, std::size_t nP, const Coordinate* Q, std::size_t nQ);

// The coordinates of a run of points as three columns, so that loops over
// many points can be vectorised.
struct AxisColumns {
    std::vector<double> x;
    std::vector<double> y;
    std::vector<double> z;
    AxisColumns(const Coordinate* points, std::size_t count);
    std::size_t size() const { return x.size(); }
};

// Squared distance from a to point j of q, summed as dx*dx + dy*dy + dz*dz,
// exactly as distance() sums it before its root.
double squaredDistance(const Coordinate& a, const AxisColumns& q, std::size_t j);

// The least squared distance from a to the points of q (infinity when q is
// empty); squared distances that are not a number never count.
double leastSquaredDistance(const Coordinate& a, const AxisColumns& q);

// Lowers least[j] to the squared distance from a to point j of q wherever
// that is smaller, for j = 0 .. q.size() - 1; squared distances that are not
// a number never count. Over the points a of a set, this leaves least[j] the
// least squared distance from point j of q to the set, the same number as
// leastSquaredDistance(point j, the set) gives.
void lowerToSquaredDistances(const Coordinate& a, const AxisColumns& q, double* least);

// Adds one point beyond each end of p, towards the projections of A and B
// (whichever is nearer the last point is the end target) onto the end
// directions, in steps of 0.1 between 0 and 5 angstrom. An end whose
// direction has zero length gets no point.
void extendToEnds(Axis& p, const Coordinate& A, const Coordinate& B);

// Cuts p after the corner point of its first bend seen from the start.
void trimAtFirstBend(Axis& p);

// Keeps the part of p after its first bend seen from the end, running from
// the old end back to the corner.
void trimAtLastBend(Axis& p);

// Replaces the points of p by a uniform Catmull-Rom spline through them,
// about stepSize apart.
void interpolateAxis(Axis& p, double stepSize);

// The principal directions of some points, largest spread first (unit
// vectors, the eigenvectors of their scatter), and their centre.
void principalDirections(const std::vector<Coordinate>& points, Coordinate& centre, Coordinate directions[3]);

// The principal direction of an axis: the direction of its points' largest
// spread; (0, 0, 0) when it has fewer than two distinct points.
Coordinate principalDirection(const Axis& p);

// The angle between two directions as lines, in degrees from 0 to 90 (a
// direction has no sense); not a number when either is (0, 0, 0).
double lineAngle(const Coordinate& u, const Coordinate& v);

// The angle between the principal directions of two axes, in degrees.
double axisAngle(const Axis& p, const Axis& q);

} // namespace sseval
