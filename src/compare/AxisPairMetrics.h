// The comparison of one traced axis with one true axis: closest pair,
// overlap, arc-position pairing and the seven numbers of a report row.
#pragma once

#include <ostream>

#include "geometry/Axis.h"

struct AxisPairMetrics {
    double LengthTrueAxis = 0.0;
    double LengthDetectedAxis = 0.0;
    double LengthMatched = 0.0;
    double TwoWayDistance = 0.0;
    double CrossDisplacement = 0.0;
    double LengthDisplacement = 0.0;
    double LengthErrorProportion = 0.0;
};

// Compares the true axis p with the traced axis q (both resampled at
// stepSize, q already running the same way as p) and prints the account of
// the comparison on err. Both axes must have points.
AxisPairMetrics compareAxes(const Axis& p, const Axis& q, double stepSize, std::ostream& err);
