// What a structure file says, row by row, before it is matched against the
// residues read: one atom, one helix, one strand, one missing residue. The
// PDB reader cuts them from its columns and the mmCIF reader from its
// tables, so that both go through the same rules.
#pragma once

#include <string>
#include <vector>

#include "sseval/Coordinate.h"

namespace sseval {

// An atom row that may become part of the chain read (an ATOM record, not
// HETATM, with a residue name).
struct AtomRow {
    std::string chain; // author chain ID (PDB column 22)
    int seqNum = 0;    // author residue number
    char iCode = ' ';  // insertion code, ' ' for none
    char altLoc = ' '; // alternate location, ' ' for none
    std::string resName;
    std::string name; // padded as the PDB format pads it: " CA ", "FE  ", "HG21"
    Coordinate coord;
    // Raw text of the PDB columns; absent fields are "" (a short PDB line).
    std::string occupancy, tempFactor, charge;
};

struct HelixRow {
    int serNum = 0, helixID = 0;
    std::string startChain, endChain;
    int startSeq = 0, endSeq = 0;
    char startICode = ' ', endICode = ' '; // insertion codes, ' ' for none
    int helixClass = 0;
    std::string comment;
};

struct StrandRow {
    int strand = 0;
    std::string sheetID;
    int numStrands = 0;
    std::string chain; // of the first residue; the end's chain is not compared
    int startSeq = 0, endSeq = 0;
    char startICode = ' ', endICode = ' '; // insertion codes, ' ' for none
    int sense = 0;
    bool registration = false; // the next six are given
    std::string curAtom, prevAtom;
    int curSeq = 0, prevSeq = 0;
    char curICode = ' ', prevICode = ' ';
};

// A residue the file declares missing (not observed).
struct MissingRow {
    std::string chain;
    std::string model; // only the first model's residues are kept
    std::string name;
    int seqNum = 0;
    char iCode = ' ';
};

struct StructureRows {
    std::vector<HelixRow> helices;
    std::vector<StrandRow> strands;
    std::vector<MissingRow> missing;

    // Whether a helix or strand row starts in one of these chains.
    bool hasSecondaryStructureIn(const std::vector<std::string>& chains) const
    {
        const auto in = [&chains](const std::string& chain) {
            for (const std::string& c : chains)
                if (c == chain)
                    return true;
            return false;
        };
        for (const HelixRow& h : helices)
            if (in(h.startChain))
                return true;
        for (const StrandRow& s : strands)
            if (in(s.chain))
                return true;
        return false;
    }
};

} // namespace sseval
