// The bundled map example (examples/3hsy): a perfect detector's map of ten of
// the eleven helices of 3HSY plus one false helix, and a stick file of its
// fifteen strands.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "RunSupport.h"
#include "TestSupport.h"
#include "simulate/Simulate.h"

using namespace sseval;

using namespace testing_support;

namespace {

const std::string kExample = std::string(SSEVAL_EXAMPLES_DIR) + "/3hsy/";
constexpr int kHelices = 11;
constexpr int kStrands = 15;
constexpr int kMissingHelix = 10; // left out of the map
constexpr int kShortHelix = 7;    // four residues: too short for an axis, never reported with a trace

std::vector<std::string> copyExample(const TempDir& tmp, const std::string& map = "helix1.mrc")
{
    for (const char* name : {"3hsy.pdb", "sticks.pdb"})
        std::filesystem::copy_file(kExample + name, tmp.path(name));
    std::filesystem::copy_file(kExample + map, tmp.path("helix1.mrc"));
    return {"sseval", tmp.path("3hsy"), tmp.path("helix1"), tmp.path("sticks"), tmp.path("report.csv")};
}

std::vector<std::string> fields(const std::string& row)
{
    std::vector<std::string> f;
    std::size_t start = 0;
    for (std::size_t comma = row.find(", "); comma != std::string::npos; comma = row.find(", ", start)) {
        f.push_back(row.substr(start, comma - start));
        start = comma + 2;
    }
    f.push_back(row.substr(start));
    return f;
}

double specificityOf(const std::vector<std::string>& report)
{
    const std::string prefix = "   Specificity of Helix= ";
    return std::stod(report[3].substr(prefix.size()));
}

} // namespace

TEST(MapExample, PresentElementsMatchedMissingAndFalseOnesShown)
{
    TempDir tmp;
    const RunOutput r = run(copyExample(tmp));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> report = splitLines(readText(tmp.path("report.csv")));
    ASSERT_EQ(report.size(), 4u + kHelices + kStrands);

    std::set<std::string> claimed;
    for (int n = 1; n <= kHelices + kStrands; ++n) {
        const std::vector<std::string> f = fields(report[static_cast<std::size_t>(3 + n)]);
        SCOPED_TRACE(report[static_cast<std::size_t>(3 + n)]);
        ASSERT_EQ(f[0], std::to_string(n));
        if (n == kMissingHelix || n == kShortHelix) {
            EXPECT_EQ(f[1], "N/A");
            continue;
        }
        ASSERT_NE(f[1], "N/A");
        EXPECT_TRUE(claimed.insert(f[1]).second) << "a trace matched twice";
        EXPECT_LT(std::stod(f[5]), n <= kHelices ? 1.5 : 0.1); // CrossDisplacement
        if (n > kHelices) {
            EXPECT_GT(std::stoi(f[1]), kHelices); // a strand takes a sheet of the stick file
        }
    }
    // Eleven map traces (ten helices, the short helix's and the false one) and
    // fifteen sheets: the false trace and the short helix's are matched to
    // nothing.
    EXPECT_EQ(claimed.size(), static_cast<std::size_t>(kHelices - 2 + kStrands));

    // The files of the run.
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(tmp.path("output")))
        files.insert(entry.path().filename().string());
    std::set<std::string> expected;
    for (int n = 1; n <= kHelices; ++n) {
        expected.insert("trueHelix" + std::to_string(n) + ".pdb");
        expected.insert("traceHelix" + std::to_string(n) + ".pdb");
    }
    for (int n = kHelices + 1; n <= kHelices + kStrands; ++n) {
        expected.insert("trueSheet" + std::to_string(n) + ".pdb");
        expected.insert("traceSheet" + std::to_string(n - kHelices) + ".pdb");
    }
    for (int n = 1; n <= kStrands; ++n)
        expected.insert("sheet_" + std::to_string(n) + ".pdb");
    EXPECT_EQ(files, expected);
}

// The false helix lies on loop residues: without it in the map, fewer
// non-helix residues lie near the traces, and the specificity is higher.
TEST(MapExample, FalseElementCountsItsFalsePositives)
{
    TempDir with;
    ASSERT_EQ(run(copyExample(with)).status, 0);
    const double specificityWith = specificityOf(splitLines(readText(with.path("report.csv"))));

    TempDir without;
    const std::vector<std::string> args = copyExample(without);
    std::ostringstream out, err;
    ASSERT_EQ(runSimulate({"sseval-simulate", "--elements", "none", "--residues",
                           "A:16-30,A:48-62,A:75-87,A:111-122,A:137-151,A:191-206,A:208-211,A:225-229,"
                           "A:246-257,A:317-330",
                           without.path("3hsy.pdb"), without.path("helix1.mrc")},
                          out, err),
              0)
        << err.str();
    ASSERT_EQ(run(args).status, 0);
    const double specificityWithout = specificityOf(splitLines(readText(without.path("report.csv"))));
    EXPECT_LT(specificityWith, specificityWithout);
}
