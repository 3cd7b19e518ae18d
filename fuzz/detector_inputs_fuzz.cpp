// A detector's output on any bytes: read as a text voxel list, a PDB file
// of voxel pseudo-atoms (both with labels and with probability columns) and
// a NumPy array on a small grid, as a run reads them. A fault must end in a
// Failure; the voxel lists' grids are bounded to a million voxels here.
#include "FuzzSupport.h"
#include "map/NpyArray.h"
#include "map/VoxelList.h"
#include "sseval/Failure.h"

using namespace sseval;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    constexpr std::size_t kMost = 1000000;
    const VoxelColumns labels;
    const VoxelColumns probabilities = VoxelColumns::parse("x=1,y=2,z=3,label=4,helix=5,strand=6");
    for (const char* name : {"voxels.txt", "voxels.pdb"}) {
        const std::string path = fuzz_support::writeInput(data, size, name);
        for (const VoxelColumns* columns : {&labels, &probabilities}) {
            try {
                const VoxelMaps maps = readVoxelList(path, *columns, kMost);
                (void)maps.voxels;
            } catch (const Failure&) {
            }
        }
    }
    static const MRC grid = [] {
        MRC map;
        const std::vector<float> zeros(4 * 5 * 6, 0.0f);
        map.assign(4, 5, 6, zeros.data(), Coordinate(1.0, 1.0, 1.0), Coordinate(0.0, 0.0, 0.0),
                   fuzz_support::sink());
        return map;
    }();
    const std::string array = fuzz_support::writeInput(data, size, "array.npy");
    try {
        const MRC map = readNpyOnGrid(array, grid);
        (void)map.dmax();
    } catch (const Failure&) {
    }
    return 0;
}
