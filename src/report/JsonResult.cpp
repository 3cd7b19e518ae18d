/*
 * Turns a finished RunResult into the JSON report. Control runs from writeResultJson through
 * resultJson to resultDocument, which assembles the top-level object from the small builders above
 * it, one per kind of figure. The matching and the summary must already be filled in, since rates,
 * errors and trace assignments are read from them and not worked out again here. Figures that may
 * be undefined pass through the value overloads, so a reader meets null instead of a number that
 * means nothing. Keys come out in the order they are set, so moving an assignment changes the
 * file.
 */
#include "report/JsonResult.h"

#include "sseval/Outputs.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "axes/OutputFiles.h"
#include "common/AtomicFile.h"
#include "compare/Matching.h"

namespace sseval {

// Keys in the order they are set: the order the README documents.
using json = nlohmann::ordered_json;

namespace {

// JSON has no NaN or infinity, so a figure that is not finite is stored as null. Doing it here
// means that users of the document itself see the null too, not just readers of the written text.
json value(double v)
{
    return std::isfinite(v) ? json(v) : json(nullptr);
}

// An empty optional and one holding a non-finite number both end as null, because the held number
// goes through the overload for double.
json value(const std::optional<double>& v)
{
    return v ? value(*v) : json(nullptr);
}

// The three figures statisticsOf reduces a list of errors to, after dropping the non-finite ones.
// Errors of 1, 2, 4 and 9 give a mean of 4, a median of 3 (halfway between 2 and 4) and a max of
// 9.
json statistics(const Statistics& s)
{
    return {{"mean", value(s.mean)}, {"median", value(s.median)}, {"max", value(s.max)}};
}

// A class's traces: how many, how many false, and how many lie on a helix
// too short for an axis (no false traces).
json traceCounts(const ClassSummary& c)
{
    // The false traces and those on short elements are disjoint parts of the count, and the rest
    // were kept for some element: with 10 traces, 3 false and 2 on short helices, 5 were kept.
    return {{"count", c.traces},
            {"falseCount", c.falseTraces},
            {"falseTotalLength", value(c.falseTraceLength)},
            {"onShortElementCount", c.tracesOnShortElements}};
}

// An element can be matched without being segment-detected, and the other way round. The first
// needs a measured trace; the second needs at least half of its counted residues predicted as its
// class, so 4 of 7 is enough and 3 of 7 is not. The error statistics cover matched elements alone.
json classSummary(const ClassSummary& c)
{
    const ConfusionCounts& r = c.residues;
    return {
        {"elements",
         {{"total", c.total},
          {"withAxis", c.withAxis},
          {"matched", c.matched},
          {"detectionRate", value(c.detectionRate())},
          {"segmentDetected", c.segmentDetected},
          {"segmentDetectionRate", value(c.segmentDetectionRate())},
          {"twoWayDistance", statistics(c.twoWayDistance)},
          {"crossDisplacement", statistics(c.crossDisplacement)},
          {"lengthDisplacement", statistics(c.lengthDisplacement)},
          {"lengthErrorProportion", statistics(c.lengthErrorProportion)},
          {"angle", statistics(c.angle)}}},
        {"residues",
         {{"truePositives", r.truePositives},
          {"falsePositives", r.falsePositives},
          {"falseNegatives", r.falseNegatives},
          {"trueNegatives", r.trueNegatives},
          {"sensitivity", value(c.residueSensitivity())},
          {"specificity", value(c.residueSpecificity())},
          {"precision", value(c.residuePrecision())},
          {"f1", value(c.residueF1())}}},
        {"traces", traceCounts(c)},
    };
}

// How a map's voxels were grouped: at a level (given, as a fraction, or the
// default midpoint), or by their labels; split or not.
json mapGrouping(const MapGrouping& g)
{
    // The first setting present wins, in the order labels, level, fraction. The level and the
    // fraction are still written below when set, so a grouping by labels that also carries a level
    // reads "labels" with that level beside it; the rule tells which one to go by.
    const char* rule = g.labels ? "labels" : g.level ? "level" : g.levelFraction ? "fraction" : "default";
    return {{"rule", rule},
            {"level", g.level ? json(*g.level) : json(nullptr)},
            {"levelFraction", g.levelFraction ? json(*g.levelFraction) : json(nullptr)},
            {"split", g.split}};
}

// Used for the counts with and without the background. True negatives are left out, and neither
// precision, recall nor F1 depends on them.
json countsOf(const ConfusionCounts& v)
{
    return {{"truePositives", v.truePositives}, {"falsePositives", v.falsePositives},
            {"falseNegatives", v.falseNegatives}, {"precision", value(v.precision())},
            {"recall", value(v.recall())}, {"f1", value(v.f1())}};
}

// One class's voxel scores from its map. The two flags add keys instead of filling them with null,
// so the shape of "voxels" depends on the structure and on whether a convention was named.
json voxelFigures(const ClassMapMetrics& m, bool nucleicAcids, bool underConvention)
{
    // Made an array from the start: a default json value is null, and a curve without points would
    // be written as null instead of [].
    json curve = json::array();
    for (const PrecisionRecallPoint& p : m.curve)
        curve.push_back({{"level", value(p.level)}, {"precision", value(p.precision)}, {"recall", value(p.recall)}});
    const ConfusionCounts& v = m.voxels;
    json voxels = {{"truePositives", v.truePositives},
                   {"falsePositives", v.falsePositives},
                   {"falseNegatives", v.falseNegatives},
                   {"falseAway", m.falsePositivesAway}};
    // Counted apart when the structure holds nucleic acids.
    if (nucleicAcids)
        voxels["falseOnNucleicAcid"] = m.falsePositivesNucleic;
    // The rates are set after the optional nucleic acid count so that it stays among the counts in
    // the output; putting them in the initializer above would move it behind them.
    voxels["precision"] = value(v.precision());
    voxels["recall"] = value(v.recall());
    voxels["f1"] = value(v.f1());
    // Under a named convention, the counts with and without the background.
    if (underConvention) {
        voxels["withBackground"] = countsOf(m.withBackground);
        voxels["withoutBackground"] = countsOf(m.withoutBackground);
    }
    // The level of the best F1 is written only along with a best F1, so that a leftover level is
    // not read as a real threshold.
    return {{"map", m.map},
            {"level", value(m.level)},
            {"voxels", voxels},
            {"curve", curve},
            {"averagePrecision", value(m.averagePrecision)},
            {"bestF1", {{"level", m.bestF1 ? value(m.bestF1Level) : json(nullptr)}, {"f1", value(m.bestF1)}}}};
}

// A class's residue figures from the maps; its rates null when its map was
// not given.
json residueFigures(const ConfusionCounts& c, bool scored)
{
    // Withholds the rates alone; the counts are written either way. A null rate tells a class that
    // was not scored from one that scored zero.
    const auto rate = [scored](const std::optional<double>& v) { return scored ? value(v) : json(nullptr); };
    return {{"truePositives", c.truePositives},
            {"falsePositives", c.falsePositives},
            {"falseNegatives", c.falseNegatives},
            {"sensitivity", rate(c.sensitivity())},
            {"precision", rate(c.precision())},
            {"f1", rate(c.f1())}};
}

json segmentFigures(const SegmentCounts& c, bool scored)
{
    // As for the residues, the fraction is null for an unscored class while the two counts remain.
    return {{"segments", c.segments},
            {"found", c.found},
            {"foundFraction", scored ? value(c.foundFraction()) : json(nullptr)}};
}

// The argument of scored picks the class, true for helix and false for strand, and must agree with
// the counts passed beside it.
json mapFigures(const MapMetrics& m)
{
    const bool nucleic = m.nucleicAtoms > 0;
    // Both class keys are present in every case, null for a class without figures, so a reader can
    // look them up without testing for the key.
    json figures = {{"distance", kMapAtomDistance},
            {"helix", m.helix ? voxelFigures(*m.helix, nucleic, m.convention.has_value()) : json(nullptr)},
            {"strand", m.strand ? voxelFigures(*m.strand, nucleic, m.convention.has_value()) : json(nullptr)},
            {"residues",
             {{"helix", residueFigures(m.helixResidues, m.scored(true))},
              {"strand", residueFigures(m.strandResidues, m.scored(false))},
              {"count", m.residues},
              {"correct", m.correctResidues},
              {"q3", value(m.q3())},
              {"correctTwoState", m.correctTwoState},
              {"q2", value(m.q2())}}},
            {"segments",
             {{"helix", segmentFigures(m.helixSegments, m.scored(true))},
              {"strand", segmentFigures(m.strandSegments, m.scored(false))}}}};
    if (nucleic)
        figures["nucleicAcidAtoms"] = m.nucleicAtoms;
    // Adds to the object built above: "counted" and "leftOut" go into the existing "residues"
    // object, behind its other keys, and are absent without a convention.
    if (m.convention) {
        const MapConvention& c = *m.convention;
        figures["convention"] = {{"name", c.name},
                                 {"distance", c.distance},
                                 {"atoms", atomsName(c.atoms)},
                                 {"rule", ruleName(c.rule)},
                                 {"helixStates", c.helixStates},
                                 {"strandStates", c.strandStates},
                                 {"vote", voteName(c.vote)},
                                 {"background", c.background ? "include" : "exclude"},
                                 {"average", averageName(c.average)},
                                 {"atomsOutsideMapLeftOut", c.atomsOutsideLeftOut},
                                 {"description", c.description()}};
        figures["averageF1"] = {{"average", averageName(c.average)}, {"f1", value(m.averageF1)}};
        // Names the unit the counts under "residues" are in: with one vote per atom they are
        // numbers of atoms, despite the key they stand under.
        figures["residues"]["counted"] = m.votesPerAtom ? "atoms" : "residues";
        figures["residues"]["leftOut"] = {{"noAtoms", m.leftOutNoAtoms},
                                          {"outsideMap", m.leftOutOutside},
                                          {"noVoxel", m.withoutVoxel}};
    }
    if (m.nucleicVoxels) {
        const ConfusionCounts& v = *m.nucleicVoxels;
        figures["nucleic"] = {{"truePositives", v.truePositives},
                              {"falsePositives", v.falsePositives},
                              {"falseNegatives", v.falseNegatives},
                              {"precision", value(v.precision())},
                              {"recall", value(v.recall())},
                              {"f1", value(v.f1())}};
    }
    return figures;
}

json recallCount(const RecallCount& c)
{
    return {{"residues", c.residues}, {"recalled", c.recalled}, {"recall", value(c.recall())}};
}

json modelFigures(const ModelMetrics& m)
{
    // Starts as an object so that a model without states gives {} and not null.
    json byState = json::object();
    // The state is a single character and a JSON key must be a string, hence the one-character
    // string: 'H' becomes "H".
    for (const auto& [state, count] : m.byState)
        byState[std::string(1, state)] = recallCount(count);
    return {{"file", m.path},
            {"secondaryStructure", m.secondary},
            {"states", m.states},
            {"distance", m.distance},
            {"trueResidues", m.trueResidues},
            {"modelResidues", m.modelResidues},
            {"trueCovered", m.trueCovered},
            {"modelCovered", m.modelCovered},
            {"trueCoverage", value(m.trueCoverage())},
            {"modelCoverage", value(m.modelCoverage())},
            {"ssRecall",
             {{"overall", recallCount(m.overall)},
              {"helix", recallCount(m.helix)},
              {"strand", recallCount(m.strand)},
              {"other", recallCount(m.other)},
              {"byState", byState}}}};
}

} // namespace

// These strings go into the JSON as the input's "kind", so changing one changes the output format.
// The switch has no default, which lets a compiler warn when a new enumerator is not handled;
// Empty leaves the switch and shares the final return with any value outside the enumeration.
const char* helixInputName(HelixInput input)
{
    switch (input) {
    case HelixInput::Map: return "map";
    case HelixInput::PointFiles: return "point-file series";
    case HelixInput::Model: return "built model";
    case HelixInput::Empty: break;
    }
    return "empty";
}

// Built like helixInputName, and its strings are likewise part of the output.
const char* stickInputName(StickInput input)
{
    switch (input) {
    case StickInput::SplitFile: return "split stick file";
    case StickInput::Series: return "stick series";
    case StickInput::SheetAxes: return "sheet map axes";
    case StickInput::Model: return "built model";
    case StickInput::Empty: break;
    }
    return "empty";
}

// Needs summary.elements to be no longer than matching.elements, and in the same order.
// summarizeRun ensures this by adding one summary per element and stopping at the shorter list.
nlohmann::ordered_json resultDocument(const RunResult& result)
{
    const RunInputs& inputs = result.inputs;
    const RunSummary& summary = result.summary;
    const MatchResult& matches = result.matching;
    json document;
    document["tool"] = "sseval";
    document["version"] = SSEVAL_VERSION;
    json helices = {{"argument", inputs.detectedHelices}, {"kind", helixInputName(inputs.helices)}};
    // The "map" object exists only for map input; for the other kinds the key is missing, not
    // null.
    if (inputs.helices == HelixInput::Map) {
        const auto triple = [](const Coordinate& c) { return json::array({c.x, c.y, c.z}); };
        helices["map"] = {{"file", inputs.mapPath ? json(*inputs.mapPath) : json(nullptr)},
                          {"groupingLevel", value(inputs.mapGroupingLevel)},
                          {"voxelSize", triple(inputs.mapVoxelSize)},
                          {"origin", triple(inputs.mapOrigin)},
                          {"grouping", mapGrouping(inputs.mapGrouping)}};
        // Recorded when it was asked for or told from the values.
        if (inputs.mapKind)
            helices["map"]["kind"] = mapKindName(*inputs.mapKind);
    }
    document["inputs"] = {
        {"trueStructure",
         {{"argument", inputs.trueStructure},
          {"kind", inputs.trueStructureKind},
          {"file", inputs.trueStructurePath},
          {"chains", inputs.chains},
          {"secondaryStructure", inputs.secondaryStructure}}},
        {"detectedHelices", helices},
        {"detectedSticks", {{"argument", inputs.detectedSticks}, {"kind", stickInputName(inputs.sticks)}}},
        {"report", {{"argument", inputs.report}, {"kind", isEmptyInput(inputs.report) ? "empty" : "report"}}},
    };
    // The sheet map and the model are optional inputs whose keys appear only when a path was
    // given, unlike the four entries above, which are always there.
    if (inputs.sheetMapPath)
        document["inputs"]["sheetMap"] = {{"file", *inputs.sheetMapPath}};
    if (inputs.modelPath)
        document["inputs"]["model"] = {{"file", *inputs.modelPath}};
    document["outputFolder"] = inputs.namesFiles ? json(OutputFiles::of(inputs).folder()) : json(nullptr);

    // An array from the start, so that a structure without elements gives [] and not null.
    json elements = json::array();
    for (std::size_t i = 0; i < summary.elements.size(); ++i) {
        const ElementSummary& e = summary.elements[i];
        const ElementMatch& match = matches.elements[i];
        // "trace" is counted from 1 and refers to a trace's "position" below, not to its "number":
        // detection index 0 is written as 1.
        json element = {
            {"kind", e.helix ? "helix" : "strand"},
            {"number", e.number},
            {"chain", e.chain},
            {"firstResidue", e.firstResidue},
            {"lastResidue", e.lastResidue},
            {"residues", e.residues},
            {"axisLength", value(e.axisLength)},
            {"trace", e.trace ? json(*e.trace + 1) : json(nullptr)},
            {"residueSensitivity", value(e.residueSensitivity)},
        };
        const AxisPairMetrics& m = match.measurement.metrics;
        // Decides whether the pair's metrics mean anything. Without a measurement the figures
        // below are null, so that the values the metrics happen to hold are not taken for results.
        const bool measured = match.measured;
        // The true axis has a length even when nothing was matched to it, so this one falls back
        // on the length kept with the match.
        element["lengthTrueAxis"] = value(measured ? m.lengthTrueAxis : match.trueAxisLength);
        element["lengthDetectedAxis"] = measured ? value(m.lengthDetectedAxis) : json(nullptr);
        element["twoWayDistance"] = measured ? value(m.twoWayDistance) : json(nullptr);
        element["crossDisplacement"] = measured ? value(m.crossDisplacement) : json(nullptr);
        element["lengthDisplacement"] = measured ? value(m.lengthDisplacement) : json(nullptr);
        element["lengthErrorProportion"] = measured ? value(m.lengthErrorProportion) : json(nullptr);
        element["angle"] = measured ? value(match.measurement.angle) : json(nullptr);
        // The trace is dereferenced only for a measured match, the same condition under which
        // summarizeElements relies on it. The count belongs to the detection, so it is looked up
        // by the trace's index and not by the element's.
        element["falsePositives"] =
            measured ? json(matches.specificity.falsePositives[static_cast<std::size_t>(*match.trace)])
                     : json(nullptr);
        elements.push_back(element);
    }
    document["elements"] = elements;

    json traces = json::array();
    for (std::size_t t = 0; t < summary.traces.size(); ++t) {
        const TraceSummary& trace = summary.traces[t];
        // "keptFor" holds element numbers, counted from 1. They need not ascend, because
        // keepFarParts appends the elements of bent helices after the direct matches are listed.
        json entry = {{"position", t + 1}, {"length", value(trace.length)}, {"keptFor", trace.keptFor}};
        // The summary and the detections run in parallel, as summarizeRun makes one trace summary
        // per detection. The test keeps a longer summary from reading past the detections; such a
        // trace would get its position, length and "keptFor" without the detection's own keys.
        if (t < result.detections.size()) {
            const Detection& detection = result.detections[t];
            entry["number"] = detection.number;
            // Its class is its input's, whatever its file is named.
            entry["kind"] = detection.source == DetectionSource::Sticks ? "strand" : "helix";
            entry["source"] = detection.source == DetectionSource::Sticks ? "sticks" : "helices";
            entry["name"] = detection.name;
            // No file when another trace's points took it.
            entry["file"] = detection.file ? json(*detection.file) : json(nullptr);
            if (detection.mapLabel)
                entry["mapLabel"] = *detection.mapLabel;
        }
        // The number of the short helix the trace lies on. summarizeRun looks for one only for a
        // helix trace kept for no element, so a trace with this key has an empty "keptFor" and is
        // not counted as false.
        if (trace.onShortElement)
            entry["onShortElement"] = *trace.onShortElement;
        traces.push_back(entry);
    }
    document["traces"] = traces;

    // The totals over both classes equal the sums of the class figures: 2 false helix traces and 1
    // false strand trace give a count of 3.
    document["summary"] = {
        {"helix", classSummary(summary.helix)},
        {"strand", classSummary(summary.strand)},
        {"falseTraces", {{"count", summary.falseTraces}, {"totalLength", value(summary.falseTraceLength)}}},
        {"helixSpecificityPercent", value(summary.helixSpecificityPercent)},
        {"tracesOnShortElements", summary.tracesOnShortElements},
    };
    // Map and model figures are left out entirely when the run has none, so a reader must test for
    // the keys.
    if (result.mapMetrics) {
        document["mapMetrics"] = mapFigures(*result.mapMetrics);
        // The key's earlier name, kept for one release.
        document["map_metrics"] = document["mapMetrics"];
    }
    if (result.modelMetrics)
        document["modelMetrics"] = modelFigures(*result.modelMetrics);
    const MatchRules& rules = inputs.matchRules;
    // Records the limits next to the results they shaped. The residue distance is the same
    // constant NearTraces tests against; the gate, the limits and the one-to-one rule come from
    // this run's inputs. A null "maxAngle" means that no angle limit was set.
    document["thresholds"] = {
        {"residueDistance", kResidueDistance},
        {"step", kStepSize},
        {"centreGate", rules.centreGate},
        {"lateralLimit", rules.lateralLimit},
        {"maxAngle", rules.maxAngle ? json(*rules.maxAngle) : json(nullptr)},
        {"oneToOne", rules.oneToOne},
    };
    return document;
}

// Indents by two spaces and leaves non-ASCII characters as UTF-8 instead of escaping them. With
// the library's default error handler, dump would throw on a byte that is not valid UTF-8.
std::string resultJson(const RunResult& result)
{
    const json document = resultDocument(result);
    // Paths and names are bytes as the system gave them: a byte that is not
    // UTF-8 (a folder named in Latin-1, say) is written as U+FFFD.
    return document.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

bool writeResultJson(const RunResult& result, const std::string& path, std::ostream& err)
{
    // The text is complete before the file is touched, and it is kept in a variable because the
    // write gets only a pointer and a size into it.
    const std::string text = resultJson(result);
    if (writeFileAtomically(path, {{text.data(), text.size()}}))
        return true;
    err << "Error: cannot write JSON " << path << std::endl;
    return false;
}

} // namespace sseval
