// The HTML report of a run: one self-contained file (inline CSS, SVG and a
// little JavaScript for sorting, nothing fetched) with the inputs, the
// summary, the element table coloured by lateral error, two overview
// projections of every true axis and detection onto the structure's
// principal planes, and one small picture per matched element in its own
// plane.
#pragma once

#include <ostream>
#include <string>

#include "sseval/Result.h"

// The document.
std::string htmlReport(const RunResult& result);

// Writes the document to path, whole or not at all; false, with "Error:
// cannot write HTML <path>" on err, when it cannot be written.
bool writeHtmlReport(const RunResult& result, const std::string& path, std::ostream& err);
