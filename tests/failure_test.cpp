// Runs that cannot go on: every failure a run can meet, with its exact text,
// the stream it is shown on and its exit status - from the command line (in
// process and as the executable) and, for those met while evaluating, as the
// Failure evaluate throws - and a process that goes on with the next run
// after a failed one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

#include <unistd.h>

#include "RunSupport.h"
#include "TestSupport.h"
#include "driver/CommandLine.h"
#include "map_TestMaps.h"
#include "protein_pdb_lines.h"
#include "sseval/Evaluate.h"

using namespace sseval;

using namespace testing_support;

namespace {

const std::string kRule = std::string(79, '=') + "\n";
const std::string kUsage =
    "usage: sseval trueStructureFileLocation  DetectedHelixFileLocation DetectedStickFileLocation  "
    "LocationToCreateOutputFile \n"
    "Only trueStructureFileLocation is required. Replace argument with 'Empty' if not using it.\n";

std::string proteinBanner(const std::string& method, const std::string& message)
{
    return "\n================================ in Protein." + method + "() ====================\n" + message + "\n"
           + kRule;
}

std::string mapBanner(const std::string& message)
{
    return "============================== in MRC::read (string) ==========================\n" + message + "\n"
           + kRule;
}

std::string inFolder(std::string text, const std::string& dir)
{
    for (std::size_t at = text.find("{dir}"); at != std::string::npos; at = text.find("{dir}"))
        text.replace(at, 5, dir);
    return text;
}

// A folder with the inputs the failures need: a structure whose second atom
// has no element letter, one of two chains, a gzipped file that is not
// gzip, a text that is not mmCIF, a map of mode 0, a truncated map, a
// structure of three alanines and a stick file of two sheets.
void writeInputs(const TempDir& tmp)
{
    writeText(tmp.path("odd.pdb"), protein_test::atomLine(" N  ", "ALA", 'A', 1, 0, 0, 0) + "\n"
                                       + protein_test::atomLine(" FE ", "ALA", 'A', 1, 1, 0, 0) + "\n");
    writeText(tmp.path("ab.pdb"), protein_test::alanines('A', 1, 3) + protein_test::alanines('B', 1, 3));
    const std::string gz = readText(std::string(SSEVAL_TEST_DATA_DIR) + "/1A8O.pdb.gz");
    writeText(tmp.path("cut.pdb.gz"), gz.substr(0, gz.size() / 2));
    writeText(tmp.path("bad.cif"), "data_x\nloop_\n_atom_site.id\n_atom_site.type_symbol\n1\n");
    writeText(tmp.path("ala.pdb"), protein_test::alanines('A', 1, 3));
    map_testing::MapFile mode0 = map_testing::countingMap(2, 2, 2);
    mode0.mode = 0;
    map_testing::writeMap(tmp.path("mode0.mrc"), mode0);
    map_testing::MapFile cut = map_testing::countingMap(2, 2, 2);
    cut.dropBytes = 8;
    map_testing::writeMap(tmp.path("cut.mrc"), cut);
    std::string sticks;
    for (int k = 0; k < 4; ++k)
        sticks += protein_test::atomLine(" CA ", "GLY", 'A', 1, 0, 0, k < 2 ? k : 10 + k) + "\n";
    writeText(tmp.path("sticks.pdb"), sticks);
}

struct Case {
    const char* name;
    std::vector<std::string> args; // after the program name; {dir} stands for the folder
    std::string out;               // standard output, {dir} likewise
    std::string err;               // the error stream
    bool evaluating = true;        // met while evaluating: evaluate throws it
};

const Case kCases[] = {
    {"wrong number of arguments", {"{dir}ala", "Empty", "Empty"}, kUsage, "", false},
    {"unknown option", {"--colour", "{dir}ala", "Empty", "Empty", "Empty"}, kUsage,
     "sseval: unknown option --colour\n", false},
    {"option without its value", {"--summary", "--json"}, kUsage, "sseval: the option --json needs a file\n", false},
    {"--ss with another value", {"--ss", "maybe", "{dir}ala", "Empty", "Empty", "Empty"}, kUsage,
     "sseval: the option --ss takes records, dssp or auto, not maybe\n", false},
    {"--chain without an ID", {"--chain=", "{dir}ala", "Empty", "Empty", "Empty"}, kUsage,
     "sseval: the option --chain needs a chain ID\n", false},
    {"report path that is an input", {"{dir}ala", "Empty", "Empty", "{dir}ala.pdb"}, "",
     "Error: the report path is an input file: {dir}ala.pdb\n", false},
    {"true structure missing", {"{dir}missing", "Empty", "Empty", "{dir}report.csv"},
     proteinBanner("read", "Unable to open {dir}missing.pdb"), ""},
    {"atom without an element", {"{dir}odd", "Empty", "Empty", "{dir}report.csv"},
     proteinBanner("getAtomType", "Unknown atom type....."), ""},
    {"chain not in the file", {"--chain", "C", "{dir}ab", "Empty", "Empty", "{dir}report.csv"}, "",
     "Error: chain C not found; chains in the file: A B\n"},
    {"gzipped file cut short", {"{dir}cut", "Empty", "Empty", "{dir}report.csv"}, "",
     "Reading the true structure from {dir}cut.pdb.gz\n"
     "Error: cannot read {dir}cut.pdb.gz: cannot be decompressed: unexpected end of file\n"},
    {"mmCIF file that is not", {"{dir}bad", "Empty", "Empty", "{dir}report.csv"}, "",
     "Reading the true structure from {dir}bad.cif\n"
     "Error: {dir}bad.cif line 2: the loop of _atom_site has 1 value for its 2 items, not a whole number of "
     "rows\n"},
    {"stick file missing", {"{dir}ala", "Empty", "{dir}sticks2", "{dir}report.csv"},
     proteinBanner("read", "Unable to open {dir}sticks2.pdb"), ""},
    {"map of another mode", {"{dir}ala", "{dir}mode0", "Empty", "{dir}report.csv"},
     mapBanner("Unsupported MRC mode 0"), ""},
    {"map cut short", {"{dir}ala", "{dir}cut", "Empty", "{dir}report.csv"}, mapBanner("MRC file truncated"), ""},
    {"sheet map missing", {"--sheet-map", "{dir}nosuch", "{dir}ala", "Empty", "Empty", "{dir}report.csv"},
     mapBanner("Can't open given Map file ( {dir}nosuch.mrc ). "), ""},
};

// The failures met while evaluating, as evaluate throws them.
void expectEvaluateThrows(const Case& c, const std::string& dir)
{
    // The options (--chain or --sheet-map, each with its value), then the
    // four arguments.
    EvaluationInputs inputs;
    EvaluationSettings settings;
    std::size_t first = 0;
    for (; c.args[first] == "--chain" || c.args[first] == "--sheet-map"; first += 2) {
        if (c.args[first] == "--chain")
            settings.chains = ChainSelection::parse(c.args[first + 1]);
        else
            inputs.sheetMap = inFolder(c.args[first + 1], dir);
    }
    inputs.trueStructure = inFolder(c.args[first], dir);
    inputs.detectedHelices = inFolder(c.args[first + 1], dir);
    inputs.detectedSticks = inFolder(c.args[first + 2], dir);
    RecordingSink sink;
    const Failure failure = failureOf([&] { evaluate(std::move(inputs), settings, sink); });
    EXPECT_EQ(failure.status(), 1);
    const std::string shown = failure.shownText();
    if (failure.form() == Failure::Form::Banner) {
        EXPECT_EQ(shown, inFolder(c.out, dir));
    } else {
        EXPECT_EQ(failure.form(), Failure::Form::Line);
        EXPECT_EQ(sink.warningText + shown, inFolder(c.err, dir));
    }
}

// Runs the executable on args (after the program name), its standard output
// and error stream into tmp's stdout.txt and stderr.txt; its exit status, -1
// when it did not exit.
int runExecutable(const std::vector<std::string>& args, const TempDir& tmp)
{
    std::string command = SSEVAL_BINARY;
    for (std::size_t i = 1; i < args.size(); ++i)
        command += " '" + args[i] + "'";
    command += " > " + tmp.path("stdout.txt") + " 2> " + tmp.path("stderr.txt");
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

// Each failure: its text on its stream, nothing on the other, status 1 and
// no report, whether run in process or as the executable; evaluate throws
// the same failure.
TEST(Failures, EveryFailureWithItsTextAndStatus)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        writeInputs(tmp);
        std::vector<std::string> args = {"sseval"};
        for (const std::string& arg : c.args)
            args.push_back(inFolder(arg, tmp.dir()));

        const RunOutput r = run(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, inFolder(c.out, tmp.dir()));
        EXPECT_EQ(r.err, inFolder(c.err, tmp.dir()));
        EXPECT_FALSE(exists(tmp.path("report.csv")));

        EXPECT_EQ(runExecutable(args, tmp), 1);
        std::string out = r.out;
        if (out.compare(0, 14, "usage: sseval ") == 0)
            out.replace(7, 6, SSEVAL_BINARY); // the executable is named as it was started
        EXPECT_EQ(readText(tmp.path("stdout.txt")), out);
        EXPECT_EQ(readText(tmp.path("stderr.txt")), r.err);

        if (c.evaluating)
            expectEvaluateThrows(c, tmp.dir());
    }
}

// In one process, a failed run returns its status, and the run after it
// prints and writes exactly what it would have alone.
TEST(Failures, NextRunInTheSameProcessIsUntouched)
{
    TempDir example;
    const std::vector<std::string> exampleArgs = copyExample3mht(example);
    const RunOutput alone = run(exampleArgs);
    ASSERT_EQ(alone.status, 0);
    const std::string report = readText(example.path("report.csv"));

    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        writeInputs(tmp);
        std::vector<std::string> args = {"sseval"};
        for (const std::string& arg : c.args)
            args.push_back(inFolder(arg, tmp.dir()));
        const RunOutput failed = run(args);
        EXPECT_EQ(failed.status, 1);
        EXPECT_EQ(failed.out, inFolder(c.out, tmp.dir()));

        std::filesystem::remove(example.path("report.csv"));
        const RunOutput next = run(exampleArgs);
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
    struct PathCase {
        const char* name;
        std::string helix, sticks, report;
    };
    const PathCase cases[] = {
        {"the structure", example[2], example[3], tmp.path("3mht.pdb")},
        {"the structure by another name", example[2], example[3], tmp.dir() + "./x/../3mht.pdb"},
        {"a helix file further on in the series", example[2], "Empty", tmp.path("helix4.pdb")},
        {"the stick file", "Empty", example[3], tmp.path("sticks.pdb")},
        {"the map", tmp.path("dmap1"), "Empty", tmp.path("dmap1.mrc")},
    };
    std::filesystem::create_directory(tmp.path("x"));
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = readText(c.report);
        const RunOutput r = run({"sseval", example[1], c.helix, c.sticks, c.report});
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
// written or cleared, end the run: the sheets of the folder would otherwise
// be missing, or left over from an earlier run. Outputs that cannot be
// written but end nothing (the report, the JSON result) give status 1 after
// the whole account.
TEST(Failures, UnwritableOutput)
{
    {
        TempDir tmp;
        const std::vector<std::string> args = copyExample3mht(tmp);
        writeText(tmp.path("output"), "a file where the folder should be\n");
        const RunOutput r = run(args);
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
        const RunOutput r = run(args);
        std::filesystem::permissions(tmp.path("output"), std::filesystem::perms::owner_all);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Error: cannot write to the output folder " + tmp.dir() + "output\n");
    }
    {
        TempDir tmp;
        const std::vector<std::string> args = copyExample3mht(tmp);
        std::filesystem::create_directories(tmp.path("output/sheet_2.pdb"));
        const RunOutput r = run(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(hasLine(r.err, "Error: cannot write " + tmp.dir() + "/output/sheet_2.pdb"));
        EXPECT_EQ(r.err.find("Beginning matching."), std::string::npos);
        EXPECT_FALSE(exists(tmp.path("report.csv")));
    }
    {
        TempDir tmp;
        const std::vector<std::string> args = copyExample3mht(tmp);
        std::filesystem::create_directories(tmp.path("output/sheet_12.pdb/inside"));
        const RunOutput r = run(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(hasLine(r.err, "Error: cannot remove " + tmp.dir() + "/output/sheet_12.pdb"));
        EXPECT_FALSE(exists(tmp.path("report.csv")));
    }
    {
        TempDir tmp;
        std::vector<std::string> args = copyExample3mht(tmp);
        const RunOutput alone = run(args);
        args[4] = tmp.path("no/such/folder/report.csv");
        args.insert(args.begin() + 1, {"--json", tmp.path("no/such/folder/r.json")});
        const RunOutput r = run(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, alone.out);
        const std::string reportLine = "Error: cannot write report " + args[6] + "\n";
        const std::string jsonLine = "Error: cannot write JSON " + tmp.path("no/such/folder/r.json") + "\n";
        EXPECT_EQ(without(without(r.err, reportLine), jsonLine), alone.err);
        EXPECT_NE(r.err.find(reportLine), std::string::npos);
        EXPECT_EQ(r.err.substr(r.err.size() - jsonLine.size()), jsonLine);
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

namespace {

// The grouping, matching and map-figure options with a value they do not
// take, or together when they cannot be: each a usage error before anything
// is read.
const Case kOptionCases[] = {
    {"--level not a number", {"--level", "abc"}, kUsage,
     "sseval: the option --level takes a number above 0, not abc\n"},
    {"--level at 0", {"--level", "0"}, kUsage, "sseval: the option --level takes a number above 0, not 0\n"},
    {"--level-fraction at 1", {"--level-fraction", "1"}, kUsage,
     "sseval: the option --level-fraction takes a number between 0 and 1, not 1\n"},
    {"--level-fraction at 0", {"--level-fraction", "0"}, kUsage,
     "sseval: the option --level-fraction takes a number between 0 and 1, not 0\n"},
    {"--max-angle below 0", {"--max-angle", "-1"}, kUsage,
     "sseval: the option --max-angle takes a number of degrees, 0 or more, not -1\n"},
    {"--max-angle infinite", {"--max-angle", "inf"}, kUsage,
     "sseval: the option --max-angle takes a number of degrees, 0 or more, not inf\n"},
    {"--gate at 0", {"--gate", "0"}, kUsage, "sseval: the option --gate takes a number above 0, not 0\n"},
    {"--gate empty", {"--gate="}, kUsage, "sseval: the option --gate takes a number above 0, not \n"},
    {"--max-lateral with a unit", {"--max-lateral", "5x"}, kUsage,
     "sseval: the option --max-lateral takes a number above 0, not 5x\n"},
    {"--max-lateral not a number", {"--max-lateral", "nan"}, kUsage,
     "sseval: the option --max-lateral takes a number above 0, not nan\n"},
    {"--level and --level-fraction", {"--level", "1", "--level-fraction", "0.5"}, kUsage,
     "sseval: --level and --level-fraction both set the grouping level: give one\n"},
    {"--labels and --split", {"--labels", "--split"}, kUsage,
     "sseval: a labelled map (--labels) takes no --level, --level-fraction or --split\n"},
    {"--labels and --level-fraction", {"--level-fraction", "0.3", "--labels"}, kUsage,
     "sseval: a labelled map (--labels) takes no --level, --level-fraction or --split\n"},
    {"--sheet-level at 0", {"--sheet-level", "0"}, kUsage,
     "sseval: the option --sheet-level takes a number above 0, not 0\n"},
    {"--sheet-level below 0", {"--sheet-level", "-1"}, kUsage,
     "sseval: the option --sheet-level takes a number above 0, not -1\n"},
    {"--sheet-level not a number", {"--sheet-level", "abc"}, kUsage,
     "sseval: the option --sheet-level takes a number above 0, not abc\n"},
    {"--sheet-map empty", {"--sheet-map="}, kUsage, "sseval: the option --sheet-map needs a map name\n"},
};

} // namespace

// Each is refused with its message and status 1, in process and as the
// executable, and nothing is written; an option without its value, last on
// the line, likewise.
TEST(Failures, GroupingAndMatchingOptionsOutOfRange)
{
    std::vector<Case> cases(std::begin(kOptionCases), std::end(kOptionCases));
    for (Case& c : cases)
        for (const char* argument : {"{dir}ala", "Empty", "Empty", "{dir}report.csv"})
            c.args.push_back(argument);
    cases.push_back({"--gate without its value", {"--one-to-one", "--gate"}, kUsage,
                     "sseval: the option --gate needs a number\n"});
    cases.push_back({"--level without its value", {"--level"}, kUsage, "sseval: the option --level needs a number\n"});
    cases.push_back({"--sheet-map without its value", {"--sheet-map"}, kUsage,
                     "sseval: the option --sheet-map needs a map name\n"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        writeText(tmp.path("ala.pdb"), protein_test::alanines('A', 1, 3));
        std::vector<std::string> args = {"sseval"};
        for (const std::string& arg : c.args)
            args.push_back(inFolder(arg, tmp.dir()));
        const RunOutput r = run(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);

        EXPECT_EQ(runExecutable(args, tmp), 1);
        EXPECT_EQ(readText(tmp.path("stderr.txt")), c.err);
        EXPECT_FALSE(exists(tmp.path("report.csv")));
        EXPECT_FALSE(exists(tmp.path("output")));
    }
}

// Just inside each range, the number is taken as given.
TEST(Failures, NumbersJustInsideTheirRangesAreTaken)
{
    std::ostringstream out;
    const std::optional<EvaluationRequest> line =
        parseCommandLine({"sseval", "--level-fraction", "0.999", "--max-angle", "0", "--gate", "0.001", "--max-lateral",
                          "1e-3", "a", "Empty", "Empty", "Empty"},
                         out);
    ASSERT_TRUE(line);
    const EvaluationSettings& s = line->settings;
    EXPECT_EQ(s.grouping.levelFraction, 0.999);
    EXPECT_EQ(s.matching.maxAngle, 0.0);
    EXPECT_EQ(s.matching.centreGate, 0.001);
    EXPECT_EQ(s.matching.lateralLimit, 0.001);
    const std::optional<EvaluationRequest> level =
        parseCommandLine({"sseval", "--level", "1e-9", "--split", "a", "Empty", "Empty", "Empty"}, out);
    ASSERT_TRUE(level);
    EXPECT_EQ(level->settings.grouping.level, 1e-9);
    EXPECT_TRUE(level->settings.grouping.split);
}
