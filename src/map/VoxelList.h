// A detector's voxel list made into maps: a text file of one voxel a line
// (whitespace-separated columns: its position, its predicted class, its
// class probabilities; '#' starts a comment), or a PDB file of one
// pseudo-atom a voxel (its residue name the class). The grid is told from
// the positions: on each axis the smallest step between them, which every
// position must be a whole number of steps from the least.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "sseval/MRC.h"

namespace sseval {

// Which column holds what, numbered from 0. A probability column of a
// class makes that class's map a probability map; without one, the labels
// give a class map.
struct VoxelColumns {
    int x = 0, y = 1, z = 2;
    std::optional<int> label = 3;
    std::optional<int> helix, strand, nucleic; // probability columns

    // "x=1,y=2,z=3,label=4,helix=5,strand=6" (columns from 1; label=none
    // for a list without labels). Throws a usage Failure for anything else.
    static VoxelColumns parse(const std::string& text);
};

// The class numbers named labels take (helix, H, alpha: 1; strand, sheet,
// E, beta: 2; coil, C, loop, other: 3; nucleic, DNA, RNA: 4; background,
// none: 0), in any case.
constexpr int kHelixLabel = 1, kStrandLabel = 2, kCoilLabel = 3, kNucleicLabel = 4;

// The maps of one voxel list, on the grid its positions lie on.
struct VoxelMaps {
    MRC labels;              // each voxel's class number, 0 where none is listed
    bool namedLabels = false; // its labels were names (so their numbers are the ones above)
    bool hasLabels = false;
    std::optional<MRC> helix, strand, nucleic; // probabilities, 0 where none is listed
    std::size_t voxels = 0;  // lines (or atoms) read
};

// Reads the voxel list at path. Throws a Failure ("Error: <path>: ...") for
// a file that cannot be opened, a line without the columns asked for or
// with a field that is no number (a label may be a name), no voxel, positions
// that lie on no regular grid, and a grid beyond MRC::MAXLEN - 1 voxels
// along an axis or mostVoxels in all.
constexpr std::size_t kMostListGridVoxels = std::size_t(1) << 28; // 1 GiB of values a map
VoxelMaps readVoxelList(const std::string& path, const VoxelColumns& columns,
                        std::size_t mostVoxels = kMostListGridVoxels);

} // namespace sseval
