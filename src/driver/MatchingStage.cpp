/*
 * Pairs the true axes with the traced ones, measures the pairs and reports them, building the
 * result up in the run's state.
 */
#include <optional>

#include "compare/Matching.h"
#include "driver/Stages.h"

int runMatchingStage(RunState& state, std::ostream& out, std::ostream& err)
{
    MatchSettings settings;
    settings.nHelix = state.nHelix();
    settings.helixInputEmpty = state.helixInputEmpty;
    settings.stickInputEmpty = state.stickInputEmpty;
    settings.helixNumberingFromOne = state.helixNumberingFromOne;
    // The helix series is last advanced by the detected-helix step.
    settings.keptHelixNumber = state.helixSeries.number - 1;

    // Every traced axis takes part in the matching.
    MatchResult& result = state.matches;
    // This assignment replaces the whole result, so the specificity and the measures have to be
    // filled in after it.
    result = matchAxes(state.trueAxes, state.tracedAxes, state.bentHelixIndices,
                                   state.bentHelixParts, settings, out, err);
    // Taken from the traced axes and the protein, not from the pairs.
    result.specificity = helixSpecificity(state.tracedAxes, state.trueProtein);
    measureMatches(result, state.trueAxes, state.tracedAxes, state.tooShortForAxis, settings);
    const std::optional<std::string> reportPath =
        state.reportRequested ? std::optional<std::string>(state.reportPath) : std::nullopt;
    // A true return from reportMatches becomes exit status 0, a false one 1.
    return reportMatches(result, state.bentHelixIndices, state.tooShortForAxis, settings, reportPath,
                         out, err)
               ? 0
               : 1;
}
