// The bundled examples against their golden outputs (tests/golden/): the
// standard output, the error stream, the report and every file under
// output/, byte for byte. After an intended change of the output,
// scripts/update_golden.sh rewrites them.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "RunSupport.h"
#include "TestSupport.h"

using namespace testing_support;

namespace {

std::set<std::string> fileNames(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Runs the bundled example in a scratch folder as examples/run.sh does and
// compares everything it prints and writes with the golden files.
void expectGolden(const std::string& example)
{
    const std::string golden = std::string(SSEVAL_TEST_DATA_DIR) + "/../golden/" + example + "/";
    TempDir tmp;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(SSEVAL_EXAMPLES_DIR) + "/" + example))
        std::filesystem::copy_file(entry.path(), tmp.path(entry.path().filename().string()));
    const RunResult r = run({"sseval", tmp.path(example), tmp.path("helix1"), tmp.path("sticks"),
                             tmp.path("report.csv")});
    ASSERT_EQ(r.status, 0);
    const std::string hint = " differs from its golden file; after an intended change run "
                             "scripts/update_golden.sh and review the diff of tests/golden/";
    EXPECT_TRUE(r.out == readText(golden + "stdout.txt")) << "standard output" << hint;
    EXPECT_TRUE(r.err == readText(golden + "stderr.txt")) << "the error stream" << hint;
    EXPECT_TRUE(readText(tmp.path("report.csv")) == readText(golden + "report.csv")) << "the report" << hint;

    const std::set<std::string> expected = fileNames(golden + "output");
    ASSERT_EQ(fileNames(tmp.path("output")), expected) << "the files under output/" << hint;
    for (const std::string& name : expected)
        EXPECT_TRUE(readText(tmp.path("output/" + name)) == readText(golden + "output/" + name))
            << "output/" << name << hint;
}

} // namespace

TEST(Golden, PointFileExample3mht)
{
    expectGolden("3mht");
}

TEST(Golden, MapExample3hsy)
{
    expectGolden("3hsy");
}
