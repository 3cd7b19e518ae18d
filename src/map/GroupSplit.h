// Splitting voxel groups that hold several touching elements: a watershed of
// each group's own density, flooded from its peaks downwards, whose basins
// stay apart only when the valley between them is deep enough and both hold
// enough volume.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "map/VoxelGrouping.h"
#include "sseval/MRC.h"
#include "sseval/Sink.h"

namespace sseval {

struct SplitRule {
    // Two basins meeting at a saddle stay apart when the lower one's peak
    // stands above the saddle by at least this share of its height above the
    // grouping level; otherwise the lower one joins the higher.
    double persistence = 0.4;
    // A basin of less volume than this (in cubic angstrom) when it meets
    // another joins it, however deep the valley: a bump, not an element.
    double minimumVolume = 60.0;
    // A group of more voxels than `mostVoxels`, or of more volume than
    // `largestVolume` (cubic angstrom: a hundred angstrom cube, some 7,000
    // residues of helix), is no cluster of touching elements a detector
    // draws: it is kept whole, with a warning. Its flood would visit its
    // voxels in the order of their values, minutes for tens of millions.
    std::size_t mostVoxels = 4000000;
    double largestVolume = 1000000.0;
};

// The groups with every group that holds more than one basin by the rule cut
// into its basins. Each voxel goes to the basin of its highest neighbour
// that was flooded before it (the steepest way up), so the cuts run along
// the valleys. The groups are numbered again in the order of their lowest
// voxel index, each one's voxels in linear-index order; the threshold is
// kept. A group beyond the rule's bounds is kept whole, said to sink.
VoxelGroups splitGroups(const MRC& map, const VoxelGroups& groups, Sink& sink,
                        const SplitRule& rule = SplitRule());

// The groups cut into pieces: pieceOf(g) numbers each voxel of group g, in
// its order, with a piece number below the group's size (no numbers: the
// group stays whole). The pieces are
// numbered again in the order of their lowest voxel index, each one's voxels
// in linear-index order; the threshold is kept. Both splits end here.
VoxelGroups groupsOfPieces(const VoxelGroups& groups, const std::function<std::vector<std::int32_t>(int)>& pieceOf);

} // namespace sseval
