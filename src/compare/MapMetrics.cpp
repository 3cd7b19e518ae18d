#include "compare/MapMetrics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace sseval {

namespace {

// The classes a voxel or a residue can take.
enum : std::uint8_t { kNeither = 0, kHelix = 1, kStrand = 2 };
// The truth of a voxel: near a helix residue's heavy atom, near a strand
// residue's, near any heavy atom of the structure.
enum : std::uint8_t { kTrueHelix = 1, kTrueStrand = 2, kNearAtom = 4, kNearNucleic = 8, kCounted = 128 };

bool heavy(const Atom& atom)
{
    return atom.type != 'H' && std::isfinite(atom.coord.x) && std::isfinite(atom.coord.y)
           && std::isfinite(atom.coord.z);
}

// A map's grid as the figures walk it: the voxels near a point, the voxel
// nearest a point, each voxel's position.
class Grid {
public:
    explicit Grid(const MRC& map) : map_(map), stored_(map.stored()), origin_(map.origin())
    {
        size_ = {map.nx(), map.ny(), map.nz()};
        step_ = {static_cast<double>(map.apixX), static_cast<double>(map.apixY), static_cast<double>(map.apixZ)};
        for (const double s : step_)
            usable_ = usable_ && s > 0.0 && std::isfinite(s);
    }

    // Calls visit(i) for every voxel i whose centre lies within r of p.
    template <typename Visit>
    void forEachNear(const Coordinate& p, double r, Visit visit) const
    {
        forEachNearAt(p, r, [&visit](std::size_t i, double) { visit(i); });
    }

    // The same, with the squared distance of the voxel's centre: visit(i, d2).
    template <typename Visit>
    void forEachNearAt(const Coordinate& p, double r, Visit visit) const
    {
        if (!usable_)
            return;
        const double c[3] = {p.x - origin_.x, p.y - origin_.y, p.z - origin_.z};
        int lo[3], hi[3];
        for (int a = 0; a < 3; ++a) {
            const double first = std::ceil((c[a] - r) / step_[a]);
            const double last = std::floor((c[a] + r) / step_[a]);
            if (!(last >= 0.0) || !(first <= static_cast<double>(size_[a] - 1)))
                return;
            lo[a] = static_cast<int>(std::max(first, 0.0));
            hi[a] = static_cast<int>(std::min(last, static_cast<double>(size_[a] - 1)));
        }
        const double r2 = r * r;
        for (int z = lo[2]; z <= hi[2]; ++z) {
            const double dz = z * step_[2] - c[2];
            for (int y = lo[1]; y <= hi[1]; ++y) {
                const double dy = y * step_[1] - c[1];
                const double dyz = dy * dy + dz * dz;
                if (dyz > r2)
                    continue;
                for (int x = lo[0]; x <= hi[0]; ++x) {
                    const double dx = x * step_[0] - c[0];
                    const double d2 = dx * dx + dyz;
                    if (d2 <= r2)
                        visit(map_.index(x, y, z), d2);
                }
            }
        }
    }

    // The prepared value of the voxel nearest p; 0 outside the grid.
    double valueNear(const Coordinate& p) const
    {
        if (!usable_)
            return 0.0;
        const double c[3] = {p.x - origin_.x, p.y - origin_.y, p.z - origin_.z};
        int g[3];
        for (int a = 0; a < 3; ++a) {
            const double k = std::round(c[a] / step_[a]);
            if (!(k >= 0.0) || !(k <= static_cast<double>(size_[a] - 1)))
                return 0.0;
            g[a] = static_cast<int>(k);
        }
        return valueAt(map_.index(g[0], g[1], g[2]));
    }

    // The voxel holding p: the floor of its grid index on each axis; none
    // outside the grid.
    std::optional<std::size_t> holding(const Coordinate& p) const
    {
        if (!usable_)
            return std::nullopt;
        const double c[3] = {p.x - origin_.x, p.y - origin_.y, p.z - origin_.z};
        int g[3];
        for (int a = 0; a < 3; ++a) {
            const double k = std::floor(c[a] / step_[a]);
            if (!(k >= 0.0) || !(k <= static_cast<double>(size_[a] - 1)))
                return std::nullopt;
            g[a] = static_cast<int>(k);
        }
        return map_.index(g[0], g[1], g[2]);
    }

    // Whether p lies within the grid's box (its nearest voxel is inside).
    bool holds(const Coordinate& p) const
    {
        if (!usable_)
            return false;
        const double c[3] = {p.x - origin_.x, p.y - origin_.y, p.z - origin_.z};
        for (int a = 0; a < 3; ++a) {
            const double k = std::round(c[a] / step_[a]);
            if (!(k >= 0.0) || !(k <= static_cast<double>(size_[a] - 1)))
                return false;
        }
        return true;
    }

    double valueAt(std::size_t i) const
    {
        const float v = map_.prepared(stored_[i]);
        return std::isfinite(v) ? v : 0.0;
    }

    Coordinate position(std::size_t i) const { return map_.position(i, origin_); }
    std::size_t voxels() const { return map_.voxelCount(); }

    // Whether the two grids place their voxels alike, so that a voxel of one
    // is the voxel of the same index in the other.
    bool sameAs(const Grid& other) const
    {
        return size_ == other.size_ && step_ == other.step_ && origin_.x == other.origin_.x
               && origin_.y == other.origin_.y && origin_.z == other.origin_.z;
    }

    // The prepared value of the voxel of the grid `from` at index i, taken
    // from this grid.
    double valueOfVoxel(const Grid& from, std::size_t i, bool same) const
    {
        return same ? valueAt(i) : valueNear(from.position(i));
    }

private:
    const MRC& map_;
    const float* stored_; // the values as stored, prepared as read
    Coordinate origin_;
    std::array<int, 3> size_{};
    std::array<double, 3> step_{};
    bool usable_ = true;
};

// A value relative to its map's level, to say which of two maps a voxel
// stands higher in.
double relative(double value, double level)
{
    return level > 0.0 ? value / level : value - level;
}

// The two maps and their levels: which class a point carries.
struct Classes {
    const ClassMap& helix;
    const ClassMap& sheet;
    std::optional<Grid> helixGrid, sheetGrid;

    Classes(const ClassMap& h, const ClassMap& s) : helix(h), sheet(s)
    {
        if (h.map)
            helixGrid.emplace(*h.map);
        if (s.map)
            sheetGrid.emplace(*s.map);
    }

    // The class of a point whose helix and sheet values are h and s: the map
    // it is detected in, the one where it stands higher relative to its level
    // when both (the helix map on a tie).
    std::uint8_t decide(double h, double s) const
    {
        const bool inHelix = helix.map && h >= helix.level;
        const bool inSheet = sheet.map && s >= sheet.level;
        if (inHelix && inSheet)
            return relative(h, helix.level) >= relative(s, sheet.level) ? kHelix : kStrand;
        return inHelix ? kHelix : inSheet ? kStrand : kNeither;
    }
};

// What makes a voxel true: the convention, each residue's class, and the
// structure's nucleotides.
struct TruthRule {
    const MapConvention& convention;
    const std::vector<std::uint8_t>& residueClass; // per residue: kNeither, kHelix or kStrand
    const std::vector<Coordinate>& nucleic;
};

// Whether an atom is of the convention's set.
bool ofSet(const Atom& atom, MapConvention::Atoms atoms)
{
    if (!heavy(atom))
        return false;
    switch (atoms) {
    case MapConvention::Atoms::Alpha: return atom.name == " CA ";
    case MapConvention::Atoms::Backbone:
        return atom.name == " N  " || atom.name == " CA " || atom.name == " C  " || atom.name == " O  ";
    case MapConvention::Atoms::Heavy: break;
    }
    return true;
}

std::uint8_t truthBit(std::uint8_t cls)
{
    return cls == kHelix ? kTrueHelix : cls == kStrand ? kTrueStrand : 0;
}

// The truth of every voxel of a grid: near which class's atoms (any atom of
// the set within the distance, the nearest one alone, or the voxel holding
// each), near an atom of the set at all, near a nucleotide's.
std::vector<std::uint8_t> truthOf(const Grid& grid, const Protein& structure, const TruthRule& rule)
{
    const MapConvention& c = rule.convention;
    std::vector<std::uint8_t> truth(grid.voxels(), 0);
    std::vector<float> nearest;
    if (c.rule == MapConvention::Rule::Nearest)
        nearest.assign(grid.voxels(), std::numeric_limits<float>::infinity());
    for (std::size_t r = 0; r < structure.AAs.size(); ++r) {
        const std::uint8_t cls = r < rule.residueClass.size() ? rule.residueClass[r] : static_cast<std::uint8_t>(kNeither);
        const std::uint8_t mark = kNearAtom | truthBit(cls);
        for (const Atom& atom : structure.AAs[r].atoms) {
            if (!ofSet(atom, c.atoms) || (c.atomsOutsideLeftOut && !grid.holds(atom.coord)))
                continue;
            switch (c.rule) {
            case MapConvention::Rule::Any:
                grid.forEachNear(atom.coord, c.distance, [&](std::size_t i) { truth[i] |= mark; });
                break;
            case MapConvention::Rule::Nearest: {
                grid.forEachNearAt(atom.coord, c.distance, [&](std::size_t i, double d2) {
                    const float d = static_cast<float>(d2);
                    // The first atom in file order among those equally near.
                    if (d < nearest[i]) {
                        nearest[i] = d;
                        truth[i] = static_cast<std::uint8_t>((truth[i] & kNearNucleic) | mark);
                    }
                });
                break;
            }
            case MapConvention::Rule::Holding:
                if (const std::optional<std::size_t> i = grid.holding(atom.coord))
                    truth[*i] |= mark;
                break;
            }
        }
    }
    for (const Coordinate& atom : rule.nucleic)
        if (std::isfinite(atom.x) && std::isfinite(atom.y) && std::isfinite(atom.z))
            grid.forEachNear(atom, c.distance, [&](std::size_t i) { truth[i] |= kNearNucleic; });
    return truth;
}

// The figures of one map (own, of class ownClass) on its own grid, the other
// map sampled at each voxel's centre.
ClassMapMetrics measureMap(const Classes& classes, bool helixMap, const std::vector<std::uint8_t>& truth,
                           const MapConvention& convention)
{
    const ClassMap& own = helixMap ? classes.helix : classes.sheet;
    const ClassMap& other = helixMap ? classes.sheet : classes.helix;
    const Grid& grid = helixMap ? *classes.helixGrid : *classes.sheetGrid;
    const std::optional<Grid>& otherGrid = helixMap ? classes.sheetGrid : classes.helixGrid;
    const std::uint8_t trueBit = helixMap ? kTrueHelix : kTrueStrand;
    const std::uint8_t ownClass = helixMap ? kHelix : kStrand;
    const std::size_t n = grid.voxels();
    const bool sameGrid = otherGrid && otherGrid->sameAs(grid);

    double lo = 0.0, hi = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double v = grid.valueAt(i);
        if (i == 0 || v < lo)
            lo = v;
        if (i == 0 || v > hi)
            hi = v;
    }
    const double perLevel = hi > lo ? (kCurveLevels - 1) / (hi - lo) : 0.0;
    std::array<double, kCurveLevels> levels{};
    for (int k = 0; k < kCurveLevels; ++k)
        levels[static_cast<std::size_t>(k)] = lo + (hi - lo) * k / (kCurveLevels - 1);

    // Per voxel, the highest level at which it is still detected as its
    // map's class: its own value, lowered where the other map, at its own
    // level, stands higher relative to it. Counted by the curve's levels.
    std::array<std::int64_t, kCurveLevels> detected{}, detectedTrue{};
    std::int64_t trueVoxels = 0;
    ClassMapMetrics m;
    m.map = own.file;
    m.level = own.level * own.scale;
    // Below both the curve's second level and the map's level (and with no
    // value below 0), a voxel counts at the first level only, whatever the
    // other map holds there: most of a map, its background, is settled so.
    const double settledBelow =
        lo <= 0.0 ? std::min(levels[kCurveLevels > 1 ? 1 : 0], own.level) : -std::numeric_limits<double>::infinity();
    const bool countsBackground = convention.background;
    // False detections on the background (no atom of the truth's set near),
    // counted or left out: the difference between the two denominators.
    std::int64_t backgroundFalse = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double v = grid.valueAt(i);
        const bool isTrue = (truth[i] & trueBit) != 0;
        if (!countsBackground && (truth[i] & kNearAtom) == 0) {
            // A background voxel left out: only its detection is counted, apart.
            if (v >= own.level) {
                const bool detected = !(v > 0.0 && other.map)
                                      || (helixMap ? classes.decide(v, otherGrid->valueOfVoxel(grid, i, sameGrid))
                                                   : classes.decide(otherGrid->valueOfVoxel(grid, i, sameGrid), v))
                                             == ownClass;
                backgroundFalse += detected;
            }
            continue;
        }
        trueVoxels += isTrue;
        if (v < settledBelow) {
            ++detected[0];
            detectedTrue[0] += isTrue;
            m.voxels.falseNegatives += isTrue;
            continue;
        }
        double highest = v;
        bool atLevel = false;
        if (v > 0.0 && other.map) {
            const double o = otherGrid->valueOfVoxel(grid, i, sameGrid);
            if (o >= other.level) {
                // Detected at level l while v / l stands at least as high as
                // o / other.level (strictly higher for the sheet map).
                if (other.level > 0.0 && o > 0.0)
                    highest = std::min(v, v * other.level / o);
            }
            if (v >= own.level)
                atLevel = (helixMap ? classes.decide(v, o) : classes.decide(o, v)) == ownClass;
        } else {
            atLevel = v >= own.level;
        }
        if (atLevel) {
            if (isTrue)
                ++m.voxels.truePositives;
            else
                ++m.voxels.falsePositives;
            if (!isTrue && (truth[i] & (kNearAtom | kNearNucleic)) == 0)
                ++m.falsePositivesAway;
            if (!isTrue && (truth[i] & kNearAtom) == 0)
                ++backgroundFalse;
            if (!isTrue && (truth[i] & kNearNucleic) != 0)
                ++m.falsePositivesNucleic;
        } else if (isTrue) {
            ++m.voxels.falseNegatives;
        }
        // The last level at or below it (most voxels, the background, lie
        // below the second).
        if (!(highest >= levels[0]))
            continue;
        int k = 0;
        if (highest >= levels[1]) {
            k = hi > lo ? static_cast<int>((highest - lo) * perLevel) : kCurveLevels - 1;
            k = std::min(std::max(k, 1), kCurveLevels - 1);
            while (k + 1 < kCurveLevels && levels[static_cast<std::size_t>(k + 1)] <= highest)
                ++k;
            while (k > 1 && levels[static_cast<std::size_t>(k)] > highest)
                --k;
        }
        ++detected[static_cast<std::size_t>(k)];
        detectedTrue[static_cast<std::size_t>(k)] += isTrue;
    }

    m.withBackground = m.voxels;
    m.withoutBackground = m.voxels;
    if (countsBackground)
        m.withoutBackground.falsePositives -= backgroundFalse;
    else
        m.withBackground.falsePositives += backgroundFalse;

    std::int64_t above = 0, aboveTrue = 0;
    m.curve.resize(kCurveLevels);
    for (int k = kCurveLevels - 1; k >= 0; --k) {
        above += detected[static_cast<std::size_t>(k)];
        aboveTrue += detectedTrue[static_cast<std::size_t>(k)];
        PrecisionRecallPoint& p = m.curve[static_cast<std::size_t>(k)];
        p.level = levels[static_cast<std::size_t>(k)] * own.scale;
        p.precision = ratio(static_cast<double>(aboveTrue), static_cast<double>(above));
        p.recall = trueVoxels > 0 ? static_cast<double>(aboveTrue) / static_cast<double>(trueVoxels) : 0.0;
    }
    m.atLevel.level = m.level;
    m.atLevel.precision = m.voxels.precision();
    m.atLevel.recall = m.voxels.recall().value_or(0.0);

    // Average precision: the curve's points (and the level's) from the
    // highest level down, each adding its precision times the recall it gains.
    std::vector<PrecisionRecallPoint> points = m.curve;
    points.push_back(m.atLevel);
    std::stable_sort(points.begin(), points.end(),
                     [](const PrecisionRecallPoint& a, const PrecisionRecallPoint& b) { return a.level > b.level; });
    if (trueVoxels > 0) {
        double area = 0.0, recalled = 0.0;
        for (const PrecisionRecallPoint& p : points) {
            if (p.precision && p.recall > recalled) {
                area += (p.recall - recalled) * *p.precision;
                recalled = p.recall;
            }
        }
        m.averagePrecision = area;
    }
    for (const PrecisionRecallPoint& p : points) {
        if (!p.precision || *p.precision + p.recall <= 0.0)
            continue;
        const double f1 = 2.0 * *p.precision * p.recall / (*p.precision + p.recall);
        if (!m.bestF1 || f1 > *m.bestF1) {
            m.bestF1 = f1;
            m.bestF1Level = p.level;
        }
    }
    return m;
}

// The class most of the voxels listed carry (each counted once; a tie, or
// none, is neither).
struct Voter {
    const Classes& classes;
    const Grid& grid;
    const std::optional<Grid>& otherGrid;
    bool onHelixGrid;
    bool sameGrid;

    std::uint8_t classOf(std::size_t i) const
    {
        const double own = grid.valueAt(i);
        const double other = otherGrid ? otherGrid->valueOfVoxel(grid, i, sameGrid) : 0.0;
        return onHelixGrid ? classes.decide(own, other) : classes.decide(other, own);
    }

    std::uint8_t majority(const std::vector<std::size_t>& near) const
    {
        int votes[3] = {0, 0, 0};
        for (const std::size_t i : near)
            ++votes[classOf(i)];
        for (const std::uint8_t c : {kHelix, kStrand}) {
            bool most = true;
            for (const std::uint8_t d : {kNeither, kHelix, kStrand})
                most = most && (d == c || votes[c] > votes[d]);
            if (most)
                return c;
        }
        return kNeither;
    }
};

Voter voterOf(const Classes& classes)
{
    const bool onHelixGrid = classes.helix.map != nullptr;
    const Grid& grid = onHelixGrid ? *classes.helixGrid : *classes.sheetGrid;
    const std::optional<Grid>& otherGrid = onHelixGrid ? classes.sheetGrid : classes.helixGrid;
    return Voter{classes, grid, otherGrid, onHelixGrid, otherGrid && otherGrid->sameAs(grid)};
}

// Each residue's class by the majority of the voxels of the voting grid
// within the distance of its heavy atoms; a tie, or no voxel, is neither.
// marks is the grid's truth, whose kCounted bit marks the voxels counted for
// the residue at hand (and is cleared again after it). withoutVoxel counts
// the residues with no voxel near.
std::vector<std::uint8_t> voteResidues(const Classes& classes, const Protein& structure,
                                       std::vector<std::uint8_t>& marks, double distance, int& withoutVoxel)
{
    const Voter voter = voterOf(classes);
    std::vector<std::uint8_t> predicted(structure.AAs.size(), kNeither);
    std::vector<std::size_t> near;
    for (std::size_t r = 0; r < structure.AAs.size(); ++r) {
        near.clear();
        for (const Atom& atom : structure.AAs[r].atoms)
            if (heavy(atom))
                voter.grid.forEachNear(atom.coord, distance, [&](std::size_t i) {
                    if ((marks[i] & kCounted) == 0) {
                        marks[i] |= kCounted;
                        near.push_back(i);
                    }
                });
        for (const std::size_t i : near)
            marks[i] &= static_cast<std::uint8_t>(~kCounted);
        withoutVoxel += near.empty();
        predicted[r] = voter.majority(near);
    }
    return predicted;
}

} // namespace

namespace {

// The residue figures counted per atom of the convention's set: each atom's
// class by the majority of the voxels within the distance (or the voxel
// holding it), its true class its residue's.
void voteAtoms(const Classes& classes, const Protein& structure, const MapConvention& c,
               const std::vector<std::uint8_t>& residueClass, MapMetrics& metrics)
{
    const Voter voter = voterOf(classes);
    std::vector<std::size_t> near;
    const std::uint8_t given = classes.helix.map ? kHelix : kStrand;
    for (std::size_t r = 0; r < structure.AAs.size(); ++r) {
        const std::uint8_t truth = r < residueClass.size() ? residueClass[r] : static_cast<std::uint8_t>(kNeither);
        int atoms = 0, outside = 0;
        for (const Atom& atom : structure.AAs[r].atoms) {
            if (!ofSet(atom, c.atoms))
                continue;
            ++atoms;
            if (c.atomsOutsideLeftOut && !voter.grid.holds(atom.coord)) {
                ++outside;
                continue;
            }
            near.clear();
            if (c.rule == MapConvention::Rule::Holding) {
                if (const std::optional<std::size_t> i = voter.grid.holding(atom.coord))
                    near.push_back(*i);
            } else {
                voter.grid.forEachNear(atom.coord, c.distance, [&](std::size_t i) { near.push_back(i); });
            }
            metrics.withoutVoxel += near.empty();
            const std::uint8_t predicted = voter.majority(near);
            metrics.helixResidues.count(truth == kHelix, predicted == kHelix);
            metrics.strandResidues.count(truth == kStrand, predicted == kStrand);
            ++metrics.residues;
            metrics.correctResidues += predicted == truth;
            metrics.correctTwoState += (predicted == given) == (truth == given);
        }
        metrics.leftOutNoAtoms += atoms == 0;
        metrics.leftOutOutside += atoms > 0 && outside == atoms;
    }
}

std::optional<double> averagedF1(const MapMetrics& m, MapConvention::Average average)
{
    std::vector<const ClassMapMetrics*> scored;
    for (const std::optional<ClassMapMetrics>* c : {&m.helix, &m.strand})
        if (c->has_value())
            scored.push_back(&**c);
    if (scored.empty())
        return std::nullopt;
    if (average == MapConvention::Average::Micro) {
        ConfusionCounts sum;
        for (const ClassMapMetrics* c : scored) {
            sum.truePositives += c->voxels.truePositives;
            sum.falsePositives += c->voxels.falsePositives;
            sum.falseNegatives += c->voxels.falseNegatives;
        }
        return sum.f1();
    }
    double total = 0.0, weights = 0.0;
    for (const ClassMapMetrics* c : scored) {
        const double weight = average == MapConvention::Average::Macro
                                  ? 1.0
                                  : static_cast<double>(c->voxels.truePositives + c->voxels.falseNegatives);
        total += weight * c->voxels.f1().value_or(0.0);
        weights += weight;
    }
    return weights > 0.0 ? std::optional<double>(total / weights) : std::nullopt;
}

} // namespace

std::optional<double> SegmentCounts::foundFraction() const
{
    return ratio(found, segments);
}

std::optional<double> MapMetrics::q3() const
{
    return helix && strand ? ratio(correctResidues, residues) : std::nullopt;
}

std::optional<double> MapMetrics::q2() const
{
    return helix.has_value() != strand.has_value() ? ratio(correctTwoState, residues) : std::nullopt;
}

MapMetrics measureMaps(const Protein& structure, const std::vector<TrueElement>& elements, const ClassMap& helix,
                       const ClassMap& sheet, const std::vector<Coordinate>& nucleicAtoms, const ClassMap& nucleic,
                       const std::optional<MapConvention>& convention, const std::vector<std::uint8_t>& classes)
{
    MapMetrics metrics;
    metrics.convention = convention;
    const MapConvention rule = convention.value_or(MapConvention());
    metrics.votesPerAtom = rule.vote == MapConvention::Vote::Atom;
    metrics.nucleicAtoms = static_cast<std::int64_t>(nucleicAtoms.size());
    // Each residue's class: given, or its secondary structure's.
    std::vector<std::uint8_t> residueClass = classes;
    if (residueClass.size() != structure.AAs.size()) {
        residueClass.assign(structure.AAs.size(), kNeither);
        for (std::size_t r = 0; r < structure.AAs.size(); ++r) {
            const char ss = structure.AAs[r].ss;
            residueClass[r] = ss == 'H' ? kHelix : ss == 'S' ? kStrand : kNeither;
        }
    }
    const TruthRule truthRule{rule, residueClass, nucleicAtoms};
    if (nucleic.map) {
        const Grid grid(*nucleic.map);
        const std::vector<std::uint8_t> truth = truthOf(grid, Protein(), truthRule);
        ConfusionCounts voxels;
        // No true negatives: a map's background would swamp them.
        for (std::size_t i = 0; i < grid.voxels(); ++i) {
            const bool isTrue = (truth[i] & kNearNucleic) != 0, called = grid.valueAt(i) >= nucleic.level;
            if (isTrue || called)
                voxels.count(isTrue, called);
        }
        metrics.nucleicVoxels = voxels;
    }
    if (!helix.map && !sheet.map)
        return metrics;
    const Classes maps(helix, sheet);
    std::vector<std::uint8_t> helixTruth, sheetTruth;
    if (helix.map) {
        helixTruth = truthOf(*maps.helixGrid, structure, truthRule);
        metrics.helix = measureMap(maps, true, helixTruth, rule);
    }
    if (sheet.map) {
        // Two maps on one grid share its truth.
        sheetTruth = helix.map && maps.sheetGrid->sameAs(*maps.helixGrid) ? helixTruth
                                                                           : truthOf(*maps.sheetGrid, structure, truthRule);
        metrics.strand = measureMap(maps, false, sheetTruth, rule);
    }
    if (convention)
        metrics.averageF1 = averagedF1(metrics, rule.average);

    int withoutVoxel = 0;
    const double voteDistance = convention ? rule.distance : kMapAtomDistance;
    const std::vector<std::uint8_t> predicted =
        voteResidues(maps, structure, helix.map ? helixTruth : sheetTruth, voteDistance, withoutVoxel);
    if (metrics.votesPerAtom) {
        voteAtoms(maps, structure, rule, residueClass, metrics);
    } else {
        const Grid& grid = helix.map ? *maps.helixGrid : *maps.sheetGrid;
        for (std::size_t r = 0; r < structure.AAs.size(); ++r) {
            if (convention) {
                // With a convention named, residues without atoms (or, when
                // it says so, with every atom outside the map) are left out.
                int atoms = 0, outside = 0;
                for (const Atom& atom : structure.AAs[r].atoms)
                    if (heavy(atom)) {
                        ++atoms;
                        outside += !grid.holds(atom.coord);
                    }
                if (atoms == 0) {
                    ++metrics.leftOutNoAtoms;
                    continue;
                }
                if (rule.atomsOutsideLeftOut && outside == atoms) {
                    ++metrics.leftOutOutside;
                    continue;
                }
            }
            const std::uint8_t truth = residueClass[r];
            metrics.helixResidues.count(truth == kHelix, predicted[r] == kHelix);
            metrics.strandResidues.count(truth == kStrand, predicted[r] == kStrand);
            ++metrics.residues;
            metrics.correctResidues += predicted[r] == truth;
            const std::uint8_t given = helix.map ? kHelix : kStrand;
            metrics.correctTwoState += (predicted[r] == given) == (truth == given);
        }
        metrics.withoutVoxel = withoutVoxel;
    }

    for (const TrueElement& element : elements) {
        const bool isHelix = element.kind == ElementKind::Helix;
        const int first = std::max(element.firstIndex, 0);
        const int last = std::min(element.lastIndex, static_cast<int>(predicted.size()) - 1);
        const int length = element.lastIndex - element.firstIndex + 1;
        if (length < (isHelix ? kShortestHelixSegment : kShortestStrandSegment))
            continue;
        int hits = 0;
        for (int r = first; r <= last; ++r)
            hits += predicted[static_cast<std::size_t>(r)] == (isHelix ? kHelix : kStrand);
        SegmentCounts& counts = isHelix ? metrics.helixSegments : metrics.strandSegments;
        ++counts.segments;
        counts.found += 2 * hits >= length;
    }
    return metrics;
}

} // namespace sseval
