/*
 * Checks whole command line runs and, directly, the functions that split paths, scan series names
 * and read point files. Most run tests hand an argument list, program name first, to run and
 * inspect the exit status, both output streams and the files left behind; one starts the built
 * binary through the shell. Structures and point files are generated for each test in a TempDir.
 * Two tests also touch the process's working directory, one by writing a file there and one by
 * changing it, so they must clean up before they end.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "RunSupport.h"
#include "TestSupport.h"
#include "axes/FileSeries.h"
#include "axes/OutputFiles.h"
#include "axes/PointFiles.h"
#include "driver/CommandLine.h"
#include "protein_pdb_lines.h"

using namespace sseval;

using namespace testing_support;

namespace {

// Compared character for character, so the double spaces and the space before the first newline
// count.
const char* const kUsage =
    "usage: sseval trueStructureFileLocation  DetectedHelixFileLocation DetectedStickFileLocation  "
    "LocationToCreateOutputFile \n"
    "Only trueStructureFileLocation is required. Replace argument with 'Empty' if not using it.\n";

// A point file of n points along z, x = shift.
void writeSeriesFile(const std::string& path, int n, double shift)
{
    // The REMARK, TER and END lines carry no point. The points are 1 apart, at z = 0 to n - 1, and
    // the shift in x tells the files of a series apart.
    std::string text = "REMARK  detected element\n";
    for (int i = 0; i < n; ++i)
        text += pointLine(static_cast<std::size_t>(i), {shift, 0.0, 1.0 * i}, " H  ", "HOH ", 'E') + "\n";
    text += "TER\nEND\n";
    writeText(path, text);
}

} // namespace

TEST(CommandLine, WrongArgumentCountPrintsUsageAndFails)
{
    // The counts include the program name, so 1 means no arguments at all. 5 is left out because
    // it is the accepted form with four arguments.
    for (std::size_t count : {1u, 2u, 3u, 4u, 6u}) {
        std::vector<std::string> args = {"sseval"};
        for (std::size_t i = 1; i < count; ++i)
            args.push_back("Empty");
        const RunOutput r = run(args);
        EXPECT_EQ(r.status, 1) << count;
        EXPECT_EQ(r.out, kUsage) << count;
        EXPECT_EQ(r.err, "");
    }
}

TEST(CommandLine, HelpAndVersionSucceed)
{
    for (const char* flag : {"-h", "--help"}) {
        const RunOutput r = run({"sseval", flag});
        EXPECT_EQ(r.status, 0);
        // The usage, then the options.
        EXPECT_EQ(r.out.substr(0, std::string(kUsage).size()), kUsage);
        EXPECT_TRUE(hasLine(r.out, "Options, before the four arguments:"));
        for (const char* option : {"  --summary ", "  --json FILE ", "  --html FILE ", "  --chimerax FILE.cxc ",
                                   "  --chain IDS ", "  --outdir DIR ", "  --ss records|dssp|auto ", "  -h, --help ", "  --version "})
            EXPECT_NE(r.out.find(option), std::string::npos) << option;
    }
    const RunOutput v = run({"sseval", "--version"});
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out, std::string("sseval ") + SSEVAL_VERSION + "\n");
}

// An unknown option, or --json without its file, is named on the error
// stream before the usage, and the run does not start; options come before
// the four arguments, in any order.
TEST(CommandLine, OptionsBeforeTheArguments)
{
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // The first case has four proper arguments, so only the unknown option can stop it. In the
    // last two the options are fine but three or five arguments remain, which gives the usage with
    // nothing on the error stream.
    const Case cases[] = {
        {{"sseval", "--colour", "a", "b", "c", "d"}, "sseval: unknown option --colour\n"},
        {{"sseval", "--summary", "--json"}, "sseval: the option --json needs a file\n"},
        {{"sseval", "--summary", "a", "b", "c"}, ""},
        {{"sseval", "--json", "r.json", "a", "b", "c", "d", "e"}, ""},
    };
    for (const Case& c : cases) {
        const RunOutput r = run(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, kUsage);
    }
    // Both spellings of an option's value are covered, as a separate word and after an equals
    // sign, each with --summary on a different side.
    TempDir tmp;
    writeText(tmp.path("1abc.pdb"), protein_test::alanines('A', 1, 5));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"sseval", "--summary", "--json", tmp.path("r.json"), tmp.path("1abc"), "Empty",
                                   "Empty", "Empty"},
          std::vector<std::string>{"sseval", "--json=" + tmp.path("r.json"), "--summary", tmp.path("1abc"), "Empty",
                                   "Empty", "Empty"}}) {
        // Both passes write the same file, so one left by the first would let the second pass its
        // check without writing anything.
        std::filesystem::remove(tmp.path("r.json"));
        const RunOutput r = run(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find("\nSummary\n"), std::string::npos);
        EXPECT_TRUE(exists(tmp.path("r.json")));
    }
}

TEST(CommandLine, TheRealProgramExitsWithUsage)
{
    // Three arguments instead of four. Only standard output is discarded, so error messages still
    // reach the test log.
    const std::string command = std::string(SSEVAL_BINARY) + " a b c > /dev/null";
    // std::system returns a wait status, not the exit code. WEXITSTATUS means something only once
    // WIFEXITED holds, hence the ASSERT before it.
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

TEST(CommandLine, BaseDirEndsAtTheLastSeparator)
{
    struct Case {
        const char* arg;
        const char* baseDir;
    };
    // Slash and backslash both separate, and whichever comes last wins. The separator stays in the
    // result, so a file name can be appended directly; a bare name gives the current folder.
    const Case cases[] = {
        {"/data/run1/1abc", "/data/run1/"},
        {"C:\\maps\\1abc", "C:\\maps\\"},
        {"mixed/dir\\1abc", "mixed/dir\\"},
        {"a\\b/1abc", "a\\b/"},
        {"1abc", "./"},
        {"/1abc", "/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(baseDirOf(c.arg), c.baseDir) << c.arg;
}

TEST(FileSeriesNames, ScanFindsTheRightmostZeroOrOne)
{
    struct Case {
        const char* name;
        const char* prefix;
        int number;
        const char* suffix;
    };
    // The scan looks for a single character, not a whole number: "helix10" splits at its final 0
    // and leaves "helix1" as prefix. In "/data/run1/helix2" the 2 is passed over, so the 1 of the
    // folder name is taken and "/helix2" becomes the suffix. With no match the number is -1 and
    // both parts are empty.
    const Case cases[] = {
        {"C:\\maps\\helix1", "C:\\maps\\helix", 1, ""},
        {"C:\\run1\\det0_h", "C:\\run1\\det", 0, "_h"},
        {"/data/run1/helix2", "/data/run", 1, "/helix2"},
        {"/data/helix2", "", -1, ""},
        {"helix10", "helix1", 0, ""},
        {"0abc", "", -1, ""}, // the first character is not examined
    };
    for (const Case& c : cases) {
        const FileSeries s = scanSeries(c.name, static_cast<long>(std::string(c.name).size()) - 1, 1);
        EXPECT_EQ(s.prefix, c.prefix) << c.name;
        EXPECT_EQ(s.number, c.number) << c.name;
        EXPECT_EQ(s.suffix, c.suffix) << c.name;
    }
    // An empty name has -1 as its last index and must simply find nothing.
    EXPECT_EQ(scanSeries("", -1, 1).number, -1);
    // Limits outside the two characters still find the 1.
    EXPECT_EQ(scanSeries("a1", 10, -5).number, 1);
    // Starting at index 2 passes over the last 1, so the match is at index 1.
    EXPECT_EQ(scanSeries("a1b1", 2, 0).prefix, "a");
}

TEST(PointFileReading, OnlyLinesWithThreeNumbersGivePoints)
{
    TempDir tmp;
    // The REMARK line has plenty of numbers but gives no point, and neither does the atom with
    // only two coordinates. TER and END do not stop the reading, a carriage return does no harm,
    // and the last line counts without a newline.
    writeText(tmp.path("p.pdb"),
              "REMARK   1 0.0 1.0 2.0 3.0 4.0 5.0 6.0 7.0 8.0 9.0 10.0 11.0 12.0\n"
              "ATOM      1  N   MET A   1      27.340  24.430   2.614  1.00  9.67           N\n"
              "ATOM      0 H  HOH E   0     -123.456    1.000   -2.500\n"
              "\n"
              "ATOM      2  CA  MET A   1      26.266  25.413\n"
              "TER\n"
              "ATOM      3 H  HOH E   3        4.000    5.000    6.000\r\n"
              "END\n"
              "ATOM      4 H  HOH E   4        7.000    8.000    9.000");
    const PointFile p = readPointFile(tmp.path("p.pdb"));
    const Axis expected = {{27.34, 24.43, 2.614}, {-123.456, 1.0, -2.5}, {4, 5, 6}, {7, 8, 9}};
    EXPECT_TRUE(p.opened);
    EXPECT_EQ(p.points, expected);
    // The opened flag tells a missing file from one that has no points.
    EXPECT_FALSE(readPointFile(tmp.path("absent.pdb")).opened);
    EXPECT_TRUE(readPointFile(tmp.path("absent.pdb")).points.empty());
}

TEST(Run, CreatesTheOutputFolderAndReadsNothingWithoutSeries)
{
    TempDir tmp;
    writeText(tmp.path("1abc.pdb"), protein_test::alanines('A', 1, 1));
    // A stray "-1.pdb" must never be looked for.
    writeSeriesFile("-1.pdb", 3, 0.0);
    // A name without 0 or 1 scans to number -1 with empty prefix and suffix, which joined together
    // would spell "-1.pdb".
    const RunOutput r = run({"sseval", tmp.path("1abc"), "Empty", "Empty", "Empty"});
    // Removed before the checks, since it lies outside the TempDir.
    std::remove("-1.pdb");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(std::filesystem::is_directory(tmp.path("output")));
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path("output")));
    EXPECT_FALSE(exists("C:\\random"));
}

TEST(Run, EmptyIsTestedBeforeTheMap)
{
    TempDir tmp;
    const std::string cwd = std::filesystem::current_path();
    // Relative names now resolve in the scratch folder, where the word Empty would match a real
    // map file if it were taken as a name.
    std::filesystem::current_path(tmp.dir());
    writeText("Empty.mrc", "not a map");
    writeText("1abc.pdb", protein_test::alanines('A', 1, 3));
    const RunOutput r = run({"sseval", "1abc", "Empty", "Empty", "Empty"});
    // Restored before the TempDir goes away, so later tests do not start in a deleted folder.
    std::filesystem::current_path(cwd);
    EXPECT_EQ(r.status, 0);
    // The map was never tried: no map message, straight to the matching
    // (after the note that the structure has no records).
    EXPECT_EQ(r.err, "Warning: no helix or strand records for chain A of the true structure, so no true elements; "
                     "--ss auto or --ss dssp takes them from DSSP\nBeginning matching.\n");
    EXPECT_TRUE(std::filesystem::is_directory(tmp.path("output")));
}

TEST(Run, PointFileSeriesFromZeroAndFromOne)
{
    for (int first : {0, 1}) {
        SCOPED_TRACE(first);
        TempDir tmp;
        // Two true helices: the first two files of the series are helices.
        writeText(tmp.path("1abc.pdb"), protein_test::helixLine(1, 'A', 1, 6) + "\n" +
                                            protein_test::helixLine(2, 'A', 8, 12) + "\n" +
                                            protein_test::alanines('A', 1, 12));
        // Only the first file is named on the command line; the run has to find the other two by
        // counting up.
        for (int k = 0; k < 3; ++k)
            writeSeriesFile(tmp.path("det" + std::to_string(first + k) + "_h.pdb"), 4, k);
        const RunOutput r = run({"sseval", tmp.path("1abc"), tmp.path("det" + std::to_string(first) + "_h"),
                                 "Empty", "Empty"});
        EXPECT_EQ(r.status, 0);
        for (int k = 0; k < 3; ++k) {
            // Trace numbers follow the input files and do not restart for sheets: from 1, the
            // outputs are traceHelix1, traceHelix2 and traceSheet3.
            const std::string kind = k < 2 ? "/output/traceHelix" : "/output/traceSheet";
            const std::string out = tmp.dir() + kind + std::to_string(first + k) + ".pdb";
            ASSERT_TRUE(exists(out)) << out;
            Axis expected = {{1.0 * k, 0, 0}, {1.0 * k, 0, 1}, {1.0 * k, 0, 2}, {1.0 * k, 0, 3}};
            // The expected points come from interpolateAxis itself, so this checks which points
            // are written and how, not the interpolation.
            interpolateAxis(expected, 0.1);
            const std::vector<std::string> lines = splitLines(readText(out));
            // A trace holds one line for each point and nothing else, without REMARK, TER or END.
            ASSERT_EQ(lines.size(), expected.size());
            for (std::size_t i = 0; i < lines.size(); ++i)
                EXPECT_EQ(lines[i], pointLine(i, expected[i], " H  ", "HOH ", 'E'));
        }
        // The series ends at the first number that has no file.
        EXPECT_FALSE(exists(tmp.dir() + "/output/traceSheet" + std::to_string(first + 3) + ".pdb"));
    }
}
