#include "map/VoxelGrouping.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

struct Offset {
    int dx, dy, dz;
};

// The 26 neighbours in the order they are queued: the dx = 0 block, then
// dx = +1, then dx = -1; within a block dy = +1, -1, 0; dz = 0, -1, +1 for
// dy = +/-1 and dz = -1, +1, 0 for dy = 0 (the voxel itself left out).
constexpr Offset kNeighbours[26] = {
    {0, 1, 0},   {0, 1, -1},   {0, 1, 1},   {0, -1, 0},  {0, -1, -1}, {0, -1, 1},  {0, 0, -1},
    {0, 0, 1},   {1, 1, 0},    {1, 1, -1},  {1, 1, 1},   {1, -1, 0},  {1, -1, -1}, {1, -1, 1},
    {1, 0, -1},  {1, 0, 1},    {1, 0, 0},   {-1, 1, 0},  {-1, 1, -1}, {-1, 1, 1},  {-1, -1, 0},
    {-1, -1, -1}, {-1, -1, 1}, {-1, 0, -1}, {-1, 0, 1},  {-1, 0, 0},
};

void enqueue(GrowQueue& queue, std::size_t n)
{
    if (queue.count < queue.slots.size())
        queue.slots[queue.count] = static_cast<std::int64_t>(n);
    else
        queue.slots.push_back(static_cast<std::int64_t>(n));
    ++queue.count;
}

// Splits the voxels of one group between the two halves of a bent helix.
// above holds every voxel above the threshold, in linear-index order.
void splitAtBentHelix(const MRC& map, const std::vector<std::size_t>& above,
                      const Axis& bentHelix, const Axis& firstPart, const Axis& secondPart,
                      VoxelGroups& groups)
{
    const Coordinate P = bentHelix.front();
    const Coordinate A = firstPart.back();
    const Coordinate B = secondPart.back();
    const Coordinate origin = map.origin();

    double best = 99999999.0;
    std::size_t nearest = 0;
    bool found = false;
    for (const std::size_t i : above) {
        const double d = distance(map.position(i, origin), P);
        if (d < best) {
            best = d;
            nearest = i;
            found = true;
        }
    }
    const int oldLabel = found ? groups.voxelLabel(nearest) : -1;

    // The new group is numbered groupCount.
    ++groups.groupCount;
    groups.groupSize.push_back(0);
    groups.groupStart.push_back(groups.members.size());
    if (oldLabel == -1)
        return;
    // The voxels that stay come first in the old run, those that move after
    // them, each part still in linear-index order; the moved part becomes
    // the new group's run.
    const std::size_t oldIndex = static_cast<std::size_t>(oldLabel);
    std::size_t* first = groups.members.data() + groups.groupStart[oldIndex];
    std::size_t* last = first + groups.groupSize[oldIndex];
    std::size_t* moved = std::stable_partition(first, last, [&](std::size_t i) {
        const Coordinate p = map.position(i, origin);
        return !(distance(p, A) > distance(p, B));
    });
    groups.groupSize[oldIndex] = static_cast<int>(moved - first);
    groups.groupStart.back() = static_cast<std::size_t>(moved - groups.members.data());
    groups.groupSize.back() = static_cast<int>(last - moved);
}

} // namespace

double computeDensityThreshold(const MRC& map)
{
    bool anyPositive = false;
    float least = std::numeric_limits<float>::infinity();
    float greatest = 0.0f;
    const float* stored = map.stored();
    const std::size_t n = map.voxelCount();
    for (std::size_t i = 0; i < n; ++i) {
        const float v = map.prepared(stored[i]);
        if (!(v > 0.0f) || !std::isfinite(v))
            continue;
        anyPositive = true;
        least = std::min(least, v);
        greatest = std::max(greatest, v);
    }
    // Every positive voxel holds the same value: the midpoint rule would put
    // the threshold on that value and leave the whole mask out.
    if (anyPositive && least == greatest)
        return static_cast<double>(least) * 0.5;
    const double lo = anyPositive ? std::min(1.0, static_cast<double>(least)) : 1.0;
    const double hi = anyPositive ? std::max(0.0, static_cast<double>(greatest)) : 0.0;
    return lo + (hi - lo) * 0.5;
}

int VoxelGroups::voxelLabel(std::size_t i) const
{
    for (int g = 0; g < groupCount; ++g)
        if (std::binary_search(begin(g), end(g), i))
            return g;
    return -1;
}

int addNeighbours(const MRC& map, std::size_t i, VoxelFlags& inGroup, GrowQueue& queue,
                  double densityThreshold)
{
    const int nx = map.nx();
    const int ny = map.ny();
    const int nz = map.nz();
    int x = 0, y = 0, z = 0;
    map.gridPoint(i, x, y, z);
    const std::int64_t rowStep = nx;
    const std::int64_t sectionStep = static_cast<std::int64_t>(nx) * ny;
    const bool interior = x > 0 && x < nx - 1 && y > 0 && y < ny - 1 && z > 0 && z < nz - 1;

    int appended = 0;
    for (const Offset& o : kNeighbours) {
        if (!interior) {
            const int px = x + o.dx;
            const int py = y + o.dy;
            const int pz = z + o.dz;
            if (px < 0 || px >= nx || py < 0 || py >= ny || pz < 0 || pz >= nz)
                continue;
        }
        const std::size_t n = static_cast<std::size_t>(static_cast<std::int64_t>(i) + o.dx
                                                       + o.dy * rowStep + o.dz * sectionStep);
        if (inGroup.test(n) || !(map.value(n) > densityThreshold))
            continue;
        inGroup.set(n);
        enqueue(queue, n);
        ++appended;
    }
    return appended;
}

std::size_t growGroup(const MRC& map, VoxelFlags& inGroup, GrowQueue& queue,
                      double densityThreshold, std::ostream& out)
{
    const std::int64_t voxels = static_cast<std::int64_t>(map.voxelCount());
    std::size_t total = queue.count;
    for (std::size_t k = 0; k < total; ++k) {
        const std::int64_t e = k < queue.slots.size() ? queue.slots[k] : -1;
        if (e < 0 || e >= voxels) {
            out << "WWWWWWWWWRRRRRRRRRRONG" << std::flush;
            break;
        }
        total += static_cast<std::size_t>(
            addNeighbours(map, static_cast<std::size_t>(e), inGroup, queue, densityThreshold));
    }
    return total;
}

VoxelGroups groupVoxels(const MRC& map, bool anyBentHelix, const std::vector<Axis>& bentHelixAxes,
                        const std::vector<Axis>& bentHelixParts, std::ostream& out)
{
    VoxelGroups groups;
    groups.densityThreshold = computeDensityThreshold(map);
    const double threshold = groups.densityThreshold;
    const std::size_t n = map.voxelCount();
    const float* stored = map.stored();
    VoxelFlags inGroup(n);
    GrowQueue queue;
    const bool split = anyBentHelix && !bentHelixAxes.empty() && !bentHelixAxes[0].empty()
                       && bentHelixParts.size() >= 2 && !bentHelixParts[0].empty()
                       && !bentHelixParts[1].empty();
    std::vector<std::size_t> above; // every voxel above the threshold, for the split

    for (std::size_t seed = 0; seed < n; ++seed) {
        if (!(map.prepared(stored[seed]) > threshold))
            continue;
        if (split)
            above.push_back(seed);
        // A flagged voxel was queued and expanded with its group already, so
        // its neighbours are all taken: as a seed it would yield nothing.
        if (inGroup.test(seed))
            continue;
        // The seed joins its group when one of its neighbours queues it back.
        queue.count = 0;
        addNeighbours(map, seed, inGroup, queue, threshold);
        const std::size_t total = growGroup(map, inGroup, queue, threshold, out);

        const std::size_t start = groups.members.size();
        for (std::size_t s = 0; s < queue.slots.size() && queue.slots[s] != -1; ++s) {
            groups.members.push_back(static_cast<std::size_t>(queue.slots[s]));
            queue.slots[s] = -1;
        }
        if (total != 0) {
            std::sort(groups.members.begin() + static_cast<std::ptrdiff_t>(start),
                      groups.members.end());
            groups.groupStart.push_back(start);
            groups.groupSize.push_back(static_cast<int>(groups.members.size() - start));
            ++groups.groupCount;
        } else {
            groups.members.resize(start);
        }
    }

    if (split)
        splitAtBentHelix(map, above, bentHelixAxes[0], bentHelixParts[0], bentHelixParts[1], groups);
    return groups;
}
