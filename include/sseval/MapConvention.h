// How the map figures define their truth, as detector papers differ on it:
// which atoms make a voxel true and within what distance, which of DSSP's
// states are helix and strand, what votes at the residue level, whether
// voxels far from every atom count, and how the voxel F1 is averaged over
// the classes. Named presets set them all; each may be changed on its own.
#pragma once

#include <optional>
#include <string>

namespace sseval {

struct MapConvention {
    enum class Atoms { Heavy, Backbone, Alpha };
    // Any atom of the set within the distance marks a voxel with its class
    // (a voxel may carry several); the nearest such atom alone; or the
    // voxel holding each atom (the floor of its grid index) alone.
    enum class Rule { Any, Nearest, Holding };
    enum class Vote { Residue, Atom };
    enum class Average { Micro, ClassWeighted, Macro };

    std::string name = "sseval"; // the preset, or "custom" once an ingredient is changed
    double distance = 3.0;
    Atoms atoms = Atoms::Heavy;
    Rule rule = Rule::Any;
    std::string helixStates = "H";  // DSSP's letters taken as helix
    std::string strandStates = "E"; // and as strand
    Vote vote = Vote::Residue;
    bool background = true; // voxels with no atom of the set within the distance count (as false ones when detected)
    Average average = Average::Micro;
    // Atoms outside the map's box are left out of the truth and the votes.
    bool atomsOutsideLeftOut = false;

    // Whether the states ask for more than the records give (G, I, B).
    bool needsEightStates() const;
    // The one-line account the outputs record, such as "eminfo: within 3.0 A,
    // nearest heavy atom, helix HGI, strand EB, vote per atom, background
    // counted, macro average".
    std::string description() const;
};

// The preset of a name: sseval, emap2secplus, eminfo or cryo2struct.
std::optional<MapConvention> mapConventionNamed(const std::string& name);

const char* atomsName(MapConvention::Atoms atoms);
const char* ruleName(MapConvention::Rule rule);
const char* voteName(MapConvention::Vote vote);
const char* averageName(MapConvention::Average average);

} // namespace sseval
