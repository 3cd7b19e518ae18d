// Coordinate: a point or vector of three doubles in angstrom, the value type
// every structure, axis and map position in the tool is expressed in.
#pragma once

namespace sseval {

struct Coordinate {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    Coordinate() = default;
    Coordinate(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}

    Coordinate& operator+=(const Coordinate& o)
    {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    Coordinate& operator-=(const Coordinate& o)
    {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
};

using Coord = Coordinate;

inline Coordinate operator+(const Coordinate& a, const Coordinate& b)
{
    return Coordinate(a.x + b.x, a.y + b.y, a.z + b.z);
}
inline Coordinate operator-(const Coordinate& a, const Coordinate& b)
{
    return Coordinate(a.x - b.x, a.y - b.y, a.z - b.z);
}
inline Coordinate operator-(const Coordinate& a)
{
    return Coordinate(-a.x, -a.y, -a.z);
}
inline Coordinate operator*(const Coordinate& a, double s)
{
    return Coordinate(a.x * s, a.y * s, a.z * s);
}
inline Coordinate operator*(double s, const Coordinate& a)
{
    return Coordinate(s * a.x, s * a.y, s * a.z);
}
inline bool operator==(const Coordinate& a, const Coordinate& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}
inline bool operator!=(const Coordinate& a, const Coordinate& b)
{
    return !(a == b);
}

inline double dot(const Coordinate& a, const Coordinate& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Euclidean length sqrt(x^2 + y^2 + z^2).
double length(const Coordinate& v);

// Distance between two points: the length of their difference.
inline double distance(const Coordinate& a, const Coordinate& b)
{
    return length(a - b);
}

// Componentwise mean of two points.
inline Coordinate midpoint(const Coordinate& a, const Coordinate& b)
{
    return Coordinate((a.x + b.x) * 0.5, (a.y + b.y) * 0.5, (a.z + b.z) * 0.5);
}

// The point at distance d from a towards b. The ratio d/|b-a| is rounded to
// single precision, as the axis extension relies on.
Coordinate pointAtDistance(const Coordinate& a, const Coordinate& b, float d);

} // namespace sseval
