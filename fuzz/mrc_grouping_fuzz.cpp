// A density map on any bytes: read (or refused with its Failure); its values
// taken as labels, one group per label; then prepared as a run prepares it,
// its voxels grouped, and one axis traced per group, with the groups as they
// are and split along their valleys under the voxel's rules; the groups also
// taken as sheets, their strands found.
#include "FuzzSupport.h"
#include "axes/SheetAxes.h"
#include "axes/TracedAxes.h"
#include "map/GroupSplit.h"
#include "map/VoxelGrouping.h"
#include "sseval/Failure.h"
#include "sseval/MRC.h"

using namespace sseval;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzz_support::writeInput(data, size, "map.mrc");
    Sink& sink = fuzz_support::sink();
    MRC map;
    try {
        map.read(path, sink);
    } catch (const Failure&) {
        return 0;
    }
    const TraceNaming naming{OutputFiles(fuzz_support::workFolder()), 0, true};
    int traceNumber = 1;
    (void)traceGroups(map, labelGroups(map), naming, kStepSize, traceNumber, sink);
    map.normalize();
    map.filter(static_cast<float>(0.0001 / static_cast<double>(map.dmax())));
    const VoxelGroups groups = groupVoxels(map, std::nullopt, sink);
    (void)traceGroups(map, groups, naming, kStepSize, traceNumber, sink);
    (void)traceGroups(map, splitGroups(map, groups, sink), naming, kStepSize, traceNumber, sink,
                      TraceRules::forVoxel(map));
    (void)strandLines(map, groups);
    return 0;
}
