// The point-file path from end to end, on the large synthetic case of
// LargeCase.h: 3,000 residues with 90 helices and 60 strands, 90 detected
// helix files and one stick file of 59 pieces. One benchmark per phase of
// the run, then the whole run:
//   BM_Read              the true structure read, then the helix point files
//                        and the stick file, the stick file cut into sheets
//                        and each sheet's file text read back, as the run
//                        reads them
//   BM_Axes              the true elements built from the structure as read,
//                        and the detections resampled at 0.1 angstrom
//   BM_WriteAxisFiles    every axis file the run writes: the sheet files cut
//                        from the stick file, true axes (the parts of a bent
//                        helix too) and detections; fresh:1 into an empty
//                        output folder as in a first run, fresh:0 over the
//                        files of the iteration before, as in a run repeated
//                        in the same folder
//   BM_Comparisons       the matching - every true element compared with the
//                        detections near it, the specificity - the summary
//                        and the report's text
//   BM_ConsoleAccount    the same and the console account written into
//                        memory (std::ostringstream): the difference from
//                        BM_Comparisons is what formatting the console
//                        account costs, before any of it is written anywhere
//   BM_Matching/oneToOne:0  the matching alone, each element choosing its
//                        detection in turn (the default)
//   BM_Matching/oneToOne:1  the same with --one-to-one: the pairing of least
//                        total lateral error
//   BM_WholeRun/memory:0 runSseval with both streams dropped
//   BM_WholeRun/memory:1 runSseval with both streams kept in memory
//   BM_WholeRunOneToOne  runSseval --one-to-one, both streams dropped
// Whole runs start without the output folder and report of the run before,
// as a run from the command line would (bench/whole_run.sh).
// The case is written once into a temporary folder, removed at exit.
// Medians: --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
// (about a minute in all).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "LargeCase.h"
#include "axes/FileSeries.h"
#include "axes/PointFiles.h"
#include "axes/StickSplit.h"
#include "axes/TracedAxes.h"
#include "axes/TrueAxes.h"
#include "common/OutputFile.h"
#include "compare/Matching.h"
#include "driver/CommandLine.h"
#include "sseval/Outputs.h"
#include "sseval/Evaluate.h"

using namespace sseval;

namespace {

namespace fs = std::filesystem;

std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The files of a point series from its first number on, as the run finds
// them: up to the first number whose file does not open.
std::vector<std::string> seriesFiles(FileSeries series)
{
    std::vector<std::string> paths;
    if (series.number < 0)
        return paths;
    for (; canOpen(series.path(".pdb")); ++series.number)
        paths.push_back(series.path(".pdb"));
    return paths;
}

// The case, and one evaluation of it, for the phases measured on their own.
// Folders under the temporary one:
//   case/   the case
//   write/  where BM_WriteAxisFiles writes
//   match/  where the matching benchmarks write their report
//   run/    a copy of the case for the whole runs
class BenchCase {
public:
    BenchCase()
    {
        root_ = (fs::temp_directory_path() / ("sseval-run-bench-" + std::to_string(::getpid()))).string();
        try {
            prepare();
        } catch (const std::exception& e) {
            problem = e.what();
        }
    }
    ~BenchCase()
    {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    large_case::Summary summary;
    large_case::Paths run;          // the copy for whole runs
    std::string matchReport;
    std::vector<std::string> helixFiles;
    RunResult result;               // the evaluation of the case
    std::vector<Axis> detectedPoints; // the detections as read, before resampling
    RunResult written;              // the result whose axis files BM_WriteAxisFiles writes, under write/
    std::string problem;            // why the benchmarks cannot run, if they cannot

private:
    void prepare()
    {
        SilentSink sink;
        summary = large_case::writeCase(root_ + "/case");
        const large_case::Paths& p = summary.paths;
        helixFiles = seriesFiles(helixSeriesOfName(p.helixArg()));

        EvaluationInputs inputs;
        inputs.trueStructure = p.trueArg();
        inputs.detectedHelices = p.helixArg();
        inputs.detectedSticks = p.stickArg();
        result = evaluate(std::move(inputs), EvaluationSettings(), sink);
        for (const std::string& path : helixFiles)
            detectedPoints.push_back(readPointFile(path).points);
        for (const std::vector<Coordinate>& sheet : result.stickSheets) {
            std::istringstream text(sheetFileText(sheet));
            detectedPoints.push_back(readPoints(text).points);
        }

        // The whole run in its own copy gives the report the evaluation gives.
        fs::copy(root_ + "/case", root_ + "/run", fs::copy_options::recursive);
        run.dir = root_ + "/run";
        std::ostream dropped(nullptr);
        if (runSseval(run.runArgs(), dropped, dropped) != 0)
            throw std::runtime_error("the whole run failed");
        if (reportText(result) != fileText(run.reportPath()))
            throw std::runtime_error("the evaluation gives another report than the whole run");
        matchReport = root_ + "/match/report.csv";
        fs::create_directories(root_ + "/match");

        EvaluationInputs writeInputs;
        writeInputs.trueStructure = root_ + "/write/true";
        writeInputs.structure = TrueStructure{result.structure, p.trueArg() + ".pdb", "pdb", {}};
        writeInputs.detectedHelices = p.helixArg();
        writeInputs.detectedSticks = p.stickArg();
        written = evaluate(std::move(writeInputs), EvaluationSettings(), sink);
    }

    std::string root_;
};

BenchCase& theCase()
{
    static BenchCase c;
    return c;
}

bool ready(benchmark::State& state)
{
    if (theCase().problem.empty())
        return true;
    state.SkipWithError(theCase().problem.c_str());
    return false;
}

void BM_Read(benchmark::State& state)
{
    if (!ready(state))
        return;
    const BenchCase& c = theCase();
    SilentSink sink;
    std::size_t points = 0;
    for (auto _ : state) {
        Protein protein;
        protein.read(c.summary.paths.trueArg() + ".pdb", "", sink);
        points = 0;
        for (const std::string& path : c.helixFiles)
            points += readPointFile(path).points.size();
        const PointFile sticks = readPointFile(c.summary.paths.stickArg() + ".pdb", kStickColumns);
        for (const std::vector<Coordinate>& sheet : splitSticks(sticks.points).sheets) {
            std::istringstream text(sheetFileText(sheet));
            points += readPoints(text).points.size();
        }
        benchmark::DoNotOptimize(protein.AAs.data());
    }
    state.counters["files"] = static_cast<double>(2 + c.helixFiles.size());
    state.counters["points"] = static_cast<double>(points);
}

void BM_Axes(benchmark::State& state)
{
    if (!ready(state))
        return;
    const BenchCase& c = theCase();
    SilentSink sink;
    std::size_t axes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<Axis> detected = c.detectedPoints;
        state.ResumeTiming();
        const std::vector<TrueElement> elements = buildTrueElements(c.result.structure, sink);
        for (Axis& axis : detected)
            resampleDetectedAxis(axis, kStepSize, "", sink);
        axes = elements.size() + detected.size();
        benchmark::DoNotOptimize(elements.data());
        benchmark::DoNotOptimize(detected.data());
    }
    state.counters["axes"] = static_cast<double>(axes);
}

void BM_WriteAxisFiles(benchmark::State& state)
{
    if (!ready(state))
        return;
    const BenchCase& c = theCase();
    const std::string folder = c.written.inputs.baseDir + "output";
    fs::create_directories(folder);
    std::ostream dropped(nullptr);
    const bool fresh = state.range(0) != 0;
    for (auto _ : state) {
        if (fresh) {
            state.PauseTiming();
            std::error_code ec;
            fs::remove_all(folder, ec);
            fs::create_directory(folder, ec);
            state.ResumeTiming();
        }
        writeAxisFiles(c.written, dropped);
    }
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        files += entry.is_regular_file();
    state.counters["files"] = static_cast<double>(files);
}

// The matching and the report, and with keepAccount the console account
// written into memory.
void matchingLoop(benchmark::State& state, bool keepAccount)
{
    if (!ready(state))
        return;
    const BenchCase& c = theCase();
    RunResult run = c.result;
    MatchSettings settings;
    std::size_t outBytes = 0;
    std::size_t errBytes = 0;
    for (auto _ : state) {
        run.matching = matchElements(run.elements, run.detections, run.structure, settings);
        run.summary = summarizeRun(run);
        if (keepAccount) {
            std::ostringstream out;
            std::ostringstream err;
            writeMatchingAccount(run, out, err);
            writeElementAccount(run, out, err);
            outBytes = out.str().size();
            errBytes = err.str().size();
        }
        writeTextFile(c.matchReport, reportText(run));
    }
    state.counters["matched"] = large_case::matchedRows(c.matchReport);
    if (keepAccount) {
        state.counters["out_bytes"] = static_cast<double>(outBytes);
        state.counters["err_bytes"] = static_cast<double>(errBytes);
    }
}

void BM_Comparisons(benchmark::State& state)
{
    matchingLoop(state, false);
}

void BM_ConsoleAccount(benchmark::State& state)
{
    matchingLoop(state, true);
}

// state.range(0): 1 pairs one to one.
void BM_Matching(benchmark::State& state)
{
    if (!ready(state))
        return;
    const BenchCase& c = theCase();
    MatchSettings settings;
    settings.rules.oneToOne = state.range(0) != 0;
    int matched = 0;
    for (auto _ : state) {
        const MatchResult m = matchElements(c.result.elements, c.result.detections, c.result.structure, settings);
        matched = 0;
        for (const ElementMatch& e : m.elements)
            matched += e.measured;
        benchmark::DoNotOptimize(m.elements.data());
    }
    state.counters["matched"] = matched;
}

// A whole run as the command line starts it, with options before the
// arguments; memory keeps both streams in memory instead of dropping them.
void wholeRun(benchmark::State& state, const std::vector<std::string>& options, bool memory)
{
    if (!ready(state))
        return;
    const BenchCase& c = theCase();
    std::vector<std::string> args = c.run.runArgs();
    args.insert(args.begin() + 1, options.begin(), options.end());
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code ec;
        fs::remove_all(c.run.dir + "/output", ec);
        fs::remove(c.run.reportPath(), ec);
        std::ostringstream out;
        std::ostringstream err;
        std::ostream sink(nullptr);
        state.ResumeTiming();
        const int status = memory ? runSseval(args, out, err) : runSseval(args, sink, sink);
        if (status != 0) {
            state.SkipWithError("the run failed");
            break;
        }
        benchmark::DoNotOptimize(out.tellp());
        benchmark::DoNotOptimize(err.tellp());
    }
    state.counters["matched"] = large_case::matchedRows(c.run.reportPath());
}

// state.range(0): 0 drops both streams, 1 keeps them in memory.
void BM_WholeRun(benchmark::State& state)
{
    wholeRun(state, {}, state.range(0) != 0);
}

void BM_WholeRunOneToOne(benchmark::State& state)
{
    wholeRun(state, {"--one-to-one"}, false);
}

} // namespace

BENCHMARK(BM_Read)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Axes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteAxisFiles)->ArgName("fresh")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Comparisons)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConsoleAccount)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Matching)->ArgName("oneToOne")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeRun)->ArgName("memory")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeRunOneToOne)->Unit(benchmark::kMillisecond);
