/*
 * Turns a finished RunResult into text, measuring nothing itself. writeComparisonAccount prints
 * one Comparison and serves both accounts: the matching account calls it for the candidates of an
 * element, the element account for the measurement finally taken. Headings, discrepancies and
 * elements without a trace go to out, the comparison detail to err, so the two streams can be
 * captured apart. reportText builds its table in a string and leaves the writing to its caller.
 */
#include "sseval/Outputs.h"

#include <cmath>
#include <iomanip>
#include <sstream>

namespace sseval {

namespace {

const char* const kRule = "------------------------------------";

void writeDiscrepancies(double lateral, double longitudinal, std::ostream& out)
{
    out << "Lateral Discrepancy:\t\t\t" << lateral << "\nLongitudinal Discrepancy:\t\t      " << longitudinal << '\n';
}

} // namespace

void writeComparisonAccount(const Comparison& c, std::ostream& err)
{
    if (c.turned)
        err << "Reversed this helix." << '\n';
    err << "For true axis p and traced axis q: " << '\n';
    // A comparison that could not be measured ends after its heading, so the anchors, overlap and
    // metrics of such a Comparison are not read.
    if (!c.measurable)
        return;
    const Coordinate& p = c.trueClosest;
    const Coordinate& q = c.detectedClosest;
    err << "Closest point on p is " << p.x << " " << p.y << " " << p.z << " at index " << c.trueAnchor << '\n';
    err << "Closest point on q is " << q.x << " " << q.y << " " << q.z << " at index " << c.detectedAnchor << '\n';
    err << '\n';
    err << "b = " << c.overlapEnd << '\n';
    err << "a = " << c.overlapStart << '\n';
    err << "Number of points in p is " << c.truePoints << '\n';
    err << "Number of points in q is " << c.detectedPoints << '\n';
    err << '\n';
    // The three remarks that follow are independent flags: several may be printed for one
    // comparison, and none of them stops the lengths and displacements below from being printed.
    if (c.endedEarly) {
        err << "q has ended before p. Ending line s." << '\n';
        err << '\n';
    }
    if (c.noOverlap)
        err << "Insufficient length for cross-displacement comparison. Continuing..." << '\n';
    if (c.nearWholeLength)
        err << "Lines match through near the entirety of their lengths." << '\n';
    const AxisPairMetrics& r = c.metrics;
    err << "Length of p is " << r.lengthTrueAxis << '\n';
    err << "Length of q is " << r.lengthDetectedAxis << '\n';
    err << "Length of s is " << r.lengthMatched << '\n';
    err << "Cross displacement is " << r.crossDisplacement << '\n';
    err << "Longitudinal displacement is " << r.lengthDisplacement << '\n';
    err << "Proportion of incorrect length to combined length of axes is " << r.lengthErrorProportion << '\n';
}

void writeMatchingAccount(const RunResult& result, std::ostream& out, std::ostream& err)
{
    err << "Beginning matching." << std::endl;
    const int detectionCount = static_cast<int>(result.detections.size());
    for (std::size_t i = 0; i < result.matching.elements.size(); ++i) {
        const ElementMatch& match = result.matching.elements[i];
        if (!match.considered)
            continue;
        if (match.compared) {
            err << '\n';
            err << "True center: " << match.centre.x << " " << match.centre.y << " " << match.centre.z << '\n';
            // The iterator moves through the candidates in step with t, so they must be in
            // ascending order of detection, one for each at most; one out of order would stop the
            // walk and silence those after it. With candidates for detections 1 and 4 out of six,
            // traces 0, 2, 3 and 5 get just their opening and closing lines.
            auto candidate = match.candidates.begin();
            for (int t = 0; t < detectionCount; ++t) {
                err << "Comparing trace " << t << '\n';
                if (candidate != match.candidates.end() && candidate->detection == t) {
                    // One candidate can hold two comparisons with the same trace, one for the
                    // element and one for its far part; either may be absent.
                    if (candidate->element)
                        writeComparisonAccount(*candidate->element, err);
                    if (candidate->farPart)
                        writeComparisonAccount(*candidate->farPart, err);
                    ++candidate;
                }
                err << "Done comparing trace " << t << '\n';
            }
        }
        // This stands outside the compared block, so an element that was considered but never
        // compared is still listed. The element is numbered from 1 here, while the traces above
        // are numbered from 0.
        if (!match.trace)
            out << "There is no trace detected for true Helix/Sheet " << i + 1 << '\n';
    }
}

void writeElementAccount(const RunResult& result, std::ostream& out, std::ostream& err)
{
    // The account numbers "no detection" as the matching's tables always
    // have, 99999: its arrows stop past trace 100, and a far part without a
    // detection names traceHelix99999 (or 100000).
    constexpr int kNoneIndex = 99999;
    const RunInputs& inputs = result.inputs;
    const bool stickInputEmpty = inputs.sticks == StickInput::Empty;
    // Added to kNoneIndex for a far part without a detection: 99999 + 0 or 99999 + 1, by the
    // numbering the helix files use.
    const int m = inputs.helixNumberingFromOne ? 1 : 0;
    // Each arrow names the file the kept detection was written to, or, when
    // another detection's points took that file, the detection itself.
    const auto fileName = [&result](int t) {
        // The index is not checked here, so callers pass the index of a real detection, never
        // kNoneIndex.
        const Detection& detection = result.detections[static_cast<std::size_t>(t)];
        return !detection.file ? "trace " + std::to_string(t + 1) + " (in no file)" : detection.name;
    };
    for (std::size_t i = 0; i < result.elements.size(); ++i) {
        const TrueElement& element = result.elements[i];
        const ElementMatch& match = result.matching.elements[i];
        const int N = static_cast<int>(i) + 1;
        const int t = match.trace.value_or(kNoneIndex);
        const bool helix = element.kind == ElementKind::Helix;
        const bool shortHelix = element.tooShortForAxis;

        out << '\n';
        out << (helix ? "trueHelix #" : "trueSheet #") << N;
        // The limit on t also keeps kNoneIndex away from fileName, whose index would run past the
        // detections. A strand has the further condition that the stick input was not empty.
        if (t <= 100 && !shortHelix && (helix || !stickInputEmpty))
            out << " --> " << fileName(t);
        out << '\n';
        out << kRule << '\n';
        if (!match.measured) {
            out << "No trace corresponds enough to true helix/sheet " << N << '\n';
            out << '\n';
        } else {
            writeComparisonAccount(match.measurement, err);
            writeDiscrepancies(match.measurement.metrics.crossDisplacement,
                               match.measurement.metrics.lengthDisplacement, out);
        }
        // The far part gets a second block under the same element number, and its two
        // discrepancies are printed whether or not it has a detection.
        if (match.farPart) {
            const FarPartMatch& far = *match.farPart;
            out << '\n';
            out << "trueHelix #" << N;
            if (t <= 100 && !shortHelix) {
                // A far part without a match names no file.
                if (!far.detection)
                    out << " --> traceHelix" << kNoneIndex + m;
                else
                    out << " --> " << fileName(*far.detection);
            }
            out << '\n';
            out << kRule << '\n';
            writeDiscrepancies(far.crossDisplacement, far.lengthDisplacement, out);
        }
    }
}

std::string reportText(const RunResult& result)
{
    std::ostringstream report;
    report << "Using axis interpolation stepSize " << kStepSize << '\n';
    report << "Helix#True, Helix#Trace, LengthTrueAxis, LengthDetectedAxis, TwoWayDistance, "
              "CrossDisplacement, LengthDisplacement, LengthErrorProportion, FalsePositives, "
              "Sensitivity"
           << '\n';
    report << '\n';
    report << "   Specificity of Helix= ";
    const double specificity = result.matching.specificity.percent();
    // Without a residue outside the helices the figure has no meaning.
    if (std::isnan(specificity))
        report << "N/A" << '\n';
    else
        report << std::fixed << std::setprecision(2) << specificity << "%" << '\n';
    // Set again because the N/A branch above leaves the stream in its default format, and the rows
    // below need two decimals in either case.
    report << std::fixed << std::setprecision(2);
    for (std::size_t i = 0; i < result.matching.elements.size(); ++i) {
        const ElementMatch& match = result.matching.elements[i];
        const int N = static_cast<int>(i) + 1;
        if (!match.measured) {
            report << N << ", N/A, " << match.trueAxisLength << ", N/A, N/A, N/A, N/A" << '\n';
            continue;
        }
        // A measured element must have its trace set, since it is dereferenced next. The false
        // positives are looked up by that trace's index, not by the element's, and the column
        // after them is left blank.
        const AxisPairMetrics& r = match.measurement.metrics;
        const int t = *match.trace;
        report << N << ", " << t + 1 << ", " << r.lengthTrueAxis << ", " << r.lengthDetectedAxis << ", "
               << r.twoWayDistance << ", " << r.crossDisplacement << ", " << r.lengthDisplacement << ", "
               << r.lengthErrorProportion << ", "
               << result.matching.specificity.falsePositives[static_cast<std::size_t>(t)] << ", " << '\n';
    }
    return report.str();
}

} // namespace sseval
