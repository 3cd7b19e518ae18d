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
void splitAtBentHelix(const MRC& map, const Axis& bentHelix, const Axis& firstPart,
                      const Axis& secondPart, VoxelGroups& groups)
{
    const Coordinate P = bentHelix.front();
    const Coordinate A = firstPart.back();
    const Coordinate B = secondPart.back();
    const std::size_t n = map.voxelCount();

    double best = 99999999.0;
    int oldLabel = -1;
    for (std::size_t i = 0; i < n; ++i) {
        if (!(map.cube[i] > groups.densityThreshold))
            continue;
        const double d = distance(map.position(i), P);
        if (d < best) {
            best = d;
            oldLabel = groups.voxelLabel[i];
        }
    }

    const int newLabel = groups.groupCount;
    ++groups.groupCount;
    groups.groupSize.push_back(0);
    if (oldLabel == -1)
        return;
    for (std::size_t i = 0; i < n; ++i) {
        if (groups.voxelLabel[i] != oldLabel)
            continue;
        const Coordinate p = map.position(i);
        if (distance(p, A) > distance(p, B)) {
            groups.voxelLabel[i] = newLabel;
            --groups.groupSize[oldLabel];
            ++groups.groupSize[newLabel];
        }
    }
}

} // namespace

double computeDensityThreshold(const MRC& map)
{
    bool anyPositive = false;
    float least = std::numeric_limits<float>::infinity();
    float greatest = 0.0f;
    for (const float v : map.cube) {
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

int addNeighbours(const MRC& map, std::size_t i, std::vector<std::uint8_t>& inGroup,
                  GrowQueue& queue, double densityThreshold)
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
        if (inGroup[n] || !(map.cube[n] > densityThreshold))
            continue;
        inGroup[n] = 1;
        enqueue(queue, n);
        ++appended;
    }
    return appended;
}

std::size_t growGroup(const MRC& map, std::vector<std::uint8_t>& inGroup, GrowQueue& queue,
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
    groups.voxelLabel.assign(n, -1);
    std::vector<std::uint8_t> inGroup(n, 0);
    GrowQueue queue;

    for (std::size_t seed = 0; seed < n; ++seed) {
        // A flagged voxel was queued and expanded with its group already, so
        // its neighbours are all taken: as a seed it would yield nothing.
        if (inGroup[seed] || !(map.cube[seed] > threshold))
            continue;
        // The seed joins its group when one of its neighbours queues it back.
        queue.count = 0;
        addNeighbours(map, seed, inGroup, queue, threshold);
        const std::size_t total = growGroup(map, inGroup, queue, threshold, out);

        int members = 0;
        for (std::size_t s = 0; s < queue.slots.size() && queue.slots[s] != -1; ++s) {
            groups.voxelLabel[static_cast<std::size_t>(queue.slots[s])] = groups.groupCount;
            ++members;
            queue.slots[s] = -1;
        }
        if (total != 0) {
            groups.groupSize.push_back(members);
            ++groups.groupCount;
        }
    }

    if (anyBentHelix && !bentHelixAxes.empty() && !bentHelixAxes[0].empty()
        && bentHelixParts.size() >= 2 && !bentHelixParts[0].empty() && !bentHelixParts[1].empty())
        splitAtBentHelix(map, bentHelixAxes[0], bentHelixParts[0], bentHelixParts[1], groups);
    return groups;
}
