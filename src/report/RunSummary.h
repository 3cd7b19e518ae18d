// The summary figures of a finished run (see sseval/Summary.h), worked out
// from its result.
#pragma once

#include <vector>

#include "sseval/Result.h"
#include "sseval/Summary.h"

// The mean, median and largest of the values that are numbers.
Statistics statisticsOf(std::vector<double> values);

// The summary of a run, from its true structure, elements, detections and
// matching (the result's summary is left as it is).
RunSummary summarizeRun(const RunResult& result);
