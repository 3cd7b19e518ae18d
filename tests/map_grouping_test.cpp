#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "sseval/MRC.h"
#include "map/VoxelGrouping.h"
#include "map_TestMaps.h"

using namespace sseval;

namespace {

struct Voxel {
    int x, y, z;
    float v;
};

// An in-memory map with 1 angstrom voxels at the origin, 0 except at the
// given voxels.
MRC makeMap(int nx, int ny, int nz, const std::vector<Voxel>& voxels)
{
    MRC map;
    map.allocate(nx, ny, nz);
    map.apixX = map.apixY = map.apixZ = 1.0f;
    for (const Voxel& p : voxels)
        map.cube[map.index(p.x, p.y, p.z)] = p.v;
    return map;
}

VoxelGroups group(const MRC& map, std::string* progressText = nullptr)
{
    RecordingSink sink;
    VoxelGroups g = groupVoxels(map, std::nullopt, sink);
    if (progressText != nullptr)
        *progressText = sink.progressText;
    return g;
}

int labelAt(const MRC& map, const VoxelGroups& g, int x, int y, int z)
{
    return g.voxelLabel(map.index(x, y, z));
}

// The label of every voxel, -1 for none.
std::vector<int> allLabels(const MRC& map, const VoxelGroups& g)
{
    std::vector<int> labels(map.voxelCount(), -1);
    for (int k = 0; k < g.groupCount; ++k)
        for (const VoxelIndex* i = g.begin(k); i != g.end(k); ++i)
            labels[*i] = k;
    return labels;
}

} // namespace

// Values are laid along x from (0, 0, 0), so neighbours touch.
TEST(VoxelGrouping, DensityThreshold)
{
    struct Case {
        const char* name;
        std::vector<float> values;
        double threshold;
        int groups;
    };
    const Case cases[] = {
        {"0.2 to 0.8", {0.2f, 0.8f, 0.8f}, 0.5, 1},
        {"0.4 to 0.6", {0.4f, 0.6f, 0.6f}, 0.5, 1},
        {"1.2 to 1.6, least capped at 1", {1.2f, 1.6f, 1.6f}, 1.3, 1},
        {"no value above 0", {0.0f, -0.5f, -2.0f}, 0.5, 0},
        {"binary mask of 1", {1.0f, 1.0f, 1.0f}, 0.5, 1},
        {"binary mask of 0.4", {0.4f, 0.4f}, 0.2, 1},
        {"binary mask of 3", {3.0f, 3.0f}, 1.5, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Voxel> voxels;
        for (std::size_t k = 0; k < c.values.size(); ++k)
            voxels.push_back({static_cast<int>(k), 0, 0, c.values[k]});
        const MRC map = makeMap(4, 3, 3, voxels);
        EXPECT_NEAR(computeDensityThreshold(map), c.threshold, 1e-7);
        const VoxelGroups g = group(map);
        EXPECT_NEAR(g.densityThreshold, c.threshold, 1e-7);
        EXPECT_EQ(g.groupCount, c.groups);
        EXPECT_EQ(g.groupSize.size(), static_cast<std::size_t>(c.groups));
    }
}

TEST(VoxelGrouping, CornerContactJoinsAndLoneVoxelStaysOut)
{
    const MRC map = makeMap(4, 4, 4, {{0, 0, 0, 1.0f}, {1, 1, 1, 1.0f}, {3, 3, 3, 1.0f}});
    const VoxelGroups g = group(map);
    EXPECT_EQ(g.groupCount, 1);
    EXPECT_EQ(g.groupSize, std::vector<int>({2}));
    EXPECT_EQ(labelAt(map, g, 0, 0, 0), 0);
    EXPECT_EQ(labelAt(map, g, 1, 1, 1), 0);
    EXPECT_EQ(labelAt(map, g, 3, 3, 3), -1);
    EXPECT_EQ(labelAt(map, g, 1, 0, 0), -1);
}

TEST(VoxelGrouping, ValueEqualToThresholdIsLeftOut)
{
    // least 0.25, greatest 0.75: the threshold is exactly 0.5.
    const MRC map =
        makeMap(4, 4, 4, {{0, 0, 0, 0.75f}, {1, 0, 0, 0.75f}, {2, 0, 0, 0.5f}, {3, 3, 3, 0.25f}});
    const VoxelGroups g = group(map);
    ASSERT_EQ(g.densityThreshold, 0.5);
    EXPECT_EQ(g.groupSize, std::vector<int>({2}));
    EXPECT_EQ(labelAt(map, g, 2, 0, 0), -1);
}

// A U whose two feet lie on either side of a small group in index order is
// one group, numbered by its lowest voxel; the small group comes next.
TEST(VoxelGrouping, GroupsNumberedByLowestVoxel)
{
    std::vector<Voxel> voxels;
    const int u[][3] = {{0, 0, 0}, {0, 0, 1}, {0, 0, 2}, {1, 0, 2}, {2, 0, 2},
                        {3, 0, 2}, {4, 0, 2}, {4, 0, 1}, {4, 0, 0}};
    for (const auto& p : u)
        voxels.push_back({p[0], p[1], p[2], 1.0f});
    voxels.push_back({2, 0, 0, 1.0f}); // between the feet
    voxels.push_back({2, 1, 0, 1.0f});
    voxels.push_back({7, 3, 2, 1.0f}); // last in index order
    voxels.push_back({6, 3, 1, 1.0f});
    voxels.push_back({7, 2, 1, 1.0f});
    const MRC map = makeMap(8, 4, 3, voxels);

    std::string progress;
    const VoxelGroups g = group(map, &progress);
    EXPECT_EQ(progress, "");
    EXPECT_EQ(g.groupCount, 3);
    EXPECT_EQ(g.groupSize, std::vector<int>({9, 2, 3}));
    std::vector<int> expected(map.voxelCount(), -1);
    for (const auto& p : u)
        expected[map.index(p[0], p[1], p[2])] = 0;
    expected[map.index(2, 0, 0)] = expected[map.index(2, 1, 0)] = 1;
    expected[map.index(7, 3, 2)] = expected[map.index(6, 3, 1)] = expected[map.index(7, 2, 1)] = 2;
    EXPECT_EQ(allLabels(map, g), expected);
}

TEST(VoxelGrouping, NoLimitOnGroupSizeOrCount)
{
    MRC solid;
    solid.allocate(30, 30, 30);
    solid.cube.assign(solid.voxelCount(), 1.0f);
    const VoxelGroups one = group(solid);
    EXPECT_EQ(one.groupCount, 1);
    EXPECT_EQ(one.groupSize, std::vector<int>({27000}));

    // 700 separate pairs of voxels.
    std::vector<Voxel> voxels;
    for (int z = 0; z < 14; z += 2)
        for (int y = 0; y < 20; y += 2)
            for (int x = 0; x < 30; x += 3) {
                voxels.push_back({x, y, z, 1.0f});
                voxels.push_back({x + 1, y, z, 1.0f});
            }
    const MRC pairs = makeMap(30, 20, 14, voxels);
    const VoxelGroups many = group(pairs);
    EXPECT_EQ(many.groupCount, 700);
    EXPECT_EQ(many.groupSize, std::vector<int>(700, 2));
    EXPECT_EQ(many.voxelLabel(pairs.index(28, 18, 12)), 699);
}

TEST(VoxelGrouping, AddNeighboursQueuesInFixedOrderInsideTheGrid)
{
    MRC map;
    map.allocate(3, 3, 3);
    map.cube.assign(27, 1.0f);
    map.cube[map.index(2, 2, 1)] = 0.5f; // at the threshold: never queued

    VoxelFlags inGroup(27);
    inGroup.set(map.index(1, 1, 2)); // already taken
    GrowQueue queue;
    EXPECT_EQ(addNeighbours(map, map.index(1, 1, 1), inGroup, queue, 0.5), 24);
    const std::vector<VoxelIndex> centre = {16, 7,  25, 10, 1,  19, 4,  8,  26, 11, 2, 20,
                                              5,  23, 14, 15, 6,  24, 9,  0,  18, 3,  21, 12};
    EXPECT_EQ(queue.slots, centre);
    EXPECT_EQ(queue.count, 24u);
    EXPECT_FALSE(inGroup.test(map.index(1, 1, 1))); // the voxel itself is not taken

    VoxelFlags fresh(27);
    GrowQueue corner;
    EXPECT_EQ(addNeighbours(map, 0, fresh, corner, 0.5), 7);
    EXPECT_EQ(corner.slots, std::vector<VoxelIndex>({3, 12, 9, 4, 13, 10, 1}));
}

TEST(VoxelGrouping, GrowGroupIsBreadthFirstAndStopsAtAnEmptySlot)
{
    MRC line;
    line.allocate(5, 1, 1);
    line.cube.assign(5, 1.0f);
    VoxelFlags inGroup(5);
    GrowQueue queue;
    addNeighbours(line, 2, inGroup, queue, 0.5);
    RecordingSink sink;
    EXPECT_EQ(growGroup(line, inGroup, queue, 0.5, sink), 5u);
    EXPECT_EQ(queue.slots, std::vector<VoxelIndex>({3, 1, 4, 2, 0}));
    EXPECT_EQ(sink.progressText, "");

    MRC cube;
    cube.allocate(3, 3, 3);
    cube.cube.assign(27, 1.0f);
    VoxelFlags flags(27);
    GrowQueue broken;
    broken.slots = {13, kNoVoxel};
    broken.count = 2;
    EXPECT_EQ(growGroup(cube, flags, broken, 0.5, sink), 28u);
    EXPECT_EQ(sink.progressText, "WWWWWWWWWRRRRRRRRRRONG");
}

// A rod along x from x = 1 to 10 and a lone voxel away from it; the bent
// helix starts at P and its parts end at A = (4, 1, 1) and B = (10, 1, 1).
TEST(VoxelGrouping, SplitAtFirstBentHelix)
{
    std::vector<Voxel> voxels;
    for (int x = 1; x <= 10; ++x)
        voxels.push_back({x, 1, 1, 1.0f});
    voxels.push_back({1, 4, 1, 1.0f});
    const MRC map = makeMap(12, 6, 3, voxels);
    const Coordinate a(4, 1, 1), b(10, 1, 1);
    const Coordinate atRodStart(0.4, 1, 1);
    const Coordinate atLoneVoxel(1, 4.2, 1);
    RecordingSink sink;

    const VoxelGroups unbent = groupVoxels(map, std::nullopt, sink);
    EXPECT_EQ(unbent.groupCount, 1);
    EXPECT_EQ(unbent.groupSize, std::vector<int>({10}));

    // Voxels nearer B than A move; x = 7 lies as far from both and stays.
    const VoxelGroups split = groupVoxels(map, GroupCut{atRodStart, a, b}, sink);
    EXPECT_EQ(split.groupCount, 2);
    EXPECT_EQ(split.groupSize, std::vector<int>({7, 3}));
    for (int x = 1; x <= 10; ++x)
        EXPECT_EQ(labelAt(map, split, x, 1, 1), x <= 7 ? 0 : 1) << x;
    EXPECT_EQ(labelAt(map, split, 1, 4, 1), -1);

    // The voxel nearest the start belongs to no group: nothing moves, but
    // the new group is still counted.
    const VoxelGroups nothingMoved = groupVoxels(map, GroupCut{atLoneVoxel, a, b}, sink);
    EXPECT_EQ(nothingMoved.groupCount, 2);
    EXPECT_EQ(nothingMoved.groupSize, std::vector<int>({10, 0}));
    EXPECT_EQ(allLabels(map, nothingMoved), allLabels(map, unbent));
    EXPECT_EQ(sink.progressText, "");
}

// On a map read from a file and prepared as a run prepares it (so every
// value is divided and filtered as it is read), with blobs, noise, values
// that are not numbers and a grid whose rows are not a multiple of four
// long, the groups are exactly the 26-connected sets of two or more voxels
// above the threshold, numbered by their lowest voxel.
TEST(VoxelGrouping, GroupsAreTheConnectedSetsAboveTheThreshold)
{
    using map_testing::MapFile;
    std::mt19937 random(7u);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    MapFile f;
    f.n[0] = 23;
    f.n[1] = 17;
    f.n[2] = 13;
    const std::size_t n = 23 * 17 * 13;
    for (std::size_t i = 0; i < n; ++i) {
        const float r = unit(random);
        f.data.push_back(r < 0.92f ? 0.0f : r < 0.93f ? -r : r < 0.935f ? std::nanf("")
                                        : r < 0.95f ? 10.0f * r : 40.0f * r);
    }
    f.dmax = 30.0f; // values above dmax stay above 1 after normalising
    testing_support::TempDir dir;
    map_testing::writeMap(dir.path("g.mrc"), f);
    MRC map;
    SilentSink sink;
    map.read(dir.path("g.mrc"), sink);
    map.normalize();
    map.filter(static_cast<float>(0.0001 / 30.0));
    const VoxelGroups g = group(map);

    float least = std::numeric_limits<float>::infinity(), greatest = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        const float v = map.value(i);
        if (v > 0.0f && std::isfinite(v)) {
            least = std::min(least, v);
            greatest = std::max(greatest, v);
        }
    }
    const double lo = std::min(1.0, static_cast<double>(least));
    const double threshold = lo + (std::max(0.0, static_cast<double>(greatest)) - lo) * 0.5;
    EXPECT_EQ(g.densityThreshold, threshold);

    std::vector<int> expected(n, -1);
    int groups = 0;
    for (std::size_t seed = 0; seed < n; ++seed) {
        if (expected[seed] != -1 || !(map.value(seed) > threshold))
            continue;
        std::vector<std::size_t> component = {seed};
        expected[seed] = groups;
        for (std::size_t k = 0; k < component.size(); ++k) {
            int x, y, z;
            map.gridPoint(component[k], x, y, z);
            for (int dz = -1; dz <= 1; ++dz)
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int px = x + dx, py = y + dy, pz = z + dz;
                        if (px < 0 || py < 0 || pz < 0 || px >= 23 || py >= 17 || pz >= 13)
                            continue;
                        const std::size_t j = map.index(px, py, pz);
                        if (expected[j] == -1 && map.value(j) > threshold) {
                            expected[j] = groups;
                            component.push_back(j);
                        }
                    }
        }
        if (component.size() == 1)
            expected[seed] = -2; // alone: in no group
        else
            ++groups;
    }
    std::replace(expected.begin(), expected.end(), -2, -1);
    EXPECT_GT(groups, 10);
    EXPECT_EQ(g.groupCount, groups);
    EXPECT_EQ(allLabels(map, g), expected);
}
