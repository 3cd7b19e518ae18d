#include <gtest/gtest.h>

#include <sstream>

#include "RunSupport.h"
#include "TestSupport.h"
#include "driver/CommandLine.h"

using namespace sseval;

using namespace testing_support;

namespace {

struct ExampleRun {
    TempDir tmp;
    int status = -1;
    std::string out;
    std::string err;

    explicit ExampleRun(const std::string& sticks)
    {
        std::vector<std::string> args = copyExample3mht(tmp);
        if (sticks == "Empty")
            args[3] = sticks;
        const RunOutput r = run(args);
        status = r.status;
        out = r.out;
        err = r.err;
    }
};

} // namespace

TEST(Example, ReportMatchesLineByLine)
{
    ExampleRun run("sticks");
    ASSERT_EQ(run.status, 0);
    const std::vector<std::string> report = splitLines(readText(run.tmp.path("report.csv")));
    const std::vector<std::string> expected =
        splitLines(readText(std::string(SSEVAL_TEST_DATA_DIR) + "/example_report.csv"));
    ASSERT_EQ(report.size(), expected.size());
    for (std::size_t i = 0; i < report.size(); ++i)
        EXPECT_EQ(report[i], expected[i]) << "line " << i + 1;

    // What the detections were made to show: exact helices match within a
    // few hundredths, the one shifted by 1.2 has that lateral error, the
    // short helices (3 residues) and the missing helix 11 have no trace.
    EXPECT_EQ(report[4], "1, 1, 12.63, 12.15, 0.02, 0.03, 0.16, 0.01, 0, ");
    EXPECT_EQ(report[5].substr(0, 31), "2, 2, 14.81, 14.04, 1.20, 1.21,");
    for (int n : {3, 4, 5, 8, 9, 11})
        EXPECT_EQ(report[3 + n].substr(0, std::to_string(n).size() + 6), std::to_string(n) + ", N/A,");
    for (int n : {3, 4, 5, 8, 9, 11})
        EXPECT_NE(run.out.find("There is no trace detected for true Helix/Sheet " + std::to_string(n) + "\n"),
                  std::string::npos);
}

TEST(Example, EveryStrandOfTheStickFileIsMatched)
{
    ExampleRun run("sticks");
    const std::vector<std::string> report = splitLines(readText(run.tmp.path("report.csv")));
    // Strands 14-24 (true elements after the 13 helices) each match one sheet
    // cut from the stick file, in order: traces 10-20 of the run.
    for (int n = 14; n <= 24; ++n) {
        const std::string row = report[static_cast<std::size_t>(3 + n)];
        EXPECT_EQ(row.substr(0, row.find(',', row.find(',') + 1)),
                  std::to_string(n) + ", " + std::to_string(n - 4))
            << row;
    }
    for (int n = 1; n <= 11; ++n)
        EXPECT_TRUE(exists(run.tmp.dir() + "/output/sheet_" + std::to_string(n) + ".pdb")) << n;
    EXPECT_FALSE(exists(run.tmp.dir() + "/output/sheet_12.pdb"));
}

TEST(Example, TrueAxisFilesAndBentHelix)
{
    ExampleRun run("Empty");
    EXPECT_EQ(run.status, 0);
    for (int n = 1; n <= 13; ++n)
        EXPECT_TRUE(exists(run.tmp.dir() + "output/trueHelix" + std::to_string(n) + ".pdb")) << n;
    for (int n = 14; n <= 24; ++n)
        EXPECT_TRUE(exists(run.tmp.dir() + "/output/trueSheet" + std::to_string(n) + ".pdb")) << n;
    // Helix 7 is bent: its two parts, each matched by its own detection.
    EXPECT_TRUE(exists(run.tmp.dir() + "output/TEST1.pdb"));
    EXPECT_TRUE(exists(run.tmp.dir() + "output/TEST2.pdb"));
    EXPECT_NE(run.out.find("\ntrueHelix #7 --> traceHelix4\n"), std::string::npos);
    EXPECT_NE(run.out.find("\ntrueHelix #7 --> traceHelix5\n"), std::string::npos);
    // Without sticks every strand is reported without trace.
    EXPECT_NE(run.out.find("trueSheet #24\n------------------------------------\n"
                           "No trace corresponds enough to true helix/sheet 24\n"),
              std::string::npos);
}
