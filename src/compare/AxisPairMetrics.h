// The comparison of one detection's axis with one true axis: closest pair,
// overlap, arc-position pairing and the seven numbers of a report row, with
// every step its account shows (Comparison, in the result model).
#pragma once

#include "sseval/Axis.h"
#include "sseval/Result.h"

namespace sseval {

// Compares the true axis p with the detected axis q (both resampled at
// stepSize, q already running the same way as p). An axis without points
// gives a comparison that is not measurable, every figure NaN.
Comparison compareAxes(const Axis& p, const Axis& q, double stepSize);

} // namespace sseval
