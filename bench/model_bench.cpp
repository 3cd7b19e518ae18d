// A built model of 10,000 residues scored against its structure: 13 copies
// of 7DDO (chains A and C, 791 residues each) side by side, 150 angstrom
// apart, as 26 chains with their helix and strand records, taken as both the
// true structure (every chain) and the model (its records, no DSSP).
//   BM_ScoreBuiltModel  the whole run as the command line starts it: both
//                       structures read, their axes built, every element
//                       matched, the residues scored, the report written
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "driver/CommandLine.h"

namespace {

namespace fs = std::filesystem;

constexpr int kCopies = 13;
constexpr double kApart = 150.0;

// The copy's chain letter for a chain of 7DDO.
char chainOf(char chain, int copy)
{
    return static_cast<char>('A' + 2 * copy + (chain == 'A' ? 0 : 1));
}

// The records of every copy first, as a PDB file's header holds them, then
// the atoms.
std::string tiled(const std::string& text)
{
    std::ostringstream records, atoms;
    for (int copy = 0; copy < kCopies; ++copy) {
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            if (line.compare(0, 5, "HELIX") == 0 && line.size() > 31) {
                line[19] = chainOf(line[19], copy);
                line[31] = chainOf(line[31], copy);
            } else if (line.compare(0, 5, "SHEET") == 0 && line.size() > 32) {
                line[21] = chainOf(line[21], copy);
                line[32] = chainOf(line[32], copy);
                if (line.size() > 64 && line[64] != ' ')
                    line[64] = chainOf(line[64], copy);
                if (line.size() > 49 && line[49] != ' ')
                    line[49] = chainOf(line[49], copy);
            } else if (line.compare(0, 4, "ATOM") == 0 && line.size() > 54) {
                line[21] = chainOf(line[21], copy);
                const double x = std::stod(line.substr(30, 8)) + copy * kApart;
                char field[16];
                std::snprintf(field, sizeof field, "%8.3f", x);
                line.replace(30, 8, field);
                atoms << line << '\n';
                continue;
            } else {
                continue;
            }
            records << line << '\n';
        }
    }
    return records.str() + atoms.str() + "END\n";
}

class ModelCase {
public:
    ModelCase()
    {
        std::string pattern = (fs::temp_directory_path() / "sseval-model-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        root_ = pattern;
        std::ifstream in(std::string(SSEVAL_TEST_DATA_DIR) + "/7DDO.pdb");
        std::stringstream text;
        text << in.rdbuf();
        const std::string big = tiled(text.str());
        std::ofstream(root_ + "/truth.pdb") << big;
        std::ofstream(root_ + "/model.pdb") << big;
    }
    ~ModelCase()
    {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    std::vector<std::string> args() const
    {
        return {"sseval",      "--chain",      "all",      "--model",          root_ + "/model.pdb", "--model-ss",
                "records",     root_ + "/truth", "Empty", "Empty", report()};
    }
    std::string report() const { return root_ + "/report.csv"; }

private:
    std::string root_;
};

void BM_ScoreBuiltModel(benchmark::State& state)
{
    static const ModelCase modelCase;
    const std::vector<std::string> args = modelCase.args();
    std::ostream sink(nullptr);
    for (auto _ : state) {
        if (sseval::runSseval(args, sink, sink) != 0) {
            state.SkipWithError("the run failed");
            break;
        }
    }
    state.counters["matched"] = bench_support::matchedRows(modelCase.report());
}

} // namespace

BENCHMARK(BM_ScoreBuiltModel)->Unit(benchmark::kMillisecond);
