// The summary block printed after a run with --summary: the figures of
// RunSummary as a fixed-width table, "N/A" where a ratio is undefined.
#pragma once

#include <ostream>

#include "report/RunSummary.h"

void printSummary(const RunSummary& summary, std::ostream& out);
