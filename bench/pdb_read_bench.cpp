// Time to read the largest structure of the test data: chain A of 7DDO
// (597 residues, about 4900 atoms), with reordering, residue points and
// secondary-structure records, as the true-structure stage reads it.
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

#include "protein/Protein.h"

namespace {

const std::string kStructure = std::string(SSEVAL_TEST_DATA_DIR) + "/7DDO.pdb";

void BM_ReadStructure(benchmark::State& state)
{
    std::ostringstream out;
    std::size_t atoms = 0;
    for (auto _ : state) {
        Protein p;
        p.read(kStructure, "", out);
        atoms = 0;
        for (const AA& residue : p.AAs)
            atoms += residue.atoms.size();
        benchmark::DoNotOptimize(p.AAs.data());
    }
    state.counters["atoms"] = static_cast<double>(atoms);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * atoms));
}
BENCHMARK(BM_ReadStructure)->Unit(benchmark::kMillisecond);

// The same file read for its second chain: the first chain's lines are
// passed over and the reading stops at the end of chain C.
void BM_ReadSecondChain(benchmark::State& state)
{
    std::ostringstream out;
    for (auto _ : state) {
        Protein p;
        p.read(kStructure, "C", out);
        benchmark::DoNotOptimize(p.AAs.data());
    }
}
BENCHMARK(BM_ReadSecondChain)->Unit(benchmark::kMillisecond);

} // namespace
