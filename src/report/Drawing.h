// What the pictures of a run (the HTML report, the ChimeraX scene) share:
// how an axis is drawn, which points of it, and which way a detection runs.
#pragma once

#include <cstddef>
#include <vector>

#include "sseval/Axis.h"
#include "sseval/Result.h"

namespace sseval {

enum class AxisRole {
    MatchedTrue, // a true axis reported with a trace
    MissedTrue,  // a true axis without one
    KeptTrace,   // a detection kept for some element
    FalseTrace,  // a detection kept for none
};

// Every few points of an axis (about one per angstrom at the run's step),
// counted from either end, so the same points whichever way it runs.
std::vector<Coordinate> thinned(const Axis& axis);

// Detection t's axis running the way the matching left it (turned to run
// with the last true axis it was compared with).
Axis drawnAxis(const RunResult& result, std::size_t t);

} // namespace sseval
