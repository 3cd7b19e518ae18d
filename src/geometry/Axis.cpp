#include "sseval/Axis.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sseval {

namespace {

// Angle between two vectors. A zero-length vector gives NaN, which fails
// every comparison the callers make. The cosine is held within [-1, 1] so
// that rounding on exactly (anti)parallel vectors gives 0 or pi, not NaN.
double angleBetween(const Coordinate& a, const Coordinate& b)
{
    const double c = dot(a, b) / (length(a) * length(b));
    if (std::isnan(c))
        return c;
    return std::acos(std::clamp(c, -1.0, 1.0));
}

bool isBend(double angle)
{
    return angle > 0.34 && angle < 2.8;
}

// Searches the 51 candidates t = 0, 0.1, ..., 5.0 beyond `from` along dir and
// returns true with the one whose projection onto dir is nearest the target.
// No candidate wins when dir has zero length (every score is NaN).
bool bestExtension(const Coordinate& from, const Coordinate& dir, const Coordinate& target,
                   Coordinate& winner)
{
    const Coordinate u = dir * (15.0 / length(dir));
    const Coordinate far = from + u;
    double best = 99999999.0;
    bool found = false;
    double t = 0.0;
    for (int step = 0; step < 51; ++step) {
        const Coordinate candidate = pointAtDistance(from, far, static_cast<float>(t));
        const double score = std::fabs(dot(candidate - target, u));
        if (score < best) {
            best = score;
            winner = candidate;
            found = true;
        }
        t += 0.1;
    }
    return found;
}

} // namespace

double endAngle(const Axis& p)
{
    const std::size_t n = p.size();
    const Coordinate a = p[0] - p[1];
    const Coordinate b = p[n - 1] - p[n - 2];
    return angleBetween(a, b);
}

double arcLength(const Axis& p, std::size_t a, std::size_t b)
{
    if (a == b)
        return 0.0;
    const std::size_t first = std::min(a, b);
    const std::size_t last = std::max(a, b);
    double sum = 0.0;
    for (std::size_t k = first; k < last && k + 1 < p.size(); ++k)
        sum += distance(p[k], p[k + 1]);
    return a < b ? sum : -sum;
}

AxisColumns::AxisColumns(const Coordinate* points, std::size_t count)
    : x(count), y(count), z(count)
{
    for (std::size_t j = 0; j < count; ++j) {
        x[j] = points[j].x;
        y[j] = points[j].y;
        z[j] = points[j].z;
    }
}

double squaredDistance(const Coordinate& a, const AxisColumns& q, std::size_t j)
{
    const double dx = a.x - q.x[j];
    const double dy = a.y - q.y[j];
    const double dz = a.z - q.z[j];
    return dx * dx + dy * dy + dz * dz;
}

double leastSquaredDistance(const Coordinate& a, const AxisColumns& q)
{
    const std::size_t n = q.size();
    std::size_t j = 0;
    double least = std::numeric_limits<double>::infinity();
#if defined(__SSE2__)
    // Two points at a time. _mm_min_pd(s, m) keeps m when s is not a number,
    // as the scalar "s < m" test does.
    const __m128d ax = _mm_set1_pd(a.x);
    const __m128d ay = _mm_set1_pd(a.y);
    const __m128d az = _mm_set1_pd(a.z);
    // Four points at a time into two running minima, so that one minimum
    // need not wait for the other; the least of numbers does not depend on
    // the order they are taken in.
    auto squares = [&](std::size_t k) {
        const __m128d dx = _mm_sub_pd(ax, _mm_loadu_pd(q.x.data() + k));
        const __m128d dy = _mm_sub_pd(ay, _mm_loadu_pd(q.y.data() + k));
        const __m128d dz = _mm_sub_pd(az, _mm_loadu_pd(q.z.data() + k));
        return _mm_add_pd(_mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy)), _mm_mul_pd(dz, dz));
    };
    __m128d m = _mm_set1_pd(least);
    __m128d m2 = m;
    for (; j + 4 <= n; j += 4) {
        m = _mm_min_pd(squares(j), m);
        m2 = _mm_min_pd(squares(j + 2), m2);
    }
    for (; j + 2 <= n; j += 2)
        m = _mm_min_pd(squares(j), m);
    double lanes[4];
    _mm_storeu_pd(lanes, m);
    _mm_storeu_pd(lanes + 2, m2);
    least = lanes[0];
    for (int k = 1; k < 4; ++k)
        if (lanes[k] < least)
            least = lanes[k];
#endif
    for (; j < n; ++j) {
        const double s = squaredDistance(a, q, j);
        if (s < least)
            least = s;
    }
    return least;
}

void lowerToSquaredDistances(const Coordinate& a, const AxisColumns& q, double* least)
{
    const std::size_t n = q.size();
    std::size_t j = 0;
#if defined(__SSE2__)
    const __m128d ax = _mm_set1_pd(a.x);
    const __m128d ay = _mm_set1_pd(a.y);
    const __m128d az = _mm_set1_pd(a.z);
    for (; j + 2 <= n; j += 2) {
        const __m128d dx = _mm_sub_pd(ax, _mm_loadu_pd(q.x.data() + j));
        const __m128d dy = _mm_sub_pd(ay, _mm_loadu_pd(q.y.data() + j));
        const __m128d dz = _mm_sub_pd(az, _mm_loadu_pd(q.z.data() + j));
        const __m128d s =
            _mm_add_pd(_mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy)), _mm_mul_pd(dz, dz));
        // Keeps least[j] when s is not a number, as "s < least[j]" does.
        _mm_storeu_pd(least + j, _mm_min_pd(s, _mm_loadu_pd(least + j)));
    }
#endif
    for (; j < n; ++j) {
        const double s = squaredDistance(a, q, j);
        if (s < least[j])
            least[j] = s;
    }
}

namespace {

// Mean over the points of `from` of the distance to their nearest point of
// `to`, each nearest distance starting at 99999.0 and replaced only by a
// strictly smaller one. The square root is monotone, so the nearest distance
// is the root of the least squared distance (points whose distance is not a
// number never count).
double meanNearestDistance(const Coordinate* from, std::size_t nFrom, const Coordinate* to,
                           std::size_t nTo)
{
    const AxisColumns columns(to, nTo);
    double sum = 0.0;
    for (std::size_t i = 0; i < nFrom; ++i) {
        const double d = std::sqrt(leastSquaredDistance(from[i], columns));
        sum += d < 99999.0 ? d : 99999.0;
    }
    return sum / static_cast<double>(nFrom);
}

} // namespace

double twoWayDistance(const Coordinate* P, std::size_t nP, const Coordinate* Q, std::size_t nQ)
{
    const double pq = meanNearestDistance(P, nP, Q, nQ);
    const double qp = meanNearestDistance(Q, nQ, P, nP);
    return (qp + pq) * 0.5;
}

double twoWayDistance(const Axis& P, const Axis& Q)
{
    return twoWayDistance(P.data(), P.size(), Q.data(), Q.size());
}

void extendToEnds(Axis& p, const Coordinate& A, const Coordinate& B)
{
    const std::size_t n = p.size();
    if (n < 2)
        return;
    Coordinate e;
    Coordinate s;
    if (n == 2) {
        e = p[1] - p[0];
        s = p[0] - p[1];
    } else {
        e = p[n - 1] - p[n - 3];
        s = p[0] - p[2];
    }
    const bool aIsEnd = distance(A, p[n - 1]) <= distance(B, p[n - 1]);
    const Coordinate& endTarget = aIsEnd ? A : B;
    const Coordinate& startTarget = aIsEnd ? B : A;

    Coordinate endPoint;
    const bool haveEnd = bestExtension(p[n - 1], e, endTarget, endPoint);
    Coordinate startPoint;
    const bool haveStart = bestExtension(p[0], s, startTarget, startPoint);
    if (haveEnd)
        p.push_back(endPoint);
    if (haveStart)
        p.insert(p.begin(), startPoint);
}

void trimAtFirstBend(Axis& p)
{
    const std::size_t n = p.size();
    if (n < 3)
        return;
    const Coordinate r = p[0] - p[1];
    for (std::size_t k = 1; k + 2 <= n; ++k) {
        const Coordinate d = p[k] - p[k + 1];
        if (isBend(angleBetween(d, r))) {
            p.resize(k + 1);
            return;
        }
    }
}

void trimAtLastBend(Axis& p)
{
    const std::size_t n = p.size();
    if (n < 3)
        return;
    const Coordinate r = p[n - 2] - p[n - 1];
    for (std::size_t k = n - 2; k >= 1; --k) {
        const Coordinate d = p[k] - p[k - 1];
        if (isBend(angleBetween(d, r))) {
            Axis kept(p.rbegin(), p.rend() - static_cast<std::ptrdiff_t>(k));
            p.swap(kept);
            return;
        }
    }
}

void interpolateAxis(Axis& p, double stepSize)
{
    const std::size_t n = p.size();
    if (n < 2)
        return;
    Axis q;
    q.reserve(n + 2);
    q.push_back(p.front());
    q.insert(q.end(), p.begin(), p.end());
    q.push_back(p.back());

    Axis out;
    for (std::size_t i = 1; i < n; ++i) {
        const Coordinate& P0 = q[i - 1];
        const Coordinate& P1 = q[i];
        const Coordinate& P2 = q[i + 1];
        const Coordinate& P3 = q[i + 2];
        const double steps = distance(P1, P2) / stepSize;
        // A segment shorter than the step (or one whose length is not a
        // number, or absurdly long) contributes only its start point.
        const long k = (steps >= 1.0 && steps < 1e8) ? static_cast<long>(steps) : 0;
        const auto spline = [&](double t, double c0, double c1, double c2, double c3) {
            return 0.5 * (2.0 * c1 + (c2 - c0) * t + (2.0 * c0 - 5.0 * c1 + 4.0 * c2 - c3) * t * t +
                          (-c0 + 3.0 * c1 - 3.0 * c2 + c3) * t * t * t);
        };
        const auto emit = [&](double t) {
            out.emplace_back(spline(t, P0.x, P1.x, P2.x, P3.x), spline(t, P0.y, P1.y, P2.y, P3.y),
                             spline(t, P0.z, P1.z, P2.z, P3.z));
        };
        if (k == 0) {
            emit(0.0);
            continue;
        }
        const double increment = 1.0 / static_cast<double>(k);
        for (double t = 0.0; t < 1.0; t += increment)
            emit(t);
    }
    p.swap(out);
}

void principalDirections(const std::vector<Coordinate>& points, Coordinate& centre, Coordinate directions[3])
{
    centre = Coordinate();
    for (const Coordinate& p : points)
        centre += p;
    if (!points.empty())
        centre = centre * (1.0 / static_cast<double>(points.size()));
    Eigen::Matrix3d scatter = Eigen::Matrix3d::Zero();
    for (const Coordinate& p : points) {
        const Eigen::Vector3d d(p.x - centre.x, p.y - centre.y, p.z - centre.z);
        scatter += d * d.transpose();
    }
    const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver(scatter);
    for (int k = 0; k < 3; ++k) {
        const Eigen::Vector3d e = solver.eigenvectors().col(2 - k); // eigenvalues ascend
        directions[k] = Coordinate(e(0), e(1), e(2)); // of unit length
    }
}

Coordinate principalDirection(const Axis& p)
{
    if (p.size() < 2)
        return Coordinate();
    Coordinate centre, directions[3];
    principalDirections(p, centre, directions);
    // Points that all coincide have no spread to give a direction.
    double spread = 0.0;
    for (const Coordinate& c : p)
        spread = std::max(spread, distance(c, centre));
    if (!(spread > 0.0) || !std::isfinite(spread))
        return Coordinate();
    return directions[0];
}

double lineAngle(const Coordinate& u, const Coordinate& v)
{
    const double lengths = length(u) * length(v);
    if (!(lengths > 0.0))
        return std::numeric_limits<double>::quiet_NaN();
    const double c = std::min(1.0, std::fabs(dot(u, v)) / lengths);
    return std::acos(c) * 180.0 / std::acos(-1.0);
}

double axisAngle(const Axis& p, const Axis& q)
{
    return lineAngle(principalDirection(p), principalDirection(q));
}

} // namespace sseval
