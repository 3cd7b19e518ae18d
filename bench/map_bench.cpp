// The density-map path from end to end, on one synthetic case (MapCase.h): a
// 256^3 map at 1 angstrom of 150 Gaussian rods, those along the true helices
// of 3MHT and the rest 10 to 40 angstrom long at random, against that
// structure. One benchmark per phase of the run, in run order, and one for
// the whole run as the command line starts it:
//   BM_ReadMap         read, normalise and filter the map (the map is mapped,
//                      not copied: its first pass is paid by the grouping,
//                      which BM_ReadAndGroup shows)
//   BM_TrueStructure   read the structure, build and write its true axes
//   BM_GroupVoxels     group the voxels above the density threshold, the
//                      group at the bent true helix cut in two as in the run
//   BM_ReadAndGroup    the two map phases together
//   BM_TraceAxes       fit, resample and write one traced axis per group
//   BM_MatchAndReport  match true with traced axes, the summary, the console
//                      account (dropped) and the report
//   BM_SplitGroups     --split: the groups cut along the valleys of their
//                      density
//   BM_WholeRun        all of it: runSseval with the map as detected helices,
//                      the console output dropped
//   BM_WholeRunSplit   the same with --split
//   BM_WholeRunProbability, BM_WholeRunProbabilitySplit,
//   BM_WholeRunMask, BM_WholeRunMaskSplit
//                      whole runs on the same rods written as a detector's
//                      sigmoid probability map (plateaus of exactly 1) and as
//                      a mask of 0 and 1, without and with --split (split by
//                      the shape of the groups)
// The case is written once into a temporary folder, removed at exit.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "MapCase.h"
#include "axes/FileSeries.h"
#include "axes/OutputFiles.h"
#include "axes/PointFiles.h"
#include "axes/TracedAxes.h"
#include "axes/TrueAxes.h"
#include "common/OutputFile.h"
#include "compare/Matching.h"
#include "driver/CommandLine.h"
#include "map/GroupSplit.h"
#include "map/VoxelGrouping.h"
#include "sseval/Outputs.h"
#include "sseval/Evaluate.h"
#include "sseval/MRC.h"

using namespace sseval;

namespace {

constexpr int kSize = 256;
constexpr int kRods = 150;

class BenchCase {
public:
    explicit BenchCase(map_case::Options::Style style = map_case::Options::Style::Density)
    {
        dir_ = (std::filesystem::temp_directory_path()
                / ("sseval-map-bench-" + std::to_string(::getpid()) + "-" + std::to_string(static_cast<int>(style))))
                   .string();
        map_case::Options options;
        options.size = kSize;
        options.rods = kRods;
        options.style = style;
        try {
            summary_ = map_case::writeCase(dir_, SSEVAL_EXAMPLES_DIR "/3mht/3mht.pdb", options);
        } catch (...) {
            removeDir();
            throw;
        }
    }
    ~BenchCase() { removeDir(); }
    const map_case::Summary& summary() const { return summary_; }

private:
    void removeDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    std::string dir_;
    map_case::Summary summary_;
};

const map_case::Summary& theCase()
{
    static const BenchCase c;
    return c.summary();
}

const map_case::Paths& paths()
{
    return theCase().paths;
}

// The map read and prepared as the run prepares it.
MRC preparedMap(Sink& sink)
{
    MRC map = readMap(paths().helixArg() + ".mrc", sink);
    map.normalize();
    map.filter(static_cast<float>(0.0001 / static_cast<double>(map.dmax())));
    return map;
}

// How the run names its map traces.
TraceNaming naming(const RunResult& run)
{
    return TraceNaming{OutputFiles(run.inputs.baseDir), run.helixCount(), run.inputs.helixNumberingFromOne};
}

// The run carried through each phase once, for the phases measured on
// their own: the whole evaluation, and the map prepared and grouped.
struct PreparedRun {
    RunResult result;
    MRC map;
    VoxelGroups groups;
    int firstTrace = 0;

    PreparedRun()
    {
        SilentSink sink;
        EvaluationInputs inputs;
        inputs.trueStructure = paths().trueArg();
        inputs.detectedHelices = paths().helixArg();
        inputs.report = paths().reportPath();
        result = evaluate(std::move(inputs), EvaluationSettings(), sink);
        map = preparedMap(sink);
        groups = groupVoxels(map, bentHelixCut(result.elements), sink);
        firstTrace = helixSeriesOfName(paths().helixArg()).number;
    }
};

PreparedRun& prepared()
{
    static PreparedRun run;
    return run;
}

void setVoxelRate(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kSize) * kSize * kSize);
}

void BM_ReadMap(benchmark::State& state)
{
    SilentSink sink;
    paths();
    for (auto _ : state) {
        const MRC map = preparedMap(sink);
        benchmark::DoNotOptimize(map.stored());
    }
    setVoxelRate(state);
}

void BM_TrueStructure(benchmark::State& state)
{
    SilentSink sink;
    const OutputFiles files(baseDirOf(paths().trueArg()));
    std::filesystem::create_directory(files.folder());
    for (auto _ : state) {
        const TrueStructure structure = readTrueStructure(paths().trueArg(), ChainSelection(), SecondarySource::Records, sink);
        const std::vector<TrueElement> elements = buildTrueElements(structure.protein, sink);
        for (std::size_t i = 0; i < elements.size(); ++i)
            writeCAPoints(elements[i].wholeAxis(), files.trueHelix(static_cast<int>(i) + 1));
        benchmark::DoNotOptimize(elements.data());
    }
}

void BM_GroupVoxels(benchmark::State& state)
{
    SilentSink sink;
    const PreparedRun& p = prepared();
    int groups = 0;
    for (auto _ : state) {
        const VoxelGroups g = groupVoxels(p.map, bentHelixCut(p.result.elements), sink);
        groups = g.groupCount;
        benchmark::DoNotOptimize(g.members.data());
    }
    state.counters["groups"] = groups;
    setVoxelRate(state);
}

void BM_ReadAndGroup(benchmark::State& state)
{
    SilentSink sink;
    const PreparedRun& p = prepared();
    for (auto _ : state) {
        const MRC map = preparedMap(sink);
        const VoxelGroups g = groupVoxels(map, bentHelixCut(p.result.elements), sink);
        benchmark::DoNotOptimize(g.members.data());
    }
    setVoxelRate(state);
}

void BM_TraceAxes(benchmark::State& state)
{
    SilentSink sink;
    const PreparedRun& p = prepared();
    std::size_t traced = 0;
    for (auto _ : state) {
        int traceNumber = p.firstTrace;
        const std::vector<Detection> detections =
            traceGroups(p.map, p.groups, naming(p.result), kStepSize, traceNumber, sink);
        for (const Detection& detection : detections)
            writeHOHPoints(detection.axis, detection.file.value_or(""));
        traced = detections.size();
        benchmark::DoNotOptimize(detections.data());
    }
    state.counters["traced"] = static_cast<double>(traced);
}

// The matching of the run's true elements with its detections, the summary
// and the console account (dropped) and report written from them.
void BM_MatchAndReport(benchmark::State& state)
{
    std::ostream dropped(nullptr);
    PreparedRun& p = prepared();
    RunResult run = p.result;
    MatchSettings settings;
    settings.stickInputEmpty = true;
    for (auto _ : state) {
        run.matching = matchElements(run.elements, run.detections, run.structure, settings);
        run.summary = summarizeRun(run);
        writeMatchingAccount(run, dropped, dropped);
        writeElementAccount(run, dropped, dropped);
        writeTextFile(paths().reportPath(), reportText(run));
    }
    state.counters["matched"] = map_case::matchedRows(paths().reportPath());
}

void BM_SplitGroups(benchmark::State& state)
{
    const PreparedRun& p = prepared();
    int groups = 0;
    SilentSink sink;
    for (auto _ : state) {
        const VoxelGroups split = splitGroups(p.map, p.groups, sink);
        groups = split.groupCount;
        benchmark::DoNotOptimize(split.members.data());
    }
    state.counters["groups"] = p.groups.groupCount;
    state.counters["split"] = groups;
    setVoxelRate(state);
}

// The same rods as a probability map and as a mask.
const map_case::Summary& styledCase(map_case::Options::Style style)
{
    static const BenchCase probability(map_case::Options::Style::Probability);
    static const BenchCase mask(map_case::Options::Style::Mask);
    return style == map_case::Options::Style::Mask ? mask.summary() : probability.summary();
}

// A whole run as the command line starts it, with options before the
// arguments, on the density case or another.
void wholeRun(benchmark::State& state, const std::vector<std::string>& options,
              const map_case::Summary& theRun = theCase())
{
    std::ostream sink(nullptr);
    std::vector<std::string> args = theRun.paths.runArgs();
    args.insert(args.begin() + 1, options.begin(), options.end());
    for (auto _ : state) {
        if (runSseval(args, sink, sink) != 0) {
            state.SkipWithError("the run failed");
            break;
        }
    }
    state.counters["rods"] = theRun.helixRods + theRun.scatteredRods;
    state.counters["matched"] = map_case::matchedRows(theRun.paths.reportPath());
    setVoxelRate(state);
}

void BM_WholeRun(benchmark::State& state)
{
    wholeRun(state, {});
}

void BM_WholeRunSplit(benchmark::State& state)
{
    wholeRun(state, {"--split"});
}

void BM_WholeRunProbability(benchmark::State& state)
{
    wholeRun(state, {}, styledCase(map_case::Options::Style::Probability));
}

void BM_WholeRunProbabilitySplit(benchmark::State& state)
{
    wholeRun(state, {"--split"}, styledCase(map_case::Options::Style::Probability));
}

void BM_WholeRunMask(benchmark::State& state)
{
    wholeRun(state, {}, styledCase(map_case::Options::Style::Mask));
}

void BM_WholeRunMaskSplit(benchmark::State& state)
{
    wholeRun(state, {"--split"}, styledCase(map_case::Options::Style::Mask));
}

} // namespace

BENCHMARK(BM_ReadMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrueStructure)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GroupVoxels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAndGroup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TraceAxes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MatchAndReport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitGroups)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeRun)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeRunSplit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeRunProbability)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeRunProbabilitySplit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeRunMask)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeRunMaskSplit)->Unit(benchmark::kMillisecond);
