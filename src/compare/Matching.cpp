#include "compare/Matching.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "axes/TrueAxes.h"
#include "compare/AxisPairMetrics.h"

namespace sseval {

namespace {

Coordinate centreOf(const Axis& axis)
{
    return midpoint(axis.front(), axis.back());
}

// The detections as the matching turns them: each runs forwards (as built)
// or reversed, and a comparison turns it to run with the true axis it is
// compared with, as the seed's matching reversed its list in place. The
// reversed axis of a detection is made once, when first needed.
class Orientations {
public:
    explicit Orientations(const std::vector<Detection>& detections)
        : detections_(detections), reversed_(detections.size(), 0), reversedAxes_(detections.size())
    {
    }

    // The axis of detection t as it runs now.
    const Axis& axis(int t) const
    {
        const std::size_t k = static_cast<std::size_t>(t);
        return reversed_[k] ? reversedAxes_[k] : detections_[k].axis;
    }
    bool reversed(int t) const { return reversed_[static_cast<std::size_t>(t)] != 0; }

    // Turns detection t round when its end-to-end direction opposes that of
    // the true axis P (exactly perpendicular directions leave it as it is);
    // true when it was turned. Both axes must have points.
    bool alignWith(const Axis& P, int t)
    {
        if (!opposes(P, axis(t)))
            return false;
        const std::size_t k = static_cast<std::size_t>(t);
        if (!reversed_[k] && reversedAxes_[k].empty())
            reversedAxes_[k].assign(detections_[k].axis.rbegin(), detections_[k].axis.rend());
        reversed_[k] = !reversed_[k];
        return true;
    }

    // Compares P with detection t after turning it to run with P.
    Comparison compareWith(const Axis& P, int t)
    {
        const bool turned = alignWith(P, t);
        Comparison c = compareAxes(P, axis(t), kStepSize);
        c.turned = turned;
        c.reversed = reversed(t);
        return c;
    }

    std::vector<char> state() const { return reversed_; }

private:
    const std::vector<Detection>& detections_;
    std::vector<char> reversed_;
    std::vector<Axis> reversedAxes_;
};

FarPartMatch noFarPartMatch()
{
    FarPartMatch far;
    far.CrossDisplacement = std::numeric_limits<double>::quiet_NaN();
    far.LengthDisplacement = std::numeric_limits<double>::quiet_NaN();
    return far;
}

// Bounding box of an axis, widened by a margin.
struct Box {
    Coordinate lo;
    Coordinate hi;
    bool contains(const Coordinate& c) const
    {
        return c.x >= lo.x && c.x <= hi.x && c.y >= lo.y && c.y <= hi.y && c.z >= lo.z && c.z <= hi.z;
    }
};

Box boxAround(const Axis& axis, double margin)
{
    Box b{{0, 0, 0}, {-1, -1, -1}}; // empty for an axis without points
    if (axis.empty())
        return b;
    b.lo = b.hi = axis.front();
    for (const Coordinate& c : axis) {
        b.lo = Coordinate(std::min(b.lo.x, c.x), std::min(b.lo.y, c.y), std::min(b.lo.z, c.z));
        b.hi = Coordinate(std::max(b.hi.x, c.x), std::max(b.hi.y, c.y), std::max(b.hi.z, c.z));
    }
    b.lo = b.lo - Coordinate(margin, margin, margin);
    b.hi = b.hi + Coordinate(margin, margin, margin);
    return b;
}

} // namespace

bool reportedWithoutTrace(const TrueElement& element, int trace, const MatchSettings& settings)
{
    return trace == kNoTrace || element.tooShortForAxis
           || (element.kind == ElementKind::Strand && settings.stickInputEmpty);
}

MatchResult matchElements(const std::vector<TrueElement>& elements, const std::vector<Detection>& detections,
                          const Protein& structure, const MatchSettings& settings)
{
    const int detectionCount = static_cast<int>(detections.size());
    MatchResult m;
    m.elements.resize(elements.size());
    Orientations orientations(detections);
    // Per detection: the truncated lateral error of the element holding it.
    std::vector<int> claim(detections.size(), kNoTrace);
    // Per element: the comparison with the detection it holds, as made.
    std::vector<Comparison> kept(elements.size());

    for (std::size_t i = 0; i < elements.size(); ++i) {
        const TrueElement& element = elements[i];
        ElementMatch& match = m.elements[i];
        if (element.bent)
            match.farPart = noFarPartMatch();
        // Without detected helices, only strands are matched.
        match.considered = !(settings.helixInputEmpty && element.kind == ElementKind::Helix);
        // An axis without points has no centre: it is neither compared nor matched.
        if (!match.considered || element.axis.empty())
            continue;
        match.compared = true;
        match.centre = centreOf(element.axis);
        double best = kLateralLimit;
        double farBest = 99999.0;
        for (int t = 0; t < detectionCount; ++t) {
            const Axis& trace = orientations.axis(t);
            Candidate candidate;
            candidate.detection = t;
            if (!trace.empty() && distance(match.centre, centreOf(trace)) < kCentreGate) {
                candidate.element = orientations.compareWith(element.axis, t);
                const double x = candidate.element->metrics.CrossDisplacement;
                int& held = match.trace;
                if (x < best && x < claim[static_cast<std::size_t>(t)]) {
                    if (best != kLateralLimit)
                        claim[static_cast<std::size_t>(held)] = kNoTrace;
                    held = t;
                    claim[static_cast<std::size_t>(t)] = static_cast<int>(x);
                    best = x;
                    kept[i] = *candidate.element;
                }
            }
            if (element.bent && !trace.empty() && !element.bent->afterLastBend.empty()) {
                candidate.farPart = orientations.compareWith(element.bent->afterLastBend, t);
                const AxisPairMetrics& r = candidate.farPart->metrics;
                if (r.CrossDisplacement < farBest) {
                    match.farPart = FarPartMatch{t, r.CrossDisplacement, r.LengthDisplacement};
                    farBest = r.CrossDisplacement;
                }
            }
            if (candidate.element || candidate.farPart)
                match.candidates.push_back(std::move(candidate));
        }
    }

    // The report's measurements, in element order: each kept detection turned
    // to run with its element once more. Turned as it was when kept, the
    // comparison is the one the matching made.
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const TrueElement& element = elements[i];
        ElementMatch& match = m.elements[i];
        if (reportedWithoutTrace(element, match.trace, settings)) {
            const Axis& axis = element.axis;
            match.trueAxisLength = axis.empty() ? 0.0 : arcLength(axis, 0, axis.size() - 1);
            continue;
        }
        const int t = match.trace;
        const bool turned = orientations.alignWith(element.axis, t);
        if (orientations.reversed(t) == kept[i].reversed) {
            match.measurement = kept[i];
        } else {
            match.measurement = compareAxes(element.axis, orientations.axis(t), kStepSize);
            match.measurement.reversed = orientations.reversed(t);
        }
        match.measurement.turned = turned;
        match.measured = true;
    }
    m.endsReversed = orientations.state();
    m.specificity = helixSpecificity(detections, structure);
    return m;
}

double Specificity::percent() const
{
    if (nonHelixResidues == 0)
        return std::numeric_limits<double>::quiet_NaN();
    return 100.0 - (100.0 * nearResidues) / static_cast<double>(nonHelixResidues);
}

Specificity helixSpecificity(const std::vector<Detection>& detections, const Protein& protein)
{
    Specificity result;
    const std::size_t count = detections.size();
    result.falsePositives.assign(count, 0);
    // A residue farther than the larger threshold from a detection's box
    // cannot be close to any of its points: those detections are not walked.
    std::vector<Box> boxes;
    for (const Detection& detection : detections)
        boxes.push_back(boxAround(detection.axis, 3.0 + 1e-6));
    int helixResidues = 0;
    for (const AA& residue : protein.AAs) {
        if (residue.ss == 'H') {
            ++helixResidues;
            continue;
        }
        const Coordinate c = backboneCentre(residue, 'H');
        const double threshold = residue.ss == 'S' ? 3.0 : 2.0;
        // Squared distances screen the points; the test itself is on the
        // distance, which can round down onto the threshold.
        const double screen = threshold * threshold * (1.0 + 1e-12);
        bool counted = false;
        for (std::size_t n = 0; n < count; ++n) {
            if (!boxes[n].contains(c))
                continue;
            for (const Coordinate& point : detections[n].axis) {
                const double dx = point.x - c.x;
                const double dy = point.y - c.y;
                const double dz = point.z - c.z;
                const double squared = dx * dx + dy * dy + dz * dz;
                if (squared <= screen && std::sqrt(squared) <= threshold) {
                    ++result.falsePositives[n];
                    if (!counted) {
                        ++result.nearResidues;
                        counted = true;
                    }
                    break;
                }
            }
        }
    }
    result.nonHelixResidues = static_cast<int>(protein.AAs.size()) - helixResidues;
    return result;
}

} // namespace sseval
