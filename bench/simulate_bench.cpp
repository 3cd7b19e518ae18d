// The perfect-detector simulator on the bundled map example's structure
// (3HSY, chain A: 361 residues): the map of all its helices and strands at
// 1 angstrom voxels, and the whole program (read, simulate, write).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "sseval/Protein.h"
#include "simulate/Simulate.h"

using namespace sseval;

namespace {

const std::string kStructure = SSEVAL_EXAMPLES_DIR "/3hsy/3hsy.pdb";

void BM_SimulateMap(benchmark::State& state)
{
    Protein protein;
    SilentSink sink;
    protein.read(kStructure, "", sink);
    SimulateOptions options;
    options.elements = "both";
    const auto elements = chosenElements(protein, options);
    std::size_t atoms = 0;
    for (const auto& element : elements)
        atoms += element.size();
    for (auto _ : state) {
        MRC map;
        simulateMap(elements, options, map);
        benchmark::DoNotOptimize(map.cube.data());
    }
    state.counters["atoms"] = static_cast<double>(atoms);
}

void BM_SimulateProgram(benchmark::State& state)
{
    const std::string map =
        (std::filesystem::temp_directory_path() / ("sseval-simulate-bench-" + std::to_string(::getpid()) + ".mrc"))
            .string();
    for (auto _ : state) {
        std::ostringstream out, err;
        if (runSimulate({"sseval-simulate", "--elements", "both", kStructure, map}, out, err) != 0) {
            state.SkipWithError("the simulator failed");
            break;
        }
    }
    std::error_code ec;
    std::filesystem::remove(map, ec);
}

} // namespace

BENCHMARK(BM_SimulateMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimulateProgram)->Unit(benchmark::kMillisecond);
