// The true structure from an mmCIF file: its first data block parsed with
// gemmi's CIF grammar, the atom rows streamed through the PDB reader's rules
// (author chain IDs, residue numbers and atom names), helices from
// _struct_conf, strands from _struct_sheet_range, missing residues from
// _pdbx_unobs_or_zero_occ_residues.
#pragma once

#include <string>
#include <vector>

#include "sseval/Protein.h"

namespace sseval {

struct MmcifRead {
    std::vector<std::string> chains; // author IDs of the chains with amino-acid ATOM rows, in file order
    StructureRows rows;              // the file's helix, strand and missing-residue rows
};

// Reads the chosen chains (by default the first with amino-acid ATOM rows)
// of the mmCIF text into protein, by the rules of Protein::read; fileName is
// what messages name, idName gives pdbID. Throws a Failure for a text that
// is not a readable mmCIF file ("Error: <fileName> is not a readable mmCIF
// file: ...") and for a chain asked for that has no amino-acid ATOM rows
// (chainNotFound).
MmcifRead readMmcif(const std::string& text, Protein& protein, const std::string& fileName,
                    const std::string& idName, const ChainSelection& chains, Sink& sink);

// An atom name padded as the PDB format pads it: a name of under four
// characters whose element has one letter, and which starts with it, gets a
// leading blank (" CA ", " OXT"); then blanks to four ("FE  ", "HG21").
std::string padAtomName(const std::string& name, const std::string& element);

// The value of a CIF token: quotes and text-field markers taken off, "" for
// the null values "?" and ".".
std::string cifValue(const std::string& token);

} // namespace sseval
