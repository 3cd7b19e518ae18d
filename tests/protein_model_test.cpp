/*
 * Checks the residue, atom and radius tables and the queries a Protein answers about its atoms.
 * Two kinds of failure are kept apart: a bad table request ends in a Failure with status 1, while
 * a bad index or a missing atom yields a neutral value, with any banner going to the sink's
 * progress text. The model tests share the three residues of fixture(), so the expected indices,
 * counts and coordinates depend on the order of its atom names.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"

#include <string>

#include "sseval/Protein.h"
#include "protein_pdb_lines.h"

using namespace sseval;

using protein_test::atom;

namespace {

const std::string kRule79(79, '=');

// The banner reportError prints, for comparing whole outputs.
std::string banner(const std::string& method, const std::string& message)
{
    return "\n================================ in Protein." + method + "() ====================\n" +
           message + "\n" + kRule79 + "\n";
}

// Places the atoms at x = 1, 2, 3 and so on in the order given, with y and z zero, so a coordinate
// tells which atom was found: x is its index plus one.
AA residue(const std::string& name, int seqNum, std::initializer_list<const char*> atomNames)
{
    AA r;
    r.name = name;
    r.seqNum = seqNum;
    r.code = aaCode(name);
    double x = 0.0;
    for (const char* n : atomNames)
        r.atoms.push_back(atom(n, x += 1.0, 0.0, 0.0));
    return r;
}

// Glycine, serine and a histidine fragment without its amide N.
Protein fixture()
{
    Protein p;
    p.AAs.push_back(residue("GLY", 7, {" N  ", " CA ", " C  ", " O  ", " H  ", " HA2", " HA3"}));
    p.AAs.push_back(residue("SER", 8, {" N  ", " CA ", " C  ", " O  ", " CB ", " OG ", " H  ",
                                       " HA ", " HB2", " HB3", " HG "}));
    // " ND1" stands ahead of " N  " so that a search for "N" meets it first; the lookup test
    // relies on this order.
    p.AAs.push_back(residue("HIS", 9, {" CA ", " ND1", " N  "}));
    return p;
}

} // namespace

TEST(ProteinTables, ResidueCodes)
{
    // Listed in the order of their one-letter codes, so the joined codes come out alphabetical.
    const char* names[] = {"ALA", "CYS", "ASP", "GLU", "PHE", "GLY", "HIS", "ILE", "LYS", "LEU",
                           "MET", "ASN", "PRO", "GLN", "ARG", "SER", "THR", "VAL", "TRP", "TYR"};
    EXPECT_EQ(std::string("ACDEFGHIKLMNPQRSTVWY"), [&] {
        std::string codes;
        for (const char* n : names)
            codes += aaCode(n);
        return codes;
    }());
    // The match is exact in case and length, and whatever is not among the twenty names gives 'X',
    // the modified residue MSE included.
    for (const char* other : {"MSE", "ala", "", "AL", "ALAX", "HOH"})
        EXPECT_EQ(aaCode(other), 'X') << other;
}

TEST(ProteinTables, BackboneNamesAreExactFourCharacterNames)
{
    for (const char* name : {" N  ", " O  ", " C  ", " CA ", " H  ", " H1 ", " H2 ", " H3 ", " HA ",
                             " HA1", " HA2", " HA3", " OXT"})
        EXPECT_FALSE(isSideChainAtom(name)) << name;
    // Padding counts: "CA", " CA" and "CA  " are not the backbone name " CA ", so they fall to the
    // side chain, as does an empty name.
    for (const char* name : {" CB ", " HB2", "HG21", " OG ", "CA", " CA", "CA  ", " NONE", ""})
        EXPECT_TRUE(isSideChainAtom(name)) << name;
}

TEST(ProteinTables, AtomTypeTakesFirstLetterInNCOPSHOrder)
{
    // The order of the search decides, not the order within the name: " CN " is N because N is
    // looked for before C, and " HOC" is C because H comes last. The same rule types " ZN " as N.
    const struct {
        const char* name;
        char type;
    } cases[] = {{" CA ", 'C'}, {" NZ ", 'N'}, {" OXT", 'O'}, {" SD ", 'S'}, {" HG2", 'H'},
                 {"HG21", 'H'}, {" ZN ", 'N'}, {" CN ", 'N'}, {" P  ", 'P'}, {"1HB ", 'H'},
                 {" OP1", 'O'}, {" HOC", 'C'}};
    for (const auto& c : cases)
        EXPECT_EQ(Protein().getAtomType(c.name), c.type) << c.name;
}

TEST(ProteinTables, Radii)
{
    EXPECT_EQ(getRadius('H', 'V'), 1.0);
    EXPECT_EQ(getRadius('N', 'O'), 0.71);
    EXPECT_EQ(getRadius('C', 'C'), 0.77);
    EXPECT_EQ(getRadius('P', 'C'), 1.10);
    EXPECT_EQ(getRadius('S', 'O'), 1.03);
    EXPECT_EQ(getRadius('O', 'V'), 1.3);
}

TEST(ProteinTables, BadRadiusRequestEndsTheRun)
{
    const std::string expected = "============================= in getRadius(char, char) ===============\n"
                                 "The atomtype or method class sent are incorrect\n"
                                 "======================================================================\n";
    // A bad class with a good type, a good class with a bad type, and a blank type all give the
    // same text.
    const char requests[][2] = {{'C', 'X'}, {'X', 'C'}, {' ', 'V'}};
    for (const auto& request : requests) {
        const Failure failure = testing_support::failureOf([&] { getRadius(request[0], request[1]); });
        EXPECT_EQ(failure.status(), 1);
        EXPECT_EQ(failure.shownText(), expected);
    }
}

// Neutron structures name their deuterium atoms like hydrogens with D: they
// are typed as hydrogen; other names without an element letter still end
// the run.
TEST(ProteinTables, DeuteriumIsHydrogen)
{
    for (const char* name : {" D  ", " D1 ", " DA ", " DB2", "DD11", "DE21", "1D  "})
        EXPECT_EQ(Protein().getAtomType(name), 'H') << name;
    // A D somewhere in the name is not enough to make it hydrogen: these names hold none of N, C,
    // O, P, S or H and still fail.
    for (const char* name : {"GD  ", "DY  ", " FE ", " ZD "})
        EXPECT_EQ(testing_support::failureStatus([&] { Protein().getAtomType(name); }), 1) << name;
    // Names with an element letter keep it, D or not.
    EXPECT_EQ(Protein().getAtomType(" OD1"), 'O');
    // The N is found first, so the D after it has no say.
    EXPECT_EQ(Protein().getAtomType(" ND2"), 'N');
}

TEST(ProteinTables, AtomNameWithoutElementLetterEndsTheRun)
{
    const Failure failure = testing_support::failureOf([&] { Protein().getAtomType(" FE "); });
    EXPECT_EQ(failure.status(), 1);
    // getAtomType takes no sink, so its banner travels in the Failure's shown text.
    EXPECT_EQ(failure.shownText(), "\n================================ in Protein.getAtomType() ====================\n"
                                   "Unknown atom type.....\n" + std::string(79, '=') + "\n");
}

TEST(ProteinModel, ErrorBannerIsExact)
{
    RecordingSink sink;
    reportError("Protein", "buildSS", "some message", sink);
    EXPECT_EQ(sink.progressText, "\n================================ in Protein.buildSS() ====================\n"
                                 "some message\n" + kRule79 + "\n");
    // The banner counts as progress, not as a warning, so code that watches only warnings will not
    // see it.
    EXPECT_EQ(sink.warningText, "");
}

TEST(ProteinModel, NewAndClearedProteinsAreEmpty)
{
    // The members checked below are filled first, so one that clear() skipped would differ from
    // the freshly built Protein in the loop.
    Protein p = fixture();
    p.pdbID = "1abc";
    p.pdbFileName = "x.pdb";
    p.helices.resize(2);
    p.sheets.resize(1);
    p.missingAAs.resize(3);
    p.headerLines.push_back("HEADER");
    p.clear();
    for (const Protein& q : {p, Protein()}) {
        EXPECT_EQ(q.pdbID, "Unknown");
        EXPECT_EQ(q.pdbFileName, "Unknown");
        EXPECT_TRUE(q.AAs.empty() && q.missingAAs.empty() && q.headerLines.empty() &&
                    q.helices.empty() && q.sheets.empty());
    }
    const AA r;
    EXPECT_EQ(r.whtInCoord, 'N');
    EXPECT_EQ(r.ss, 'L');
    // 999 lies outside the -180 to 180 degrees of a torsion angle, so it cannot be mistaken for a
    // computed one.
    EXPECT_EQ(r.phi, 999.0);
    EXPECT_EQ(Atom().name, "NONE");
    EXPECT_EQ(Sheet().curAA, -1);
    EXPECT_EQ(Helix().helixClass, 1);
}

// getAtomIndx returns the first atom whose name contains the text, so callers need the padded name
// when a short one could match several atoms. A missing atom gives -1 without a report;
// getAtomCoordinate does report it and returns -999 for x, y and z.
TEST(ProteinModel, AtomLookupIsASubstringSearch)
{
    const Protein p = fixture();
    RecordingSink sink;
    EXPECT_EQ(p.getAtomIndx(1, "N", sink), 0);
    EXPECT_EQ(p.getAtomIndx(2, "N", sink), 1); // " ND1" comes before " N  "
    EXPECT_EQ(p.getAtomIndx(1, "CA", sink), 1);
    EXPECT_EQ(p.getAtomIndx(1, " OG ", sink), 5);
    EXPECT_EQ(p.getAtomIndx(0, " CB ", sink), -1);
    EXPECT_EQ(p.numOfAtoms(1, sink), 11);
    EXPECT_EQ(sink.progressText, "");

    const Coordinate c = p.getAtomCoordinate(1, "OG", sink);
    // " OG " is the sixth serine atom, hence x = 6.
    EXPECT_EQ(c, Coordinate(6.0, 0.0, 0.0));
    EXPECT_EQ(p.getAtomCoordinate(0, " CB ", sink), Coordinate(-999.0, -999.0, -999.0));
    // The banner names the residue by its sequence number, 7, not by its index, 0.
    EXPECT_EQ(sink.progressText, banner("getAtomCoordinate", "No such atom (  CB ) found in AA (GLY-7 )"));
}

TEST(ProteinModel, SideChainAtomCounts)
{
    const Protein p = fixture();
    RecordingSink sink;
    // Glycine has no side chain atoms here, since HA2 and HA3 count as backbone.
    EXPECT_EQ(p.numOfSCAtoms(0, 'H', sink), 0);
    EXPECT_EQ(p.numOfSCAtoms(0, 'A', sink), 0);
    // 'H' leaves the hydrogens out and 'A' counts them: serine has CB and OG, then HB2, HB3 and HG
    // as well, making 5. Another letter gives 0 without a report.
    EXPECT_EQ(p.numOfSCAtoms(1, 'H', sink), 2);
    EXPECT_EQ(p.numOfSCAtoms(1, 'A', sink), 5);
    EXPECT_EQ(p.numOfSCAtoms(1, 'X', sink), 0);
    EXPECT_EQ(sink.progressText, "");
}

TEST(ProteinModel, InvalidIndicesAreReportedWithNeutralAnswers)
{
    const Protein p = fixture();
    const Protein empty;
    RecordingSink sink;

    // Index 3 is one past the last of three residues, the nearest value that must be refused.
    EXPECT_EQ(p.numOfAtoms(3, sink), 0);
    EXPECT_EQ(sink.progressText, banner("numOfAtoms",
                                 "The given index (3) is out of range..or the portion is empty (no.AAs= 3)"));
    // The sink appends, so it is emptied before each call whose whole output is compared.
    sink.progressText.clear();
    EXPECT_EQ(p.numOfSCAtoms(-1, 'H', sink), 0);
    EXPECT_EQ(sink.progressText, banner("numOfSCAtoms", "AAindx given (-1is out of range.."));
    sink.progressText.clear();
    // With no residues, even index 0 is out of range.
    EXPECT_EQ(empty.getAtomIndx(0, "N", sink), -1);
    EXPECT_EQ(sink.progressText, banner("getAtomIndx",
                                 "The given index (0) is out of range..or the portion is empty (No.AAs= 0)"));
    sink.progressText.clear();
    // The coordinate query looks the atom up first, so a bad index yields two banners: one from
    // getAtomIndx, then its own, which gives the index because there is no residue to name.
    EXPECT_EQ(p.getAtomCoordinate(5, " CA ", sink), Coordinate(-999.0, -999.0, -999.0));
    EXPECT_EQ(sink.progressText,
              banner("getAtomIndx",
                     "The given index (5) is out of range..or the portion is empty (No.AAs= 3)") +
                  banner("getAtomCoordinate", "No such atom (  CA ) found ...pad AA indx (5)."));
}
