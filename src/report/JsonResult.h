// The whole result of a run as one JSON document: the inputs, every true
// element with its report values, every detection, the summary figures and
// the thresholds they were made with.
#pragma once

#include <ostream>
#include <string>

#include "sseval/Result.h"

// What the JSON and the HTML report call the kind of each input.
const char* helixInputName(HelixInput input);
const char* stickInputName(StickInput input);

// The document, indented; numbers at full precision, null where a value is
// undefined (never NaN).
std::string resultJson(const RunResult& result);

// Writes text to path whole or not at all; false, with "Error: cannot write
// JSON <path>" on err, when it cannot be written.
bool writeResultJson(const std::string& text, const std::string& path, std::ostream& err);
