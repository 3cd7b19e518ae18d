#include <gtest/gtest.h>

#include <sstream>

#include "TestSupport.h"
#include "axes/PointFiles.h"
#include "driver/FileSeries.h"

using namespace testing_support;

TEST(PointFiles, ExactLinesOfBothWriters)
{
    TempDir tmp;
    const Axis axis = {{1.5, -2.25, 10}, {-123.456, 0.0004, -0.0004}};
    std::ostringstream err;
    writeCAPoints(axis, tmp.path("ca.pdb"), err);
    writeHOHPoints(axis, tmp.path("hoh.pdb"), err);
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(readText(tmp.path("ca.pdb")),
              "ATOM      0 CA GLY A   0        1.500   -2.250   10.000\n"
              "ATOM      1 CA GLY A   1     -123.456    0.000   -0.000\n");
    EXPECT_EQ(readText(tmp.path("hoh.pdb")),
              "ATOM      0 H  HOH E   0        1.500   -2.250   10.000\n"
              "ATOM      1 H  HOH E   1     -123.456    0.000   -0.000\n");
    for (const std::string& line : splitLines(readText(tmp.path("hoh.pdb"))))
        EXPECT_EQ(line.size(), 55u);
}

TEST(PointFiles, WideValuesWidenTheirFields)
{
    EXPECT_EQ(pointLine(10000, {100000, -10000, 99999.9994}, " H  ", "HOH ", 'E'),
              "ATOM  10000 H  HOH E10000    100000.000-10000.00099999.999");
    EXPECT_EQ(pointLine(100000, {0, 0, 0}, " CA ", "GLY ", 'A'),
              "ATOM  100000 CA GLY A100000        0.000    0.000    0.000");
}

TEST(PointFiles, RewritingTruncatesAndEmptyAxisEmptiesTheFile)
{
    TempDir tmp;
    const std::string path = tmp.path("axis.pdb");
    std::ostringstream err;
    const Axis axis = {{1, 2, 3}};
    writeHOHPoints(axis, path, err);
    writeHOHPoints(axis, path, err);
    EXPECT_EQ(splitLines(readText(path)).size(), 1u);
    writeCAPoints(Axis{}, path, err);
    EXPECT_TRUE(exists(path));
    EXPECT_EQ(readText(path), "");
}

TEST(PointFiles, UnwritablePathWarnsAndGoesOn)
{
    TempDir tmp;
    std::ostringstream err;
    const std::string path = tmp.path("missing/folder/axis.pdb");
    writeCAPoints({{1, 2, 3}}, path, err);
    EXPECT_EQ(err.str(), "Warning: cannot write " + path + "\n");
    EXPECT_FALSE(exists(path));
}

TEST(PointFiles, WrittenPointsReadBackExactly)
{
    TempDir tmp;
    const Axis axis = {{-123.456, 7.5, 0.001}, {9999.999, -999.999, 12.345}, {-1234.567, -1234.567, 1.0}};
    std::ostringstream err;
    writeHOHPoints(axis, tmp.path("p.pdb"), err);
    EXPECT_EQ(readPointFile(tmp.path("p.pdb")), axis);
}
