/*
 * Checks how the points of a stick file are read, judged to be one chain or not, cut into sheets
 * and written out. chainWithGaps makes points at known distances and stickFile turns them into
 * ATOM lines; split and sheetsWritten bring the resulting sheets back from text, one from memory
 * and one from disk, so that the two can be compared point by point. Some tests call the reading
 * and splitting functions directly, others go through runSseval in a TempDir and look at its
 * status, messages and output folder. In the latter the input files have to be in place before the
 * run.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "TestSupport.h"
#include "axes/PointFiles.h"
#include "axes/StickSplit.h"
#include "driver/CommandLine.h"
#include "protein_pdb_lines.h"

using namespace sseval;

using namespace testing_support;

namespace {

// A stick file: one ATOM line per point, standard PDB columns.
std::string stickFile(const std::vector<Coordinate>& points)
{
    std::string text = "REMARK  sticks\n";
    char line[96];
    int serial = 1;
    for (const Coordinate& c : points) {
        // The text before x is 30 characters long, so the three coordinates fill columns 31 to 54.
        // A whole line takes 79 characters with its newline, which fits the buffer of 96.
        std::snprintf(line, sizeof line, "ATOM  %5d  CA  ALA A   1    %8.3f%8.3f%8.3f  1.00  0.00           C\n",
                      serial++, c.x, c.y, c.z);
        text += line;
    }
    return text + "TER\nEND\n";
}

// Points 1 apart along x, with a jump of `gap` before each index in gapsBefore.
std::vector<Coordinate> chainWithGaps(int n, std::vector<int> gapsBefore, double gap = 5.0)
{
    std::vector<Coordinate> points;
    double x = 0.0;
    for (int i = 0; i < n; ++i) {
        // x has already moved on by 1 from the previous point, hence gap - 1. With a gap of 5
        // before index 3 the points lie at 0, 1, 2, 7, 8, and 7 - 2 is the 5 asked for. An index
        // listed twice would widen the jump twice.
        for (int g : gapsBefore)
            if (g == i)
                x += gap - 1.0;
        points.emplace_back(x, 2.0, -3.0);
        x += 1.0;
    }
    return points;
}

// Reads sheet_1.pdb, sheet_2.pdb and so on until a number has no file, so the result is empty if
// there is no sheet_1. A file numbered after a hole goes unnoticed and has to be looked for by
// name.
std::vector<std::vector<Coordinate>> sheetsWritten(const TempDir& tmp)
{
    std::vector<std::vector<Coordinate>> sheets;
    for (int n = 1;; ++n) {
        const std::string path = tmp.dir() + "/output/sheet_" + std::to_string(n) + ".pdb";
        if (!exists(path))
            return sheets;
        std::vector<Coordinate> points;
        for (const std::string& line : splitLines(readText(path))) {
            // substr throws on a line shorter than 30 characters, so a sheet file may hold atom
            // lines only, without a TER or END line.
            std::istringstream fields(line.substr(30));
            double x, y, z;
            fields >> x >> y >> z;
            points.emplace_back(x, y, z);
        }
        sheets.push_back(points);
    }
}

struct Split {
    std::string trace;
    std::vector<std::vector<Coordinate>> sheets;
};

// The sheets of a stick file of these points, written as their sheet files
// and read back, with the trace of the cutting.
Split split(const std::vector<Coordinate>& points)
{
    const StickSplit cut = splitSticks(points);
    Split s{splitTrace(runLengths(points), cut.startsSheet), {}};
    for (const std::vector<Coordinate>& sheet : cut.sheets) {
        std::vector<Coordinate> readBack;
        // The sheet text keeps three decimals. A test can therefore expect exact equality with its
        // input only for coordinates that survive this, such as 3.5.
        for (const std::string& line : splitLines(sheetFileText(sheet))) {
            std::istringstream fields(line.substr(30));
            double x, y, z;
            fields >> x >> y >> z;
            readBack.emplace_back(x, y, z);
        }
        s.sheets.push_back(readBack);
    }
    return s;
}

} // namespace

TEST(StickFile, SheetLinesKeepTheSerialEndingInColumnEleven)
{
    const Coordinate c(1.5, -2.25, 10);
    // The serial grows to the left: one, two or three digits all end in column 11, and the columns
    // after it stay where they are.
    EXPECT_EQ(sheetLine(9, c), "ATOM      9  H   HOH A   1      1.500  -2.250  10.000");
    EXPECT_EQ(sheetLine(10, c), "ATOM     10  H   HOH A   1      1.500  -2.250  10.000");
    EXPECT_EQ(sheetLine(99, c), "ATOM     99  H   HOH A   1      1.500  -2.250  10.000");
    EXPECT_EQ(sheetLine(100, c), "ATOM    100  H   HOH A   1      1.500  -2.250  10.000");
}

TEST(StickFile, PointsAreTheAtomLinesInFileOrder)
{
    TempDir tmp;
    // Repeated atom names and residue numbers, and a hydrogen: all kept.
    writeText(tmp.path("s.pdb"),
              "HEADER    sticks\n"
              "ATOM      1  H   HOH A   1       1.000   2.000   3.000\n"
              "HETATM    2  O   HOH A   2       9.000   9.000   9.000\n"
              "ATOM      3  H   HOH A   1      -1.500   0.250  12.125\n"
              "ATOM      4  H   HOH A   1       1.000\n"
              "ATOM      5  CA  GLY B   7       4.000   5.000   6.000  1.00\n");
    PointFile file = readPointFile(tmp.path("s.pdb"), kStickColumns);
    ASSERT_TRUE(file.opened);
    // The HETATM line and atom 4, which stops after x, give no point. Chain B, residue 7 and the
    // extra occupancy column do not keep atom 5 out.
    const std::vector<Coordinate> expected = {{1, 2, 3}, {-1.5, 0.25, 12.125}, {4, 5, 6}};
    EXPECT_EQ(file.points, expected);
    EXPECT_FALSE(readPointFile(tmp.path("absent.pdb"), kStickColumns).opened);

    // Coordinates that are not numbers or reach 100000 give no point.
    writeText(tmp.path("odd.pdb"), "ATOM      1  H   HOH A   1       1.000   2.000   3.000\n"
                                   "ATOM      2  H   HOH A   1         nan   2.000   3.000\n"
                                   "ATOM      3  H   HOH A   1       1.000   1e+05   3.000\n"
                                   "ATOM      4  H   HOH A   1       1.000   2.000    1e99\n");
    file = readPointFile(tmp.path("odd.pdb"), kStickColumns);
    ASSERT_TRUE(file.opened);
    EXPECT_EQ(file.points, std::vector<Coordinate>({{1, 2, 3}}));
    // The three refused lines are counted: nan, 1e+05, which is exactly the limit of 100000, and
    // 1e99.
    EXPECT_EQ(file.unusable, 3u);
}

TEST(StickFile, ChainTestIgnoresTheLastPoint)
{
    EXPECT_TRUE(isOneChain(chainWithGaps(1, {})));
    EXPECT_TRUE(isOneChain(chainWithGaps(6, {})));
    // Of six points, index 5 is the last, so a gap before it still leaves one chain, whereas a gap
    // before index 4 does not. A step of 1.5 is no gap at all.
    EXPECT_TRUE(isOneChain(chainWithGaps(6, {5})));
    EXPECT_FALSE(isOneChain(chainWithGaps(6, {4})));
    EXPECT_TRUE(isOneChain(chainWithGaps(6, {3}, 1.5)));
}

TEST(StickFile, SplitsAtGapsWithItsTrace)
{
    const std::vector<Coordinate> points = chainWithGaps(7, {4});
    const Split s = split(points);
    ASSERT_EQ(s.sheets.size(), 2u);
    EXPECT_EQ(s.sheets[0], std::vector<Coordinate>(points.begin(), points.begin() + 4));
    EXPECT_EQ(s.sheets[1], std::vector<Coordinate>(points.begin() + 4, points.end()));
    // The points lie at 0 to 3 and 8 to 10. The first column counts within the sheet, the second
    // rises by one per row from 2, and the third is the point's index from 0. The points that open
    // a sheet, 0 and 4, have no row, so the row after "4 4 3" is "2 5 5".
    EXPECT_EQ(s.trace, "2 2 1\n3 3 2\n4 4 3\n2 5 5\n3 6 6\n");
}

// A run writes its sheet files and removes those of an earlier run in the
// same folder numbered beyond its own.
TEST(StickFile, PiecesOfAnEarlierRunAreRemoved)
{
    TempDir tmp;
    writeText(tmp.path("1abc.pdb"), protein_test::helixLine(1, 'A', 1, 5) + "\n" + protein_test::alanines('A', 1, 5));
    // Eight points cut before 2, 4 and 6 make four sheets of two; the second run makes only two
    // sheets, which leaves sheet_3 and sheet_4 to be removed.
    writeText(tmp.path("sticks.pdb"), stickFile(chainWithGaps(8, {2, 4, 6})));
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(runSseval({"sseval", tmp.path("1abc"), "Empty", tmp.path("sticks"), "Empty"}, out, err), 0);
    ASSERT_EQ(sheetsWritten(tmp).size(), 4u);
    writeText(tmp.path("sticks.pdb"), stickFile(chainWithGaps(6, {3})));
    // Emptied so that the search for a warning below covers the second run alone.
    err.str("");
    ASSERT_EQ(runSseval({"sseval", tmp.path("1abc"), "Empty", tmp.path("sticks"), "Empty"}, out, err), 0);
    EXPECT_EQ(sheetsWritten(tmp), split(chainWithGaps(6, {3})).sheets);
    EXPECT_FALSE(exists(tmp.dir() + "/output/sheet_3.pdb"));
    // Checked by name because sheetsWritten stops at the missing sheet_3 and would not see a
    // leftover sheet_4.
    EXPECT_FALSE(exists(tmp.dir() + "/output/sheet_4.pdb"));
    EXPECT_EQ(err.str().find("Warning"), std::string::npos);
}

TEST(StickFile, GapsThatDoNotSplit)
{
    // A far first point joins the first sheet; a gap of exactly 1.5 is no gap.
    const std::vector<Coordinate> farFirst = chainWithGaps(6, {1});
    // The points lie at 0, 5, 6, 7, 8 and 9: a distance of 5 after the first point, yet no cut.
    const Split a = split(farFirst);
    ASSERT_EQ(a.sheets.size(), 1u);
    EXPECT_EQ(a.sheets[0], farFirst);

    const std::vector<Coordinate> exact = chainWithGaps(6, {3}, 1.5);
    const Split b = split(exact);
    ASSERT_EQ(b.sheets.size(), 1u);
    EXPECT_EQ(b.sheets[0].size(), 6u);
}

TEST(StickFile, TraceOnlyForAShortFirstRun)
{
    // A first run of 20 points still has its trace, one row for each point but the first; with 21
    // points the trace is empty, though the sheet is made all the same.
    const Split shortRun = split(chainWithGaps(20, {}));
    EXPECT_EQ(splitLines(shortRun.trace).size(), 19u);
    EXPECT_EQ(splitLines(shortRun.trace).back(), "20 20 19");
    const Split longRun = split(chainWithGaps(21, {}));
    EXPECT_EQ(longRun.trace, "");
    EXPECT_EQ(longRun.sheets.size(), 1u);
}

TEST(StickFile, ManyRunsAreSplitLikeAnyOther)
{
    // Cuts before 2, 4 and so on up to 298 are 149 gaps, which make 150 sheets of two points.
    std::vector<int> gaps;
    for (int r = 1; r < 150; ++r)
        gaps.push_back(2 * r);
    const Split s = split(chainWithGaps(300, gaps));
    ASSERT_EQ(s.sheets.size(), 150u);
    for (const auto& sheet : s.sheets)
        EXPECT_EQ(sheet.size(), 2u);
}

TEST(StickStage, UnopenableStickFileEndsTheRun)
{
    TempDir tmp;
    std::ostringstream out, err;
    // The structure 1abc does not exist here either, yet the message names only the stick file. It
    // goes to the standard output, and the error stream stays empty.
    EXPECT_EQ(runSseval({"sseval", tmp.path("1abc"), "Empty", tmp.path("nothing"), "Empty"}, out, err), 1);
    EXPECT_EQ(out.str(), "\n================================ in Protein.read() ====================\n"
                         "Unable to open " + tmp.path("nothing") + ".pdb\n" + std::string(79, '=') + "\n");
    EXPECT_EQ(err.str(), "");
}

TEST(StickStage, FileWithoutPointsIsWarnedAbout)
{
    TempDir tmp;
    writeText(tmp.path("1abc.pdb"), "");
    writeText(tmp.path("sticks.pdb"), "REMARK nothing\n");
    std::ostringstream out;
    std::ostringstream err;
    runSseval({"sseval", tmp.path("1abc"), "Empty", tmp.path("sticks"), "Empty"}, out, err);
    EXPECT_NE(err.str().find("Warning: no points in stick file " + tmp.path("sticks.pdb") + "\n"),
              std::string::npos);
    EXPECT_FALSE(exists(tmp.dir() + "/output/sheet_1.pdb"));
}

TEST(StickStage, OneChainWithANumberIsASeriesOtherwiseSplit)
{
    // Its only gap is before the last point: one chain, read as a series.
    TempDir tmp;
    writeText(tmp.path("1abc.pdb"), protein_test::alanines('A', 1, 1));
    writeText(tmp.path("stick1.pdb"), stickFile(chainWithGaps(5, {4})));
    writeText(tmp.path("stick2.pdb"), stickFile(chainWithGaps(3, {})));
    std::ostringstream out;
    std::ostringstream err;
    // Only stick1 is named on the command line. The second trace can come only from stick2, which
    // shows that the series was followed, and the absence of sheet_1 shows that nothing was split.
    EXPECT_EQ(runSseval({"sseval", tmp.path("1abc"), "Empty", tmp.path("stick1"), "Empty"}, out, err), 0);
    EXPECT_FALSE(exists(tmp.dir() + "/output/sheet_1.pdb"));
    EXPECT_TRUE(exists(tmp.dir() + "/output/traceSheet1.pdb"));
    EXPECT_TRUE(exists(tmp.dir() + "/output/traceSheet2.pdb"));

    // Two chains in a numbered file: split and read back as sheet_1, sheet_2.
    TempDir tmp2;
    writeText(tmp2.path("1abc.pdb"), protein_test::alanines('A', 1, 1));
    writeText(tmp2.path("stick1.pdb"), stickFile(chainWithGaps(6, {3})));
    EXPECT_EQ(runSseval({"sseval", tmp2.path("1abc"), "Empty", tmp2.path("stick1"), "Empty"}, out, err), 0);
    EXPECT_TRUE(exists(tmp2.dir() + "/output/sheet_1.pdb"));
    EXPECT_TRUE(exists(tmp2.dir() + "/output/sheet_2.pdb"));
    EXPECT_TRUE(exists(tmp2.dir() + "/output/traceSheet1.pdb"));
    EXPECT_TRUE(exists(tmp2.dir() + "/output/traceSheet2.pdb"));
    // Six points cut before index 3 give two sheets, so there must be no third trace.
    EXPECT_FALSE(exists(tmp2.dir() + "/output/traceSheet3.pdb"));
}
