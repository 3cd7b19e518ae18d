// A built atomic model as the detections: its helices and strands as traces,
// its residues' states against the true ones by the nearest C-alpha within
// 3 angstrom. Models are ubiquitin (1UBI) itself, without its first helix,
// and in another chain and numbering.
#include <gtest/gtest.h>

#include <sstream>
#include <utility>
#include <string>
#include <vector>

#include "RunSupport.h"
#include "TestSupport.h"
#include "sseval/Evaluate.h"
#include "sseval/ModelMetrics.h"

using namespace sseval;
using namespace testing_support;

namespace {

const std::string kUbiquitin = std::string(SSEVAL_TEST_DATA_DIR) + "/pdb1ubi.pdb";

// The lines of a PDB text, each changed (or dropped, when edit clears it).
template <typename Edit>
std::string editLines(const std::string& text, Edit edit)
{
    std::istringstream in(text);
    std::string out;
    for (std::string line; std::getline(in, line);) {
        edit(line);
        if (!line.empty())
            out += line + "\n";
    }
    return out;
}

bool isAtom(const std::string& line)
{
    return line.compare(0, 4, "ATOM") == 0 || line.compare(0, 6, "HETATM") == 0 || line.compare(0, 3, "TER") == 0;
}

int residueNumber(const std::string& line)
{
    return std::stoi(line.substr(22, 4));
}

RunResult scoreModel(const TempDir& tmp, const std::string& modelText, SecondarySource source,
                     const std::string& modelName = "model.pdb")
{
    writeText(tmp.path(modelName), modelText);
    EvaluationInputs inputs;
    inputs.trueStructure = tmp.path("1ubi");
    inputs.model = tmp.path(modelName);
    EvaluationSettings settings;
    settings.modelSecondary = source;
    settings.writesFiles = false;
    return evaluate(std::move(inputs), settings);
}

void copyTruth(const TempDir& tmp)
{
    writeText(tmp.path("1ubi.pdb"), readText(kUbiquitin));
}

} // namespace

// The truth scored against itself: every state recalled, every residue
// covered, and every element with an axis matched by its own trace, within
// 0.5 angstrom.
TEST(BuiltModel, TheTruthItselfRecallsEveryStateAndMatchesEveryElement)
{
    for (const SecondarySource source : {SecondarySource::Auto, SecondarySource::Records}) {
        SCOPED_TRACE(static_cast<int>(source));
        TempDir tmp;
        copyTruth(tmp);
        const RunResult r = scoreModel(tmp, readText(kUbiquitin), source);
        ASSERT_TRUE(r.modelMetrics);
        const ModelMetrics& m = *r.modelMetrics;
        EXPECT_EQ(m.states, source == SecondarySource::Records ? "records" : "dssp");
        EXPECT_EQ(m.trueResidues, 76);
        EXPECT_EQ(m.trueCovered, 76);
        EXPECT_EQ(m.modelCovered, m.modelResidues);
        EXPECT_EQ(m.overall.recalled, m.overall.residues);
        EXPECT_EQ(m.helix.recalled, m.helix.residues);
        EXPECT_GT(m.helix.residues, 10);
        EXPECT_GT(m.strand.residues, 10);
        EXPECT_EQ(r.inputs.helices, HelixInput::Model);
        EXPECT_EQ(r.inputs.sticks, StickInput::Model);
        for (std::size_t i = 0; i < r.elements.size(); ++i) {
            if (r.elements[i].tooShortForAxis)
                continue;
            const ElementMatch& match = r.matching.elements[i];
            ASSERT_TRUE(match.trace) << r.elements[i].residues();
            EXPECT_LT(match.measurement.metrics.crossDisplacement, 0.5) << r.elements[i].residues();
        }
    }
}

// Without the residues of its first helix (23-34), the model misses that
// helix and no other element; those residues are not covered.
TEST(BuiltModel, AHelixDeletedIsTheOneMissed)
{
    TempDir tmp;
    copyTruth(tmp);
    const std::string without = editLines(readText(kUbiquitin), [](std::string& line) {
        if ((isAtom(line) && line.size() > 26 && line.compare(0, 3, "TER") != 0 && residueNumber(line) >= 23
             && residueNumber(line) <= 34)
            || line.compare(0, 10, "HELIX    1") == 0)
            line.clear();
    });
    const RunResult r = scoreModel(tmp, without, SecondarySource::Records);
    ASSERT_TRUE(r.modelMetrics);
    EXPECT_EQ(r.modelMetrics->trueCovered, 76 - 12);
    for (std::size_t i = 0; i < r.elements.size(); ++i) {
        const TrueElement& e = r.elements[i];
        if (e.tooShortForAxis)
            continue;
        const bool deleted = e.kind == ElementKind::Helix && e.firstResidue == 23;
        EXPECT_EQ(r.matching.elements[i].trace.has_value(), !deleted) << e.residues();
    }
}

// The same model as chain Q numbered from 501: matched by where
// its atoms are, with the figures of the model in the truth's own numbering.
TEST(BuiltModel, AnotherChainAndNumberingIsMatchedByDistance)
{
    TempDir tmp;
    copyTruth(tmp);
    const std::string plain = editLines(readText(kUbiquitin), [](std::string& line) {
        if (line.compare(0, 5, "HELIX") == 0 || line.compare(0, 5, "SHEET") == 0)
            line.clear();
    });
    const std::string moved = editLines(plain, [](std::string& line) {
        if (isAtom(line) && line.size() > 26) {
            line[21] = 'Q';
            std::ostringstream number;
            number.width(4);
            number << residueNumber(line) + 500;
            line.replace(22, 4, number.str());
        }
    });
    const RunResult same = scoreModel(tmp, plain, SecondarySource::Dssp, "same.pdb");
    const RunResult other = scoreModel(tmp, moved, SecondarySource::Dssp, "other.pdb");
    ASSERT_TRUE(same.modelMetrics && other.modelMetrics);
    EXPECT_EQ(other.modelMetrics->overall.recalled, same.modelMetrics->overall.recalled);
    EXPECT_EQ(other.modelMetrics->overall.recalled, 76);
    EXPECT_EQ(other.modelMetrics->trueCovered, 76);
    ASSERT_EQ(other.detections.size(), same.detections.size());
    for (std::size_t i = 0; i < same.elements.size(); ++i) {
        EXPECT_EQ(other.matching.elements[i].trace, same.matching.elements[i].trace) << same.elements[i].residues();
        if (same.matching.elements[i].trace) {
            EXPECT_NEAR(other.matching.elements[i].measurement.metrics.crossDisplacement,
                        same.matching.elements[i].measurement.metrics.crossDisplacement, 1e-9);
        }
    }
}

// The rule itself: the nearest model C-alpha within the distance (3.0 in,
// 3.1 out) and its state.
TEST(BuiltModel, NearestAlphaCarbonWithinTheDistance)
{
    const auto protein = [](const std::vector<double>& xs) {
        Protein p;
        int number = 1;
        for (const double x : xs) {
            AA residue;
            residue.chain = "A";
            residue.seqNum = number++;
            Atom ca;
            ca.name = " CA ";
            ca.coord = Coordinate(x, 0.0, 0.0);
            residue.atoms.push_back(ca);
            p.AAs.push_back(residue);
        }
        return p;
    };
    const Protein truth = protein({0.0, 10.0, 20.0, 30.0});
    const Protein model = protein({3.0, 13.1, 20.5, 21.0});
    const ResidueStates trueStates = {'H', 'H', 'E', std::nullopt};
    const ResidueStates modelStates = {'H', 'H', 'G', 'E'};
    const ModelMetrics m = measureModel(truth, trueStates, model, modelStates);
    EXPECT_EQ(m.trueResidues, 3); // the fourth has no state
    EXPECT_EQ(m.trueCovered, 2);  // 10 is 3.1 from the nearest
    EXPECT_EQ(m.modelCovered, 3); // 13.1 is 3.1 from 10
    EXPECT_EQ(m.overall.recalled, 1); // 0 by H; 20 finds G at 20.5, not E
    EXPECT_EQ(m.helix.residues, 2);
    EXPECT_EQ(m.helix.recalled, 1);
    EXPECT_EQ(m.strand.residues, 1);
    EXPECT_EQ(m.strand.recalled, 0);
    EXPECT_EQ(m.byState.at('E').residues, 1);
    EXPECT_EQ(stateClass('G'), 'H');
    EXPECT_EQ(stateClass('B'), 'E');
    EXPECT_EQ(stateClass('T'), ' ');
}

// A model with detections of another kind, or none to read, is refused.
TEST(BuiltModel, RefusedBesideOtherDetectionsAndWhenMissing)
{
    TempDir tmp;
    copyTruth(tmp);
    writeText(tmp.path("model.pdb"), readText(kUbiquitin));
    const RunOutput beside = run({"sseval", "--model", tmp.path("model.pdb"), tmp.path("1ubi"), tmp.path("helix1"),
                                  "Empty", tmp.path("report.csv")});
    EXPECT_EQ(beside.status, 1);
    EXPECT_NE(beside.err.find("Error: --model gives the detections from the built model: give Empty for the detected "
                              "helices and sticks, not " + tmp.path("helix1")),
              std::string::npos)
        << beside.err;
    const RunOutput missing =
        run({"sseval", "--model", tmp.path("none.cif"), tmp.path("1ubi"), "Empty", "Empty", tmp.path("report.csv")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("Error: cannot open the built model " + tmp.path("none.cif")), std::string::npos)
        << missing.err;

    // The summary says what was scored.
    const RunOutput r = run({"sseval", "--model", tmp.path("model.pdb"), "--model-ss", "records", "--summary",
                             tmp.path("1ubi"), "Empty", "Empty", tmp.path("report.csv")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("  SS recall, all residues: 1.000 (76 of 76)"), std::string::npos) << r.out;
}
