// The bundled examples against their golden outputs (tests/golden/): the
// standard output, the error stream, both streams in one file, the report,
// every file under output/, with every output option the summary, the JSON
// result, the HTML report, the ChimeraX script and BILD file and the tidy
// table, and with the
// grouping and pairing options of a detector's scoring (rules/) the standard
// output with the summary, the error stream, the report and the JSON result,
// byte for byte. After an intended change of the output, scripts/update_golden.sh
// rewrites them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "RunSupport.h"
#include "TestSupport.h"

using namespace sseval;

using namespace testing_support;

namespace {

const std::string kHint = " differs from its golden file; after an intended change run "
                          "scripts/update_golden.sh and review the diff of tests/golden/";

std::set<std::string> fileNames(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

std::string goldenDir(const std::string& example)
{
    return std::string(SSEVAL_TEST_DATA_DIR) + "/../golden/" + example + "/";
}

// The text with the run's folder (tmp's path, without its final '/') written
// as @DIR@, as the golden files hold it.
std::string withPlaceholder(std::string text, const TempDir& tmp)
{
    const std::string dir = tmp.path("");
    const std::string folder = dir.substr(0, dir.size() - 1);
    for (std::size_t at = text.find(folder); at != std::string::npos; at = text.find(folder, at + 5))
        text.replace(at, folder.size(), "@DIR@");
    return text;
}

// The bundled example copied into tmp; the command line that runs it there
// as examples/run.sh does, with the options before the four arguments.
std::vector<std::string> exampleArgs(const std::string& example, const TempDir& tmp,
                                     const std::vector<std::string>& options = {})
{
    for (const auto& entry : std::filesystem::directory_iterator(std::string(SSEVAL_EXAMPLES_DIR) + "/" + example))
        std::filesystem::copy_file(entry.path(), tmp.path(entry.path().filename().string()));
    std::vector<std::string> args = {"sseval"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {tmp.path(example), tmp.path("helix1"), tmp.path("sticks"), tmp.path("report.csv")});
    return args;
}

// Runs the example without options and compares everything it prints and
// writes with the golden files.
void expectGolden(const std::string& example)
{
    const std::string golden = goldenDir(example);
    TempDir tmp;
    const RunOutput r = run(exampleArgs(example, tmp));
    ASSERT_EQ(r.status, 0);
    EXPECT_TRUE(r.out == readText(golden + "stdout.txt")) << "standard output" << kHint;
    EXPECT_TRUE(r.err == readText(golden + "stderr.txt")) << "the error stream" << kHint;
    EXPECT_TRUE(readText(tmp.path("report.csv")) == readText(golden + "report.csv")) << "the report" << kHint;

    const std::set<std::string> expected = fileNames(golden + "output");
    ASSERT_EQ(fileNames(tmp.path("output")), expected) << "the files under output/" << kHint;
    for (const std::string& name : expected)
        EXPECT_TRUE(readText(tmp.path("output/" + name)) == readText(golden + "output/" + name))
            << "output/" << name << kHint;
}

// The executable with both streams sent to one file.
void expectGoldenConsole(const std::string& example)
{
    TempDir tmp;
    const std::vector<std::string> args = exampleArgs(example, tmp);
    std::string command = SSEVAL_BINARY;
    for (std::size_t i = 1; i < args.size(); ++i)
        command += " " + args[i];
    command += " > " + tmp.path("console.txt") + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_TRUE(readText(tmp.path("console.txt")) == readText(goldenDir(example) + "console.txt"))
        << "both streams in one file" << kHint;
}

// The run with every output option: the same report and error stream, the
// summary after the standard output, and each option's files.
void expectGoldenOptions(const std::string& example)
{
    const std::string golden = goldenDir(example);
    TempDir tmp;
    const RunOutput r = run(exampleArgs(example, tmp,
                                        {"--summary", "--json", tmp.path("result.json"), "--html",
                                         tmp.path("report.html"), "--chimerax", tmp.path("scene.cxc"), "--table",
                                         tmp.path("table.csv")}));
    ASSERT_EQ(r.status, 0);
    EXPECT_TRUE(r.out == readText(golden + "options/stdout.txt")) << "standard output with --summary" << kHint;
    EXPECT_TRUE(r.err == readText(golden + "stderr.txt")) << "the error stream with the options" << kHint;
    EXPECT_TRUE(readText(tmp.path("report.csv")) == readText(golden + "report.csv")) << "the report" << kHint;
    for (const char* file : {"result.json", "report.html", "scene.cxc", "scene.bild", "table.csv"})
        EXPECT_TRUE(withPlaceholder(readText(tmp.path(file)), tmp) == readText(golden + "options/" + file))
            << file << kHint;
}

// The options a detector is scored with: for the map, the recommended mode
// and the map figures; for the point files, the pairing rules.
std::vector<std::string> ruleOptions(const std::string& example)
{
    if (example == "3hsy")
        return {"--level", "0.5", "--split", "--one-to-one", "--map-metrics"};
    return {"--one-to-one", "--max-angle", "40", "--gate", "10", "--max-lateral", "1"};
}

// The run with the grouping and pairing options: its standard output with the
// summary, error stream, report and JSON result.
void expectGoldenRules(const std::string& example)
{
    const std::string golden = goldenDir(example) + "rules/";
    TempDir tmp;
    std::vector<std::string> options = ruleOptions(example);
    options.insert(options.end(), {"--summary", "--json", tmp.path("result.json")});
    const RunOutput r = run(exampleArgs(example, tmp, options));
    ASSERT_EQ(r.status, 0);
    EXPECT_TRUE(withPlaceholder(r.out, tmp) == readText(golden + "stdout.txt")) << "rules/stdout.txt" << kHint;
    EXPECT_TRUE(withPlaceholder(r.err, tmp) == readText(golden + "stderr.txt")) << "rules/stderr.txt" << kHint;
    EXPECT_TRUE(readText(tmp.path("report.csv")) == readText(golden + "report.csv")) << "rules/report.csv" << kHint;
    EXPECT_TRUE(withPlaceholder(readText(tmp.path("result.json")), tmp) == readText(golden + "result.json"))
        << "rules/result.json" << kHint;
}

} // namespace

TEST(Golden, PointFileExample3mht)
{
    expectGolden("3mht");
    expectGoldenConsole("3mht");
    expectGoldenOptions("3mht");
    expectGoldenRules("3mht");
}

TEST(Golden, MapExample3hsy)
{
    expectGolden("3hsy");
    expectGoldenConsole("3hsy");
    expectGoldenOptions("3hsy");
    expectGoldenRules("3hsy");
}
