/*
 * Pins the exact text of axis point files and how it reaches disk. pointLine formats one point;
 * the CA and HOH text functions and file writers are held to the same expected lines, and
 * readPointFile must recover the points from them. Widths are minimums, so the tests cover values
 * that fit, fill and overrun their columns. Each test that touches the disk works in its own
 * TempDir, and writeAxisFiles is driven through a hand-built RunResult.
 */
#include <gtest/gtest.h>

#include <iomanip>
#include <limits>
#include <random>
#include <sstream>
#include <vector>

#include "ResultFixtures.h"
#include "TestSupport.h"
#include "axes/PointFiles.h"
#include "sseval/Outputs.h"

using namespace sseval;

using namespace testing_support;

TEST(PointFiles, ExactLinesOfBothWriters)
{
    TempDir tmp;
    // Both 0.0004 and -0.0004 round to zero at three decimals, but the negative one keeps its sign
    // and prints as -0.000.
    const Axis axis = {{1.5, -2.25, 10}, {-123.456, 0.0004, -0.0004}};
    EXPECT_TRUE(writeCAPoints(axis, tmp.path("ca.pdb")));
    EXPECT_TRUE(writeHOHPoints(axis, tmp.path("hoh.pdb")));
    const std::string ca = "ATOM      0 CA GLY A   0        1.500   -2.250   10.000\n"
                           "ATOM      1 CA GLY A   1     -123.456    0.000   -0.000\n";
    const std::string hoh = "ATOM      0 H  HOH E   0        1.500   -2.250   10.000\n"
                            "ATOM      1 H  HOH E   1     -123.456    0.000   -0.000\n";
    EXPECT_EQ(readText(tmp.path("ca.pdb")), ca);
    EXPECT_EQ(readText(tmp.path("hoh.pdb")), hoh);
    EXPECT_EQ(caPointsText(axis), ca);
    EXPECT_EQ(hohPointsText(axis), hoh);
    // 55 is the sum of the fields: 6 for the record name, 5 for the index, 9 for the names and
    // chain, 4 for the second index, 4 spaces and three coordinates of 9.
    for (const std::string& line : splitLines(readText(tmp.path("hoh.pdb"))))
        EXPECT_EQ(line.size(), 55u);
}

TEST(PointFiles, WideValuesWidenTheirFields)
{
    // 100000.000 and -10000.000 take 10 characters in fields of 9, so the line grows and no space
    // separates the numbers; 99999.9994 rounds to 99999.999 and just fits. The index 10000 fills
    // its first field but overruns the second, which is 4 wide.
    EXPECT_EQ(pointLine(10000, {100000, -10000, 99999.9994}, " H  ", "HOH ", 'E'),
              "ATOM  10000 H  HOH E10000    100000.000-10000.00099999.999");
    EXPECT_EQ(pointLine(100000, {0, 0, 0}, " CA ", "GLY ", 'A'),
              "ATOM  100000 CA GLY A100000        0.000    0.000    0.000");
}

TEST(PointFiles, RewritingTruncatesAndEmptyAxisEmptiesTheFile)
{
    TempDir tmp;
    const std::string path = tmp.path("axis.pdb");
    const Axis axis = {{1, 2, 3}};
    EXPECT_TRUE(writeHOHPoints(axis, path));
    // The second write must replace the first: appending would leave two lines.
    EXPECT_TRUE(writeHOHPoints(axis, path));
    EXPECT_EQ(splitLines(readText(path)).size(), 1u);
    EXPECT_TRUE(writeCAPoints(Axis{}, path));
    EXPECT_TRUE(exists(path));
    EXPECT_EQ(readText(path), "");
}

// A file that cannot be written is not made; among a run's axis files it is
// warned about and the next files are still written.
TEST(PointFiles, UnwritablePathWarnsAndGoesOn)
{
    TempDir tmp;
    const std::string path = tmp.path("missing/folder/axis.pdb");
    // The parent folders do not exist, and the writer reports failure rather than creating them.
    EXPECT_FALSE(writeCAPoints({{1, 2, 3}}, path));
    EXPECT_FALSE(exists(path));

    RunResult result;
    result.inputs.baseDir = tmp.dir();
    // The unwritable path comes first, so the second file shows that the loop carried on after the
    // failure.
    result.detections = {detection({{1, 2, 3}}, 0, false, path),
                         detection({{1, 2, 3}}, 1, false, tmp.path("next.pdb"))};
    std::ostringstream err;
    writeAxisFiles(result, err);
    EXPECT_EQ(err.str(), "Warning: cannot write " + path + "\n");
    EXPECT_FALSE(exists(path));
    EXPECT_EQ(splitLines(readText(tmp.path("next.pdb"))).size(), 1u);
}

TEST(PointFiles, WrittenPointsReadBackExactly)
{
    TempDir tmp;
    // The values have at most three decimals, so writing loses nothing. -1234.567 fills all 9
    // columns and runs into its neighbour, so splitting at spaces would not read this line back.
    const Axis axis = {{-123.456, 7.5, 0.001}, {9999.999, -999.999, 12.345}, {-1234.567, -1234.567, 1.0}};
    EXPECT_TRUE(writeHOHPoints(axis, tmp.path("p.pdb")));
    EXPECT_EQ(readPointFile(tmp.path("p.pdb")).points, axis);
}

// The lines are formatted without a stream, yet hold exactly what a stream
// set to fixed notation with 3 decimals and width 9 writes, for halves that
// round either way, negative zeros, wide values and values that are not
// numbers.
TEST(PointFiles, LinesMatchStreamFormatting)
{
    auto streamed = [](std::size_t index, const Coordinate& c) {
        std::ostringstream line;
        line << "ATOM  " << std::setw(5) << index << " H  HOH E" << std::setw(4) << index << "    "
             << std::fixed << std::setprecision(3) << std::setw(9) << c.x << std::setw(9) << c.y
             << std::setw(9) << c.z;
        return line.str();
    };
    // 0.0625 and 0.1875 are exact in binary and so are true ties at three decimals, while 0.0005
    // is stored slightly off the half and rounds by its stored value.
    std::vector<double> values = {0.0, -0.0, 0.0005, -0.0005, 0.0015, 0.0025, 1.0625, 2.5e-4,
                                  -2.5e-4, 99999.9995, -9999.9995, 1e15, -1e300, 123.4565,
                                  std::numeric_limits<double>::quiet_NaN(),
                                  -std::numeric_limits<double>::quiet_NaN(),
                                  std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::denorm_min(), 99999.9995,
                                  -99999.99949999, 100000.0005, 0.9995, 0.0625, -0.0625,
                                  2.0625, 0.1875, -0.1875, 0.4375, 1.3125, 1e-300, -1e-300};
    // The fixed seed repeats the engine's sequence, so a failing k can be run again.
    std::mt19937_64 random(11u);
    std::uniform_real_distribution<double> spread(-2000.0, 2000.0);
    std::uniform_int_distribution<long long> thousandths(-100000000LL, 100000000LL);
    std::uniform_real_distribution<double> nudge(-2e-9, 2e-9);
    for (int k = 0; k < 20000; ++k) {
        values.push_back(spread(random));
        // Near a half of a thousandth, where rounding is decided by the
        // exact value, up to 1e5 in magnitude; and beyond.
        const double half = (static_cast<double>(thousandths(random)) + 0.5) / 1000.0;
        values.push_back(half);
        // Lands within 2e-9 of the half, on either side, where a shortcut in rounding would show.
        values.push_back(half + nudge(random));
        values.push_back(half * 1e3);
    }
    // The windows overlap, so apart from the ends of the list each value is tried as x, y and z.
    for (std::size_t k = 0; k + 2 < values.size(); ++k) {
        // The step of 37 soon outgrows both index fields: k = 271 gives 10027, past 4 digits, and
        // k = 2703 gives 100011, past 5.
        const std::size_t index = k * 37;
        const Coordinate c(values[k], values[k + 1], values[k + 2]);
        ASSERT_EQ(pointLine(index, c, " H  ", "HOH ", 'E'), streamed(index, c)) << k;
    }
}
