// Protein: the chains of an atomic structure chosen from a PDB or mmCIF file
// (one, a list or all) - residues with their atoms, helix and strand records,
// missing residues, header lines - with the residue/atom tables, the error
// banner and the residue-derived points.
#pragma once

#include <istream>
#include <string>
#include <vector>

#include "sseval/Coordinate.h"
#include "sseval/Sink.h"
#include "sseval/StructureRows.h"

namespace sseval {

// One atom; name is the 4-character PDB atom-name field (columns 13-16).
struct Atom {
    std::string name = "NONE";
    char altLoc = ' ';
    std::string occupancy, tempFactor, charge;  // raw text of their columns
    Coordinate coord;
    char type = ' ';          // 'N', 'C', 'O', 'P', 'S' or 'H' (getAtomType)
    bool isSideChain = false; // isSideChainAtom(name)
};

// One residue (amino acid), addressed by its position in Protein::AAs.
struct AA {
    std::vector<Atom> atoms;
    char code = ' ';
    std::string name;
    std::string chain;
    int seqNum = 0;
    char iCode = ' ';
    Coordinate coord;       // what it holds is told by whtInCoord
    char ss = 'L';          // 'H' helix, 'S' strand, 'L' otherwise
    Coordinate scEndPoint;
    char whtInCoord = 'N';  // 'N' nothing yet, 'S' side-chain centre, 'B' backbone centre
    char coordAtomSet = 'N';// 'H' heavy atoms, 'A' all atoms
    double RG = 0.0;        // side-chain radius of gyration; 0.0 = not computed
    Coordinate RGxyz;
    double phi = 999.0;
    double psi = 999.0;
};

// A HELIX record; startAA/endAA are AA indices (inclusive).
struct Helix {
    int startAA = 0, endAA = 0, serNum = 0, helixID = 0, numAAs = 0, seqLength = 0;
    std::string comment;
    int helixClass = 1;
};

// A SHEET record: one strand; startAA/endAA are AA indices (inclusive).
struct Sheet {
    int startAA = 0, endAA = 0, strand = 0;
    std::string sheetID;
    int numStrands = 0, numAAs = 0, seqLength = 0, sense = 1;
    std::string curAtom, prevAtom;
    int curAA = -1, prevAA = -1;
};

// A residue declared missing by a REMARK 465 line.
struct MissingAA {
    std::string name;
    char code = ' ';
    std::string chain;
    int seqNum = 0;
    char iCode = ' ';
    char ss = 'L';
};

// Which chains of a structure file are read: the first one with amino-acid
// residues (the default), the chains of a list, or every chain with
// amino-acid residues. The chains read keep the file's order.
struct ChainSelection {
    bool all = false;
    std::vector<std::string> chains; // empty and not all: the first chain

    // "" the first chain, "all" every chain, else a comma-separated list
    // ("A,B"; an empty item is left out).
    static ChainSelection parse(const std::string& text);
    bool first() const { return !all && chains.empty(); }
    // Whether a chain's atom rows are read (in first mode, any: the first
    // chain met is the one).
    bool takes(const std::string& chain) const;
    // How the selection is written: "" (first), "all", or the list "A,B".
    std::string text() const;
};

// An atom's coordinates are finite numbers of magnitude below this, in
// angstrom: a structure file with any other in the residues read is refused.
constexpr double kLargestAtomCoordinate = 100000.0;

class Protein {
public:
    std::string pdbID = "Unknown";
    std::vector<AA> AAs;
    std::vector<MissingAA> missingAAs;
    std::vector<std::string> headerLines;
    std::vector<Helix> helices;
    std::vector<Sheet> sheets;
    std::string pdbFileName = "Unknown";

    // Back to the state of a new Protein.
    void clear();

    // Lookups. An invalid AA index is reported with the banner (to sink) and
    // answered with 0, -1 or (-999, -999, -999).
    int numOfAtoms(int AAindx, Sink& sink) const;
    // Side-chain atoms of the residue: 'H' heavy ones only, 'A' all, else 0.
    int numOfSCAtoms(int AAindx, char atomSet, Sink& sink) const;
    // First atom whose name contains atomName as a substring, or -1.
    int getAtomIndx(int AAindx, const std::string& atomName, Sink& sink) const;
    Coordinate getAtomCoordinate(int AAindx, const std::string& atomName, Sink& sink) const;
    // Element class of an atom name; a name without any of the letters N, C,
    // O, P, S, H (and no deuterium) throws the banner's Failure.
    char getAtomType(const std::string& atomName) const;

    // Reads one chain ("" = the first one met) of a PDB file. A file that
    // cannot be opened throws the banner's Failure. Lines may end with a
    // line feed, a carriage return or both; a line is read up to its first
    // kLongestLine (1024) characters, and the lines before the first residue
    // are kept (headerLines) up to 16 MiB, with a warning past it. An atom
    // of the residues read whose coordinate is not a finite number below
    // kLargestAtomCoordinate throws "Error: <file>: residue <chain> <name>
    // <number><insertion code> atom <name>: coordinate <value> is not a
    // finite number below 100000 angstrom".
    void read(const std::string& fileName, const std::string& chain, Sink& sink);
    // Reads the chosen chains of a PDB file.
    void read(const std::string& fileName, const ChainSelection& chains, Sink& sink);
    // The same from a stream holding a PDB file's text (a decompressed one,
    // say): fileName is what messages name, and pdbID is cut from idName as
    // read cuts it from a file name.
    void readPdb(std::istream& in, const std::string& fileName, const std::string& idName, const std::string& chain,
                 Sink& sink);
    void readPdb(std::istream& in, const std::string& fileName, const std::string& idName,
                 const ChainSelection& chains, Sink& sink);

    // The reading in its steps, for the readers of other formats: startRead,
    // then addAtomRow for each atom row in file order until it answers false
    // (no more atoms are read), then finishRead with the file's rows.
    struct ChainCursor {
        std::string chain;               // of the residues read last
        int seqNum = 0;                  // of the last residue read
        char iCode = ' ';                // and its insertion code
        std::vector<std::string> ended;  // chains left, or ended by a drop of the residue number
    };
    void startRead(const std::string& fileName, const std::string& idName);
    // A residue starts when the number grows, or stays while the insertion
    // code changes (37, 37A, 37B, 38); a drop of the number ends the chain.
    // Reading the first chain, a row of another chain ends the reading. An
    // atom taken whose coordinates are out of bounds throws, as read says.
    bool addAtomRow(const AtomRow& row, const ChainSelection& chains, ChainCursor& cursor, Sink& sink);
    void finishRead(const StructureRows& rows, Sink& sink);

    // The chains read, in order.
    std::vector<std::string> chainIDs() const;
    // Whether residues i and j (valid indices) belong to the same chain.
    bool sameChain(int i, int j) const { return AAs[static_cast<std::size_t>(i)].chain == AAs[static_cast<std::size_t>(j)].chain; }

    // Rebuilds helices and sheets from headerLines and AAs.
    void buildSS(Sink& sink);
    // The same from rows.
    void buildSS(const StructureRows& rows, Sink& sink);
    // Helices and sheets from rows in place of the file's (those of a
    // secondary-structure program), with the ss letters of the residues and
    // of the missing residues set again from them.
    void replaceSecondaryStructure(const StructureRows& rows, Sink& sink);
    // A copy of residue AAindx with its atoms in the canonical order
    // (heavy atom, its hydrogens, ..., then C, O, OXT). An invalid index
    // throws the banner's Failure.
    AA reOrderAtoms(int AAindx) const;

    // Residue-derived points, cached through whtInCoord/coordAtomSet.
    void setBBCenter(int AAindx, char atomSet, Sink& sink);
    void setSCCenter(int AAindx, char atomSet, Sink& sink);
    void setRgyration(int AAindx, char atomSet, Sink& sink);
    void setScEndPoint(int AAindx, char atomSet, Sink& sink);
};

// The point setBBCenter(atomSet) leaves in the residue's coord, without
// touching the residue: the centre of its backbone atoms of the atom set
// ('H' heavy atoms, 'A' all), or the coord it holds when it has none.
Coordinate backboneCentre(const AA& residue, char atomSet);
// Whether the residue has backbone atoms of the atom set, so that
// backboneCentre is their centre.
bool hasBackboneCentre(const AA& residue, char atomSet);

// One-letter code of a three-letter residue name; 'X' for anything else.
char aaCode(const std::string& name);
// False for the backbone atom names (N, CA, C, O, OXT and backbone hydrogens).
bool isSideChainAtom(const std::string& atomName);
// Atomic radius for type 'C','H','N','O','P','S' and class 'V' (van der Waals),
// 'C' (covalent) or 'O'; anything else throws its banner's Failure.
double getRadius(char atomType, char radiusClass);
// The chain IDs of a PDB file's ATOM records with a residue name, in the
// order they first come; name is what a read failure names.
std::vector<std::string> pdbChainIDs(std::istream& in, const std::string& name = "the PDB text");
// The HELIX, SHEET and REMARK 465 rows of a PDB file's header lines.
StructureRows headerRows(const std::vector<std::string>& headerLines);
// The error banner of the structure model, handed to sink as progress text.
void reportError(const std::string& className, const std::string& methodName, const std::string& message,
                 Sink& sink);

} // namespace sseval
