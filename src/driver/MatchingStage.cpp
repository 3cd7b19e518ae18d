#include "compare/Matching.h"
#include "driver/Stages.h"

int runMatchingStage(RunState& state, std::ostream& out, std::ostream& err)
{
    MatchingInput in;
    in.trueProtein = &state.trueProtein;
    in.trueAxes = &state.trueAxes;
    in.tracedAxes = &state.tracedAxes;
    in.nHelix = state.nHelix();
    // Every traced axis takes part in the matching.
    in.tracedCount = static_cast<int>(state.tracedAxes.size());
    in.tooShortForAxis = &state.tooShortForAxis;
    in.bentHelixIndices = &state.bentHelixIndices;
    in.bentHelixParts = &state.bentHelixParts;
    in.helixInputEmpty = state.helixInputEmpty;
    in.helixNumberingFromOne = state.helixNumberingFromOne;
    in.stickInputEmpty = state.stickInputEmpty;
    in.reportRequested = state.reportRequested;
    in.reportPath = state.reportPath;
    // The helix series is last advanced by the detected-helix step.
    in.keptHelixNumber = state.helixSeries.number - 1;

    const MatchResult matches = matchAxes(in, out, err);
    return reportMatches(in, matches, out, err) ? 0 : 1;
}
