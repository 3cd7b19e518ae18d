// The true structure from an mmCIF file: its first data block parsed with
// gemmi's CIF grammar, the atom rows streamed through the PDB reader's rules
// (author chain IDs, residue numbers and atom names, or the label ones in a
// file without author columns), helices from
// _struct_conf, strands from _struct_sheet_range, missing residues from
// _pdbx_unobs_or_zero_occ_residues.
#pragma once

#include <string>
#include <vector>

#include "sseval/Protein.h"

namespace sseval {

// The largest residue number an mmCIF atom may carry, either sign: an atom
// row past it is refused. (A PDB file's four columns hold -999 to 9999.)
constexpr int kLargestResidueNumber = 99999999;

struct MmcifRead {
    std::vector<std::string> chains; // author IDs of the chains with amino-acid ATOM rows, in file order
    StructureRows rows;              // the file's helix, strand and missing-residue rows
};

// Reads the chosen chains (by default the first with amino-acid ATOM rows)
// of the mmCIF text into protein, by the rules of Protein::read; fileName is
// what messages name, idName gives pdbID. Lines may end with a line feed, a
// carriage return or both. Where the author columns (auth_*) are absent the
// label columns (label_*) stand in, for the atoms and for the helix, strand
// and missing-residue tables alike. Throws a Failure for a text that is not
// a readable mmCIF file, naming the line where it is found ("Error:
// <fileName> line <n>: ..."): a byte that is not ASCII text where a value
// should be, a loop whose values do not fill its rows, an atom read without
// a name or with a residue number beyond kLargestResidueNumber; for a text
// without a data block ("Error: <fileName> is not a readable mmCIF file: no
// data block"); and for a chain asked for that has no amino-acid ATOM rows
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
