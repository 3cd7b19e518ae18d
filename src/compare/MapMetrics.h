// The voxel, residue and segment figures of a run's detection maps against
// its true structure (sseval/MapMetrics.h), each map on its own grid.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sseval/MRC.h"
#include "sseval/MapMetrics.h"
#include "sseval/Protein.h"
#include "sseval/Result.h"

namespace sseval {

// A map as the figures take it: its values as prepared (divided by its
// maximum, faint values zeroed, or labels as read), the level it is cut at
// on those values, and what multiplies them back into its own units.
struct ClassMap {
    const MRC* map = nullptr;
    double level = 0.5;
    double scale = 1.0;
    std::string file;
};

// The figures of the helix map and the sheet map (either may be absent)
// against the structure's residues (their heavy atoms and secondary
// structure) and its true elements (the segments). A voxel detected in both
// maps counts for the one where it stands higher relative to its level, the
// helix map on a tie. Residues vote on the grid of the helix map, or of the
// sheet map without one.
// nucleicAtoms are the heavy atoms of the structure's nucleotides: a false
// voxel near one is on nucleic acid, not far from every atom. A nucleic
// class map (a class map's nucleic-acid class as a mask) is scored against
// the voxels near them.
//
// A convention, when given, sets the truth (its distance, atoms and rule),
// whether background voxels count, what votes at the residue level and how
// the classes' F1 is averaged; residueClasses, when given, is each residue's
// class (0 neither, 1 helix, 2 strand) in place of its secondary structure.
MapMetrics measureMaps(const Protein& structure, const std::vector<TrueElement>& elements, const ClassMap& helix,
                       const ClassMap& sheet, const std::vector<Coordinate>& nucleicAtoms = {},
                       const ClassMap& nucleic = ClassMap(), const std::optional<MapConvention>& convention = {},
                       const std::vector<std::uint8_t>& residueClasses = {});

} // namespace sseval
