// PDB reader: one chain's residues and atoms from ATOM records, the HELIX and
// SHEET records (buildSS), the secondary-structure letters, the REMARK 465
// missing residues, and the canonical atom order of a residue.
#include "protein/Protein.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "common/Fatal.h"
#include "protein/ProteinDetail.h"

using protein_detail::validIndex;

namespace {

// Every column below is 1-based as in the PDB format description. Fields are
// cut short where the line ends, so no cut ever reaches past the line.

// The text of columns first..last.
std::string field(const std::string& line, std::size_t first, std::size_t last)
{
    if (first > line.size())
        return std::string();
    return line.substr(first - 1, last - first + 1);
}

// atoi/atof on a field: leading blanks skipped, conversion stops at the
// first character that is not part of a number, 0 when there is none.
int intField(const std::string& line, std::size_t first, std::size_t last)
{
    return std::atoi(field(line, first, last).c_str());
}

double realField(const std::string& line, std::size_t first, std::size_t last)
{
    return std::atof(field(line, first, last).c_str());
}

bool startsWith(const std::string& line, const char* prefix)
{
    return line.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

// Shortest lines the records need: through the z coordinate for an atom,
// through the helix class, the strand sense, the registration atoms of a
// strand (when the line goes past column 44), and the residue number of a
// REMARK 465 line. Shorter lines are skipped.
constexpr std::size_t kMinAtomLine = 54;
constexpr std::size_t kMinHelixLine = 40;
constexpr std::size_t kMinSheetLine = 40;
constexpr std::size_t kMinSheetRegistrationLine = 69;
constexpr std::size_t kMinMissingLine = 26;

// The identifier of the structure, cut from the end of its file name
// (".../1abc.pdb" and ".../1abcA.pdb" give "1abc").
std::string pdbIDFromFileName(const std::string& fileName)
{
    const std::size_t L = fileName.size();
    if (L > 8) {
        const char c = fileName[L - 9];
        if (c >= '1' && c <= '9')
            return fileName.substr(L - 9, 4);
        return fileName.substr(L - 8, 4);
    }
    if (L == 8)
        return fileName.substr(0, 4);
    if (L < 4)
        return fileName;
    return fileName.substr(0, L - 4);
}

// Quicksort with Hoare's partition around the first record's startAA. Which
// of several records with the same startAA ends up first depends on this
// exact scheme, and the de-duplication keeps that one. The smaller side is
// sorted by recursion and the larger one in the loop, to bound the depth.
template <typename Record>
void sortByStartAA(std::vector<Record>& list, int lo, int hi)
{
    while (lo < hi) {
        const int pivot = list[lo].startAA;
        int i = lo - 1;
        int j = hi + 1;
        for (;;) {
            do
                --j;
            while (list[j].startAA > pivot);
            do
                ++i;
            while (list[i].startAA < pivot);
            if (i >= j)
                break;
            std::swap(list[i], list[j]);
        }
        if (j - lo < hi - j) {
            sortByStartAA(list, lo, j);
            lo = j + 1;
        } else {
            sortByStartAA(list, j + 1, hi);
            hi = j;
        }
    }
}

// Sorts by startAA and keeps the first record of each startAA.
template <typename Record>
void sortAndDeduplicate(std::vector<Record>& list)
{
    if (list.empty())
        return;
    sortByStartAA(list, 0, static_cast<int>(list.size()) - 1);
    auto sameStart = [](const Record& a, const Record& b) { return a.startAA == b.startAA; };
    list.erase(std::unique(list.begin(), list.end(), sameStart), list.end());
}

bool isCarbonylOrTerminal(std::string_view name)
{
    return name == " C  " || name == " O  " || name == " OXT";
}

// Characters 2-3 (0-based) of an atom name: the remoteness letter and the
// branch digit; blank where the name is shorter.
std::string nameTag(const std::string& name)
{
    std::string tag = "  ";
    if (name.size() > 2)
        tag[0] = name[2];
    if (name.size() > 3)
        tag[1] = name[3];
    return tag;
}

// Whether atom `later` belongs right after the heavy atom with this tag:
// a branched tag (" CD1") must occur in its name ("HD11", "1HD1"); a plain
// remoteness letter (" CB ") must occur in its tag ("HB3"); the amide N
// takes the amide hydrogens (or deuteriums, in a neutron structure).
bool followsTag(const std::string& tag, std::string_view later)
{
    if (tag[1] != ' ')
        return later.find(tag) != std::string_view::npos;
    if (tag[0] != ' ') {
        const std::string_view laterTag = later.size() > 2 ? later.substr(2, 2) : std::string_view();
        return laterTag.find(tag[0]) != std::string_view::npos;
    }
    return later == " H  " || later == " H1 " || later == " H2 " || later == " H3 " || later == " D  "
           || later == " D1 " || later == " D2 " || later == " D3 ";
}

// The lowest AA index of each residue number.
std::unordered_map<int, int> residueIndex(const std::vector<AA>& AAs)
{
    std::unordered_map<int, int> index;
    index.reserve(AAs.size());
    for (int i = 0; i < static_cast<int>(AAs.size()); ++i)
        index.emplace(AAs[i].seqNum, i);
    return index;
}

int lookUp(const std::unordered_map<int, int>& index, int seqNum)
{
    const auto found = index.find(seqNum);
    return found == index.end() ? -1 : found->second;
}

// Residues the REMARK 465 block declares missing, for the chain read and
// the first model only, with the secondary-structure letter of the record
// whose residue-number range holds them.
void readMissingResidues(Protein& protein)
{
    const std::vector<std::string>& lines = protein.headerLines;
    const std::vector<AA>& AAs = protein.AAs;
    if (!protein.missingAAs.empty() || AAs.empty() || lines.empty())
        return;

    std::size_t i = 0;
    while (i < lines.size() && lines[i].find("MISSING RESIDUES") == std::string::npos)
        ++i;
    if (i == lines.size())
        return;
    ++i;
    while (i < lines.size() && lines[i].find("RES C SSSEQI") == std::string::npos)
        ++i;
    if (i == lines.size())
        return;

    const std::string& chain = AAs[0].chain;
    char model = ' ';
    for (++i; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (!startsWith(line, "REMARK 465"))
            break;
        if (line.size() < kMinMissingLine)
            continue;
        if (std::string(1, line[19]) != chain)
            continue;
        if (protein.missingAAs.empty())
            model = line[13];
        if (line[13] != model)
            continue;

        MissingAA missing;
        missing.name = field(line, 16, 18);
        missing.code = aaCode(missing.name);
        missing.seqNum = intField(line, 23, 26);
        missing.iCode = line.size() > 26 ? line[26] : '\0';
        auto covers = [&](const auto& record) {
            return AAs[record.startAA].seqNum <= missing.seqNum &&
                   missing.seqNum <= AAs[record.endAA].seqNum;
        };
        if (std::any_of(protein.helices.begin(), protein.helices.end(), covers))
            missing.ss = 'H';
        else if (std::any_of(protein.sheets.begin(), protein.sheets.end(), covers))
            missing.ss = 'S';
        else
            missing.ss = 'L';
        protein.missingAAs.push_back(missing);
    }
}

} // namespace

void Protein::buildSS(std::ostream& out)
{
    if (AAs.empty()) {
        reportError("Protein", "buildSS",
                    "Be sure the portion (" + pdbFileName +
                        ") contains AAs or you have read the pdb file..",
                    out);
        return;
    }
    helices.clear();
    sheets.clear();

    // Insertion codes of the records are not consulted.
    const std::unordered_map<int, int> index = residueIndex(AAs);
    const std::string& chain = AAs[0].chain;
    for (const std::string& line : headerLines) {
        if (startsWith(line, "HELIX")) {
            if (line.size() < kMinHelixLine || std::string(1, line[19]) != chain)
                continue;
            Helix helix;
            helix.serNum = intField(line, 8, 10);
            helix.helixID = intField(line, 12, 14);
            helix.startAA = lookUp(index, intField(line, 22, 25));
            helix.endAA = lookUp(index, intField(line, 34, 37));
            helix.helixClass = intField(line, 39, 40);
            helix.comment = field(line, 41, 70);
            if (helix.startAA == -1 || helix.endAA == -1 || line[31] != line[19])
                continue;
            helix.numAAs = helix.endAA - helix.startAA + 1;
            helix.seqLength = std::abs(AAs[helix.endAA].seqNum - AAs[helix.startAA].seqNum) + 1;
            helices.push_back(helix);
        } else if (startsWith(line, "SHEET")) {
            if (line.size() < kMinSheetLine || std::string(1, line[21]) != chain)
                continue;
            const bool registration = line.size() > 44;
            if (registration && line.size() < kMinSheetRegistrationLine)
                continue;
            Sheet sheet;
            sheet.strand = intField(line, 8, 10);
            sheet.sheetID = field(line, 12, 14);
            sheet.numStrands = intField(line, 15, 16);
            sheet.startAA = lookUp(index, intField(line, 23, 26));
            sheet.endAA = lookUp(index, intField(line, 34, 37));
            sheet.sense = intField(line, 39, 40);
            if (registration) {
                sheet.curAtom = field(line, 42, 45);
                sheet.curAA = lookUp(index, intField(line, 51, 54));
                sheet.prevAtom = field(line, 57, 60);
                sheet.prevAA = lookUp(index, intField(line, 66, 69));
            }
            if (sheet.startAA == -1 || sheet.endAA == -1)
                continue;
            sheet.numAAs = sheet.endAA - sheet.startAA + 1;
            sheet.seqLength = std::abs(AAs[sheet.endAA].seqNum - AAs[sheet.startAA].seqNum) + 1;
            sheets.push_back(sheet);
        }
    }

    sortAndDeduplicate(helices);
    sortAndDeduplicate(sheets);
}

AA Protein::reOrderAtoms(int AAindx, std::ostream& out) const
{
    if (!validIndex(AAindx, AAs.size())) {
        reportError("Protein", "reOrderAtoms",
                    protein_detail::indexOutOfRangeMessage(AAindx, AAs.size()), out);
        fatal(1);
    }
    const std::vector<Atom>& atoms = AAs[AAindx].atoms;
    AA residue = AAs[AAindx];
    residue.atoms.clear();
    residue.atoms.reserve(atoms.size());

    // C, O and OXT are placed at the end, never through the loop.
    std::vector<bool> placedLast(atoms.size());
    for (std::size_t i = 0; i < atoms.size(); ++i)
        placedLast[i] = isCarbonylOrTerminal(atoms[i].name);

    for (std::size_t i = 0; i < atoms.size(); ++i) {
        const Atom& atom = atoms[i];
        if (placedLast[i] || atom.type == 'H')
            continue;
        residue.atoms.push_back(atom);
        const std::string tag = nameTag(atom.name);
        for (std::size_t k = i + 1; k < atoms.size(); ++k)
            if (!placedLast[k] && followsTag(tag, atoms[k].name))
                residue.atoms.push_back(atoms[k]);
    }
    for (const char* name : {" C  ", " O  ", " OXT"}) {
        const int k = getAtomIndx(AAindx, name, out);
        if (k != -1)
            residue.atoms.push_back(atoms[k]);
    }
    return residue;
}

void Protein::read(const std::string& fileName, const std::string& chain, std::ostream& out)
{
    clear();
    pdbFileName = fileName;
    pdbID = pdbIDFromFileName(fileName);

    std::ifstream in(fileName);
    if (!in.is_open()) {
        reportError("Protein", "read", "Unable to open " + fileName, out);
        fatal(1);
    }

    std::string currentChain;
    int currentSeqNum = 0;
    std::string line;
    while (std::getline(in, line)) {
        const bool atomRecord = startsWith(line, "ATOM");
        const bool accepted = atomRecord && line.size() >= kMinAtomLine && line[17] != ' ' &&
                              (chain.empty() || chain == std::string(1, line[21]));
        if (!accepted) {
            if (AAs.empty() && !atomRecord)
                headerLines.push_back(line);
            continue;
        }

        if (AAs.empty()) {
            currentChain = std::string(1, line[21]);
            currentSeqNum = -1000;
        }
        if (line[26] != ' ') {
            out << pdbID << " has code of residue inserting" << std::endl;
            break;
        }
        if (std::string(1, line[21]) != currentChain)
            break;
        const int seqNum = intField(line, 23, 26);
        if (seqNum < currentSeqNum)
            break;
        if (line[16] != ' ' && line[16] != 'A')
            continue;
        if (seqNum > currentSeqNum) {
            AA residue;
            residue.name = field(line, 18, 20);
            residue.seqNum = seqNum;
            residue.chain = std::string(1, line[21]);
            residue.code = aaCode(residue.name);
            residue.iCode = line[26];
            AAs.push_back(std::move(residue));
            currentSeqNum = seqNum;
        }
        if (AAs.empty()) // a residue number can't be below -999 in four columns
            continue;

        Atom atom;
        atom.name = field(line, 13, 16);
        atom.altLoc = line[16];
        atom.coord = Coordinate(realField(line, 31, 38), realField(line, 39, 46),
                                realField(line, 47, 54));
        atom.type = getAtomType(atom.name, out);
        atom.isSideChain = isSideChainAtom(atom.name);
        if (line.size() > 54)
            atom.occupancy = field(line, 55, 60);
        if (line.size() > 60)
            atom.tempFactor = field(line, 61, 66);
        if (line.size() > 78)
            atom.charge = field(line, 79, 80);
        AAs.back().atoms.push_back(std::move(atom));
    }
    in.close();

    for (int i = 0; i < static_cast<int>(AAs.size()); ++i) {
        AAs[i] = reOrderAtoms(i, out);
        setScEndPoint(i, 'H', out);
    }

    buildSS(out);

    // Strands first, then helices: a residue inside both is a helix residue.
    for (const Sheet& sheet : sheets)
        for (int i = sheet.startAA; i <= sheet.endAA; ++i)
            AAs[i].ss = 'S';
    for (const Helix& helix : helices)
        for (int i = helix.startAA; i <= helix.endAA; ++i)
            AAs[i].ss = 'H';

    readMissingResidues(*this);
}
