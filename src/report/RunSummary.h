// Helpers of the summary figures (summarizeRun is in sseval/Outputs.h).
#pragma once

#include <vector>

#include "sseval/Summary.h"

namespace sseval {

// The mean, median and largest of the values that are numbers.
Statistics statisticsOf(std::vector<double> values);

} // namespace sseval
