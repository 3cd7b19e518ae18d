// Throughput of the density-map path: reading a 256^3 map with a few hundred
// rod-shaped detections, preparing it as the run does, and grouping its voxels.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "map/MRC.h"
#include "map/VoxelGrouping.h"

namespace {

constexpr int kSize = 256;
constexpr int kRods = 300;

// The synthetic map file, written on first use and removed at exit.
class SyntheticMap {
public:
    SyntheticMap()
    {
        path_ = (std::filesystem::temp_directory_path()
                 / ("sseval-map-bench-" + std::to_string(::getpid()) + ".mrc"))
                    .string();
        const std::size_t n = static_cast<std::size_t>(kSize) * kSize * kSize;
        std::vector<float> values(n);
        std::mt19937 random(20240611u);
        std::uniform_real_distribution<float> noise(0.0f, 0.02f);
        for (float& v : values)
            v = noise(random);

        // Rods: segments of 16 to 40 voxels with a radius of 1.6 voxels.
        std::uniform_real_distribution<double> centre(24.0, kSize - 24.0);
        std::uniform_real_distribution<double> unit(-1.0, 1.0);
        std::uniform_real_distribution<double> halfLength(8.0, 20.0);
        std::uniform_real_distribution<float> density(0.6f, 1.0f);
        const double radius = 1.6;
        for (int r = 0; r < kRods; ++r) {
            const double c[3] = {centre(random), centre(random), centre(random)};
            double d[3] = {unit(random), unit(random), unit(random)};
            const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) + 1e-9;
            for (double& k : d)
                k /= len;
            const double h = halfLength(random);
            const float value = density(random);
            int lo[3], hi[3];
            for (int k = 0; k < 3; ++k) {
                const double a = c[k] - h * d[k], b = c[k] + h * d[k];
                lo[k] = std::max(0, static_cast<int>(std::floor(std::min(a, b) - radius)));
                hi[k] = std::min(kSize - 1, static_cast<int>(std::ceil(std::max(a, b) + radius)));
            }
            for (int z = lo[2]; z <= hi[2]; ++z)
                for (int y = lo[1]; y <= hi[1]; ++y)
                    for (int x = lo[0]; x <= hi[0]; ++x) {
                        const double p[3] = {x - c[0], y - c[1], z - c[2]};
                        double t = p[0] * d[0] + p[1] * d[1] + p[2] * d[2];
                        t = std::max(-h, std::min(h, t));
                        const double q[3] = {p[0] - t * d[0], p[1] - t * d[1], p[2] - t * d[2]};
                        if (q[0] * q[0] + q[1] * q[1] + q[2] * q[2] <= radius * radius) {
                            float& v = values[x + kSize * (y + static_cast<std::size_t>(kSize) * z)];
                            v = std::max(v, value);
                        }
                    }
        }

        MRCHeader header;
        header.nx = header.ny = header.nz = kSize;
        header.mx = header.my = header.mz = kSize;
        header.xlen = header.ylen = header.zlen = static_cast<float>(kSize);
        header.mapc = 1;
        header.mapr = 2;
        header.maps = 3;
        header.dmax = *std::max_element(values.begin(), values.end());
        std::ofstream file(path_, std::ios::binary);
        file.write(reinterpret_cast<const char*>(&header), sizeof header);
        file.write(reinterpret_cast<const char*>(values.data()),
                   static_cast<std::streamsize>(values.size() * sizeof(float)));
    }
    ~SyntheticMap()
    {
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

const std::string& mapPath()
{
    static const SyntheticMap map;
    return map.path();
}

// Read, normalise and filter, as the run's detected-map stage does.
void prepare(MRC& map, std::ostream& sink)
{
    map.read(mapPath(), sink, sink);
    map.normalize(sink);
    map.filter(static_cast<float>(0.0001 / static_cast<double>(map.dmax())), sink);
}

void setVoxelRate(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kSize) * kSize * kSize);
}

void BM_ReadMap(benchmark::State& state)
{
    std::ostream sink(nullptr);
    mapPath();
    for (auto _ : state) {
        MRC map;
        prepare(map, sink);
        benchmark::DoNotOptimize(map.cube.data());
    }
    setVoxelRate(state);
}

void BM_GroupVoxels(benchmark::State& state)
{
    std::ostream sink(nullptr);
    MRC map;
    prepare(map, sink);
    int groups = 0;
    for (auto _ : state) {
        const VoxelGroups g = groupVoxels(map, false, {}, {}, sink);
        groups = g.groupCount;
        benchmark::DoNotOptimize(g.members.data());
    }
    state.counters["groups"] = groups;
    setVoxelRate(state);
}

void BM_ReadAndGroup(benchmark::State& state)
{
    std::ostream sink(nullptr);
    mapPath();
    for (auto _ : state) {
        MRC map;
        prepare(map, sink);
        const VoxelGroups g = groupVoxels(map, false, {}, {}, sink);
        benchmark::DoNotOptimize(g.members.data());
    }
    setVoxelRate(state);
}

} // namespace

BENCHMARK(BM_ReadMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GroupVoxels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAndGroup)->Unit(benchmark::kMillisecond);
