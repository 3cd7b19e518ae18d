// The residue figures of a built atomic model scored against the true
// structure: for each true residue the model's nearest C-alpha within a
// distance, and whether that residue's secondary-structure state is the
// true residue's (the "SS recall" of model-building papers); and how much of
// each structure the other covers.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sseval/Protein.h"

namespace sseval {

// The distance within which a model C-alpha stands for a true residue, in
// angstrom.
constexpr double kModelResidueDistance = 3.0;

// Residues of one kind and those of them whose state the model recalls.
struct RecallCount {
    int residues = 0;
    int recalled = 0;
    std::optional<double> recall() const
    {
        return residues > 0 ? std::optional<double>(static_cast<double>(recalled) / residues) : std::nullopt;
    }
};

struct ModelMetrics {
    std::string path;            // the model file read
    std::string secondary;       // where its traces' elements come from: "records", "dssp" or "auto"
    // Which states are compared: "dssp" (DSSP's eight states of both
    // structures) or "records" (helix, strand or neither, from the records).
    std::string states;
    double distance = kModelResidueDistance;
    int trueResidues = 0;   // true residues with a C-alpha and a state
    int modelResidues = 0;  // model residues with a C-alpha
    int trueCovered = 0;    // true residues with a model C-alpha within the distance
    int modelCovered = 0;   // model residues with a true C-alpha within the distance
    RecallCount overall;
    // By the true residue's class: helix (H, G, I), strand (E, B), other.
    RecallCount helix, strand, other;
    std::map<char, RecallCount> byState; // by the true residue's state (' ' none)

    std::optional<double> trueCoverage() const
    {
        return trueResidues > 0 ? std::optional<double>(static_cast<double>(trueCovered) / trueResidues) : std::nullopt;
    }
    std::optional<double> modelCoverage() const
    {
        return modelResidues > 0 ? std::optional<double>(static_cast<double>(modelCovered) / modelResidues)
                                 : std::nullopt;
    }
};

// A residue's state: DSSP's letter, or 'H', 'E' or ' ' from the records;
// none when it has no state (DSSP left it out).
using ResidueStates = std::vector<std::optional<char>>; // one per residue of its Protein

// The figures of model against truth, each residue's state given per AA
// index. A true residue counts when it has a C-alpha and a state; it is
// recalled when the model C-alpha nearest its own lies within the distance
// and that model residue's state is its state. A model residue without a
// state has the state ' '.
ModelMetrics measureModel(const Protein& truth, const ResidueStates& trueStates, const Protein& model,
                          const ResidueStates& modelStates, double distance = kModelResidueDistance);

// The class a state belongs to: 'H' for H, G and I, 'E' for E and B, else ' '.
char stateClass(char state);

} // namespace sseval
