// Detectors' outputs in the forms they come in, each giving the figures of
// the map it stands for: a voxel list written by the test from a map
// (probabilities as a probability map, labels as a class map, pseudo-atoms
// of a PDB file as labels), two masks in one option, a NumPy array on the
// grid of its map. A list on no regular grid, or with labels no class
// names, is refused with the line or position at fault.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"
#include "map/VoxelList.h"
#include "sseval/Evaluate.h"
#include "sseval/MRC.h"

using namespace sseval;
using namespace testing_support;

namespace {

// The example map of 3HSY on a grid with a round origin (so that a list of
// positions with three decimals places its voxels exactly), as a sigmoid
// probability of its density, and as classes: 1 above 0.5, 2 on a slab of
// the lower values, 3 elsewhere above 0.1.
struct Maps {
    int n[3] = {0, 0, 0};
    Coordinate origin{-29.5, -43.0, -53.0};
    // One value a voxel, pushed with x running fastest, then y, then z. writeList's flat index and
    // the bytes of the NumPy array follow the same order, so a change of the loops in exampleMaps
    // has to be made there too.
    std::vector<float> probability, classes;
};

// Takes only the grid size and the density values from the example file: the origin stays the one
// set in Maps, and writeMap and writeList both place the voxels 1 apart. The figures compared are
// therefore those of a moved map, the same for both runs of a test.
Maps exampleMaps()
{
    SilentSink sink;
    MRC density;
    density.read(std::string(SSEVAL_EXAMPLES_DIR) + "/3hsy/helix1.mrc", sink);
    Maps m;
    m.n[0] = density.nx();
    m.n[1] = density.ny();
    m.n[2] = density.nz();
    const double top = density.dmax();
    for (int z = 0; z < m.n[2]; ++z)
        for (int y = 0; y < m.n[1]; ++y)
            for (int x = 0; x < m.n[0]; ++x) {
                // Dividing by dmax() makes the cut-offs below fractions of the peak density,
                // whatever the scale of the file.
                const double d = density.value(x, y, z) * 1.0 / top;
                // The sigmoid is 0.5 at d = 0.3 and steep around it: d = 0.5 gives 1 / (1 +
                // exp(-4)), about 0.98, and d = 0 gives about 0.002.
                m.probability.push_back(static_cast<float>(1.0 / (1.0 + std::exp(-(d - 0.3) / 0.05))));
                // The order of the tests matters: above 0.5 a voxel is class 1 at any z, and only
                // then does the slab count. So d = 0.3 gives 2 at z index 19 and 3 at z index 20,
                // while d = 0.1 or less gives 0.
                m.classes.push_back(d > 0.5 ? 1.0f : (d > 0.1 && z < 20) ? 2.0f : d > 0.1 ? 3.0f : 0.0f);
            }
    return m;
}

// The path is written as given, extension included. Only a pointer to the values is handed on, so
// the vector must hold n[0] * n[1] * n[2] of them; nothing here checks it.
void writeMap(const std::string& path, const Maps& m, const std::vector<float>& values)
{
    SilentSink sink;
    MRC map;
    map.assign(m.n[0], m.n[1], m.n[2], values.data(), Coordinate(1.0, 1.0, 1.0), m.origin, sink);
    map.write(path);
}

// One line a voxel: x y z, then what column gives.
template <typename Column>
void writeList(const std::string& path, const Maps& m, Column column, const std::string& header = "")
{
    std::ofstream out(path);
    out << header;
    // Counts voxels across all three loops, so that column(i) can index the vectors of Maps
    // directly.
    std::size_t i = 0;
    char position[64];
    for (int z = 0; z < m.n[2]; ++z)
        for (int y = 0; y < m.n[1]; ++y)
            for (int x = 0; x < m.n[0]; ++x, ++i) {
                // With voxels 1 apart the position is just origin plus index: x index 2 is written
                // as -27.500. Three decimals lose nothing here, which the exact comparison of the
                // figures relies on.
                std::snprintf(position, sizeof position, "%.3f %.3f %.3f", m.origin.x + x, m.origin.y + y,
                              m.origin.z + z);
                out << position << ' ' << column(i) << '\n';
            }
}

// Evaluates one form of the detector's output against the structure SetUp wrote. A test gives
// either a map in helices with voxels empty, or kEmptyInput in helices with a list in voxels.
RunResult run(const TempDir& tmp, const std::string& helices, const std::string& voxels,
              const EvaluationSettings& given)
{
    EvaluationInputs inputs;
    inputs.trueStructure = tmp.path("3hsy");
    inputs.detectedHelices = helices;
    inputs.voxels = voxels;
    // Works on a copy, so that a test can use the same settings for several runs. Map metrics are
    // forced on because expectSameFigures reads them.
    EvaluationSettings settings = given;
    settings.mapMetrics = true;
    settings.writesFiles = false;
    return evaluate(std::move(inputs), settings);
}

// The figures both runs must share: every trace's match and the voxel and
// residue counts.
void expectSameFigures(const RunResult& map, const RunResult& list)
{
    // The sizes are asserted before the loops because both results are indexed together. A failed
    // ASSERT leaves this function only; the calling test goes on.
    ASSERT_EQ(map.detections.size(), list.detections.size());
    for (std::size_t t = 0; t < map.detections.size(); ++t)
        EXPECT_EQ(map.detections[t].axis.size(), list.detections[t].axis.size());
    ASSERT_EQ(map.matching.elements.size(), list.matching.elements.size());
    for (std::size_t i = 0; i < map.matching.elements.size(); ++i) {
        EXPECT_EQ(map.matching.elements[i].trace, list.matching.elements[i].trace);
        // Compared exactly, without a tolerance: the list has to give the same grid and values as
        // the map, not merely close ones.
        EXPECT_EQ(map.matching.elements[i].measurement.metrics.crossDisplacement,
                  list.matching.elements[i].measurement.metrics.crossDisplacement);
    }
    ASSERT_TRUE(map.mapMetrics && list.mapMetrics);
    for (const bool helix : {true, false}) {
        const std::optional<ClassMapMetrics>& a = helix ? map.mapMetrics->helix : map.mapMetrics->strand;
        const std::optional<ClassMapMetrics>& b = helix ? list.mapMetrics->helix : list.mapMetrics->strand;
        // A class may lack metrics, but then it must lack them in both runs; the figures are
        // compared only where both have them.
        ASSERT_EQ(a.has_value(), b.has_value());
        if (!a)
            continue;
        EXPECT_EQ(a->voxels.truePositives, b->voxels.truePositives);
        EXPECT_EQ(a->voxels.falsePositives, b->voxels.falsePositives);
        EXPECT_EQ(a->voxels.falseNegatives, b->voxels.falseNegatives);
        EXPECT_EQ(a->averagePrecision, b->averagePrecision);
    }
    EXPECT_EQ(map.mapMetrics->helixResidues.truePositives, list.mapMetrics->helixResidues.truePositives);
    EXPECT_EQ(map.mapMetrics->correctResidues, list.mapMetrics->correctResidues);
}

// GoogleTest makes a new fixture for each test, so the temporary directory and the maps are fresh
// and no test sees the files of another.
class VoxelLists : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Written as 3hsy.pdb but named without its extension in the inputs, as the detected maps
        // are in most tests here.
        writeText(tmp_.path("3hsy.pdb"), readText(std::string(SSEVAL_EXAMPLES_DIR) + "/3hsy/3hsy.pdb"));
        maps_ = exampleMaps();
    }
    TempDir tmp_;
    Maps maps_;
};

} // namespace

TEST_F(VoxelLists, ProbabilitiesGiveTheProbabilityMapsFigures)
{
    writeMap(tmp_.path("probability1.mrc"), maps_, maps_.probability);
    char text[32];
    writeList(tmp_.path("voxels.txt"), maps_,
              [&](std::size_t i) {
                  // Nine significant digits are enough to bring a float back unchanged from text.
                  // With fewer, the voxel values could differ slightly from the map's and the
                  // exact comparison could fail.
                  std::snprintf(text, sizeof text, "%.9g", maps_.probability[i]);
                  return std::string(text);
              },
              "# x y z helix probability\n");
    EvaluationSettings asProbability;
    asProbability.grouping.kind = MapKind::Probability;
    const RunResult map = run(tmp_, tmp_.path("probability1"), "", asProbability);
    EvaluationSettings columns;
    // Columns count from 1. Column 4 is read as the helix probability, and label=none keeps it
    // from being taken as the label; the map run needs MapKind::Probability for this, the list run
    // only the columns.
    columns.voxelColumns = "x=1,y=2,z=3,label=none,helix=4";
    const RunResult list = run(tmp_, kEmptyInput, tmp_.path("voxels.txt"), columns);
    expectSameFigures(map, list);
    // Two runs that both found nothing would also agree, so a minimum number of traces is asked
    // for.
    EXPECT_GE(map.detections.size(), 3u);
}

TEST_F(VoxelLists, NamedLabelsGiveTheClassMapsFigures)
{
    writeMap(tmp_.path("classes1.mrc"), maps_, maps_.classes);
    // Indexed by class value, 0 to 3, so the order must match the numbers exampleMaps gives.
    const char* names[] = {"background", "helix", "strand", "coil"};
    writeList(tmp_.path("voxels.txt"), maps_,
              [&](std::size_t i) { return std::string(names[static_cast<int>(maps_.classes[i])]); });
    EvaluationSettings classes;
    classes.grouping.kind = MapKind::Classes;
    classes.grouping.helixClass = 1;
    classes.grouping.strandClass = 2;
    const RunResult map = run(tmp_, tmp_.path("classes1"), "", classes);
    // Default settings are enough here, since the names themselves say which class is helix and
    // which is strand.
    const RunResult list = run(tmp_, kEmptyInput, tmp_.path("voxels.txt"), EvaluationSettings());
    expectSameFigures(map, list);
    ASSERT_TRUE(list.mapMetrics->strand);
    // Makes sure the strand comparison was about something: had the slab of class 2 been lost in
    // both runs, equal zeros would pass.
    EXPECT_GT(list.mapMetrics->strand->voxels.falsePositives, 0);

    // The same labels as numbers need --classes to say which is which.
    writeList(tmp_.path("numbers.txt"), maps_, [&](std::size_t i) { return static_cast<int>(maps_.classes[i]); });
    try {
        run(tmp_, kEmptyInput, tmp_.path("numbers.txt"), EvaluationSettings());
        // Reached only if run did not throw; without it a list wrongly accepted would pass the
        // test silently.
        ADD_FAILURE() << "numbered labels without --classes were taken";
    } catch (const Failure& f) {
        EXPECT_EQ(f.message(), "Error: " + tmp_.path("numbers.txt")
                                   + ": its labels are numbers: say which class each is with --classes "
                                     "helix=N,strand=M");
    }
    // The same file is accepted once the settings say that helix is 1 and strand is 2.
    expectSameFigures(map, run(tmp_, kEmptyInput, tmp_.path("numbers.txt"), classes));
}

// Pseudo-atoms of a PDB file, one a voxel, the residue name the class.
TEST_F(VoxelLists, PseudoAtomsOfAPdbFile)
{
    writeMap(tmp_.path("classes1.mrc"), maps_, maps_.classes);
    // Padded to three characters, as the fields of a PDB line are found by their columns. The
    // index is the class value, as with the names of the label test.
    const char* names[] = {"BG ", "HLX", "STR", "C  "};
    std::ofstream out(tmp_.path("voxels.pdb"));
    std::size_t i = 0;
    char line[96];
    for (int z = 0; z < maps_.n[2]; ++z)
        for (int y = 0; y < maps_.n[1]; ++y)
            for (int x = 0; x < maps_.n[0]; ++x, ++i) {
                // The remainders keep the serial within five columns and the residue number within
                // four, so that the coordinates stay in place on a large grid. Numbers then
                // repeat: voxel 100000 has serial 0 again, and only the position tells voxels
                // apart.
                std::snprintf(line, sizeof line, "ATOM  %5d  C   %3s A%4d    %8.3f%8.3f%8.3f  1.00  0.00           C\n",
                              static_cast<int>(i % 100000), names[static_cast<int>(maps_.classes[i])],
                              static_cast<int>(i % 10000), maps_.origin.x + x, maps_.origin.y + y,
                              maps_.origin.z + z);
                out << line;
            }
    // Closed before the runs, so that the last buffered lines are in the file when it is read.
    out.close();
    EvaluationSettings classes;
    classes.grouping.kind = MapKind::Classes;
    classes.grouping.helixClass = 1;
    classes.grouping.strandClass = 2;
    expectSameFigures(run(tmp_, tmp_.path("classes1"), "", classes),
                      run(tmp_, kEmptyInput, tmp_.path("voxels.pdb"), EvaluationSettings()));
}

// A detector's two masks in one option: the figures of the helix mask as
// the detected helices and the sheet mask as the sheet map.
TEST_F(VoxelLists, MaskPairInOneOption)
{
    std::vector<float> helix(maps_.classes.size()), sheet(maps_.classes.size());
    // Splits the class map in two: class 1 goes to the helix mask, class 2 to the sheet mask, and
    // class 3 is 0 in both.
    for (std::size_t i = 0; i < helix.size(); ++i) {
        helix[i] = maps_.classes[i] == 1.0f ? 1.0f : 0.0f;
        sheet[i] = maps_.classes[i] == 2.0f ? 1.0f : 0.0f;
    }
    writeMap(tmp_.path("pre_helix.mrc"), maps_, helix);
    writeMap(tmp_.path("pre_sheet.mrc"), maps_, sheet);
    EvaluationSettings asMask;
    asMask.grouping.kind = MapKind::Mask;
    // Set by hand because this test calls evaluate directly: run has no parameter for a sheet map
    // or for masks.
    asMask.mapMetrics = true;
    asMask.writesFiles = false;
    EvaluationInputs apart;
    apart.trueStructure = tmp_.path("3hsy");
    apart.detectedHelices = tmp_.path("pre_helix");
    apart.sheetMap = tmp_.path("pre_sheet");
    const RunResult separate = evaluate(std::move(apart), asMask);
    EvaluationInputs paired;
    paired.trueStructure = tmp_.path("3hsy");
    // The order carries the meaning: helix mask first, sheet mask second. The path checked below
    // shows that the second became the sheet map.
    paired.masks = {tmp_.path("pre_helix.mrc"), tmp_.path("pre_sheet.mrc")};
    const RunResult together = evaluate(std::move(paired), asMask);
    expectSameFigures(separate, together);
    ASSERT_TRUE(together.mapMetrics->strand);
    EXPECT_EQ(*together.inputs.sheetMapPath, tmp_.path("pre_sheet.mrc"));

    // Two refusals: detected helices given beside the masks, which would name them twice, and a
    // second mask whose file was never written.
    const struct {
        std::vector<std::string> masks;
        std::string helices;
        std::string message;
    } refused[] = {
        {{tmp_.path("pre_helix.mrc"), tmp_.path("pre_sheet.mrc")}, tmp_.path("pre_helix"),
         "Error: --masks gives the detected helices from its first mask: give Empty for the detected helices, not "
             + tmp_.path("pre_helix")},
        {{tmp_.path("pre_helix.mrc"), tmp_.path("none.mrc")}, kEmptyInput,
         "Error: cannot open the mask " + tmp_.path("none.mrc")},
    };
    for (const auto& r : refused) {
        EvaluationInputs inputs;
        inputs.trueStructure = tmp_.path("3hsy");
        inputs.detectedHelices = r.helices;
        inputs.masks = r.masks;
        try {
            evaluate(std::move(inputs), asMask);
            ADD_FAILURE() << "taken";
        } catch (const Failure& f) {
            EXPECT_EQ(f.message(), r.message);
        }
    }
}

// The class map as a NumPy array of bytes (shape z, y, x) on the grid of
// the map it came from.
TEST_F(VoxelLists, NumpyArrayOnItsMapsGrid)
{
    writeMap(tmp_.path("classes1.mrc"), maps_, maps_.classes);
    std::string header = "{'descr': '|u1', 'fortran_order': False, 'shape': (" + std::to_string(maps_.n[2]) + ", "
                         + std::to_string(maps_.n[1]) + ", " + std::to_string(maps_.n[0]) + "), }";
    // Pads so that the 10 bytes before the header, the header and its closing newline together
    // fill a multiple of 64. A header of 70 characters gets 47 spaces, and with the newline 10 +
    // 118 = 128.
    while ((10 + header.size() + 1) % 64 != 0)
        header += ' ';
    header += '\n';
    // The length 8 is needed because the last byte is zero: built from the literal alone, the
    // string would end before it and the file would be one byte short.
    std::string file = std::string("\x93NUMPY\x01\x00", 8);
    // The header length takes two bytes, low byte first: 118 is written as 0x76, 0x00.
    file += static_cast<char>(header.size() & 0xFF);
    file += static_cast<char>(header.size() >> 8);
    file += header;
    // Written in the order of the vector, x fastest, which is what the shape (z, y, x) with
    // fortran_order False means.
    for (const float c : maps_.classes)
        file += static_cast<char>(static_cast<unsigned char>(c));
    writeText(tmp_.path("classes.npy"), file);
    EvaluationSettings classes;
    classes.grouping.kind = MapKind::Classes;
    classes.grouping.helixClass = 1;
    classes.grouping.strandClass = 2;
    const RunResult map = run(tmp_, tmp_.path("classes1"), "", classes);
    try {
        // npyGrid is not set yet, so this run must be refused; the same settings are used again
        // below with the grid added.
        run(tmp_, tmp_.path("classes.npy"), "", classes);
        ADD_FAILURE() << "an array without a grid was taken";
    } catch (const Failure& f) {
        EXPECT_EQ(f.message(), "Error: " + tmp_.path("classes.npy")
                                   + " is a NumPy array, with no grid of its own: give the map it was computed from "
                                     "with --npy-grid MAP.mrc");
    }
    classes.npyGrid = tmp_.path("classes1.mrc");
    expectSameFigures(map, run(tmp_, tmp_.path("classes.npy"), "", classes));
    // An array of another shape is refused.
    writeMap(tmp_.path("small.mrc"), Maps{{4, 4, 4}, {0.0, 0.0, 0.0}, {}, {}}, std::vector<float>(64, 0.0f));
    classes.npyGrid = tmp_.path("small.mrc");
    try {
        run(tmp_, tmp_.path("classes.npy"), "", classes);
        ADD_FAILURE() << "an array of another shape was taken";
    } catch (const Failure& f) {
        // Only the end of the message is checked, the part that gives the shape of the 4 x 4 x 4
        // grid.
        EXPECT_NE(f.message().find("and the grid it is placed on needs (4, 4, 4)"), std::string::npos) << f.message();
    }
}

// Each text breaks one rule of the list. In the first, the smallest step along x is 1 and 2.5 is
// no whole number of steps; in the one reaching 3000, steps of 1 would need 3001 voxels, over the
// limit of 1999.
TEST(VoxelList, RefusedWithWhatIsWrong)
{
    TempDir tmp;
    const struct {
        const char* text;
        std::string message; // after "Error: <path>"
    } cases[] = {
        {"0 0 0 helix\n1 0 0 helix\n2.5 0 0 helix\n",
         ": the voxels lie on no regular grid: x = 2.5 is not a whole number of steps of 1 (the smallest) from 0"},
        {"0 0 0 helix\n1 0 0 turn\n", ": line 2: the label turn names no class (helix, strand, coil, nucleic or background)"},
        {"0 0 0 helix\n1 0 0\n", ": line 2: it has 3 columns, and column 4 is asked for"},
        {"0 0 0 helix\n1 x 0 helix\n", ": line 2: the position x is no number below 1000000"},
        {"# nothing\n", ": no voxel in it"},
        {"0 0 0 helix\n1 0 0 helix\n3000 0 0 helix\n",
         ": its grid holds more than 1999 voxels along x (steps of 1 from 0 to 3000)"},
        {"0 0 0 helix\n1 0 0 2\n", ": its labels are names and numbers both: give one or the other"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        writeText(tmp.path("list.txt"), c.text);
        try {
            // The default columns are used, with the label in column 4, which is why a line of
            // three fields is refused.
            readVoxelList(tmp.path("list.txt"), VoxelColumns());
            ADD_FAILURE() << "taken";
        } catch (const Failure& f) {
            EXPECT_EQ(f.message(), "Error: " + tmp.path("list.txt") + c.message);
        }
    }
    // A header line of names, spacing of 2 angstrom along x, commas between fields.
    writeText(tmp.path("list.txt"), "x,y,z,label\n0,0,0,helix\n4,0,0,strand\n2,1.5,0,coil\n");
    // The voxels come out of order along x: 0, 4, 2. The step is found from the sorted positions'
    // smallest gap, 2, not from the first two lines, whose gap is 4.
    const VoxelMaps maps = readVoxelList(tmp.path("list.txt"), VoxelColumns());
    // Counts the voxels listed, not the grid points: the grid is 3 by 2 in x and y, so some of its
    // points have no line.
    EXPECT_EQ(maps.voxels, 3u);
    EXPECT_EQ(maps.labels.nx(), 3);
    EXPECT_EQ(maps.labels.ny(), 2);
    EXPECT_FLOAT_EQ(maps.labels.apixX, 2.0f);
    EXPECT_FLOAT_EQ(maps.labels.apixY, 1.5f);
    // Index 2 along x is position 4 with steps of 2, the strand voxel, although it is the second
    // line of the list.
    EXPECT_EQ(maps.labels.value(2, 0, 0), static_cast<float>(kStrandLabel));
}
