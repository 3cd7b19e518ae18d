// Secondary structure from DSSP: the first model of a structure file written
// by gemmi as a temporary mmCIF file, Debian's mkdssp (4.x) run on it as a
// separate process (an argument vector, no shell), and its per-residue
// assignment read back: each run of at least 4 alpha-helix residues (H)
// becomes a helix row, each run of at least 2 strand residues (E) a strand
// row, numbered in chain order.
#pragma once

#include <string>
#include <vector>

#include "sseval/StructureRows.h"

namespace sseval {

constexpr int kDsspShortestHelix = 4;
constexpr int kDsspShortestStrand = 2;

// The rows of these chains (author chain IDs), from one run of DSSP on the
// structure file's text; mmcif tells its format, name is what messages call
// it. program is the DSSP program, looked up on the PATH. When DSSP gives
// nothing (it cannot be started, it fails, ...) throws "Error: mkdssp <why>".
StructureRows dsspRows(const std::string& text, bool mmcif, const std::string& name,
                       const std::vector<std::string>& chains, const std::string& program = "mkdssp");

// The same from per-residue letters, in chain order: runs of H and E in
// consecutive residues of one chain (the chain, number, insertion code and
// letter of each).
struct DsspResidue {
    std::string chain;
    int seqNum = 0;
    char iCode = ' ';
    char letter = ' ';
    bool followsPrevious = true; // no chain break before it
};
StructureRows dsspRowsOfResidues(const std::vector<DsspResidue>& residues);

} // namespace sseval
