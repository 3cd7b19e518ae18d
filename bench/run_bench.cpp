// The point-file path from end to end, on the large synthetic case of
// LargeCase.h: 3,000 residues with 90 helices and 60 strands, 90 detected
// helix files and one stick file of 59 pieces. One benchmark per phase of
// the run, then the whole run:
//   BM_Read              the true structure read, then the helix point files
//                        and the stick file, and the sheet files cut from it,
//                        each series opened and read as the run does
//   BM_Axes              true axes built from the structure as read, and the
//                        traced axes resampled at 0.1 angstrom. The stage
//                        builds and writes each true axis in turn, so this is
//                        the stage's building with its writes left out (a
//                        copy, checked once against the stage's own axes)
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

// What the true-structure stage keeps of the axes it builds.
struct TrueAxesBuilt {
    std::vector<char> flags;
    std::vector<Axis> axes;      // as matched: a bent helix by its part before the bend
    std::vector<Axis> written;   // as written to trueHelix<n> / trueSheet<n>
    std::vector<Axis> bentParts; // per bent helix: before the first bend, after the last
    std::vector<int> bentIndices;
};

Coordinate backboneCentre(Protein& protein, int residue)
{
    std::ostream sink(nullptr);
    protein.setBBCenter(residue, 'H', sink);
    return protein.AAs[static_cast<std::size_t>(residue)].coord;
}

Coordinate caOrCentre(Protein& protein, int residue)
{
    std::ostream sink(nullptr);
    const int k = protein.getAtomIndx(residue, "CA", sink);
    if (k < 0)
        return backboneCentre(protein, residue);
    return protein.AAs[static_cast<std::size_t>(residue)].atoms[static_cast<std::size_t>(k)].coord;
}

Coordinate strandEndPoint(Protein& protein, int l)
{
    std::ostream sink(nullptr);
    const AA& last = protein.AAs[static_cast<std::size_t>(l)];
    Coordinate A;
    const int atoms = protein.numOfAtoms(l, sink);
    if (atoms >= 2)
        A = last.atoms[static_cast<std::size_t>(atoms - 2)].coord;
    else if (atoms == 1)
        A = last.atoms[0].coord;
    else
        A = backboneCentre(protein, l);
    if (l + 1 >= static_cast<int>(protein.AAs.size()))
        return A;
    const int k = protein.getAtomIndx(l + 1, "N", sink);
    if (k < 0)
        return A;
    return (A + protein.AAs[static_cast<std::size_t>(l + 1)].atoms[static_cast<std::size_t>(k)].coord) * 0.5;
}

// The axis building of the true-structure stage without its file writes.
void buildTrueAxes(Protein& protein, TrueAxesBuilt& t)
{
    std::ostream sink(nullptr);
    const int nHelix = static_cast<int>(protein.helices.size());
    const int nStrand = static_cast<int>(protein.sheets.size());
    t.flags.assign(static_cast<std::size_t>(nHelix + nStrand), 0);
    Axis work;
    for (int i = 0; i < nHelix; ++i) {
        const int f = protein.helices[static_cast<std::size_t>(i)].startAA;
        const int l = protein.helices[static_cast<std::size_t>(i)].endAA;
        buildHelixAxis(protein, f, l, work, t.flags, i, sink);
        const Coordinate S = caOrCentre(protein, f);
        const Coordinate E = caOrCentre(protein, l);
        Axis X = work;
        extendToEnds(X, S, E);
        interpolateAxis(X, kStepSize);
        bool bent = false;
        if (X.size() >= 2) {
            const double angle = endAngle(X);
            bent = angle > 0.68 && angle < 1.5708;
        }
        t.written.push_back(X);
        if (!bent) {
            t.axes.push_back(X);
            continue;
        }
        Axis F = X;
        trimAtFirstBend(F);
        Axis L = X;
        trimAtLastBend(L);
        t.bentIndices.push_back(i);
        t.bentParts.push_back(F);
        t.bentParts.push_back(L);
        t.axes.push_back(F);
    }
    for (int j = 0; j < nStrand; ++j) {
        const int f = protein.sheets[static_cast<std::size_t>(j)].startAA;
        const int l = protein.sheets[static_cast<std::size_t>(j)].endAA;
        const Coordinate M = strandEndPoint(protein, l);
        buildStrandAxis(protein, f, l, work, M, sink);
        Axis X = work;
        interpolateAxis(X, kStepSize);
        t.written.push_back(X);
        t.axes.push_back(X);
    }
}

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
    Protein protein;     // as read, no backbone centres set
    TrueAxesBuilt built; // the stage's true axes as the bench builds them
    std::string problem; // why the benchmarks cannot run, if they cannot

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
        Protein copy = protein;
        buildTrueAxes(copy, built);
        if (built.axes != state.trueAxes || built.bentParts != state.bentHelixParts ||
            built.flags != state.elementFlags || built.bentIndices != state.bentHelixIndices)
            throw std::runtime_error(
                "the bench's copy of the axis building no longer gives the stage's axes");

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
    for (auto _ : state) {
        state.PauseTiming();
        Protein protein = c.protein;
        std::vector<Axis> traced = c.tracedPoints;
        TrueAxesBuilt built;
        state.ResumeTiming();
        buildTrueAxes(protein, built);
        for (Axis& axis : traced)
            interpolateAxis(axis, kStepSize);
        benchmark::DoNotOptimize(built.axes.data());
        benchmark::DoNotOptimize(traced.data());
    }
    state.counters["axes"] = static_cast<double>(c.built.axes.size() + c.tracedPoints.size());
}

void BM_WriteAxisFiles(benchmark::State& state)
{
    if (!ready(state))
        return;
    const BenchCase& c = theCase();
    std::ostream sink(nullptr);
    const std::string& base = c.writeBase;
    const int nHelix = c.state.nHelix();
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
        std::size_t bent = 0;
        for (std::size_t i = 0; i < c.built.written.size(); ++i) {
            const int n = static_cast<int>(i) + 1;
            if (static_cast<int>(i) < nHelix) {
                writeCAPoints(c.built.written[i], base + "output/trueHelix" + std::to_string(n) + ".pdb",
                              sink);
                if (bent < c.built.bentIndices.size() && c.built.bentIndices[bent] == static_cast<int>(i)) {
                    writeCAPoints(c.built.bentParts[2 * bent], base + "output/TEST1.pdb", sink);
                    writeCAPoints(c.built.bentParts[2 * bent + 1], base + "output/TEST2.pdb", sink);
                    files += 2;
                    ++bent;
                }
            } else {
                writeCAPoints(c.built.written[i], base + "/output/trueSheet" + std::to_string(n) + ".pdb",
                              sink);
            }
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
