// A text cell of the CSV files the tool writes: quoted only when it holds a
// separator, a quote or a line end, and kept from being read as a formula.
#pragma once

#include <string>

namespace sseval {

// The cell of a text. A text a spreadsheet would take for a formula - one
// starting with '=', '+', '-', '@', a tab or a carriage return, that is not
// a number - is written after an apostrophe, as spreadsheets themselves
// mark text ("'=1+2"); a number such as -1.5 stays a number.
std::string csvTextCell(const std::string& text);

} // namespace sseval
