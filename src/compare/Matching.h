// Matching of every true element with the traced axes near it, the helix
// specificity, and the comparison report with its console account. The
// matching decides and measures into a MatchResult; the report is printed
// from it, and so can any other account of the run.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "compare/AxisPairMetrics.h"
#include "geometry/Axis.h"
#include "protein/Protein.h"

// "No traced axis" in the matching's tables.
constexpr int kNoTrace = 99999;
// A traced axis is compared with a true one only when their centres lie
// closer than this, in angstrom.
constexpr double kCentreGate = 9.0;
// A traced axis is kept for a true element only with a lateral error below
// this, in angstrom; the best error starts here.
constexpr double kLateralLimit = 9.0;

// What of a run's inputs the matching and its report go by.
struct MatchSettings {
    int nHelix = 0;               // the true axes hold the helices first, then the strands
    bool helixInputEmpty = false; // then only strands are matched
    bool stickInputEmpty = false; // then strands are reported without a trace
    bool helixNumberingFromOne = false;
    int keptHelixNumber = -2;     // numbers the stick traces in the console account
};

// The best match of the part after the last bend of a bent helix.
struct FarPartMatch {
    int trace = kNoTrace;
    double CrossDisplacement;
    double LengthDisplacement;
    FarPartMatch();
};

// What the matching found for one true element.
struct ElementMatch {
    int trace = kNoTrace;     // the traced axis kept for it, kNoTrace for none
    bool measured = false;    // it has a report row with the values below
    AxisPairMetrics metrics;  // its true axis against the kept trace
    std::string account;      // that comparison's account, for the error stream
    double trueAxisLength = 0.0; // reported in place of the values when not measured
};

// Non-helix residues of the true structure close to the traced axes.
struct Specificity {
    std::vector<int> falsePositives; // per traced axis: the residues close to it
    int nonHelixResidues = 0;
    int nearResidues = 0;            // close to any traced axis
    // The share of non-helix residues close to no traced axis, in percent;
    // not a number without non-helix residues.
    double percent() const;
};

struct MatchResult {
    std::vector<ElementMatch> elements; // per true element
    std::vector<int> traceClaim;        // per traced axis: truncated CrossDisplacement of its holder
    std::vector<FarPartMatch> bentBest; // per bent helix, in order
    Specificity specificity;
};

// Chooses for each true element the traced axis with the smallest lateral
// error among those whose centre lies within kCentreGate of its own, printing
// the account of every comparison on err (traced axes are turned round in
// place to run with the true axis they are compared with) and a line on out
// for each element left without a trace.
MatchResult matchAxes(const std::vector<Axis>& trueAxes, std::vector<Axis>& tracedAxes,
                      const std::vector<int>& bentHelixIndices,
                      const std::vector<Axis>& bentHelixParts, const MatchSettings& settings,
                      std::ostream& out, std::ostream& err);

// Measures each element that keeps a trace (and is reported with it: not a
// helix too short for an axis, not a strand of a run without sticks) against
// that trace once more, the account kept in the result, and records the true
// axis length of the others.
void measureMatches(MatchResult& result, const std::vector<Axis>& trueAxes,
                    std::vector<Axis>& tracedAxes, const std::vector<char>& tooShortForAxis,
                    const MatchSettings& settings);

// Counts the non-helix residues close to each traced axis (by their backbone
// centres: within 3.0 of a point for a strand residue, 2.0 otherwise).
Specificity helixSpecificity(const std::vector<Axis>& tracedAxes, const Protein& protein);

// Prints the per-element account (out, with each measured comparison's
// account on err) and writes the report to reportPath when there is one.
// Returns false when the report could not be written.
bool reportMatches(const MatchResult& result, const std::vector<int>& bentHelixIndices,
                   const std::vector<char>& tooShortForAxis, const MatchSettings& settings,
                   const std::optional<std::string>& reportPath, std::ostream& out,
                   std::ostream& err);
