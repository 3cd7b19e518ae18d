#include "map/VoxelGrouping.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sseval {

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

#if defined(__SSE2__)
// Four stored values as prepared() gives them: divided by the scale, then 0
// where below the floor (the same single-precision operations).
inline __m128 prepareFour(const float* stored, __m128 scale, __m128 floor)
{
    const __m128 v = _mm_div_ps(_mm_loadu_ps(stored), scale);
    return _mm_andnot_ps(_mm_cmplt_ps(v, floor), v);
}
#endif

// The least and greatest prepared value that is above 0 and finite; least
// stays +infinity when there is none. The order of the values does not
// matter to a minimum or maximum of numbers, so four lanes give the same.
void positiveRange(const MRC& map, float& least, float& greatest)
{
    const float* stored = map.stored();
    const std::size_t n = map.voxelCount();
    least = std::numeric_limits<float>::infinity();
    greatest = 0.0f;
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128 scale = _mm_set1_ps(map.valueScale());
    const __m128 floor = _mm_set1_ps(map.valueFloor());
    const __m128 zero = _mm_setzero_ps();
    const __m128 infinity = _mm_set1_ps(std::numeric_limits<float>::infinity());
    const __m128 largest = _mm_set1_ps(std::numeric_limits<float>::max());
    __m128 lo = infinity;
    __m128 hi = zero;
    for (; i + 4 <= n; i += 4) {
        const __m128 v = prepareFour(stored + i, scale, floor);
        const __m128 usable = _mm_and_ps(_mm_cmpgt_ps(v, zero), _mm_cmple_ps(v, largest));
        lo = _mm_min_ps(lo, _mm_or_ps(_mm_and_ps(usable, v), _mm_andnot_ps(usable, infinity)));
        hi = _mm_max_ps(hi, _mm_and_ps(usable, v));
    }
    float los[4], his[4];
    _mm_storeu_ps(los, lo);
    _mm_storeu_ps(his, hi);
    for (int k = 0; k < 4; ++k) {
        least = std::min(least, los[k]);
        greatest = std::max(greatest, his[k]);
    }
#endif
    for (; i < n; ++i) {
        const float v = map.prepared(stored[i]);
        if (!(v > 0.0f) || !std::isfinite(v))
            continue;
        least = std::min(least, v);
        greatest = std::max(greatest, v);
    }
}

// Calls visit(i) for every voxel i whose prepared value is strictly above
// threshold, in linear-index order.
template <typename Visit>
void forEachAbove(const MRC& map, double threshold, Visit visit)
{
    const float* stored = map.stored();
    const std::size_t n = map.voxelCount();
    std::size_t i = 0;
#if defined(__SSE2__)
    // A float lies above the double threshold exactly when it lies above the
    // largest float at or below the threshold.
    float cutoff = static_cast<float>(threshold);
    if (static_cast<double>(cutoff) > threshold)
        cutoff = std::nextafter(cutoff, -std::numeric_limits<float>::infinity());
    if (std::isfinite(threshold)) {
        const __m128 scale = _mm_set1_ps(map.valueScale());
        const __m128 floor = _mm_set1_ps(map.valueFloor());
        const __m128 limit = _mm_set1_ps(cutoff);
        for (; i + 4 <= n; i += 4) {
            int above = _mm_movemask_ps(_mm_cmpgt_ps(prepareFour(stored + i, scale, floor), limit));
            for (std::size_t k = 0; above != 0; ++k, above >>= 1)
                if (above & 1)
                    visit(i + k);
        }
    }
#endif
    for (; i < n; ++i)
        if (map.prepared(stored[i]) > threshold)
            visit(i);
}

void enqueue(GrowQueue& queue, std::size_t n)
{
    const std::size_t slot = queue.first + queue.count;
    if (slot < queue.slots.size())
        queue.slots[slot] = static_cast<VoxelIndex>(n);
    else
        queue.slots.push_back(static_cast<VoxelIndex>(n));
    ++queue.count;
}

// Splits the voxels of one group between the two halves of a bent helix.
void splitAtBentHelix(const MRC& map, const GroupCut& cut, VoxelGroups& groups)
{
    const Coordinate P = cut.start;
    const Coordinate A = cut.firstEnd;
    const Coordinate B = cut.secondEnd;
    const Coordinate origin = map.origin();

    // The voxel above the threshold nearest to P, the first in linear-index
    // order on a tie.
    double best = 99999999.0;
    std::size_t nearest = 0;
    bool found = false;
    forEachAbove(map, groups.densityThreshold, [&](std::size_t i) {
        const double d = distance(map.position(i, origin), P);
        if (d < best) {
            best = d;
            nearest = i;
            found = true;
        }
    });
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
    VoxelIndex* first = groups.members.data() + groups.groupStart[oldIndex];
    VoxelIndex* last = first + groups.groupSize[oldIndex];
    VoxelIndex* moved = std::stable_partition(first, last, [&](VoxelIndex i) {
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
    return fractionDensityThreshold(map, 0.5);
}

double fractionDensityThreshold(const MRC& map, double fraction)
{
    float least = 0.0f, greatest = 0.0f;
    positiveRange(map, least, greatest);
    const bool anyPositive = least != std::numeric_limits<float>::infinity();
    // Every positive voxel holds the same value: the rule would put the
    // threshold on that value and leave the whole mask out.
    if (anyPositive && least == greatest)
        return static_cast<double>(least) * fraction;
    const double lo = anyPositive ? std::min(1.0, static_cast<double>(least)) : 1.0;
    const double hi = anyPositive ? std::max(0.0, static_cast<double>(greatest)) : 0.0;
    return lo + (hi - lo) * fraction;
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
                      double densityThreshold, Sink& sink)
{
    const std::size_t voxels = map.voxelCount();
    std::size_t total = queue.count;
    for (std::size_t k = 0; k < total; ++k) {
        const std::size_t slot = queue.first + k;
        const VoxelIndex e = slot < queue.slots.size() ? queue.slots[slot] : kNoVoxel;
        if (e == kNoVoxel || e >= voxels) {
            sink.progress("WWWWWWWWWRRRRRRRRRRONG");
            break;
        }
        total += static_cast<std::size_t>(
            addNeighbours(map, static_cast<std::size_t>(e), inGroup, queue, densityThreshold));
    }
    return total;
}

VoxelGroups groupVoxels(const MRC& map, const std::optional<GroupCut>& cut, Sink& sink)
{
    return groupVoxels(map, computeDensityThreshold(map), cut, sink);
}

VoxelGroups groupVoxels(const MRC& map, double densityThreshold, const std::optional<GroupCut>& cut, Sink& sink)
{
    VoxelGroups groups;
    groups.densityThreshold = densityThreshold;
    const double threshold = groups.densityThreshold;
    VoxelFlags inGroup(map.voxelCount());
    // The queue's entries, group after group, become the groups' runs: the
    // voxels are held once.
    GrowQueue queue;

    forEachAbove(map, threshold, [&](std::size_t seed) {
        // A flagged voxel was queued and expanded with its group already, so
        // its neighbours are all taken: as a seed it would yield nothing.
        if (inGroup.test(seed))
            return;
        // The seed joins its group when one of its neighbours queues it back.
        queue.first = queue.slots.size();
        queue.count = 0;
        addNeighbours(map, seed, inGroup, queue, threshold);
        const std::size_t total = growGroup(map, inGroup, queue, threshold, sink);
        if (total == 0)
            return;
        std::sort(queue.slots.begin() + static_cast<std::ptrdiff_t>(queue.first), queue.slots.end());
        groups.groupStart.push_back(queue.first);
        groups.groupSize.push_back(static_cast<int>(queue.slots.size() - queue.first));
        ++groups.groupCount;
    });
    groups.members = std::move(queue.slots);

    if (cut)
        splitAtBentHelix(map, *cut, groups);
    return groups;
}

VoxelGroups labelGroups(const MRC& map)
{
    // (label, voxel) of every labelled voxel, in linear-index order; a
    // stable sort by label keeps each label's voxels in that order.
    std::vector<std::pair<int, VoxelIndex>> labelled;
    const std::size_t n = map.voxelCount();
    for (std::size_t i = 0; i < n; ++i) {
        const float v = map.value(i);
        // Labels beyond what an int holds are no labels a detector writes.
        if (!(v >= 0.5f) || !(v < 2147483520.0f))
            continue;
        labelled.emplace_back(static_cast<int>(std::lround(v)), static_cast<VoxelIndex>(i));
    }
    std::stable_sort(labelled.begin(), labelled.end(),
                     [](const std::pair<int, VoxelIndex>& a, const std::pair<int, VoxelIndex>& b) {
                         return a.first < b.first;
                     });
    VoxelGroups groups;
    groups.densityThreshold = 0.5;
    groups.members.reserve(labelled.size());
    for (std::size_t k = 0; k < labelled.size(); ++k) {
        if (k == 0 || labelled[k].first != labelled[k - 1].first) {
            groups.groupStart.push_back(k);
            groups.groupSize.push_back(0);
            groups.labels.push_back(labelled[k].first);
            ++groups.groupCount;
        }
        groups.members.push_back(labelled[k].second);
        ++groups.groupSize.back();
    }
    return groups;
}

LevelCheck checkLevel(const MRC& map, const VoxelGroups& groups, std::size_t minimumVoxels)
{
    LevelCheck check;
    for (int g = 0; g < groups.groupCount; ++g)
        if (static_cast<std::size_t>(groups.groupSize[static_cast<std::size_t>(g)]) > minimumVoxels)
            ++check.largeGroups;
    std::vector<float> positive;
    const float* stored = map.stored();
    const std::size_t n = map.voxelCount();
    for (std::size_t i = 0; i < n; ++i) {
        const float v = map.prepared(stored[i]);
        if (v > 0.0f && std::isfinite(v))
            positive.push_back(v);
    }
    if (positive.empty())
        return check;
    // The value the top 0.1 % of the positive voxels reach, but at least
    // 100 of them (or all there are): a few extreme voxels do not move it.
    const std::size_t top = std::min(positive.size(), std::max<std::size_t>(100, positive.size() / 1000));
    const auto kth = positive.begin() + static_cast<std::ptrdiff_t>(top - 1);
    std::nth_element(positive.begin(), kth, positive.end(), std::greater<float>());
    check.bulkTop = static_cast<double>(*kth);
    check.suggestedLevel = check.bulkTop * 0.5;
    check.greatest = static_cast<double>(*std::max_element(positive.begin(), positive.end()));
    for (const float v : positive)
        check.voxelsAboveSuggested += static_cast<double>(v) > check.suggestedLevel;
    return check;
}

} // namespace sseval
