// A density map on any bytes: read (or refused with its message), prepared
// as a run prepares it, its voxels grouped and one axis traced per group.
#include <filesystem>

#include "FuzzSupport.h"
#include "axes/TracedAxes.h"
#include "common/Fatal.h"
#include "map/MRC.h"
#include "map/VoxelGrouping.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzz_support::writeInput(data, size, "map.mrc");
    std::ostream& sink = fuzz_support::sink();
    MRC map;
    try {
        map.read(path, sink, sink);
    } catch (const RunFailure&) {
        return 0;
    }
    map.normalize(sink);
    map.filter(static_cast<float>(0.0001 / static_cast<double>(map.dmax())), sink);
    const VoxelGroups groups = groupVoxels(map, false, {}, {}, sink);
    std::filesystem::create_directory(fuzz_support::workFolder() + "output");
    int traceNumber = 1;
    std::vector<Axis> traced;
    std::vector<TracedAxisFile> files;
    buildTracedAxes(map, groups, fuzz_support::workFolder(), kStepSize, true, traceNumber, Protein(), traced,
                    files, sink);
    return 0;
}
