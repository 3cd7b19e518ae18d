// The nucleic acids of a structure file, for the map figures: the heavy
// atoms of its DNA and RNA residues (no axes are built for them).
#pragma once

#include <string>
#include <vector>

#include "protein/StructureFile.h"
#include "sseval/Coordinate.h"

namespace sseval {

// The heavy atoms (no hydrogen) of every nucleotide of the file's first
// model, whatever the chain: residues gemmi's table knows as nucleic acids
// (DA, DC, DG, DT, A, C, G, U and their kin), and residues it does not know
// that have a nucleotide's sugar (T of old files, modified bases). A file that cannot be read as
// a structure throws its reader's Failure.
std::vector<Coordinate> nucleicAcidAtoms(const StructureFile& file);

} // namespace sseval
