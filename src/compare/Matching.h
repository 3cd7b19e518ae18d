// Matching of every true element with the detections near it, and the helix
// specificity. The matching decides and measures into a MatchResult and
// changes none of its inputs: a detection turned round to run with a true
// axis is a flag on the comparison, not a reversed axis.
#pragma once

#include <vector>

#include "sseval/Protein.h"
#include "sseval/Result.h"

namespace sseval {

// What of a run's inputs the matching goes by.
struct MatchSettings {
    bool helixInputEmpty = false; // then only strands are matched
    bool stickInputEmpty = false; // then strands are reported without a trace
    MatchRules rules;
};

// Chooses for each true element the detection with the smallest lateral
// error among those whose centre lies within the centre gate of its own (and
// whose angle to it is not above the rules' largest), keeping every
// comparison made; with one-to-one pairing, the assignment of least total
// lateral error instead. Then measures each element that keeps one (and is
// reported with it: not a helix too short for an axis, not a strand of a run
// without sticks) against it as the report does, and counts the helix
// specificity.
MatchResult matchElements(const std::vector<TrueElement>& elements, const std::vector<Detection>& detections,
                          const Protein& structure, const MatchSettings& settings);

// Whether true element i is reported without a detection: it keeps none, it
// is a helix too short for an axis, or it is a strand of a run without sticks.
bool reportedWithoutTrace(const TrueElement& element, const std::optional<int>& trace, const MatchSettings& settings);

// Counts the non-helix residues close to each detection (by their backbone
// centres: within 3.0 of a point for a strand residue, 2.0 otherwise).
Specificity helixSpecificity(const std::vector<Detection>& detections, const Protein& protein);

} // namespace sseval
