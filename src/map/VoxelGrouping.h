// Voxel grouping: splits the voxels of a map that stand above a density
// threshold into 26-connected groups, one group per detected element, and
// cuts the group at the first bent true helix in two.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <vector>

#include "geometry/Axis.h"
#include "map/MRC.h"

// Voxels waiting to be expanded while one group grows. The slots are reused
// from group to group; -1 marks an empty slot.
struct GrowQueue {
    std::vector<std::int64_t> slots;
    std::size_t count = 0; // entries put in for the current group
};

// The groups of one grouping run, with the threshold they were made at.
struct VoxelGroups {
    std::vector<int> voxelLabel; // group of each voxel (linear index), -1 for none
    std::vector<int> groupSize;  // number of voxels labelled with each group
    int groupCount = 0;          // groups are numbered 0 .. groupCount - 1
    double densityThreshold = 0.5; // a voxel takes part when its value is strictly greater
};

// The midpoint between min(1, least positive value) and max(0, greatest
// positive value); 0.5 when no value is above 0. When every positive value
// is the same (a binary mask), half of that value, so the mask takes part.
// Values that are not finite are left out.
double computeDensityThreshold(const MRC& map);

// Appends to the queue, in the fixed neighbour order, every neighbour of
// voxel i inside the grid whose inGroup flag is clear and whose value is
// strictly above densityThreshold, flagging each. inGroup holds one flag per
// voxel. Returns the number appended.
int addNeighbours(const MRC& map, std::size_t i, std::vector<std::uint8_t>& inGroup,
                  GrowQueue& queue, double densityThreshold);

// Expands the queued voxels breadth first until no entry is left. An empty or
// invalid slot met on the way prints "WWWWWWWWWRRRRRRRRRRONG" (no line end)
// and stops the growth. Returns the queue count when growth stops.
std::size_t growGroup(const MRC& map, std::vector<std::uint8_t>& inGroup, GrowQueue& queue,
                      double densityThreshold, std::ostream& out);

// Groups the voxels above the density threshold, numbering the groups in
// the order of their lowest voxel index; a voxel with no neighbour above the
// threshold belongs to no group. When anyBentHelix is set, the group nearest
// the start of the first bent helix is cut between the ends of its two parts
// (bentHelixParts[0] and [1]) into itself and a new group, which is counted
// even when it stays empty.
VoxelGroups groupVoxels(const MRC& map, bool anyBentHelix, const std::vector<Axis>& bentHelixAxes,
                        const std::vector<Axis>& bentHelixParts, std::ostream& out);
