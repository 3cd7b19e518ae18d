#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <optional>
#include <string>
#include <vector>

#include "LiteralTraceGroup.h"
#include "TestSupport.h"
#include "axes/TracedAxes.h"
#include "map/VoxelGrouping.h"

using namespace sseval;

namespace {

struct Block {
    int x0, y0, z0; // first voxel
    int nx, ny, nz; // voxels along each axis
};

// An in-memory map with the given voxel sizes and origin, 1.0 in the blocks
// and 0 elsewhere.
MRC blockMap(int nx, int ny, int nz, const std::vector<Block>& blocks, float apix = 1.0f,
             Coordinate origin = {})
{
    MRC map;
    map.allocate(nx, ny, nz);
    map.apixX = map.apixY = map.apixZ = apix;
    map.header.xorigin = static_cast<float>(origin.x);
    map.header.yorigin = static_cast<float>(origin.y);
    map.header.zorigin = static_cast<float>(origin.z);
    for (const Block& b : blocks)
        for (int z = b.z0; z < b.z0 + b.nz; ++z)
            for (int y = b.y0; y < b.y0 + b.ny; ++y)
                for (int x = b.x0; x < b.x0 + b.nx; ++x)
                    map.cube[map.index(x, y, z)] = 1.0f;
    return map;
}

VoxelGroups groupsOf(const MRC& map)
{
    SilentSink sink;
    return groupVoxels(map, std::nullopt, sink);
}

// The fit of the first group of the map, as the builder makes it.
GroupFit firstFit(const MRC& map)
{
    const VoxelGroups groups = groupsOf(map);
    VoxelBox box;
    GroupPoints points;
    gatherGroup(map, groups, 0, box, points);
    return fitGroup(points, box);
}

// The folder a run's axis files are named in.
const std::string kBaseDir = "/data/run/";

struct Traced {
    std::vector<Detection> detections;
    int nextNumber;
    std::string warnings;
};

// The detections of every group of the map, numbered from firstNumber with
// nH true helices.
Traced trace(const MRC& map, int firstNumber, bool fromOne, int nH)
{
    Traced result;
    result.nextNumber = firstNumber;
    RecordingSink sink;
    result.detections = traceGroups(map, groupsOf(map), TraceNaming{OutputFiles(kBaseDir), nH, fromOne}, 0.1,
                                    result.nextNumber, sink);
    EXPECT_EQ(sink.progressText, "");
    result.warnings = sink.warningText;
    return result;
}

} // namespace

// A rod of 21 x 3 x 3 voxels along x: its samples count for -10 < t < 10 and
// the fitted curve is its centre line, sampled 1 angstrom apart.
TEST(TracedAxes, StraightRodFollowsItsCentreLine)
{
    const MRC map = blockMap(25, 5, 5, {{2, 1, 1, 21, 3, 3}});
    const GroupFit fit = firstFit(map);
    testing_support::expectPoint(fit.centroid, 12.0, 2.0, 2.0, 1e-9);
    EXPECT_NEAR(std::abs(fit.d[0]), 1.0, 1e-6);
    EXPECT_NEAR(fit.s, -10.0, 0.1);
    EXPECT_NEAR(fit.e, 10.0, 0.1);

    const Axis samples = sampleFit(fit);
    ASSERT_GE(samples.size(), 20u);
    ASSERT_LE(samples.size(), 21u);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        EXPECT_NEAR(samples[i].y, 2.0, 1e-4) << i;
        EXPECT_NEAR(samples[i].z, 2.0, 1e-4) << i;
        if (i > 0) {
            // The voxels at the rod's ends take the end parameters: the fit
            // runs a little slower than the arc length there.
            EXPECT_NEAR(distance(samples[i], samples[i - 1]), 1.0, 0.01) << i;
        }
    }
    EXPECT_NEAR(std::abs(samples.front().x - 12.0), 10.0, 0.1);

    const Traced t = trace(map, 0, false, 1);
    ASSERT_EQ(t.detections.size(), 1u);
    EXPECT_EQ(t.nextNumber, 1);
    Axis resampled = samples;
    interpolateAxis(resampled, 0.1);
    EXPECT_EQ(t.detections[0].axis, resampled);
    EXPECT_EQ(t.detections[0].source, DetectionSource::Helices);
    EXPECT_EQ(t.detections[0].number, 0);
    EXPECT_FALSE(t.detections[0].namedSheet);
    EXPECT_EQ(t.detections[0].file, kBaseDir + "/output/traceHelix0.pdb");
}

// The fit ends where the group ends, however long: a 60 angstrom rod is not
// cut to its central 30 angstrom.
TEST(TracedAxes, LongRodKeepsItsFullLength)
{
    const MRC map = blockMap(65, 5, 5, {{2, 1, 1, 61, 3, 3}});
    const GroupFit fit = firstFit(map);
    EXPECT_NEAR(fit.s, -30.0, 0.1);
    EXPECT_NEAR(fit.e, 30.0, 0.1);
    const Axis samples = sampleFit(fit);
    EXPECT_GE(samples.size(), 60u);
    EXPECT_NEAR(std::abs(samples.front().x - samples.back().x), 59.0, 1.1);
}

// Groups of 20 voxels or fewer are passed over without using a number.
TEST(TracedAxes, GroupsOfTwentyVoxelsOrFewerAreSkipped)
{
    // Group 0: 10 x 2 x 1 = 20 voxels; group 1: 7 x 3 x 1 = 21 voxels.
    const MRC map = blockMap(30, 8, 4, {{1, 1, 1, 10, 2, 1}, {15, 4, 2, 7, 3, 1}});
    ASSERT_EQ(groupsOf(map).groupCount, 2);
    const Traced t = trace(map, 5, false, 9);
    ASSERT_EQ(t.detections.size(), 1u);
    EXPECT_EQ(t.nextNumber, 6);
    EXPECT_EQ(t.detections[0].number, 5);
    EXPECT_EQ(t.detections[0].file, kBaseDir + "/output/traceHelix5.pdb");
}

// All voxels in one plane z = 2: the box has no thickness along z, so no
// sample counts; the curve is sampled from -30 to -1.
TEST(TracedAxes, FlatGroupSamplesFromMinusThirty)
{
    const MRC map = blockMap(14, 6, 5, {{2, 1, 2, 10, 3, 1}});
    const GroupFit fit = firstFit(map);
    EXPECT_EQ(fit.s, -30.0);
    EXPECT_EQ(fit.e, 0.0);
    const Axis samples = sampleFit(fit);
    ASSERT_EQ(samples.size(), 30u);
    const double t = -30.0;
    testing_support::expectPoint(samples[0], double(fit.a[0]) + double(fit.a[1]) * t + double(fit.a[2]) * t * t,
                                 double(fit.b[0]) + double(fit.b[1]) * t + double(fit.b[2]) * t * t,
                                 double(fit.c[0]) + double(fit.c[1]) * t + double(fit.c[2]) * t * t);
}

// The box's greatest values start at 0, so a rod at negative x may count up
// to x = 0 at its upper end: there the line reaches nearly a voxel further
// (where the voxel at the end is still within 1.0) than the same rod at
// positive x, whose box ends at its last voxel.
TEST(TracedAxes, BoxStartsAtZeroSoARodAtNegativeXReachesFurther)
{
    const MRC positive = blockMap(25, 5, 5, {{2, 1, 1, 21, 3, 3}});
    const MRC negative = blockMap(25, 5, 5, {{2, 1, 1, 21, 3, 3}}, 1.0f, {-40.0, 0.0, 0.0});
    const GroupFit p = firstFit(positive);
    const GroupFit n = firstFit(negative); // x from -38 to -18
    EXPECT_NEAR(p.e - p.s, 19.9, 0.15);
    EXPECT_NEAR((n.e - n.s) - (p.e - p.s), 0.9, 0.15);
}

// Only the middle cross-section of this group has voxels just under 1.0
// from the line, and those only within 0.05 along it: a single parameter
// counts, so the traced axis is empty, yet it uses a number and names its
// file.
TEST(TracedAxes, SingleCountingSampleGivesAnEmptyAxis)
{
    MRC map;
    map.allocate(5, 3, 3);
    map.apixX = 10.0f;
    map.apixY = 0.99875f;
    map.apixZ = 1.2f;
    for (int x = 0; x < 5; ++x)
        for (int y = 0; y < 3; ++y)
            for (int z = 0; z < 3; ++z) {
                const bool centre = y == 1 && z == 1;
                const bool besideInY = z == 1 && y != 1;
                if (!centre && (x == 2 || !besideInY))
                    map.cube[map.index(x, y, z)] = 1.0f;
            }
    const GroupFit fit = firstFit(map);
    EXPECT_EQ(fit.s, fit.e);
    EXPECT_NEAR(fit.s, 0.0, 1e-9);
    EXPECT_TRUE(sampleFit(fit).empty());

    const Traced t = trace(map, 1, true, 0);
    ASSERT_EQ(t.detections.size(), 1u);
    EXPECT_TRUE(t.detections[0].axis.empty());
    EXPECT_EQ(t.nextNumber, 2);
    EXPECT_TRUE(t.detections[0].namedSheet);
    EXPECT_EQ(t.detections[0].file, kBaseDir + "/output/traceSheet1.pdb");
}

// nH = 3: numbering from zero gives helices 0..2, from one helices 1..3; a
// number below the start (-1, no series) is a helix too.
TEST(TracedAxes, HelixOrSheetByNumber)
{
    std::vector<Block> rods;
    for (int k = 0; k < 5; ++k)
        rods.push_back({1, 1 + 5 * k, 1, 21, 3, 3});
    const MRC map = blockMap(24, 26, 5, rods);
    struct Case {
        int first;
        bool fromOne;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {0, false, {"traceHelix0", "traceHelix1", "traceHelix2", "traceSheet3", "traceSheet4"}},
        {1, true, {"traceHelix1", "traceHelix2", "traceHelix3", "traceSheet4", "traceSheet5"}},
        {-1, false, {"traceHelix-1", "traceHelix0", "traceHelix1", "traceHelix2", "traceSheet3"}},
    };
    for (const Case& c : cases) {
        const Traced t = trace(map, c.first, c.fromOne, 3);
        ASSERT_EQ(t.detections.size(), 5u);
        EXPECT_EQ(t.nextNumber, c.first + 5);
        for (std::size_t k = 0; k < c.names.size(); ++k) {
            const Detection& d = t.detections[k];
            EXPECT_EQ(d.file, kBaseDir + "/output/" + c.names[k] + ".pdb");
            EXPECT_EQ(d.number, c.first + static_cast<int>(k)) << c.names[k];
            EXPECT_EQ(d.namedSheet, c.names[k].find("Sheet") != std::string::npos) << c.names[k];
            // Groups are traced in the order of their lowest voxel: rod k at y = 1 + 5k.
            ASSERT_FALSE(d.axis.empty()) << c.names[k];
            EXPECT_NEAR(d.axis.front().y, 2.0 + 5.0 * k, 1e-3) << c.names[k];
        }
    }
}

// A voxel size that is not a number makes every position not a number: the
// group still uses a number and gets an empty axis instead of a fit on
// garbage. An absurd voxel size still gives a fit, in bounded time.
TEST(TracedAxes, AbsurdVoxelSizes)
{
    MRC map = blockMap(25, 5, 5, {{2, 1, 1, 21, 3, 3}});
    map.apixX = std::numeric_limits<float>::quiet_NaN();
    const Traced t = trace(map, 0, false, 1);
    ASSERT_EQ(t.detections.size(), 1u);
    EXPECT_TRUE(t.detections[0].axis.empty());
    EXPECT_EQ(t.nextNumber, 1);

    map.apixX = 1e30f;
    const Traced huge = trace(map, 0, false, 1);
    ASSERT_EQ(huge.detections.size(), 1u);
    EXPECT_EQ(huge.nextNumber, 1);
}

// The windowed scans give exactly what measuring every voxel against every
// parameter gives, on groups straight and curved, short and long, thin and
// thick, with voxel sizes and origins that are not round, and boxes widened
// by earlier groups.
TEST(TracedAxes, FitMatchesTheStepByStepFit)
{
    std::mt19937 random(20261215u);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_real_distribution<double> rodLength(4.0, 70.0);
    std::uniform_real_distribution<double> radius(0.8, 3.0);
    std::uniform_real_distribution<double> bend(-0.02, 0.02);
    std::uniform_real_distribution<double> voxel(0.6, 1.6);
    for (int trial = 0; trial < 40; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        Coordinate dir(unit(random), unit(random), unit(random));
        dir = dir * (1.0 / length(dir));
        const Coordinate across = length(Coordinate(dir.z, 0.0, -dir.x)) > 0.1
                                      ? Coordinate(dir.z, 0.0, -dir.x)
                                      : Coordinate(0.0, dir.z, -dir.y);
        const double half = rodLength(random) * 0.5;
        const double r = radius(random);
        const double curve = bend(random);
        const double apix = trial % 4 == 0 ? 1.0 : voxel(random);
        const Coordinate origin(50.0 * unit(random), 50.0 * unit(random), 50.0 * unit(random));
        const Coordinate centre(origin.x + 40.0, origin.y + 40.0, origin.z + 40.0);

        // The voxels of a grid that lie within r of the (bent) line.
        GroupPoints points;
        VoxelBox box;
        if (trial % 3 == 1) // an earlier group widened the box
            box.widen(Coordinate(centre.x - 60.0, centre.y + 10.0, centre.z - 70.0));
        const int reach = static_cast<int>((half + r) / apix) + 2;
        const int cx = static_cast<int>((centre.x - origin.x) / apix);
        const int cy = static_cast<int>((centre.y - origin.y) / apix);
        const int cz = static_cast<int>((centre.z - origin.z) / apix);
        for (int z = cz - reach; z <= cz + reach; ++z)
            for (int y = cy - reach; y <= cy + reach; ++y)
                for (int x = cx - reach; x <= cx + reach; ++x) {
                    const Coordinate p(x * apix + origin.x, y * apix + origin.y, z * apix + origin.z);
                    const double t = std::max(-half, std::min(half, dot(p - centre, dir)));
                    const Coordinate onLine = centre + dir * t + across * (curve * t * t);
                    if (distance(p, onLine) <= r)
                        points.add(p, box);
                }
        if (points.size() <= kMinTracedGroup)
            continue;
        const GroupFit fast = fitGroup(points, box);
        const GroupFit literal = literal_trace::fitGroup(points, box);
        EXPECT_TRUE(fast.usable);
        EXPECT_EQ(fast.s, literal.s);
        EXPECT_EQ(fast.e, literal.e);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(fast.d[k], literal.d[k]) << k;
            EXPECT_EQ(fast.a[k], literal.a[k]) << k;
            EXPECT_EQ(fast.b[k], literal.b[k]) << k;
            EXPECT_EQ(fast.c[k], literal.c[k]) << k;
        }
    }
}

// A group of more voxels than any element has (a map whose every voxel
// stands above the threshold, say) is not fitted: it uses a number and gets
// an empty axis, with a warning naming its file, and still widens the box.
TEST(TracedAxes, GroupLargerThanAnyElementIsLeftEmpty)
{
    const MRC map = blockMap(102, 100, 101, {{0, 0, 0, 101, 100, 100}, {0, 0, 100, 21, 3, 1}});
    const VoxelGroups groups = groupsOf(map);
    ASSERT_EQ(groups.groupCount, 1);
    ASSERT_GT(static_cast<std::size_t>(groups.groupSize[0]), kMaxTracedGroup);
    const Traced t = trace(map, 1, true, 5);
    ASSERT_EQ(t.detections.size(), 1u);
    EXPECT_TRUE(t.detections[0].axis.empty());
    EXPECT_EQ(t.nextNumber, 2);
    EXPECT_EQ(t.detections[0].file, kBaseDir + "/output/traceHelix1.pdb");
    EXPECT_EQ(t.warnings, "Warning: a voxel group of " + std::to_string(groups.groupSize[0])
                              + " voxels is larger than any element and is left empty: " + kBaseDir
                              + "/output/traceHelix1.pdb\n");

    VoxelBox box;
    widenWithGroup(map, groups, 0, box);
    EXPECT_EQ(box.greatest[0], 100.0);
    EXPECT_EQ(box.greatest[2], 100.0);
}
