// The summary block printed after a run with --summary: the summary figures
// of the run's result as a fixed-width table, "N/A" where a ratio is
// undefined.
#pragma once

#include <ostream>

#include "sseval/Result.h"

void printSummary(const RunResult& result, std::ostream& out);
