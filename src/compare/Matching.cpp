#include "compare/Matching.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "axes/TrueAxes.h"
#include "compare/Assignment.h"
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
        // A line's direction does not depend on which way it runs: one per
        // detection serves every comparison.
        directions_.reserve(detections.size());
        for (const Detection& detection : detections)
            directions_.push_back(principalDirection(detection.axis));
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

    // Compares P, whose principal direction is direction, with detection t
    // after turning it to run with P.
    Comparison compareWith(const Axis& P, const Coordinate& direction, int t)
    {
        const bool turned = alignWith(P, t);
        Comparison c = compareAxes(P, axis(t), kStepSize);
        c.turned = turned;
        c.reversed = reversed(t);
        c.angle = lineAngle(direction, directions_[static_cast<std::size_t>(t)]);
        return c;
    }

    std::vector<char> state() const { return reversed_; }

private:
    const std::vector<Detection>& detections_;
    std::vector<char> reversed_;
    std::vector<Axis> reversedAxes_;
    std::vector<Coordinate> directions_; // per detection: its principal direction
};

FarPartMatch noFarPartMatch()
{
    FarPartMatch far;
    far.crossDisplacement = std::numeric_limits<double>::quiet_NaN();
    far.lengthDisplacement = std::numeric_limits<double>::quiet_NaN();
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

// No element's claim on a detection, in the claim table.
constexpr int kNoClaim = 99999;

} // namespace

bool reportedWithoutTrace(const TrueElement& element, const std::optional<int>& trace, const MatchSettings& settings)
{
    return !trace || element.tooShortForAxis
           || (element.kind == ElementKind::Strand && settings.stickInputEmpty);
}

namespace {

// The matching of every element in turn, then the report's measurements,
// with the state they share: the detections as they are turned, the claim
// on each detection and the comparison each element keeps.
class Matcher {
public:
    Matcher(const std::vector<TrueElement>& elements, const std::vector<Detection>& detections,
            const MatchSettings& settings)
        : elements_(elements), settings_(settings), orientations_(detections),
          detectionCount_(static_cast<int>(detections.size())), claim_(detections.size(), kNoClaim),
          kept_(elements.size())
    {
    }

    // Compares element i with every detection near it and keeps the one
    // with the smallest lateral error that no other element holds with a
    // smaller one (with one-to-one pairing, the choice waits for assign());
    // a bent helix's far part is matched on its own.
    void match(std::size_t i, ElementMatch& match)
    {
        const TrueElement& element = elements_[i];
        if (element.bent)
            match.farPart = noFarPartMatch();
        // Without detected helices, only strands are matched.
        match.considered = !(settings_.helixInputEmpty && element.kind == ElementKind::Helix);
        // An axis without points has no centre: it is neither compared nor matched.
        if (!match.considered || element.axis.empty())
            return;
        match.compared = true;
        match.centre = centreOf(element.axis);
        const MatchRules& rules = settings_.rules;
        const Coordinate direction = principalDirection(element.axis);
        Coordinate farDirection;
        if (element.bent && !element.bent->afterLastBend.empty())
            farDirection = principalDirection(element.bent->afterLastBend);
        double best = rules.lateralLimit;
        double farBest = 99999.0;
        for (int t = 0; t < detectionCount_; ++t) {
            const Axis& trace = orientations_.axis(t);
            Candidate candidate;
            candidate.detection = t;
            if (!trace.empty() && distance(match.centre, centreOf(trace)) < rules.centreGate) {
                candidate.element = orientations_.compareWith(element.axis, direction, t);
                const double x = candidate.element->metrics.crossDisplacement;
                const bool allowed = angleAllowed(candidate.element->angle);
                if (rules.oneToOne) {
                    if (allowed && x < rules.lateralLimit)
                        edges_.push_back({static_cast<int>(i), t, x});
                } else if (allowed && x < best && x < claim_[static_cast<std::size_t>(t)]) {
                    if (best != rules.lateralLimit)
                        claim_[static_cast<std::size_t>(*match.trace)] = kNoClaim;
                    match.trace = t;
                    claim_[static_cast<std::size_t>(t)] = static_cast<int>(x);
                    best = x;
                    kept_[i] = *candidate.element;
                }
            }
            if (element.bent && !trace.empty() && !element.bent->afterLastBend.empty()) {
                candidate.farPart = orientations_.compareWith(element.bent->afterLastBend, farDirection, t);
                const AxisPairMetrics& r = candidate.farPart->metrics;
                if (r.crossDisplacement < farBest) {
                    match.farPart = FarPartMatch{t, r.crossDisplacement, r.lengthDisplacement};
                    farBest = r.crossDisplacement;
                }
            }
            if (candidate.element || candidate.farPart)
                match.candidates.push_back(std::move(candidate));
        }
    }

    // With one-to-one pairing, once every element is compared: the pairing
    // of least total lateral error, an element left without a detection
    // counting as the lateral limit; each element keeps its comparison with
    // the detection it is given, as made.
    void assign(std::vector<ElementMatch>& matches)
    {
        if (!settings_.rules.oneToOne)
            return;
        const std::vector<int> chosen = assignMinimumCost(static_cast<int>(matches.size()), detectionCount_, edges_,
                                                          settings_.rules.lateralLimit);
        for (std::size_t i = 0; i < matches.size(); ++i) {
            if (chosen[i] < 0)
                continue;
            ElementMatch& match = matches[i];
            match.trace = chosen[i];
            for (const Candidate& candidate : match.candidates)
                if (candidate.detection == chosen[i] && candidate.element)
                    kept_[i] = *candidate.element;
        }
    }

    // The report's measurement of element i: its kept detection turned to
    // run with it once more. Turned as it was when kept, the comparison is
    // the one the matching made.
    void measure(std::size_t i, ElementMatch& match)
    {
        const TrueElement& element = elements_[i];
        if (reportedWithoutTrace(element, match.trace, settings_)) {
            const Axis& axis = element.axis;
            match.trueAxisLength = axis.empty() ? 0.0 : arcLength(axis, 0, axis.size() - 1);
            return;
        }
        const int t = *match.trace;
        const bool turned = orientations_.alignWith(element.axis, t);
        if (orientations_.reversed(t) == kept_[i].reversed) {
            match.measurement = kept_[i];
        } else {
            match.measurement = compareAxes(element.axis, orientations_.axis(t), kStepSize);
            match.measurement.reversed = orientations_.reversed(t);
            // Lines have no sense: turning the detection leaves the angle.
            match.measurement.angle = kept_[i].angle;
        }
        match.measurement.turned = turned;
        match.measured = true;
    }

    // Per detection: whether it runs reversed now.
    std::vector<char> reversed() const { return orientations_.state(); }

private:
    const std::vector<TrueElement>& elements_;
    const MatchSettings& settings_;
    Orientations orientations_;
    int detectionCount_;
    // Whether a pairing at this angle may be kept: always without a largest
    // angle; with one, only at a known angle not above it.
    bool angleAllowed(double angle) const
    {
        const std::optional<double>& largest = settings_.rules.maxAngle;
        return !largest || angle <= *largest;
    }

    std::vector<int> claim_;        // per detection: the truncated lateral error of the element holding it
    std::vector<Comparison> kept_;  // per element: the comparison with the detection it holds, as made
    std::vector<AssignmentEdge> edges_; // with one-to-one pairing: every pairing that may be kept
};

} // namespace

MatchResult matchElements(const std::vector<TrueElement>& elements, const std::vector<Detection>& detections,
                          const Protein& structure, const MatchSettings& settings)
{
    MatchResult m;
    m.elements.resize(elements.size());
    Matcher matcher(elements, detections, settings);
    for (std::size_t i = 0; i < elements.size(); ++i)
        matcher.match(i, m.elements[i]);
    matcher.assign(m.elements);
    for (std::size_t i = 0; i < elements.size(); ++i)
        matcher.measure(i, m.elements[i]);
    m.endsReversed = matcher.reversed();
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
