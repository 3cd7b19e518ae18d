#include <string>

#include "axes/TracedAxes.h"
#include "driver/FileSeries.h"
#include "driver/Stages.h"
#include "map/VoxelGrouping.h"

void readHelixMap(RunState& state, std::ostream& out, std::ostream& err)
{
    MRC& map = state.helixMap;
    map.read(state.helixArg + ".mrc", out, err);
    map.normalize(out);
    map.filter(static_cast<float>(0.0001 / static_cast<double>(map.dmax())), out);
}

void traceHelixMap(RunState& state, std::ostream& out, std::ostream& err)
{
    // The map was read in the first half; a series name that does not open
    // as a map is only mentioned. A name without a series names no file.
    const std::string path = state.helixSeries.path(".mrc");
    if (state.helixSeries.number < 0 || !canOpen(path))
        out << "Could not open " << path << std::endl;

    out << "Grouping voxels ..." << std::endl;
    const VoxelGroups groups = groupVoxels(state.helixMap, state.anyBentHelix, state.bentHelixAxes,
                                           state.bentHelixParts, out);
    // The threshold is on the normalised values: in the file's own units it
    // is that times the maximum they were divided by.
    state.mapGroupingLevel = groups.densityThreshold * static_cast<double>(state.helixMap.dmax());
    buildTracedAxes(state.helixMap, groups, state.baseDir, kStepSize, state.helixNumberingFromOne,
                    state.helixSeries.number, state.trueProtein, state.tracedAxes, state.tracedFiles, err);
}
