#include "map/GroupSplit.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <numeric>
#include <sstream>
#include <utility>

namespace sseval {

namespace {

// Where each voxel of one group sits among the group's voxels, looked up by
// grid point: a flat table over the group's bounding box, or, for a group
// spread thinly over a large box, a search of its sorted voxel indices.
class GroupGrid {
public:
    GroupGrid(const MRC& map, const VoxelIndex* begin, const VoxelIndex* end) : map_(map), begin_(begin), end_(end)
    {
        const std::size_t n = static_cast<std::size_t>(end - begin);
        lo_[0] = lo_[1] = lo_[2] = 1 << 30;
        hi_[0] = hi_[1] = hi_[2] = -1;
        for (std::size_t k = 0; k < n; ++k) {
            int p[3];
            map.gridPoint(begin[k], p[0], p[1], p[2]);
            for (int a = 0; a < 3; ++a) {
                lo_[a] = std::min(lo_[a], p[a]);
                hi_[a] = std::max(hi_[a], p[a]);
            }
        }
        for (int a = 0; a < 3; ++a)
            size_[a] = n == 0 ? 0 : static_cast<std::size_t>(hi_[a] - lo_[a] + 1);
        const std::size_t box = size_[0] * size_[1] * size_[2];
        if (box <= 16 * n + 4096) {
            table_.assign(box, -1);
            for (std::size_t k = 0; k < n; ++k) {
                int p[3];
                map.gridPoint(begin[k], p[0], p[1], p[2]);
                table_[cell(p[0], p[1], p[2])] = static_cast<std::int32_t>(k);
            }
        }
    }

    // The group's position of the voxel at grid point (x, y, z), or -1 when
    // it is not one of the group's.
    std::int32_t at(int x, int y, int z) const
    {
        if (x < lo_[0] || x > hi_[0] || y < lo_[1] || y > hi_[1] || z < lo_[2] || z > hi_[2])
            return -1;
        if (!table_.empty())
            return table_[cell(x, y, z)];
        const VoxelIndex i = static_cast<VoxelIndex>(map_.index(x, y, z));
        const VoxelIndex* found = std::lower_bound(begin_, end_, i);
        return found != end_ && *found == i ? static_cast<std::int32_t>(found - begin_) : -1;
    }

private:
    std::size_t cell(int x, int y, int z) const
    {
        return static_cast<std::size_t>(x - lo_[0])
               + size_[0] * (static_cast<std::size_t>(y - lo_[1]) + size_[1] * static_cast<std::size_t>(z - lo_[2]));
    }

    const MRC& map_;
    const VoxelIndex* begin_;
    const VoxelIndex* end_;
    int lo_[3], hi_[3];
    std::size_t size_[3] = {0, 0, 0};
    std::vector<std::int32_t> table_;
};

// The basins of one group as they flood: a union-find forest over the
// group's voxels, each root holding its basin's peak and voxel count.
struct Basins {
    std::vector<std::int32_t> parent; // -1 while a voxel is not flooded yet
    std::vector<float> peak;
    std::vector<std::int32_t> count;

    explicit Basins(std::size_t n) : parent(n, -1), peak(n, 0.0), count(n, 0) {}

    std::int32_t root(std::int32_t k)
    {
        while (parent[static_cast<std::size_t>(k)] != k) {
            const std::int32_t up = parent[static_cast<std::size_t>(k)];
            parent[static_cast<std::size_t>(k)] = parent[static_cast<std::size_t>(up)]; // halve the path
            k = up;
        }
        return k;
    }
};

// The basins of the group's voxels begin .. end: for each voxel, the root
// of its basin (a position among the group's voxels). Some 24 bytes a voxel
// of the group while it floods.
std::vector<std::int32_t> floodGroup(const MRC& map, const VoxelIndex* begin, const VoxelIndex* end,
                                     double level, const SplitRule& rule)
{
    const std::size_t n = static_cast<std::size_t>(end - begin);
    const GroupGrid grid(map, begin, end);
    std::vector<float> value(n);
    for (std::size_t k = 0; k < n; ++k)
        value[k] = map.value(begin[k]);
    // Highest first; among equal values, in linear-index order.
    std::vector<std::int32_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&value](std::int32_t a, std::int32_t b) { return value[static_cast<std::size_t>(a)] > value[static_cast<std::size_t>(b)]; });

    const double voxelVolume = static_cast<double>(map.apixX) * map.apixY * map.apixZ;
    const double leastCount = voxelVolume > 0.0 ? rule.minimumVolume / voxelVolume : 0.0;
    Basins basins(n);
    std::int32_t roots[26];
    for (const std::int32_t k : order) {
        const std::size_t ks = static_cast<std::size_t>(k);
        int p[3];
        map.gridPoint(begin[ks], p[0], p[1], p[2]);
        // The flooded neighbours: the highest of them, and their basins.
        std::int32_t highest = -1;
        int rootCount = 0;
        for (int dz = -1; dz <= 1; ++dz)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    if (dx == 0 && dy == 0 && dz == 0)
                        continue;
                    const std::int32_t m = grid.at(p[0] + dx, p[1] + dy, p[2] + dz);
                    if (m < 0 || basins.parent[static_cast<std::size_t>(m)] < 0)
                        continue;
                    if (highest < 0 || value[static_cast<std::size_t>(m)] > value[static_cast<std::size_t>(highest)]
                        || (value[static_cast<std::size_t>(m)] == value[static_cast<std::size_t>(highest)]
                            && m < highest))
                        highest = m;
                    const std::int32_t r = basins.root(m);
                    if (std::find(roots, roots + rootCount, r) == roots + rootCount)
                        roots[rootCount++] = r;
                }
        if (highest < 0) {
            // A peak: a basin of its own.
            basins.parent[ks] = k;
            basins.peak[ks] = value[ks];
            basins.count[ks] = 1;
            continue;
        }
        // The voxel is the saddle between the basins it touches: each joins
        // the one of the highest peak unless it stands out enough.
        std::int32_t main = roots[0];
        for (int r = 1; r < rootCount; ++r) {
            const std::size_t a = static_cast<std::size_t>(roots[r]);
            const std::size_t b = static_cast<std::size_t>(main);
            if (basins.peak[a] > basins.peak[b] || (basins.peak[a] == basins.peak[b] && roots[r] < main))
                main = roots[r];
        }
        const double saddle = value[ks];
        for (int r = 0; r < rootCount; ++r) {
            const std::int32_t other = roots[r];
            if (other == main)
                continue;
            const std::size_t o = static_cast<std::size_t>(other);
            const double peak = basins.peak[o];
            const bool shallow = peak - saddle < rule.persistence * (peak - level);
            const bool small = static_cast<double>(basins.count[o]) < leastCount;
            if (shallow || small) {
                basins.parent[o] = main;
                basins.count[static_cast<std::size_t>(main)] += basins.count[o];
            }
        }
        const std::int32_t joined = basins.root(highest);
        basins.parent[ks] = joined;
        ++basins.count[static_cast<std::size_t>(joined)];
    }
    // The forest flattened: every voxel's parent its root.
    for (std::size_t k = 0; k < n; ++k)
        basins.parent[k] = basins.root(static_cast<std::int32_t>(k));
    return std::move(basins.parent);
}

} // namespace

VoxelGroups groupsOfPieces(const VoxelGroups& groups, const std::function<std::vector<std::int32_t>(int)>& pieceOf)
{
    // Every piece as a run of voxel indices, in linear-index order.
    std::vector<std::vector<VoxelIndex>> pieces;
    for (int g = 0; g < groups.groupCount; ++g) {
        const VoxelIndex* begin = groups.begin(g);
        if (begin == groups.end(g))
            continue;
        const std::vector<std::int32_t> numbers = pieceOf(g);
        if (numbers.empty()) {
            pieces.emplace_back(begin, groups.end(g)); // the group whole
            continue;
        }
        // Pieces in the order of their first voxel.
        std::vector<std::int32_t> slot(numbers.size(), -1);
        const std::size_t first = pieces.size();
        for (std::size_t k = 0; k < numbers.size(); ++k) {
            std::int32_t& piece = slot[static_cast<std::size_t>(numbers[k])];
            if (piece < 0) {
                piece = static_cast<std::int32_t>(pieces.size() - first);
                pieces.emplace_back();
            }
            pieces[first + static_cast<std::size_t>(piece)].push_back(begin[k]);
        }
    }
    std::stable_sort(pieces.begin(), pieces.end(),
                     [](const std::vector<VoxelIndex>& a, const std::vector<VoxelIndex>& b) {
                         return a.front() < b.front();
                     });
    VoxelGroups split;
    split.densityThreshold = groups.densityThreshold;
    split.members.reserve(groups.members.size());
    for (const std::vector<VoxelIndex>& piece : pieces) {
        split.groupStart.push_back(split.members.size());
        split.groupSize.push_back(static_cast<int>(piece.size()));
        split.members.insert(split.members.end(), piece.begin(), piece.end());
        ++split.groupCount;
    }
    return split;
}

VoxelGroups splitGroups(const MRC& map, const VoxelGroups& groups, Sink& sink, const SplitRule& rule)
{
    const double voxelVolume = static_cast<double>(map.apixX) * map.apixY * map.apixZ;
    return groupsOfPieces(groups, [&](int g) {
        const VoxelIndex* begin = groups.begin(g);
        const VoxelIndex* end = groups.end(g);
        const std::size_t n = static_cast<std::size_t>(end - begin);
        const double volume = static_cast<double>(n) * voxelVolume;
        if (n > rule.mostVoxels || volume > rule.largestVolume) {
            std::ostringstream warning;
            warning << "Warning: a voxel group of " << n << " voxels (" << std::llround(volume)
                    << " cubic angstrom) is more than touching elements fill and is not split\n";
            sink.warning(warning.str());
            return std::vector<std::int32_t>(); // kept whole
        }
        return floodGroup(map, begin, end, groups.densityThreshold, rule);
    });
}

} // namespace sseval
