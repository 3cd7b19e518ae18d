// Grouping the voxels of a detected-helix map into detections: touching
// elements split apart along the valleys of their density, labelled maps
// taken label by label, a level set by a few extreme voxels warned of, the
// level given in the map's units or as a fraction, and tracing rules that
// follow the voxel size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "axes/TracedAxes.h"
#include "map/GroupSplit.h"
#include "map/VoxelGrouping.h"
#include "map_TubeMaps.h"
#include "simulate/Simulate.h"
#include "sseval/Evaluate.h"

using namespace sseval;

using namespace testing_support;
using map_testing::Fit;
using map_testing::MapFile;
using map_testing::fitAlong;
using map_testing::lineDistance;
using map_testing::lineParameter;
using map_testing::runMap;
using map_testing::tubeMap;
using map_testing::writeMap;

namespace {

// A tube's radial profile as wide as a helix's density at 6 angstrom
// resolution: two such tubes 8 angstrom apart touch at half their peak, with
// a valley of 0.61 between them.
constexpr double kWideSigma = 4.0;
// The margin that takes a wide tube's density down to about 1 % of its
// peak, so that the default level stays close to half the peak.
constexpr double kWideMargin = 12.0;
// How far a wide tube's density stands above half its peak: sigma
// sqrt(2 ln 2).
const double kWideCap = kWideSigma * std::sqrt(2.0 * std::log(2.0));

// The tube whose line the detection's axis lies nearest on the whole
// (largest distance), -1 for an empty axis.
int nearestTube(const Axis& axis, const std::vector<Axis>& tubes)
{
    int best = -1;
    double bestWorst = 1e300;
    for (std::size_t k = 0; k < tubes.size() && !axis.empty(); ++k) {
        const double worst = fitAlong(axis, tubes[k]).worst;
        if (worst < bestWorst) {
            bestWorst = worst;
            best = static_cast<int>(k);
        }
    }
    return best;
}

MapGrouping splitting()
{
    MapGrouping g;
    g.split = true;
    return g;
}

// Two wide tubes 30 angstrom long, off the voxel grid.
struct TouchingPair {
    const char* name;
    std::vector<Axis> tubes;
};

std::vector<TouchingPair> touchingPairs()
{
    const Coordinate o(0.35, 0.2, 0.45);
    // Crossing at 60 degrees, 8 angstrom apart where they pass closest.
    const double c = 15.0 * 0.5, s = 15.0 * std::sqrt(3.0) / 2.0;
    return {
        {"parallel, 8 apart",
         {{Coordinate(0, 0, 0) + o, Coordinate(30, 0, 0) + o}, {Coordinate(0, 8, 0) + o, Coordinate(30, 8, 0) + o}}},
        {"crossing at 60 degrees, 8 apart",
         {{Coordinate(-15, 0, 0) + o, Coordinate(15, 0, 0) + o},
          {Coordinate(-c, -s, 8) + o, Coordinate(c, s, 8) + o}}},
    };
}

// Every detection runs along a tube of its own, within maxOffset of its line.
void expectOneDetectionPerTube(const std::vector<Detection>& detections, const std::vector<Axis>& tubes,
                               double maxOffset)
{
    ASSERT_EQ(detections.size(), tubes.size());
    std::set<int> found;
    for (std::size_t t = 0; t < detections.size(); ++t) {
        SCOPED_TRACE("detection " + std::to_string(t));
        const Axis& axis = detections[t].axis;
        ASSERT_GE(axis.size(), 2u);
        const int k = nearestTube(axis, tubes);
        found.insert(k);
        const Axis& tube = tubes[static_cast<std::size_t>(k)];
        const Fit f = fitAlong(axis, tube);
        EXPECT_LT(f.worst, maxOffset);
        // End to end, past each end of the line by no more than the rounded
        // cap of density above the level there.
        const double length = distance(tube.front(), tube.back());
        EXPECT_LT(f.from, 0.5);
        EXPECT_GT(f.to, length - 0.5);
        EXPECT_GT(f.from, -kWideCap - 1.0);
        EXPECT_LT(f.to, length + kWideCap + 1.0);
    }
    EXPECT_EQ(found.size(), tubes.size()) << "two detections along one tube";
}

} // namespace

// Two elements whose densities touch above the level make one voxel group;
// split, the group comes apart along the valley between them, one detection
// along each tube.
TEST(MapSplit, TouchingTubesComeApart)
{
    for (const TouchingPair& pair : touchingPairs()) {
        SCOPED_TRACE(pair.name);
        const MapFile map = tubeMap(pair.tubes, kWideSigma, 1.0, kWideMargin);
        const RunResult joined = runMap(map, MapGrouping());
        EXPECT_EQ(joined.detections.size(), 1u);
        const RunResult split = runMap(map, splitting());
        expectOneDetectionPerTube(split.detections, pair.tubes, 1.5);
    }
}

// A group of more voxels or more volume than touching elements fill is kept
// whole and said: its flood would take minutes on a large map of noise.
TEST(MapSplit, GroupBeyondTheBoundsIsKeptWhole)
{
    const TouchingPair pair = touchingPairs().front();
    TempDir tmp;
    map_testing::writeMap(tmp.path("pair.mrc"), tubeMap(pair.tubes, kWideSigma, 1.0, kWideMargin));
    RecordingSink sink;
    MRC map;
    map.read(tmp.path("pair.mrc"), sink);
    map.normalize();
    const VoxelGroups groups = groupVoxels(map, std::nullopt, sink);
    ASSERT_EQ(groups.groupCount, 1);
    const std::size_t n = groups.members.size();
    EXPECT_EQ(splitGroups(map, groups, sink).groupCount, 2);
    EXPECT_EQ(sink.warningText, "");

    struct Bound {
        const char* name;
        SplitRule rule;
    };
    SplitRule fewVoxels;
    fewVoxels.mostVoxels = n - 1;
    SplitRule littleVolume;
    littleVolume.largestVolume = static_cast<double>(n) - 1.0; // voxels of 1 cubic angstrom
    for (const Bound& bound : {Bound{"voxels", fewVoxels}, Bound{"volume", littleVolume}}) {
        SCOPED_TRACE(bound.name);
        RecordingSink said;
        const VoxelGroups kept = splitGroups(map, groups, said, bound.rule);
        ASSERT_EQ(kept.groupCount, 1);
        EXPECT_EQ(kept.members, groups.members);
        EXPECT_EQ(said.warningText, "Warning: a voxel group of " + std::to_string(n) + " voxels (" + std::to_string(n)
                                        + " cubic angstrom) is more than touching elements fill and is not split\n");
    }
}

namespace {

// The value at grid point (x, y, z) of a map file.
float& voxelOf(MapFile& f, int x, int y, int z)
{
    const std::size_t nx = static_cast<std::size_t>(f.n[0]), ny = static_cast<std::size_t>(f.n[1]);
    return f.data[static_cast<std::size_t>(x) + nx * (static_cast<std::size_t>(y) + ny * static_cast<std::size_t>(z))];
}

// Three thin tubes, each at least 14 angstrom from the others.
std::vector<Axis> separateTubes()
{
    const Coordinate o(0.35, 0.2, 0.45);
    return {
        {Coordinate(0, 0, 0) + o, Coordinate(24, 0, 0) + o},
        {Coordinate(0, 14, 0) + o, Coordinate(24, 14, 0) + o},
        {Coordinate(0, 0, 14) + o, Coordinate(24, 14, 14) + o},
    };
}

// The tubes the detections run along (within maxOffset of the line), in
// detection order; -1 for one along none.
std::vector<int> tubesTraced(const std::vector<Detection>& detections, const std::vector<Axis>& tubes,
                             double maxOffset = 1.0)
{
    std::vector<int> traced;
    for (const Detection& d : detections) {
        const int k = nearestTube(d.axis, tubes);
        const bool along = k >= 0 && fitAlong(d.axis, tubes[static_cast<std::size_t>(k)]).worst < maxOffset;
        traced.push_back(along ? k : -1);
    }
    return traced;
}

} // namespace

// In a labelled map each label is one detection, whether its voxels touch
// another label's or lie in pieces, taken in increasing label order. The
// values stand as written: divided by the map's maximum, label 1 would round
// to background and labels 2 and 3 to one label.
TEST(MapSplit, LabelledMapGivesOneDetectionPerLabel)
{
    MapFile f;
    f.n[0] = f.m[0] = 20;
    f.n[1] = f.m[1] = 10;
    f.n[2] = f.m[2] = 11;
    for (int k = 0; k < 3; ++k)
        f.len[k] = static_cast<float>(f.n[k]);
    f.data.assign(20 * 10 * 11, 0.0f);
    // Rods along x of 3 x 3 voxels across, from x = 2 to 17, each named by
    // the (y, z) of its middle. Label 3 holds the lowest voxel and touches
    // label 1; label 2 is two pieces with a gap between them.
    struct Rod {
        int label, y, z, fromX, toX;
    };
    const Rod rods[] = {{3, 2, 2, 2, 17}, {1, 5, 2, 2, 17}, {2, 5, 7, 2, 7}, {2, 5, 7, 11, 17}};
    for (const Rod& r : rods)
        for (int z = r.z - 1; z <= r.z + 1; ++z)
            for (int y = r.y - 1; y <= r.y + 1; ++y)
                for (int x = r.fromX; x <= r.toX; ++x)
                    voxelOf(f, x, y, z) = static_cast<float>(r.label);
    f.dmax = 3.0f;

    MapGrouping labels;
    labels.labels = true;
    RecordingSink sink;
    const RunResult result = runMap(f, labels, sink);
    EXPECT_EQ(sink.progressText.find("Normalizing"), std::string::npos) << sink.progressText;
    EXPECT_EQ(sink.progressText.find("Filtering"), std::string::npos) << sink.progressText;
    ASSERT_EQ(result.detections.size(), 3u);
    for (std::size_t t = 0; t < 3; ++t) {
        const int label = static_cast<int>(t) + 1;
        SCOPED_TRACE("label " + std::to_string(label));
        const Detection& d = result.detections[t];
        EXPECT_EQ(d.mapLabel, label);
        // Along the middle of its rod (label 2 across its gap), end to end.
        const Rod& rod =
            *std::find_if(std::begin(rods), std::end(rods), [label](const Rod& r) { return r.label == label; });
        const Axis line = {Coordinate(0, rod.y, rod.z), Coordinate(1, rod.y, rod.z)};
        ASSERT_GE(d.axis.size(), 2u);
        const Fit fit = fitAlong(d.axis, line);
        EXPECT_LT(fit.worst, 0.3);
        EXPECT_NEAR(fit.from, 2.0, 1.0);
        EXPECT_NEAR(fit.to, 17.0, 1.0);
    }
}

// A single voxel far above the rest sets the default level (halfway up to
// the maximum) above every element: nothing is traced, and the run says so
// with the level the bulk of the map suggests, which traces every element.
TEST(MapSplit, HotVoxelIsWarnedOfAndTheSuggestedLevelTracesTheMap)
{
    const std::vector<Axis> tubes = separateTubes();
    MapFile hot = tubeMap(tubes, 1.5, 1.0, 6.0);
    float& far = voxelOf(hot, 1, hot.n[1] - 2, 1);
    ASSERT_LT(far, 0.01f);
    far = 3.0f;
    hot.dmax = 3.0f;

    RecordingSink sink;
    EXPECT_TRUE(runMap(hot, MapGrouping(), sink).detections.empty());
    const std::string& warning = sink.warningText;
    EXPECT_NE(warning.find("Warning: the grouping level"), std::string::npos) << warning;
    const std::size_t at = warning.find("--level ");
    ASSERT_NE(at, std::string::npos) << warning;
    MapGrouping suggested;
    suggested.level = std::stod(warning.substr(at + 8));
    // Half the tubes' peak, about.
    EXPECT_NEAR(*suggested.level, 0.5, 0.1);
    EXPECT_EQ(tubesTraced(runMap(hot, suggested).detections, tubes), std::vector<int>({0, 1, 2}));

    // Maps whose maximum is their elements' own: no warning.
    struct Case {
        const char* name;
        std::vector<Axis> tubes;
    };
    const Case quiet[] = {{"three tubes", tubes}, {"one tube", {tubes[0]}}};
    for (const Case& c : quiet) {
        SCOPED_TRACE(c.name);
        RecordingSink plain;
        const RunResult result = runMap(tubeMap(c.tubes, 1.5, 1.0, 6.0), MapGrouping(), plain);
        EXPECT_EQ(plain.warningText, "");
        EXPECT_EQ(result.detections.size(), c.tubes.size());
    }
}

// A level is in the map's own units, a fraction is of the way up to its
// maximum; half way is the default. The map's values run up to about 38
// (tubes of peak 40, 30 and 16 sampled off their lines), so neither is a
// normalised value.
TEST(MapSplit, LevelInTheMapsUnitsAndLevelFraction)
{
    const std::vector<Axis> tubes = separateTubes();
    const MapFile map = tubeMap(tubes, 1.5, 1.0, 6.0, {40.0, 30.0, 16.0});
    const double top = map.dmax;
    ASSERT_GT(top, 35.0);
    const auto atLevel = [](double level) {
        MapGrouping g;
        g.level = level;
        return g;
    };
    const auto atFraction = [](double fraction) {
        MapGrouping g;
        g.levelFraction = fraction;
        return g;
    };
    struct Case {
        const char* name;
        MapGrouping grouping;
        double level; // in the map's units
        std::vector<int> tubes;
    };
    const Case cases[] = {
        {"default", MapGrouping(), 0.5 * top, {0, 1}},
        {"fraction 0.5", atFraction(0.5), 0.5 * top, {0, 1}},
        {"fraction 0.25", atFraction(0.25), 0.25 * top, {0, 1, 2}},
        {"level 10", atLevel(10.0), 10.0, {0, 1, 2}},
        {"level 35", atLevel(35.0), 35.0, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult result = runMap(map, c.grouping);
        EXPECT_NEAR(result.inputs.mapGroupingLevel, c.level, 0.01);
        EXPECT_EQ(tubesTraced(result.detections, tubes), c.tubes);
    }
    // Half way is the default exactly: the same level, the same traces.
    const RunResult byDefault = runMap(map, MapGrouping());
    const RunResult half = runMap(map, atFraction(0.5));
    EXPECT_EQ(half.inputs.mapGroupingLevel, byDefault.inputs.mapGroupingLevel);
    ASSERT_EQ(half.detections.size(), byDefault.detections.size());
    for (std::size_t t = 0; t < half.detections.size(); ++t)
        EXPECT_EQ(half.detections[t].axis, byDefault.detections[t].axis) << "detection " << t;
}

// Split, the same two touching tubes give one detection along each tube,
// end to end, whatever the voxel size they are sampled at.
TEST(MapSplit, SplitTracesAreStableAcrossVoxelSizes)
{
    const std::vector<Axis> tubes = touchingPairs()[0].tubes;
    for (const double voxel : {0.8, 1.0, 1.37, 2.0}) {
        SCOPED_TRACE("voxel " + std::to_string(voxel));
        const RunResult result = runMap(tubeMap(tubes, kWideSigma, voxel, kWideMargin), splitting());
        expectOneDetectionPerTube(result.detections, tubes, 1.0);
    }
}

// Under the rules that follow the voxel, a group needs more than 20 cubic
// angstrom, whatever number of voxels that is; the default rules count 20
// voxels. On 1 angstrom voxels the two are the same.
TEST(MapSplit, MinimumGroupIsAVolumeUnderSplitRules)
{
    struct Case {
        double voxel;
        int rodVoxels; // a straight rod along x
        bool tracedByVolume;
        bool tracedByCount;
    };
    const Case cases[] = {
        {2.0, 3, true, false},  // 24 cubic angstrom
        {2.0, 2, false, false}, // 16
        {0.8, 40, true, true},  // 20.48
        {0.8, 39, false, true}, // 19.97
        {1.0, 21, true, true},
        {1.0, 20, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rodVoxels) + " voxels of " + std::to_string(c.voxel));
        MRC map;
        map.allocate(c.rodVoxels + 4, 5, 5);
        map.apixX = map.apixY = map.apixZ = static_cast<float>(c.voxel);
        for (int x = 2; x < c.rodVoxels + 2; ++x)
            map.cube[map.index(x, 2, 2)] = 1.0f;
        SilentSink sink;
        const VoxelGroups groups = groupVoxels(map, 0.5, std::nullopt, sink);
        ASSERT_EQ(groups.groupCount, 1);
        const TraceNaming naming{OutputFiles("./"), 0, true};
        int number = 1;
        const std::vector<Detection> byVolume =
            traceGroups(map, groups, naming, 0.1, number, sink, TraceRules::forVoxel(map));
        const std::vector<Detection> byCount = traceGroups(map, groups, naming, 0.1, number, sink);
        EXPECT_EQ(byVolume.size(), c.tracedByVolume ? 1u : 0u);
        EXPECT_EQ(byCount.size(), c.tracedByCount ? 1u : 0u);
        if (!byVolume.empty()) {
            EXPECT_GE(byVolume[0].axis.size(), 2u);
        }
    }

    MRC unit;
    unit.allocate(2, 2, 2);
    unit.apixX = unit.apixY = unit.apixZ = 1.0f;
    const TraceRules rules = TraceRules::forVoxel(unit), standard;
    EXPECT_EQ(rules.minimumVoxels, standard.minimumVoxels);
    EXPECT_EQ(rules.scanStep, standard.scanStep);
    EXPECT_EQ(rules.nearVoxel, standard.nearVoxel);
}

// The map a perfect detector of 7DDO's helices would make at 6 angstrom:
// packed helices touch at the default level, so most share a group and a
// trace; split, nearly every helix with an axis gets a trace of its own.
TEST(MapSplit, PerfectDetectorMapOfARealStructure)
{
    TempDir tmp;
    std::ostringstream out, err;
    ASSERT_EQ(runSimulate({"sseval-simulate", "--resolution", "6", std::string(SSEVAL_TEST_DATA_DIR) + "/7DDO.pdb",
                           tmp.path("map1.mrc")},
                          out, err),
              0)
        << err.str();
    SilentSink sink;
    const TrueStructure structure = readTrueStructure(std::string(SSEVAL_TEST_DATA_DIR) + "/7DDO", ChainSelection(),
                                                      SecondarySource::Records, sink);
    // The share of the helices with an axis that are measured with a trace
    // kept for them alone.
    const auto ownTraces = [&](bool split) {
        EvaluationInputs inputs;
        inputs.trueStructure = std::string(SSEVAL_TEST_DATA_DIR) + "/7DDO";
        inputs.structure = structure;
        inputs.detectedHelices = "map1";
        inputs.helixMap = readMap(tmp.path("map1.mrc"), sink);
        EvaluationSettings settings;
        settings.grouping.split = split;
        const RunResult result = evaluate(std::move(inputs), settings, sink);
        int own = 0;
        for (std::size_t i = 0; i < result.elements.size(); ++i) {
            const ElementMatch& match = result.matching.elements[i];
            if (result.elements[i].kind == ElementKind::Helix && match.measured
                && result.summary.traces[static_cast<std::size_t>(*match.trace)].keptFor
                       == std::vector<int>{static_cast<int>(i) + 1})
                ++own;
        }
        EXPECT_GT(result.summary.helix.withAxis, 20);
        return static_cast<double>(own) / result.summary.helix.withAxis;
    };
    EXPECT_GE(ownTraces(true), 0.95);
    EXPECT_LT(ownTraces(false), 0.8);
}
