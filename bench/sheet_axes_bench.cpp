// Strands traced from a sheet map, against the same run without them: the
// perfect strand map of 7DDO (every strand's heavy atoms at 6 angstrom, the
// simulator's map, 13 strands) in a 256^3 grid, once in its middle or as 18
// copies side by side (3 x 3 x 2, 234 strands, as many as a large complex
// holds), scored as the sheet map of a run with no other detections.
//   BM_SheetMapRun/axes:0/copies:N  the run with --sheet-map alone: the map
//                                   read and its map figures measured
//   BM_SheetMapRun/axes:1/copies:N  the same with --sheet-axes: the strands
//                                   traced, matched and reported as well
// The ratio of the two is the time --sheet-axes adds.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "driver/CommandLine.h"
#include "simulate/Simulate.h"
#include "sseval/MRC.h"
#include "sseval/Sink.h"

namespace {

namespace fs = std::filesystem;
using namespace sseval;

constexpr int kSize = 256;

class SheetCase {
public:
    explicit SheetCase(bool tiled)
    {
        std::string pattern = (fs::temp_directory_path() / "sseval-sheet-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        root_ = pattern;
        fs::copy_file(std::string(SSEVAL_TEST_DATA_DIR) + "/7DDO.pdb", root_ + "/7ddo.pdb");
        SilentSink sink;
        const MRC strands = simulateMapOf(
            {"sseval-simulate", "--chain", "all", "--elements", "strands", root_ + "/7ddo.pdb"}, sink);
        // The strands' map in the middle of the larger grid, or its copies
        // from the middle out, the rest 0.
        const int n[3] = {strands.nx(), strands.ny(), strands.nz()};
        const int copies[3] = {tiled ? 3 : 1, tiled ? 3 : 1, tiled ? 2 : 1};
        int shift[3];
        for (int a = 0; a < 3; ++a) {
            if (n[a] * copies[a] > kSize)
                std::abort();
            shift[a] = (kSize - n[a] * copies[a]) / 2;
        }
        std::vector<float> values(static_cast<std::size_t>(kSize) * kSize * kSize, 0.0f);
        for (int cz = 0; cz < copies[2]; ++cz)
            for (int cy = 0; cy < copies[1]; ++cy)
                for (int cx = 0; cx < copies[0]; ++cx)
                    for (int z = 0; z < n[2]; ++z)
                        for (int y = 0; y < n[1]; ++y)
                            for (int x = 0; x < n[0]; ++x)
                                values[static_cast<std::size_t>(x + shift[0] + cx * n[0])
                                       + kSize * (static_cast<std::size_t>(y + shift[1] + cy * n[1])
                                                  + kSize * static_cast<std::size_t>(z + shift[2] + cz * n[2]))] =
                                    strands.value(x, y, z);
        const Coordinate voxel(strands.apixX, strands.apixY, strands.apixZ);
        const Coordinate from = strands.origin();
        const Coordinate origin(from.x - shift[0] * voxel.x, from.y - shift[1] * voxel.y,
                                from.z - shift[2] * voxel.z);
        MRC map;
        map.assign(kSize, kSize, kSize, values.data(), voxel, origin, sink);
        map.write(root_ + "/sheets1.mrc");
    }
    ~SheetCase()
    {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    std::vector<std::string> args(bool axes) const
    {
        std::vector<std::string> a = {"sseval", "--chain", "all", "--sheet-map", root_ + "/sheets1"};
        if (axes)
            a.push_back("--sheet-axes");
        for (const std::string& s : {root_ + "/7ddo", std::string("Empty"), std::string("Empty"), report()})
            a.push_back(s);
        return a;
    }
    std::string report() const { return root_ + "/report.csv"; }

private:
    std::string root_;
};

void BM_SheetMapRun(benchmark::State& state)
{
    static const SheetCase single(false), tiled(true);
    const SheetCase& sheetCase = state.range(1) > 1 ? tiled : single;
    const std::vector<std::string> args = sheetCase.args(state.range(0) != 0);
    std::ostream sink(nullptr);
    for (auto _ : state) {
        if (runSseval(args, sink, sink) != 0) {
            state.SkipWithError("the run failed");
            break;
        }
    }
    state.counters["matched"] = bench_support::matchedRows(sheetCase.report());
}

} // namespace

BENCHMARK(BM_SheetMapRun)
    ->ArgNames({"axes", "copies"})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({0, 18})
    ->Args({1, 18})
    ->Unit(benchmark::kMillisecond);
