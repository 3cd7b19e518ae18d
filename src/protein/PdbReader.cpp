// PDB reader: one chain's residues and atoms from ATOM records, the HELIX and
// SHEET records (buildSS), the secondary-structure letters, the REMARK 465
// missing residues, and the canonical atom order of a residue.
#include "sseval/Protein.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "sseval/Failure.h"
#include "protein/ProteinDetail.h"
#include "protein/TextInput.h"

namespace sseval {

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

// The lines before the first residue are kept for their records up to this
// many bytes, each line counted with the string that holds it: far more than
// any real header, and a bound on what a hostile file can make the reader
// keep.
constexpr std::size_t kMostHeaderBytes = std::size_t(16) << 20;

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

// numAAs and seqLength of a record whose startAA and endAA are found.
template <typename Record>
void setLengths(Record& record, const std::vector<AA>& AAs)
{
    record.numAAs = record.endAA - record.startAA + 1;
    record.seqLength = std::abs(AAs[record.endAA].seqNum - AAs[record.startAA].seqNum) + 1;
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

// An insertion code as records are compared with it: a missing code column
// is no code.
char codeOf(char iCode)
{
    return iCode == '\0' ? ' ' : iCode;
}

// A residue as records name it: chain, number and insertion code.
struct ResidueKey {
    std::string chain;
    int seqNum = 0;
    char iCode = ' ';
    bool operator==(const ResidueKey& o) const { return seqNum == o.seqNum && iCode == o.iCode && chain == o.chain; }
};

struct ResidueKeyHash {
    std::size_t operator()(const ResidueKey& k) const
    {
        return std::hash<std::string>()(k.chain) ^ (std::hash<int>()(k.seqNum) * 31u) ^ (static_cast<std::size_t>(k.iCode) << 7);
    }
};

// The lowest AA index of each residue (chain, number and insertion code).
class ResidueIndex {
public:
    explicit ResidueIndex(const std::vector<AA>& AAs)
    {
        index_.reserve(AAs.size());
        for (int i = 0; i < static_cast<int>(AAs.size()); ++i)
            index_.emplace(ResidueKey{AAs[i].chain, AAs[i].seqNum, codeOf(AAs[i].iCode)}, i);
    }
    // The residue, or -1.
    int find(const std::string& chain, int seqNum, char iCode) const
    {
        const auto found = index_.find(ResidueKey{chain, seqNum, codeOf(iCode)});
        return found == index_.end() ? -1 : found->second;
    }

private:
    std::unordered_map<ResidueKey, int, ResidueKeyHash> index_;
};

bool contains(const std::vector<std::string>& chains, const std::string& chain)
{
    return std::find(chains.begin(), chains.end(), chain) != chains.end();
}

// The rows of the REMARK 465 block that declares residues missing: the
// lines after its column heading, up to the first that is not REMARK 465.
void missingRows(const std::vector<std::string>& lines, std::vector<MissingRow>& rows)
{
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
    for (++i; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (!startsWith(line, "REMARK 465"))
            break;
        if (line.size() < kMinMissingLine)
            continue;
        MissingRow row;
        row.chain = std::string(1, line[19]);
        row.model = std::string(1, line[13]);
        row.name = field(line, 16, 18);
        row.seqNum = intField(line, 23, 26);
        row.iCode = line.size() > 26 ? line[26] : '\0';
        rows.push_back(std::move(row));
    }
}

// Residues declared missing, for the chains read and the first model only,
// with the secondary-structure letter of the record whose residue-number
// range holds them.
void addMissingResidues(Protein& protein, const std::vector<MissingRow>& rows)
{
    const std::vector<AA>& AAs = protein.AAs;
    if (!protein.missingAAs.empty() || AAs.empty())
        return;
    const std::vector<std::string> chains = protein.chainIDs();
    std::string model;
    for (const MissingRow& row : rows) {
        if (!contains(chains, row.chain))
            continue;
        if (protein.missingAAs.empty())
            model = row.model;
        if (row.model != model)
            continue;
        MissingAA missing;
        missing.name = row.name;
        missing.code = aaCode(missing.name);
        missing.chain = row.chain;
        missing.seqNum = row.seqNum;
        missing.iCode = row.iCode;
        protein.missingAAs.push_back(missing);
    }
}

// The ss letter of each residue, and of each missing residue, from the
// helix and sheet records.
void setSecondaryStructureLetters(Protein& protein)
{
    std::vector<AA>& AAs = protein.AAs;
    // Strands first, then helices: a residue inside both is a helix residue.
    for (const Sheet& sheet : protein.sheets)
        for (int i = sheet.startAA; i <= sheet.endAA; ++i)
            AAs[i].ss = 'S';
    for (const Helix& helix : protein.helices)
        for (int i = helix.startAA; i <= helix.endAA; ++i)
            AAs[i].ss = 'H';
    for (MissingAA& missing : protein.missingAAs) {
        // By number and insertion code, within the missing residue's chain.
        const auto position = [](int seqNum, char iCode) { return std::make_pair(seqNum, codeOf(iCode)); };
        const auto at = position(missing.seqNum, missing.iCode);
        auto covers = [&](const auto& record) {
            const AA& first = AAs[record.startAA];
            const AA& last = AAs[record.endAA];
            return first.chain == missing.chain && position(first.seqNum, first.iCode) <= at
                   && at <= position(last.seqNum, last.iCode);
        };
        if (std::any_of(protein.helices.begin(), protein.helices.end(), covers))
            missing.ss = 'H';
        else if (std::any_of(protein.sheets.begin(), protein.sheets.end(), covers))
            missing.ss = 'S';
        else
            missing.ss = 'L';
    }
}

} // namespace

StructureRows headerRows(const std::vector<std::string>& headerLines)
{
    StructureRows rows;
    for (const std::string& line : headerLines) {
        if (startsWith(line, "HELIX")) {
            if (line.size() < kMinHelixLine)
                continue;
            HelixRow helix;
            helix.serNum = intField(line, 8, 10);
            helix.helixID = intField(line, 12, 14);
            helix.startChain = std::string(1, line[19]);
            helix.startSeq = intField(line, 22, 25);
            helix.startICode = line[25];
            helix.endChain = std::string(1, line[31]);
            helix.endSeq = intField(line, 34, 37);
            helix.endICode = line[37];
            helix.helixClass = intField(line, 39, 40);
            helix.comment = field(line, 41, 70);
            rows.helices.push_back(std::move(helix));
        } else if (startsWith(line, "SHEET")) {
            if (line.size() < kMinSheetLine)
                continue;
            StrandRow strand;
            strand.registration = line.size() > 44;
            if (strand.registration && line.size() < kMinSheetRegistrationLine)
                continue;
            strand.strand = intField(line, 8, 10);
            strand.sheetID = field(line, 12, 14);
            strand.numStrands = intField(line, 15, 16);
            strand.chain = std::string(1, line[21]);
            strand.startSeq = intField(line, 23, 26);
            strand.startICode = line[26];
            strand.endSeq = intField(line, 34, 37);
            strand.endICode = line[37];
            strand.sense = intField(line, 39, 40);
            if (strand.registration) {
                strand.curAtom = field(line, 42, 45);
                strand.curSeq = intField(line, 51, 54);
                strand.curICode = line[54];
                strand.prevAtom = field(line, 57, 60);
                strand.prevSeq = intField(line, 66, 69);
                strand.prevICode = line.size() > 69 ? line[69] : ' ';
            }
            rows.strands.push_back(std::move(strand));
        }
    }
    missingRows(headerLines, rows.missing);
    return rows;
}

std::vector<std::string> pdbChainIDs(std::istream& in, const std::string& name)
{
    std::vector<std::string> chains;
    std::string line;
    LineReader lines(in, name);
    while (lines.next(line)) {
        if (!startsWith(line, "ATOM") || line.size() < kMinAtomLine || line[17] == ' ')
            continue;
        const std::string chain(1, line[21]);
        if (std::find(chains.begin(), chains.end(), chain) == chains.end())
            chains.push_back(chain);
    }
    return chains;
}

void Protein::buildSS(Sink& sink)
{
    buildSS(headerRows(headerLines), sink);
}

void Protein::buildSS(const StructureRows& rows, Sink& sink)
{
    if (AAs.empty()) {
        reportError("Protein", "buildSS",
                    "Be sure the portion (" + pdbFileName +
                        ") contains AAs or you have read the pdb file..",
                    sink);
        return;
    }
    helices.clear();
    sheets.clear();

    // Each record names its residues by chain, number and insertion code.
    const ResidueIndex index(AAs);
    const std::vector<std::string> chains = chainIDs();
    for (const HelixRow& row : rows.helices) {
        if (!contains(chains, row.startChain))
            continue;
        Helix helix;
        helix.serNum = row.serNum;
        helix.helixID = row.helixID;
        helix.startAA = index.find(row.startChain, row.startSeq, row.startICode);
        helix.endAA = index.find(row.startChain, row.endSeq, row.endICode);
        helix.helixClass = row.helixClass;
        helix.comment = row.comment;
        if (helix.startAA == -1 || helix.endAA == -1 || row.endChain != row.startChain)
            continue;
        setLengths(helix, AAs);
        helices.push_back(helix);
    }
    for (const StrandRow& row : rows.strands) {
        if (!contains(chains, row.chain))
            continue;
        Sheet sheet;
        sheet.strand = row.strand;
        sheet.sheetID = row.sheetID;
        sheet.numStrands = row.numStrands;
        sheet.startAA = index.find(row.chain, row.startSeq, row.startICode);
        sheet.endAA = index.find(row.chain, row.endSeq, row.endICode);
        sheet.sense = row.sense;
        if (row.registration) {
            sheet.curAtom = row.curAtom;
            sheet.curAA = index.find(row.chain, row.curSeq, row.curICode);
            sheet.prevAtom = row.prevAtom;
            sheet.prevAA = index.find(row.chain, row.prevSeq, row.prevICode);
        }
        if (sheet.startAA == -1 || sheet.endAA == -1)
            continue;
        setLengths(sheet, AAs);
        sheets.push_back(sheet);
    }

    sortAndDeduplicate(helices);
    sortAndDeduplicate(sheets);
}

void Protein::replaceSecondaryStructure(const StructureRows& rows, Sink& sink)
{
    buildSS(rows, sink);
    for (AA& residue : AAs)
        residue.ss = 'L';
    setSecondaryStructureLetters(*this);
}

AA Protein::reOrderAtoms(int AAindx) const
{
    if (!validIndex(AAindx, AAs.size()))
        throw Failure::modelBanner("Protein", "reOrderAtoms",
                                   protein_detail::indexOutOfRangeMessage(AAindx, AAs.size()));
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
    SilentSink valid; // the index is valid: nothing to report
    for (const char* name : {" C  ", " O  ", " OXT"}) {
        const int k = getAtomIndx(AAindx, name, valid);
        if (k != -1)
            residue.atoms.push_back(atoms[k]);
    }
    return residue;
}

void Protein::read(const std::string& fileName, const std::string& chain, Sink& sink)
{
    read(fileName, ChainSelection::parse(chain), sink);
}

void Protein::read(const std::string& fileName, const ChainSelection& chains, Sink& sink)
{
    std::ifstream in(fileName);
    if (!in.is_open()) {
        clear();
        pdbFileName = fileName;
        pdbID = pdbIDFromFileName(fileName);
        throw Failure::modelBanner("Protein", "read", "Unable to open " + fileName).unopened(fileName);
    }
    readPdb(in, fileName, fileName, chains, sink);
}

void Protein::readPdb(std::istream& in, const std::string& fileName, const std::string& idName,
                      const std::string& chain, Sink& sink)
{
    readPdb(in, fileName, idName, ChainSelection::parse(chain), sink);
}

void Protein::readPdb(std::istream& in, const std::string& fileName, const std::string& idName,
                      const ChainSelection& chains, Sink& sink)
{
    startRead(fileName, idName);
    ChainCursor cursor;
    std::string line;
    AtomRow row;
    LineReader lines(in, fileName);
    std::size_t headerBytes = 0;
    while (lines.next(line)) {
        const bool atomRecord = startsWith(line, "ATOM");
        const bool accepted = atomRecord && line.size() >= kMinAtomLine && line[17] != ' '
                              && chains.takes(std::string(1, line[21]));
        if (!accepted) {
            if (!AAs.empty() || atomRecord || headerBytes > kMostHeaderBytes)
                continue;
            headerBytes += line.size() + sizeof(std::string);
            if (headerBytes <= kMostHeaderBytes)
                headerLines.push_back(line);
            else
                sink.warning("Warning: " + fileName + ": the lines before the first atom hold more than "
                             + std::to_string(kMostHeaderBytes)
                             + " bytes; the later ones are not read for helix, strand or missing-residue records\n");
            continue;
        }
        row.chain.assign(1, line[21]);
        row.iCode = line[26];
        row.seqNum = intField(line, 23, 26);
        row.altLoc = line[16];
        row.resName = field(line, 18, 20);
        row.name = field(line, 13, 16);
        row.coord = Coordinate(realField(line, 31, 38), realField(line, 39, 46), realField(line, 47, 54));
        row.occupancy = line.size() > 54 ? field(line, 55, 60) : std::string();
        row.tempFactor = line.size() > 60 ? field(line, 61, 66) : std::string();
        row.charge = line.size() > 78 ? field(line, 79, 80) : std::string();
        if (!addAtomRow(row, chains, cursor, sink))
            break;
    }
    finishRead(headerRows(headerLines), sink);
}

void Protein::startRead(const std::string& fileName, const std::string& idName)
{
    clear();
    pdbFileName = fileName;
    pdbID = pdbIDFromFileName(idName);
}

namespace {

std::string trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// An atom whose coordinates are not finite numbers within the bound would
// make axes of millions of points, or none at all: the file is refused.
void checkCoordinates(const AtomRow& row, const std::string& fileName)
{
    for (const double value : {row.coord.x, row.coord.y, row.coord.z}) {
        if (std::isfinite(value) && std::fabs(value) < kLargestAtomCoordinate)
            continue;
        char number[40];
        std::snprintf(number, sizeof number, "%.10g", value);
        const std::string iCode = row.iCode == ' ' || row.iCode == '\0' ? std::string() : std::string(1, row.iCode);
        throw Failure::line("Error: " + fileName + ": residue " + row.chain + " " + trimmed(row.resName) + " "
                            + std::to_string(row.seqNum) + iCode + " atom " + trimmed(row.name) + ": coordinate "
                            + number + " is not a finite number below 100000 angstrom");
    }
}

} // namespace

bool Protein::addAtomRow(const AtomRow& row, const ChainSelection& chains, ChainCursor& cursor, Sink&)
{
    if (!chains.takes(row.chain) || contains(cursor.ended, row.chain))
        return true; // a chain not read, or one read and ended: its atoms neither count nor end the reading
    if (row.chain != cursor.chain) {
        // Reading the first chain, any other chain ends the reading; reading
        // several, the chain left ends and the new one starts.
        if (chains.first() && !AAs.empty())
            return false;
        if (!cursor.chain.empty())
            cursor.ended.push_back(cursor.chain);
        cursor.chain = row.chain;
        cursor.seqNum = -1000;
        cursor.iCode = ' ';
    }
    if (row.seqNum < cursor.seqNum) {
        // The number drops: the chain has ended.
        cursor.ended.push_back(cursor.chain);
        cursor.chain.clear();
        const bool more = chains.all || cursor.ended.size() < chains.chains.size();
        return !chains.first() && more;
    }
    if (row.altLoc != ' ' && row.altLoc != 'A')
        return true;
    // A residue starts when the number grows, or stays while the insertion
    // code changes (37, 37A, 37B, 38).
    if (row.seqNum > cursor.seqNum || row.iCode != cursor.iCode) {
        AA residue;
        residue.name = row.resName;
        residue.seqNum = row.seqNum;
        residue.chain = row.chain;
        residue.code = aaCode(residue.name);
        residue.iCode = row.iCode;
        AAs.push_back(std::move(residue));
        cursor.seqNum = row.seqNum;
        cursor.iCode = row.iCode;
    }
    if (AAs.empty() || AAs.back().chain != row.chain) // a residue number can't be below -999 in four columns
        return true;

    checkCoordinates(row, pdbFileName);
    Atom atom;
    atom.name = row.name;
    atom.altLoc = row.altLoc;
    atom.coord = row.coord;
    atom.type = getAtomType(atom.name);
    atom.isSideChain = isSideChainAtom(atom.name);
    atom.occupancy = row.occupancy;
    atom.tempFactor = row.tempFactor;
    atom.charge = row.charge;
    AAs.back().atoms.push_back(std::move(atom));
    return true;
}

std::vector<std::string> Protein::chainIDs() const
{
    std::vector<std::string> chains;
    for (const AA& residue : AAs)
        if (chains.empty() || chains.back() != residue.chain)
            chains.push_back(residue.chain);
    return chains;
}

void Protein::finishRead(const StructureRows& rows, Sink& sink)
{
    for (int i = 0; i < static_cast<int>(AAs.size()); ++i) {
        AAs[i] = reOrderAtoms(i);
        setScEndPoint(i, 'H', sink);
    }
    buildSS(rows, sink);
    addMissingResidues(*this, rows.missing);
    setSecondaryStructureLetters(*this);
}

} // namespace sseval
