// The HTML report of a run: one self-contained file (inline CSS, SVG and a
// little JavaScript for sorting, nothing fetched) with the inputs, the
// summary, the element table coloured by lateral error, two overview
// projections of every true and traced axis onto the structure's principal
// planes, and one small picture per matched element in its own plane.
#pragma once

#include <ostream>
#include <string>

#include "report/RunView.h"

// The document.
std::string htmlReport(const RunView& run);

// Writes the document to path, whole or not at all; false, with "Error:
// cannot write HTML <path>" on err, when it cannot be written.
bool writeHtmlReport(const RunView& run, const std::string& path, std::ostream& err);
