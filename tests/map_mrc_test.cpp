/*
 * Checks how MRC maps are read from disk and how their values are then normalised and filtered.
 * Tests that need a file describe it as a MapFile, write it into a temporary directory with
 * writeMap and read it back through readMap, or through refusal where the read has to fail. Many
 * grids hold values that count up in file order or encode x, y and z, so a wrong offset, stride or
 * axis shows up as a wrong number. normalize and filter change what the map's value calls return,
 * so their order within a test matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "sseval/MRC.h"
#include "map_TestMaps.h"

using namespace sseval;

using map_testing::countingMap;
using map_testing::MapFile;
using map_testing::writeMap;
using testing_support::TempDir;

namespace {

// A read that fails leaves through read itself, so warningText is filled only after a successful
// read. Passing nullptr drops the warnings, which suits tests that don't check them.
MRC readMap(const std::string& path, std::string* warningText = nullptr)
{
    MRC map;
    RecordingSink sink;
    map.read(path, sink);
    if (warningText != nullptr)
        *warningText = sink.warningText;
    return map;
}

// What a refused read shows: the three-line banner around its message.
const std::string kBanner = "============================== in MRC::read (string) ==========================\n";
const std::string kClosing = std::string(79, '=') + "\n";

// Reads path, which must be refused with status 1; returns what the
// refusal shows.
std::string refusal(const std::string& path)
{
    // The map is built inside the lambda, so each refusal starts from a fresh MRC and nothing half
    // read outlives the failure.
    const Failure failure = testing_support::failureOf([&] {
        MRC m;
        SilentSink sink;
        m.read(path, sink);
    });
    // EXPECT rather than ASSERT, because gtest's fatal assertions work only in functions returning
    // void.
    EXPECT_EQ(failure.status(), 1);
    return failure.shownText();
}

// The banner with one line between its rules, that line holding message.
void expectBanner(const std::string& text, const std::string& message)
{
    // Strictly greater, for two reasons: the unsigned subtraction below must not wrap, and an
    // empty middle would slip through the newline check, since find would give npos and size() - 1
    // would wrap to the same value. A failed ASSERT leaves only this helper, not the calling test.
    ASSERT_GT(text.size(), kBanner.size() + kClosing.size());
    EXPECT_EQ(text.substr(0, kBanner.size()), kBanner);
    EXPECT_EQ(text.substr(text.size() - kClosing.size()), kClosing);
    const std::string middle = text.substr(kBanner.size(), text.size() - kBanner.size() - kClosing.size());
    // The first newline being the last character proves that the message takes exactly one line.
    EXPECT_EQ(middle.find('\n'), middle.size() - 1) << middle;
    EXPECT_NE(middle.find(message), std::string::npos) << middle;
}

} // namespace

TEST(MRC, ConstructedEmpty)
{
    MRC map;
    EXPECT_TRUE(map.cube.empty());
    EXPECT_EQ(map.header.mode, 2);
    EXPECT_EQ(map.header.nx, 0);
    EXPECT_EQ(map.header.mapc, 0);
    EXPECT_EQ(map.header.nsymbt, 0);
    EXPECT_EQ(map.header.xorigin, 0.0f);
    EXPECT_EQ(map.header.nlabl, 0);
}

TEST(MRCRead, HeaderFieldsAndValuesInXYZOrder)
{
    TempDir dir;
    MapFile f = countingMap(2, 3, 4);
    f.start[0] = 7;
    f.start[1] = 8;
    f.start[2] = 9;
    // The sampling differs from the grid size on purpose: voxel size is length over m, so 15/10 =
    // 1.5, 30/20 = 1.5 and 50/40 = 1.25. Dividing by the grid size would give 7.5, 10 and 12.5.
    f.m[0] = 10;
    f.m[1] = 20;
    f.m[2] = 40;
    f.len[0] = 15.0f;
    f.len[1] = 30.0f;
    f.len[2] = 50.0f;
    f.origin[0] = -1.5f;
    f.origin[1] = 2.5f;
    f.origin[2] = 3.5f;
    f.dmax = 23.0f;
    writeMap(dir.path("m.mrc"), f);

    const MRC map = readMap(dir.path("m.mrc"));
    EXPECT_EQ(map.header.nx, 2);
    EXPECT_EQ(map.header.nz, 4);
    EXPECT_EQ(map.header.nystart, 8);
    EXPECT_EQ(map.header.mz, 40);
    EXPECT_EQ(map.header.ylen, 30.0f);
    EXPECT_EQ(map.header.maps, 3);
    EXPECT_EQ(map.header.dmax, 23.0f);
    EXPECT_EQ(map.header.zorigin, 3.5f);
    EXPECT_EQ(map.voxelBytes, 4);
    EXPECT_EQ(map.nx(), 2);
    EXPECT_EQ(map.ny(), 3);
    EXPECT_EQ(map.nz(), 4);
    ASSERT_EQ(map.voxelCount(), 24u);
    // With x running fastest, the value is x + 2 * (y + 3 * z): one step in y adds 2, one in z
    // adds 6, and the last voxel is 1 + 2 * (2 + 9) = 23.
    EXPECT_EQ(map.value(1, 0, 0), 1.0f);
    EXPECT_EQ(map.value(0, 1, 0), 2.0f);
    EXPECT_EQ(map.value(0, 0, 1), 6.0f);
    EXPECT_EQ(map.value(1, 2, 3), 23.0f);
    EXPECT_FLOAT_EQ(map.apixX, 1.5f);
    EXPECT_FLOAT_EQ(map.apixY, 1.5f);
    EXPECT_FLOAT_EQ(map.apixZ, 1.25f);
    EXPECT_FLOAT_EQ(map.dmax(), 23.0f);
}

TEST(MRCRead, GridSizeLimits)
{
    TempDir dir;
    // The limit of 2000 is exclusive, so 1999 is the largest size an axis may have.
    MapFile largest = countingMap(1999, 1, 1);
    writeMap(dir.path("largest.mrc"), largest);
    const MRC map = readMap(dir.path("largest.mrc"));
    EXPECT_EQ(map.nx(), 1999);
    EXPECT_EQ(map.value(1998, 0, 0), 1998.0f);

    for (int axis = 0; axis < 3; ++axis)
        for (const int bad : {2000, 0, -1}) {
            // Only the one size is changed and the data are not adjusted to it, so the expected
            // message also depends on sizes being checked before the length of the data.
            MapFile f;
            f.n[axis] = bad;
            const std::string path = dir.path("bad.mrc");
            writeMap(path, f);
            SCOPED_TRACE("axis " + std::to_string(axis) + " size " + std::to_string(bad));
            const std::string message =
                bad > 0 ? "Strange header of the file. One of (nx,ny,nz) exceeds MAXLEN ( 2000 )."
                        : "Strange header of the file. One of (nx,ny,nz) is not positive ( "
                              + std::to_string(bad) + " ).";
            EXPECT_EQ(refusal(path), kBanner + message + "\n" + kClosing);
        }
}

TEST(MRCRead, UnopenableFileIsRefused)
{
    TempDir dir;
    for (const std::string& path : {dir.path("missing.mrc"), dir.path("")}) {
        SCOPED_TRACE(path);
        // The space between the full stop and the newline belongs to the expected text, which is
        // compared whole.
        EXPECT_EQ(refusal(path), kBanner + "Can't open given Map file ( " + path + " ). \n" + kClosing);
    }
}

// Each fault alone is refused with its own message; with every later fault
// added as well, the earlier check still wins.
TEST(MRCRead, RefusedHeadersInCheckOrder)
{
    // Two texts are kept because later faults can alter the details of an earlier check's message.
    // With the repeated axis and the later axis faults together the order reads ( 0 4 1 ), not ( 1
    // 2 1 ), so only the check text still fits.
    struct Fault {
        const char* name;
        std::function<void(MapFile&)> apply;
        const char* message; // this fault's own message
        const char* check;   // the message of its check, whatever the details
    };
    // The rows stand in the order in which the reader makes its checks, so a new check needs its
    // row at the matching place. Rows with the same check text, such as the three on axis order,
    // show nothing about the order among themselves.
    const std::vector<Fault> faults = {
        {"short file",
         [](MapFile& f) {
             // With no data and no extended header, dropping 24 bytes cuts into the 1024-byte
             // header itself.
             f.data.clear();
             f.extended.clear();
             f.dropBytes = 24;
         },
         "MRC file truncated", "MRC file truncated"},
        {"size", [](MapFile& f) { f.n[1] = 2000; },
         "Strange header of the file. One of (nx,ny,nz) exceeds MAXLEN", "exceeds MAXLEN"},
        {"too many voxels",
         [](MapFile& f) {
             // Each size passes the limit for one axis; it is the product, 7988005999, that is too
             // large.
             f.n[0] = 1999;
             f.n[1] = 1999;
             f.n[2] = 1999;
         },
         "The grid of ( 1999 1999 1999 ) holds more than 4294967294 voxels.", "holds more than"},
        {"mode", [](MapFile& f) { f.mode = 0; }, "Unsupported MRC mode 0", "Unsupported MRC mode 0"},
        {"repeated axis", [](MapFile& f) { f.axes[2] = 1; },
         "Unsupported MRC axis order (mapc,mapr,maps) = ( 1 2 1 )", "Unsupported MRC axis order"},
        {"axis 0", [](MapFile& f) { f.axes[0] = 0; },
         "Unsupported MRC axis order (mapc,mapr,maps) = ( 0 2 3 )", "Unsupported MRC axis order"},
        {"axis 4", [](MapFile& f) { f.axes[1] = 4; },
         "Unsupported MRC axis order (mapc,mapr,maps) = ( 1 4 3 )", "Unsupported MRC axis order"},
        {"mx 0", [](MapFile& f) { f.m[0] = 0; }, "Sampling (mx,my,mz) = ( 0 ", "Sampling (mx,my,mz)"},
        {"mz -1", [](MapFile& f) { f.m[2] = -1; }, "Sampling (mx,my,mz) = ( 1 1 -1 )", "Sampling (mx,my,mz)"},
        {"negative nsymbt", [](MapFile& f) { f.nsymbt = -4; }, "nsymbt ( -4 ) is negative or runs past", "nsymbt ("},
        {"nsymbt past the end", [](MapFile& f) { f.nsymbt = 1000; }, "nsymbt ( 1000 )", "nsymbt ("},
        {"data one value short", [](MapFile& f) { f.dropBytes = 4; }, "MRC file truncated", "MRC file truncated"},
        {"data one byte short", [](MapFile& f) { f.dropBytes = 1; }, "MRC file truncated", "MRC file truncated"},
    };

    TempDir dir;
    const std::string path = dir.path("faulty.mrc");
    auto expectRefused = [&](const MapFile& f, const char* message) {
        writeMap(path, f);
        expectBanner(refusal(path), message);
    };
    for (std::size_t k = 0; k < faults.size(); ++k) {
        SCOPED_TRACE(faults[k].name);
        MapFile alone = countingMap(2, 3, 4);
        faults[k].apply(alone);
        expectRefused(alone, faults[k].message);

        MapFile withLater = countingMap(2, 3, 4);
        // Runs from the last fault down to k itself, so fault k is applied last and wins where two
        // faults set the same field: nsymbt ends as -4 although a later row sets 1000. The
        // comparison comes before the decrement, which keeps the unsigned counter right for k = 0.
        for (std::size_t later = faults.size(); later-- > k;)
            faults[later].apply(withLater);
        expectRefused(withLater, faults[k].check);
    }
}

TEST(MRCRead, ExtendedHeaderIsSkipped)
{
    TempDir dir;
    MapFile f = countingMap(2, 3, 4);
    f.nsymbt = 80;
    // Four of these filler bytes read as a float give about 3.4e38, so data taken from the
    // extended header could not pass for the expected 0 and 1.
    f.extended = std::string(80, '\x7f');
    writeMap(dir.path("ext.mrc"), f);
    const MRC map = readMap(dir.path("ext.mrc"));
    EXPECT_EQ(map.value(0, 0, 0), 0.0f);
    EXPECT_EQ(map.value(1, 0, 0), 1.0f);
    EXPECT_EQ(map.value(1, 2, 3), 23.0f);
}

TEST(MRCRead, LongerFileIsReadUpToItsData)
{
    TempDir dir;
    MapFile f = countingMap(2, 3, 4);
    // A 25th value behind a grid of 24: the header's sizes decide how much is read, not the length
    // of the file.
    f.data.push_back(99.0f);
    writeMap(dir.path("long.mrc"), f);
    const MRC map = readMap(dir.path("long.mrc"));
    EXPECT_EQ(map.voxelCount(), 24u);
    EXPECT_EQ(map.value(1, 2, 3), 23.0f);
}

// The values are the map's own: a file cut short after it was read (as
// another program rewriting it does) leaves them whole, where values seen
// in a mapping of the file would fault on their first page past its end.
TEST(MRCRead, FileCutShortAfterReadingLeavesTheValues)
{
    TempDir dir;
    MapFile f = countingMap(64, 64, 64); // a megabyte: pages past the cut
    writeMap(dir.path("cut.mrc"), f);
    MRC map = readMap(dir.path("cut.mrc"));
    // Only the header's 1024 bytes remain, so no voxel value is left in the file.
    std::filesystem::resize_file(dir.path("cut.mrc"), 1024);
    double sum = 0.0;
    for (std::size_t i = 0; i < map.voxelCount(); ++i)
        sum += map.value(i);
    // The sum of 0 to 262143. All these integers are exact in float and the sum is exact in
    // double, so plain equality holds.
    EXPECT_EQ(sum, 262143.0 * 262144.0 / 2.0);
    map.normalize();
    EXPECT_FLOAT_EQ(map.value(63, 63, 63), 1.0f);
}

// The same 2 x 3 x 4 grid stored with its axes in every order reads back
// into the same x, y, z grid, with the start indices on the same axes.
TEST(MRCRead, AxisOrderIsHonoured)
{
    const int size[3] = {2, 3, 4};
    const int start[3] = {-3, 5, 11};
    // Each coordinate gets its own decimal digit, so (1, 2, 3) gives 321 and swapped axes are
    // visible in the value.
    auto gridValue = [](int x, int y, int z) { return static_cast<float>(x + 10 * y + 100 * z); };

    TempDir dir;
    const int orders[6][3] = {{1, 2, 3}, {3, 2, 1}, {2, 1, 3}, {1, 3, 2}, {2, 3, 1}, {3, 1, 2}};
    for (const auto& order : orders) {
        MapFile f;
        for (int k = 0; k < 3; ++k) {
            f.axes[k] = order[k];
            // n and start follow the file's axes, and order[k] names the grid axis, from 1, that
            // file axis k runs along. For order 3 1 2 the file's sizes are 4, 2, 3 and its starts
            // 11, -3, 5.
            f.n[k] = size[order[k] - 1];
            f.start[k] = start[order[k] - 1];
        }
        // Unlike n and start, m stays in x, y, z order whatever the axis order, so the x voxel
        // size is the same in all six files.
        f.m[0] = 2; // apixX 0.5
        f.dmax = gridValue(1, 2, 3);
        // Indexed by grid axis, while the loops run over file axes from the slowest to the
        // fastest. The values are thus pushed in file order, yet each is computed from its x, y, z
        // position.
        int g[3];
        for (g[order[2] - 1] = 0; g[order[2] - 1] < f.n[2]; ++g[order[2] - 1])
            for (g[order[1] - 1] = 0; g[order[1] - 1] < f.n[1]; ++g[order[1] - 1])
                for (g[order[0] - 1] = 0; g[order[0] - 1] < f.n[0]; ++g[order[0] - 1])
                    f.data.push_back(gridValue(g[0], g[1], g[2]));
        const std::string path = dir.path("order.mrc");
        writeMap(path, f);

        SCOPED_TRACE(std::to_string(order[0]) + std::to_string(order[1]) + std::to_string(order[2]));
        const MRC map = readMap(path);
        ASSERT_EQ(map.nx(), 2);
        ASSERT_EQ(map.ny(), 3);
        ASSERT_EQ(map.nz(), 4);
        for (int z = 0; z < 4; ++z)
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 2; ++x)
                    ASSERT_EQ(map.value(x, y, z), gridValue(x, y, z)) << x << " " << y << " " << z;
        const Coordinate o = map.origin();
        // The start index times the voxel size: -3 * 0.5 = -1.5. On y and z the voxel size is 1,
        // so the starts come through unchanged.
        EXPECT_DOUBLE_EQ(o.x, -1.5);
        EXPECT_DOUBLE_EQ(o.y, 5.0);
        EXPECT_DOUBLE_EQ(o.z, 11.0);
    }
}

TEST(MRCRead, VoxelSizeAndPositions)
{
    struct Case {
        const char* name;
        float origin[3];
        int start[3];
        Coordinate expectedAtX3;
    };
    // A position is the origin plus index times voxel size, here 2, 1 and 1.5. One nonzero origin
    // field is enough for all three to be used and the start indices ignored: x = 0 + 3 * 2 = 6 in
    // the second case. With all three zero the origin is start times voxel size, so x = -4 * 2 + 3
    // * 2 = -2.
    const Case cases[] = {
        {"origin fields", {5.0f, 0.0f, 0.0f}, {-4, 2, 1}, {11.0, 1.0, 1.5}},
        {"one origin field set", {0.0f, 1.0f, 0.0f}, {-4, 2, 1}, {6.0, 2.0, 1.5}},
        {"origin from start indices", {0.0f, 0.0f, 0.0f}, {-4, 2, 1}, {-2.0, 3.0, 3.0}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MapFile f = countingMap(4, 2, 2);
        f.len[0] = 20.0f;
        f.m[0] = 10;
        f.len[2] = 3.0f;
        f.m[2] = 2;
        for (int k = 0; k < 3; ++k) {
            f.origin[k] = c.origin[k];
            f.start[k] = c.start[k];
        }
        writeMap(dir.path("pos.mrc"), f);
        const MRC map = readMap(dir.path("pos.mrc"));
        EXPECT_FLOAT_EQ(map.apixX, 2.0f);
        EXPECT_FLOAT_EQ(map.apixY, 1.0f);
        EXPECT_FLOAT_EQ(map.apixZ, 1.5f);
        const Coordinate p = map.position(3, 1, 1);
        EXPECT_DOUBLE_EQ(p.x, c.expectedAtX3.x);
        EXPECT_DOUBLE_EQ(p.y, c.expectedAtX3.y);
        EXPECT_DOUBLE_EQ(p.z, c.expectedAtX3.z);
        // The position found from a flat index must agree with the one found from x, y, z.
        EXPECT_EQ(map.position(map.index(3, 1, 1)), p);
    }
}

TEST(MRCRead, UnusableHeaderDmaxIsReplaced)
{
    struct Case {
        float headerDmax;
        std::vector<float> data;
        float expected;
        std::string warning;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // A header dmax is kept only if it is finite and at least the smallest normal float; 1e-45f is
    // positive but below that. The replacement is the largest finite data value, so the NaN and
    // infinity in the data are passed over. With no value above 0 the divisor becomes 1.
    const Case cases[] = {
        {50.0f, {1.0f, 7.0f}, 50.0f, ""},
        {0.0f, {1.0f, 7.0f, nan}, 7.0f, "Warning: map header dmax is 0, using the data maximum 7\n"},
        {-3.0f, {7.5f, 1.0f}, 7.5f, "Warning: map header dmax is -3, using the data maximum 7.5\n"},
        {nan, {1.0f, 7.0f}, 7.0f, "Warning: map header dmax is nan, using the data maximum 7\n"},
        {inf, {1.0f, inf, 7.0f}, 7.0f, "Warning: map header dmax is inf, using the data maximum 7\n"},
        {1e-45f, {1.0f, 7.0f}, 7.0f, "Warning: map header dmax is 1.4013e-45, using the data maximum 7\n"},
        {std::numeric_limits<float>::min(), {1.0f, 7.0f}, std::numeric_limits<float>::min(), ""},
        {0.0f, {0.0f, -2.0f}, 1.0f,
         "Warning: map header dmax is 0 and the map holds no value above 0, leaving the values "
         "unscaled\n"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning);
        MapFile f;
        f.n[0] = static_cast<int>(c.data.size());
        f.data = c.data;
        f.dmax = c.headerDmax;
        writeMap(dir.path("dmax.mrc"), f);
        std::string warning;
        MRC map = readMap(dir.path("dmax.mrc"), &warning);
        EXPECT_EQ(map.dmax(), c.expected);
        EXPECT_EQ(warning, c.warning);
        // NaN is unequal to itself, so the comparison would fail even with the header untouched.
        if (!std::isnan(c.headerDmax)) { // the header stays as read
            EXPECT_EQ(map.header.dmax, c.headerDmax);
        }

        map.normalize();
        // The size_t picks the flat-index overload. Where dmax is the smallest normal float, 7
        // divided by it overflows to infinity on both sides, which still compares equal.
        EXPECT_EQ(map.value(std::size_t{1}), c.data[1] / c.expected);
    }
}

TEST(MRC, NormalizeAndFilter)
{
    TempDir dir;
    MapFile f = countingMap(2, 3, 4);
    // Lower than the largest value, 23, to show that normalising divides by the header's dmax and
    // does not clamp: 23 / 20 stays above 1.
    f.dmax = 20.0f;
    writeMap(dir.path("m.mrc"), f);
    MRC map = readMap(dir.path("m.mrc"));

    map.normalize();
    EXPECT_EQ(map.value(std::size_t{20}), 1.0f);
    EXPECT_GT(map.value(std::size_t{23}), 1.0f);
    EXPECT_EQ(map.value(std::size_t{5}), 0.25f);
    EXPECT_EQ(map.header.dmax, 20.0f);

    map.filter(0.25f);
    // Voxels 0 to 4 now hold 0 to 0.2, all below the threshold.
    for (std::size_t k = 0; k < 5; ++k)
        EXPECT_EQ(map.value(k), 0.0f) << k;
    EXPECT_EQ(map.value(std::size_t{5}), 0.25f); // equal to the threshold: kept
    EXPECT_EQ(map.value(std::size_t{6}), 0.3f);
}

// However the values are held (the mapped file, a file read into memory
// because its data are not aligned or not in x, y, z order, a map made in
// memory) and in whatever order the operations come, every value is the one
// that dividing and zeroing in place, step by step, gives.
TEST(MRC, PreparedValuesMatchStepByStepOperations)
{
    // Includes values that are easy to get wrong: negatives, both zeros, a NaN, which no threshold
    // removes because comparing it gives false, and 26, which lies above dmax.
    const std::vector<float> data = {-1.0f, 0.0f, 0.3f, 2.5f, 7.0f, 13.0f,
                                     std::numeric_limits<float>::quiet_NaN(), 1e-5f, 0.1f, 26.0f,
                                     -0.0f, 3.3f};
    struct Step {
        // When true, threshold is not used; when false, the step filters by it.
        bool normalize;
        float threshold;
    };
    // A threshold applies to the values as they stand at that step. Filtering at 2 first keeps
    // 2.5, which then becomes about 0.19; normalising first and filtering at 0.2 zeroes it.
    // Normalising twice divides by 13 both times, so 26 ends near 0.154.
    const std::vector<std::vector<Step>> orders = {
        {{true, 0.0f}, {false, 0.2f}},                // as a run does
        {{false, 2.0f}, {true, 0.0f}},                // filter first
        {{false, 0.5f}, {false, 3.0f}, {true, 0.0f}}, // two filters
        {{true, 0.0f}, {true, 0.0f}, {false, 0.01f}}, // normalised twice
    };
    enum Holder { Mapped, Unaligned, OtherOrder, InMemory };
    TempDir dir;
    for (const Holder holder : {Mapped, Unaligned, OtherOrder, InMemory})
        for (std::size_t o = 0; o < orders.size(); ++o) {
            SCOPED_TRACE("holder " + std::to_string(holder) + ", order " + std::to_string(o));
            MapFile f;
            f.n[0] = 3;
            f.n[1] = 4;
            f.data = data;
            f.dmax = 13.0f;
            if (holder == Unaligned) {
                // The data then begin at byte 1030, which is not a multiple of a float's four
                // bytes.
                f.nsymbt = 6;
                f.extended = std::string(6, 'x');
            }
            if (holder == OtherOrder) { // columns along y: a 4 x 3 x 1 grid
                f.axes[0] = 2;
                f.axes[1] = 1;
            }
            MRC map;
            if (holder == InMemory) {
                // A map made in memory has no file to take its grid or dmax from, so both are set
                // here by hand.
                map.allocate(3, 4, 1);
                map.cube.assign(data.begin(), data.end());
                map.header.dmax = 13.0f;
            } else {
                writeMap(dir.path("p.mrc"), f);
                map = readMap(dir.path("p.mrc"));
            }

            // The starting values come from the map, not from data, because in the y-first file
            // the flat index follows the grid instead of the file: value(1) is data[3], 2.5.
            std::vector<float> expected(data.size());
            for (std::size_t i = 0; i < data.size(); ++i)
                expected[i] = map.value(i);
            for (const Step& step : orders[o]) {
                if (step.normalize) {
                    map.normalize();
                    for (float& v : expected)
                        v = v / 13.0f;
                } else {
                    map.filter(step.threshold);
                    for (float& v : expected)
                        if (v < step.threshold)
                            v = 0.0f;
                }
            }
            for (std::size_t i = 0; i < data.size(); ++i) {
                // NaN needs its own check since it equals nothing. EXPECT_EQ treats -0 and 0 as
                // equal, so the sign of a zero is not compared.
                if (std::isnan(expected[i]))
                    EXPECT_TRUE(std::isnan(map.value(i))) << i;
                else
                    EXPECT_EQ(map.value(i), expected[i]) << i;
            }
        }
}
