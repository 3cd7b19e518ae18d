#include "compare/Matching.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <limits>
#include <memory>
#include <sstream>

#include "axes/TrueAxes.h"
#include "common/OutputFile.h"

namespace {




Coordinate centreOf(const Axis& axis)
{
    return midpoint(axis.front(), axis.back());
}

bool isNextBent(const std::vector<int>& bentHelixIndices, std::size_t cursor, int element)
{
    return cursor < bentHelixIndices.size() && bentHelixIndices[cursor] == element;
}

} // namespace

FarPartMatch::FarPartMatch()
    : CrossDisplacement(std::numeric_limits<double>::quiet_NaN()),
      LengthDisplacement(std::numeric_limits<double>::quiet_NaN())
{
}

MatchResult matchAxes(const std::vector<Axis>& trueAxes, std::vector<Axis>& traced,
                      const std::vector<int>& bentHelixIndices,
                      const std::vector<Axis>& bentHelixParts, const MatchSettings& settings,
                      std::ostream& out, std::ostream& err)
{
    const int nTrue = static_cast<int>(trueAxes.size());
    const int tracedCount = static_cast<int>(traced.size());

    MatchResult m;
    m.elements.assign(static_cast<std::size_t>(nTrue), ElementMatch());
    m.traceClaim.assign(static_cast<std::size_t>(tracedCount), kNoTrace);
    m.bentBest.assign(bentHelixIndices.size(), FarPartMatch());

    err << "Beginning matching." << std::endl;
    const int start = settings.helixInputEmpty ? settings.nHelix : 0;
    std::size_t k = 0;
    for (int i = start; i < nTrue; ++i) {
        const Axis& trueAxis = trueAxes[static_cast<std::size_t>(i)];
        const bool bent = isNextBent(bentHelixIndices, k, i);
        int& held = m.elements[static_cast<std::size_t>(i)].trace;
        // An axis without points has no centre: it is neither compared nor matched.
        if (!trueAxis.empty()) {
            const Coordinate centre = centreOf(trueAxis);
            err << '\n';
            err << "True center: " << centre.x << " " << centre.y << " " << centre.z << '\n';
            double best = kLateralLimit;
            double farBest = 99999.0;
            for (int t = 0; t < tracedCount; ++t) {
                Axis& trace = traced[static_cast<std::size_t>(t)];
                err << "Comparing trace " << t << '\n';
                if (!trace.empty() && distance(centre, centreOf(trace)) < kCentreGate) {
                    alignDirection(trueAxis, trace, err);
                    const double x = compareAxes(trueAxis, trace, kStepSize, err).CrossDisplacement;
                    int& claim = m.traceClaim[static_cast<std::size_t>(t)];
                    if (x < best && x < claim) {
                        if (best != kLateralLimit)
                            m.traceClaim[static_cast<std::size_t>(held)] = kNoTrace;
                        held = t;
                        claim = static_cast<int>(x);
                        best = x;
                    }
                }
                if (bent && !trace.empty()) {
                    const Axis& farPart = bentHelixParts[2 * k + 1];
                    if (!farPart.empty()) {
                        alignDirection(farPart, trace, err);
                        const AxisPairMetrics r = compareAxes(farPart, trace, kStepSize, err);
                        if (r.CrossDisplacement < farBest) {
                            FarPartMatch& far = m.bentBest[k];
                            far.trace = t;
                            far.CrossDisplacement = r.CrossDisplacement;
                            far.LengthDisplacement = r.LengthDisplacement;
                            farBest = r.CrossDisplacement;
                        }
                    }
                }
                err << "Done comparing trace " << t << '\n';
            }
        }
        if (bent)
            ++k;
        if (held == kNoTrace)
            out << "There is no trace detected for true Helix/Sheet " << i + 1 << '\n';
    }
    return m;
}

// Whether element i is reported without a trace: it keeps none, it is a
// helix too short for an axis, or it is a strand of a run without sticks.
bool reportedWithoutTrace(int trace, bool helix, bool tooShort, const MatchSettings& settings)
{
    return trace == kNoTrace || tooShort || (!helix && settings.stickInputEmpty);
}

void measureMatches(MatchResult& result, const std::vector<Axis>& trueAxes,
                    std::vector<Axis>& traced, const std::vector<char>& tooShortForAxis,
                    const MatchSettings& settings)
{
    for (std::size_t i = 0; i < trueAxes.size(); ++i) {
        ElementMatch& element = result.elements[i];
        const bool helix = static_cast<int>(i) < settings.nHelix;
        if (reportedWithoutTrace(element.trace, helix, tooShortForAxis[i] != 0, settings)) {
            const Axis& axis = trueAxes[i];
            element.trueAxisLength = axis.empty() ? 0.0 : arcLength(axis, 0, axis.size() - 1);
            continue;
        }
        Axis& trace = traced[static_cast<std::size_t>(element.trace)];
        std::ostringstream account;
        alignDirection(trueAxes[i], trace, account);
        element.metrics = compareAxes(trueAxes[i], trace, kStepSize, account);
        element.account = account.str();
        element.measured = true;
    }
}

namespace {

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

double Specificity::percent() const
{
    if (nonHelixResidues == 0)
        return std::numeric_limits<double>::quiet_NaN();
    return 100.0 - (100.0 * nearResidues) / static_cast<double>(nonHelixResidues);
}

Specificity helixSpecificity(const std::vector<Axis>& tracedAxes, const Protein& protein)
{
    Specificity result;
    const std::size_t count = tracedAxes.size();
    result.falsePositives.assign(count, 0);
    // A residue farther than the larger threshold from a trace's box cannot
    // be close to any of its points: those traces are not walked.
    std::vector<Box> boxes;
    for (const Axis& trace : tracedAxes)
        boxes.push_back(boxAround(trace, 3.0 + 1e-6));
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
            for (const Coordinate& point : tracedAxes[n]) {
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

namespace {

const char* const kRule = "------------------------------------";

void printDiscrepancies(double lateral, double longitudinal, std::ostream& out)
{
    out << "Lateral Discrepancy:\t\t\t" << lateral << "\nLongitudinal Discrepancy:\t\t      "
        << longitudinal << '\n';
}

} // namespace

bool reportMatches(const MatchResult& result, const std::vector<int>& bentHelixIndices,
                   const std::vector<char>& tooShortForAxis, const MatchSettings& settings,
                   const std::optional<std::string>& reportPath, std::ostream& out,
                   std::ostream& err)
{
    std::unique_ptr<OutputFile> file;
    std::ostream* report = nullptr;
    bool reportOk = true;
    if (reportPath) {
        file = std::make_unique<OutputFile>(*reportPath, err, "Error: cannot write report ");
        if (file->isOpen()) {
            report = &file->stream();
            *report << "Using axis interpolation stepSize " << kStepSize << '\n';
            *report << "Helix#True, Helix#Trace, LengthTrueAxis, LengthDetectedAxis, TwoWayDistance, "
                       "CrossDisplacement, LengthDisplacement, LengthErrorProportion, FalsePositives, "
                       "Sensitivity"
                    << '\n';
            *report << '\n';
            *report << "   Specificity of Helix= ";
            const double specificity = result.specificity.percent();
            // Without a residue outside the helices the figure has no meaning.
            if (std::isnan(specificity))
                *report << "N/A" << '\n';
            else
                *report << std::fixed << std::setprecision(2) << specificity << "%" << '\n';
            *report << std::fixed << std::setprecision(2);
        } else {
            reportOk = false;
        }
    }

    const int m = settings.helixNumberingFromOne ? 1 : 0;
    std::size_t j = 0;
    for (std::size_t ui = 0; ui < result.elements.size(); ++ui) {
        const int i = static_cast<int>(ui);
        const ElementMatch& element = result.elements[ui];
        const int N = i + 1;
        const int t = element.trace;
        const bool helix = i < settings.nHelix;
        const bool shortHelix = tooShortForAxis[ui] != 0;

        out << '\n';
        out << (helix ? "trueHelix #" : "trueSheet #") << N;
        if (t <= 100 && !shortHelix && (helix || !settings.stickInputEmpty)) {
            if (helix)
                out << " --> traceHelix" << t + m;
            else
                out << " --> traceSheet" << t - settings.keptHelixNumber - 1 + m;
        }
        out << '\n';
        out << kRule << '\n';

        if (!element.measured) {
            out << "No trace corresponds enough to true helix/sheet " << N << '\n';
            out << '\n';
            if (report)
                *report << N << ", N/A, " << element.trueAxisLength << ", N/A, N/A, N/A, N/A" << '\n';
        } else {
            err << element.account;
            const AxisPairMetrics& r = element.metrics;
            if (report) {
                *report << N << ", " << t + 1 << ", " << r.LengthTrueAxis << ", "
                        << r.LengthDetectedAxis << ", " << r.TwoWayDistance << ", "
                        << r.CrossDisplacement << ", " << r.LengthDisplacement << ", "
                        << r.LengthErrorProportion << ", "
                        << result.specificity.falsePositives[static_cast<std::size_t>(t)] << ", "
                        << '\n';
            }
            printDiscrepancies(r.CrossDisplacement, r.LengthDisplacement, out);
        }

        if (isNextBent(bentHelixIndices, j, i)) {
            const FarPartMatch& far = result.bentBest[j];
            out << '\n';
            out << "trueHelix #" << N;
            if (t <= 100 && !shortHelix)
                out << " --> traceHelix" << far.trace + m;
            out << '\n';
            out << kRule << '\n';
            printDiscrepancies(far.CrossDisplacement, far.LengthDisplacement, out);
            ++j;
        }
    }
    if (file)
        reportOk = file->close() && reportOk;
    return reportOk;
}
