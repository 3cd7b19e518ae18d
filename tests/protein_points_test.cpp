/*
 * Checks how Protein fills a residue's coord, RG, RGxyz and scEndPoint from its atoms. A test
 * builds one residue by hand or reads a small text, calls a setter with an atom-set letter ('H'
 * for heavy atoms, 'A' for all) and compares the fields. The setters share state: coord holds one
 * centre at a time, tagged by whtInCoord ('B' or 'S') and coordAtomSet, so what a call does can
 * depend on the calls before it. A recording sink shows whether a setter reported anything.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "sseval/Protein.h"
#include "protein_pdb_lines.h"

using namespace sseval;

using protein_test::atom;
using protein_test::atomLine;
using testing_support::expectPoint;

namespace {

const double kGlycineRG = 0.8774964387392122; // sqrt of carbon's covalent radius

// Only name, number and atoms are set; coord, RG and the tags keep their defaults, so a changed
// value comes from the setter under test. Name and number also appear in messages, as in SER-1.
Protein oneResidue(const std::string& name, std::initializer_list<Atom> atoms)
{
    Protein p;
    AA r;
    r.name = name;
    r.seqNum = 1;
    r.atoms = atoms;
    p.AAs.push_back(r);
    return p;
}

} // namespace

TEST(ResiduePoints, BackboneCentreIsCachedPerAtomSet)
{
    Protein p = oneResidue("SER", {atom(" N  ", 0, 0, 0), atom(" CA ", 4, 0, 0), atom(" C  ", 4, 4, 0),
                                   atom(" O  ", 0, 4, 4), atom(" H  ", 10, 10, 10), atom(" CB ", 9, 9, 9)});
    RecordingSink sink;
    p.setBBCenter(0, 'H', sink);
    // Mean of N, CA, C and O: x = (0+4+4+0)/4 = 2, z = 4/4 = 1. H is no heavy atom and CB no
    // backbone atom, so neither counts.
    expectPoint(p.AAs[0].coord, 2, 2, 1);
    EXPECT_EQ(p.AAs[0].whtInCoord, 'B');
    EXPECT_EQ(p.AAs[0].coordAtomSet, 'H');

    // Same request again: the cached centre stands even though an atom moved.
    p.AAs[0].atoms[0].coord = Coordinate(100, 100, 100);
    p.setBBCenter(0, 'H', sink);
    expectPoint(p.AAs[0].coord, 2, 2, 1);

    // All atoms: recomputed, with the backbone hydrogen.
    p.setBBCenter(0, 'A', sink);
    // The moved N counts now that another atom set is asked for: x = (100+4+4+0+10)/5 and z =
    // (100+0+0+4+10)/5.
    expectPoint(p.AAs[0].coord, 118.0 / 5, 118.0 / 5, 114.0 / 5);
    EXPECT_EQ(p.AAs[0].coordAtomSet, 'A');
    EXPECT_EQ(sink.progressText, "");
}

TEST(ResiduePoints, NoSelectedAtomsKeepsCoordButRetags)
{
    // Both atoms belong to the side chain, so a backbone request has nothing to average. The old
    // coord then stays under the new tag 'B': the tag alone does not prove that a centre was
    // computed.
    Protein p = oneResidue("SER", {atom(" CB ", 1, 2, 3), atom(" OG ", 3, 2, 1)});
    p.AAs[0].coord = Coordinate(7, 8, 9);
    RecordingSink sink;
    p.setBBCenter(0, 'H', sink);
    expectPoint(p.AAs[0].coord, 7, 8, 9);
    EXPECT_EQ(p.AAs[0].whtInCoord, 'B');

    p.setSCCenter(0, 'X', sink); // unknown set: no atoms, so the CA fallback - and there is no CA
    expectPoint(p.AAs[0].coord, -999, -999, -999);
    EXPECT_EQ(p.AAs[0].whtInCoord, 'S');
    EXPECT_NE(sink.progressText.find("No such atom (  CA ) found in AA (SER-1 )"), std::string::npos);
}

TEST(ResiduePoints, RadiusIsAddedToTheSignedComponent)
{
    // Two side-chain carbons 1 A either side of their centre along x.
    Protein p = oneResidue("XXX", {atom(" CA ", 0, 0, 0), atom(" CB ", -1, 3, 0), atom(" CG ", 1, 3, 0),
                                   atom(" HB ", 5, 5, 5)});
    RecordingSink sink;
    p.setRgyration(0, 'H', sink);
    const AA& r = p.AAs[0];
    expectPoint(r.coord, 0, 3, 0); // heavy side-chain centre
    EXPECT_EQ(r.whtInCoord, 'S');
    // x: ((1 + 0.77)^2 + (-1 + 0.77)^2) / 2, not (1 + 0.77)^2 for both.
    EXPECT_NEAR(r.RGxyz.x, std::sqrt((1.77 * 1.77 + 0.23 * 0.23) / 2), 1e-12);
    EXPECT_NEAR(r.RGxyz.y, 0.77, 1e-12);
    EXPECT_NEAR(r.RGxyz.z, 0.77, 1e-12);
    // Each carbon is 1 from the centre, so adding its radius gives 1.77 for both. RG is not the
    // length of RGxyz, which would be about 1.67 here.
    EXPECT_NEAR(r.RG, 1.77, 1e-12);

    // Once set it is never recomputed, whatever the atom set.
    p.AAs[0].atoms[1].coord = Coordinate(-50, 3, 0);
    p.setRgyration(0, 'A', sink);
    EXPECT_NEAR(p.AAs[0].RG, 1.77, 1e-12);
    EXPECT_EQ(sink.progressText, "");
}

TEST(ResiduePoints, AllAtomGyrationIsMeasuredAroundTheHeavyCentre)
{
    Protein p = oneResidue("XXX", {atom(" CA ", 0, 0, 0), atom(" CB ", 2, 0, 0), atom(" HB ", 4, 0, 0)});
    RecordingSink sink;
    p.setRgyration(0, 'A', sink);
    // Centre (2,0,0) from the heavy atoms; CB at d = 0, HB at d = 2 (radius 0.32).
    EXPECT_NEAR(p.AAs[0].RG, std::sqrt((0.77 * 0.77 + 2.32 * 2.32) / 2), 1e-12);
    // 'A' chose the atoms measured, not those averaged. With HB in the average the centre would
    // lie at x = 3.
    EXPECT_EQ(p.AAs[0].coordAtomSet, 'H');
}

TEST(ResiduePoints, GlycineAndAlanineAfterRead)
{
    testing_support::TempDir dir;
    const std::string text =
        atomLine(" N  ", "GLY", 'A', 1, -1.0, 1.0, 0.0) + "\n" + atomLine(" CA ", "GLY", 'A', 1, 0.5, 0.25, 2.0) +
        "\n" + atomLine(" C  ", "GLY", 'A', 1, 1.0, 1.0, 0.0) + "\n" + atomLine(" O  ", "GLY", 'A', 1, 1.0, 2.0, 0.0) +
        "\n" + atomLine(" HA2", "GLY", 'A', 1, 9.0, 9.0, 9.0) + "\n" +
        atomLine(" N  ", "ALA", 'A', 2, 9.0, -1.0, 0.0) + "\n" + atomLine(" CA ", "ALA", 'A', 2, 10.0, 0.0, 0.0) +
        "\n" + atomLine(" C  ", "ALA", 'A', 2, 10.0, 1.0, 0.0) + "\n" +
        atomLine(" O  ", "ALA", 'A', 2, 11.0, 1.0, 0.0) + "\n" + atomLine(" CB ", "ALA", 'A', 2, 11.53, 0.0, 0.0) +
        "\n" + atomLine(" HB1", "ALA", 'A', 2, 12.0, 1.0, 0.0) + "\n" + "END\n";
    Protein p = protein_test::readText(dir, text);
    ASSERT_EQ(p.AAs.size(), 2u);

    const AA& gly = p.AAs[0];
    expectPoint(gly.coord, 0.5, 0.25, 2.0); // the CA atom
    EXPECT_EQ(gly.whtInCoord, 'S');
    EXPECT_EQ(gly.coordAtomSet, 'H');
    EXPECT_DOUBLE_EQ(gly.RG, kGlycineRG);
    expectPoint(gly.RGxyz, kGlycineRG, kGlycineRG, kGlycineRG, 0);
    expectPoint(gly.scEndPoint, 0.5, 0.25, 2.0); // no direction: stays on CA

    const AA& ala = p.AAs[1];
    expectPoint(ala.coord, 11.53, 0.0, 0.0); // CB, the hydrogen is not heavy
    EXPECT_NEAR(ala.RG, 0.77, 1e-12);
    expectPoint(ala.RGxyz, 0.77, 0.77, 0.77);
    // The end point lies RG beyond the centre, on the line from CA: 11.53 + 0.77 = 12.30.
    expectPoint(ala.scEndPoint, 12.30, 0.0, 0.0);

    // A later backbone request replaces the side-chain centre.
    RecordingSink sink;
    p.setBBCenter(0, 'H', sink);
    expectPoint(p.AAs[0].coord, 0.375, 1.0625, 0.5);
    EXPECT_EQ(p.AAs[0].whtInCoord, 'B');
}

TEST(ResiduePoints, EndPointNeedsACAtom)
{
    Protein p = oneResidue("SER", {atom(" N  ", 0, 0, 0), atom(" CB ", 1, 1, 1)});
    RecordingSink sink;
    p.setScEndPoint(0, 'H', sink);
    // Without CA there is no direction to extend along, and the call leaves centre, tag and radius
    // as built, without a message.
    EXPECT_EQ(p.AAs[0].whtInCoord, 'N');
    EXPECT_EQ(p.AAs[0].RG, 0.0);
    expectPoint(p.AAs[0].scEndPoint, 0, 0, 0, 0);
    EXPECT_EQ(sink.progressText, "");
}

TEST(ResiduePoints, InvalidIndexChangesNothing)
{
    using Setter = void (Protein::*)(int, char, Sink&);
    const struct {
        Setter set;
        const char* method;
    } setters[] = {{&Protein::setBBCenter, "setBBCenter"},
                   {&Protein::setSCCenter, "setSCCenter"},
                   {&Protein::setRgyration, "setRgyration"},
                   {&Protein::setScEndPoint, "setScEndPoint"}};
    for (const auto& s : setters) {
        // Index 1 is one past the only residue and -1 lies below it. Both calls write to the same
        // sink, so the expected text holds the message twice, naming the method each time.
        Protein p = oneResidue("ALA", {atom(" CA ", 0, 0, 0), atom(" CB ", 1, 0, 0)});
        RecordingSink sink;
        (p.*s.set)(1, 'H', sink);
        (p.*s.set)(-1, 'H', sink);
        EXPECT_EQ(sink.progressText,
                  "\n================================ in Protein." + std::string(s.method) +
                      "() ====================\n"
                      "The given index (1) is out of range..or the portion is empty (No.AAs= 1)\n" +
                      std::string(79, '=') + "\n" + "\n================================ in Protein." +
                      s.method +
                      "() ====================\n"
                      "The given index (-1) is out of range..or the portion is empty (No.AAs= 1)\n" +
                      std::string(79, '=') + "\n");
        EXPECT_EQ(p.AAs[0].whtInCoord, 'N');
        EXPECT_EQ(p.AAs[0].RG, 0.0);
    }
}
