// The maps detectors write: binary masks, probability maps with plateaus of
// exactly 1 and class maps, split by the shape of their voxel groups; the
// map's kind told from its values; traces on helices too short for an axis;
// a map named by its own file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "RunSupport.h"
#include "TestSupport.h"
#include "axes/FileSeries.h"
#include "map/ShapeSplit.h"
#include "map_TubeMaps.h"
#include "sseval/Evaluate.h"
#include "sseval/MapKind.h"
#include "sseval/Outputs.h"
#include "sseval/Structure.h"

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

// Tubes as wide as a helix's density at 6 angstrom, and the margin that
// takes them down to about 1 % of their peak.
constexpr double kSigma = 4.0;
constexpr double kMargin = 12.0;

// How a detector writes what it found, from a density whose peak is 1.
enum class Style { Mask, Probability, Density };

const char* styleName(Style s)
{
    return s == Style::Mask ? "mask" : s == Style::Probability ? "probability" : "density";
}

// The map in a style: a mask of the voxels above half the peak; a sigmoid
// probability, steep enough that every voxel near a line is exactly 1 in
// float; or the density itself, scaled to a peak of 0.25 as a model's
// density in electrons per cubic angstrom is.
MapFile styled(MapFile map, Style style)
{
    float greatest = 0.0f;
    for (float& v : map.data) {
        if (style == Style::Mask)
            v = v > 0.5f ? 1.0f : 0.0f;
        else if (style == Style::Probability)
            v = static_cast<float>(1.0 / (1.0 + std::exp(-(static_cast<double>(v) - 0.5) / 0.02)));
        else
            v *= 0.25f;
        greatest = std::max(greatest, v);
    }
    map.dmax = greatest;
    return map;
}

// A structure without elements, the map read back from its file and split:
// only the grouping and tracing matter.
RunResult runSplit(const MapFile& file, MapGrouping grouping, RecordingSink& sink)
{
    grouping.split = true;
    return runMap(file, grouping, sink);
}

RunResult runSplit(const MapFile& file)
{
    RecordingSink sink;
    return runSplit(file, MapGrouping(), sink);
}

const Coordinate kOff(0.35, 0.2, 0.45); // off the voxel grid

// A sheet: five strands 4.8 angstrom apart in the plane z = 0, 24 long.
std::vector<Axis> sheetStrands()
{
    std::vector<Axis> strands;
    for (int k = 0; k < 5; ++k)
        strands.push_back({Coordinate(0, 4.8 * k, 0) + kOff, Coordinate(24, 4.8 * k, 0) + kOff});
    return strands;
}

struct Arrangement {
    const char* name;
    std::vector<Axis> helices; // traced, each one detection along it
    std::vector<Axis> others;  // touching them, not helices
};

std::vector<Arrangement> arrangements()
{
    const double c = 15.0 * 0.5, s = 15.0 * std::sqrt(3.0) / 2.0;
    return {
        {"two parallel helices 8 apart",
         {{Coordinate(0, 0, 0) + kOff, Coordinate(30, 0, 0) + kOff}, {Coordinate(0, 8, 0) + kOff, Coordinate(30, 8, 0) + kOff}},
         {}},
        {"helices crossing at 60 degrees, 8 apart",
         {{Coordinate(-15, 0, 0) + kOff, Coordinate(15, 0, 0) + kOff},
          {Coordinate(-c, -s, 8) + kOff, Coordinate(c, s, 8) + kOff}},
         {}},
        {"a helix lying on a sheet, 10 above it",
         {{Coordinate(-3, 9.6, 10) + kOff, Coordinate(27, 9.6, 10) + kOff}},
         sheetStrands()},
    };
}

} // namespace

// Touching elements make one voxel group at the level; split, each helix
// is one detection along its line, end to end, whatever the style (a mask
// and a probability map have no valley between the elements, only a neck)
// and the voxel size (coarse voxels are split on a finer grid).
TEST(DetectorMaps, TouchingElementsComeApartInEveryStyle)
{
    for (const Arrangement& a : arrangements()) {
        std::vector<Axis> all = a.helices;
        all.insert(all.end(), a.others.begin(), a.others.end());
        for (const double voxel : {1.0, 2.0}) {
            for (Style style : {Style::Mask, Style::Probability, Style::Density}) {
                SCOPED_TRACE(std::string(a.name) + ", " + styleName(style) + ", voxel " + std::to_string(voxel));
                const MapFile density = tubeMap(all, kSigma, voxel, kMargin);
                const RunResult result = runSplit(styled(density, style));
                for (const Axis& helix : a.helices) {
                    int along = 0;
                    for (const Detection& d : result.detections) {
                        const Fit f = fitAlong(d.axis, helix);
                        if (f.worst > 2.0)
                            continue;
                        ++along;
                        const double length = distance(helix.front(), helix.back());
                        EXPECT_LT(f.from, 2.0);
                        EXPECT_GT(f.to, length - 2.0);
                    }
                    EXPECT_EQ(along, 1) << "detections along one helix";
                }
                if (a.others.empty()) {
                    EXPECT_EQ(result.detections.size(), a.helices.size());
                }
            }
        }
    }
}

// The distance to the outside is exact: along a line of cells, across a
// plane, and with voxels of different sizes.
TEST(DetectorMaps, DistanceToOutsideIsEuclidean)
{
    const int size[3] = {9, 7, 5};
    std::vector<unsigned char> inside(9 * 7 * 5, 0);
    for (int z = 1; z < 4; ++z)
        for (int y = 1; y < 6; ++y)
            for (int x = 1; x < 8; ++x)
                inside[static_cast<std::size_t>(x + 9 * (y + 7 * z))] = 1;
    const double spacing[3] = {1.0, 2.0, 0.5};
    std::vector<float> squared;
    squaredDistanceToOutside(inside, size, spacing, squared);
    for (int z = 0; z < 5; ++z)
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 9; ++x) {
                double best = 0.0;
                if (inside[static_cast<std::size_t>(x + 9 * (y + 7 * z))]) {
                    best = 1e300;
                    for (int c = -1; c <= 5; ++c)
                        for (int b = -1; b <= 7; ++b)
                            for (int a = -1; a <= 9; ++a) {
                                const bool in = a >= 0 && a < 9 && b >= 0 && b < 7 && c >= 0 && c < 5
                                                && inside[static_cast<std::size_t>(a + 9 * (b + 7 * c))];
                                if (in)
                                    continue;
                                const double dx = (a - x) * 1.0, dy = (b - y) * 2.0, dz = (c - z) * 0.5;
                                best = std::min(best, dx * dx + dy * dy + dz * dz);
                            }
                }
                EXPECT_FLOAT_EQ(squared[static_cast<std::size_t>(x + 9 * (y + 7 * z))], static_cast<float>(best))
                    << x << " " << y << " " << z;
            }
}

namespace {

MRC mapOf(const std::vector<float>& values)
{
    MRC map;
    SilentSink quiet;
    map.assign(static_cast<int>(values.size()), 1, 1, values.data(), Coordinate(1, 1, 1), Coordinate(0, 0, 0), quiet);
    return map;
}

} // namespace

// The kind from the values alone.
TEST(DetectorMaps, KindIsToldFromTheValues)
{
    const float nan = std::nanf("");
    struct Case {
        const char* name;
        std::vector<float> values;
        MapKind kind;
        std::optional<double> level;
    };
    const std::vector<Case> cases = {
        {"0 and 1", {0, 1, 1, 0, 1}, MapKind::Mask, 0.5},
        {"0 and 255", {0, 255, 0, 255}, MapKind::Mask, 127.5},
        {"two values, NaN left out", {0, nan, 2, 0}, MapKind::Mask, 1.0},
        {"labels 0 to 3", {0, 1, 2, 3, 0}, MapKind::Labels, std::nullopt},
        {"probabilities up to 1", {0.0f, 0.25f, 1.0f, 0.5f}, MapKind::Probability, 0.5},
        {"probabilities up to 0.93", {0.01f, 0.3f, 0.93f}, MapKind::Probability, 0.5},
        {"a density of a model, peak 0.25", {0.0f, 0.1f, 0.25f, 0.02f}, MapKind::Density, std::nullopt},
        {"a density with negative values", {-0.2f, 0.4f, 0.95f, 0.1f}, MapKind::Density, std::nullopt},
        {"labels past 255", {0, 12, 300, 7}, MapKind::Labels, std::nullopt},
        {"whole numbers past 65535", {0, 12, 70000, 7}, MapKind::Density, std::nullopt},
        {"one value", {1, 1, 1}, MapKind::Density, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MapKindFound found = findMapKind(mapOf(c.values));
        EXPECT_EQ(mapKindName(found.kind), std::string(mapKindName(c.kind)));
        if (found.kind == MapKind::Mask || found.kind == MapKind::Probability) {
            EXPECT_EQ(found.level, c.level);
        }
    }
}

// Under --split the kind is told from the values, said on the error stream
// and recorded; without it the map is a density as it always was, and
// nothing is said. A level means "at or above": a probability map's
// plateau of exactly 1 is grouped at --level 1.
TEST(DetectorMaps, KindIsSaidRecordedAndSetsTheLevel)
{
    const std::vector<Axis> tubes = {{Coordinate(0, 0, 0) + kOff, Coordinate(24, 0, 0) + kOff},
                                     {Coordinate(0, 16, 0) + kOff, Coordinate(24, 16, 0) + kOff}};
    const MapFile probability = styled(tubeMap(tubes, kSigma, 1.0, kMargin), Style::Probability);
    {
        RecordingSink sink;
        const RunResult result = runSplit(probability, MapGrouping(), sink);
        EXPECT_NE(sink.warningText.find("Map kind: probability (from its values); voxels at or above 0.5 are grouped"),
                  std::string::npos)
            << sink.warningText;
        ASSERT_TRUE(result.inputs.mapKind);
        EXPECT_EQ(*result.inputs.mapKind, MapKind::Probability);
        EXPECT_DOUBLE_EQ(result.inputs.mapGroupingLevel, 0.5);
        EXPECT_EQ(result.detections.size(), 2u);
    }
    {
        MapGrouping top;
        top.level = 1.0;
        RecordingSink sink;
        const RunResult result = runSplit(probability, top, sink);
        EXPECT_EQ(result.detections.size(), 2u) << "the plateau at exactly 1 is at or above the level";
    }
    {
        MapGrouping told;
        told.kind = MapKind::Density;
        RecordingSink sink;
        const RunResult result = runSplit(probability, told, sink);
        EXPECT_NE(sink.warningText.find("Map kind: density\n"), std::string::npos) << sink.warningText;
    }
    {
        // Not split and no kind asked for: a density, nothing said.
        RecordingSink sink;
        const RunResult result = runMap(probability, MapGrouping(), sink);
        EXPECT_FALSE(result.inputs.mapKind);
        EXPECT_EQ(sink.warningText.find("Map kind"), std::string::npos);
    }
}

// --classes reads one class number per voxel: the helix class is traced as
// a mask, the strand class is the sheet map of the map figures, and coil is
// background. Without --classes the same map is told to be labels.
TEST(DetectorMaps, ClassMapGivesHelicesAndTheSheetMap)
{
    const std::vector<Axis> helices = {{Coordinate(-3, 9.6, 8) + kOff, Coordinate(27, 9.6, 8) + kOff}};
    const std::vector<Axis> strands = sheetStrands();
    const std::vector<Axis> coil = {{Coordinate(-3, 30, 0) + kOff, Coordinate(27, 30, 0) + kOff}};
    const MapFile helixDensity = tubeMap(helices, kSigma, 1.0, kMargin + 25.0);
    MapFile classes = helixDensity;
    // Class 1 where the helix stands above half its peak, then strand (2)
    // and coil (3) where theirs do, on the helix's grid.
    const double voxel = 1.0;
    for (int z = 0; z < classes.n[2]; ++z)
        for (int y = 0; y < classes.n[1]; ++y)
            for (int x = 0; x < classes.n[0]; ++x) {
                const Coordinate p(classes.origin[0] + x * voxel, classes.origin[1] + y * voxel,
                                   classes.origin[2] + z * voxel);
                const auto near = [&p](const std::vector<Axis>& lines, double r) {
                    for (const Axis& l : lines)
                        if (map_testing::segmentDistance(p, l.front(), l.back()) < r)
                            return true;
                    return false;
                };
                float& v = classes.data[static_cast<std::size_t>(x) + static_cast<std::size_t>(classes.n[0])
                                                                           * (y + static_cast<std::size_t>(classes.n[1]) * z)];
                v = near(helices, 4.5) ? 1.0f : near(strands, 2.5) ? 2.0f : near(coil, 2.5) ? 3.0f : 0.0f;
            }
    classes.dmax = 3.0f;
    TempDir tmp;
    writeMap(tmp.path("classes1.mrc"), classes);
    const auto detectionsOf = [&](const std::vector<std::string>& options) {
        std::vector<std::string> args = {"sseval"};
        args.insert(args.end(), options.begin(), options.end());
        for (const std::string& a : {tmp.path("none"), tmp.path("classes1"), std::string("Empty"), std::string("Empty")})
            args.push_back(a);
        return args;
    };
    // The class map evaluated as the detected helices of a structure
    // without elements.
    const auto runClasses = [&tmp](const MapGrouping& grouping, Sink& sink) {
        EvaluationInputs inputs;
        inputs.trueStructure = tmp.path("none");
        inputs.structure = TrueStructure();
        inputs.detectedHelices = tmp.path("classes1");
        EvaluationSettings settings;
        settings.grouping = grouping;
        settings.grouping.split = true;
        return evaluate(std::move(inputs), settings, sink);
    };
    MapGrouping classGrouping;
    classGrouping.helixClass = 1;
    classGrouping.strandClass = 2;
    RecordingSink sink;
    const RunResult result = runClasses(classGrouping, sink);
    EXPECT_NE(sink.warningText.find("Map kind: classes; helix class 1 traced as a mask, strand class 2 the sheet map"),
              std::string::npos)
        << sink.warningText;
    ASSERT_EQ(result.detections.size(), 1u);
    const Fit f = fitAlong(result.detections[0].axis, helices[0]);
    EXPECT_LT(f.worst, 1.5);
    EXPECT_LT(f.from, 2.0);
    EXPECT_GT(f.to, 28.0);
    ASSERT_TRUE(result.inputs.sheetMapPath);
    EXPECT_TRUE(result.mapMetrics);
    EXPECT_EQ(result.inputs.mapKind, MapKind::Classes);

    // Told from the values, the class numbers are labels: coil and strand
    // are detections too.
    SilentSink quiet;
    const RunResult labels = runClasses(MapGrouping(), quiet);
    EXPECT_EQ(labels.inputs.mapKind, MapKind::Labels);
    EXPECT_EQ(labels.detections.size(), 3u);

    // The command line's checks of --classes.
    struct Refused {
        std::vector<std::string> options;
        const char* message;
    };
    const std::vector<Refused> refused = {
        {{"--classes", "strand=2"}, "sseval: the option --classes takes classes such as helix=1,strand=2 (a helix "
                                    "class among them), not strand=2"},
        {{"--classes", "helix=1,strand=1"}, "(each number once)"},
        {{"--classes", "helix=x"}, "(each number a whole number from 0 to 255)"},
        {{"--classes", "helix=1,strand=2", "--sheet-map", "s"},
         "sseval: the strand class of --classes is the sheet map: give no --sheet-map too"},
        {{"--classes", "helix=1", "--map-kind", "mask"}, "give no --labels or other --map-kind"},
        {{"--map-kind", "classes"}, "sseval: --map-kind classes needs --classes"},
        {{"--map-kind", "sigmoid"}, "sseval: the option --map-kind takes auto, density, probability, mask, labels or "
                                    "classes, not sigmoid"},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.message);
        const RunOutput out = run(detectionsOf(r.options));
        EXPECT_EQ(out.status, 1);
        EXPECT_NE(out.err.find(r.message), std::string::npos) << out.err;
    }
}

// A trace on a true helix of three residues, too short for an axis, is kept
// for no element but is no false trace: the summary, the JSON and the table
// count it apart and name the helix.
TEST(DetectorMaps, TraceOnAShortHelixIsNotFalse)
{
    const std::string structurePath = std::string(SSEVAL_TEST_DATA_DIR) + "/7DDO";
    SilentSink quiet;
    const TrueStructure structure = readTrueStructure(structurePath, ChainSelection(), SecondarySource::Records, quiet);
    // The CA atoms of A 264-268 (the helix A 265-267 and one residue on
    // each side): the detection runs through them.
    Axis line;
    for (std::size_t r = 0; r < structure.protein.AAs.size(); ++r) {
        const AA& residue = structure.protein.AAs[r];
        if (residue.chain == "A" && residue.seqNum >= 265 && residue.seqNum <= 267)
            line.push_back(structure.protein.getAtomCoordinate(static_cast<int>(r), "CA", quiet));
    }
    ASSERT_EQ(line.size(), 3u);
    TempDir tmp;
    std::string points;
    char row[200];
    for (std::size_t k = 0; k < line.size(); ++k) {
        std::snprintf(row, sizeof row, "ATOM  %5zu  CA  ALA A%4zu    %8.3f%8.3f%8.3f  1.00  0.00           C\n", k + 1,
                      k + 1, line[k].x, line[k].y, line[k].z);
        points += row;
    }
    writeText(tmp.path("helix0.pdb"), points);
    EvaluationInputs inputs;
    inputs.trueStructure = structurePath;
    inputs.structure = structure;
    inputs.detectedHelices = tmp.path("helix0");
    EvaluationSettings settings;
    settings.outputFolder = tmp.path("out");
    const RunResult result = evaluate(std::move(inputs), settings);
    const RunSummary summary = summarizeRun(result);
    ASSERT_EQ(summary.traces.size(), 1u);
    EXPECT_TRUE(summary.traces[0].keptFor.empty());
    ASSERT_TRUE(summary.traces[0].onShortElement);
    const TrueElement& on = result.elements[static_cast<std::size_t>(*summary.traces[0].onShortElement) - 1];
    EXPECT_EQ(on.residues(), "A:265-267");
    EXPECT_TRUE(on.tooShortForAxis);
    EXPECT_EQ(summary.falseTraces, 0);
    EXPECT_EQ(summary.tracesOnShortElements, 1);
    EXPECT_EQ(summary.helix.tracesOnShortElements, 1);

    // Through the command line: the summary, the JSON and the table.
    const RunOutput out = run({"sseval", "--summary", "--json", tmp.path("r.json"), "--table", tmp.path("t.csv"),
                               "--outdir", tmp.path("out2"), structurePath, tmp.path("helix0"), "Empty", "Empty"});
    ASSERT_EQ(out.status, 0) << out.err;
    EXPECT_NE(out.out.find("Traces on a short element (a helix too short for an axis; not false): 1"),
              std::string::npos);
    EXPECT_NE(out.out.find("False traces (kept for no element): 0,"), std::string::npos);
    const std::string json = readText(tmp.path("r.json"));
    EXPECT_NE(json.find("\"onShortElement\":"), std::string::npos);
    EXPECT_NE(json.find("\"tracesOnShortElements\": 1"), std::string::npos);
    const std::string table = readText(tmp.path("t.csv"));
    EXPECT_NE(table.find("on_short_element," + std::to_string(*summary.traces[0].onShortElement) + ",A,helix,265,267"),
              std::string::npos)
        << table;
}

// A helix argument that names the map file itself, ".mrc" and all, reads
// that map: its traces are numbered from 1 and nothing is said of a file
// that did not open.
TEST(DetectorMaps, MapNamedByItsFile)
{
    const std::vector<Axis> tubes = {{Coordinate(0, 0, 0) + kOff, Coordinate(24, 0, 0) + kOff},
                                     {Coordinate(0, 16, 0) + kOff, Coordinate(24, 16, 0) + kOff}};
    TempDir tmp;
    writeMap(tmp.path("helixprob.mrc"), styled(tubeMap(tubes, kSigma, 1.0, kMargin), Style::Probability));
    std::filesystem::copy_file(std::string(SSEVAL_TEST_DATA_DIR) + "/7DDO.pdb", tmp.path("7ddo.pdb"));
    const RunOutput named = run({"sseval", "--split", "--outdir", tmp.path("out"), tmp.path("7ddo"),
                                 tmp.path("helixprob.mrc"), "Empty", "Empty"});
    ASSERT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(named.out.find("Could not open"), std::string::npos) << named.out;
    // Numbered from 1, unless the temporary folder's own name holds the
    // rightmost 0 or 1 of the path, which then numbers them as a series.
    const FileSeries series = helixSeriesOfName(tmp.path("helixprob"));
    const int first = series.number < 0 ? 1 : series.number;
    EXPECT_TRUE(exists(tmp.path("out/traceHelix" + std::to_string(first) + ".pdb")));
    EXPECT_TRUE(exists(tmp.path("out/traceHelix" + std::to_string(first + 1) + ".pdb")));
    EXPECT_FALSE(exists(tmp.path("out/traceHelix-1.pdb")));
}

// A froth of noise (a random half of the voxels, as a mask and as a
// probability map) has no necks to split at: split, it gives the same
// detections as unsplit, not a detection per bubble.
TEST(DetectorMaps, NoiseIsNotSplitIntoBubbles)
{
    MapFile noise;
    for (int k = 0; k < 3; ++k) {
        noise.n[k] = noise.m[k] = 40;
        noise.len[k] = 40.0f;
    }
    noise.data.resize(40 * 40 * 40);
    std::uint32_t state = 12345u;
    for (float& v : noise.data) {
        state = state * 1664525u + 1013904223u;
        v = (state >> 31) != 0 ? 1.0f : 0.0f;
    }
    for (const bool probability : {false, true}) {
        SCOPED_TRACE(probability ? "probability" : "mask");
        MapFile map = noise;
        if (probability) {
            std::uint32_t s = 777u;
            for (float& v : map.data) {
                s = s * 1664525u + 1013904223u;
                v = v > 0.5f ? 1.0f : static_cast<float>(s >> 8) / 16777216.0f * 0.49f;
            }
        }
        MapGrouping kind;
        kind.kind = probability ? MapKind::Probability : MapKind::Mask;
        RecordingSink sink;
        const RunResult split = runSplit(map, kind, sink);
        const RunResult whole = runMap(map, kind, sink);
        EXPECT_EQ(split.detections.size(), whole.detections.size());
    }
}
