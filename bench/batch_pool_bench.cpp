// Pooling a benchmark set: the results of 1,000 entries of the map example
// (with its map figures) read back and pooled into every pooled file.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "batch/BatchCommand.h"
#include "batch/Pool.h"

namespace {

namespace fs = std::filesystem;

// Runs the map example once into a scratch folder, then copies its folder
// under 1,000 names.
class PoolCase {
public:
    PoolCase()
    {
        std::string pattern = (fs::temp_directory_path() / "sseval-pool-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        root_ = pattern;
        const std::string examples = SSEVAL_EXAMPLES_DIR;
        fs::copy(examples + "/3hsy", root_ + "/3hsy");
        std::ofstream(root_ + "/set.csv") << "name,structure,helices,sticks,map_metrics\n"
                                          << "e0,3hsy/3hsy,3hsy/helix1,3hsy/sticks,yes\n";
        std::ostringstream out, err;
        if (sseval::runBatchCommand({"sseval-batch", "--outdir", root_ + "/out", root_ + "/set.csv"}, out, err,
                                    false)
            != 0)
            std::abort();
        fs::remove_all(root_ + "/out/e0/axes");
        for (int i = 1; i < kEntries; ++i)
            fs::copy(root_ + "/out/e0", root_ + "/out/e" + std::to_string(i), fs::copy_options::recursive);
        for (int i = 0; i < kEntries; ++i)
            names_.push_back("e" + std::to_string(i));
    }
    ~PoolCase()
    {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    const std::string outdir() const { return root_ + "/out"; }
    const std::vector<std::string>& names() const { return names_; }

    static constexpr int kEntries = 1000;

private:
    std::string root_;
    std::vector<std::string> names_;
};

void BM_PoolThousandEntries(benchmark::State& state)
{
    static const PoolCase poolCase;
    for (auto _ : state)
        sseval::writePool(poolCase.outdir(), poolCase.names());
    state.counters["entries"] = PoolCase::kEntries;
}
BENCHMARK(BM_PoolThousandEntries)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);

} // namespace
