// Writing a run's outputs from its result: the axis files, the console
// account, the comparison report, the summary, the JSON result, the HTML
// report and the ChimeraX scene. Each writer reads the result only; the
// command line calls them in this order after evaluate.
#pragma once

#include <ostream>
#include <string>

#include "sseval/Result.h"
#include "sseval/Summary.h"

namespace sseval {

// The axis files under the base folder's output folder, in the order a run
// makes them: the sheet files a stick file was cut into, one file per true
// axis (and the two parts of a bent helix), one per detection. A true-axis
// or detection file that cannot be written is warned about on err and the
// rest go on. A sheet file that cannot be written, or one left by an earlier
// run (numbered beyond the last) that cannot be removed, throws a Failure:
// the folder would hold sheets that are not this run's.
void writeAxisFiles(const RunResult& result, std::ostream& err);

// The account of one comparison on err: "Reversed this helix." when the
// detection was turned round for it, then each step.
void writeComparisonAccount(const Comparison& comparison, std::ostream& err);

// The matching's account, as the matching went: every comparison on err,
// from "Beginning matching." on, and each element left without a detection
// on out ("There is no trace detected for true Helix/Sheet N").
void writeMatchingAccount(const RunResult& result, std::ostream& out, std::ostream& err);

// The per-element account: "trueHelix #1 --> traceHelix7" and the lateral
// and longitudinal discrepancy of each true element on out, the account of
// its measurement on err.
void writeElementAccount(const RunResult& result, std::ostream& out, std::ostream& err);

// The comparison report: its header, the helix specificity and one row per
// true element.
std::string reportText(const RunResult& result);

// The summary figures of a run, from its structure, elements, detections
// and matching (what evaluate leaves in result.summary).
RunSummary summarizeRun(const RunResult& result);

// The summary block (--summary) on out: the result's summary figures as a
// fixed-width table, "N/A" where a ratio is undefined.
void printSummary(const RunResult& result, std::ostream& out);

// The whole result as one indented JSON document (--json): the inputs,
// every true element with its report values, every detection, the summary
// figures and the thresholds; null where a value is undefined (never NaN).
std::string resultJson(const RunResult& result);

// The self-contained HTML report (--html): the inputs, the summary, the
// element table coloured by lateral error, two overview projections of every
// axis onto the structure's principal planes and one picture per matched
// element. Nothing is fetched: CSS, SVG and the sorting script are inline.
std::string htmlReport(const RunResult& result);

// The BILD text of the ChimeraX scene: for each drawn axis a ".comment" line
// naming it, its colour, then a cylinder between each pair of consecutive
// points (about one per angstrom, the ends kept) and a sphere at each point.
std::string bildScene(const RunResult& result);

// Each writes its text to path whole or not at all (a temporary file beside
// it, renamed); false, with "Error: cannot write JSON <path>" (HTML,
// ChimeraX scene <path>) on err, when it cannot be written. The ChimeraX
// script (a .cxc file, with its BILD file beside it) opens the structure
// file the run read, the map at its grouping level when the helices were
// one, and the BILD file, by absolute paths; a path that holds a double
// quote or a control character is refused, as it would break a command.
bool writeResultJson(const RunResult& result, const std::string& path, std::ostream& err);
bool writeHtmlReport(const RunResult& result, const std::string& path, std::ostream& err);
bool writeChimeraxScene(const RunResult& result, const std::string& scriptPath, std::ostream& err);

// The tidy per-element table (CSV, one row per true element, then one per false trace), as pandas.read_csv reads it.
std::string tidyTable(const RunResult& result);
// Writes tidyTable to path whole or not at all; false, with "Error: cannot write table <path>" on err, when it cannot.
bool writeTidyTable(const RunResult& result, const std::string& path, std::ostream& err);

} // namespace sseval
