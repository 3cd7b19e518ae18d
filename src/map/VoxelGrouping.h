// Voxel grouping: splits the voxels of a map that stand above a density
// threshold into 26-connected groups, one group per detected element, and
// cuts the group at the first bent true helix in two.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "sseval/Coordinate.h"
#include "sseval/MRC.h"
#include "sseval/Sink.h"

namespace sseval {

// One flag per voxel, eight to a byte.
class VoxelFlags {
public:
    explicit VoxelFlags(std::size_t count = 0) : words_((count + 63) / 64, 0) {}
    bool test(std::size_t i) const { return (words_[i >> 6] >> (i & 63)) & 1u; }
    void set(std::size_t i) { words_[i >> 6] |= std::uint64_t(1) << (i & 63); }

private:
    std::vector<std::uint64_t> words_;
};

// A voxel's linear index as the grouping keeps it: 32 bits, so that a map
// whose voxels all take part needs 4 bytes a voxel for its groups (the MRC
// reader refuses grids of more voxels than that can number).
using VoxelIndex = std::uint32_t;
// An empty slot of the queue.
constexpr VoxelIndex kNoVoxel = 0xFFFFFFFFu;
static_assert(MRC::MAXVOXELS < kNoVoxel, "every voxel index fits below the empty-slot mark");

// Voxels waiting to be expanded while one group grows. The queue keeps the
// entries of every group grown so far, in order; the current group's begin
// at `first`. Once a group has grown, its entries are its voxels.
struct GrowQueue {
    std::vector<VoxelIndex> slots;
    std::size_t first = 0; // where the current group's entries begin
    std::size_t count = 0; // entries put in for the current group
};

// The groups of one grouping run, with the threshold they were made at.
// Only the voxels of a group are recorded: each group is a run of voxel
// indices in `members`, in linear-index order.
struct VoxelGroups {
    std::vector<VoxelIndex> members;
    std::vector<std::size_t> groupStart; // where each group's run begins in members
    std::vector<int> groupSize;          // number of voxels labelled with each group
    int groupCount = 0;                  // groups are numbered 0 .. groupCount - 1
    double densityThreshold = 0.5; // a voxel takes part when its value is strictly greater
    std::vector<int> labels; // of a labelled map: the label of each group; empty otherwise

    // The voxels of group g, in linear-index order.
    const VoxelIndex* begin(int g) const { return members.data() + groupStart[static_cast<std::size_t>(g)]; }
    const VoxelIndex* end(int g) const { return begin(g) + groupSize[static_cast<std::size_t>(g)]; }
    // The group of voxel i, -1 for none (a search through the groups).
    int voxelLabel(std::size_t i) const;
};

// The midpoint between min(1, least positive value) and max(0, greatest
// positive value); 0.5 when no value is above 0. When every positive value
// is the same (a binary mask), half of that value, so the mask takes part.
// Values that are not finite are left out.
double computeDensityThreshold(const MRC& map);

// The same rule at another fraction of the way from min(1, least positive
// value) to the greatest: lo + (hi - lo) * fraction (0.5 gives
// computeDensityThreshold); a mask's value times the fraction.
double fractionDensityThreshold(const MRC& map, double fraction);

// Appends to the queue, in the fixed neighbour order, every neighbour of
// voxel i inside the grid whose inGroup flag is clear and whose value is
// strictly above densityThreshold, flagging each. Returns the number
// appended.
int addNeighbours(const MRC& map, std::size_t i, VoxelFlags& inGroup, GrowQueue& queue,
                  double densityThreshold);

// Expands the queued voxels breadth first until no entry is left. An empty or
// invalid slot met on the way gives sink "WWWWWWWWWRRRRRRRRRRONG" (no line
// end) and stops the growth. Returns the queue count when growth stops.
std::size_t growGroup(const MRC& map, VoxelFlags& inGroup, GrowQueue& queue,
                      double densityThreshold, Sink& sink);

// Where the group of a bent true helix is cut in two: the group of the voxel
// above the threshold nearest `start` (the helix's first point) keeps its
// voxels nearer `firstEnd` (the end of the part before the bend), and those
// nearer `secondEnd` (the end of the part after it) form a new group.
struct GroupCut {
    Coordinate start;
    Coordinate firstEnd;
    Coordinate secondEnd;
};

// Groups the voxels above the density threshold, numbering the groups in
// the order of their lowest voxel index; a voxel with no neighbour above the
// threshold belongs to no group. With a cut, the group it names is cut into
// itself and a new group, which is counted even when it stays empty.
VoxelGroups groupVoxels(const MRC& map, const std::optional<GroupCut>& cut, Sink& sink);
// The same at a threshold of the caller's.
VoxelGroups groupVoxels(const MRC& map, double densityThreshold, const std::optional<GroupCut>& cut, Sink& sink);

// The groups of a labelled map, whose values are element labels (0 and
// below: background): the voxels of each label, its value rounded to the
// nearest integer, form one group whether they touch or not, the groups in
// increasing label order. Values that are not finite are background.
VoxelGroups labelGroups(const MRC& map);

// Figures for judging a grouping level: how many groups hold more than
// minimumVoxels voxels, and, for a level set by a few extreme voxels, a
// level that the bulk of the map's values suggests.
struct LevelCheck {
    int largeGroups = 0;        // groups of more than minimumVoxels voxels
    double bulkTop = 0;         // the value that the top 0.1 % of the positive voxels (at least 100) reach
    double suggestedLevel = 0;  // half of it
    std::size_t voxelsAboveSuggested = 0;
    double greatest = 0;        // the greatest value
};
// Only worth computing when the groups leave fewer than two large ones.
LevelCheck checkLevel(const MRC& map, const VoxelGroups& groups, std::size_t minimumVoxels);

} // namespace sseval
