// The stages of a run, in the order the driver calls them. Each works on the
// run state and prints on the two console streams it is given.
#pragma once

#include <functional>
#include <ostream>
#include <string>

#include "driver/RunState.h"

// Detected sticks: decides whether the stick file starts a series or is
// split into sheet files, and sets stickSeries.
void runStickStage(RunState& state, std::ostream& out, std::ostream& err);

// True structure: reads it, builds, writes and lists the true axes.
void runTrueStructureStage(RunState& state, std::ostream& out, std::ostream& err);

// Receives each axis file of the true-structure stage (the axis and its
// path) in the order the stage makes them.
using AxisFileWriter = std::function<void(const Axis& axis, const std::string& path)>;

// The building half of the true-structure stage: the true axes of
// state.trueProtein (already read) into the run state, each axis file handed
// to write as it is made.
void buildTrueAxes(RunState& state, const AxisFileWriter& write, std::ostream& out);

// Detected-helix map, first half: read and prepare the map.
void readHelixMap(RunState& state, std::ostream& out, std::ostream& err);

// Detected-helix map, second half: group the voxels and trace one axis each.
void traceHelixMap(RunState& state, std::ostream& out, std::ostream& err);

// Matching and report; returns the exit status of the run.
int runMatchingStage(RunState& state, std::ostream& out, std::ostream& err);
