#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "TestSupport.h"
#include "axes/PointFiles.h"
#include "axes/TrueAxes.h"
#include "protein_pdb_lines.h"
#include "sseval/Outputs.h"
#include "sseval/Evaluate.h"

using namespace sseval;

using namespace testing_support;
using protein_test::atomLine;
using protein_test::helixLine;

namespace {

// Residues numbered from 1 whose backbone atoms sit around the points of a
// path: N, CA, C and O, so that each backbone centre is the path point
// shifted by (0.25, 0.625, 0).
std::string residuesAlong(const std::vector<Coordinate>& path)
{
    std::string text;
    int serial = 1;
    for (std::size_t k = 0; k < path.size(); ++k) {
        const Coordinate& c = path[k];
        const int s = static_cast<int>(k) + 1;
        text += atomLine(" N  ", "ALA", 'A', s, c.x - 1.0, c.y + 0.5, c.z) + "\n";
        text += atomLine(" CA ", "ALA", 'A', s, c.x, c.y, c.z) + "\n";
        text += atomLine(" C  ", "ALA", 'A', s, c.x + 1.0, c.y + 0.5, c.z) + "\n";
        text += atomLine(" O  ", "ALA", 'A', s, c.x + 1.0, c.y + 1.5, c.z) + "\n";
        ++serial;
    }
    return text;
}

std::vector<Coordinate> straightPath(int n)
{
    std::vector<Coordinate> path;
    for (int k = 0; k < n; ++k)
        path.emplace_back(1.5 * k, 0.0, 0.0);
    return path;
}

// n residues along x, then n more after a turn of 120 degrees.
std::vector<Coordinate> bentPath(int n, Coordinate start)
{
    std::vector<Coordinate> path;
    Coordinate c = start;
    for (int k = 0; k < n; ++k) {
        path.push_back(c);
        c = c + Coordinate(1.5, 0, 0);
    }
    for (int k = 0; k < n; ++k) {
        c = c + Coordinate(-0.75, 1.299, 0);
        path.push_back(c);
    }
    return path;
}

Protein proteinFrom(const TempDir& tmp, const std::string& text)
{
    return protein_test::readText(tmp, text, "");
}

// The true structure of a run read from text, its true elements built and
// their axis files written under tmp/output.
struct Stage {
    RunResult result;
    std::string out;
    std::string err;
};

Stage runStage(const TempDir& tmp, const std::string& pdbText)
{
    writeText(tmp.path("1tst.pdb"), pdbText);
    std::filesystem::create_directory(tmp.path("output"));
    EvaluationInputs inputs;
    inputs.trueStructure = tmp.path("1tst");
    RecordingSink sink;
    Stage s{evaluate(std::move(inputs), EvaluationSettings(), sink), sink.progressText, sink.warningText};
    std::ostringstream err;
    writeAxisFiles(s.result, err);
    EXPECT_EQ(err.str(), "");
    return s;
}

// The axes of the result's true elements, in order.
std::vector<Axis> trueAxes(const RunResult& result)
{
    std::vector<Axis> axes;
    for (const TrueElement& element : result.elements)
        axes.push_back(element.axis);
    return axes;
}

} // namespace

TEST(HelixAxis, PointCountsAndShortHelixFlags)
{
    TempDir tmp;
    Protein p = proteinFrom(tmp, residuesAlong(straightPath(25)));
    struct Case {
        int residues;
        std::size_t points;
        char flag;
    };
    const Case cases[] = {{1, 0, 1}, {2, 0, 1}, {3, 1, 1}, {4, 1, 1}, {5, 2, 0},
                          {8, 5, 0}, {9, 3, 0}, {20, 14, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.residues);
        RecordingSink sink;
        const Axis axis = buildHelixAxis(p, 2, 2 + c.residues - 1, sink);
        EXPECT_EQ(axis.size(), c.points);
        EXPECT_EQ(c.residues < kShortestHelixWithAxis ? 1 : 0, c.flag);
        EXPECT_EQ(sink.progressText, "");
    }
}

TEST(HelixAxis, StraightHelixAxisLiesOnTheLineOfCentres)
{
    TempDir tmp;
    Protein p = proteinFrom(tmp, residuesAlong(straightPath(20)));
    SilentSink sink;
    const Axis axis = buildHelixAxis(p, 0, 19, sink);
    ASSERT_EQ(axis.size(), 14u);
    for (std::size_t i = 0; i < axis.size(); ++i) {
        EXPECT_NEAR(axis[i].y, 0.625, 1e-12);
        EXPECT_NEAR(axis[i].z, 0.0, 1e-12);
        // Two 4-residue windows: the first point is the centre of residues 0..6.
        EXPECT_NEAR(axis[i].x, 0.25 + 1.5 * (i + 3), 1e-9);
    }
}

TEST(HelixAxis, ShortHelixIsTheMeanOfItsNitrogens)
{
    TempDir tmp;
    // The second residue has no N atom: it is left out of the mean.
    std::string text = residuesAlong(straightPath(6));
    const std::string n2 = atomLine(" N  ", "ALA", 'A', 2, 0.5, 0.5, 0.0);
    text.erase(text.find(n2), n2.size() + 1);
    Protein p = proteinFrom(tmp, text);
    SilentSink sink;
    const Axis four = buildShortHelixAxis(p, 2, 5, sink);
    ASSERT_EQ(four.size(), 1u);
    EXPECT_NEAR(four[0].x, 1.5 * 3.5 - 1.0, 1e-12);
    const Axis three = buildShortHelixAxis(p, 0, 2, sink);
    ASSERT_EQ(three.size(), 1u);
    EXPECT_NEAR(three[0].x, (1.5 * 0 + 1.5 * 2) / 2 - 1.0, 1e-12);
    EXPECT_NEAR(three[0].y, 0.5, 1e-12);
}

TEST(StrandAxis, MidpointsThenTheEndPoint)
{
    TempDir tmp;
    Protein p = proteinFrom(tmp, residuesAlong(straightPath(6)));
    const Coordinate E(100, 0, 0);
    const Axis one = buildStrandAxis(p, 2, 2, E);
    ASSERT_EQ(one.size(), 2u);
    EXPECT_NEAR(one[0].x, 0.25 + 1.5 * 1.5, 1e-12);
    EXPECT_EQ(one[1], E);
    // From the chain's first residue: no midpoint with a residue before it.
    const Axis first = buildStrandAxis(p, 0, 2, E);
    ASSERT_EQ(first.size(), 3u);
    EXPECT_NEAR(first[0].x, 0.25 + 0.75, 1e-12);
    // Up to the chain's last residue.
    const Axis last = buildStrandAxis(p, 4, 5, E);
    EXPECT_EQ(last.size(), 3u);
}

TEST(AlignDirection, OnlyAnOpposedTraceIsTurned)
{
    const Axis P = {{0, 0, 0}, {0, 0, 5}};
    const Axis same = {{1, 0, 0}, {1, 0, 4}};
    const Axis opposed = {{1, 0, 4}, {1, 0, 0}};
    const Axis across = {{-1, 0, 2}, {1, 0, 2}};
    EXPECT_FALSE(opposes(P, same));
    EXPECT_FALSE(opposes(P, across));
    EXPECT_TRUE(opposes(P, opposed));
    Axis turned = opposed;
    reverseAxis(turned);
    EXPECT_FALSE(opposes(P, turned));
    EXPECT_EQ(turned.front().z, 0.0);
}

TEST(TrueStructureStage, BentHelicesAreSplit)
{
    TempDir tmp;
    // Two bent helices of 24 residues each, well apart, and a straight one.
    std::vector<Coordinate> path = bentPath(12, {0, 0, 0});
    const std::vector<Coordinate> secondPath = bentPath(12, {0, 0, 40});
    path.insert(path.end(), secondPath.begin(), secondPath.end());
    for (const Coordinate& c : straightPath(12))
        path.push_back(c + Coordinate(0, 0, 80));
    const std::string text = helixLine(1, 'A', 1, 24) + "\n" + helixLine(2, 'A', 25, 48) + "\n" +
                             helixLine(3, 'A', 49, 60) + "\n" + residuesAlong(path);
    const Stage s = runStage(tmp, text);
    const std::vector<TrueElement>& elements = s.result.elements;
    EXPECT_EQ(s.result.helixCount(), 3);
    ASSERT_EQ(elements.size(), 3u);
    ASSERT_TRUE(elements[0].bent);
    ASSERT_TRUE(elements[1].bent);
    EXPECT_FALSE(elements[2].bent);
    // A bent helix is matched by its part before the first bend.
    const BentHelix& first = *elements[0].bent;
    const BentHelix& second = *elements[1].bent;
    EXPECT_EQ(elements[0].axis, first.beforeFirstBend);
    EXPECT_EQ(elements[1].axis, second.beforeFirstBend);
    EXPECT_LT(elements[0].axis.size(), first.whole.size());
    EXPECT_EQ(&elements[1].wholeAxis(), &second.whole);
    // The part after the last bend runs from the far end back to the bend.
    EXPECT_EQ(second.afterLastBend.front(), second.whole.back());
    // The whole axis is what trueHelix holds; TEST1/TEST2 the second helix's parts.
    const auto file = [&](const std::string& name) { return readText(tmp.dir() + "output/" + name); };
    EXPECT_EQ(file("trueHelix2.pdb"), caPointsText(second.whole));
    EXPECT_EQ(file("TEST1.pdb"), caPointsText(second.beforeFirstBend));
    EXPECT_EQ(file("TEST2.pdb"), caPointsText(second.afterLastBend));
    EXPECT_EQ(elements[2].axis.front().z, 80.0);
}

TEST(TrueStructureStage, StrandsAtTheChainEndsAndAMissingCA)
{
    TempDir tmp;
    // Strands on residues 1-3 and 6-8 of an 8-residue chain; helix 4-8 has
    // its first residue without CA (its backbone centre stands in).
    std::string residues = residuesAlong(straightPath(8));
    const std::string ca4 = atomLine(" CA ", "ALA", 'A', 4, 4.5, 0.0, 0.0);
    residues.erase(residues.find(ca4), ca4.size() + 1);
    const std::string text = helixLine(1, 'A', 4, 8) + "\n" + protein_test::sheetLine(1, 'A', 1, 3) + "\n" +
                             protein_test::sheetLine(2, 'A', 6, 8) + "\n" + residues;
    const Stage s = runStage(tmp, text);
    EXPECT_EQ(s.out, "");
    const std::vector<TrueElement>& elements = s.result.elements;
    ASSERT_EQ(elements.size(), 3u);
    for (const TrueElement& element : elements)
        EXPECT_FALSE(element.tooShortForAxis);
    // Strand 1-3: two midpoints (residues 1-2, 2-3), then the peptide bond
    // between the C of residue 3 and the N of residue 4.
    const Axis& first = elements[1].axis;
    EXPECT_NEAR(first.front().x, 0.25 + 0.75, 1e-12);
    // (C of residue 3 at x 4.0, N of residue 4 at x 3.5); resampling ends within a step of it.
    EXPECT_NEAR(first.back().x, 3.75, 0.1);
    EXPECT_NEAR(first.back().y, 0.5, 0.1);
    // Strand 6-8 ends at the chain's end: its end point is the C atom of residue 8.
    const Axis& last = elements[2].axis;
    EXPECT_NEAR(last.front().x, 0.25 + 1.5 * 4.5, 1e-12);
    EXPECT_NEAR(last.back().x, 1.5 * 7 + 1.0, 0.1);
    for (const char* name : {"trueHelix1.pdb", "trueSheet2.pdb", "trueSheet3.pdb"})
        EXPECT_TRUE(exists(tmp.dir() + "output/" + name)) << name;
}

TEST(TrueStructureStage, RealStructureWritesEveryTrueFile)
{
    TempDir tmp;
    const std::string source = std::string(SSEVAL_TEST_DATA_DIR) + "/pdb1ubi.pdb";
    const Stage s = runStage(tmp, readText(source));
    // 1UBI: helices 23-34 and 56-59 (4 residues: one point, flagged), five strands.
    EXPECT_EQ(s.result.helixCount(), 2);
    const std::vector<Axis> axes = trueAxes(s.result);
    ASSERT_EQ(axes.size(), 7u);
    for (std::size_t i = 0; i < axes.size(); ++i)
        EXPECT_EQ(s.result.elements[i].tooShortForAxis, i == 1) << i;
    EXPECT_EQ(axes[1].size(), 1u);
    EXPECT_EQ(s.result.elements[0].firstResidue, 23);
    EXPECT_EQ(s.result.elements[0].lastResidue, 34);
    EXPECT_EQ(s.result.elements[0].kind, ElementKind::Helix);
    EXPECT_EQ(s.result.elements[2].kind, ElementKind::Strand);
    for (int n = 1; n <= 7; ++n) {
        const std::string name = (n <= 2 ? "output/trueHelix" : "output/trueSheet") + std::to_string(n) + ".pdb";
        ASSERT_TRUE(exists(tmp.dir() + name)) << name;
        EXPECT_EQ(readText(tmp.dir() + name), caPointsText(axes[static_cast<std::size_t>(n - 1)])) << name;
    }
    EXPECT_FALSE(exists(tmp.dir() + "output/TEST1.pdb"));
}
