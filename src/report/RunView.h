// A finished run as the report writers see it: the true structure and its
// axes, the traced axes with their files, what the matching found and the
// summary figures. Read only, for the length of one writer's call.
#pragma once

#include <vector>

#include "axes/TracedAxes.h"
#include "compare/Matching.h"
#include "geometry/Axis.h"
#include "protein/Protein.h"
#include "report/JsonResult.h"
#include "report/RunSummary.h"

struct RunView {
    const Protein& trueProtein;
    const std::vector<Axis>& trueAxes; // as matched: helices first, then strands
    // A bent helix is matched by its part before the first bend; its whole
    // axis is what the pictures show of the structure.
    const std::vector<int>& bentHelixIndices;
    const std::vector<Axis>& bentHelixAxes;
    const std::vector<char>& tooShortForAxis;
    int nHelix;
    const std::vector<Axis>& tracedAxes;
    const std::vector<TracedAxisFile>& tracedFiles;
    const MatchResult& matches;
    const RunSummary& summary;
    const RunInputs& inputs;
};

// The whole axis of true element i: the one matched, or for a bent helix
// the whole of it.
const Axis& wholeTrueAxis(const RunView& run, std::size_t i);

// How an axis is drawn.
enum class AxisRole {
    MatchedTrue, // a true axis reported with a trace
    MissedTrue,  // a true axis without one
    KeptTrace,   // a traced axis kept for some element
    FalseTrace,  // a traced axis kept for none
};

// Every few points of an axis (about one per angstrom at the run's step),
// counted from either end, so the same points whichever way it runs.
std::vector<Coordinate> thinned(const Axis& axis);
