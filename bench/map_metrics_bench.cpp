// The map figures (--map-metrics) on the 256^3 map of map_bench (MapCase.h:
// 150 Gaussian rods at 1 angstrom) against the 3,000-residue chain of
// run_bench (LargeCase.h), moved to the map's centre: what the figures add
// to a run.
//   BM_MapMetrics/sheet:0  the detected-helix map alone: its voxels' truth,
//                          the counts and the curve, the residues' vote and
//                          the segments
//   BM_MapMetrics/sheet:1  the same map given as the sheet map too (one
//                          grid: the other map's value is the same voxel's)
//   BM_MapMetricsConvention/preset:N
//                          the helix and sheet maps under each preset of
//                          --convention (0 sseval, 1 emap2secplus, 2 eminfo,
//                          3 cryo2struct), the residues' classes as given:
//                          against sheet:1, the time a convention adds
// The cases are written once into temporary folders, removed at exit.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "LargeCase.h"
#include "MapCase.h"
#include "axes/TrueAxes.h"
#include "compare/MapMetrics.h"
#include "map/VoxelGrouping.h"
#include "sseval/Evaluate.h"
#include "sseval/Structure.h"

using namespace sseval;

namespace {

struct BenchCase {
    std::string dir;
    MRC map;
    Protein structure;
    std::vector<TrueElement> elements;

    BenchCase()
    {
        dir = (std::filesystem::temp_directory_path() / ("sseval-map-metrics-bench-" + std::to_string(::getpid())))
                  .string();
        try {
            map_case::Options mapOptions;
            const map_case::Summary mapCase =
                map_case::writeCase(dir + "/map", SSEVAL_EXAMPLES_DIR "/3mht/3mht.pdb", mapOptions);
            const large_case::Summary chainCase = large_case::writeCase(dir + "/chain");
            SilentSink sink;
            map = readMap(mapCase.paths.mapPath(), sink);
            map.normalize();
            map.filter(static_cast<float>(0.0001 / static_cast<double>(map.dmax())));
            structure = readTrueStructure(chainCase.paths.trueArg(), ChainSelection(), SecondarySource::Records, sink)
                            .protein;
            // The chain's centre on the map's centre.
            Coordinate centre;
            int atoms = 0;
            for (const AA& residue : structure.AAs)
                for (const Atom& atom : residue.atoms) {
                    centre += atom.coord;
                    ++atoms;
                }
            centre = centre * (1.0 / atoms);
            const Coordinate middle = map.position(map.nx() / 2, map.ny() / 2, map.nz() / 2);
            for (AA& residue : structure.AAs)
                for (Atom& atom : residue.atoms)
                    atom.coord = atom.coord - centre + middle;
            elements = buildTrueElements(structure, sink);
        } catch (...) {
            removeDir();
            throw;
        }
    }
    ~BenchCase() { removeDir(); }

    void removeDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

const BenchCase& theCase()
{
    static const BenchCase c;
    return c;
}

void BM_MapMetrics(benchmark::State& state)
{
    const BenchCase& c = theCase();
    const ClassMap helix{&c.map, computeDensityThreshold(c.map), c.map.dmax(), "helix1.mrc"};
    const ClassMap sheet = state.range(0) != 0 ? ClassMap{&c.map, helix.level, helix.scale, "sheet.mrc"} : ClassMap{};
    MapMetrics m;
    for (auto _ : state) {
        m = measureMaps(c.structure, c.elements, helix, sheet);
        benchmark::DoNotOptimize(m.residues);
    }
    state.counters["residues"] = m.residues;
    state.counters["voxels"] = static_cast<double>(c.map.voxelCount());
    state.counters["helix_F1"] = m.helix && m.helix->voxels.f1() ? *m.helix->voxels.f1() : 0.0;
}

void BM_MapMetricsConvention(benchmark::State& state)
{
    const BenchCase& c = theCase();
    const ClassMap helix{&c.map, computeDensityThreshold(c.map), c.map.dmax(), "helix1.mrc"};
    const ClassMap sheet{&c.map, helix.level, helix.scale, "sheet.mrc"};
    const char* names[] = {"sseval", "emap2secplus", "eminfo", "cryo2struct"};
    const MapConvention convention = *mapConventionNamed(names[state.range(0)]);
    MapMetrics m;
    for (auto _ : state) {
        m = measureMaps(c.structure, c.elements, helix, sheet, {}, ClassMap(), convention);
        benchmark::DoNotOptimize(m.residues);
    }
    state.counters["items"] = m.residues;
    state.counters["helix_F1"] = m.helix && m.helix->voxels.f1() ? *m.helix->voxels.f1() : 0.0;
}

} // namespace

BENCHMARK(BM_MapMetrics)->ArgName("sheet")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapMetricsConvention)->ArgName("preset")->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
