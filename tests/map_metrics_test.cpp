// The map figures taken against hand-built structures and maps: voxel counts
// checked against a brute-force count over every voxel centre and every
// atom, a voxel claimed by both maps, the residues' majority vote, the
// segments found, the precision-recall curve over levels, and a sheet map on
// a grid of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "TestSupport.h"
#include "compare/MapMetrics.h"

using namespace sseval;

namespace {

Atom atomAt(char type, double x, double y, double z)
{
    Atom a;
    a.type = type;
    a.coord = Coordinate(x, y, z);
    return a;
}

AA residueOf(char ss, std::vector<Atom> atoms)
{
    AA r;
    r.ss = ss;
    r.atoms = std::move(atoms);
    return r;
}

// An in-memory map, every value 0.
MRC emptyMap(int nx, int ny, int nz, float voxel = 1.0f, Coordinate origin = {})
{
    MRC map;
    map.allocate(nx, ny, nz);
    map.apixX = map.apixY = map.apixZ = voxel;
    map.header.xorigin = static_cast<float>(origin.x);
    map.header.yorigin = static_cast<float>(origin.y);
    map.header.zorigin = static_cast<float>(origin.z);
    return map;
}

// Calls visit(index, centre) for every voxel of the map.
template <typename Visit>
void forEachVoxel(const MRC& map, Visit visit)
{
    const Coordinate o = map.origin();
    for (int z = 0; z < map.nz(); ++z)
        for (int y = 0; y < map.ny(); ++y)
            for (int x = 0; x < map.nx(); ++x)
                visit(map.index(x, y, z), Coordinate(o.x + x * static_cast<double>(map.apixX),
                                                     o.y + y * static_cast<double>(map.apixY),
                                                     o.z + z * static_cast<double>(map.apixZ)));
}

double distance2(const Coordinate& a, const Coordinate& b)
{
    return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z);
}

// Whether a voxel centre lies within the distance of a point; a fixture
// whose distance lands a rounding error away from the edge is refused, as
// either answer would do there.
bool within(const Coordinate& centre, const Coordinate& atom, double r = kMapAtomDistance)
{
    const double d2 = distance2(centre, atom);
    if (d2 != r * r && std::fabs(d2 - r * r) < 1e-9)
        ADD_FAILURE() << "a voxel lies at the edge of the distance, up to rounding";
    return d2 <= r * r;
}

// A voxel centre's truth, from every heavy atom of the structure.
struct Truth {
    bool helix = false, strand = false, nearAtom = false;
};

Truth truthAt(const Protein& structure, const Coordinate& centre)
{
    Truth t;
    for (const AA& residue : structure.AAs)
        for (const Atom& atom : residue.atoms)
            if (atom.type != 'H' && within(centre, atom.coord)) {
                t.nearAtom = true;
                t.helix = t.helix || residue.ss == 'H';
                t.strand = t.strand || residue.ss == 'S';
            }
    return t;
}

// The value of the voxel of map whose cell holds the point (0 outside the
// grid).
double sampleAt(const MRC& map, const Coordinate& p)
{
    const Coordinate o = map.origin();
    const double c[3] = {(p.x - o.x) / map.apixX, (p.y - o.y) / map.apixY, (p.z - o.z) / map.apixZ};
    const int n[3] = {map.nx(), map.ny(), map.nz()};
    int g[3];
    for (int a = 0; a < 3; ++a) {
        if (std::fabs(std::fabs(c[a] - std::floor(c[a])) - 0.5) < 1e-9)
            ADD_FAILURE() << "a point lies on the boundary of two voxels";
        g[a] = static_cast<int>(std::lround(c[a]));
        if (g[a] < 0 || g[a] >= n[a])
            return 0.0;
    }
    return map.cube[map.index(g[0], g[1], g[2])];
}

// The class a point goes to: 'H' (detected in the helix map), 'S' (in the
// sheet map) or '-'; in both, the map where it stands higher relative to
// the map's level, the helix map on a tie.
char classAt(const ClassMap& helix, const ClassMap& sheet, const Coordinate& p)
{
    const double h = helix.map ? sampleAt(*helix.map, p) : 0.0;
    const double s = sheet.map ? sampleAt(*sheet.map, p) : 0.0;
    const bool inHelix = helix.map && h >= helix.level;
    const bool inSheet = sheet.map && s >= sheet.level;
    if (inHelix && inSheet)
        return h / helix.level >= s / sheet.level ? 'H' : 'S';
    return inHelix ? 'H' : inSheet ? 'S' : '-';
}

// One map's voxel counts by brute force over its voxel centres, and of its
// false positives those farther than the distance from every heavy atom.
struct VoxelsByHand {
    ConfusionCounts voxels;
    std::int64_t falsePositivesAway = 0;
};

VoxelsByHand countedByHand(const Protein& structure, const ClassMap& helix, const ClassMap& sheet, bool helixMap)
{
    VoxelsByHand counts;
    forEachVoxel(*(helixMap ? helix.map : sheet.map), [&](std::size_t, const Coordinate& centre) {
        const Truth t = truthAt(structure, centre);
        const bool isTrue = helixMap ? t.helix : t.strand;
        const bool detected = classAt(helix, sheet, centre) == (helixMap ? 'H' : 'S');
        counts.voxels.truePositives += detected && isTrue;
        counts.voxels.falsePositives += detected && !isTrue;
        counts.voxels.falseNegatives += !detected && isTrue;
        counts.falsePositivesAway += detected && !t.nearAtom;
    });
    return counts;
}

using VoxelTally = std::tuple<std::int64_t, std::int64_t, std::int64_t, std::int64_t>;

VoxelTally tp_fp_fn_away(const ConfusionCounts& c, std::int64_t away)
{
    return {c.truePositives, c.falsePositives, c.falseNegatives, away};
}

VoxelTally tp_fp_fn_away(const ClassMapMetrics& m)
{
    return tp_fp_fn_away(m.voxels, m.falsePositivesAway);
}

VoxelTally tp_fp_fn_away(const VoxelsByHand& c)
{
    return tp_fp_fn_away(c.voxels, c.falsePositivesAway);
}

// The voxels of the map true of a class (helix or strand).
std::int64_t trueVoxels(const Protein& structure, const MRC& map, bool helix)
{
    std::int64_t n = 0;
    forEachVoxel(map, [&](std::size_t, const Coordinate& c) {
        const Truth t = truthAt(structure, c);
        n += helix ? t.helix : t.strand;
    });
    return n;
}

// The indices of the voxels within the distance of any of the points.
std::vector<std::size_t> voxelsNear(const MRC& map, const std::vector<Coordinate>& points)
{
    std::vector<std::size_t> near;
    forEachVoxel(map, [&](std::size_t i, const Coordinate& centre) {
        for (const Coordinate& p : points)
            if (within(centre, p)) {
                near.push_back(i);
                break;
            }
    });
    return near;
}

void paint(MRC& map, const std::vector<std::size_t>& voxels, float value)
{
    for (const std::size_t i : voxels)
        map.cube[i] = value;
}

// Those of voxels[from] to voxels[to - 1].
void paint(MRC& map, const std::vector<std::size_t>& voxels, float value, std::size_t from, std::size_t to)
{
    const auto first = voxels.begin() + static_cast<std::ptrdiff_t>(from);
    const auto last = voxels.begin() + static_cast<std::ptrdiff_t>(to);
    for (auto i = first; i != last; ++i)
        map.cube[*i] = value;
}

// A structure of one-atom residues along x, 8 angstrom apart (no voxel lies
// within the distance of two of them), the first at (4, 4, 4).
Protein residuesInARow(const std::string& ss)
{
    Protein p;
    for (std::size_t r = 0; r < ss.size(); ++r)
        p.AAs.push_back(residueOf(ss[r], {atomAt('C', 4.0 + 8.0 * static_cast<double>(r), 4.0, 4.0)}));
    return p;
}

// Maps on the grid of residuesInARow where every voxel around residue r
// carries the class classes[r] ('H' in the helix map, 'S' in the sheet map,
// '-' in neither).
struct RowMaps {
    MRC helix, sheet;
    explicit RowMaps(const std::string& classes)
        : helix(emptyMap(8 * static_cast<int>(classes.size()), 9, 9)),
          sheet(emptyMap(8 * static_cast<int>(classes.size()), 9, 9))
    {
        for (std::size_t r = 0; r < classes.size(); ++r) {
            const std::vector<std::size_t> near =
                voxelsNear(helix, {Coordinate(4.0 + 8.0 * static_cast<double>(r), 4.0, 4.0)});
            if (classes[r] == 'H')
                paint(helix, near, 0.8f);
            if (classes[r] == 'S')
                paint(sheet, near, 0.8f);
        }
    }
};

// The curve's precision and recall at each of its levels, counted by brute
// force with the map's level moved to that level (the other map's held).
void expectCurveByHand(const ClassMapMetrics& m, const Protein& structure, const ClassMap& helix,
                       const ClassMap& sheet, bool helixMap)
{
    const ClassMap& own = helixMap ? helix : sheet;
    const MapValues& values = own.map->cube;
    const double lo = *std::min_element(values.begin(), values.end());
    const double hi = *std::max_element(values.begin(), values.end());
    ASSERT_EQ(m.curve.size(), static_cast<std::size_t>(kCurveLevels));
    for (int k = 0; k < kCurveLevels; ++k) {
        SCOPED_TRACE("level " + std::to_string(k));
        const double level = lo + (hi - lo) * k / (kCurveLevels - 1);
        ClassMap moved = own;
        moved.level = level;
        const VoxelsByHand byHand =
            helixMap ? countedByHand(structure, moved, sheet, true) : countedByHand(structure, helix, moved, false);
        const ConfusionCounts& c = byHand.voxels;
        const PrecisionRecallPoint& p = m.curve[static_cast<std::size_t>(k)];
        EXPECT_DOUBLE_EQ(p.level, level * own.scale);
        ASSERT_EQ(p.precision.has_value(), c.truePositives + c.falsePositives > 0);
        if (p.precision) {
            EXPECT_NEAR(*p.precision, *c.precision(), 1e-12);
        }
        EXPECT_NEAR(p.recall, *c.recall(), 1e-12);
    }
}

} // namespace

// A helix residue (with a hydrogen far off), a loop residue and two strand
// residues on a grid of 1 A voxels off the origin. The helix map detects
// the helix residue's surroundings to 2.5 A, a ball around the loop residue,
// a ball around the hydrogen, a far blob and one far voxel exactly at its
// level; the sheet map detects the strands' surroundings to 3.5 A and two
// balls on the helix, one standing higher than the helix map relative to
// the levels and one lower, and one voxel tied with it exactly. Atoms on
// dyadic coordinates put some voxels exactly 3 A from an atom.
TEST(MapMetrics, VoxelCountsAgreeWithABruteForceCount)
{
    Protein structure;
    const std::vector<Coordinate> helixAtoms = {{0.25, 4.5, 9.0}, {1.5, 5.0, 9.5}, {2.75, 4.25, 10.0}};
    const Coordinate hydrogen(-3.5, 9.0, 14.5), loopAtom(6.5, 4.0, 9.5), blob(18.5, 9.0, 14.5);
    const std::vector<Coordinate> strandAtoms = {{11.0, 5.0, 8.0}, {12.5, 5.5, 9.0}, {14.0, 5.0, 10.0}};
    structure.AAs.push_back(residueOf('H', {atomAt('N', 0.25, 4.5, 9.0), atomAt('C', 1.5, 5.0, 9.5),
                                            atomAt('C', 2.75, 4.25, 10.0), atomAt('H', -3.5, 9.0, 14.5)}));
    structure.AAs.push_back(residueOf('L', {atomAt('O', 6.5, 4.0, 9.5)}));
    structure.AAs.push_back(residueOf('S', {atomAt('C', 11.0, 5.0, 8.0), atomAt('N', 12.5, 5.5, 9.0)}));
    structure.AAs.push_back(residueOf('S', {atomAt('C', 14.0, 5.0, 10.0)}));

    const Coordinate origin(-4.5, -2.0, 3.5);
    MRC helix = emptyMap(26, 14, 14, 1.0f, origin);
    MRC sheet = emptyMap(26, 14, 14, 1.0f, origin);
    forEachVoxel(helix, [&](std::size_t i, const Coordinate& c) {
        for (const Coordinate& a : helixAtoms) {
            if (distance2(c, a) <= 2.5 * 2.5)
                helix.cube[i] = 0.8f;
            else if (distance2(c, a) <= 3.5 * 3.5 && helix.cube[i] == 0.0f)
                helix.cube[i] = 0.49f; // just below the level
        }
        if (distance2(c, loopAtom) <= 2.0 * 2.0)
            helix.cube[i] = 0.75f;
        if (distance2(c, hydrogen) <= 1.5 * 1.5 || distance2(c, blob) <= 1.5 * 1.5)
            helix.cube[i] = 0.9f;
        for (const Coordinate& a : strandAtoms)
            if (distance2(c, a) <= 3.5 * 3.5)
                sheet.cube[i] = c.z < 11.0 ? 0.5f : 0.125f; // 2.0 relative to the sheet's level, or below it
        if (distance2(c, helixAtoms[1]) <= 1.0)
            sheet.cube[i] = 0.5f; // above the helix's 1.6
        if (distance2(c, helixAtoms[2]) <= 1.0)
            sheet.cube[i] = 0.375f; // 1.5: below the helix's 1.6
    });
    helix.cube[helix.index(0, 0, 0)] = 0.5f; // exactly at the level, far from every atom
    sheet.cube[sheet.index(5, 6, 6)] = 0.4f; // at (0.5, 4, 9.5): 0.4 / 0.25 = 0.8 / 0.5 exactly
    ASSERT_EQ(helix.cube[helix.index(5, 6, 6)], 0.8f);

    const ClassMap helixMap{&helix, 0.5, 2.0, "helix.mrc"};
    const ClassMap sheetMap{&sheet, 0.25, 1.0, "sheet.mrc"};
    const MapMetrics m = measureMaps(structure, {}, helixMap, sheetMap);
    ASSERT_TRUE(m.helix && m.strand);

    const VoxelsByHand wantHelix = countedByHand(structure, helixMap, sheetMap, true);
    const VoxelsByHand wantStrand = countedByHand(structure, helixMap, sheetMap, false);
    // Every kind of voxel the fixture means to show is there.
    for (const VoxelsByHand& want : {wantHelix, wantStrand}) {
        EXPECT_GT(want.voxels.truePositives, 0);
        EXPECT_GT(want.voxels.falseNegatives, 0);
        EXPECT_GT(want.falsePositivesAway, 0);
        EXPECT_GT(want.voxels.falsePositives, want.falsePositivesAway);
    }
    EXPECT_EQ(tp_fp_fn_away(*m.helix), tp_fp_fn_away(wantHelix));
    EXPECT_EQ(tp_fp_fn_away(*m.strand), tp_fp_fn_away(wantStrand));

    // Without the sheet map, the helix map keeps the voxels it took.
    const MapMetrics alone = measureMaps(structure, {}, helixMap, ClassMap{});
    EXPECT_FALSE(alone.strand);
    EXPECT_EQ(tp_fp_fn_away(*alone.helix), tp_fp_fn_away(countedByHand(structure, helixMap, ClassMap{}, true)));
    EXPECT_GT(alone.helix->voxels.truePositives, m.helix->voxels.truePositives);

    // Levels are reported in the map's own units.
    EXPECT_EQ(m.helix->map, "helix.mrc");
    EXPECT_DOUBLE_EQ(m.helix->level, 1.0);
    EXPECT_DOUBLE_EQ(m.strand->level, 0.25);
}

// One voxel beside a strand atom detected in both maps: it counts for the
// map where it stands higher relative to that map's level (a true positive
// of the strand, or a false positive of the helix near an atom), for the
// helix map on an exact tie.
TEST(MapMetrics, VoxelInBothMapsGoesToTheHigherRelativeToItsLevel)
{
    struct Case {
        const char* name;
        float helixValue;
        double helixLevel;
        float sheetValue;
        double sheetLevel;
        bool toHelix;
    };
    const Case cases[] = {
        {"sheet higher relative to its level", 0.75f, 0.5, 0.5f, 0.25, false},
        {"helix higher relative, though lower in value", 0.5f, 0.125, 0.875f, 0.5, true},
        {"exact tie", 0.75f, 0.375, 0.5f, 0.25, true},
        {"in the sheet map only", 0.25f, 0.5, 0.5f, 0.25, false},
        {"in the helix map only, at its level", 0.5f, 0.5, 0.125f, 0.25, true},
    };
    Protein structure;
    structure.AAs.push_back(residueOf('S', {atomAt('C', 3.0, 3.0, 3.0)}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MRC helix = emptyMap(7, 7, 7), sheet = emptyMap(7, 7, 7);
        helix.cube[helix.index(3, 3, 3)] = c.helixValue;
        sheet.cube[sheet.index(3, 3, 3)] = c.sheetValue;
        const MapMetrics m = measureMaps(structure, {}, ClassMap{&helix, c.helixLevel, 1.0, "h"},
                                         ClassMap{&sheet, c.sheetLevel, 1.0, "s"});
        ASSERT_TRUE(m.helix && m.strand);
        // The 123 voxel centres within 3 A of a grid point, all on the grid.
        if (c.toHelix) {
            EXPECT_EQ(tp_fp_fn_away(*m.helix), std::make_tuple(0, 1, 0, 0));
            EXPECT_EQ(tp_fp_fn_away(*m.strand), std::make_tuple(0, 0, 123, 0));
        } else {
            EXPECT_EQ(tp_fp_fn_away(*m.helix), std::make_tuple(0, 0, 0, 0));
            EXPECT_EQ(tp_fp_fn_away(*m.strand), std::make_tuple(1, 0, 122, 0));
        }
    }
}

// A residue takes the class most voxels within 3 A of its heavy atoms carry,
// neither on any tie (between helix and strand, or with the voxels of
// neither class); a voxel near two of its atoms is one vote.
TEST(MapMetrics, ResidueTakesTheMajorityClassAndNeitherOnATie)
{
    // A loop residue: a predicted helix or strand shows as a false positive
    // of its class, neither as a correct residue.
    const auto predicted = [](const MapMetrics& m) {
        EXPECT_EQ(m.residues, 1);
        if (m.helixResidues.falsePositives == 1 && m.strandResidues.falsePositives == 0 && m.correctResidues == 0)
            return 'H';
        if (m.strandResidues.falsePositives == 1 && m.helixResidues.falsePositives == 0 && m.correctResidues == 0)
            return 'S';
        if (m.correctResidues == 1 && m.helixResidues.falsePositives == 0 && m.strandResidues.falsePositives == 0)
            return '-';
        return '?';
    };
    struct Case {
        const char* name;
        std::size_t helixVotes, strandVotes; // of 123, the rest neither
        char expected;
    };
    const Case cases[] = {
        {"helix most", 50, 30, 'H'},
        {"strand most", 20, 60, 'S'},
        {"neither most", 40, 20, '-'},
        {"helix by one over neither", 62, 0, 'H'},
        {"strand by one over neither", 0, 62, 'S'},
        {"helix ties strand", 50, 50, '-'},
        {"helix ties neither", 50, 23, '-'},
        {"strand ties neither", 11, 56, '-'},
        {"all three tie", 41, 41, '-'},
    };
    Protein structure;
    structure.AAs.push_back(residueOf('L', {atomAt('C', 3.0, 3.0, 3.0), atomAt('H', 3.0, 3.0, 6.0)}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MRC helix = emptyMap(7, 7, 7), sheet = emptyMap(7, 7, 7);
        const std::vector<std::size_t> near = voxelsNear(helix, {Coordinate(3.0, 3.0, 3.0)});
        ASSERT_EQ(near.size(), 123u);
        paint(helix, near, 0.8f, 0, c.helixVotes);
        paint(sheet, near, 0.8f, c.helixVotes, c.helixVotes + c.strandVotes);
        // Helix votes around the hydrogen, which count for nothing.
        for (const std::size_t i : voxelsNear(helix, {Coordinate(3.0, 3.0, 6.0)}))
            if (std::find(near.begin(), near.end(), i) == near.end())
                helix.cube[i] = 0.8f;
        EXPECT_EQ(predicted(measureMaps(structure, {}, ClassMap{&helix, 0.5, 1.0, "h"},
                                        ClassMap{&sheet, 0.5, 1.0, "s"})),
                  c.expected);
    }

    // Two atoms 1 A apart: the voxels near both are one vote each. The helix
    // holds just under half the union, all of it near both atoms; counted
    // twice, it would win.
    Protein twoAtoms;
    twoAtoms.AAs.push_back(residueOf('L', {atomAt('C', 3.0, 3.0, 3.0), atomAt('C', 4.0, 3.0, 3.0)}));
    MRC helix = emptyMap(8, 7, 7), sheet = emptyMap(8, 7, 7);
    const std::vector<std::size_t> a = voxelsNear(helix, {Coordinate(3.0, 3.0, 3.0)});
    const std::vector<std::size_t> b = voxelsNear(helix, {Coordinate(4.0, 3.0, 3.0)});
    std::vector<std::size_t> both, either;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(both));
    std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(either));
    const std::size_t helixVotes = (either.size() - 1) / 2;
    ASSERT_LE(helixVotes, both.size());
    ASSERT_GT(2 * helixVotes, either.size() - helixVotes + (both.size() - helixVotes));
    paint(sheet, either, 0.8f);
    paint(sheet, both, 0.0f, 0, helixVotes);
    paint(helix, both, 0.8f, 0, helixVotes);
    EXPECT_EQ(predicted(measureMaps(twoAtoms, {}, ClassMap{&helix, 0.5, 1.0, "h"}, ClassMap{&sheet, 0.5, 1.0, "s"})),
              'S');
}

// A class's residue counts: true positives, false positives, false negatives.
std::tuple<std::int64_t, std::int64_t, std::int64_t> countsOf(const ConfusionCounts& c)
{
    return std::make_tuple(c.truePositives, c.falsePositives, c.falseNegatives);
}

// Six residues, each predicted one way: the per-class counts and Q3; and
// without a helix map the residues vote on the sheet map's grid.
TEST(MapMetrics, ResidueCountsAndQ3)
{
    const Protein structure = residuesInARow("HHSLLS");
    RowMaps maps("HSSH--");
    const MapMetrics m = measureMaps(structure, {}, ClassMap{&maps.helix, 0.5, 1.0, "h"},
                                     ClassMap{&maps.sheet, 0.5, 1.0, "s"});
    EXPECT_EQ(m.residues, 6);
    EXPECT_EQ(m.correctResidues, 3); // H as H, S as S, L as neither
    EXPECT_DOUBLE_EQ(*m.q3(), 0.5);
    EXPECT_EQ(countsOf(m.helixResidues), std::make_tuple(1, 1, 1));
    EXPECT_EQ(countsOf(m.strandResidues), std::make_tuple(1, 1, 1));

    const MapMetrics sheetOnly = measureMaps(structure, {}, ClassMap{}, ClassMap{&maps.sheet, 0.5, 1.0, "s"});
    EXPECT_FALSE(sheetOnly.helix);
    ASSERT_TRUE(sheetOnly.strand);
    EXPECT_EQ(sheetOnly.correctResidues, 3); // S as S, both L as neither
    EXPECT_EQ(countsOf(sheetOnly.helixResidues), std::make_tuple(0, 0, 2));
    EXPECT_EQ(countsOf(sheetOnly.strandResidues), std::make_tuple(1, 1, 1));
}

// A helix of 6 residues or more and a strand of 3 or more are segments, found
// when at least half their residues are predicted as their class. The
// segment's other residues are predicted as the other class, and the
// residues on either side of it as its own, so that neither counts.
TEST(MapMetrics, SegmentFoundWithHalfItsResidues)
{
    struct Case {
        const char* name;
        ElementKind kind;
        int length, hits;
        int segments, found;
    };
    const Case cases[] = {
        {"helix of 6, 3 of them", ElementKind::Helix, 6, 3, 1, 1},
        {"helix of 6, 2 of them", ElementKind::Helix, 6, 2, 1, 0},
        {"helix of 7, 4 of them", ElementKind::Helix, 7, 4, 1, 1},
        {"helix of 7, 3 of them", ElementKind::Helix, 7, 3, 1, 0},
        {"helix of 5, all", ElementKind::Helix, 5, 5, 0, 0},
        {"strand of 3, 2 of them", ElementKind::Strand, 3, 2, 1, 1},
        {"strand of 3, 1 of them", ElementKind::Strand, 3, 1, 1, 0},
        {"strand of 4, 2 of them", ElementKind::Strand, 4, 2, 1, 1},
        {"strand of 2, all", ElementKind::Strand, 2, 2, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool helix = c.kind == ElementKind::Helix;
        const char own = helix ? 'H' : 'S', other = helix ? 'S' : 'H';
        const std::string inside = std::string(static_cast<std::size_t>(c.length), own);
        std::string classes = std::string(2, own) + std::string(static_cast<std::size_t>(c.length), other)
                              + std::string(2, own);
        const int firstHit = 2 + (c.length - c.hits) / 2;
        for (int r = firstHit; r < firstHit + c.hits; ++r)
            classes[static_cast<std::size_t>(r)] = own;
        const Protein structure = residuesInARow("LL" + inside + "LL");
        TrueElement element;
        element.kind = c.kind;
        element.firstIndex = 2;
        element.lastIndex = 2 + c.length - 1;
        RowMaps maps(classes);
        const MapMetrics m = measureMaps(structure, {element}, ClassMap{&maps.helix, 0.5, 1.0, "h"},
                                         ClassMap{&maps.sheet, 0.5, 1.0, "s"});
        const SegmentCounts& counts = helix ? m.helixSegments : m.strandSegments;
        const SegmentCounts& others = helix ? m.strandSegments : m.helixSegments;
        EXPECT_EQ(counts.segments, c.segments);
        EXPECT_EQ(counts.found, c.found);
        EXPECT_EQ(others.segments, 0);
    }
}

namespace {

// 27 one-atom residues on a lattice 7 A apart in a grid of 21^3 voxels of
// 1 A, helix and strand by turns: about a fifth of the voxels are true of
// each class.
Protein latticeStructure()
{
    Protein p;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                p.AAs.push_back(residueOf((i + j + k) % 2 == 0 ? 'H' : 'S',
                                          {atomAt('C', 3.0 + 7 * i, 3.0 + 7 * j, 3.0 + 7 * k)}));
    return p;
}

} // namespace

// A map high on every true voxel and low elsewhere ranks perfectly: average
// precision 1 and best F1 1, reached between the highest false value and the
// lowest true one; the curve's levels run over the values in the map's units.
TEST(MapMetrics, PerfectMapGivesAveragePrecisionOne)
{
    const Protein structure = latticeStructure();
    MRC helix = emptyMap(21, 21, 21);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    float highestFalse = 0.0f, lowestTrue = 1.0f;
    forEachVoxel(helix, [&](std::size_t i, const Coordinate& c) {
        const bool isTrue = truthAt(structure, c).helix;
        helix.cube[i] = isTrue ? 0.6f + 0.4f * unit(random) : 0.4f * unit(random);
        if (isTrue)
            lowestTrue = std::min(lowestTrue, helix.cube[i]);
        else
            highestFalse = std::max(highestFalse, helix.cube[i]);
    });
    helix.cube[0] = 0.0f;
    const ClassMap helixMap{&helix, 0.5, 2.0, "h"};
    const MapMetrics m = measureMaps(structure, {}, helixMap, ClassMap{});
    ASSERT_TRUE(m.helix);
    const ClassMapMetrics& h = *m.helix;
    EXPECT_EQ(tp_fp_fn_away(h), tp_fp_fn_away(countedByHand(structure, helixMap, ClassMap{}, true)));
    EXPECT_EQ(h.voxels.falsePositives + h.voxels.falseNegatives, 0);
    ASSERT_TRUE(h.averagePrecision && h.bestF1);
    EXPECT_NEAR(*h.averagePrecision, 1.0, 1e-12);
    EXPECT_NEAR(*h.bestF1, 1.0, 1e-12);
    EXPECT_GE(h.bestF1Level, 2.0 * highestFalse);
    EXPECT_LE(h.bestF1Level, 2.0 * lowestTrue);
    EXPECT_DOUBLE_EQ(h.curve.front().level, 0.0);
    EXPECT_DOUBLE_EQ(h.curve.back().level, 2.0 * *std::max_element(helix.cube.begin(), helix.cube.end()));
    EXPECT_DOUBLE_EQ(h.atLevel.level, 1.0);
    expectCurveByHand(h, structure, helixMap, ClassMap{}, true);
}

// Values drawn at random rank no better than chance: the average precision
// is about the share of true voxels, and the best F1 about that of
// detecting everything. With a second random map, each map's curve is still
// what detecting at each level gives, the other map at its own level taking
// the voxels where it stands higher.
TEST(MapMetrics, RandomMapGivesAveragePrecisionNearTheBaseRate)
{
    const Protein structure = latticeStructure();
    MRC helix = emptyMap(21, 21, 21), sheet = emptyMap(21, 21, 21);
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(0.01f, 1.0f);
    for (float& v : helix.cube)
        v = unit(random);
    for (float& v : sheet.cube)
        v = unit(random);
    const double helixShare = static_cast<double>(trueVoxels(structure, helix, true)) / 9261.0;
    const double strandShare = static_cast<double>(trueVoxels(structure, sheet, false)) / 9261.0;
    ASSERT_GT(helixShare, 0.15);
    ASSERT_GT(strandShare, 0.15);

    const ClassMap helixMap{&helix, 0.5, 1.0, "h"};
    const MapMetrics alone = measureMaps(structure, {}, helixMap, ClassMap{});
    ASSERT_TRUE(alone.helix && alone.helix->averagePrecision && alone.helix->bestF1);
    EXPECT_NEAR(*alone.helix->averagePrecision, helixShare, 0.015);
    EXPECT_NEAR(*alone.helix->bestF1, 2.0 * helixShare / (1.0 + helixShare), 0.01);
    expectCurveByHand(*alone.helix, structure, helixMap, ClassMap{}, true);

    const ClassMap sheetMap{&sheet, 0.375, 1.0, "s"};
    const MapMetrics m = measureMaps(structure, {}, helixMap, sheetMap);
    ASSERT_TRUE(m.helix && m.strand && m.helix->averagePrecision && m.strand->averagePrecision);
    EXPECT_NEAR(*m.helix->averagePrecision, helixShare, 0.015);
    EXPECT_NEAR(*m.strand->averagePrecision, strandShare, 0.015);
    EXPECT_EQ(tp_fp_fn_away(*m.helix), tp_fp_fn_away(countedByHand(structure, helixMap, sheetMap, true)));
    EXPECT_EQ(tp_fp_fn_away(*m.strand), tp_fp_fn_away(countedByHand(structure, helixMap, sheetMap, false)));
    expectCurveByHand(*m.helix, structure, helixMap, sheetMap, true);
    expectCurveByHand(*m.strand, structure, helixMap, sheetMap, false);
}

// A sheet map on voxels of 1.5 A from another origin, reaching past the
// helix map's grid, is counted on its own grid: its true voxels are those of
// its own voxel centres, and where both maps detect a point the helix map is
// read at the voxel holding the sheet voxel's centre. The sheet map detects
// the strand's surroundings, a blob outside the helix map's grid, and two
// balls inside the helix map's detected helix, one higher and one lower
// relative to the levels.
TEST(MapMetrics, SheetMapOnAnotherGridIsCountedOnItsOwn)
{
    Protein structure;
    const std::vector<Coordinate> helixAtoms = {{5.0, 10.0, 10.0}, {6.5, 10.5, 10.0}, {8.0, 10.0, 9.5}};
    const std::vector<Coordinate> strandAtoms = {{22.0, 10.0, 10.0}, {23.5, 9.5, 10.5}, {25.0, 10.0, 10.0}};
    structure.AAs.push_back(residueOf('H', {atomAt('N', 5.0, 10.0, 10.0), atomAt('C', 6.5, 10.5, 10.0),
                                            atomAt('C', 8.0, 10.0, 9.5)}));
    structure.AAs.push_back(residueOf('S', {atomAt('C', 22.0, 10.0, 10.0), atomAt('C', 23.5, 9.5, 10.5),
                                            atomAt('N', 25.0, 10.0, 10.0)}));

    MRC helix = emptyMap(30, 20, 20);
    MRC sheet = emptyMap(24, 14, 14, 1.5f, Coordinate(0.3, -0.45, 0.65));
    forEachVoxel(helix, [&](std::size_t i, const Coordinate& c) {
        for (const Coordinate& a : helixAtoms)
            if (distance2(c, a) <= 3.5 * 3.5)
                helix.cube[i] = 0.8f; // 1.6 relative to its level
    });
    const Coordinate outside(33.5, 3.0, 3.0);
    forEachVoxel(sheet, [&](std::size_t i, const Coordinate& c) {
        for (const Coordinate& a : strandAtoms)
            if (distance2(c, a) <= 3.5 * 3.5)
                sheet.cube[i] = 0.8f;
        if (distance2(c, outside) <= 2.0 * 2.0)
            sheet.cube[i] = 0.8f;
        if (distance2(c, helixAtoms[0]) <= 1.5 * 1.5)
            sheet.cube[i] = 0.95f; // 1.9: taken from the helix map
        if (distance2(c, helixAtoms[2]) <= 1.5 * 1.5)
            sheet.cube[i] = 0.6f; // 1.2: left to it
    });
    const ClassMap helixMap{&helix, 0.5, 1.0, "h"};
    const ClassMap sheetMap{&sheet, 0.5, 1.0, "s"};
    const MapMetrics m = measureMaps(structure, {}, helixMap, sheetMap);
    ASSERT_TRUE(m.helix && m.strand);

    const VoxelsByHand wantStrand = countedByHand(structure, helixMap, sheetMap, false);
    EXPECT_EQ(tp_fp_fn_away(*m.strand), tp_fp_fn_away(wantStrand));
    EXPECT_EQ(tp_fp_fn_away(*m.helix), tp_fp_fn_away(countedByHand(structure, helixMap, sheetMap, true)));

    // The fixture tells the grids apart: the true strand voxels differ in
    // number on the two grids, and the sheet map's false positives near an
    // atom are those it takes from the helix map.
    EXPECT_NE(wantStrand.voxels.truePositives + wantStrand.voxels.falseNegatives, trueVoxels(structure, helix, false));
    EXPECT_GT(wantStrand.falsePositivesAway, 0);
    EXPECT_GT(wantStrand.voxels.falsePositives, wantStrand.falsePositivesAway);
    const VoxelsByHand sheetAlone = countedByHand(structure, ClassMap{}, sheetMap, false);
    EXPECT_GT(sheetAlone.voxels.falsePositives, wantStrand.voxels.falsePositives);
}
