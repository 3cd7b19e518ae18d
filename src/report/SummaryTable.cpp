/*
 * Lays out a finished run's figures as a fixed-width text table, with one column for helices and
 * one for strands. printSummary writes the element, error, residue and trace sections in turn,
 * then hands the stream to printMapFigures and printModelFigures when the result holds those
 * metrics. Ratios and lengths become text in number, which settles the decimals and the mark for
 * an absent value, and two-column figures reach the stream through row. A figure with no helix and
 * strand pair is written as a sentence instead.
 */
#include "sseval/Outputs.h"

#include <cstdint>
#include <iomanip>
#include <sstream>
#include <string>

namespace sseval {

namespace {

// A full line is 44 + 12 + 12 = 68 characters. setw pads but does not cut, so a label longer than
// 44 would push its own line's columns to the right.
constexpr int kLabel = 44;
constexpr int kColumn = 12;

// Plain doubles convert to the optional parameter, so callers pass both kinds. Only an absent
// value gives "N/A"; 0.8567 with 2 decimals gives "0.86".
std::string number(const std::optional<double>& value, int decimals)
{
    if (!value)
        return "N/A";
    // A stream of its own keeps the fixed notation and the precision from staying set on the
    // caller's stream.
    std::ostringstream text;
    text << std::fixed << std::setprecision(decimals) << *value;
    return text.str();
}

// A rate of a class: "n/a" when the class was not scored (no detections of
// it given), "N/A" when there was nothing to divide by.
std::string rate(const ClassSummary& c, const std::optional<double>& value, int decimals)
{
    // The caller has already computed value, so a class's rate methods run even when it was not
    // scored; the result is then dropped here.
    return c.scored ? number(value, decimals) : "n/a";
}

void row(std::ostream& out, const std::string& label, const std::string& helix, const std::string& strand)
{
    // setw holds for the next item only, so it is repeated for each cell, while left and right
    // stay set until changed. "helix" comes out with 7 spaces before it.
    out << std::left << std::setw(kLabel) << label << std::right << std::setw(kColumn) << helix
        << std::setw(kColumn) << strand << '\n';
}

void row(std::ostream& out, const std::string& label, std::int64_t helix, std::int64_t strand)
{
    // to_string yields strings, so this picks the text overload and does not call itself.
    row(out, label, std::to_string(helix), std::to_string(strand));
}

// The name brings its own indentation, since it starts the label of each of the three rows.
void statisticsRows(std::ostream& out, const std::string& name, const Statistics& helix,
                    const Statistics& strand, int decimals)
{
    row(out, name + ", mean", number(helix.mean, decimals), number(strand.mean, decimals));
    row(out, name + ", median", number(helix.median, decimals), number(strand.median, decimals));
    row(out, name + ", largest", number(helix.max, decimals), number(strand.max, decimals));
}

// Gives counts the same string type as number gives ratios, which voxelRow needs: its figure must
// share a type with the "N/A" string.
std::string count(std::int64_t value)
{
    return std::to_string(value);
}

// The map figures, when the run measured its maps: voxels per map, residues
// by majority, segments.
void printModelFigures(const ModelMetrics& m, std::ostream& out)
{
    // An absent share reads "n/a" here, so the optional is tested before number could turn it into
    // "N/A".
    const auto share = [](const std::optional<double>& v) { return v ? number(*v, 3) : std::string("n/a"); };
    // Any value of states other than "dssp" is described as the records.
    out << "Built model (" << m.path << "; states " << (m.states == "dssp" ? "of DSSP, eight" : "of the records")
        << "; residues matched by the nearest C-alpha within " << number(m.distance, 1) << " A)" << '\n';
    // The two coverages look from opposite sides: the first counts over the true residues, the
    // second over the model's.
    out << "  true residues with a model C-alpha near: " << m.trueCovered << " of " << m.trueResidues << " ("
        << share(m.trueCoverage()) << ")" << '\n';
    out << "  model residues with a true C-alpha near: " << m.modelCovered << " of " << m.modelResidues << " ("
        << share(m.modelCoverage()) << ")" << '\n';
    const auto recallRow = [&](const std::string& label, const RecallCount& c) {
        out << "  SS recall, " << label << ": " << share(c.recall()) << " (" << c.recalled << " of " << c.residues
            << ")" << '\n';
    };
    recallRow("all residues", m.overall);
    recallRow("helix (H, G, I)", m.helix);
    recallRow("strand (E, B)", m.strand);
    recallRow("other", m.other);
}

void printMapFigures(const MapMetrics& m, std::ostream& out)
{
    // Either class may lack voxel figures. The figure function is called only for a class that is
    // present, and the other column shows "N/A".
    const auto voxelRow = [&](const std::string& label, const auto& figure) {
        row(out, label, m.helix ? figure(*m.helix) : std::string("N/A"), m.strand ? figure(*m.strand) : std::string("N/A"));
    };
    if (m.convention)
        out << "Map figures (convention " << m.convention->description() << ")" << '\n';
    else
        out << "Map figures (true: voxel centres within " << number(kMapAtomDistance, 1)
            << " A of a heavy atom of the class's residues)" << '\n';
    voxelRow("  level (the map's units)", [](const ClassMapMetrics& c) { return number(c.level, 3); });
    voxelRow("  voxel true positives", [](const ClassMapMetrics& c) { return count(c.voxels.truePositives); });
    voxelRow("  voxel false positives", [](const ClassMapMetrics& c) { return count(c.voxels.falsePositives); });
    // This row and the nucleic one below break down the false positives above; they are not
    // further errors to add to them.
    voxelRow("    of them far from every atom", [](const ClassMapMetrics& c) { return count(c.falsePositivesAway); });
    if (m.nucleicAtoms > 0)
        voxelRow("    of them on nucleic acid", [](const ClassMapMetrics& c) { return count(c.falsePositivesNucleic); });
    voxelRow("  voxel false negatives", [](const ClassMapMetrics& c) { return count(c.voxels.falseNegatives); });
    voxelRow("  voxel precision", [](const ClassMapMetrics& c) { return number(c.voxels.precision(), 3); });
    voxelRow("  voxel recall", [](const ClassMapMetrics& c) { return number(c.voxels.recall(), 3); });
    voxelRow("  voxel F1", [](const ClassMapMetrics& c) { return number(c.voxels.f1(), 3); });
    voxelRow("  average precision over levels", [](const ClassMapMetrics& c) { return number(c.averagePrecision, 3); });
    voxelRow("  best F1 over levels", [](const ClassMapMetrics& c) { return number(c.bestF1, 3); });
    // The level has a meaning only beside a best F1, so it is shown only when bestF1 holds a
    // value.
    voxelRow("  level of the best F1", [](const ClassMapMetrics& c) {
        return c.bestF1 ? number(c.bestF1Level, 3) : std::string("N/A");
    });
    if (m.convention) {
        voxelRow("  voxel F1 with the background",
                 [](const ClassMapMetrics& c) { return number(c.withBackground.f1(), 3); });
        voxelRow("  voxel F1 without the background",
                 [](const ClassMapMetrics& c) { return number(c.withoutBackground.f1(), 3); });
        out << "  voxel F1, " << averageName(m.convention->average) << " average over the classes: "
            << number(m.averageF1, 3) << '\n';
    }
    // The nucleic class has no column in the table, so its figures go on one line of their own.
    if (m.nucleicVoxels) {
        const ConfusionCounts& v = *m.nucleicVoxels;
        out << "  nucleic class: " << v.truePositives << " true positives, " << v.falsePositives
            << " false positives, " << v.falseNegatives << " false negatives; precision " << number(v.precision(), 3)
            << ", recall " << number(v.recall(), 3) << ", F1 " << number(v.f1(), 3) << '\n';
    }
    if (m.convention && m.votesPerAtom)
        out << "Atoms (the class of most voxels around each atom of the truth's set)" << '\n';
    else
        out << "Residues (the class of most voxels around them)" << '\n';
    // These counts are of atoms when the votes are per atom, and of residues otherwise; the
    // heading above says which.
    const ConfusionCounts& h = m.helixResidues;
    const ConfusionCounts& e = m.strandResidues;
    row(out, "  true positives", h.truePositives, e.truePositives);
    row(out, "  false positives", h.falsePositives, e.falsePositives);
    row(out, "  false negatives", h.falseNegatives, e.falseNegatives);
    // Keeps two cases apart: "n/a" for a class that was not scored, "N/A" from number for a ratio
    // that is undefined. The count rows do not pass through it.
    const auto mapRate = [&m](bool helixClass, const std::optional<double>& value) {
        return m.scored(helixClass) ? number(value, 3) : std::string("n/a");
    };
    row(out, "  sensitivity", mapRate(true, h.sensitivity()), mapRate(false, e.sensitivity()));
    row(out, "  precision", mapRate(true, h.precision()), mapRate(false, e.precision()));
    row(out, "  F1", mapRate(true, h.f1()), mapRate(false, e.f1()));
    // The same condition as the heading's, so that the accuracy line names the unit that was
    // counted.
    const char* items = m.convention && m.votesPerAtom ? " atoms" : " residues";
    // Three states need both classes. With one alone, the accuracy is that of the class against
    // everything else.
    if (m.helix && m.strand)
        out << "  three-state accuracy (Q3): " << number(m.q3(), 3) << " of " << m.residues << items << '\n';
    else
        out << "  two-state accuracy (Q2, " << (m.helix ? "helix" : "strand")
            << " against the rest): " << number(m.q2(), 3) << " of " << m.residues << items << '\n';
    if (m.convention)
        out << "  left out: " << m.leftOutNoAtoms << " without atoms, " << m.leftOutOutside
            << " outside the map; counted as neither for want of a voxel: " << m.withoutVoxel << '\n';
    out << "Segments (helices of " << kShortestHelixSegment << " residues or more, strands of "
        << kShortestStrandSegment << " or more; found: half their residues)" << '\n';
    row(out, "  segments", m.helixSegments.segments, m.strandSegments.segments);
    row(out, "  found", m.helixSegments.found, m.strandSegments.found);
    row(out, "  found fraction", mapRate(true, m.helixSegments.foundFraction()),
        mapRate(false, m.strandSegments.foundFraction()));
}

} // namespace

// Writes the sections in a fixed order and changes nothing in the result.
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
    // The two detection rates divide by different totals: with 10 true helices, 8 with an axis and
    // 6 matched, this one is 6 / 8 = 0.750, not 0.600.
    row(out, "  detection rate (matched / with an axis)", rate(h, h.detectionRate(), 3),
        rate(e, e.detectionRate(), 3));
    row(out, "  half their residues predicted", h.segmentDetected, e.segmentDetected);
    row(out, "  segment detection rate (of all)", rate(h, h.segmentDetectionRate(), 3),
        rate(e, e.segmentDetectionRate(), 3));
    out << "Errors of the matched elements (angstrom)" << '\n';
    statisticsRows(out, "  two-way distance", h.twoWayDistance, e.twoWayDistance, 2);
    statisticsRows(out, "  cross displacement", h.crossDisplacement, e.crossDisplacement, 2);
    statisticsRows(out, "  longitudinal displacement", h.lengthDisplacement, e.lengthDisplacement, 2);
    // A proportion has no unit, whatever the heading says, and gets 3 decimals where the distances
    // get 2.
    statisticsRows(out, "  length error proportion", h.lengthErrorProportion, e.lengthErrorProportion, 3);
    statisticsRows(out, "  angle to the trace (degrees)", h.angle, e.angle, 1);
    out << "Residues (predicted: backbone centre within " << number(kResidueDistance, 1)
        << " A of a detected helix / stick trace)" << '\n';
    row(out, "  true positives", h.residues.truePositives, e.residues.truePositives);
    row(out, "  false positives", h.residues.falsePositives, e.residues.falsePositives);
    row(out, "  false negatives", h.residues.falseNegatives, e.residues.falseNegatives);
    row(out, "  true negatives", h.residues.trueNegatives, e.residues.trueNegatives);
    row(out, "  residue sensitivity", rate(h, h.residueSensitivity(), 3), rate(e, e.residueSensitivity(), 3));
    row(out, "  residue specificity", rate(h, h.residueSpecificity(), 3), rate(e, e.residueSpecificity(), 3));
    row(out, "  residue precision", rate(h, h.residuePrecision(), 3), rate(e, e.residuePrecision(), 3));
    row(out, "  residue F1", rate(h, h.residueF1(), 3), rate(e, e.residueF1(), 3));
    out << "Traces (helix: of the detected helices; strand: of the sticks)" << '\n';
    row(out, "  traces", h.traces, e.traces);
    row(out, "  false traces (kept for no element)", h.falseTraces, e.falseTraces);
    row(out, "  false trace length (A)", number(h.falseTraceLength, 2), number(e.falseTraceLength, 2));
    // The test is on the run's total, so the row appears with both columns even when one class has
    // none.
    if (s.tracesOnShortElements > 0)
        row(out, "  on a short element (not false)", h.tracesOnShortElements, e.tracesOnShortElements);
    out << "False traces (kept for no element): " << s.falseTraces << ", total length "
        << number(s.falseTraceLength, 2) << " A" << '\n';
    if (s.tracesOnShortElements > 0)
        out << "Traces on a short element (a helix too short for an axis; not false): " << s.tracesOnShortElements
            << '\n';
    // The percent sign is added only to a value, so an absent figure reads "N/A" without one.
    out << "Specificity of Helix (the report's figure): "
        << (s.helixSpecificityPercent ? number(s.helixSpecificityPercent, 2) + "%" : std::string("N/A")) << '\n';
    if (result.mapMetrics)
        printMapFigures(*result.mapMetrics, out);
    if (result.modelMetrics)
        printModelFigures(*result.modelMetrics, out);
    // The lines end in '\n', which does not itself ask for a flush, so the whole block is pushed
    // out here before returning.
    out.flush();
}

} // namespace sseval
