// Splitting voxel groups by their shape: touching elements come apart where
// the group narrows, whatever the values inside it (a binary mask, or a
// probability map whose elements share a plateau at 1), and pieces that
// line up into one rod are put together again.
#pragma once

#include <cstddef>
#include <optional>

#include "map/VoxelGrouping.h"
#include "sseval/MRC.h"

namespace sseval {

struct ShapeSplitRule {
    // Two basins of the distance to the group's surface stay apart when the
    // lower one's peak stands above the neck between them by at least this
    // share of its own depth.
    double persistence = 0.2;
    // A piece of less volume than this (cubic angstrom) is no element: it
    // joins the neighbour it touches most deeply.
    double minimumVolume = 400.0;
    // A group flooded into basins of less than this volume on average
    // (cubic angstrom) is noise, not touching elements: it is kept whole.
    double noiseVolume = 200.0;
    // A group with fewer of its voxels in its core (the six face neighbours
    // the group's) than this share is kept whole: noise, or a film a voxel
    // thin.
    double leastCoreShare = 0.05;
    // Two touching pieces join as one element when one is a rod (the
    // largest variance of its voxel positions at least `rodElongation` times
    // the next) and the other at least `partElongation` times, each lies
    // along the line between their centres (cosine at least
    // `inLineCosine`), and their neck is at least `inLineNeck` of the
    // shallower one's peak depth.
    double rodElongation = 2.0;
    double partElongation = 1.5;
    double inLineCosine = 0.75;
    double inLineNeck = 0.7;
    // A piece wider across than `wideRatio` times the group's typical rod
    // (the median spread of its first rods in their second direction) is
    // flooded again at `widePersistence` times the persistence, in up to
    // `wideRounds` rounds, each at that share of the last.
    double wideRatio = 1.3;
    double widePersistence = 0.5;
    int wideRounds = 2;
    // Voxels coarser than this (angstrom) are split on a grid as many times
    // finer as it takes, its cells inside where the interpolated values
    // reach the boundary level; not when that grid would pass
    // `mostFineCells` for one group.
    double finestSpacing = 1.0;
    std::size_t mostFineCells = std::size_t(1) << 23;
};

// The groups with every group cut at its necks into rods, numbered again in
// the order of their lowest voxel index, each one's voxels in linear-index
// order; the threshold is kept.
//
// Each group is measured on its own: the Euclidean distance from every voxel
// to the nearest voxel outside the group (in angstrom, the voxel's three
// sizes as they are), flooded from its deepest voxels outwards as a
// watershed whose basins meet at the group's necks. Basins whose neck is
// shallow join; then pieces too small for an element join a neighbour, and
// rods in line that meet at a deep neck join. A group that fills less than a
// 64th of its bounding box (a sparse tangle, thin everywhere) is kept whole.
//
// On voxels coarser than the rule's finest spacing, the group is measured on
// a finer grid laid over it, whose cells are inside where the map's values,
// interpolated, reach boundaryLevel (on the prepared values; the groups'
// threshold when none is given): halfway up for a mask, whose threshold is
// its upper value.
VoxelGroups splitByShape(const MRC& map, const VoxelGroups& groups, const ShapeSplitRule& rule = ShapeSplitRule(),
                         std::optional<double> boundaryLevel = std::nullopt);

// The squared Euclidean distance from every cell of a box (nx x ny x nz,
// x fastest) to the nearest cell that is not inside, in squared angstrom for
// cells of the given sizes; 0 for the cells outside. Cells beyond the box
// count as outside. Linear in the cells (the lower envelope of parabolas
// along each axis in turn).
void squaredDistanceToOutside(const std::vector<unsigned char>& inside, const int size[3], const double spacing[3],
                              std::vector<float>& squared);

} // namespace sseval
