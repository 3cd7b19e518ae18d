/*
 * Measures vectors and steps along a line; pointAtDistance divides by the length of b - a, so its
 * points must differ.
 */
#include "sseval/Coordinate.h"

#include <cmath>

namespace sseval {

double length(const Coordinate& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

Coordinate pointAtDistance(const Coordinate& a, const Coordinate& b, float d)
{
    const Coordinate v = b - a;
    const float r = static_cast<float>(d / length(v));
    return Coordinate(a.x + r * v.x, a.y + r * v.y, a.z + r * v.z);
}

} // namespace sseval
