#include "compare/AxisPairMetrics.h"

#include <cmath>
#include <limits>
#include <vector>

namespace sseval {

namespace {

// Beyond this anchor index the positions before the anchor are summed as one
// running sum: summed afresh for each point, as arcLength sums them, their
// cost grows with the square of the index.
constexpr std::size_t kLongestFreshSums = 4096;

// Arc positions of every point of an axis relative to an anchor point:
// position[i] = arcLength(axis, i, anchor), summed segment by segment from
// the earlier point to the later one exactly as arcLength sums them, but
// from segment lengths computed once (one running sum back from the anchor
// when the anchor lies beyond kLongestFreshSums). Non-increasing in i.
std::vector<double> arcPositions(const std::vector<double>& segment, std::size_t anchor)
{
    const std::size_t n = segment.size() + 1;
    std::vector<double> position(n, 0.0);
    if (anchor <= kLongestFreshSums) {
        for (std::size_t i = 0; i < anchor; ++i) {
            double sum = 0.0;
            for (std::size_t k = i; k < anchor; ++k)
                sum += segment[k];
            position[i] = sum;
        }
    } else {
        double sum = 0.0;
        for (std::size_t i = anchor; i-- > 0;) {
            sum += segment[i];
            position[i] = sum;
        }
    }
    double sum = 0.0;
    for (std::size_t i = anchor + 1; i < n; ++i) {
        sum += segment[i - 1];
        position[i] = -sum;
    }
    return position;
}

std::vector<double> segmentLengths(const Axis& p)
{
    std::vector<double> segment;
    segment.reserve(p.empty() ? 0 : p.size() - 1);
    for (std::size_t k = 0; k + 1 < p.size(); ++k)
        segment.push_back(distance(p[k], p[k + 1]));
    return segment;
}

double sumOf(const std::vector<double>& segment, std::size_t first, std::size_t last)
{
    double sum = 0.0;
    for (std::size_t k = first; k < last; ++k)
        sum += segment[k];
    return sum;
}

// The earliest index j whose |position[j] - o| is smallest, with the best
// difference starting at 999999.0 and replaced only by a strictly smaller
// one; `best` receives that difference. position is non-increasing, so the
// nearest value sits where the positions cross o; equal differences just
// before it are walked back to keep the earliest index.
std::size_t nearestPosition(const std::vector<double>& position, double o, bool monotone,
                            double& best)
{
    best = 999999.0;
    std::size_t chosen = 0;
    if (!monotone) {
        for (std::size_t j = 0; j < position.size(); ++j) {
            const double diff = std::fabs(position[j] - o);
            if (diff < best) {
                best = diff;
                chosen = j;
            }
        }
        return chosen;
    }
    // First index whose position is at or below o.
    std::size_t lo = 0;
    std::size_t hi = position.size();
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (position[mid] <= o)
            hi = mid;
        else
            lo = mid + 1;
    }
    double bestDiff = std::numeric_limits<double>::infinity();
    std::size_t bestIndex = 0;
    if (lo > 0) {
        bestDiff = std::fabs(position[lo - 1] - o);
        bestIndex = lo - 1;
    }
    if (lo < position.size()) {
        const double diff = std::fabs(position[lo] - o);
        if (diff < bestDiff) {
            bestDiff = diff;
            bestIndex = lo;
        }
    }
    while (bestIndex > 0 && std::fabs(position[bestIndex - 1] - o) == bestDiff)
        --bestIndex;
    if (bestDiff < best) {
        best = bestDiff;
        chosen = bestIndex;
    }
    return chosen;
}

// The mean of the nearest distances whose squares are least[first..last),
// each clamped to 99999.0, summed in order: what twoWayDistance averages.
double meanOfRoots(const std::vector<double>& least, std::size_t first, std::size_t last)
{
    double sum = 0.0;
    for (std::size_t i = first; i < last; ++i) {
        const double d = std::sqrt(least[i]);
        sum += d < 99999.0 ? d : 99999.0;
    }
    return sum / static_cast<double>(last - first);
}

// twoWayDistance of the run p[first..last] and q, reusing rowLeast (the least
// squared distance from each point of p to q, found for the closest pair)
// and lowering the least squared distance of every point of q row by row
// (vectorised along q): the same numbers summed in the same order, with one
// pass over the pairs fewer.
double twoWayDistanceOfRun(const Axis& p, std::size_t first, std::size_t last,
                           const AxisColumns& q, const std::vector<double>& rowLeast)
{
    const double pq = meanOfRoots(rowLeast, first, last + 1);
    std::vector<double> columnLeast(q.size(), std::numeric_limits<double>::infinity());
    for (std::size_t i = first; i <= last; ++i)
        lowerToSquaredDistances(p[i], q, columnLeast.data());
    const double qp = meanOfRoots(columnLeast, 0, columnLeast.size());
    return (qp + pq) * 0.5;
}

bool allFinite(const std::vector<double>& values)
{
    for (double v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

// The closest pair of p and q, the first pair found on ties, as the
// anchors of the comparison. Row by row: the least squared distance of the
// row gives its least distance (the root is monotone); the pair is then the
// row's first point at that distance. rowLeast receives each row's least
// squared distance, for the two-way distance.
void closestPair(const Axis& p, const AxisColumns& q, std::vector<double>& rowLeast, std::size_t& pa,
                 std::size_t& qa)
{
    pa = 0;
    qa = 0;
    double best = 99999.0;
    rowLeast.assign(p.size(), 0.0);
    for (std::size_t i = 0; i < p.size(); ++i) {
        const double least = leastSquaredDistance(p[i], q);
        rowLeast[i] = least;
        const double d = std::sqrt(least);
        if (!(d < best))
            continue;
        const double screen = least * (1.0 + 1e-12);
        for (std::size_t j = 0; j < q.size(); ++j) {
            const double squared = squaredDistance(p[i], q, j);
            if (squared <= screen && std::sqrt(squared) == d) {
                qa = j;
                break;
            }
        }
        best = d;
        pa = i;
    }
}

// The pairing of the points of p with those of q by arc position from the
// anchors: s is the unbroken run of paired points of p, from first to last.
struct Pairing {
    double sumSquares = 0.0; // of the distances between paired points
    bool paired = false;
    std::size_t first = 0;
    std::size_t last = 0;
    bool endedEarly = false; // a point after the run found no partner
};

Pairing pairByArcPosition(const Axis& p, const Axis& q, const std::vector<double>& posP,
                          const std::vector<double>& posQ, double stepSize)
{
    Pairing pairing;
    const bool monotoneQ = allFinite(posQ);
    for (std::size_t i = 0; i < p.size(); ++i) {
        double bestDiff = 0.0;
        const std::size_t j = nearestPosition(posQ, posP[i], monotoneQ, bestDiff);
        if (2.0 * stepSize > bestDiff) {
            const double d = distance(p[i], q[j]);
            pairing.sumSquares += d * d;
            if (!pairing.paired)
                pairing.first = i;
            pairing.last = i;
            pairing.paired = true;
        } else if (pairing.paired) {
            pairing.endedEarly = true;
            break;
        }
    }
    return pairing;
}

} // namespace

Comparison compareAxes(const Axis& p, const Axis& q, double stepSize)
{
    Comparison c;
    AxisPairMetrics& r = c.metrics;
    if (p.empty() || q.empty()) {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        r = {nan, nan, nan, nan, nan, nan, nan};
        c.measurable = false;
        return c;
    }
    const AxisColumns columns(q.data(), q.size());
    std::vector<double> rowLeast;
    std::size_t pa = 0;
    std::size_t qa = 0;
    closestPair(p, columns, rowLeast, pa, qa);
    c.trueAnchor = pa;
    c.detectedAnchor = qa;
    c.trueClosest = p[pa];
    c.detectedClosest = q[qa];
    c.truePoints = p.size();
    c.detectedPoints = q.size();

    // Extents around the anchors (sums of lengths, never negative) and
    // their overlap [a, b] along the arc from the anchors.
    const std::vector<double> segP = segmentLengths(p);
    const std::vector<double> segQ = segmentLengths(q);
    const double lengthP = sumOf(segP, 0, segP.size());
    const double lengthQ = sumOf(segQ, 0, segQ.size());
    const double beforeP = sumOf(segP, 0, pa);
    const double beforeQ = sumOf(segQ, 0, qa);
    const double a = std::max(-beforeP, -beforeQ);
    const double b = std::min(lengthP - beforeP, lengthQ - beforeQ);
    c.overlapStart = a;
    c.overlapEnd = b;

    const Pairing s = pairByArcPosition(p, q, arcPositions(segP, pa), arcPositions(segQ, qa), stepSize);
    c.endedEarly = s.endedEarly;
    const double overlap = b - a;
    c.noOverlap = overlap == 0.0;
    r.crossDisplacement = std::sqrt(stepSize * s.sumSquares / overlap);

    r.lengthTrueAxis = lengthP;
    r.lengthDetectedAxis = lengthQ;
    if (s.paired) {
        r.twoWayDistance = twoWayDistanceOfRun(p, s.first, s.last, columns, rowLeast);
        r.lengthMatched = sumOf(segP, s.first, s.last);
    } else {
        r.twoWayDistance = std::numeric_limits<double>::quiet_NaN();
        r.lengthMatched = 0.0;
    }
    r.lengthDisplacement = (r.lengthTrueAxis + r.lengthDetectedAxis) - 2.0 * r.lengthMatched;
    if (r.lengthDisplacement < 0.0) {
        c.nearWholeLength = true;
        r.lengthMatched = std::min(r.lengthTrueAxis, r.lengthDetectedAxis);
        r.lengthDisplacement = (r.lengthTrueAxis + r.lengthDetectedAxis) - 2.0 * r.lengthMatched;
    }
    r.lengthErrorProportion = r.lengthDisplacement / ((b + r.lengthDisplacement) - a);
    return c;
}

} // namespace sseval
