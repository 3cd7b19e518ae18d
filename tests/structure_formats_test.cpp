// True structures in the forms the archive serves them: mmCIF, gzipped PDB
// and mmCIF files give the same run as the plain PDB file; --chain picks a
// chain in both formats; --ss takes helices and strands from mkdssp.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "RunSupport.h"
#include "TestSupport.h"
#include "protein/Dssp.h"
#include "protein/MmcifReader.h"
#include "protein/StructureFile.h"

using namespace sseval;

using namespace testing_support;

namespace {

// The build has to define SSEVAL_TEST_DATA_DIR as a string literal; the slash lets file names be
// appended directly.
const std::string kData = std::string(SSEVAL_TEST_DATA_DIR) + "/";

// Gives the unpacked text of a .gz entry. readText, by contrast, gives the packed bytes as they
// are, which is what a test needs to place a .gz file in a run's folder.
std::string decompressed(const std::string& path)
{
    return readStructureText(path);
}

// One run on a structure alone (no detections, with the summary, whose
// residue figures depend on every residue's helix/strand letter), in a
// folder of its own; the folder's files, the console account and the status.
struct StructureRun {
    // Kept in the object because written() and the tests read files from this folder after the
    // constructor has finished the run.
    TempDir tmp;
    RunOutput result;

    // files: name in the folder -> its contents
    StructureRun(const std::vector<std::pair<std::string, std::string>>& files, const std::string& name,
                 std::vector<std::string> options = {})
    {
        for (const auto& [file, text] : files)
            writeText(tmp.path(file), text);
        // The options go between --summary and the four positional arguments: structure, helix
        // detections, stick detections and report. The structure is named without an extension, so
        // the program itself has to find which of the files is there.
        std::vector<std::string> args = {"sseval", "--summary"};
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), {tmp.path(name), "Empty", "Empty", tmp.path("report.csv")});
        result = run(args);
    }

    // Every file the run wrote, by name under the folder.
    std::vector<std::pair<std::string, std::string>> written() const
    {
        std::vector<std::pair<std::string, std::string>> files;
        files.emplace_back("report.csv", readText(tmp.path("report.csv")));
        // Throws if the run left no output folder, so a failed run should be caught by its status
        // first, as expectSameRun does.
        for (const auto& entry : std::filesystem::directory_iterator(tmp.path("output")))
            files.emplace_back(entry.path().filename().string(), readText(entry.path().string()));
        // A directory iterator gives its entries in no fixed order; without sorting, two equal
        // runs could compare as different.
        std::sort(files.begin(), files.end());
        return files;
    }
};

// The same run, byte for byte, but for the line that names the file read.
void expectSameRun(const StructureRun& plain, const StructureRun& other, const std::string& otherFile)
{
    // An ASSERT in a helper returns from the helper only; the calling test carries on with its
    // next comparison.
    ASSERT_EQ(plain.result.status, 0) << plain.result.err;
    ASSERT_EQ(other.result.status, 0) << other.result.err;
    // Contents are compared with nothing taken out, so no output file may mention the run's
    // folder, which differs from run to run.
    EXPECT_EQ(plain.written(), other.written());
    EXPECT_EQ(without(plain.result.out, plain.tmp.dir()), without(other.result.out, other.tmp.dir()));
    // The extra line has to come first on the error stream, and whatever the plain run printed
    // there must follow unchanged.
    EXPECT_EQ("Reading the true structure from " + otherFile + "\n" + without(plain.result.err, plain.tmp.dir()),
              without(other.result.err, other.tmp.dir()));
}

// The parameter is the name of an entry, from which the test builds the names of its data files.
class Twins : public ::testing::TestWithParam<const char*> {};

} // namespace

// 1A8O (one chain, selenomethionines that its old mmCIF file marks as ATOM)
// and 2XHE (two chains, 49 helix and strand records).
TEST_P(Twins, MmcifAndGzippedFilesGiveThePlainPdbRun)
{
    const std::string entry = GetParam();
    const std::string pdb = decompressed(kData + entry + ".pdb.gz");
    const std::string cifGz = readText(kData + entry + ".cif.gz");
    const std::string pdbGz = readText(kData + entry + ".pdb.gz");
    const std::string name = "x" + entry; // "x1A8O.pdb": the pdbID is cut from the name as usual

    const StructureRun plain({{name + ".pdb", pdb}}, name);
    // Without this check the comparisons below would also pass if no run printed a summary.
    EXPECT_NE(plain.result.out.find("Summary"), std::string::npos);
    const StructureRun fromCifGz({{name + ".cif.gz", cifGz}}, name);
    expectSameRun(plain, fromCifGz, name + ".cif.gz");
    const StructureRun fromPdbGz({{name + ".pdb.gz", pdbGz}}, name);
    expectSameRun(plain, fromPdbGz, name + ".pdb.gz");
    const StructureRun fromCif({{name + ".cif", decompressed(kData + entry + ".cif.gz")}}, name);
    expectSameRun(plain, fromCif, name + ".cif");

    // The plain file comes first, the others in their order after it.
    const StructureRun both({{name + ".pdb", pdb}, {name + ".cif.gz", cifGz}}, name);
    // With the plain file present the error stream equals that of the plain run, so there is no
    // line about reading another file.
    EXPECT_EQ(without(both.result.err, both.tmp.dir()), without(plain.result.err, plain.tmp.dir()));
    const StructureRun gzFirst({{name + ".pdb.gz", pdbGz}, {name + ".cif.gz", cifGz}}, name);
    // rfind with position 0 tests for a prefix. Of the two packed files the PDB one is taken, and
    // the line saying so comes first.
    EXPECT_EQ(gzFirst.result.err.rfind("Reading the true structure from " + gzFirst.tmp.path(name + ".pdb.gz"), 0),
              0u);
    // --ss auto leaves a chain that has records as it is.
    const StructureRun autoSs({{name + ".cif.gz", cifGz}}, name, {"--ss", "auto"});
    expectSameRun(plain, autoSs, name + ".cif.gz");
}

// The test body runs once for each entry. A further entry needs both a .pdb.gz and a .cif.gz file
// in the data folder.
INSTANTIATE_TEST_SUITE_P(StructureFormats, Twins, ::testing::Values("1A8O", "2XHE"));

TEST(StructureFormats, ChainOptionInBothFormats)
{
    const std::string pdb = decompressed(kData + "2XHE.pdb.gz");
    const std::string cifGz = readText(kData + "2XHE.cif.gz");
    const StructureRun plainB({{"x2xhe.pdb", pdb}}, "x2xhe", {"--chain", "B"});
    const StructureRun cifB({{"x2xhe.cif.gz", cifGz}}, "x2xhe", {"--chain", "B"});
    expectSameRun(plainB, cifB, "x2xhe.cif.gz");
    // Chain B is not chain A.
    const StructureRun plainA({{"x2xhe.pdb", pdb}}, "x2xhe");
    // Needed because expectSameRun would also be content if --chain were ignored in both formats
    // alike.
    EXPECT_NE(readText(plainA.tmp.path("report.csv")), readText(plainB.tmp.path("report.csv")));

    for (const auto& [file, text] : std::vector<std::pair<std::string, std::string>>{
             {"x2xhe.pdb", pdb}, {"x2xhe.cif.gz", cifGz}}) {
        // A chain that is in neither file ends the run before a report is written, and the message
        // lists the chains that could have been chosen.
        const StructureRun unknown({{file, text}}, "x2xhe", {"--chain", "C"});
        EXPECT_EQ(unknown.result.status, 1);
        EXPECT_TRUE(hasLine(unknown.result.err, "Error: chain C not found; chains in the file: A B")) << unknown.result.err;
        EXPECT_FALSE(exists(unknown.tmp.path("report.csv")));
    }
}

namespace {

// A small chain written both ways: alternate locations (the A conformer is
// kept, a residue only in conformer B is left out), a hydrogen, an iron, and
// an insertion code that ends the chain.
struct TwinAtom {
    const char* group;
    const char* name; // as mmCIF gives it
    const char* element;
    // A blank means there is none. twinPdb prints the blank in its column, but in an mmCIF row it
    // would make a value disappear and shift those after it, so twinCif writes '.' here and '?'
    // for a blank iCode.
    char altLoc;
    const char* resName;
    int seqNum;
    char iCode;
    double x, y, z;
};

// Both writers go through this table in order and count serials from 1, so an atom has the same
// serial in both texts. The CA of ALA 1 comes as conformers A and B, GLY 2 as B alone.
const TwinAtom kTwinAtoms[] = {
    {"ATOM", "N", "N", ' ', "ALA", 1, ' ', 0.0, 0.0, 0.0},       {"ATOM", "CA", "C", 'A', "ALA", 1, ' ', 1.4, 0.0, 0.0},
    {"ATOM", "CA", "C", 'B', "ALA", 1, ' ', 1.5, 0.1, 0.0},      {"ATOM", "C", "C", ' ', "ALA", 1, ' ', 2.0, 1.3, 0.0},
    {"ATOM", "O", "O", ' ', "ALA", 1, ' ', 1.5, 2.4, 0.0},       {"ATOM", "CB", "C", ' ', "ALA", 1, ' ', 2.0, -1.0, 1.0},
    {"ATOM", "HB1", "H", ' ', "ALA", 1, ' ', 2.5, -1.5, 1.5},    {"ATOM", "N", "N", 'B', "GLY", 2, ' ', 3.3, 1.4, 0.0},
    {"ATOM", "CA", "C", 'B', "GLY", 2, ' ', 4.0, 2.6, 0.0},      {"ATOM", "N", "N", ' ', "SER", 3, ' ', 3.8, 1.5, 0.0},
    {"ATOM", "CA", "C", ' ', "SER", 3, ' ', 5.2, 1.7, 0.2},      {"ATOM", "C", "C", ' ', "SER", 3, ' ', 5.9, 0.4, 0.3},
    {"ATOM", "OG", "O", ' ', "SER", 3, ' ', 5.5, 2.8, 1.2},      {"HETATM", "FE", "FE", ' ', "HEM", 4, ' ', 9.0, 9.0, 9.0},
    {"ATOM", "N", "N", ' ', "LYS", 5, ' ', 7.2, 0.3, 0.2},       {"ATOM", "CA", "C", ' ', "LYS", 5, ' ', 8.0, -0.9, 0.1},
    {"ATOM", "HG21", "H", ' ', "LYS", 5, ' ', 8.5, -1.2, 0.3},   {"ATOM", "N", "N", ' ', "LYS", 6, 'A', 9.5, -1.0, 0.0},
    {"ATOM", "CA", "C", ' ', "LYS", 6, 'A', 10.5, -1.5, 0.0},
};

std::string twinPdb()
{
    // The helix runs from residue 1 to 5, as in the _struct_conf items of twinCif; the two have to
    // be changed together. Residue 6A stays outside it.
    std::string text = "HELIX    1   1 ALA A    1  LYS A    5  1                                   5    \n";
    int serial = 1;
    for (const TwinAtom& a : kTwinAtoms) {
        char line[96];
        // PDB fields are found by column, so the name has to be exactly four characters wide for
        // altLoc to land in column 17. The string from padAtomName lives until the call ends,
        // which is long enough for its c_str().
        std::snprintf(line, sizeof line, "%-6s%5d %-4s%c%3s A%4d%c   %8.3f%8.3f%8.3f  1.00 10.00          %2s  \n",
                      a.group, serial++, padAtomName(a.name, a.element).c_str(), a.altLoc, a.resName, a.seqNum,
                      a.iCode, a.x, a.y, a.z, a.element);
        text += line;
    }
    return text + "END\n";
}

std::string twinCif()
{
    // The helix is given as single items and the atoms as a loop, so the reader meets both forms.
    // The 18 _atom_site names fix the order of the values in each row below; a name added here
    // needs a value at the same place there.
    std::string text = "data_twin\n_struct_conf.conf_type_id HELX_P\n_struct_conf.id HELX_P1\n"
                       "_struct_conf.pdbx_PDB_helix_id 1\n_struct_conf.beg_auth_asym_id A\n"
                       "_struct_conf.beg_auth_seq_id 1\n_struct_conf.end_auth_asym_id A\n"
                       "_struct_conf.end_auth_seq_id 5\n_struct_conf.pdbx_PDB_helix_class 1\n"
                       "loop_\n_atom_site.group_PDB\n_atom_site.id\n_atom_site.type_symbol\n"
                       "_atom_site.label_atom_id\n_atom_site.label_alt_id\n_atom_site.label_comp_id\n"
                       "_atom_site.label_asym_id\n_atom_site.label_seq_id\n_atom_site.pdbx_PDB_ins_code\n"
                       "_atom_site.Cartn_x\n_atom_site.Cartn_y\n_atom_site.Cartn_z\n_atom_site.occupancy\n"
                       "_atom_site.B_iso_or_equiv\n_atom_site.auth_seq_id\n_atom_site.auth_asym_id\n"
                       "_atom_site.auth_atom_id\n_atom_site.pdbx_PDB_model_num\n";
    int serial = 1;
    for (const TwinAtom& a : kTwinAtoms) {
        char line[160];
        // The last name is in quotes, which the reader has to strip, and the author numbering
        // repeats the label numbering, so this twin cannot tell the two apart.
        std::snprintf(line, sizeof line, "%s %d %s %s %c %s A %d %c %.3f %.3f %.3f 1.00 10.00 %d A \"%s\" 1\n",
                      a.group, serial++, a.element, a.name, a.altLoc == ' ' ? '.' : a.altLoc, a.resName, a.seqNum,
                      a.iCode == ' ' ? '?' : a.iCode, a.x, a.y, a.z, a.seqNum, a.name);
        text += line;
    }
    return text;
}

// Puts what the two readers must agree on into one text, so that a failed comparison shows the
// differing line. The sheets are not part of it.
std::string describe(const Protein& p)
{
    std::ostringstream s;
    s << p.pdbID << '\n';
    for (const AA& aa : p.AAs) {
        s << aa.name << ' ' << aa.seqNum << aa.iCode << ' ' << aa.chain << ' ' << aa.ss << ':';
        // The brackets make the padding visible: " CA " and "CA  " would otherwise be hard to tell
        // apart in a failure message.
        for (const Atom& atom : aa.atoms)
            s << " [" << atom.name << "] " << atom.altLoc << ' ' << atom.type << ' ' << atom.coord.x << ','
              << atom.coord.y << ',' << atom.coord.z;
        s << '\n';
    }
    for (const Helix& h : p.helices)
        s << "helix " << h.startAA << '-' << h.endAA << '\n';
    return s.str();
}

} // namespace

TEST(StructureFormats, AlternateLocationsAndInsertionCodesAsInThePdbTwin)
{
    std::istringstream pdbText(twinPdb());
    Protein fromPdb;
    RecordingSink pdbSink;
    fromPdb.readPdb(pdbText, "twin.pdb", "/x/1abc.pdb", "", pdbSink);

    Protein fromCif;
    RecordingSink cifSink;
    // Gets the same path as readPdb above, since describe starts with the pdbID, which would
    // otherwise be free to differ.
    const MmcifRead read = readMmcif(twinCif(), fromCif, "twin.cif", "/x/1abc.pdb", ChainSelection(), cifSink);
    EXPECT_EQ(read.chains, std::vector<std::string>{"A"});
    EXPECT_TRUE(read.rows.hasSecondaryStructureIn({"A"}));

    // Residues 1, 3, 5 and 6A (GLY 2 exists only as conformer B; the HETATM
    // is not part of the chain; residue 6A, with an insertion code, is a
    // residue like any other).
    ASSERT_EQ(fromPdb.AAs.size(), 4u);
    EXPECT_EQ(fromPdb.AAs[3].iCode, 'A');
    // Only the PDB side is checked against fixed values; this equality carries them over to the
    // mmCIF side.
    EXPECT_EQ(describe(fromCif), describe(fromPdb));
    EXPECT_EQ(cifSink.progressText, pdbSink.progressText);
    EXPECT_EQ(cifSink.warningText, pdbSink.warningText);
    EXPECT_EQ(pdbSink.progressText, "");
    // Index 1 follows the N atom. It has to be conformer A with its padded name, not the B
    // conformer listed next in the table.
    EXPECT_EQ(fromPdb.AAs[0].atoms[1].name, " CA ");
    EXPECT_EQ(fromPdb.AAs[0].atoms[1].altLoc, 'A');
}

TEST(StructureFormats, AtomNamesPaddedAsInPdbFiles)
{
    // The element decides where a name starts. "CA" of carbon leaves the first column blank, " CA
    // ", while "CA" of calcium has a two-letter element and fills it, "CA  ". A name of four
    // characters such as HG21 has no room for padding.
    const std::pair<std::pair<const char*, const char*>, const char*> cases[] = {
        {{"CA", "C"}, " CA "}, {{"N", "N"}, " N  "},   {{"OXT", "O"}, " OXT"}, {{"HG21", "H"}, "HG21"},
        {{"FE", "FE"}, "FE  "}, {{"CA", "CA"}, "CA  "}, {{"SE", "SE"}, "SE  "}, {{"HB2", "H"}, " HB2"}};
    for (const auto& [in, padded] : cases)
        EXPECT_EQ(padAtomName(in.first, in.second), padded) << in.first << " " << in.second;
    // Only the outer quotes go: of the three at the end, two belong to the value. In the text
    // field below, the newline before the closing semicolon is dropped as well.
    EXPECT_EQ(cifValue("'C1'''"), "C1''");
    EXPECT_EQ(cifValue("\"O5'\""), "O5'");
    EXPECT_EQ(cifValue("?"), "");
    EXPECT_EQ(cifValue(";text\n;"), "text");
}

TEST(StructureFormats, DamagedFilesAreErrors)
{
    const std::string cifGz = readText(kData + "1A8O.cif.gz");
    // Half of the packed bytes still begin like a proper gzip file, so the failure comes while
    // unpacking. The reason after the path is left open by the test.
    const StructureRun truncated({{"x1a8o.cif.gz", cifGz.substr(0, cifGz.size() / 2)}}, "x1a8o");
    EXPECT_EQ(truncated.result.status, 1);
    EXPECT_NE(truncated.result.err.find("Error: cannot read " + truncated.tmp.path("x1a8o.cif.gz") + ": "),
              std::string::npos)
        << truncated.result.err;
    EXPECT_FALSE(exists(truncated.tmp.path("report.csv")));

    const StructureRun malformed({{"x1a8o.cif", "data_x\nloop_\n_atom_site.id\n_atom_site.type_symbol\n1\n"}},
                                 "x1a8o");
    EXPECT_EQ(malformed.result.status, 1);
    EXPECT_TRUE(hasLine(malformed.result.err, "Error: " + malformed.tmp.path("x1a8o.cif")
                                                  + " line 2: the loop of _atom_site has 1 value for its 2 items, "
                                                    "not a whole number of rows"))
        << malformed.result.err;

    // Nothing opens: the PDB path is named, as always.
    const StructureRun none({}, "x1a8o");
    EXPECT_EQ(none.result.status, 1);
    EXPECT_NE(none.result.out.find("Unable to open " + none.tmp.path("x1a8o.pdb")), std::string::npos);
}

namespace {

// The helix and strand records of a PDB file, as residue-number ranges.
std::vector<std::pair<int, int>> recordRanges(const std::string& pdb, const char* record)
{
    // The chain letter is not looked at, so the ranges of all chains end up in one list. Each
    // record line has to reach the field at offset 33, or substr throws.
    std::vector<std::pair<int, int>> ranges;
    for (const std::string& line : splitLines(pdb)) {
        if (line.rfind(record, 0) != 0)
            continue;
        // The first residue number starts one column further right in a SHEET record, at offset 22
        // instead of 21; the last one is at offset 33 in both.
        if (std::string(record) == "HELIX")
            ranges.emplace_back(std::atoi(line.substr(21, 4).c_str()), std::atoi(line.substr(33, 4).c_str()));
        else
            ranges.emplace_back(std::atoi(line.substr(22, 4).c_str()), std::atoi(line.substr(33, 4).c_str()));
    }
    return ranges;
}

// Both ends count as part of a range, and one shared residue is enough: 5-9 overlaps 9-12, but 5-8
// does not, as 9 <= 8 fails. An empty list overlaps nothing.
bool overlapsOne(int first, int last, const std::vector<std::pair<int, int>>& ranges)
{
    for (const auto& [a, b] : ranges)
        if (first <= b && a <= last)
            return true;
    return false;
}

std::string withoutRecords(const std::string& pdb)
{
    std::string text;
    for (const std::string& line : splitLines(pdb))
        if (line.rfind("HELIX", 0) != 0 && line.rfind("SHEET", 0) != 0 && line.rfind("CRYST1", 0) != 0)
            text += line + "\n";
    return text;
}

} // namespace

TEST(StructureFormats, DsspHelicesOverlapTheRecords)
{
    const std::string pdb = decompressed(kData + "2XHE.pdb.gz");
    const std::vector<std::pair<int, int>> helices = recordRanges(pdb, "HELIX");
    const std::vector<std::pair<int, int>> strands = recordRanges(pdb, "SHEET");

    // Records and unit cell removed: a model as a predictor would write it.
    const StructureRows dssp = dsspRows(withoutRecords(pdb), false, "x2xhe.pdb", {"A"});
    ASSERT_GE(dssp.helices.size(), helices.size() / 2);
    int number = 0;
    for (const HelixRow& h : dssp.helices) {
        // Serial numbers run 1, 2, 3 without holes. The lengths below add 1 because both end
        // residues belong to the helix.
        EXPECT_EQ(h.serNum, ++number);
        EXPECT_GE(h.endSeq - h.startSeq + 1, kDsspShortestHelix);
        EXPECT_TRUE(overlapsOne(h.startSeq, h.endSeq, helices)) << h.startSeq << "-" << h.endSeq;
    }
    for (const StrandRow& s : dssp.strands) {
        EXPECT_GE(s.endSeq - s.startSeq + 1, kDsspShortestStrand);
        EXPECT_TRUE(overlapsOne(s.startSeq, s.endSeq, strands)) << s.startSeq << "-" << s.endSeq;
    }
    // Starting at 1 gives each helix a predecessor and skips the loop for none or one. The strict
    // comparison also rules out helices that share a residue.
    for (std::size_t k = 1; k < dssp.helices.size(); ++k)
        EXPECT_LT(dssp.helices[k - 1].endSeq, dssp.helices[k].startSeq); // chain order

    // The whole run: --ss dssp, and --ss auto on the file without records.
    const StructureRun withDssp({{"x2xhe.pdb", withoutRecords(pdb)}}, "x2xhe", {"--ss", "dssp"});
    ASSERT_EQ(withDssp.result.status, 0) << withDssp.result.err;
    // The run has to report the same counts as the direct call to dsspRows above.
    EXPECT_TRUE(hasLine(withDssp.result.err, "Helices and strands of chain A from DSSP: "
                                                 + std::to_string(dssp.helices.size()) + " helices, "
                                                 + std::to_string(dssp.strands.size()) + " strands"));
    const StructureRun withAuto({{"x2xhe.pdb", withoutRecords(pdb)}}, "x2xhe", {"--ss", "auto"});
    // Without records, auto must do what dssp does, down to the bytes of the files written.
    EXPECT_EQ(withAuto.written(), withDssp.written());
}

TEST(StructureFormats, DsspRunsAreCutByLengthAndBreaks)
{
    std::vector<DsspResidue> residues;
    const std::string letters = "HHHH HHH EE E HHHHHEE";
    // Residue numbers are the index plus 10, so the five H at indexes 14 to 18 become residues 24
    // to 28, and the last two E become 29 and 30.
    for (std::size_t i = 0; i < letters.size(); ++i)
        residues.push_back({"B", static_cast<int>(i) + 10, ' ', letters[i], true});
    residues[2].followsPrevious = false; // a chain break inside the first run
    const StructureRows rows = dsspRowsOfResidues(residues);
    ASSERT_EQ(rows.helices.size(), 1u); // HH|HH and HHH are too short
    EXPECT_EQ(rows.helices[0].startSeq, 24);
    EXPECT_EQ(rows.helices[0].endSeq, 28);
    EXPECT_EQ(rows.helices[0].startChain, "B");
    // The pair at 19 and the pair at 29 remain, while the single E at 22 is too short and takes no
    // number, so the second pair is strand 2. That pair follows the helix directly: a change of
    // letter is enough to end a run.
    ASSERT_EQ(rows.strands.size(), 2u);
    EXPECT_EQ(rows.strands[0].startSeq, 19);
    EXPECT_EQ(rows.strands[1].startSeq, 29);
    EXPECT_EQ(rows.strands[1].strand, 2);
}

TEST(StructureFormats, MkdsspMissingIsAnError)
{
    const std::string pdb = decompressed(kData + "1A8O.pdb.gz");
    const char* path = std::getenv("PATH");
    // Copied before setenv, which may invalidate the pointer that getenv returned.
    const std::string saved = path ? path : "";
    setenv("PATH", "/nonexistent-sseval-test", 1);
    // The run happens inside this constructor, so the changed PATH has to be set before the
    // declaration. It is put back right after it, ahead of the checks, because later tests in the
    // same process need to find mkdssp.
    const StructureRun noDssp({{"x1a8o.pdb", pdb}}, "x1a8o", {"--ss", "dssp"});
    setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(noDssp.result.status, 1);
    EXPECT_NE(noDssp.result.err.find("Error: mkdssp could not be started: "), std::string::npos) << noDssp.result.err;
    EXPECT_FALSE(exists(noDssp.tmp.path("report.csv")));
}
