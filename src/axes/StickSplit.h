// Detected sticks given as one PDB-form point file of several sticks or
// sheets: whether its points form one chain, and how it is cut into sheets
// at the gaps between its points, with the progress trace the cutting shows.
#pragma once

#include <string>
#include <vector>

#include "sseval/Coordinate.h"

namespace sseval {

// Two consecutive points farther apart than this (angstrom) lie in different runs.
constexpr double kStickGap = 1.5;

// True unless two consecutive points among all but the last lie more than
// kStickGap apart.
bool isOneChain(const std::vector<Coordinate>& points);

// The lengths of the runs of points: a run is a maximal sequence of
// consecutive points each at most kStickGap from the one before.
std::vector<int> runLengths(const std::vector<Coordinate>& points);

struct StickSplit {
    // The sheets in order, as their files hold them: a new sheet starts at
    // each gap of more than kStickGap once the current sheet holds two points
    // or more.
    std::vector<std::vector<Coordinate>> sheets;
    // Per point: whether it starts a sheet after the first.
    std::vector<char> startsSheet;
};

StickSplit splitSticks(const std::vector<Coordinate>& points);

// The progress trace of the cutting, lines "next limit i" (a line for each
// point written into a sheet after its first, while the first run holds 20
// points or fewer), from the run lengths and the sheet starts alone.
std::string splitTrace(const std::vector<int>& runLength, const std::vector<char>& startsSheet);

} // namespace sseval
