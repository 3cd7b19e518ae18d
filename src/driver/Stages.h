// The stages of a run, in the order the driver calls them. Each works on the
// run state and prints on the two console streams it is given.
#pragma once

#include <ostream>

#include "driver/RunState.h"

// Every true and traced axis of a run is resampled at this step, in angstrom.
constexpr double kStepSize = 0.1;

// Detected sticks: decides whether the stick file starts a series or is
// split into sheet files, and sets stickSeries.
void runStickStage(RunState& state, std::ostream& out, std::ostream& err);

// True structure: reads it, builds, writes and lists the true axes.
void runTrueStructureStage(RunState& state, std::ostream& out, std::ostream& err);

// Detected-helix map, first half: read and prepare the map.
void readHelixMap(RunState& state, std::ostream& out, std::ostream& err);

// Detected-helix map, second half: group the voxels and trace one axis each.
void traceHelixMap(RunState& state, std::ostream& out, std::ostream& err);

// Matching and report; returns the exit status of the run.
int runMatchingStage(RunState& state, std::ostream& out, std::ostream& err);
