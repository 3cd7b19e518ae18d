// The console account of a run and its comparison report, written from the
// run's result: the matching's account (every comparison it made, on the
// error stream, and the elements left without a detection, on standard
// output), the per-element account (the lateral and longitudinal
// discrepancy of each true element on standard output, the account of its
// measurement on the error stream) and the report's text.
#pragma once

#include <ostream>
#include <string>

#include "sseval/Result.h"

// The account of one comparison: "Reversed this helix." when the detection
// was turned round for it, then each step.
void writeComparisonAccount(const Comparison& comparison, std::ostream& err);

// From "Beginning matching." on, as the matching went.
void writeMatchingAccount(const RunResult& result, std::ostream& out, std::ostream& err);

// "trueHelix #1 --> traceHelix7" and its discrepancies, element by element.
void writeElementAccount(const RunResult& result, std::ostream& out, std::ostream& err);

// The comparison report: its header, the helix specificity and one row per
// true element.
std::string reportText(const RunResult& result);
