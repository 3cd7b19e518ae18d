#include "sseval/Outputs.h"

#include <iomanip>
#include <sstream>
#include <string>

namespace sseval {

namespace {

constexpr int kLabel = 44;
constexpr int kColumn = 12;

std::string number(const std::optional<double>& value, int decimals)
{
    if (!value)
        return "N/A";
    std::ostringstream text;
    text << std::fixed << std::setprecision(decimals) << *value;
    return text.str();
}

void row(std::ostream& out, const std::string& label, const std::string& helix, const std::string& strand)
{
    out << std::left << std::setw(kLabel) << label << std::right << std::setw(kColumn) << helix
        << std::setw(kColumn) << strand << '\n';
}

void row(std::ostream& out, const std::string& label, int helix, int strand)
{
    row(out, label, std::to_string(helix), std::to_string(strand));
}

void statisticsRows(std::ostream& out, const std::string& name, const Statistics& helix,
                    const Statistics& strand, int decimals)
{
    row(out, name + ", mean", number(helix.mean, decimals), number(strand.mean, decimals));
    row(out, name + ", median", number(helix.median, decimals), number(strand.median, decimals));
    row(out, name + ", largest", number(helix.max, decimals), number(strand.max, decimals));
}

} // namespace

void printSummary(const RunResult& result, std::ostream& out)
{
    const RunSummary& s = result.summary;
    const ClassSummary& h = s.helix;
    const ClassSummary& e = s.strand;
    out << '\n' << "Summary" << '\n';
    row(out, "", "helix", "strand");
    out << "Elements (report rows)" << '\n';
    row(out, "  true elements", h.total, e.total);
    row(out, "  with an axis", h.withAxis, e.withAxis);
    row(out, "  matched to a trace", h.matched, e.matched);
    row(out, "  detection rate (matched / with an axis)", number(h.detectionRate(), 3),
        number(e.detectionRate(), 3));
    row(out, "  half their residues predicted", h.segmentDetected, e.segmentDetected);
    row(out, "  segment detection rate (of all)", number(h.segmentDetectionRate(), 3),
        number(e.segmentDetectionRate(), 3));
    out << "Errors of the matched elements (angstrom)" << '\n';
    statisticsRows(out, "  two-way distance", h.twoWayDistance, e.twoWayDistance, 2);
    statisticsRows(out, "  cross displacement", h.crossDisplacement, e.crossDisplacement, 2);
    statisticsRows(out, "  longitudinal displacement", h.lengthDisplacement, e.lengthDisplacement, 2);
    statisticsRows(out, "  length error proportion", h.lengthErrorProportion, e.lengthErrorProportion, 3);
    statisticsRows(out, "  angle to the trace (degrees)", h.angle, e.angle, 1);
    out << "Residues (predicted: backbone centre within " << number(kResidueDistance, 1)
        << " A of a detected helix / stick trace)" << '\n';
    row(out, "  true positives", h.residues.truePositives, e.residues.truePositives);
    row(out, "  false positives", h.residues.falsePositives, e.residues.falsePositives);
    row(out, "  false negatives", h.residues.falseNegatives, e.residues.falseNegatives);
    row(out, "  true negatives", h.residues.trueNegatives, e.residues.trueNegatives);
    row(out, "  residue sensitivity", number(h.residues.sensitivity(), 3), number(e.residues.sensitivity(), 3));
    row(out, "  residue specificity", number(h.residues.specificity(), 3), number(e.residues.specificity(), 3));
    row(out, "  residue precision", number(h.residues.precision(), 3), number(e.residues.precision(), 3));
    row(out, "  residue F1", number(h.residues.f1(), 3), number(e.residues.f1(), 3));
    out << "Traces (helix: of the detected helices; strand: of the sticks)" << '\n';
    row(out, "  traces", h.traces, e.traces);
    row(out, "  false traces (kept for no element)", h.falseTraces, e.falseTraces);
    row(out, "  false trace length (A)", number(h.falseTraceLength, 2), number(e.falseTraceLength, 2));
    out << "False traces (kept for no element): " << s.falseTraces << ", total length "
        << number(s.falseTraceLength, 2) << " A" << '\n';
    out << "Specificity of Helix (the report's figure): "
        << (s.helixSpecificityPercent ? number(s.helixSpecificityPercent, 2) + "%" : std::string("N/A"))
        << std::endl;
}

} // namespace sseval
