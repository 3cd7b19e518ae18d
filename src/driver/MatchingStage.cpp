#include "compare/Matching.h"
#include "driver/Stages.h"

int runMatchingStage(RunState& state, std::ostream& out, std::ostream& err)
{
    MatchingInput in;
    in.trueProtein = &state.trueProtein;
    in.trueAxes = &state.trueAxes;
    in.tracedAxes = &state.tracedAxes;
    in.nHelix = state.nHelix;
    in.tracedCount = state.tracedCount;
    in.elementFlags = &state.elementFlags;
    in.bentHelixIndices = &state.bentHelixIndices;
    in.bentHelixParts = &state.bentHelixParts;
    in.helixInputEmpty = state.helixInputEmpty;
    in.helixNumberingFromOne = state.helixNumberingFromOne;
    in.stickInputEmpty = state.stickInputEmpty;
    in.reportRequested = state.reportRequested;
    in.reportPath = state.reportPath;
    in.keptHelixNumber = state.keptHelixNumber;

    const MatchResult matches = matchAxes(in, out, err);
    return reportMatches(in, matches, out, err) ? 0 : 1;
}
