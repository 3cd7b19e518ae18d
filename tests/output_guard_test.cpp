// What a run may write and where: runs side by side in one folder, output
// paths that would replace an input, another output or an axis file, links
// in the output folder, and names that are not UTF-8.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ProcessSupport.h"
#include "RunSupport.h"
#include "TestSupport.h"
#include "common/FolderLock.h"

using namespace testing_support;

namespace {

// Starts the executable on args (args[0] stands for it), its streams into
// out and err; returns its process id.
pid_t start(std::vector<std::string> args, const std::string& out, const std::string& err)
{
    args[0] = SSEVAL_BINARY;
    return startProgram(args, out, err);
}

int finish(pid_t pid)
{
    return finishProgram(pid);
}

// Whether the process has ended, without waiting for it.
bool ended(pid_t pid, int& status)
{
    int raw = 0;
    if (waitpid(pid, &raw, WNOHANG) != pid)
        return false;
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return true;
}

std::vector<std::string> withReport(std::vector<std::string> args, const std::string& sticks, const std::string& report)
{
    args[3] = sticks;
    args[4] = report;
    return args;
}

} // namespace

// Two runs with different stick files started at once in one folder share
// its sheet and trace files: each must still give the report it gives alone.
TEST(OutputGuard, RunsSideBySideInOneFolderGiveTheirLoneReports)
{
    TempDir tmp;
    const std::vector<std::string> args = copyExample3mht(tmp);
    // A second stick file: the strands of the first half of the file.
    const std::vector<std::string> lines = splitLines(readText(tmp.path("sticks.pdb")));
    std::string half;
    for (std::size_t i = 0; i < lines.size() / 2; ++i)
        half += lines[i] + "\n";
    writeText(tmp.path("sticks2.pdb"), half);

    const std::string sticks[2] = {tmp.path("sticks"), tmp.path("sticks2")};
    std::string alone[2];
    for (int k = 0; k < 2; ++k) {
        const pid_t pid = start(withReport(args, sticks[k], tmp.path("alone.csv")), tmp.path("out"), tmp.path("err"));
        ASSERT_EQ(finish(pid), 0);
        alone[k] = readText(tmp.path("alone.csv"));
    }
    ASSERT_NE(alone[0], alone[1]);

    for (int trial = 0; trial < 4; ++trial) {
        std::vector<pid_t> runs;
        for (int k = 0; k < 4; ++k)
            runs.push_back(start(withReport(args, sticks[k % 2], tmp.path("r" + std::to_string(k) + ".csv")),
                                 tmp.path("out" + std::to_string(k)), tmp.path("err" + std::to_string(k))));
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(finish(runs[static_cast<std::size_t>(k)]), 0);
            EXPECT_EQ(readText(tmp.path("r" + std::to_string(k) + ".csv")), alone[k % 2]) << "trial " << trial;
        }
    }
    // The lock's file goes with the last run.
    EXPECT_FALSE(exists(tmp.path("output/") + FolderLock::fileName()));
}

// A run waits while its folder is held, and says so; a run on a folder of
// its own does not.
TEST(OutputGuard, ARunWaitsForItsFolderOnly)
{
    TempDir tmp;
    const std::vector<std::string> args = copyExample3mht(tmp);
    std::filesystem::create_directory(tmp.path("output"));
    std::string warnings;
    int status = -1;
    pid_t waiting = -1;
    {
        const FolderLock held(tmp.path("output"), [] {}, [&](const std::string& w) { warnings += w; });
        ASSERT_TRUE(held.held()) << warnings;

        std::vector<std::string> own = args;
        own[4] = tmp.path("own.csv");
        own.insert(own.begin() + 1, {"--outdir", tmp.path("elsewhere")});
        EXPECT_EQ(finish(start(own, tmp.path("own.out"), tmp.path("own.err"))), 0);
        EXPECT_EQ(readText(tmp.path("own.err")).find("Waiting"), std::string::npos);

        waiting = start(args, tmp.path("out"), tmp.path("err"));
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (readText(tmp.path("err")).find("Waiting") == std::string::npos && std::chrono::steady_clock::now() < until
               && !ended(waiting, status))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_TRUE(hasLine(readText(tmp.path("err")),
                            "Waiting for another run writing into " + tmp.path("output") + " to finish ..."));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_FALSE(status != -1 || ended(waiting, status)) << "the run did not wait";
        EXPECT_FALSE(exists(tmp.path("report.csv")));
    }
    // Let go: the run goes on.
    if (status == -1)
        status = finish(waiting);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(exists(tmp.path("report.csv")));
}

// No output may replace an input, another output or an axis file of the run:
// each is refused before anything is written.
TEST(OutputGuard, OutputPathsThatWouldReplaceAFileAreRefused)
{
    struct Case {
        std::vector<std::string> options; // "@" stands for the run's folder
        std::string report;               // the report's name in the folder
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"--json", "@3mht.pdb"}, "report.csv", "Error: the JSON path is an input file: @3mht.pdb"},
        {{"--html", "@helix1.pdb"}, "report.csv", "Error: the HTML path is an input file: @helix1.pdb"},
        {{"--chimerax", "@sticks.pdb"}, "report.csv", "Error: the ChimeraX scene path is an input file: @sticks.pdb"},
        {{"--table", "@helix2.pdb"}, "report.csv", "Error: the table path is an input file: @helix2.pdb"},
        {{}, "helix3.pdb", "Error: the report path is an input file: @helix3.pdb"},
        {{"--json", "@report.csv"}, "report.csv", "Error: the report path and the JSON path name the same file: @report.csv"},
        {{"--json", "@x", "--html", "@./x"}, "report.csv", "Error: the JSON path and the HTML path name the same file: @./x"},
        {{"--chimerax", "@s.cxc", "--table", "@s.bild"}, "report.csv",
         "Error: the ChimeraX BILD path and the table path name the same file: @s.bild"},
        {{}, "output/trueHelix1.pdb", "Error: the report path is an axis file the run writes: @output/trueHelix1.pdb"},
        {{"--table", "@output/../output/sheet_2.pdb"}, "report.csv",
         "Error: the table path is an axis file the run writes: @output/../output/sheet_2.pdb"},
    };
    for (const Case& c : cases) {
        TempDir tmp;
        std::vector<std::string> args = copyExample3mht(tmp);
        const auto place = [&tmp](std::string text) {
            for (std::size_t at; (at = text.find('@')) != std::string::npos;)
                text.replace(at, 1, tmp.dir());
            return text;
        };
        args[4] = tmp.path(c.report);
        for (std::size_t i = 0; i < c.options.size(); ++i)
            args.insert(args.begin() + 1 + static_cast<long>(i), place(c.options[i]));
        const std::string structure = readText(tmp.path("3mht.pdb"));
        const std::string helix = readText(tmp.path("helix1.pdb"));
        const RunOutput r = run(args);
        EXPECT_EQ(r.status, 1) << c.message;
        EXPECT_EQ(r.err, place(c.message) + "\n");
        EXPECT_EQ(readText(tmp.path("3mht.pdb")), structure);
        EXPECT_EQ(readText(tmp.path("helix1.pdb")), helix);
        EXPECT_FALSE(exists(tmp.path("report.csv"))) << c.message;
        std::error_code ec;
        EXPECT_TRUE(!exists(tmp.path("output")) || std::filesystem::is_empty(tmp.path("output"), ec)) << c.message;
    }
}

// A link already in the output folder is replaced by the file, and what it
// pointed to is left as it was.
TEST(OutputGuard, LinksInTheOutputFolderAreReplacedNotFollowed)
{
    TempDir tmp;
    const std::vector<std::string> args = copyExample3mht(tmp);
    std::filesystem::create_directory(tmp.path("output"));
    writeText(tmp.path("precious.txt"), "keep me\n");
    std::filesystem::create_symlink(tmp.path("precious.txt"), tmp.path("output/trueHelix1.pdb"));
    std::filesystem::create_symlink(tmp.path("precious.txt"), tmp.path("output/sheet_1.pdb"));
    const RunOutput r = run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readText(tmp.path("precious.txt")), "keep me\n");
    for (const char* file : {"output/trueHelix1.pdb", "output/sheet_1.pdb"}) {
        EXPECT_FALSE(std::filesystem::is_symlink(tmp.path(file))) << file;
        EXPECT_NE(readText(tmp.path(file)).find("ATOM"), std::string::npos) << file;
    }
}

// A folder named in Latin-1: the JSON result and the HTML report are written
// whole, each byte that is not UTF-8 as U+FFFD.
TEST(OutputGuard, NamesThatAreNotUtf8AreWrittenReplaced)
{
    TempDir tmp;
    const std::string folder = tmp.path("caf\xe9");
    std::filesystem::create_directory(folder);
    for (const auto& entry : std::filesystem::directory_iterator(std::string(SSEVAL_EXAMPLES_DIR) + "/3mht"))
        if (entry.path().extension() == ".pdb")
            std::filesystem::copy_file(entry.path(), folder + "/" + entry.path().filename().string());
    const RunOutput r = run({"sseval", "--json", tmp.path("r.json"), "--html", tmp.path("r.html"), folder + "/3mht",
                             folder + "/helix1", folder + "/sticks", tmp.path("report.csv")});
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json document = nlohmann::json::parse(readText(tmp.path("r.json")));
    EXPECT_EQ(document["inputs"]["trueStructure"]["argument"], tmp.path("caf\xEF\xBF\xBD/3mht"));
    const std::string html = readText(tmp.path("r.html"));
    EXPECT_EQ(html.find("caf\xe9"), std::string::npos);
    EXPECT_NE(html.find("caf\xEF\xBF\xBD/3mht"), std::string::npos);
}

// A structure that cannot be read ends the run before a split stick file's
// sheets, or any axis file, are written.
TEST(OutputGuard, NothingIsWrittenBeforeTheStructureIsReadWhole)
{
    TempDir tmp;
    copyExample3mht(tmp);
    std::filesystem::remove(tmp.path("3mht.pdb"));
    writeText(tmp.path("3mht.pdb.gz"), std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10) + "damaged");
    const RunOutput r = run({"sseval", tmp.path("3mht"), tmp.path("helix1"), tmp.path("sticks"), tmp.path("report.csv")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Error: cannot read " + tmp.path("3mht.pdb.gz")), std::string::npos) << r.err;
    std::error_code ec;
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path("output"), ec));
    EXPECT_FALSE(exists(tmp.path("report.csv")));
}

// Axis files of the run's own folder read back as inputs - an earlier run's
// traces as detected helices, its sheet files as sticks - would be written
// over: the run is refused before anything is written.
TEST(OutputGuard, InputsThatAreTheRunsAxisFilesAreRefused)
{
    TempDir tmp;
    std::vector<std::string> args = copyExample3mht(tmp);
    ASSERT_EQ(run(args).status, 0);
    const std::string traces = readText(tmp.path("output/traceHelix1.pdb"));
    const std::string sheet = readText(tmp.path("output/sheet_1.pdb"));
    const struct {
        std::string helices, sticks, input;
    } cases[] = {
        {"output/traceHelix1", "Empty", "output/traceHelix1.pdb"},
        {"Empty", "output/sheet_1", "output/sheet_1.pdb"},
    };
    for (const auto& c : cases) {
        args[2] = c.helices == "Empty" ? c.helices : tmp.path(c.helices);
        args[3] = c.sticks == "Empty" ? c.sticks : tmp.path(c.sticks);
        const RunOutput r = run(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Error: the input " + tmp.path(c.input) + " is an axis file the run writes into "
                             + tmp.path("output") + ": copy it elsewhere, or give --outdir a folder of the run's own\n");
    }
    EXPECT_EQ(readText(tmp.path("output/traceHelix1.pdb")), traces);
    EXPECT_EQ(readText(tmp.path("output/sheet_1.pdb")), sheet);

    // With a folder of the run's own, inputs named as its axis files are refused alike.
    std::filesystem::create_directories(tmp.path("own"));
    std::filesystem::copy_file(tmp.path("helix1.pdb"), tmp.path("own/traceHelix1.pdb"));
    std::vector<std::string> own = {args[0], "--outdir", tmp.path("own"), args[1], tmp.path("own/traceHelix1"), "Empty",
                                    "Empty"};
    const RunOutput r = run(own);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Error: the input " + tmp.path("own/traceHelix1.pdb") + " is an axis file"), std::string::npos)
        << r.err;
}
