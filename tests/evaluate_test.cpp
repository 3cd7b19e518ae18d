// The library's entry point: evaluate on both bundled examples in a folder
// that cannot be written, from paths and from a structure and map already
// read. Nothing is written and nothing printed, and the result holds all a
// run shows: the command line's console account and report, written from
// it, are the golden ones.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <iostream>
#include <set>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "TestSupport.h"
#include "sseval/Evaluate.h"
#include "sseval/Failure.h"
#include "sseval/Outputs.h"

using namespace sseval;

using namespace testing_support;

namespace {

std::string golden(const std::string& example, const std::string& file)
{
    return readText(std::string(SSEVAL_TEST_DATA_DIR) + "/../golden/" + example + "/" + file);
}

std::set<std::string> listing(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        names.insert(entry.path().string());
    return names;
}

// Standard output and the error stream of the process, kept while it lives.
class CapturedConsole {
public:
    CapturedConsole() : out_(std::cout.rdbuf(outText_.rdbuf())), err_(std::cerr.rdbuf(errText_.rdbuf())) {}
    ~CapturedConsole()
    {
        std::cout.rdbuf(out_);
        std::cerr.rdbuf(err_);
    }
    std::string text() const { return outText_.str() + errText_.str(); }

private:
    std::ostringstream outText_;
    std::ostringstream errText_;
    std::streambuf* out_;
    std::streambuf* err_;
};

// The bundled example copied into a folder, which is then made read-only,
// and the process moved into it.
class ReadOnlyExample {
public:
    explicit ReadOnlyExample(const std::string& example) : previous_(std::filesystem::current_path())
    {
        for (const auto& entry : std::filesystem::directory_iterator(std::string(SSEVAL_EXAMPLES_DIR) + "/" + example))
            std::filesystem::copy_file(entry.path(), tmp_.path(entry.path().filename().string()));
        before_ = listing(tmp_.dir());
        ::chmod(tmp_.dir().c_str(), 0555);
        std::filesystem::current_path(tmp_.dir());
    }
    ~ReadOnlyExample()
    {
        std::filesystem::current_path(previous_);
        ::chmod(tmp_.dir().c_str(), 0755);
    }
    std::string path(const std::string& name) const { return tmp_.path(name); }
    bool untouched() const { return listing(tmp_.dir()) == before_; }

    EvaluationInputs inputs(const std::string& example) const
    {
        EvaluationInputs in;
        in.trueStructure = path(example);
        in.detectedHelices = path("helix1");
        in.detectedSticks = path("sticks");
        in.report = path("report.csv");
        return in;
    }

private:
    TempDir tmp_;
    std::filesystem::path previous_;
    std::set<std::string> before_;
};

// What the command line prints and writes for a result: the messages of the
// moment (a sink's), then the accounts written from the result.
void expectGoldenOutputs(const RunResult& result, const RecordingSink& sink, const std::string& example)
{
    std::ostringstream out;
    std::ostringstream err;
    writeMatchingAccount(result, out, err);
    writeElementAccount(result, out, err);
    EXPECT_TRUE(sink.progressText + out.str() == golden(example, "stdout.txt")) << "standard output";
    EXPECT_TRUE(sink.warningText + err.str() == golden(example, "stderr.txt")) << "the error stream";
    EXPECT_TRUE(reportText(result) == golden(example, "report.csv")) << "the report";
}

class Examples : public ::testing::TestWithParam<const char*> {};

} // namespace

TEST_P(Examples, NothingWrittenNothingPrintedAndTheResultHoldsTheRun)
{
    const std::string example = GetParam();
    const ReadOnlyExample folder(example);
    RunResult quiet;
    {
        const CapturedConsole console;
        quiet = evaluate(folder.inputs(example));
        EXPECT_EQ(console.text(), "");
    }
    EXPECT_TRUE(folder.untouched());
    EXPECT_FALSE(exists(folder.path("output")));

    RecordingSink sink;
    const RunResult result = evaluate(folder.inputs(example), EvaluationSettings(), sink);
    EXPECT_TRUE(folder.untouched());
    expectGoldenOutputs(result, sink, example);
    EXPECT_EQ(resultJson(quiet), resultJson(result));
    EXPECT_EQ(result.inputs.baseDir, folder.path(""));
    EXPECT_EQ(result.inputs.sticks, StickInput::SplitFile);
    EXPECT_EQ(result.inputs.helices, example == "3hsy" ? HelixInput::Map : HelixInput::PointFiles);
}

INSTANTIATE_TEST_SUITE_P(Evaluate, Examples, ::testing::Values("3mht", "3hsy"));

// A structure and a map already read give the run of their files.
TEST(Evaluate, StructureAndMapAlreadyRead)
{
    const ReadOnlyExample folder("3hsy");
    SilentSink silent;
    EvaluationInputs inputs = folder.inputs("3hsy");
    inputs.structure = readTrueStructure(folder.path("3hsy"), ChainSelection(), SecondarySource::Records, silent);
    inputs.helixMap = readMap(folder.path("helix1.mrc"), silent);
    RecordingSink sink;
    const RunResult result = evaluate(std::move(inputs), EvaluationSettings(), sink);
    EXPECT_TRUE(folder.untouched());
    EXPECT_TRUE(reportText(result) == golden("3hsy", "report.csv"));
    // The map is prepared and grouped as a map read by its name.
    EXPECT_EQ(sink.progressText, "Normalizing the map ...\n\nFiltering the map ...\n\nGrouping voxels ...\n");
    EXPECT_EQ(result.inputs.helices, HelixInput::Map);
    EXPECT_FALSE(result.inputs.mapPath);
}

// An evaluation whose files will not be written (the Python module without
// an outdir) names none: no trace has a file and the result no output
// folder; everything else is the run's.
TEST(Evaluate, ARunThatWritesNoFilesNamesNone)
{
    const ReadOnlyExample folder("3hsy");
    const RunResult named = evaluate(folder.inputs("3hsy"));
    EvaluationSettings settings;
    settings.writesFiles = false;
    RecordingSink sink;
    const RunResult unnamed = evaluate(folder.inputs("3hsy"), settings, sink);
    ASSERT_FALSE(unnamed.detections.empty());
    for (const Detection& detection : unnamed.detections)
        EXPECT_FALSE(detection.file) << detection.name;
    EXPECT_EQ(sink.warningText.find(folder.path("output")), std::string::npos);

    nlohmann::json withFiles = nlohmann::json::parse(resultJson(named));
    nlohmann::json without = nlohmann::json::parse(resultJson(unnamed));
    EXPECT_TRUE(without["outputFolder"].is_null());
    for (nlohmann::json& trace : without["traces"])
        EXPECT_TRUE(trace["file"].is_null());
    for (nlohmann::json* document : {&withFiles, &without}) {
        document->erase("outputFolder");
        for (nlohmann::json& trace : (*document)["traces"])
            trace.erase("file");
    }
    EXPECT_EQ(without, withFiles);
}

// A caller's request to stop, asked between the stages, ends the run with
// "Error: interrupted" (status 130) wherever it comes; never asked to stop,
// the run is the run without the question.
TEST(Evaluate, AskedToStopItEndsInterruptedBetweenStages)
{
    const ReadOnlyExample folder("3hsy");
    EvaluationSettings settings;
    int asked = 0;
    settings.interrupted = [&asked] {
        ++asked;
        return false;
    };
    const RunResult whole = evaluate(folder.inputs("3hsy"), settings);
    EXPECT_EQ(resultJson(whole), resultJson(evaluate(folder.inputs("3hsy"))));
    ASSERT_GE(asked, 5); // before and after reading the structure, grouping, tracing and the map figures

    for (int stop = 1; stop <= asked; ++stop) {
        SCOPED_TRACE("stopped at question " + std::to_string(stop));
        int question = 0;
        settings.interrupted = [&question, stop] { return ++question == stop; };
        const Failure failure = failureOf([&] { (void)evaluate(folder.inputs("3hsy"), settings); });
        EXPECT_EQ(failure.message(), "Error: interrupted");
        EXPECT_EQ(failure.status(), 130);
        EXPECT_EQ(question, stop);
    }
}
