// Secondary structure from DSSP: the chosen chains of the first model of a
// structure file, their atoms alone, written by gemmi as a small mmCIF file
// in a private temporary folder; Debian's mkdssp (4.x) run on it as a
// separate process (an argument vector, no shell) within a time limit; and
// its per-residue assignment read back: each run of at least 4 alpha-helix
// residues (H) becomes a helix row, each run of at least 2 strand residues
// (E) a strand row, numbered in chain order.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "sseval/Structure.h"
#include "sseval/StructureRows.h"

namespace sseval {

constexpr int kDsspShortestHelix = 4;
constexpr int kDsspShortestStrand = 2;

// How one run of DSSP goes.
struct DsspRun {
    std::string program = "mkdssp"; // looked up on the PATH
    DsspSettings settings;           // its time limit
    // Chains handed to mkdssp beside those whose rows are wanted (the other
    // chains a run reads: their hydrogen bonds with those count), no rows
    // read for them.
    std::vector<std::string> neighbours;
};

// The rows of these chains (author chain IDs), from one run of DSSP on the
// structure file's text; mmcif tells its format, name is what messages call
// it (never a temporary file). mkdssp is handed these chains and the
// neighbours, nothing else of the file: no other chain, no helix or sheet
// table. While it runs, an interrupt (SIGINT), a terminate signal (SIGTERM)
// or a hangup (SIGHUP) stops it and removes the temporary folder before the
// process ends by the signal. When DSSP gives nothing (it cannot be
// started, it fails, it outlasts the time limit, its output is empty or
// cannot be read) throws a Failure whose message says which and names the
// structure.
StructureRows dsspRows(const std::string& text, bool mmcif, const std::string& name,
                       const std::vector<std::string>& chains, const DsspRun& run = DsspRun());

// How much of mkdssp's error stream a run keeps: its last bytes, whatever
// it writes.
constexpr std::size_t kDsspKeptMessage = 4096;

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

// The residues of these chains with their letters (DSSP's eight states: H,
// G, I, E, B, T, S, P, and ' ' or '.' for none), in chain order, from one
// run of DSSP as dsspRows runs it, with its failures.
std::vector<DsspResidue> dsspResidues(const std::string& text, bool mmcif, const std::string& name,
                                      const std::vector<std::string>& chains, const DsspRun& run = DsspRun());

} // namespace sseval
