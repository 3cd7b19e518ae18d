/*
 * Checks what Protein::read makes of PDB text: which atoms and residues it keeps, how it filters
 * and sorts helices, strands and missing residues, and how it fails. Some tests read structures
 * from the test data, others write fixed-column records to a temporary file and read that. One
 * chain is read at a time, the first if the chain name is empty. Helices and strands refer to
 * residues by index in AAs, not by residue number, and the secondary-structure letters follow from
 * those ranges. reOrderAtoms, which puts hydrogens behind their heavy atoms, is also tested on a
 * hand-made residue.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "sseval/Protein.h"
#include "protein_pdb_lines.h"

using namespace sseval;

using protein_test::alanines;
using protein_test::atomLine;
using protein_test::helixLine;
using protein_test::sheetLine;
using testing_support::TempDir;

namespace {

std::string dataFile(const std::string& name)
{
    return std::string(SSEVAL_TEST_DATA_DIR) + "/" + name;
}

Protein readFile(const std::string& name, const std::string& chain, Sink& sink)
{
    Protein p;
    p.read(dataFile(name), chain, sink);
    return p;
}

Protein readFile(const std::string& name, const std::string& chain = "")
{
    SilentSink silent;
    return readFile(name, chain, silent);
}

std::vector<std::string> atomNames(const AA& residue)
{
    std::vector<std::string> names;
    for (const Atom& a : residue.atoms)
        names.push_back(a.name);
    return names;
}

// Letter k belongs to AAs[k]: H for helix, S for strand, L for neither. Comparing the string
// checks the ends of the ranges at once.
std::string ssLetters(const Protein& p)
{
    std::string letters;
    for (const AA& r : p.AAs)
        letters += r.ss;
    return letters;
}

// Enough for the reordering test, which compares names; the coordinate stays at its default.
Atom atom(const std::string& name)
{
    Atom a;
    a.name = name;
    a.type = Protein().getAtomType(name);
    a.isSideChain = isSideChainAtom(name);
    return a;
}

} // namespace

// Every structure of the test data, with what its first chain (or the chain
// named) holds.
TEST(PdbReader, RealStructures)
{
    const struct {
        const char* file;
        const char* chain;
        const char* pdbID;
        std::size_t residues;
        int firstSeq, lastSeq;
        std::size_t helices, sheets, missing;
    } cases[] = {
        {"pdb1ubi.pdb", "", "1ubi", 76, 1, 76, 2, 5, 0},
        {"3al1.pdb", "", "3al1", 12, 101, 112, 1, 0, 0},
        {"3al1.pdb", "B", "3al1", 12, 201, 212, 1, 0, 0},
        {"pdb2k39_truncated.pdb", "", "ated", 10, 1, 10, 0, 1, 0}, // first model only
        {"2BEG.pdb", "", "2BEG", 26, 17, 42, 0, 2, 16},
        {"2BEG.pdb", "E", "2BEG", 26, 17, 42, 0, 2, 16},
        {"2n0n_M1.pdb", "", "n_M1", 9, 1, 9, 1, 0, 0}, // its last residue is 9A
        {"7DDO.pdb", "", "7DDO", 597, 19, 615, 31, 4, 0},
        {"7DDO.pdb", "C", "7DDO", 194, 333, 526, 4, 9, 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " chain '" + c.chain + "'");
        const Protein p = readFile(c.file, c.chain);
        EXPECT_EQ(p.pdbID, c.pdbID);
        EXPECT_EQ(p.pdbFileName, dataFile(c.file));
        // Has to be an ASSERT, as front() and back() below are undefined on an empty vector. It
        // leaves the whole test, so the cases after a mismatch are not run.
        ASSERT_EQ(p.AAs.size(), c.residues);
        EXPECT_EQ(p.AAs.front().seqNum, c.firstSeq);
        EXPECT_EQ(p.AAs.back().seqNum, c.lastSeq);
        EXPECT_EQ(p.helices.size(), c.helices);
        EXPECT_EQ(p.sheets.size(), c.sheets);
        EXPECT_EQ(p.missingAAs.size(), c.missing);
        const std::string chain = p.AAs.front().chain;
        if (*c.chain) {
            EXPECT_EQ(chain, c.chain);
        }
        for (const AA& r : p.AAs) {
            EXPECT_EQ(r.chain, chain);
            EXPECT_FALSE(r.atoms.empty());
            EXPECT_EQ(r.code, aaCode(r.name));
            EXPECT_EQ(r.whtInCoord, 'S'); // every residue has a CA here
        }
        for (std::size_t k = 1; k < p.helices.size(); ++k)
            EXPECT_LT(p.helices[k - 1].startAA, p.helices[k].startAA);
        for (std::size_t k = 1; k < p.sheets.size(); ++k)
            EXPECT_LT(p.sheets[k - 1].startAA, p.sheets[k].startAA);
    }
}

TEST(PdbReader, OneChainOfTwoWithItsOwnHelix)
{
    Protein p = readFile("3al1.pdb");
    EXPECT_EQ(p.AAs[0].name, "GLU");
    EXPECT_EQ(p.AAs[0].chain, "A");
    ASSERT_EQ(p.helices.size(), 1u); // chain B's HELIX record is dropped
    EXPECT_EQ(p.helices[0].serNum, 1);
    // An index into AAs: the helix begins at the second residue and covers 9 - 1 + 1 = 9 of them,
    // which leaves one L in front and two behind.
    EXPECT_EQ(p.helices[0].startAA, 1);
    EXPECT_EQ(p.helices[0].endAA, 9);
    EXPECT_EQ(p.helices[0].numAAs, 9);
    EXPECT_EQ(p.helices[0].seqLength, 9);
    EXPECT_EQ(p.helices[0].helixClass, 1);
    EXPECT_EQ(ssLetters(p), "LHHHHHHHHHLL");

    // A second read of the same object replaces everything.
    RecordingSink sink;
    // Chain B has a helix record of its own, number 2, that again starts at index 1, since indices
    // count within the chain read. Were the old residues not cleared, there would be 24.
    p.read(dataFile("3al1.pdb"), "B", sink);
    EXPECT_EQ(sink.progressText, "");
    ASSERT_EQ(p.AAs.size(), 12u);
    EXPECT_EQ(p.AAs[0].chain, "B");
    ASSERT_EQ(p.helices.size(), 1u);
    EXPECT_EQ(p.helices[0].serNum, 2);
    EXPECT_EQ(p.helices[0].startAA, 1);
    EXPECT_EQ(ssLetters(p), "LHHHHHHHHHLL");
}

TEST(PdbReader, AlternateLocationsKeepTheFirstAndHydrogensFollowTheirAtom)
{
    const Protein p = readFile("3al1.pdb");
    const AA& glu = p.AAs[0];
    // Hydrogens stand right behind the heavy atom they belong to, and the backbone C and O come
    // after the side chain. That order makes CB atom 4 below.
    EXPECT_EQ(atomNames(glu),
              (std::vector<std::string>{" N  ", " H  ", " CA ", " HA ", " CB ", "1HB ", "2HB ", " CG ",
                                        "1HG ", "2HG ", " CD ", " OE1", " OE2", " C  ", " O  "}));
    const Atom& cb = glu.atoms[4];
    EXPECT_EQ(cb.altLoc, 'A');
    EXPECT_EQ(cb.coord, Coordinate(-3.497, -1.606, -4.443));
    // Occupancy and temperature factor are kept as the text of their six columns, blanks included,
    // not as numbers.
    EXPECT_EQ(cb.occupancy, "  0.70");
    EXPECT_EQ(cb.tempFactor, "  4.62");
    EXPECT_EQ(cb.type, 'C');
    EXPECT_TRUE(cb.isSideChain);
    EXPECT_EQ(glu.atoms[1].type, 'H');
    EXPECT_FALSE(glu.atoms[1].isSideChain);
}

TEST(PdbReader, NmrFileKeepsItsFirstModel)
{
    const Protein p = readFile("pdb2k39_truncated.pdb");
    ASSERT_EQ(p.AAs.size(), 10u);
    EXPECT_EQ(p.AAs[0].atoms[0].name, " N  ");
    EXPECT_EQ(p.AAs[0].atoms[0].coord, Coordinate(13.434, 30.709, 16.715)); // model 1, not 2
    // Blank columns give two blanks, whereas a line that ends before them gives an empty string.
    EXPECT_EQ(p.AAs[0].atoms[0].charge, "  ");
    EXPECT_EQ(atomNames(p.AAs[9]), (std::vector<std::string>{" N  ", " H  ", " CA ", " HA2", " HA3",
                                                             " C  ", " O  "})); // nothing of model 2
    EXPECT_EQ(atomNames(p.AAs[0]),
              (std::vector<std::string>{" N  ", " H1 ", " H2 ", " H3 ", " CA ", " HA ", " CB ", " HB2",
                                        " HB3", " CG ", " HG2", " HG3", " SD ", " CE ", " HE1", " HE2",
                                        " HE3", " C  ", " O  "}));
    EXPECT_EQ(atomNames(p.AAs[1]),
              (std::vector<std::string>{" N  ", " H  ", " CA ", " HA ", " CB ", " HB2", " HB3", " CG ",
                                        " HG2", " HG3", " CD ", " OE1", " NE2", "HE21", "HE22", " C  ",
                                        " O  "}));
    // Only the strand inside residues 1-10 is kept; its registration residue
    // 13 was not read.
    ASSERT_EQ(p.sheets.size(), 1u);
    const Sheet& s = p.sheets[0];
    EXPECT_EQ(s.strand, 2);
    EXPECT_EQ(s.sheetID, "  A");
    EXPECT_EQ(s.numStrands, 5);
    EXPECT_EQ(s.startAA, 1);
    EXPECT_EQ(s.endAA, 6);
    EXPECT_EQ(s.numAAs, 6);
    EXPECT_EQ(s.sense, -1);
    EXPECT_EQ(s.curAtom, " N  ");
    EXPECT_EQ(s.curAA, 4);
    EXPECT_EQ(s.prevAtom, " O  ");
    // -1 marks a registration residue that is not in AAs; the strand itself is kept.
    EXPECT_EQ(s.prevAA, -1);
    EXPECT_EQ(ssLetters(p), "LSSSSSSLLL");
}

TEST(PdbReader, StrandsAreSortedByStartResidue)
{
    const Protein p = readFile("pdb1ubi.pdb");
    std::vector<int> strands;
    for (const Sheet& s : p.sheets)
        strands.push_back(s.strand);
    // These are record numbers in order of first residue: strand 2 starts before strand 1 in the
    // chain. A strand's number therefore cannot serve as its index in sheets.
    EXPECT_EQ(strands, (std::vector<int>{2, 1, 4, 5, 3}));
    EXPECT_EQ(ssLetters(p),
              "SSSSSSSLLSSSSSSSSLLLLLHHHHHHHHHHHHLLLLLSSSSSSLLSSSLLLLLHHHHLLLLSSSSSSSSSLLLL");
}

TEST(PdbReader, InsertionCodeIsAResidueOfItsOwn)
{
    RecordingSink sink;
    const Protein p = readFile("2n0n_M1.pdb", "", sink);
    EXPECT_EQ(sink.progressText, "");
    ASSERT_EQ(p.AAs.size(), 9u);
    EXPECT_EQ(p.AAs[7].name, "GLU");
    EXPECT_EQ(p.AAs[7].iCode, ' ');
    EXPECT_EQ(p.AAs.back().name, "PHE");
    // seqNum alone does not identify a residue: this one is 9 with code A, while the residue
    // before it has a blank code.
    EXPECT_EQ(p.AAs.back().seqNum, 9);
    EXPECT_EQ(p.AAs.back().iCode, 'A');
}

TEST(PdbReader, MissingResiduesOfTheChainRead)
{
    const Protein beg = readFile("2BEG.pdb");
    ASSERT_EQ(beg.missingAAs.size(), 16u);
    EXPECT_EQ(beg.missingAAs[0].name, "ASP");
    EXPECT_EQ(beg.missingAAs[0].code, 'D');
    EXPECT_EQ(beg.missingAAs[0].seqNum, 1);
    EXPECT_EQ(beg.missingAAs[15].name, "LYS");
    EXPECT_EQ(beg.missingAAs[15].seqNum, 16);
    for (const MissingAA& m : beg.missingAAs) {
        EXPECT_EQ(m.iCode, ' ');
        EXPECT_EQ(m.ss, 'L');
    }

    const Protein ddo = readFile("7DDO.pdb", "C");
    // The 194 residues read fill 333 to 526, so the missing ones lie outside: 319 to 332 make 14,
    // and 527 is the fifteenth.
    ASSERT_EQ(ddo.missingAAs.size(), 15u);
    EXPECT_EQ(ddo.missingAAs[0].seqNum, 319);
    EXPECT_EQ(ddo.missingAAs[0].code, 'R');
    EXPECT_EQ(ddo.missingAAs[14].name, "PRO");
    EXPECT_EQ(ddo.missingAAs[14].seqNum, 527);
}

// Residues 10-21; AA index = residue number - 10.
TEST(PdbReader, HelixAndStrandRecords)
{
    TempDir dir;
    // Two of the eight helices stay, 2 and 3. Number 4 repeats the range of 2, 5 is on chain B and
    // 7 ends on it, 6 ends at residue 30 and 8 starts at 9, neither of which was read. Of the
    // strands only the one on chain B goes: 14-18 and 17-19 overlap, yet both are kept.
    const std::string text = helixLine(1, 'A', 12, 15) + "\n" + helixLine(2, 'A', 10, 11) + "\n" +
                             helixLine(3, 'A', 12, 16) + "\n" + helixLine(4, 'A', 10, 11) + "\n" +
                             helixLine(5, 'B', 13, 14) + "\n" + helixLine(6, 'A', 17, 30) + "\n" +
                             helixLine(7, 'A', 17, 18, 'B') + "\n" + helixLine(8, 'A', 9, 12) + "\n" +
                             sheetLine(1, 'A', 14, 18) + "\n" + sheetLine(2, 'A', 17, 19) + "\n" +
                             sheetLine(3, 'B', 10, 12) + "\n" + alanines('A', 10, 12);
    const Protein p = protein_test::readText(dir, text);
    ASSERT_EQ(p.AAs.size(), 12u);

    // Start 12 is listed as 12-15 then 12-16; the partition puts 12-16 first.
    ASSERT_EQ(p.helices.size(), 2u);
    EXPECT_EQ(p.helices[0].serNum, 2);
    EXPECT_EQ(p.helices[0].startAA, 0);
    EXPECT_EQ(p.helices[0].endAA, 1);
    EXPECT_EQ(p.helices[1].serNum, 3);
    EXPECT_EQ(p.helices[1].startAA, 2);
    EXPECT_EQ(p.helices[1].endAA, 6);
    EXPECT_EQ(p.helices[1].numAAs, 5);
    EXPECT_EQ(p.helices[1].seqLength, 5);

    ASSERT_EQ(p.sheets.size(), 2u);
    EXPECT_EQ(p.sheets[0].startAA, 4);
    EXPECT_EQ(p.sheets[1].startAA, 7);
    EXPECT_EQ(p.sheets[0].curAA, -1);
    // Residues 14-16 are in strand 1 and helix 3: the helix wins.
    EXPECT_EQ(ssLetters(p), "HHHHHHHSSSLL");
}

TEST(PdbReader, MissingResiduesOfTheFirstModelOnly)
{
    TempDir dir;
    // Entries of model 1 and chain A are kept if the line reaches through the residue number. So
    // GLY of chain B, MET of model 2 and the cut-off ALA go, and LEU too, because REMARK 470 has
    // already closed the list.
    const std::string text = helixLine(1, 'A', 12, 16) + "\n" + sheetLine(1, 'A', 17, 19) + "\n" +
                             "REMARK 465 MISSING RESIDUES\n"
                             "REMARK 465 THE FOLLOWING RESIDUES WERE NOT LOCATED IN THE\n"
                             "REMARK 465   M RES C SSSEQI                                                     \n"
                             "REMARK 465   1 MET A     9                                                      \n"
                             "REMARK 465   1 GLY B     5                                                      \n"
                             "REMARK 465   1 SER A    13                                                      \n"
                             "REMARK 465   2 MET A     9                                                      \n"
                             "REMARK 465   1 THR A    18                                                      \n"
                             "REMARK 465   1 ALA\n"
                             "REMARK 465   1 LYS A    30A\n"
                             "REMARK 465   1 GLU A    31\n"
                             "REMARK 470 MISSING ATOM\n"
                             "REMARK 465   1 LEU A    32                                                      \n" +
                             alanines('A', 10, 12);
    const Protein p = protein_test::readText(dir, text);
    // A missing residue takes the letter of the range its number falls in: 13 lies in helix 12-16,
    // 18 in strand 17-19, the others in neither. The GLU line ends right after its number, so it
    // has no insertion-code column and iCode is '\0' instead of a blank.
    const struct {
        const char* name;
        char code;
        int seqNum;
        char iCode, ss;
    } expected[] = {{"MET", 'M', 9, ' ', 'L'}, {"SER", 'S', 13, ' ', 'H'}, {"THR", 'T', 18, ' ', 'S'},
                    {"LYS", 'K', 30, 'A', 'L'}, {"GLU", 'E', 31, '\0', 'L'}};
    ASSERT_EQ(p.missingAAs.size(), std::size(expected));
    for (std::size_t k = 0; k < std::size(expected); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(p.missingAAs[k].name, expected[k].name);
        EXPECT_EQ(p.missingAAs[k].code, expected[k].code);
        EXPECT_EQ(p.missingAAs[k].seqNum, expected[k].seqNum);
        EXPECT_EQ(p.missingAAs[k].iCode, expected[k].iCode);
        EXPECT_EQ(p.missingAAs[k].ss, expected[k].ss);
    }
}

TEST(PdbReader, ResidueOnlyInSecondConformationIsLeftOut)
{
    TempDir dir;
    // Residue 11 has atoms at location B only, and these are dropped even though it has no A, so
    // no residue is made. Residue 12 has N at both locations and CA with a blank one: A and the
    // blank stay, which makes 2 atoms.
    const std::string text = atomLine(" N  ", "ALA", 'A', 10, 0, 0, 0) + "\n" +
                             atomLine(" CA ", "ALA", 'A', 10, 1, 0, 0) + "\n" +
                             atomLine(" N  ", "SER", 'A', 11, 2, 0, 0, 'B') + "\n" +
                             atomLine(" CA ", "SER", 'A', 11, 3, 0, 0, 'B') + "\n" +
                             atomLine(" N  ", "GLY", 'A', 12, 4, 0, 0, 'A') + "\n" +
                             atomLine(" N  ", "GLY", 'A', 12, 4.5, 0, 0, 'B') + "\n" +
                             atomLine(" CA ", "GLY", 'A', 12, 5, 0, 0) + "\n";
    const Protein p = protein_test::readText(dir, text);
    ASSERT_EQ(p.AAs.size(), 2u);
    EXPECT_EQ(p.AAs[0].seqNum, 10);
    EXPECT_EQ(p.AAs[0].atoms.size(), 2u);
    // With 11 gone, residue 12 moves up to index 1: an index cannot be worked out from the residue
    // number alone.
    EXPECT_EQ(p.AAs[1].seqNum, 12);
    EXPECT_EQ(p.AAs[1].name, "GLY");
    ASSERT_EQ(p.AAs[1].atoms.size(), 2u);
    EXPECT_EQ(p.AAs[1].atoms[0].coord.x, 4.0);
}

TEST(PdbReader, LinesTooShortForTheirFieldsAreSkipped)
{
    TempDir dir;
    // The cuts stand on the limits. A HELIX line needs 40 characters, so 39 are too few. A SHEET
    // line may end at 40, right behind the sense, but a registration that starts and breaks off
    // costs strand 1 its place. An ATOM line needs 54, the end of z; at 53 residue 14 is lost.
    // Bare record names are skipped as well, all without a message.
    const std::string text = helixLine(1, 'A', 10, 12).substr(0, 39) + "\n" +
                             helixLine(2, 'A', 11, 12).substr(0, 40) + "\n" +
                             sheetLine(1, 'A', 10, 11).substr(0, 40) + "  O  ALA A  10\n" +
                             sheetLine(2, 'A', 12, 13).substr(0, 40) + "\n" + "HELIX\nSHEET\n" +
                             alanines('A', 10, 4) +
                             atomLine(" N  ", "ALA", 'A', 14, 0, 0, 0).substr(0, 53) + "\n" + "ATOM\n" +
                             atomLine(" N  ", "ALA", 'A', 15, 1, 2, 3).substr(0, 54); // no final line end
    RecordingSink sink;
    const Protein p = protein_test::readText(dir, text, "", sink);
    EXPECT_EQ(sink.progressText, "");
    ASSERT_EQ(p.AAs.size(), 5u);
    EXPECT_EQ(p.AAs[4].seqNum, 15);
    const Atom& last = p.AAs[4].atoms[0];
    EXPECT_EQ(last.coord, Coordinate(1, 2, 3));
    // Fields past the end of the line are empty strings; the atom stays because its coordinate is
    // complete.
    EXPECT_EQ(last.occupancy, "");
    EXPECT_EQ(last.tempFactor, "");
    EXPECT_EQ(last.charge, "");

    ASSERT_EQ(p.helices.size(), 1u);
    EXPECT_EQ(p.helices[0].serNum, 2);
    EXPECT_EQ(p.helices[0].comment, "");
    ASSERT_EQ(p.sheets.size(), 1u);
    EXPECT_EQ(p.sheets[0].strand, 2);
    EXPECT_EQ(p.sheets[0].sense, 0);
}

TEST(PdbReader, FileWithoutResidues)
{
    TempDir dir;
    // None of these lines makes a residue: HETATM is not an ATOM record, the residue name " AL"
    // starts with a blank, and the last ATOM stands bare.
    const std::string text = "HEADER    TEST\n" + helixLine(1, 'A', 1, 4) + "\n" +
                             "HETATM    1  O   HOH A   1       1.000   2.000   3.000  1.00  0.00           O\n" +
                             atomLine(" N  ", " AL", 'A', 1, 0, 0, 0) + "\nATOM\nEND";
    RecordingSink sink;
    const Protein p = protein_test::readText(dir, text, "", sink);
    EXPECT_TRUE(p.AAs.empty() && p.helices.empty() && p.sheets.empty() && p.missingAAs.empty());
    // The lines other than ATOM are kept as text, the HELIX among them although helices is empty.
    // END counts too, without a line end.
    EXPECT_EQ(p.headerLines, (std::vector<std::string>{"HEADER    TEST", helixLine(1, 'A', 1, 4),
                                                       "HETATM    1  O   HOH A   1       1.000   2.000   3.000  1.00  0.00           O",
                                                       "END"}));
    // A structure without residues is reported on the sink but is not fatal: read returns.
    EXPECT_EQ(sink.progressText, "\n================================ in Protein.buildSS() ====================\n"
                                 "Be sure the portion (" + dir.path("1tst.pdb") +
                                     ") contains AAs or you have read the pdb file..\n" + std::string(79, '=') +
                                     "\n");
}

TEST(PdbReader, IdentifierFromTheFileName)
{
    TempDir dir;
    const std::filesystem::path previous = std::filesystem::current_path();
    // The cases tell a name at the very start of the path from one behind a folder, so they are
    // opened by relative path from inside dir.
    std::filesystem::current_path(dir.dir());
    // The cases fit one pattern: drop the last four characters, then take the last four of the
    // rest, or four from the fifth-last on if that is a digit other than 0. So 1abcA gives 1abc
    // and 21abc gives 21ab, but 01abc and x1abc give 1abc. A rest shorter than four is taken
    // whole, empty for abcd; abc is too short to lose anything.
    const struct {
        const char* name;
        const char* pdbID;
    } cases[] = {{"1abc.pdb", "1abc"}, {"x1abc.pdb", "1abc"}, {"21abc.pdb", "21ab"},
                 {"1abcA.pdb", "1abc"}, {"sub/1abc.pdb", "1abc"}, {"sub/01abc.pdb", "1abc"},
                 {"ab.pdb", "ab"},      {"abcd", ""},             {"abc", "abc"}};
    std::filesystem::create_directory("sub");
    for (const auto& c : cases) {
        testing_support::writeText(c.name, alanines('A', 1, 1));
        Protein p;
        SilentSink silent;
        p.read(c.name, "", silent);
        EXPECT_EQ(p.pdbID, c.pdbID) << c.name;
    }
    // The working directory belongs to the process, so later tests in the same run would inherit
    // it. The checks above are EXPECTs, as a failed ASSERT would return before this line.
    std::filesystem::current_path(previous);
}

TEST(PdbReader, UnopenableFileEndsTheRun)
{
    Protein p;
    RecordingSink sink;
    // read does not return here: the Failure carries the exit status and the message.
    const Failure failure = testing_support::failureOf([&] { p.read("/nonexistent/dir/1abc.pdb", "", sink); });
    EXPECT_EQ(failure.status(), 1);
    EXPECT_EQ(failure.shownText(), "\n================================ in Protein.read() ====================\n"
                                   "Unable to open /nonexistent/dir/1abc.pdb\n" + std::string(79, '=') + "\n");
}

TEST(ReOrderAtoms, HydrogensArePlacedOnlyAfterTheirHeavyAtom)
{
    Protein p;
    AA r;
    // H comes after OXT in the input yet lands behind N, since hydrogens are looked for anywhere
    // after their heavy atom. Side-chain heavy atoms keep their input order, so CD1 stays before
    // CG, while C, O and OXT move to the end. Of 16 names 4 are dropped, which leaves 12.
    for (const char* n : {" HA ", " N  ", " CA ", " C  ", " O  ", " CB ", " HB1", " HXX", " OXT", " H  ",
                          " CD1", "HD11", "1HD1", " HD2", " CG ", "HG21"})
        r.atoms.push_back(atom(n));
    p.AAs.push_back(r);
    // HA stands before CA; HXX, HD2 and HG21 (G is not in its tag "21") pass
    // no test: all four are dropped.
    EXPECT_EQ(atomNames(p.reOrderAtoms(0)),
              (std::vector<std::string>{" N  ", " H  ", " CA ", " CB ", " HB1", " CD1", "HD11", "1HD1",
                                        " CG ", " C  ", " O  ", " OXT"}));
    EXPECT_EQ(p.AAs[0].atoms.size(), 16u); // the residue itself is untouched
}

TEST(ReOrderAtoms, InvalidIndexEndsTheRun)
{
    // With no residues even index 0 is out of range. The point setters report a bad index and
    // return; this method ends in a Failure.
    const Protein p;
    const Failure failure = testing_support::failureOf([&] { p.reOrderAtoms(0); });
    EXPECT_EQ(failure.status(), 1);
    EXPECT_EQ(failure.shownText(),
              "\n================================ in Protein.reOrderAtoms() ====================\n"
              "The given index (0) is out of range..or the portion is empty (No.AAs= 0)\n" +
                  std::string(79, '=') + "\n");
}

// A neutron structure: its deuterium atoms are read as hydrogens and leave
// the backbone centre of heavy atoms as it is.
TEST(PdbReader, NeutronStructureWithDeuterium)
{
    testing_support::TempDir dir;
    std::string text = protein_test::alanines('A', 1, 2);
    // This atom is on the backbone at (9, 9, 9). Counted as heavy it would pull the centre's x
    // from (2.8+3.8+4.8+4.8)/4 = 4.05 to 25.2/5 = 5.04.
    text += protein_test::atomLine(" D  ", "ALA", 'A', 2, 9.0, 9.0, 9.0) + "\n";
    text += protein_test::atomLine(" DB1", "ALA", 'A', 2, 9.0, 9.0, 9.0) + "\n";
    const Protein p = protein_test::readText(dir, text);
    ASSERT_EQ(p.AAs.size(), 2u);
    // The type check sits inside a condition and would pass unnoticed if the reader lost both
    // atoms; the count rules that out.
    int deuterium = 0;
    for (const Atom& a : p.AAs[1].atoms)
        if (a.name == " D  " || a.name == " DB1") {
            EXPECT_EQ(a.type, 'H');
            ++deuterium;
        }
    EXPECT_EQ(deuterium, 2);
    const Protein without = protein_test::readText(dir, protein_test::alanines('A', 1, 2));
    EXPECT_TRUE(backboneCentre(p.AAs[1], 'H') == backboneCentre(without.AAs[1], 'H'));
}
