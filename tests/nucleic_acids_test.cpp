// Detected voxels on a structure's nucleic acids: counted as on nucleic
// acid, not as far from every atom; and a class map's nucleic-acid class
// scored against the voxels near the nucleotides. The structure is 1A1F, a
// zinc-finger protein on DNA; its maps are written by the test from its
// DNA's atoms as read here.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"
#include "sseval/Evaluate.h"
#include "sseval/MRC.h"

using namespace sseval;
using namespace testing_support;

namespace {

const std::string kComplex = std::string(SSEVAL_TEST_DATA_DIR) + "/1A1F.pdb";

struct Grid {
    int n[3] = {0, 0, 0};
    Coordinate origin;
    std::size_t count() const { return static_cast<std::size_t>(n[0]) * n[1] * n[2]; }
    Coordinate at(std::size_t i) const
    {
        const int x = static_cast<int>(i % n[0]), y = static_cast<int>(i / n[0] % n[1]),
                  z = static_cast<int>(i / n[0] / n[1]);
        return Coordinate(origin.x + x, origin.y + y, origin.z + z);
    }
};

// The heavy atoms of the file's ATOM rows: of the DNA chains (B, C) and of all.
void readAtoms(std::vector<Coordinate>& dna, std::vector<Coordinate>& all)
{
    std::ifstream in(kComplex);
    for (std::string line; std::getline(in, line);) {
        if ((line.compare(0, 4, "ATOM") != 0 && line.compare(0, 6, "HETATM") != 0) || line.size() < 54)
            continue;
        if (line[13] == 'H')
            continue;
        const Coordinate p(std::stod(line.substr(30, 8)), std::stod(line.substr(38, 8)), std::stod(line.substr(46, 8)));
        all.push_back(p);
        if (line.compare(0, 4, "ATOM") == 0 && (line[21] == 'B' || line[21] == 'C'))
            dna.push_back(p);
    }
}

double nearest(const Coordinate& p, const std::vector<Coordinate>& atoms)
{
    double best = 1e30;
    for (const Coordinate& a : atoms)
        best = std::min(best, distance(p, a));
    return best;
}

void writeMap(const std::string& path, const Grid& grid, const std::vector<float>& values)
{
    SilentSink sink;
    MRC map;
    map.assign(grid.n[0], grid.n[1], grid.n[2], values.data(), Coordinate(1.0, 1.0, 1.0), grid.origin, sink);
    map.write(path);
}

// The box's corner, more than 3 angstrom from every atom: a 3 x 3 x 3 block
// there is a detection far from the structure.
bool inCorner(const Grid& grid, std::size_t i)
{
    const int x = static_cast<int>(i % grid.n[0]), y = static_cast<int>(i / grid.n[0] % grid.n[1]),
              z = static_cast<int>(i / grid.n[0] / grid.n[1]);
    return x < 3 && y < 3 && z < 3;
}

class NucleicAcids : public ::testing::Test {
protected:
    void SetUp() override
    {
        readAtoms(dna_, all_);
        Coordinate lo = all_.front(), hi = all_.front();
        for (const Coordinate& a : all_) {
            lo = Coordinate(std::min(lo.x, a.x), std::min(lo.y, a.y), std::min(lo.z, a.z));
            hi = Coordinate(std::max(hi.x, a.x), std::max(hi.y, a.y), std::max(hi.z, a.z));
        }
        grid_.origin = Coordinate(std::floor(lo.x) - 8.0, std::floor(lo.y) - 8.0, std::floor(lo.z) - 8.0);
        grid_.n[0] = static_cast<int>(hi.x - grid_.origin.x) + 9;
        grid_.n[1] = static_cast<int>(hi.y - grid_.origin.y) + 9;
        grid_.n[2] = static_cast<int>(hi.z - grid_.origin.z) + 9;
        toDna_.resize(grid_.count());
        for (std::size_t i = 0; i < grid_.count(); ++i) {
            toDna_[i] = nearest(grid_.at(i), dna_);
            if (inCorner(grid_, i)) {
                ASSERT_GT(nearest(grid_.at(i), all_), 3.0);
            }
        }
        writeText(tmp_.path("1a1f.pdb"), readText(kComplex));
    }

    TempDir tmp_;
    std::vector<Coordinate> dna_, all_;
    Grid grid_;
    std::vector<double> toDna_; // per voxel, the distance to the nearest DNA heavy atom
};

} // namespace

TEST_F(NucleicAcids, DetectedDnaIsOnNucleicAcidNotFarFromEveryAtom)
{
    ASSERT_GT(dna_.size(), 300u);
    // A detector that lights the DNA (every voxel within 3 angstrom of its
    // atoms) and a block far from everything.
    std::vector<float> values(grid_.count(), 0.0f);
    std::int64_t onDna = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const bool lit = toDna_[i] <= 3.0 || inCorner(grid_, i);
        values[i] = lit ? 1.0f : 0.0f;
        onDna += toDna_[i] <= 3.0;
    }
    writeMap(tmp_.path("helix1.mrc"), grid_, values);
    EvaluationInputs inputs;
    inputs.trueStructure = tmp_.path("1a1f");
    inputs.detectedHelices = tmp_.path("helix1");
    EvaluationSettings settings;
    settings.mapMetrics = true;
    settings.writesFiles = false;
    const RunResult r = evaluate(std::move(inputs), settings);
    ASSERT_TRUE(r.mapMetrics && r.mapMetrics->helix);
    const ClassMapMetrics& helix = *r.mapMetrics->helix;
    EXPECT_EQ(r.mapMetrics->nucleicAtoms, static_cast<std::int64_t>(dna_.size()));
    EXPECT_EQ(helix.falsePositivesAway, 27);
    // Every other false voxel lies on the DNA.
    EXPECT_EQ(helix.falsePositivesNucleic, helix.voxels.falsePositives - 27);
    EXPECT_EQ(helix.voxels.truePositives + helix.voxels.falsePositives, onDna + 27);
    EXPECT_GT(helix.falsePositivesNucleic, 1000);

    // The same map as a detector's nucleic-acid map (--nucleic-map): every
    // voxel near the DNA found, the far block false.
    EvaluationInputs nucleic;
    nucleic.trueStructure = tmp_.path("1a1f");
    nucleic.nucleicMap = tmp_.path("helix1");
    const RunResult n = evaluate(std::move(nucleic), settings);
    ASSERT_TRUE(n.mapMetrics && n.mapMetrics->nucleicVoxels);
    EXPECT_EQ(n.mapMetrics->nucleicVoxels->truePositives, onDna);
    EXPECT_EQ(n.mapMetrics->nucleicVoxels->falsePositives, 27);
    EXPECT_EQ(n.mapMetrics->nucleicVoxels->falseNegatives, 0);
}

TEST_F(NucleicAcids, NucleicClassOfAClassMapIsScoredAsVoxels)
{
    // Class 4 within 2 angstrom of the DNA and on the far block: the voxels
    // between 2 and 3 angstrom are missed, the block is false.
    std::vector<float> values(grid_.count(), 0.0f);
    std::int64_t inner = 0, near = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (toDna_[i] <= 2.0 || inCorner(grid_, i))
            values[i] = 4.0f;
        inner += toDna_[i] <= 2.0;
        near += toDna_[i] <= 3.0;
    }
    writeMap(tmp_.path("classes1.mrc"), grid_, values);
    EvaluationInputs inputs;
    inputs.trueStructure = tmp_.path("1a1f");
    inputs.detectedHelices = tmp_.path("classes1");
    EvaluationSettings settings;
    settings.mapMetrics = true;
    settings.writesFiles = false;
    settings.grouping.kind = MapKind::Classes;
    settings.grouping.helixClass = 1;
    settings.grouping.nucleicClass = 4;
    const RunResult r = evaluate(std::move(inputs), settings);
    ASSERT_TRUE(r.mapMetrics && r.mapMetrics->nucleicVoxels);
    const ConfusionCounts& v = *r.mapMetrics->nucleicVoxels;
    EXPECT_EQ(v.truePositives, inner);
    EXPECT_EQ(v.falsePositives, 27);
    EXPECT_EQ(v.falseNegatives, near - inner);
    EXPECT_EQ(v.trueNegatives, 0);
}
