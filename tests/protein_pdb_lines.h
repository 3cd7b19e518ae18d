// Builders of fixed-column PDB records for the protein tests, and a helper
// that reads a structure from text written to a temporary file.
#pragma once

#include <cstdio>
#include <sstream>
#include <string>

#include "TestSupport.h"
#include "sseval/Protein.h"

using namespace sseval;

namespace protein_test {

// An atom as the reader makes it: type and side-chain flag from its name.
inline Atom atom(const std::string& name, double x, double y, double z)
{
    Atom a;
    a.name = name;
    a.coord = Coordinate(x, y, z);
    a.type = Protein().getAtomType(name);
    a.isSideChain = isSideChainAtom(name);
    return a;
}

// An 80-column ATOM line; name is the 4-character atom-name field.
inline std::string atomLine(const std::string& name, const std::string& resName, char chain,
                            int seqNum, double x, double y, double z, char altLoc = ' ',
                            char iCode = ' ')
{
    char buf[96];
    std::snprintf(buf, sizeof buf, "ATOM  %5d %-4.4s%c%-3.3s %c%4d%c   %8.3f%8.3f%8.3f%6.2f%6.2f          %2.2s  ",
                  1, name.c_str(), altLoc, resName.c_str(), chain, seqNum, iCode, x, y, z, 1.0,
                  20.0, name.substr(1, 1).c_str());
    return buf;
}

// A HELIX line from residue number `from` to `to` of one chain.
inline std::string helixLine(int serNum, char chain, int from, int to, char endChain = 0,
                             int helixClass = 1)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, "HELIX  %3d %3d ALA %c %4d  ALA %c %4d %1d%-30.30s %5d    ", serNum,
                  serNum, chain, from, endChain ? endChain : chain, to, helixClass, "", to - from + 1);
    return buf;
}

// A first-strand SHEET line (no registration), padded to 80 columns.
inline std::string sheetLine(int strand, char chain, int from, int to)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, "SHEET  %3d %3s 2 ALA %c%4d  ALA %c%4d  0%40s", strand, "A", chain,
                  from, chain, to, "");
    return buf;
}

// A run of alanines numbered first.. along x, 3.8 apart, with N, CA, C, O, CB.
inline std::string alanines(char chain, int first, int count)
{
    std::string text;
    for (int k = 0; k < count; ++k) {
        const int s = first + k;
        const double x = 3.8 * k;
        text += atomLine(" N  ", "ALA", chain, s, x - 1.0, 0.5, 0.0) + "\n";
        text += atomLine(" CA ", "ALA", chain, s, x, 0.0, 0.0) + "\n";
        text += atomLine(" C  ", "ALA", chain, s, x + 1.0, 0.5, 0.0) + "\n";
        text += atomLine(" O  ", "ALA", chain, s, x + 1.0, 1.5, 0.0) + "\n";
        text += atomLine(" CB ", "ALA", chain, s, x, -1.0, 1.0) + "\n";
    }
    return text;
}

// Writes text to a file in dir and reads it; what read reports goes to sink.
inline Protein readText(const testing_support::TempDir& dir, const std::string& text,
                        const std::string& chain, Sink& sink, const std::string& name = "1tst.pdb")
{
    testing_support::writeText(dir.path(name), text);
    Protein p;
    p.read(dir.path(name), chain, sink);
    return p;
}

inline Protein readText(const testing_support::TempDir& dir, const std::string& text,
                        const std::string& chain = "")
{
    SilentSink silent;
    return readText(dir, text, chain, silent);
}

} // namespace protein_test
