// The axis comparison written out step by step with a walk along the axis
// for every arc length, as slow as it reads: the reference the fast
// compareAxes is checked against (tests) and measured against (benchmark).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <ostream>

#include "sseval/Axis.h"
#include "sseval/Result.h"

using namespace sseval;

namespace literal {

// Signed length along the axis from point a to point b: positive when a comes first, negative when
// b does. With points at 0, 1 and 3 on a line, arc(p, 0, 2) is 3 and arc(p, 2, 0) is -3.
inline double arc(const Axis& p, std::size_t a, std::size_t b)
{
    if (a == b)
        return 0.0;
    std::size_t first = a;
    std::size_t last = b;
    for (std::size_t k = 0; k < p.size(); ++k) {
        if (k == a) {
            first = a;
            last = b;
            break;
        }
        if (k == b) {
            first = b;
            last = a;
            break;
        }
    }
    double sum = 0.0;
    // The bound on k + 1 also covers an empty axis, where a caller's size() - 1 wraps to a huge
    // index: nothing is read and the length is 0.
    for (std::size_t k = first; k != last && k + 1 < p.size(); ++k)
        sum += distance(p[k], p[k + 1]);
    return first == a ? sum : -sum;
}

// Averages the nearest-point distances in each direction, then takes the mean of the two averages,
// so the longer axis does not weigh more. An empty P gives NaN, from 0.0 / 0.
inline double twoWay(const Axis& P, const Axis& Q)
{
    double sumPQ = 0.0;
    for (const Coordinate& a : P) {
        double nearest = 99999.0;
        for (const Coordinate& b : Q)
            if (distance(a, b) < nearest)
                nearest = distance(a, b);
        sumPQ += nearest;
    }
    double sumQP = 0.0;
    for (const Coordinate& b : Q) {
        double nearest = 99999.0;
        for (const Coordinate& a : P)
            if (distance(b, a) < nearest)
                nearest = distance(b, a);
        sumQP += nearest;
    }
    return (sumQP / Q.size() + sumPQ / P.size()) * 0.5;
}

struct Result {
    AxisPairMetrics metrics;
    // The points of p that found a partner on q, in p's order.
    Axis s;
};

// Both axes need at least one point, since the closest points are read unconditionally.
inline Result compareAxes(const Axis& p, const Axis& q, double stepSize, std::ostream& err)
{
    Result out;
    AxisPairMetrics& r = out.metrics;
    err << "For true axis p and traced axis q: " << std::endl;
    double best = 99999.0;
    std::size_t pa = 0;
    std::size_t qa = 0;
    // The strict comparison keeps the first of equally close pairs; that pair becomes the common
    // zero of arc length for both axes.
    for (std::size_t i = 0; i < p.size(); ++i)
        for (std::size_t j = 0; j < q.size(); ++j)
            if (distance(p[i], q[j]) < best) {
                best = distance(p[i], q[j]);
                pa = i;
                qa = j;
            }
    err << "Closest point on p is " << p[pa].x << " " << p[pa].y << " " << p[pa].z << " at index "
        << pa << std::endl;
    err << "Closest point on q is " << q[qa].x << " " << q[qa].y << " " << q[qa].z << " at index "
        << qa << std::endl;
    err << std::endl;
    const double sP = std::fabs(arc(p, 0, pa));
    const double rP = std::fabs(arc(p, 0, p.size() - 1)) - std::fabs(arc(p, 0, pa));
    const double sQ = std::fabs(arc(q, 0, qa));
    const double rQ = std::fabs(arc(q, 0, q.size() - 1)) - std::fabs(arc(q, 0, qa));
    // The stretch both axes cover, measured from the closest points. If p runs 4 before and 6
    // after its point, and q 2 before and 6 after, a is -2, b is 6 and the overlap is 8.
    const double a = std::max(-sP, -sQ);
    const double b = std::min(rP, rQ);
    err << "b = " << b << std::endl;
    err << "a = " << a << std::endl;
    err << "Number of points in p is " << p.size() << std::endl;
    err << "Number of points in q is " << q.size() << std::endl;
    err << std::endl;
    double sum = 0.0;
    bool paired = false;
    for (std::size_t i = 0; i < p.size(); ++i) {
        // Positive before pa and negative after it; q is measured the same way from qa, so equal
        // values mean matching positions.
        const double o = arc(p, i, pa);
        double bestDiff = 999999.0;
        std::size_t bestJ = 0;
        for (std::size_t j = 0; j < q.size(); ++j) {
            if (std::fabs(arc(q, j, qa) - o) < bestDiff) {
                bestDiff = std::fabs(arc(q, j, qa) - o);
                bestJ = j;
            }
        }
        // Points of p before the first partner are skipped, but a miss after one ends the walk, so
        // s is an unbroken run of p.
        if (2 * stepSize > bestDiff) {
            sum += std::pow(distance(p[i], q[bestJ]), 2);
            out.s.push_back(p[i]);
            paired = true;
        } else if (paired) {
            err << "q has ended before p. Ending line s." << std::endl;
            err << std::endl;
            break;
        }
    }
    const double overlap = b - a;
    if (overlap == 0)
        err << "Insufficient length for cross-displacement comparison. Continuing..." << std::endl;
    // Root mean square distance: the sum times the step approximates an integral along the axis,
    // which the overlap then averages.
    r.crossDisplacement = std::sqrt(stepSize * sum / overlap);
    r.lengthTrueAxis = arc(p, 0, p.size() - 1);
    r.lengthDetectedAxis = arc(q, 0, q.size() - 1);
    r.twoWayDistance = twoWay(out.s, q);
    r.lengthMatched = arc(out.s, 0, out.s.size() - 1);
    r.lengthDisplacement = (r.lengthTrueAxis + r.lengthDetectedAxis) - 2 * r.lengthMatched;
    // Lengths 10 and 8 with 9.5 matched give -1; capping the match at the shorter length, 8, makes
    // it 2.
    if (r.lengthDisplacement < 0) {
        err << "Lines match through near the entirety of their lengths." << std::endl;
        r.lengthMatched = std::min(r.lengthTrueAxis, r.lengthDetectedAxis);
        r.lengthDisplacement = (r.lengthTrueAxis + r.lengthDetectedAxis) - 2 * r.lengthMatched;
    }
    err << "Length of p is " << r.lengthTrueAxis << std::endl;
    err << "Length of q is " << r.lengthDetectedAxis << std::endl;
    err << "Length of s is " << r.lengthMatched << std::endl;
    err << "Cross displacement is " << r.crossDisplacement << std::endl;
    err << "Longitudinal displacement is " << r.lengthDisplacement << std::endl;
    // The denominator is overlap plus displacement: 8 and 2 give 0.2.
    r.lengthErrorProportion = r.lengthDisplacement / ((b + r.lengthDisplacement) - a);
    err << "Proportion of incorrect length to combined length of axes is "
        << r.lengthErrorProportion << std::endl;
    return out;
}

} // namespace literal
