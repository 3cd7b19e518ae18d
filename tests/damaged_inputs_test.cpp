// Damaged and hostile detections: lines that are not coordinates, points no
// point file can hold, axes no protein element reaches, names that match no
// file. Each run still ends with a report and says what it left out.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "RunSupport.h"
#include "TestSupport.h"
#include "axes/PointFiles.h"
#include "compare/AxisPairMetrics.h"

using namespace sseval;

using namespace testing_support;

namespace {

std::string atom(double x, double y, double z)
{
    return pointLine(0, Coordinate(x, y, z), " H  ", "HOH ", 'E') + "\n";
}

// A run of the example structure against the helix files given (name ->
// text, in a folder det/ of their own), no sticks, with a report.
struct DetectionRun {
    TempDir tmp;
    RunOutput result;

    DetectionRun(const std::vector<std::pair<std::string, std::string>>& files, const std::string& helixArg)
    {
        copyExample3mht(tmp);
        std::filesystem::create_directory(tmp.path("det"));
        for (const auto& [name, text] : files)
            writeText(tmp.path("det/" + name), text);
        result = run({"sseval", tmp.path("3mht"), helixArg.empty() ? "Empty" : tmp.path("det/" + helixArg),
                      "Empty", tmp.path("report.csv")});
    }
};

} // namespace

// Only ATOM and HETATM lines are points: a real entry's ANISOU lines (its
// thermal ellipsoids, thousands of angstrom away as numbers) are not.
TEST(DamagedInputs, OnlyAtomAndHetatmLinesArePoints)
{
    TempDir tmp;
    const std::string atomText = "ATOM      1  N   ALA A   1      11.104   6.134  -6.504  1.00  0.00           N\n";
    const std::string anisou = "ANISOU    1  N   ALA A   1     2406   1892   1614    198    519   -328       N\n";
    const std::string hetatm = "HETATM    2  O   HOH A   2       1.000   2.000   3.000  1.00  0.00           O\n";
    writeText(tmp.path("entry.pdb"), "HEADER    TEST\nREMARK   2 RESOLUTION. 1.80 ANGSTROMS.\n" + atomText + anisou
                                         + hetatm + "TER\nEND\n");
    const Axis points = readPointFile(tmp.path("entry.pdb")).points;
    ASSERT_EQ(points.size(), 2u);
    expectPoint(points[0], 11.104, 6.134, -6.504);
    expectPoint(points[1], 1.0, 2.0, 3.0);
}

// Points that are not numbers or that reach 100000 angstrom give no point,
// and are counted.
TEST(DamagedInputs, UnstorablePointsAreCounted)
{
    TempDir tmp;
    writeText(tmp.path("p.pdb"), atom(1, 2, 3) + "ATOM      1 H  HOH E   1    1e+06 0 0\n"
                                     + "ATOM      2 H  HOH E   2    0 -100000 0\n"
                                     + "ATOM      3 H  HOH E   3    0 0 99999.999\n");
    const PointFile file = readPointFile(tmp.path("p.pdb"));
    EXPECT_EQ(file.points.size(), 2u);
    EXPECT_EQ(file.unusable, 2u);
}

// A helix file whose second point lies a million angstrom away: that point
// is left out with a warning, and the run ends as usual.
TEST(DamagedInputs, FarPointIsLeftOutWithAWarning)
{
    const DetectionRun r({{"helix1.pdb", atom(10, 30, 70) + atom(1e6, 0, 0)}}, "helix1");
    EXPECT_EQ(r.result.status, 0);
    EXPECT_TRUE(hasLine(r.result.err, "Warning: 1 points of " + r.tmp.path("det/helix1.pdb")
                                          + " have coordinates that are not numbers or reach 100000 and "
                                            "were left out"));
    EXPECT_EQ(readPointFile(r.tmp.path("output/traceHelix1.pdb")).points.size(), 1u);
    EXPECT_TRUE(exists(r.tmp.path("report.csv")));
}

// A detected axis longer than any protein element is not resampled into
// millions of points: it is left empty (its number and file kept) with a
// warning; one just under the bound is resampled, and the run stays quick.
TEST(DamagedInputs, AxisLongerThanAnyElementIsLeftEmpty)
{
    const auto start = std::chrono::steady_clock::now();
    const DetectionRun r({{"helix1.pdb", atom(0, 0, 0) + atom(99999, 0, 0)},
                 {"helix2.pdb", atom(0, 0, 0) + atom(4999, 0, 0)}},
                "helix1");
    EXPECT_EQ(r.result.status, 0);
    EXPECT_TRUE(hasLine(r.result.err, "Warning: detected axis longer than 5000 angstrom left empty: "
                                          + r.tmp.path("det/helix1.pdb") + " (99999 angstrom)"));
    EXPECT_EQ(readText(r.tmp.path("output/traceHelix1.pdb")), "");
    EXPECT_EQ(readPointFile(r.tmp.path("output/traceHelix2.pdb")).points.size(), 49991u);
    EXPECT_TRUE(exists(r.tmp.path("report.csv")));
    // Far below the minutes such an input took when it was resampled.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

// A mistyped detection name, a name without a series number and a file
// without points are each said on the error stream.
TEST(DamagedInputs, MissingOrEmptyDetectionsAreWarnedAbout)
{
    const DetectionRun typo({{"helix1.pdb", atom(1, 2, 3)}}, "helx1");
    EXPECT_EQ(typo.result.status, 0);
    EXPECT_TRUE(hasLine(typo.result.err,
                        "Warning: no detected-helix files found: " + typo.tmp.path("det/helx1.pdb")));

    // Named from the working folder: a temporary folder's name may hold a 0
    // or 1, which would count as the series number.
    TempDir plain;
    writeText(plain.path("helixA.pdb"), atom(1, 2, 3));
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(plain.path(""));
    const RunOutput noNumber = run({"sseval", typo.tmp.path("3mht"), "helixA", "Empty", "Empty"});
    std::filesystem::current_path(previous);
    EXPECT_TRUE(hasLine(noNumber.err, "Warning: no detected-helix files found: helixA has no series "
                                      "number (a 0 or 1)"));

    const DetectionRun empty({{"helix1.pdb", "REMARK nothing here\nEND\n"}, {"helix2.pdb", atom(1, 2, 3)}}, "helix1");
    EXPECT_TRUE(hasLine(empty.result.err, "Warning: no points in " + empty.tmp.path("det/helix1.pdb")));
    EXPECT_FALSE(hasLine(empty.result.err, "Warning: no points in " + empty.tmp.path("det/helix2.pdb")));
}

// Arc positions of a long axis: with the anchor far along it the positions
// are one running sum, and the comparison still measures what it should.
TEST(DamagedInputs, LongAxesCompareInLinearTime)
{
    const Axis p = alongZ(20001);
    Axis q = alongZ(20001, 0.1, 0.5);
    q.erase(q.begin(), q.begin() + 10000); // q covers the second half of p, 0.5 to the side
    const auto start = std::chrono::steady_clock::now();
    const AxisPairMetrics r = compareAxes(p, q, 0.1).metrics;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_NEAR(r.lengthTrueAxis, 2000.0, 1e-6);
    EXPECT_NEAR(r.lengthDetectedAxis, 1000.0, 1e-6);
    EXPECT_NEAR(r.twoWayDistance, 0.5, 1e-4);
}
