// Reading a detector's voxel list: 2,000,000 lines of a 126 x 126 x 126 grid
// at 1.2 angstrom (the first 2,000,000 of its voxels), each with its position,
// a class name and four class probabilities, as a per-voxel detector writes
// them; the grid told from the positions and the maps made.
//   BM_ReadVoxelList  the list read into its label map and its helix and
//                     strand probability maps
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "map/VoxelList.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSide = 126;
constexpr int kLines = 2000000;

class ListCase {
public:
    ListCase()
    {
        std::string pattern = (fs::temp_directory_path() / "sseval-voxels-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        root_ = pattern;
        std::ofstream out(path());
        out << "# x y z label p_coil p_helix p_strand p_nucleic\n";
        std::mt19937 random(7);
        std::uniform_real_distribution<double> share(0.0, 1.0);
        const char* names[] = {"coil", "helix", "strand", "nucleic"};
        char line[160];
        int written = 0;
        for (int z = 0; z < kSide && written < kLines; ++z)
            for (int y = 0; y < kSide && written < kLines; ++y)
                for (int x = 0; x < kSide && written < kLines; ++x, ++written) {
                    const double h = share(random), s = (1.0 - h) * share(random), n = (1.0 - h - s) * 0.1;
                    const double c = 1.0 - h - s - n;
                    const int label = h > 0.5 ? 1 : s > 0.5 ? 2 : 0;
                    std::snprintf(line, sizeof line, "%.3f %.3f %.3f %s %.4f %.4f %.4f %.4f\n", 10.0 + 1.2 * x,
                                  -20.0 + 1.2 * y, 5.0 + 1.2 * z, names[label], c, h, s, n);
                    out << line;
                }
    }
    ~ListCase()
    {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    std::string path() const { return root_ + "/voxels.txt"; }

private:
    std::string root_;
};

void BM_ReadVoxelList(benchmark::State& state)
{
    static const ListCase listCase;
    const sseval::VoxelColumns columns = sseval::VoxelColumns::parse("x=1,y=2,z=3,label=4,helix=6,strand=7");
    std::size_t voxels = 0;
    for (auto _ : state) {
        const sseval::VoxelMaps maps = sseval::readVoxelList(listCase.path(), columns);
        voxels = maps.voxels;
        benchmark::DoNotOptimize(maps.helix->stored());
    }
    state.counters["lines"] = static_cast<double>(voxels);
}

} // namespace

BENCHMARK(BM_ReadVoxelList)->Unit(benchmark::kMillisecond);
