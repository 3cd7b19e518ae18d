#include "report/RunSummary.h"

#include "sseval/Outputs.h"

#include "compare/Matching.h"
#include "report/Drawing.h"

#include <algorithm>
#include <cmath>

namespace sseval {

Statistics statisticsOf(std::vector<double> values)
{
    Statistics s;
    values.erase(std::remove_if(values.begin(), values.end(), [](double v) { return !std::isfinite(v); }),
                 values.end());
    if (values.empty())
        return s;
    std::sort(values.begin(), values.end());
    double sum = 0.0;
    for (const double v : values)
        sum += v;
    const std::size_t n = values.size();
    s.mean = sum / static_cast<double>(n);
    s.median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) * 0.5;
    s.max = values.back();
    return s;
}

namespace {

double lengthOf(const Axis& axis)
{
    return axis.size() < 2 ? 0.0 : arcLength(axis, 0, axis.size() - 1);
}

// The detections of one class (helix: from the detected-helix input; strand:
// from the sticks), each with its bounding box widened by the residue
// distance, to find the residues near any of them.
class NearTraces {
public:
    NearTraces(const std::vector<Detection>& detections, DetectionSource source)
    {
        for (const Detection& detection : detections) {
            const Axis& axis = detection.axis;
            if (detection.source != source || axis.empty())
                continue;
            Box box{axis.front(), axis.front()};
            for (const Coordinate& c : axis) {
                box.lo = Coordinate(std::min(box.lo.x, c.x), std::min(box.lo.y, c.y), std::min(box.lo.z, c.z));
                box.hi = Coordinate(std::max(box.hi.x, c.x), std::max(box.hi.y, c.y), std::max(box.hi.z, c.z));
            }
            const Coordinate margin(kResidueDistance + 1e-6, kResidueDistance + 1e-6, kResidueDistance + 1e-6);
            boxes_.push_back({box.lo - margin, box.hi + margin});
            axes_.push_back(&axis);
        }
    }

    // Whether c lies within the residue distance of a point of one of them.
    bool near(const Coordinate& c) const
    {
        const double screen = kResidueDistance * kResidueDistance * (1.0 + 1e-12);
        for (std::size_t k = 0; k < axes_.size(); ++k) {
            const Box& b = boxes_[k];
            if (c.x < b.lo.x || c.x > b.hi.x || c.y < b.lo.y || c.y > b.hi.y || c.z < b.lo.z || c.z > b.hi.z)
                continue;
            for (const Coordinate& p : *axes_[k]) {
                const double dx = p.x - c.x, dy = p.y - c.y, dz = p.z - c.z;
                const double squared = dx * dx + dy * dy + dz * dz;
                if (squared <= screen && std::sqrt(squared) <= kResidueDistance)
                    return true;
            }
        }
        return false;
    }

private:
    struct Box {
        Coordinate lo, hi;
    };
    std::vector<Box> boxes_;
    std::vector<const Axis*> axes_;
};

// What the traced axes predict of one residue.
struct Prediction {
    bool counted = false; // the residue has a backbone centre
    bool helix = false;
    bool strand = false;
};

} // namespace

namespace {

// What the detections predict of each residue, counted per class into the
// summary.
std::vector<Prediction> predictResidues(const RunResult& result, RunSummary& summary)
{
    const Protein& structure = result.structure;
    const NearTraces helixTraces(result.detections, DetectionSource::Helices);
    const NearTraces sheetTraces(result.detections, DetectionSource::Sticks);
    std::vector<Prediction> predicted(structure.AAs.size());
    for (std::size_t r = 0; r < structure.AAs.size(); ++r) {
        const AA& residue = structure.AAs[r];
        if (!hasBackboneCentre(residue, 'H'))
            continue;
        const Coordinate c = backboneCentre(residue, 'H');
        Prediction& p = predicted[r];
        p.counted = true;
        p.helix = helixTraces.near(c);
        p.strand = sheetTraces.near(c);
        summary.helix.residues.count(residue.ss == 'H', p.helix);
        summary.strand.residues.count(residue.ss == 'S', p.strand);
    }
    return predicted;
}

// Each true element as the summary sees it, with the figures of its class:
// how many have an axis and a trace, the error statistics of those with
// one, and the segment rule (half their residues predicted as their class).
void summarizeElements(const RunResult& result, const std::vector<Prediction>& predicted, RunSummary& summary)
{
    const MatchResult& matches = result.matching;
    std::vector<double> values[2][5]; // [strand][twoWay, cross, length, proportion, angle]
    for (std::size_t i = 0; i < result.elements.size() && i < matches.elements.size(); ++i) {
        const TrueElement& element = result.elements[i];
        const bool helix = element.kind == ElementKind::Helix;
        ClassSummary& cls = helix ? summary.helix : summary.strand;
        const ElementMatch& match = matches.elements[i];

        ElementSummary e;
        e.helix = helix;
        e.number = static_cast<int>(i) + 1;
        e.chain = element.chain;
        e.firstResidue = element.firstResidue;
        e.lastResidue = element.lastResidue;
        e.residues = element.residues();
        e.axisLength = lengthOf(element.axis);

        ++cls.total;
        if (!element.tooShortForAxis && !element.axis.empty())
            ++cls.withAxis;
        if (match.measured) {
            ++cls.matched;
            e.trace = match.trace;
            summary.traces[static_cast<std::size_t>(*match.trace)].keptFor.push_back(e.number);
            const AxisPairMetrics& m = match.measurement.metrics;
            const double measured[5] = {m.twoWayDistance, m.crossDisplacement, m.lengthDisplacement,
                                        m.lengthErrorProportion, match.measurement.angle};
            for (int k = 0; k < 5; ++k)
                values[helix ? 0 : 1][k].push_back(measured[k]);
        }

        int counted = 0, hits = 0;
        for (int r = std::max(element.firstIndex, 0);
             r <= element.lastIndex && static_cast<std::size_t>(r) < predicted.size(); ++r) {
            const Prediction& p = predicted[static_cast<std::size_t>(r)];
            if (!p.counted)
                continue;
            ++counted;
            hits += helix ? p.helix : p.strand;
        }
        e.residueSensitivity = cls.rate(ratio(hits, counted));
        if (counted > 0 && 2 * hits >= counted)
            ++cls.segmentDetected;
        summary.elements.push_back(e);
    }
    for (int k = 0; k < 2; ++k) {
        ClassSummary& cls = k == 0 ? summary.helix : summary.strand;
        cls.twoWayDistance = statisticsOf(values[k][0]);
        cls.crossDisplacement = statisticsOf(values[k][1]);
        cls.lengthDisplacement = statisticsOf(values[k][2]);
        cls.lengthErrorProportion = statisticsOf(values[k][3]);
        cls.angle = statisticsOf(values[k][4]);
    }
}

// The part after the bend of a bent helix keeps the detection it matches
// within the lateral limit, as the console shows it.
void keepFarParts(const MatchResult& matches, double lateralLimit, RunSummary& summary)
{
    for (std::size_t i = 0; i < matches.elements.size(); ++i) {
        const ElementMatch& match = matches.elements[i];
        if (!match.farPart)
            continue;
        const FarPartMatch& far = *match.farPart;
        if (!far.detection || !(far.crossDisplacement < lateralLimit) || !match.measured)
            continue;
        std::vector<int>& keptFor = summary.traces[static_cast<std::size_t>(*far.detection)].keptFor;
        const int number = static_cast<int>(i) + 1;
        if (std::find(keptFor.begin(), keptFor.end(), number) == keptFor.end())
            keptFor.push_back(number);
    }
}

// A trace lies on a true element when at least half its points are within
// this distance (angstrom) of the element's residues, one more at each end.
constexpr double kOnShortElementDistance = 5.0;

// The helix too short for an axis that a trace kept for no element lies on
// (its report number), the one most of its points are near; none when it
// lies on none. The residues of a helix of 3 or 4 are a blob in a map that
// a detector rightly finds, but give the matching no axis to keep it for.
std::optional<int> shortElementUnder(const RunResult& result, const Axis& trace)
{
    if (trace.empty())
        return std::nullopt;
    const Protein& structure = result.structure;
    const double limit = kOnShortElementDistance * kOnShortElementDistance;
    std::optional<int> best;
    std::size_t bestNear = 0;
    std::vector<Coordinate> centres;
    for (std::size_t i = 0; i < result.elements.size(); ++i) {
        const TrueElement& element = result.elements[i];
        if (element.kind != ElementKind::Helix || !element.tooShortForAxis)
            continue;
        centres.clear();
        const int first = std::max(element.firstIndex - 1, 0);
        const int last = std::min(element.lastIndex + 1, static_cast<int>(structure.AAs.size()) - 1);
        for (int r = first; r <= last; ++r) {
            const AA& residue = structure.AAs[static_cast<std::size_t>(r)];
            if (residue.chain == element.chain && hasBackboneCentre(residue, 'H'))
                centres.push_back(backboneCentre(residue, 'H'));
        }
        if (centres.empty())
            continue;
        std::size_t near = 0;
        for (const Coordinate& p : trace) {
            for (const Coordinate& c : centres) {
                const double dx = p.x - c.x, dy = p.y - c.y, dz = p.z - c.z;
                if (dx * dx + dy * dy + dz * dz <= limit) {
                    ++near;
                    break;
                }
            }
        }
        if (2 * near >= trace.size() && near > bestNear) {
            best = static_cast<int>(i) + 1;
            bestNear = near;
        }
    }
    return best;
}

} // namespace

RunSummary summarizeRun(const RunResult& result)
{
    RunSummary summary;
    const RunInputs& in = result.inputs;
    summary.helix.scored = !isEmptyInput(in.detectedHelices);
    summary.strand.scored = !isEmptyInput(in.detectedSticks) || in.sheetMapPath || in.mapGrouping.strandClass;
    const std::vector<Prediction> predicted = predictResidues(result, summary);
    // Each detection is measured the way the matching left it running, as
    // the pictures draw it.
    summary.traces.resize(result.detections.size());
    for (std::size_t t = 0; t < result.detections.size(); ++t)
        summary.traces[t].length = lengthOf(drawnAxis(result, t));
    summarizeElements(result, predicted, summary);
    keepFarParts(result.matching, result.inputs.matchRules.lateralLimit, summary);
    for (std::size_t t = 0; t < summary.traces.size(); ++t) {
        TraceSummary& trace = summary.traces[t];
        const bool stick = result.detections[t].source == DetectionSource::Sticks;
        ClassSummary& cls = stick ? summary.strand : summary.helix;
        ++cls.traces;
        if (!trace.keptFor.empty())
            continue;
        if (!stick)
            trace.onShortElement = shortElementUnder(result, result.detections[t].axis);
        if (trace.onShortElement) {
            ++summary.tracesOnShortElements;
            ++cls.tracesOnShortElements;
            continue;
        }
        ++summary.falseTraces;
        summary.falseTraceLength += trace.length;
        ++cls.falseTraces;
        cls.falseTraceLength += trace.length;
    }
    const double percent = result.matching.specificity.percent();
    if (!std::isnan(percent))
        summary.helixSpecificityPercent = percent;
    return summary;
}

} // namespace sseval
