// The tidy per-element table: read back by Python's csv module, as
// pandas.read_csv would read it, against the JSON result of the same run of
// the bundled 3HSY map example; its fields on a small run built by hand,
// quoting included; and a file that cannot be written.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ResultFixtures.h"
#include "TestSupport.h"
#include "common/CsvCell.h"
#include "sseval/Evaluate.h"
#include "sseval/Outputs.h"

using namespace sseval;

using namespace testing_support;

namespace {

// Runs a Python script written into tmp with the given arguments; its exit
// status is 0 when it passed. What it printed goes to message.
int runPython(const TempDir& tmp, const std::string& script, const std::vector<std::string>& args,
              std::string& message)
{
    writeText(tmp.path("script.py"), script);
    std::string command = "python3 '" + tmp.path("script.py") + "'";
    for (const std::string& arg : args)
        command += " '" + arg + "'";
    command += " > '" + tmp.path("python.log") + "' 2>&1";
    const int status = std::system(command.c_str());
    message = readText(tmp.path("python.log"));
    return status;
}

// Each field of each row as Python's csv reader reads the file: one line per
// row, each field hex-encoded ("-" for an empty one), so that no quoting
// rule of ours is needed to read them back.
const char* const kFieldsScript = R"(import csv, sys
with open(sys.argv[1], newline='') as f, open(sys.argv[2], 'w') as out:
    for row in csv.reader(f, strict=True):
        out.write(' '.join(field.encode().hex() or '-' for field in row) + '\n')
)";

std::vector<std::vector<std::string>> readBack(const TempDir& tmp, const std::string& table)
{
    writeText(tmp.path("table.csv"), table);
    std::string message;
    EXPECT_EQ(runPython(tmp, kFieldsScript, {tmp.path("table.csv"), tmp.path("fields.txt")}, message), 0) << message;
    std::vector<std::vector<std::string>> rows;
    for (const std::string& line : splitLines(readText(tmp.path("fields.txt")))) {
        std::vector<std::string> row;
        std::istringstream words(line);
        std::string hex;
        while (words >> hex) {
            std::string field;
            for (std::size_t i = 0; hex != "-" && i + 1 < hex.size(); i += 2)
                field += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
            row.push_back(field);
        }
        rows.push_back(row);
    }
    return rows;
}

// Two true elements and three detections: element 1 (a helix whose first
// residue has an insertion code) reported with detection 2; element 2 (a
// strand) without one, though the matching had looked at detection 3;
// detections 1 (a detected helix named as a sheet) and 3 (a stick, without
// a file of its own) kept for none.
RunResult smallRun()
{
    RunResult r;
    TrueElement helix = trueElement(ElementKind::Helix, rod(0, 0, 0, 10));
    helix.chain = "A";
    helix.firstResidue = 37;
    helix.firstICode = 'A';
    helix.lastResidue = 45;
    TrueElement strand = trueElement(ElementKind::Strand, rod(5, 0, 0, 4.5));
    strand.chain = "B";
    strand.firstResidue = 3;
    strand.lastResidue = 7;
    r.elements = {helix, strand};
    r.detections = {detection(rod(9, 9, 0, 8.5), 4, true, "out/traceSheet4.pdb"),
                    detection(rod(0, 1, 0, 11.25), 7, false, "out/traceHelix7.pdb"),
                    detection(rod(5, 1, 0, 6), 2, false, "", DetectionSource::Sticks)};
    r.detections[2].name = "stickTrace2";

    ElementMatch matched;
    matched.trace = 1;
    matched.measured = true;
    matched.measurement.metrics = {10.0, 11.25, 9.0, 0.5, 0.25, 1.5, 0.125};
    matched.measurement.angle = 12.34567;
    ElementMatch unmatched;
    unmatched.trace = 2;
    unmatched.measured = false;
    unmatched.trueAxisLength = 4.5;
    unmatched.measurement.metrics = {4.5, 6.0, 4.0, 2.0, 3.0, 1.0, 0.5};
    unmatched.measurement.angle = 30.0;
    r.matching.elements = {matched, unmatched};
    r.matching.specificity.falsePositives = {3, 0, 2};
    r.summary.traces = {{8.5, {}, std::nullopt}, {11.25, {1}, std::nullopt}, {6.0, {}, std::nullopt}};
    return r;
}

const std::string kHeader =
    "row,element,chain,kind,first_residue,last_residue,true_length,trace,trace_name,trace_source,trace_file,"
    "detected_length,two_way_distance,lateral,longitudinal,length_error_proportion,angle,false_positives";

// Python reads the table and the JSON result written for the same run and
// compares them column by column: the header, one row per element then one
// per false trace, 18 fields in each, and every value the JSON also holds.
const char* const kAgreementScript = R"(import csv, json, sys
HEADER = ('row,element,chain,kind,first_residue,last_residue,true_length,trace,trace_name,trace_source,'
          'trace_file,detected_length,two_way_distance,lateral,longitudinal,length_error_proportion,angle,'
          'false_positives').split(',')
with open(sys.argv[1], newline='') as f:
    rows = list(csv.reader(f, strict=True))
with open(sys.argv[2]) as f:
    doc = json.load(f)
problems = []
def check(ok, what):
    if not ok:
        problems.append(what)
def near(field, value):
    return field == '' if value is None else field != '' and abs(float(field) - value) <= 5.1e-5
def plain(value):
    return '' if value is None else str(value)
check(rows[0] == HEADER, 'header %r' % rows[0])
for n, row in enumerate(rows):
    check(len(row) == 18, 'row %d has %d fields' % (n, len(row)))
body = [dict(zip(HEADER, row)) for row in rows[1:]]
elements, traces = doc['elements'], doc['traces']
false = [t for t in traces if not t['keptFor']]
check(len(body) == len(elements) + len(false), '%d rows' % len(body))
check(any(e['trace'] is None for e in elements) and false, 'the run has no element without a trace or no false trace')
def same_trace(d, t, n):
    check(d['trace'] == str(t['position']) and d['trace_name'] == t['name'] and d['trace_source'] == t['source']
          and d['trace_file'] == plain(t['file']), 'trace of row %d' % n)
for n, (d, e) in enumerate(zip(body, elements), 1):
    check(d['row'] == 'element' and d['element'] == str(e['number']) and d['kind'] == e['kind'], 'row %d' % n)
    check('%s:%s-%s' % (d['chain'], d['first_residue'], d['last_residue']) == e['residues'], 'residues of row %d' % n)
    check(d['trace'] == plain(e['trace']), 'trace of row %d' % n)
    for column, key in [('true_length', 'lengthTrueAxis'), ('detected_length', 'lengthDetectedAxis'),
                        ('two_way_distance', 'twoWayDistance'), ('lateral', 'crossDisplacement'),
                        ('longitudinal', 'lengthDisplacement'), ('length_error_proportion', 'lengthErrorProportion'),
                        ('angle', 'angle')]:
        check(near(d[column], e[key]), '%s of row %d: %r against %r' % (column, n, d[column], e[key]))
    check(d['false_positives'] == plain(e['falsePositives']), 'false positives of row %d' % n)
    if e['trace'] is not None:
        same_trace(d, traces[e['trace'] - 1], n)
for n, (d, t) in enumerate(zip(body[len(elements):], false), len(elements) + 1):
    short = t.get('onShortElement')
    check(d['row'] == ('on_short_element' if short else 'false_trace') and d['kind'] == t['kind']
          and near(d['detected_length'], t['length']), 'false trace row %d' % n)
    same_trace(d, t, n)
    if short:
        e = elements[short - 1]
        check(d['element'] == str(short) and '%s:%s-%s' % (d['chain'], d['first_residue'], d['last_residue'])
              == e['residues'], 'short element of row %d' % n)
    check(all(d[c] == '' for c in ([] if short else ['element', 'chain', 'first_residue', 'last_residue']) + ['true_length',
                                   'two_way_distance', 'lateral', 'longitudinal', 'length_error_proportion',
                                   'angle']), 'empty columns of row %d' % n)
print('\n'.join(problems))
sys.exit(1 if problems else 0)
)";

} // namespace

TEST(TidyTable, The3hsyMapExampleReadsBackAsItsJsonResult)
{
    const std::string example = std::string(SSEVAL_EXAMPLES_DIR) + "/3hsy/";
    EvaluationInputs inputs;
    inputs.trueStructure = example + "3hsy";
    inputs.detectedHelices = example + "helix1";
    inputs.detectedSticks = example + "sticks";
    const RunResult result = evaluate(std::move(inputs));

    const TempDir tmp;
    std::ostringstream err;
    ASSERT_TRUE(writeTidyTable(result, tmp.path("table.csv"), err));
    ASSERT_TRUE(writeResultJson(result, tmp.path("result.json"), err));
    EXPECT_EQ(readText(tmp.path("table.csv")), tidyTable(result));
    std::string message;
    EXPECT_EQ(runPython(tmp, kAgreementScript, {tmp.path("table.csv"), tmp.path("result.json")}, message), 0)
        << message;
}

TEST(TidyTable, FieldsOfASmallRun)
{
    RunResult r = smallRun();
    // Undefined figures of a measured element: no overlap, no length ratio.
    r.matching.elements[0].measurement.metrics.crossDisplacement = std::numeric_limits<double>::quiet_NaN();
    r.matching.elements[0].measurement.metrics.lengthErrorProportion = std::numeric_limits<double>::infinity();
    EXPECT_EQ(tidyTable(r), kHeader + "\n"
                                      "element,1,A,helix,37A,45,10.0000,2,traceHelix7,helices,out/traceHelix7.pdb,"
                                      "11.2500,0.5000,,1.5000,,12.3457,0\n"
                                      "element,2,B,strand,3,7,4.5000,,,,,,,,,,,\n"
                                      "false_trace,,,helix,,,,1,traceSheet4,helices,out/traceSheet4.pdb,8.5000,,,,,,3\n"
                                      "false_trace,,,strand,,,,3,stickTrace2,sticks,,6.0000,,,,,,2\n");
}

TEST(TidyTable, TextWithSeparatorsQuotesAndLineEndsReadsBackWhole)
{
    RunResult r = smallRun();
    const std::string file = "maps/run,1 \"best\"\r\nfinal/traceHelix7.pdb";
    r.detections[1].file = file;
    r.detections[1].name = "trace\"7\"";
    r.elements[0].chain = "A,B";
    const TempDir tmp;
    const std::vector<std::vector<std::string>> rows = readBack(tmp, tidyTable(r));
    ASSERT_EQ(rows.size(), 5u);
    for (const std::vector<std::string>& row : rows)
        EXPECT_EQ(row.size(), 18u);
    EXPECT_EQ(rows[1][2], "A,B");
    EXPECT_EQ(rows[1][8], "trace\"7\"");
    EXPECT_EQ(rows[1][10], file);
    EXPECT_EQ(rows[1][11], "11.2500");
}

TEST(TidyTable, AFileThatCannotBeWrittenIsReported)
{
    const TempDir tmp;
    const std::string path = tmp.path("missing/table.csv");
    std::ostringstream err;
    EXPECT_FALSE(writeTidyTable(smallRun(), path, err));
    EXPECT_EQ(err.str(), "Error: cannot write table " + path + "\n");
    EXPECT_FALSE(exists(path));
}

// Text a spreadsheet would run as a formula is written after an apostrophe;
// numbers, negative ones too, stay numbers.
TEST(TidyTable, TextThatWouldReadAsAFormulaIsMarkedAsText)
{
    const struct {
        std::string text, cell;
    } cases[] = {
        {"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
        {"+cmd", "'+cmd"},
        {"-2+3", "'-2+3"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tA", "'\tA"},
        {"-1.5", "-1.5"},
        {"+7", "+7"},
        {"A:16-30", "A:16-30"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(csvTextCell(c.text), c.cell) << c.text;

    RunResult r = smallRun();
    r.elements[0].chain = "=1+2";
    r.detections[1].name = "-trace";
    const TempDir tmp;
    const std::vector<std::vector<std::string>> rows = readBack(tmp, tidyTable(r));
    EXPECT_EQ(rows[1][2], "'=1+2");
    EXPECT_EQ(rows[1][8], "'-trace");
}
