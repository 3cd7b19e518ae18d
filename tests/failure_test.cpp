// Runs that cannot go on: the executable's exit status and everything it
// prints, for each failure a run can meet, and a process that goes on with
// the next run after a failed one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "RunSupport.h"
#include "TestSupport.h"
#include "map_TestMaps.h"
#include "protein_pdb_lines.h"

using namespace testing_support;

namespace {

const std::string kRule = std::string(79, '=') + "\n";

std::string proteinBanner(const std::string& method, const std::string& message)
{
    return "\n================================ in Protein." + method + "() ====================\n"
           + message + "\n" + kRule;
}

struct Failure {
    const char* name;
    std::vector<std::string> args; // after the program name; {dir} stands for the folder
    std::string out;               // what standard output holds, {dir} likewise
};

std::string inFolder(std::string text, const std::string& dir)
{
    for (std::size_t at = text.find("{dir}"); at != std::string::npos; at = text.find("{dir}"))
        text.replace(at, 5, dir);
    return text;
}

// A folder with a structure whose second atom has no element letter, a map
// of mode 0 and nothing else.
void writeInputs(const TempDir& tmp)
{
    writeText(tmp.path("odd.pdb"),
              protein_test::atomLine(" N  ", "ALA", 'A', 1, 0, 0, 0) + "\n"
                  + protein_test::atomLine(" FE ", "ALA", 'A', 1, 1, 0, 0) + "\n");
    map_testing::MapFile f = map_testing::countingMap(2, 2, 2);
    f.mode = 0;
    map_testing::writeMap(tmp.path("mode0.mrc"), f);
}

const Failure kFailures[] = {
    {"true structure missing", {"{dir}missing", "Empty", "Empty", "{dir}report.csv"},
     proteinBanner("read", "Unable to open {dir}missing.pdb")},
    {"atom without an element", {"{dir}odd", "Empty", "Empty", "{dir}report.csv"},
     proteinBanner("getAtomType", "Unknown atom type.....")},
    {"stick file missing", {"{dir}missing", "Empty", "{dir}sticks", "{dir}report.csv"},
     proteinBanner("read", "Unable to open {dir}sticks.pdb")},
    {"map refused", {"{dir}missing", "{dir}mode0", "Empty", "{dir}report.csv"},
     "============================== in MRC::read (string) ==========================\n"
     "Unsupported MRC mode 0\n" + kRule},
};

} // namespace

// The executable ends with status 1 after the failing stage's message, on
// standard output only; no report is written.
TEST(Failures, ExecutableStatusAndOutput)
{
    for (const Failure& f : kFailures) {
        SCOPED_TRACE(f.name);
        TempDir tmp;
        writeInputs(tmp);
        std::string command = SSEVAL_BINARY;
        for (const std::string& arg : f.args)
            command += " " + inFolder(arg, tmp.dir());
        command += " > " + tmp.path("stdout.txt") + " 2> " + tmp.path("stderr.txt");
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_EQ(readText(tmp.path("stdout.txt")), inFolder(f.out, tmp.dir()));
        EXPECT_EQ(readText(tmp.path("stderr.txt")), "");
        EXPECT_FALSE(exists(tmp.path("report.csv")));
    }
}

// In one process, a failed run returns its status, and the run after it
// prints and writes exactly what it would have alone.
TEST(Failures, NextRunInTheSameProcessIsUntouched)
{
    TempDir example;
    const std::vector<std::string> exampleArgs = copyExample3mht(example);
    const RunResult alone = run(exampleArgs);
    ASSERT_EQ(alone.status, 0);
    const std::string report = readText(example.path("report.csv"));

    for (const Failure& f : kFailures) {
        SCOPED_TRACE(f.name);
        TempDir tmp;
        writeInputs(tmp);
        std::vector<std::string> args = {"sseval"};
        for (const std::string& arg : f.args)
            args.push_back(inFolder(arg, tmp.dir()));
        const RunResult failed = run(args);
        EXPECT_EQ(failed.status, 1);
        EXPECT_EQ(failed.out, inFolder(f.out, tmp.dir()));

        std::filesystem::remove(example.path("report.csv"));
        const RunResult next = run(exampleArgs);
        EXPECT_EQ(next.status, 0);
        EXPECT_TRUE(next.out == alone.out);
        EXPECT_TRUE(next.err == alone.err);
        EXPECT_TRUE(readText(example.path("report.csv")) == report);
    }
}

// A report path that names an input file (by any name) is refused before
// anything is written: the input stays as it was and no output folder is made.
TEST(Failures, ReportPathThatIsAnInput)
{
    TempDir tmp;
    const std::vector<std::string> example = copyExample3mht(tmp);
    map_testing::writeMap(tmp.path("dmap1.mrc"), map_testing::countingMap(2, 2, 2));
    const std::string structure = readText(tmp.path("3mht.pdb"));
    struct Case {
        const char* name;
        std::string helix, sticks, report;
    };
    const Case cases[] = {
        {"the structure", example[2], example[3], tmp.path("3mht.pdb")},
        {"the structure by another name", example[2], example[3], tmp.dir() + "./x/../3mht.pdb"},
        {"a helix file further on in the series", example[2], "Empty", tmp.path("helix4.pdb")},
        {"the stick file", "Empty", example[3], tmp.path("sticks.pdb")},
        {"the map", tmp.path("dmap1"), "Empty", tmp.path("dmap1.mrc")},
    };
    std::filesystem::create_directory(tmp.path("x"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = readText(c.report);
        const RunResult r = run({"sseval", example[1], c.helix, c.sticks, c.report});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "Error: the report path is an input file: " + c.report + "\n");
        EXPECT_EQ(readText(c.report), before);
        EXPECT_FALSE(exists(tmp.path("output")));
    }
    EXPECT_EQ(readText(tmp.path("3mht.pdb")), structure);

    // A report beside the inputs is fine.
    EXPECT_EQ(run({"sseval", example[1], example[2], example[3], tmp.path("report.csv")}).status, 0);
}

// An output folder that cannot be written, and sheet files that cannot be
// written or cleared, end the run: the sheets read back would otherwise be
// missing, or left over from an earlier run, and the report silently wrong.
TEST(Failures, UnwritableOutput)
{
    {
        TempDir tmp;
        const std::vector<std::string> args = copyExample3mht(tmp);
        writeText(tmp.path("output"), "a file where the folder should be\n");
        const RunResult r = run(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Error: cannot write to the output folder " + tmp.dir() + "output\n");
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(exists(tmp.path("report.csv")));
    }
    if (::geteuid() != 0) { // permissions do not hold back the superuser
        TempDir tmp;
        const std::vector<std::string> args = copyExample3mht(tmp);
        std::filesystem::create_directory(tmp.path("output"));
        std::filesystem::permissions(tmp.path("output"), std::filesystem::perms::owner_read
                                                             | std::filesystem::perms::owner_exec);
        const RunResult r = run(args);
        std::filesystem::permissions(tmp.path("output"), std::filesystem::perms::owner_all);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Error: cannot write to the output folder " + tmp.dir() + "output\n");
    }
    {
        TempDir tmp;
        const std::vector<std::string> args = copyExample3mht(tmp);
        std::filesystem::create_directories(tmp.path("output/sheet_2.pdb"));
        const RunResult r = run(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(hasLine(r.err, "Error: cannot write " + tmp.dir() + "/output/sheet_2.pdb"));
        EXPECT_FALSE(exists(tmp.path("report.csv")));
    }
    {
        TempDir tmp;
        const std::vector<std::string> args = copyExample3mht(tmp);
        std::filesystem::create_directories(tmp.path("output/sheet_12.pdb/inside"));
        const RunResult r = run(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(hasLine(r.err, "Error: cannot remove " + tmp.dir() + "/output/sheet_12.pdb"));
        EXPECT_FALSE(exists(tmp.path("report.csv")));
    }
}

// Memory that cannot be had ends the run with a message and status 1, not
// an abort: here a map of 157 MB under a limit of about 120 MB of address
// space. (A sanitized build reserves far more address space than that for
// itself, so there the limit cannot be set.)
TEST(Failures, OutOfMemory)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "address space cannot be limited under AddressSanitizer";
#else
    TempDir tmp;
    copyExample3mht(tmp);
    map_testing::MapFile f;
    f.n[0] = 256;
    f.n[1] = 256;
    f.n[2] = 600;
    const std::string header = map_testing::mapBytes(f);
    {
        std::ofstream file(tmp.path("big1.mrc"), std::ios::binary);
        file.write(header.data(), static_cast<std::streamsize>(header.size()));
    }
    // The values, all 0, as a hole in the file: nothing is written to disk.
    std::filesystem::resize_file(tmp.path("big1.mrc"), header.size() + 256u * 256u * 600u * 4u);
    const std::string command = "ulimit -v 120000; " + std::string(SSEVAL_BINARY) + " " + tmp.path("3mht") + " "
                                + tmp.path("big1") + " Empty " + tmp.path("report.csv") + " > "
                                + tmp.path("stdout.txt") + " 2> " + tmp.path("stderr.txt");
    const int status = std::system(("sh -c '" + command + "'").c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(readText(tmp.path("stderr.txt")), "Error: out of memory while reading the detected-helix map\n");
    EXPECT_FALSE(exists(tmp.path("report.csv")));
#endif
}
