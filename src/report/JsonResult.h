// The whole result of a run as one JSON document: the inputs, every true
// element with its report values, every traced axis, the summary figures and
// the thresholds they were made with.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "axes/TracedAxes.h"
#include "compare/Matching.h"
#include "report/RunSummary.h"

// What the four arguments turned out to be.
struct RunInputs {
    std::string trueStructure, detectedHelices, detectedSticks, report; // as given
    std::string helixKind; // "map", "point-file series" or "empty"
    std::string stickKind; // "stick series", "split stick file" or "empty"
    std::string trueStructureKind = "pdb"; // "pdb", "pdb.gz", "mmcif" or "mmcif.gz"
    std::string trueStructurePath;         // the file read
};

// The document, indented; numbers at full precision, null where a value is
// undefined (never NaN).
std::string resultJson(const RunSummary& summary, const RunInputs& inputs, const MatchResult& matches,
                       const std::vector<TracedAxisFile>& tracedFiles);

// Writes text to path whole or not at all; false, with "Error: cannot write
// JSON <path>" on err, when it cannot be written.
bool writeResultJson(const std::string& text, const std::string& path, std::ostream& err);
