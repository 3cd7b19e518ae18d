// Matching of every true element with the traced axes near it, the helix
// specificity and the comparison report with its console account.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "compare/AxisPairMetrics.h"
#include "geometry/Axis.h"
#include "protein/Protein.h"

// What the matching reads of a run. Traced axes are reversed in place when
// they run against the true axis they are compared with.
struct MatchingInput {
    const Protein* trueProtein = nullptr;
    const std::vector<Axis>* trueAxes = nullptr; // helices first, then strands
    std::vector<Axis>* tracedAxes = nullptr;
    int nHelix = 0;
    int tracedCount = 0; // the first tracedCount traced axes take part
    const std::vector<char>* tooShortForAxis = nullptr;
    const std::vector<int>* bentHelixIndices = nullptr;
    const std::vector<Axis>* bentHelixParts = nullptr;
    bool helixInputEmpty = false; // only strands are matched
    bool helixNumberingFromOne = false;
    bool stickInputEmpty = false;
    bool reportRequested = false;
    std::string reportPath;
    int keptHelixNumber = -2; // numbers the stick traces in the console account
};

// The best match of the part after the last bend of a bent helix.
struct FarPartMatch {
    int trace = 99999;
    double CrossDisplacement;
    double LengthDisplacement;
    FarPartMatch();
};

struct MatchResult {
    std::vector<int> bestTrace;  // per true element; 99999 for none
    std::vector<int> traceClaim; // per traced axis: truncated CrossDisplacement of its holder
    std::vector<FarPartMatch> bentBest;
};

// Chooses for each true element the traced axis with the smallest lateral
// error among those whose centre lies within 9.0 of its own.
MatchResult matchAxes(const MatchingInput& in, std::ostream& out, std::ostream& err);

// Counts the non-helix residues close to each traced axis (by their
// backbone centres) into falsePositives, writes the specificity line to
// report and returns the number of non-helix residues.
int helixSpecificity(const std::vector<Axis>& tracedAxes, int tracedCount,
                     std::vector<int>& falsePositives, const Protein& protein, std::ostream& report);

// Writes the report (when requested) and the per-element console account.
// Returns false when the report could not be written.
bool reportMatches(const MatchingInput& in, const MatchResult& matches, std::ostream& out,
                   std::ostream& err);
