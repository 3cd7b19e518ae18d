// The point-file path from end to end, on the large synthetic case of
// LargeCase.h: 3,000 residues with 90 helices and 60 strands, 90 detected
// helix files and one stick file of 59 pieces. One benchmark per phase of
// the run, then the whole run:
//   BM_Read              the true structure read, then the helix point files
//                        and the stick file, and the sheet files cut from it,
//                        each series opened and read as the run does
//   BM_Axes              true axes built from the structure as read (the
//                        building half of the true-structure stage, its axis
//                        files not written), and the traced axes resampled at
//                        0.1 angstrom
//   BM_WriteAxisFiles    every axis file the run writes: true axes (the parts
//                        of a bent helix too), traced axes and the sheet files
//                        cut from the stick file; fresh:1 into an empty output
//                        folder as in a first run, fresh:0 over the files of
//                        the iteration before, as in a run repeated in the
//                        same folder
//   BM_Comparisons       the matching stage - every true element compared
//                        with the traces near it, the specificity and the
//                        report file - with both console streams dropped
//   BM_ConsoleAccount    the same with both streams kept in memory
//                        (std::ostringstream): the difference from
//                        BM_Comparisons is what formatting the console account
//                        costs, before any of it is written anywhere
//   BM_WholeRun/memory:0 runSseval with both streams dropped
//   BM_WholeRun/memory:1 runSseval with both streams kept in memory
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
#include "axes/PointFiles.h"
#include "axes/TrueAxes.h"
#include "driver/FileSeries.h"
#include "driver/Run.h"
#include "driver/RunState.h"
#include "driver/Stages.h"
#include "driver/StickStage.h"

namespace {

namespace fs = std::filesystem;

std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The files of a point series from its current number on, as the run finds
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

// One axis file: the axis and its path.
struct AxisFile {
    Axis axis;
    std::string path;
};

// The case, and one run of it carried through each phase by the stages, for
// the phases measured on their own. Folders under the temporary one:
//   case/   the case, and the axis files of that run in case/output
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
    large_case::Paths run; // the copy for whole runs
    std::string writeBase; // base folder of BM_WriteAxisFiles, with its separator
    std::string matchReport;
    FileSeries helixStart; // the two point series from their first files
    FileSeries stickStart;
    std::vector<std::string> helixFiles;
    std::vector<std::string> sheetFiles;
    RunState state;                 // after every stage but the matching
    std::vector<Axis> tracedPoints; // traced axes as read, before resampling
    std::vector<Axis> traced;       // and resampled: the matching turns them round in place
    std::vector<Coordinate> stickPoints;
    Protein protein;                // as read, no backbone centres set
    std::vector<AxisFile> trueFiles; // the true-axis files, under writeBase
    std::string problem;            // why the benchmarks cannot run, if they cannot

private:
    void prepare()
    {
        std::ostream sink(nullptr);
        summary = large_case::writeCase(root_ + "/case");
        const large_case::Paths& p = summary.paths;

        // The run's own order: sticks cut, true structure, helix files and
        // sheet files read and resampled. The stages write their axis files
        // into case/output.
        state.trueArg = p.trueArg();
        state.helixArg = p.helixArg();
        state.stickArg = p.stickArg();
        state.baseDir = baseDirOf(state.trueArg);
        fs::create_directory(state.baseDir + "output");
        state.helixSeries = scanSeries(state.helixArg, static_cast<long>(state.helixArg.size()) - 1, 1);
        state.helixNumberingFromOne = state.helixSeries.number == 1;
        helixFiles = seriesFiles(state.helixSeries);
        if (!readStickPoints(p.stickArg() + ".pdb", stickPoints))
            throw std::runtime_error("cannot read the stick file");
        runStickStage(state, sink, sink);
        helixStart = state.helixSeries;
        stickStart = state.stickSeries;
        sheetFiles = seriesFiles(state.stickSeries);
        matchReport = root_ + "/match/report.csv";
        fs::create_directories(root_ + "/match");
        state.reportPath = matchReport;
        state.reportRequested = true;
        runTrueStructureStage(state, sink, sink);
        for (const std::vector<std::string>* files : {&helixFiles, &sheetFiles})
            for (const std::string& path : *files) {
                tracedPoints.push_back(readPointFile(path));
                Axis axis = tracedPoints.back();
                interpolateAxis(axis, kStepSize);
                state.tracedAxes.push_back(axis);
            }
        state.helixSeries.number += static_cast<int>(helixFiles.size());
        state.stickSeries.number += static_cast<int>(sheetFiles.size());
        traced = state.tracedAxes;

        protein.read(p.trueArg() + ".pdb", "", sink);
        // The whole run in its own copy gives the report the stages give.
        fs::copy(root_ + "/case", root_ + "/run", fs::copy_options::recursive);
        fs::remove_all(root_ + "/run/output");
        run.dir = root_ + "/run";
        if (runSseval(run.runArgs(), sink, sink) != 0)
            throw std::runtime_error("the whole run failed");
        if (runMatchingStage(state, sink, sink) != 0)
            throw std::runtime_error("the matching stage failed");
        state.tracedAxes = traced;
        if (fileText(matchReport) != fileText(run.reportPath()))
            throw std::runtime_error("the stages run one by one give another report than the whole run");

        writeBase = root_ + "/write/";
        fs::create_directories(writeBase + "output");
        RunState axes;
        axes.baseDir = writeBase;
        axes.trueProtein = protein;
        buildTrueAxes(
            axes, [this](const Axis& axis, const std::string& path) { trueFiles.push_back({axis, path}); },
            sink);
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
    std::ostream sink(nullptr);
    std::size_t points = 0;
    for (auto _ : state) {
        Protein protein;
        protein.read(c.summary.paths.trueArg() + ".pdb", "", sink);
        points = 0;
        std::vector<Coordinate> sticks;
        readStickPoints(c.summary.paths.stickArg() + ".pdb", sticks);
        for (FileSeries series : {c.helixStart, c.stickStart}) {
            for (; canOpen(series.path(".pdb")); ++series.number)
                points += readPointFile(series.path(".pdb")).size();
        }
        benchmark::DoNotOptimize(protein.AAs.data());
        benchmark::DoNotOptimize(sticks.data());
    }
    state.counters["files"] = static_cast<double>(2 + c.helixFiles.size() + c.sheetFiles.size());
    state.counters["points"] = static_cast<double>(points);
}

void BM_Axes(benchmark::State& state)
{
    if (!ready(state))
        return;
    const BenchCase& c = theCase();
    std::ostream sink(nullptr);
    const AxisFileWriter skip = [](const Axis&, const std::string&) {};
    std::size_t axes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        RunState run;
        run.trueProtein = c.protein;
        std::vector<Axis> traced = c.tracedPoints;
        state.ResumeTiming();
        buildTrueAxes(run, skip, sink);
        for (Axis& axis : traced)
            interpolateAxis(axis, kStepSize);
        axes = run.trueAxes.size() + traced.size();
        benchmark::DoNotOptimize(run.trueAxes.data());
        benchmark::DoNotOptimize(traced.data());
    }
    state.counters["axes"] = static_cast<double>(axes);
}

void BM_WriteAxisFiles(benchmark::State& state)
{
    if (!ready(state))
        return;
    const BenchCase& c = theCase();
    std::ostream sink(nullptr);
    const std::string& base = c.writeBase;
    std::size_t files = 0;
    const bool fresh = state.range(0) != 0;
    for (auto _ : state) {
        if (fresh) {
            state.PauseTiming();
            std::error_code ec;
            fs::remove_all(base + "output", ec);
            fs::create_directory(base + "output", ec);
            state.ResumeTiming();
        }
        files = 0;
        for (const AxisFile& file : c.trueFiles) {
            writeCAPoints(file.axis, file.path, sink);
            ++files;
        }
        const std::size_t helixFiles = c.helixFiles.size();
        for (std::size_t t = 0; t < c.traced.size(); ++t) {
            const bool helix = t < helixFiles;
            const std::size_t number = helix ? t + 1 : t - helixFiles + 1;
            writeHOHPoints(c.traced[t],
                           base + (helix ? "/output/traceHelix" : "/output/traceSheet") +
                               std::to_string(number) + ".pdb",
                           sink);
            ++files;
        }
        splitStickFile(c.stickPoints, base, sink, sink);
        files += c.sheetFiles.size();
    }
    state.counters["files"] = static_cast<double>(files);
}

// The matching stage with the given console streams; the traced axes as
// resampled at the start of every iteration.
void matchingLoop(benchmark::State& state, bool keepAccount)
{
    if (!ready(state))
        return;
    BenchCase& c = theCase();
    std::size_t outBytes = 0;
    std::size_t errBytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        c.state.tracedAxes = c.traced;
        std::ostringstream out;
        std::ostringstream err;
        std::ostream sink(nullptr);
        state.ResumeTiming();
        const int status =
            keepAccount ? runMatchingStage(c.state, out, err) : runMatchingStage(c.state, sink, sink);
        if (status != 0) {
            state.SkipWithError("the matching stage failed");
            break;
        }
        outBytes = out.str().size();
        errBytes = err.str().size();
    }
    c.state.tracedAxes = c.traced;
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

// state.range(0): 0 drops both streams, 1 keeps them in memory.
void BM_WholeRun(benchmark::State& state)
{
    if (!ready(state))
        return;
    const BenchCase& c = theCase();
    const std::vector<std::string> args = c.run.runArgs();
    const bool memory = state.range(0) != 0;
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

} // namespace

BENCHMARK(BM_Read)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Axes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteAxisFiles)->ArgName("fresh")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Comparisons)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConsoleAccount)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeRun)->ArgName("memory")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
