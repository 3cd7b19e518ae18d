// The tidy per-element table: one CSV row per true element with the figures
// of the trace it is reported with, then one row per trace kept for no
// element. Every value comes from where the JSON result takes it, so that
// the two agree; a value that is undefined is an empty field, which
// pandas.read_csv reads as NaN.
#include "sseval/Outputs.h"

#include <cmath>
#include <cstddef>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "common/AtomicFile.h"
#include "common/CsvCell.h"

namespace sseval {

namespace {

const char* const kHeader = "row,element,chain,kind,first_residue,last_residue,true_length,trace,trace_name,"
                            "trace_source,trace_file,detected_length,two_way_distance,lateral,longitudinal,"
                            "length_error_proportion,angle,false_positives";

enum Column {
    RowKind, ElementNumber, Chain, Kind, FirstResidue, LastResidue, TrueLength, Trace, TraceName, TraceSource,
    TraceFile, DetectedLength, TwoWayDistance, Lateral, Longitudinal, LengthErrorProportion, Angle, FalsePositives,
    ColumnCount
};

// Fixed with 4 decimals whatever the process's locale; empty when not a
// finite number. A value that rounds to zero is written without a sign.
std::string number(double v)
{
    if (!std::isfinite(v))
        return std::string();
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.setf(std::ios::fixed);
    out.precision(4);
    out << v;
    std::string text = out.str();
    if (text == "-0.0000")
        text.erase(0, 1);
    return text;
}

// A text field, quoted only when it holds a separator, a quote or a line
// end, and never read as a formula.
std::string text(const std::string& value)
{
    return csvTextCell(value);
}

// An author residue number with its insertion code, when it has one.
std::string residue(int number, char iCode)
{
    return std::to_string(number) + (iCode == ' ' || iCode == '\0' ? std::string() : std::string(1, iCode));
}

const char* kindName(ElementKind kind)
{
    return kind == ElementKind::Strand ? "strand" : "helix";
}

// The trace columns of detection t: its position from 1, name, input, file
// and the residues close to it.
void traceFields(const RunResult& result, std::size_t t, std::vector<std::string>& fields)
{
    fields[Trace] = std::to_string(t + 1);
    if (t < result.detections.size()) {
        const Detection& detection = result.detections[t];
        fields[TraceName] = text(detection.name);
        fields[TraceSource] = detection.source == DetectionSource::Sticks ? "sticks" : "helices";
        fields[TraceFile] = text(detection.file.value_or(""));
    }
    const std::vector<int>& falsePositives = result.matching.specificity.falsePositives;
    if (t < falsePositives.size())
        fields[FalsePositives] = std::to_string(falsePositives[t]);
}

void writeRow(std::ostringstream& out, const std::vector<std::string>& fields)
{
    for (std::size_t c = 0; c < fields.size(); ++c)
        out << (c ? "," : "") << fields[c];
    out << '\n';
}

} // namespace

std::string tidyTable(const RunResult& result)
{
    std::ostringstream out;
    // A convention named for the map figures heads the table as a comment
    // (pandas.read_csv(..., comment="#") passes it over).
    if (result.mapMetrics && result.mapMetrics->convention)
        out << "# map figures' convention: " << result.mapMetrics->convention->description() << '\n';
    out << kHeader << '\n';
    const ElementMatch unmatched;
    for (std::size_t i = 0; i < result.elements.size(); ++i) {
        const TrueElement& element = result.elements[i];
        const ElementMatch& match = i < result.matching.elements.size() ? result.matching.elements[i] : unmatched;
        std::vector<std::string> fields(ColumnCount);
        fields[RowKind] = "element";
        fields[ElementNumber] = std::to_string(i + 1);
        fields[Chain] = text(element.chain);
        fields[Kind] = kindName(element.kind);
        fields[FirstResidue] = residue(element.firstResidue, element.firstICode);
        fields[LastResidue] = residue(element.lastResidue, element.lastICode);
        const AxisPairMetrics& m = match.measurement.metrics;
        // Without a trace the report gives the true axis's length alone.
        fields[TrueLength] = number(match.measured ? m.lengthTrueAxis : match.trueAxisLength);
        if (match.measured && match.trace && *match.trace >= 0) {
            traceFields(result, static_cast<std::size_t>(*match.trace), fields);
            fields[DetectedLength] = number(m.lengthDetectedAxis);
            fields[TwoWayDistance] = number(m.twoWayDistance);
            fields[Lateral] = number(m.crossDisplacement);
            fields[Longitudinal] = number(m.lengthDisplacement);
            fields[LengthErrorProportion] = number(m.lengthErrorProportion);
            fields[Angle] = number(match.measurement.angle);
        }
        writeRow(out, fields);
    }
    // The traces kept for no element, with their own lengths: the false
    // traces the summary counts, and those on a helix too short for an axis.
    const std::vector<TraceSummary>& traces = result.summary.traces;
    for (std::size_t t = 0; t < traces.size(); ++t) {
        if (!traces[t].keptFor.empty())
            continue;
        std::vector<std::string> fields(ColumnCount);
        // One lying on a helix too short for an axis names that helix.
        const std::optional<int> element = traces[t].onShortElement;
        fields[RowKind] = element ? "on_short_element" : "false_trace";
        if (element && *element >= 1 && static_cast<std::size_t>(*element) <= result.elements.size()) {
            const TrueElement& on = result.elements[static_cast<std::size_t>(*element) - 1];
            fields[ElementNumber] = std::to_string(*element);
            fields[Chain] = text(on.chain);
            fields[FirstResidue] = residue(on.firstResidue, on.firstICode);
            fields[LastResidue] = residue(on.lastResidue, on.lastICode);
        }
        // Its class is its input's, whatever its file is named.
        if (t < result.detections.size())
            fields[Kind] = result.detections[t].source == DetectionSource::Sticks ? "strand" : "helix";
        traceFields(result, t, fields);
        fields[DetectedLength] = number(traces[t].length);
        writeRow(out, fields);
    }
    return out.str();
}

bool writeTidyTable(const RunResult& result, const std::string& path, std::ostream& err)
{
    const std::string table = tidyTable(result);
    if (writeFileAtomically(path, {{table.data(), table.size()}}))
        return true;
    err << "Error: cannot write table " << path << std::endl;
    return false;
}

} // namespace sseval
