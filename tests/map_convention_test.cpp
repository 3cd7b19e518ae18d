// The map figures' conventions, each ingredient on a case where the
// definitions disagree: a voxel near a side chain but no backbone atom, a
// voxel equally near two classes, the voxel holding a C-alpha, an atom
// outside the map, DSSP's 3-10 helices and bridges as helix and strand or
// not; every preset recorded in the JSON as it was asked for; and a benchmark
// set of mixed conventions refused when pooled.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <array>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "RunSupport.h"
#include "TestSupport.h"
#include "batch/BatchCommand.h"
#include "compare/MapMetrics.h"
#include "protein/Dssp.h"
#include "sseval/Evaluate.h"
#include "sseval/MRC.h"

using namespace sseval;
using namespace testing_support;

namespace {

Atom atomAt(const std::string& name, double x, double y, double z)
{
    Atom a;
    a.name = name;
    a.type = name[1];
    a.coord = Coordinate(x, y, z);
    a.isSideChain = name == " CB ";
    return a;
}

AA residue(int number, char ss, std::vector<Atom> atoms)
{
    AA r;
    r.chain = "A";
    r.seqNum = number;
    r.ss = ss;
    r.atoms = std::move(atoms);
    return r;
}

// A 20 x 10 x 12 grid of 1 A voxels from the origin, 1 on the voxels listed.
MRC mapLighting(const std::vector<std::array<int, 3>>& lit)
{
    std::vector<float> values(20 * 10 * 12, 0.0f);
    for (const auto& v : lit)
        values[static_cast<std::size_t>(v[0] + 20 * (v[1] + 10 * v[2]))] = 1.0f;
    MRC map;
    SilentSink sink;
    map.assign(20, 10, 12, values.data(), Coordinate(1.0, 1.0, 1.0), Coordinate(0.0, 0.0, 0.0), sink);
    return map;
}

// A strand residue whose N lies at (10, 5, 5), then a helix residue along x
// whose C lies at (6, 5, 5), with a side chain reaching to z = 9.
Protein twoResidues()
{
    Protein p;
    p.AAs.push_back(residue(1, 'S', {atomAt(" N  ", 10, 5, 5), atomAt(" CA ", 11.4, 5.2, 5.9), atomAt(" C  ", 12, 5, 5),
                                     atomAt(" O  ", 12, 6, 5)}));
    p.AAs.push_back(residue(2, 'H', {atomAt(" N  ", 3, 5, 5), atomAt(" CA ", 4, 5, 5), atomAt(" C  ", 6, 5, 5),
                                     atomAt(" O  ", 6, 6, 5), atomAt(" CB ", 4, 5, 9)}));
    return p;
}

MapConvention convention(void (*change)(MapConvention&))
{
    MapConvention c;
    c.name = "custom";
    change(c);
    return c;
}

ConfusionCounts helixVoxels(const Protein& p, const MRC& map, const MapConvention& c)
{
    const ClassMap helix{&map, 0.5, 1.0, "helix.mrc"};
    const MapMetrics m = measureMaps(p, {}, helix, ClassMap(), {}, ClassMap(), c);
    return m.helix->voxels;
}

} // namespace

// A voxel near the side chain alone: true of the helix by any heavy atom;
// background by the backbone, a false one counted or left out.
TEST(MapConvention, SideChainVoxelByHeavyAtomsAndByBackbone)
{
    const Protein p = twoResidues();
    const MRC map = mapLighting({{4, 5, 11}});
    const struct {
        MapConvention c;
        int tp, fp;
    } cases[] = {
        {MapConvention(), 1, 0},
        {convention([](MapConvention& c) { c.atoms = MapConvention::Atoms::Backbone; }), 0, 1},
        {convention([](MapConvention& c) {
             c.atoms = MapConvention::Atoms::Backbone;
             c.background = false;
         }),
         0, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.c.description());
        const ConfusionCounts v = helixVoxels(p, map, k.c);
        EXPECT_EQ(v.truePositives, k.tp);
        EXPECT_EQ(v.falsePositives, k.fp);
    }
    // Left out, the false voxel still counts with the background.
    const MapMetrics m = measureMaps(p, {}, ClassMap{&map, 0.5, 1.0, "h"}, ClassMap(), {}, ClassMap(),
                                     cases[2].c);
    EXPECT_EQ(m.helix->withBackground.falsePositives, 1);
    EXPECT_EQ(m.helix->withoutBackground.falsePositives, 0);
}

// A voxel 2 A from the helix's C and from the strand's N (the strand first
// in the file): true of both by any atom, of the strand by the nearest.
TEST(MapConvention, VoxelEquallyNearTwoClasses)
{
    const Protein p = twoResidues();
    const MRC map = mapLighting({{8, 5, 5}});
    const ConfusionCounts any = helixVoxels(p, map, MapConvention());
    EXPECT_EQ(any.truePositives, 1);
    const ConfusionCounts nearest =
        helixVoxels(p, map, convention([](MapConvention& c) { c.rule = MapConvention::Rule::Nearest; }));
    EXPECT_EQ(nearest.truePositives, 0);
    EXPECT_EQ(nearest.falsePositives, 1);
    const MapMetrics sheet = measureMaps(p, {}, ClassMap(), ClassMap{&map, 0.5, 1.0, "s"}, {}, ClassMap(),
                                         convention([](MapConvention& c) { c.rule = MapConvention::Rule::Nearest; }));
    EXPECT_EQ(sheet.strand->voxels.truePositives, 1);
}

// The voxel holding each C-alpha (the floor of its grid index), no other:
// the helix's at (4, 5, 5), the strand's at (11, 5, 5); (12, 5, 5) holds none.
TEST(MapConvention, VoxelHoldingEachAlphaCarbon)
{
    const Protein p = twoResidues();
    const MapConvention c = *mapConventionNamed("cryo2struct");
    const ConfusionCounts v = helixVoxels(p, mapLighting({{4, 5, 5}, {11, 5, 5}, {12, 5, 5}}), c);
    EXPECT_EQ(v.truePositives, 1);
    EXPECT_EQ(v.falsePositives, 1);
    EXPECT_EQ(v.falseNegatives, 0);
    // Per C-alpha: the helix's voxel is lit, the strand's too.
    const MRC map = mapLighting({{4, 5, 5}, {11, 5, 5}});
    const MapMetrics m = measureMaps(p, {}, ClassMap{&map, 0.5, 1.0, "h"}, ClassMap(), {}, ClassMap(), c);
    EXPECT_TRUE(m.votesPerAtom);
    EXPECT_EQ(m.residues, 2);
    EXPECT_EQ(m.helixResidues.truePositives, 1);
    EXPECT_EQ(m.helixResidues.falsePositives, 1);
}

// An atom outside the map is left out of the per-atom votes when the
// convention says so (and its residue, all of whose atoms lie outside).
TEST(MapConvention, AtomsOutsideTheMapLeftOut)
{
    Protein p = twoResidues();
    p.AAs.push_back(residue(3, 'L', {atomAt(" CA ", 25, 5, 5)}));
    const MRC map = mapLighting({{4, 5, 5}});
    const ClassMap helix{&map, 0.5, 1.0, "h"};
    MapConvention perAtom = convention([](MapConvention& c) { c.vote = MapConvention::Vote::Atom; });
    EXPECT_EQ(measureMaps(p, {}, helix, ClassMap(), {}, ClassMap(), perAtom).residues, 10);
    perAtom.atomsOutsideLeftOut = true;
    const MapMetrics m = measureMaps(p, {}, helix, ClassMap(), {}, ClassMap(), perAtom);
    EXPECT_EQ(m.residues, 9);
    EXPECT_EQ(m.leftOutOutside, 1);
}

// DSSP's 3-10 helices and bridges of ubiquitin: the true helix residues
// under HGI are those under H and every G and I residue DSSP gives; the
// strand residues under EB, those under E and every B.
TEST(MapConvention, ThreeTenHelicesAndBridgesByTheStatesTaken)
{
    TempDir tmp;
    const std::string text = readText(std::string(SSEVAL_TEST_DATA_DIR) + "/pdb1ubi.pdb");
    writeText(tmp.path("1ubi.pdb"), text);
    int g = 0, b = 0;
    for (const DsspResidue& r : dsspResidues(text, false, "1ubi", {"A"})) {
        g += r.letter == 'G' || r.letter == 'I';
        b += r.letter == 'B';
    }
    ASSERT_GT(g + b, 0);
    // A map lighting everything: every true voxel's residue is found.
    SilentSink sink;
    MRC all;
    all.read(std::string(SSEVAL_EXAMPLES_DIR) + "/3hsy/helix1.mrc", sink);
    std::vector<float> ones(all.voxelCount(), 1.0f);
    MRC map;
    map.assign(all.nx(), all.ny(), all.nz(), ones.data(), Coordinate(1.0, 1.0, 1.0), Coordinate(0.0, 0.0, 0.0), sink);
    map.write(tmp.path("everything.mrc"));
    const auto trueResidues = [&](const char* helix, const char* strand) {
        EvaluationInputs inputs;
        inputs.trueStructure = tmp.path("1ubi");
        inputs.sheetMap = tmp.path("everything");
        inputs.detectedHelices = tmp.path("everything");
        EvaluationSettings settings;
        settings.writesFiles = false;
        settings.secondaryStructure = SecondarySource::Dssp;
        MapConvention c;
        c.helixStates = helix;
        c.strandStates = strand;
        settings.mapConvention = c;
        settings.mapMetrics = true;
        const RunResult r = evaluate(std::move(inputs), settings);
        const MapMetrics& m = *r.mapMetrics;
        return std::make_pair(m.helixResidues.truePositives + m.helixResidues.falseNegatives,
                              m.strandResidues.truePositives + m.strandResidues.falseNegatives);
    };
    const auto narrow = trueResidues("H", "E");
    const auto wide = trueResidues("HGI", "EB");
    EXPECT_EQ(wide.first - narrow.first, g);
    EXPECT_EQ(wide.second - narrow.second, b);
}

// Each preset as the JSON records it, from one option.
TEST(MapConvention, PresetsRecordedInTheJson)
{
    TempDir tmp;
    copyExampleFiles(tmp, "3hsy");
    const struct {
        const char* name;
        const char* atoms;
        const char* rule;
        const char* helix;
        const char* strand;
        const char* vote;
        const char* background;
        const char* average;
    } presets[] = {
        {"sseval", "heavy", "any", "H", "E", "residue", "include", "micro"},
        {"emap2secplus", "backbone", "any", "HGI", "EB", "residue", "exclude", "class-weighted"},
        {"eminfo", "heavy", "nearest", "HGI", "EB", "atom", "include", "macro"},
        {"cryo2struct", "ca", "holding", "H", "E", "atom", "exclude", "micro"},
    };
    for (const auto& p : presets) {
        SCOPED_TRACE(p.name);
        const RunOutput r = run({"sseval", "--outdir", tmp.path("out"), "--convention", p.name, "--json",
                                 tmp.path("r.json"), tmp.path("3hsy"), tmp.path("helix1"), "Empty", tmp.path("r.csv")});
        ASSERT_EQ(r.status, 0) << r.err;
        const nlohmann::json c = nlohmann::json::parse(readText(tmp.path("r.json")))["mapMetrics"]["convention"];
        EXPECT_EQ(c["name"], p.name);
        EXPECT_EQ(c["distance"], 3.0);
        EXPECT_EQ(c["atoms"], p.atoms);
        EXPECT_EQ(c["rule"], p.rule);
        EXPECT_EQ(c["helixStates"], p.helix);
        EXPECT_EQ(c["strandStates"], p.strand);
        EXPECT_EQ(c["vote"], p.vote);
        EXPECT_EQ(c["background"], p.background);
        EXPECT_EQ(c["average"], p.average);
    }
    // An ingredient changed is said so.
    const RunOutput changed = run({"sseval", "--outdir", tmp.path("out"), "--convention", "eminfo", "--truth-distance",
                                   "2.5", "--json", tmp.path("r.json"), tmp.path("3hsy"), tmp.path("helix1"), "Empty",
                                   tmp.path("r.csv")});
    ASSERT_EQ(changed.status, 0) << changed.err;
    const nlohmann::json c = nlohmann::json::parse(readText(tmp.path("r.json")))["mapMetrics"]["convention"];
    EXPECT_EQ(c["name"], "custom (from eminfo)");
    EXPECT_EQ(c["distance"], 2.5);
    EXPECT_EQ(c["rule"], "nearest");
}

// A benchmark set whose entries follow different conventions is not pooled.
TEST(MapConvention, PoolingRefusesMixedConventions)
{
    TempDir tmp;
    copyExampleFiles(tmp, "3hsy");
    writeText(tmp.path("set.csv"), "name,structure,helices,sticks,map_metrics,convention\n"
                                   "e1," + tmp.path("3hsy") + "," + tmp.path("helix1") + ",Empty,yes,eminfo\n"
                                   "e2," + tmp.path("3hsy") + "," + tmp.path("helix1") + ",Empty,yes,\n");
    std::ostringstream out, err;
    const int status = runBatchCommand({"sseval-batch", "-j", "1", "--outdir", tmp.path("out"), tmp.path("set.csv")},
                                       out, err, false);
    EXPECT_NE(status, 0);
    EXPECT_NE(err.str().find("Error: the entries' map figures follow different conventions and are not pooled: e1 ("),
              std::string::npos)
        << err.str();
    writeText(tmp.path("same.csv"), "name,structure,helices,sticks,convention\n"
                                    "e1," + tmp.path("3hsy") + "," + tmp.path("helix1") + ",Empty,eminfo\n"
                                    "e2," + tmp.path("3hsy") + "," + tmp.path("helix1") + ",Empty,eminfo\n");
    std::ostringstream out2, err2;
    EXPECT_EQ(runBatchCommand({"sseval-batch", "-j", "1", "--outdir", tmp.path("same"), tmp.path("same.csv")}, out2,
                              err2, false),
              0)
        << err2.str();
    EXPECT_NE(readText(tmp.path("same/summary.csv")).find("map.convention.rule"), std::string::npos);
}
