#include "compare/Matching.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <limits>
#include <memory>

#include "axes/TrueAxes.h"
#include "common/OutputFile.h"

namespace {

const int kNone = 99999;
// A traced axis is compared with a true one only when their centres lie
// closer than this, in angstrom.
constexpr double kCentreGate = 9.0;
// A traced axis is kept for a true element only with a lateral error below
// this, in angstrom; the best error starts here.
constexpr double kLateralLimit = 9.0;

Coordinate centreOf(const Axis& axis)
{
    return midpoint(axis.front(), axis.back());
}

bool isNextBent(const MatchingInput& in, std::size_t cursor, int element)
{
    return cursor < in.bentHelixIndices->size() && (*in.bentHelixIndices)[cursor] == element;
}

} // namespace

FarPartMatch::FarPartMatch()
    : CrossDisplacement(std::numeric_limits<double>::quiet_NaN()),
      LengthDisplacement(std::numeric_limits<double>::quiet_NaN())
{
}

MatchResult matchAxes(const MatchingInput& in, std::ostream& out, std::ostream& err)
{
    const std::vector<Axis>& trueAxes = *in.trueAxes;
    std::vector<Axis>& traced = *in.tracedAxes;
    const int nTrue = static_cast<int>(trueAxes.size());
    const int tracedCount = std::min(in.tracedCount, static_cast<int>(traced.size()));

    MatchResult m;
    m.bestTrace.assign(static_cast<std::size_t>(nTrue), kNone);
    m.traceClaim.assign(static_cast<std::size_t>(std::max(tracedCount, 0)), kNone);
    m.bentBest.assign(in.bentHelixIndices->size(), FarPartMatch());

    err << "Beginning matching." << std::endl;
    const int start = in.helixInputEmpty ? in.nHelix : 0;
    std::size_t k = 0;
    for (int i = start; i < nTrue; ++i) {
        const Axis& trueAxis = trueAxes[static_cast<std::size_t>(i)];
        const bool bent = isNextBent(in, k, i);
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
                        int& held = m.bestTrace[static_cast<std::size_t>(i)];
                        if (best != kLateralLimit)
                            m.traceClaim[static_cast<std::size_t>(held)] = kNone;
                        held = t;
                        claim = static_cast<int>(x);
                        best = x;
                    }
                }
                if (bent && !trace.empty()) {
                    const Axis& farPart = (*in.bentHelixParts)[2 * k + 1];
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
        if (m.bestTrace[static_cast<std::size_t>(i)] == kNone)
            out << "There is no trace detected for true Helix/Sheet " << i + 1 << '\n';
    }
    return m;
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

int helixSpecificity(const std::vector<Axis>& tracedAxes, int tracedCount,
                     std::vector<int>& falsePositives, const Protein& protein, std::ostream& report)
{
    const int count = std::min(tracedCount, static_cast<int>(tracedAxes.size()));
    // A residue farther than the larger threshold from a trace's box cannot
    // be close to any of its points: those traces are not walked.
    std::vector<Box> boxes;
    for (int n = 0; n < count; ++n)
        boxes.push_back(boxAround(tracedAxes[static_cast<std::size_t>(n)], 3.0 + 1e-6));
    int near = 0;
    int helixResidues = 0;
    for (std::size_t r = 0; r < protein.AAs.size(); ++r) {
        if (protein.AAs[r].ss == 'H') {
            ++helixResidues;
            continue;
        }
        const Coordinate c = backboneCentre(protein.AAs[r], 'H');
        const double threshold = protein.AAs[r].ss == 'S' ? 3.0 : 2.0;
        // Squared distances screen the points; the test itself is on the
        // distance, which can round down onto the threshold.
        const double screen = threshold * threshold * (1.0 + 1e-12);
        bool counted = false;
        for (int n = 0; n < count; ++n) {
            if (!boxes[static_cast<std::size_t>(n)].contains(c))
                continue;
            for (const Coordinate& point : tracedAxes[static_cast<std::size_t>(n)]) {
                const double dx = point.x - c.x;
                const double dy = point.y - c.y;
                const double dz = point.z - c.z;
                const double squared = dx * dx + dy * dy + dz * dz;
                if (squared <= screen && std::sqrt(squared) <= threshold) {
                    ++falsePositives[static_cast<std::size_t>(n)];
                    if (!counted) {
                        ++near;
                        counted = true;
                    }
                    break;
                }
            }
        }
    }
    const int others = static_cast<int>(protein.AAs.size()) - helixResidues;
    report << "   Specificity of Helix= ";
    if (others == 0) {
        // Without a residue outside the helices the figure has no meaning.
        report << "N/A" << '\n';
    } else {
        report << std::fixed << std::setprecision(2)
               << 100.0 - (100.0 * near) / static_cast<double>(others) << "%" << '\n';
    }
    report << std::fixed << std::setprecision(2);
    return others;
}

namespace {

const char* const kRule = "------------------------------------";

void printDiscrepancies(double lateral, double longitudinal, std::ostream& out)
{
    out << "Lateral Discrepancy:\t\t\t" << lateral << "\nLongitudinal Discrepancy:\t\t      "
        << longitudinal << '\n';
}

} // namespace

bool reportMatches(const MatchingInput& in, const MatchResult& matches, std::ostream& out,
                   std::ostream& err)
{
    const std::vector<Axis>& trueAxes = *in.trueAxes;
    std::vector<Axis>& traced = *in.tracedAxes;
    const std::vector<char>& flags = *in.tooShortForAxis;
    const int tracedCount = std::min(in.tracedCount, static_cast<int>(traced.size()));

    std::unique_ptr<OutputFile> file;
    std::ostream* report = nullptr;
    bool reportOk = true;
    std::vector<int> falsePositives(static_cast<std::size_t>(std::max(tracedCount, 0)), 0);
    if (in.reportRequested) {
        file = std::make_unique<OutputFile>(in.reportPath, err, "Error: cannot write report ");
        if (file->isOpen()) {
            report = &file->stream();
            *report << "Using axis interpolation stepSize " << kStepSize << '\n';
            *report << "Helix#True, Helix#Trace, LengthTrueAxis, LengthDetectedAxis, TwoWayDistance, "
                       "CrossDisplacement, LengthDisplacement, LengthErrorProportion, FalsePositives, "
                       "Sensitivity"
                    << '\n';
            *report << '\n';
            helixSpecificity(traced, tracedCount, falsePositives, *in.trueProtein, *report);
        } else {
            reportOk = false;
        }
    }

    const int m = in.helixNumberingFromOne ? 1 : 0;
    std::size_t j = 0;
    for (int i = 0; i < static_cast<int>(trueAxes.size()); ++i) {
        const std::size_t ui = static_cast<std::size_t>(i);
        const int N = i + 1;
        const int t = matches.bestTrace[ui];
        const bool helix = i < in.nHelix;
        const bool shortHelix = flags[ui] != 0;

        out << '\n';
        out << (helix ? "trueHelix #" : "trueSheet #") << N;
        if (t <= 100 && !shortHelix && (helix || !in.stickInputEmpty)) {
            if (helix)
                out << " --> traceHelix" << t + m;
            else
                out << " --> traceSheet" << t - in.keptHelixNumber - 1 + m;
        }
        out << '\n';
        out << kRule << '\n';

        if (t == kNone || shortHelix || (!helix && in.stickInputEmpty)) {
            out << "No trace corresponds enough to true helix/sheet " << N << '\n';
            out << '\n';
            const Axis& axis = trueAxes[ui];
            const double L = axis.empty() ? 0.0 : arcLength(axis, 0, axis.size() - 1);
            if (report)
                *report << N << ", N/A, " << L << ", N/A, N/A, N/A, N/A" << '\n';
        } else {
            Axis& trace = traced[static_cast<std::size_t>(t)];
            alignDirection(trueAxes[ui], trace, err);
            const AxisPairMetrics r = compareAxes(trueAxes[ui], trace, kStepSize, err);
            if (report) {
                *report << N << ", " << t + 1 << ", " << r.LengthTrueAxis << ", "
                        << r.LengthDetectedAxis << ", " << r.TwoWayDistance << ", "
                        << r.CrossDisplacement << ", " << r.LengthDisplacement << ", "
                        << r.LengthErrorProportion << ", " << falsePositives[static_cast<std::size_t>(t)]
                        << ", " << '\n';
            }
            printDiscrepancies(r.CrossDisplacement, r.LengthDisplacement, out);
        }

        if (isNextBent(in, j, i)) {
            const FarPartMatch& far = matches.bentBest[j];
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
