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
//   BM_MatchAndReport  match true with traced axes, write the report
//   BM_WholeRun        all of it: runSseval with the map as detected helices,
//                      the console output dropped
// The case is written once into a temporary folder, removed at exit.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "MapCase.h"
#include "axes/TracedAxes.h"
#include "driver/FileSeries.h"
#include "driver/Run.h"
#include "driver/RunState.h"
#include "driver/Stages.h"
#include "map/MRC.h"
#include "map/VoxelGrouping.h"

namespace {

constexpr int kSize = 256;
constexpr int kRods = 150;

class BenchCase {
public:
    BenchCase()
    {
        dir_ = (std::filesystem::temp_directory_path()
                / ("sseval-map-bench-" + std::to_string(::getpid())))
                   .string();
        map_case::Options options;
        options.size = kSize;
        options.rods = kRods;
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

// A run state set up from the case's command line the way the run sets it
// up, before any stage has run.
void startRun(RunState& state)
{
    state.trueArg = paths().trueArg();
    state.helixArg = paths().helixArg();
    state.stickArg = "Empty";
    state.baseDir = baseDirOf(state.trueArg);
    state.helixInputIsMap = true;
    state.helixSeries = scanSeries(state.helixArg, static_cast<long>(state.helixArg.size()) - 1, 1);
    state.helixNumberingFromOne = state.helixSeries.number == 1;
    state.stickInputEmpty = true;
    state.reportPath = paths().reportPath();
    state.reportRequested = true;
}

// The run carried through each phase once, for the phases measured on
// their own: map prepared, true structure read, voxels grouped, axes traced.
struct PreparedRun {
    RunState state;
    VoxelGroups groups;
    std::vector<Axis> traced;
    int firstTrace = 0;

    PreparedRun()
    {
        std::ostream sink(nullptr);
        startRun(state);
        readHelixMap(state, sink, sink);
        runTrueStructureStage(state, sink, sink);
        groups = groupVoxels(state.helixMap, state.anyBentHelix, state.bentHelixAxes,
                             state.bentHelixParts, sink);
        firstTrace = state.helixSeries.number;
        buildTracedAxes(state.helixMap, groups, state.baseDir, kStepSize,
                        state.helixNumberingFromOne, state.helixSeries.number, state.trueProtein,
                        state.tracedAxes, state.tracedFiles, sink);
        traced = state.tracedAxes;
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
    std::ostream sink(nullptr);
    paths();
    for (auto _ : state) {
        RunState run;
        run.helixArg = paths().helixArg();
        readHelixMap(run, sink, sink);
        benchmark::DoNotOptimize(run.helixMap.stored());
    }
    setVoxelRate(state);
}

void BM_TrueStructure(benchmark::State& state)
{
    std::ostream sink(nullptr);
    paths();
    for (auto _ : state) {
        RunState run;
        run.trueArg = paths().trueArg();
        run.baseDir = baseDirOf(run.trueArg);
        runTrueStructureStage(run, sink, sink);
        benchmark::DoNotOptimize(run.trueAxes.data());
    }
}

void BM_GroupVoxels(benchmark::State& state)
{
    std::ostream sink(nullptr);
    const RunState& run = prepared().state;
    int groups = 0;
    for (auto _ : state) {
        const VoxelGroups g = groupVoxels(run.helixMap, run.anyBentHelix, run.bentHelixAxes,
                                          run.bentHelixParts, sink);
        groups = g.groupCount;
        benchmark::DoNotOptimize(g.members.data());
    }
    state.counters["groups"] = groups;
    setVoxelRate(state);
}

void BM_ReadAndGroup(benchmark::State& state)
{
    std::ostream sink(nullptr);
    const RunState& trueRun = prepared().state;
    for (auto _ : state) {
        RunState run;
        run.helixArg = paths().helixArg();
        readHelixMap(run, sink, sink);
        const VoxelGroups g = groupVoxels(run.helixMap, trueRun.anyBentHelix,
                                          trueRun.bentHelixAxes, trueRun.bentHelixParts, sink);
        benchmark::DoNotOptimize(g.members.data());
    }
    setVoxelRate(state);
}

void BM_TraceAxes(benchmark::State& state)
{
    std::ostream sink(nullptr);
    const PreparedRun& p = prepared();
    std::size_t traced = 0;
    for (auto _ : state) {
        std::vector<Axis> axes;
        int traceNumber = p.firstTrace;
        std::vector<TracedAxisFile> files;
        buildTracedAxes(p.state.helixMap, p.groups, p.state.baseDir, kStepSize,
                        p.state.helixNumberingFromOne, traceNumber, p.state.trueProtein, axes, files, sink);
        traced = axes.size();
        benchmark::DoNotOptimize(axes.data());
    }
    state.counters["traced"] = static_cast<double>(traced);
}

void BM_MatchAndReport(benchmark::State& state)
{
    std::ostream sink(nullptr);
    PreparedRun& p = prepared();
    for (auto _ : state) {
        // The matching turns traced axes round in place: start from the
        // axes as traced every time.
        state.PauseTiming();
        p.state.tracedAxes = p.traced;
        state.ResumeTiming();
        if (runMatchingStage(p.state, sink, sink) != 0) {
            state.SkipWithError("the matching stage failed");
            break;
        }
    }
    state.counters["matched"] = map_case::matchedRows(paths().reportPath());
}

void BM_WholeRun(benchmark::State& state)
{
    std::ostream sink(nullptr);
    const std::vector<std::string> args = paths().runArgs();
    for (auto _ : state) {
        if (runSseval(args, sink, sink) != 0) {
            state.SkipWithError("the run failed");
            break;
        }
    }
    state.counters["rods"] = theCase().helixRods + theCase().scatteredRods;
    state.counters["matched"] = map_case::matchedRows(paths().reportPath());
    setVoxelRate(state);
}

} // namespace

BENCHMARK(BM_ReadMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrueStructure)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GroupVoxels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAndGroup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TraceAxes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MatchAndReport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeRun)->Unit(benchmark::kMillisecond);
