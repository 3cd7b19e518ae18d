#include "axes/SheetAxes.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>

#include "map/ShapeSplit.h"

namespace sseval {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Two lines closer than 20 degrees to parallel run side by side.
constexpr double kSideBySide = 0.94;

// A sheet's voxels: positions relative to their weighted centre, and their
// values as weights.
struct SheetVoxels {
    std::vector<Eigen::Vector3d> at;
    std::vector<double> weight;
    std::vector<VoxelIndex> voxel; // the map's voxels, for a whole group (not its pieces)
    Eigen::Vector3d centre = Eigen::Vector3d::Zero();
    double totalWeight = 0.0;
};

// The squared depth of a group's voxels: the squared distance to the
// nearest voxel of no group (at or below the grouping's level), worked out
// on the box around the group with a margin of one voxel, beyond which all
// is taken as outside. Each group has its own box, so that the work follows
// the groups' voxels and not the grid's.
class DepthBox {
public:
    DepthBox(const MRC& map, const VoxelIndex* begin, const VoxelIndex* end, double level) : map_(map)
    {
        if (begin == end)
            return;
        int lo[3] = {map.nx(), map.ny(), map.nz()}, hi[3] = {-1, -1, -1};
        for (const VoxelIndex* i = begin; i != end; ++i) {
            int p[3];
            map.gridPoint(*i, p[0], p[1], p[2]);
            for (int a = 0; a < 3; ++a) {
                lo[a] = std::min(lo[a], p[a]);
                hi[a] = std::max(hi[a], p[a]);
            }
        }
        for (int a = 0; a < 3; ++a) {
            lo_[a] = lo[a] - 1;
            size_[a] = hi[a] - lo[a] + 3;
        }
        std::vector<unsigned char> inside(static_cast<std::size_t>(size_[0]) * size_[1] * size_[2], 0);
        for (const VoxelIndex* i = begin; i != end; ++i) {
            int p[3];
            map.gridPoint(*i, p[0], p[1], p[2]);
            inside[cell(p)] = 1;
        }
        // Voxels of the groups this one touches are inside too: a cut
        // between two groups is no surface.
        for (int z = std::max(0, lo_[2]); z < std::min(map.nz(), lo_[2] + size_[2]); ++z)
            for (int y = std::max(0, lo_[1]); y < std::min(map.ny(), lo_[1] + size_[1]); ++y)
                for (int x = std::max(0, lo_[0]); x < std::min(map.nx(), lo_[0] + size_[0]); ++x) {
                    const int p[3] = {x, y, z};
                    if (static_cast<double>(map.value(x, y, z)) > level)
                        inside[cell(p)] = 1;
                }
        const double spacing[3] = {map.apixX, map.apixY, map.apixZ};
        squaredDistanceToOutside(inside, size_, spacing, squared_);
    }

    float squaredDepth(VoxelIndex i) const
    {
        int p[3];
        map_.gridPoint(i, p[0], p[1], p[2]);
        return squared_.empty() ? 0.0f : squared_[cell(p)];
    }

private:
    std::size_t cell(const int p[3]) const
    {
        return static_cast<std::size_t>(p[0] - lo_[0])
               + static_cast<std::size_t>(size_[0])
                     * (static_cast<std::size_t>(p[1] - lo_[1])
                        + static_cast<std::size_t>(size_[1]) * static_cast<std::size_t>(p[2] - lo_[2]));
    }

    const MRC& map_;
    int lo_[3] = {0, 0, 0};
    int size_[3] = {0, 0, 0};
    std::vector<float> squared_;
};

// How much a stored value says for a strand above the grouping's level (in
// stored units): the log of their ratio for a density, or the difference of
// their log-odds for probabilities, a value of 1 counting as the highest
// below 1 in the group. A level at or below 0 leaves a density's values as
// they stand, less the level.
class Evidence {
public:
    Evidence(const MRC& map, const VoxelIndex* begin, const VoxelIndex* end, double level, bool probabilities)
        : probabilities_(probabilities), level_(level)
    {
        if (!probabilities_)
            return;
        level_ = std::clamp(level_, kLeast, 1.0 - kLeast);
        base_ = logOdds(level_);
        top_ = base_ + 1.0; // all at 1: a mask's plateau, every voxel alike
        const float* stored = map.stored();
        for (const VoxelIndex* i = begin; i != end; ++i) {
            const double p = stored[*i];
            if (p > 0.0 && p < 1.0)
                top_ = std::max(top_, logOdds(p));
        }
    }

    double of(double value) const
    {
        if (probabilities_) {
            const double odds = value >= 1.0 ? top_ : value <= 0.0 ? base_ : std::min(top_, logOdds(value));
            return odds - base_;
        }
        if (level_ > 0.0)
            return value > level_ ? std::log(value / level_) : 0.0;
        return value - level_;
    }

    // How much a voxel's depth in its group counts: its distance to the
    // outside for a density, whose values rise towards the strands anyway;
    // its square for probabilities, whose plateaus say little more than the
    // sheet's shape, in which a strand stands deeper than the grooves.
    double ofDepth(double depth) const { return probabilities_ ? depth * depth : depth; }

private:
    static constexpr double kLeast = 1e-12;
    static double logOdds(double p) { return std::log(p / (1.0 - p)); }

    bool probabilities_;
    double level_;
    double base_ = 0.0, top_ = 0.0;
};

// Whether the grouped voxels' stored values are probabilities: all within 0
// to 1, the greatest at least 0.8, as a probability map's are (a mask's
// plateau of 1 too, whose voxels all weigh alike either way).
bool valuesLookLikeProbabilities(const MRC& map, const VoxelGroups& groups)
{
    const float* stored = map.stored();
    float least = std::numeric_limits<float>::infinity(), greatest = -least;
    for (int g = 0; g < groups.groupCount; ++g)
        for (const VoxelIndex* i = groups.begin(g); i != groups.end(g); ++i) {
            least = std::min(least, stored[*i]);
            greatest = std::max(greatest, stored[*i]);
        }
    return least >= 0.0f && greatest <= 1.0f && greatest >= 0.8f;
}

SheetVoxels sheetVoxels(const MRC& map, const VoxelIndex* begin, const VoxelIndex* end, const DepthBox* depth,
                        const Evidence& evidence)
{
    SheetVoxels sheet;
    const Coordinate origin = map.origin();
    const float* stored = map.stored();
    for (const VoxelIndex* i = begin; i != end; ++i) {
        double w = evidence.of(static_cast<double>(stored[*i]));
        if (depth != nullptr)
            w *= evidence.ofDepth(std::sqrt(static_cast<double>(depth->squaredDepth(*i))));
        if (!(w > 0.0) || !std::isfinite(w))
            continue;
        const Coordinate p = map.position(*i, origin);
        sheet.at.emplace_back(p.x, p.y, p.z);
        sheet.voxel.push_back(*i);
        sheet.weight.push_back(w);
        sheet.centre += w * sheet.at.back();
        sheet.totalWeight += w;
    }
    if (sheet.totalWeight > 0.0)
        sheet.centre /= sheet.totalWeight;
    for (Eigen::Vector3d& p : sheet.at)
        p -= sheet.centre;
    return sheet;
}

// The strength of the periodicity of the values along a direction at a
// spacing: |sum w exp(2 pi i u / spacing)| / sum w over the voxels, u their
// positions along the direction, and its phase.
struct Periodicity {
    double strength = -1.0;
    double phase = 0.0;
    double spacing = 0.0;
    Eigen::Vector3d direction = Eigen::Vector3d::UnitX();
};

// The sampled voxels' weights binned by their position along a direction,
// bins of a tenth of an angstrom from -reach (no sampled voxel lies farther
// than reach from the centre): the sums over a few hundred bins stand for
// those over thousands of voxels (a bin shifts a phase by at most 0.07 rad
// at the spacings looked for). A glance at every direction takes bins twice
// as wide. The positions are kept as floats, one array per axis, so that
// the projection is one vectorised pass.
constexpr double kBin = 0.1;
constexpr double kGlanceBin = 0.2;

struct Sample {
    std::vector<float> x, y, z, w;
    double reach = 0.0;
    Eigen::Vector3d extent = Eigen::Vector3d::Zero(); // the largest |x|, |y|, |z|
    double total = 0.0;
    double bin = kBin;
};

Sample sampleOf(const SheetVoxels& sheet, std::size_t most, double bin = kBin)
{
    Sample sample;
    sample.bin = bin;
    const std::size_t n = sheet.at.size();
    const std::size_t stride = std::max<std::size_t>(1, (n + most - 1) / most);
    for (std::size_t v = 0; v < n; v += stride) {
        sample.x.push_back(static_cast<float>(sheet.at[v].x()));
        sample.y.push_back(static_cast<float>(sheet.at[v].y()));
        sample.z.push_back(static_cast<float>(sheet.at[v].z()));
        sample.w.push_back(static_cast<float>(sheet.weight[v]));
        sample.reach = std::max(sample.reach, sheet.at[v].norm());
        sample.extent = sample.extent.cwiseMax(sheet.at[v].cwiseAbs());
        sample.total += sheet.weight[v];
    }
    sample.reach += 1.0; // float rounding stays inside the bins
    return sample;
}

struct Projection {
    std::vector<float> bins; // every bin zero outside [first, last]
    std::vector<std::int32_t> at;
    std::size_t first = 0, last = 0;
};

std::size_t binCount(const Sample& sample)
{
    return static_cast<std::size_t>(2.0 * sample.reach / sample.bin) + 2;
}

void project(const Sample& sample, const Eigen::Vector3d& direction, Projection& projection)
{
    const std::size_t n = sample.w.size();
    const std::size_t count = binCount(sample);
    projection.bins.assign(count, 0.0f);
    projection.at.resize(n);
    const float dx = static_cast<float>(direction.x() / sample.bin), dy = static_cast<float>(direction.y() / sample.bin),
                dz = static_cast<float>(direction.z() / sample.bin);
    const float shift = static_cast<float>(sample.reach / sample.bin);
    const float top = static_cast<float>(count - 1);
    std::int32_t* __restrict at = projection.at.data();
    const float* __restrict x = sample.x.data();
    const float* __restrict y = sample.y.data();
    const float* __restrict z = sample.z.data();
    for (std::size_t v = 0; v < n; ++v) {
        float b = dx * x[v] + dy * y[v] + dz * z[v] + shift;
        b = b >= 0.0f ? b : 0.0f; // and not a number: the first bin
        b = b > top ? top : b;
        at[v] = static_cast<std::int32_t>(b);
    }
    float* bins = projection.bins.data();
    const float* w = sample.w.data();
    for (std::size_t v = 0; v < n; ++v)
        bins[at[v]] += w[v];
    // The bins used lie within the sample's box projected on the direction
    // (a bin either way for rounding).
    const double half = direction.cwiseAbs().dot(sample.extent) / sample.bin;
    const double centre = sample.reach / sample.bin;
    projection.first = static_cast<std::size_t>(std::clamp(std::floor(centre - half) - 1.0, 0.0, static_cast<double>(count - 1)));
    projection.last = static_cast<std::size_t>(std::clamp(std::ceil(centre + half) + 1.0, 0.0, static_cast<double>(count - 1)));
}

// The phases of the bins' centres at one spacing. The bins lie at the same
// places along every direction (from -reach), so one table serves them all.
struct PhaseTable {
    double spacing = 0.0;
    std::vector<float> cosine, sine;
};

class PhaseTables {
public:
    explicit PhaseTables(const Sample& sample) : count_(binCount(sample)), least_(-sample.reach), bin_(sample.bin) {}

    const PhaseTable& at(double spacing)
    {
        for (const PhaseTable& t : tables_)
            if (std::abs(t.spacing - spacing) < 1e-9)
                return t;
        PhaseTable t;
        t.spacing = spacing;
        t.cosine.resize(count_);
        t.sine.resize(count_);
        // Bin after bin the phase turns by the same angle: a rotation,
        // started afresh every 64 bins so that rounding does not gather.
        const double k = 2.0 * kPi / spacing;
        const std::complex<double> turn = std::polar(1.0, k * bin_);
        std::complex<double> at;
        for (std::size_t b = 0; b < count_; ++b) {
            if (b % 64 == 0)
                at = std::polar(1.0, k * (least_ + (static_cast<double>(b) + 0.5) * bin_));
            else
                at *= turn;
            t.cosine[b] = static_cast<float>(at.real());
            t.sine[b] = static_cast<float>(at.imag());
        }
        tables_.push_back(std::move(t));
        return tables_.back();
    }

private:
    std::size_t count_;
    double least_;
    double bin_;
    std::vector<PhaseTable> tables_;
};

// The periodicity of a projection at a table's spacing, in lanes that
// the compiler keeps in vector registers; its strength alone (the bands
// take their phase from the exact periodicity over every voxel).
Periodicity periodicityOf(const Projection& projection, const PhaseTable& table, double total,
                          const Eigen::Vector3d& direction)
{
    constexpr std::size_t kLanes = 8;
    float re[kLanes] = {}, im[kLanes] = {};
    const std::size_t first = projection.first;
    const std::size_t end = std::min(projection.last + 1, projection.bins.size());
    const float* w = projection.bins.data();
    const float* c = table.cosine.data();
    const float* s = table.sine.data();
    std::size_t b = first;
    for (; b + kLanes <= end; b += kLanes)
        for (std::size_t l = 0; l < kLanes; ++l) {
            re[l] += w[b + l] * c[b + l];
            im[l] += w[b + l] * s[b + l];
        }
    double sumRe = 0.0, sumIm = 0.0;
    for (; b < end; ++b) {
        sumRe += static_cast<double>(w[b]) * c[b];
        sumIm += static_cast<double>(w[b]) * s[b];
    }
    for (std::size_t l = 0; l < kLanes; ++l) {
        sumRe += re[l];
        sumIm += im[l];
    }
    Periodicity p;
    p.strength = total > 0.0 ? std::sqrt(sumRe * sumRe + sumIm * sumIm) / total : 0.0;
    p.spacing = table.spacing;
    p.direction = direction;
    return p;
}

// The same, exactly, over every voxel.
Periodicity exactPeriodicity(const SheetVoxels& sheet, const Eigen::Vector3d& direction, double spacing)
{
    std::complex<double> sum(0.0, 0.0);
    double total = 0.0;
    const double k = 2.0 * kPi / spacing;
    for (std::size_t v = 0; v < sheet.at.size(); ++v) {
        sum += sheet.weight[v] * std::polar(1.0, k * direction.dot(sheet.at[v]));
        total += sheet.weight[v];
    }
    Periodicity p;
    p.strength = total > 0.0 ? std::abs(sum) / total : 0.0;
    p.phase = std::arg(sum);
    p.spacing = spacing;
    p.direction = direction;
    return p;
}

// The normal of a sheet of strands side by side: the direction of its
// voxels' least spread, when that is less than half the next and the next
// is wider than one strand (a standard deviation of more than half the
// shortest spacing). A single strand has none.
std::optional<Eigen::Vector3d> normalOf(const SheetVoxels& sheet, const StrandAxisRule& rule)
{
    if (!(sheet.totalWeight > 0.0))
        return std::nullopt;
    Eigen::Matrix3d spread = Eigen::Matrix3d::Zero();
    for (std::size_t v = 0; v < sheet.at.size(); ++v)
        spread += sheet.weight[v] * sheet.at[v] * sheet.at[v].transpose();
    spread /= sheet.totalWeight;
    const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver(spread);
    const double halfSpacing = 0.5 * rule.shortestSpacing;
    if (solver.info() != Eigen::Success || !solver.eigenvectors().allFinite()
        || !(solver.eigenvalues()(0) < 0.5 * solver.eigenvalues()(1))
        || !(solver.eigenvalues()(1) > halfSpacing * halfSpacing))
        return std::nullopt;
    return Eigen::Vector3d(solver.eigenvectors().col(0));
}

// Directions across the strands lie in the sheet, not along its thickness:
// none within 18 degrees of its normal (the cosine of their angle to it at
// most this).
constexpr double kOutOfSheet = 0.95;

// The scan looks at every direction on this share of its sample first, and
// again, on all of it, at this many of the strongest.
constexpr std::size_t kGlance = 4;
constexpr std::size_t kGlanced = 12;

// The direction across the strands and their spacing: the strongest
// periodicity over a hemisphere of directions, those in the sheet when it
// has a normal, and the rule's spacings, on an even sample of the voxels.
Periodicity scanAcross(const SheetVoxels& sheet, const StrandAxisRule& rule)
{
    const std::optional<Eigen::Vector3d> normal = normalOf(sheet, rule);
    const Sample sample = sampleOf(sheet, std::max<std::size_t>(1, rule.sampledVoxels));
    const Sample glance = sampleOf(sheet, std::max<std::size_t>(1, rule.sampledVoxels / kGlance), kGlanceBin);
    std::vector<double> spacings;
    for (double s = rule.shortestSpacing; s <= rule.longestSpacing + 1e-9; s += rule.spacingStep)
        spacings.push_back(s);
    // Every direction at a glance, on a quarter of the sample; the
    // strongest few again on all of it.
    std::vector<Periodicity> glanced;
    Projection projection;
    PhaseTables glanceTables(glance), tables(sample);
    const int rings = std::max(2, rule.directionRings);
    for (int ring = 0; ring < rings; ++ring) {
        const double cz = static_cast<double>(ring) / (rings - 1);
        const double r = std::sqrt(std::max(0.0, 1.0 - cz * cz));
        const int around = std::max(1, static_cast<int>(std::lround(2.0 * rings * r)));
        for (int j = 0; j < around; ++j) {
            const double phi = 2.0 * kPi * j / around;
            const Eigen::Vector3d direction(r * std::cos(phi), r * std::sin(phi), cz);
            if (normal && std::abs(direction.dot(*normal)) > kOutOfSheet)
                continue;
            project(glance, direction, projection);
            Periodicity strongest;
            for (const double s : spacings) {
                const Periodicity p = periodicityOf(projection, glanceTables.at(s), glance.total, direction);
                if (p.strength > strongest.strength)
                    strongest = p;
            }
            glanced.push_back(strongest);
        }
    }
    const std::size_t kept = std::min<std::size_t>(glanced.size(), kGlanced);
    std::partial_sort(glanced.begin(), glanced.begin() + static_cast<std::ptrdiff_t>(kept), glanced.end(),
                      [](const Periodicity& a, const Periodicity& b) { return a.strength > b.strength; });
    Periodicity best;
    for (std::size_t k = 0; k < kept; ++k) {
        project(sample, glanced[k].direction, projection);
        for (const double s : spacings) {
            const Periodicity p = periodicityOf(projection, tables.at(s), sample.total, glanced[k].direction);
            if (p.strength > best.strength)
                best = p;
        }
    }
    return best;
}

// The scan's best refined by small turns of the direction and steps of the
// spacing, kept when they strengthen the periodicity (a fixed seed keeps
// every run alike), on an even sample of the voxels; then its phase over
// every voxel, for the bands.
Periodicity refineAcross(const SheetVoxels& sheet, const StrandAxisRule& rule, const Periodicity& scanned)
{
    const Sample fine = sampleOf(sheet, std::max<std::size_t>(1, rule.sampledVoxels));
    PhaseTables tables(fine);
    Projection projection;
    Periodicity best;
    const auto tryDirection = [&](const Eigen::Vector3d& direction, const std::vector<double>& tried) {
        project(fine, direction, projection);
        for (const double s : tried) {
            const Periodicity p = periodicityOf(projection, tables.at(s), fine.total, direction);
            if (p.strength > best.strength)
                best = p;
        }
    };
    tryDirection(scanned.direction, {scanned.spacing});
    std::mt19937 turns(1);
    std::normal_distribution<double> turn(0.0, 0.05);
    for (int step = 0; step < rule.refiningTurns; ++step) {
        Eigen::Vector3d direction = best.direction + Eigen::Vector3d(turn(turns), turn(turns), turn(turns));
        direction.normalize();
        std::vector<double> near;
        for (const double s : {best.spacing - 0.05, best.spacing, best.spacing + 0.05})
            if (s >= rule.shortestSpacing - 1e-9 && s <= rule.longestSpacing + 1e-9)
                near.push_back(s);
        tryDirection(direction, near);
    }
    return exactPeriodicity(sheet, best.direction, best.spacing);
}

// A line through a band's voxels: its weighted centre and principal
// direction (relative to the sheet's centre).
struct BandAxis {
    Eigen::Vector3d centre, along;
};

// A listed voxel's index: the voxel itself, or the first of a (voxel,
// weight) pair.
inline std::size_t voxelOf(std::size_t v) { return v; }
inline std::size_t voxelOf(const std::pair<std::size_t, double>& weighted) { return weighted.first; }

// The line through the listed voxels, each of the weight given: their
// weighted centre and principal direction. False, the axis left as it was,
// when the voxels weigh nothing or the direction is no number.
template <typename Voxels, typename WeightOf>
bool fitLine(const SheetVoxels& sheet, const Voxels& voxels, WeightOf weightOf, BandAxis& axis)
{
    Eigen::Vector3d centre = Eigen::Vector3d::Zero();
    double total = 0.0;
    for (const auto& voxel : voxels) {
        const double w = weightOf(voxel);
        centre += w * sheet.at[voxelOf(voxel)];
        total += w;
    }
    if (!(total > 0.0))
        return false;
    centre /= total;
    Eigen::Matrix3d spread = Eigen::Matrix3d::Zero();
    for (const auto& voxel : voxels) {
        const Eigen::Vector3d d = sheet.at[voxelOf(voxel)] - centre;
        spread += weightOf(voxel) * d * d.transpose();
    }
    const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver(spread);
    if (solver.info() != Eigen::Success || !solver.eigenvectors().col(2).allFinite())
        return false;
    axis.centre = centre;
    axis.along = solver.eigenvectors().col(2);
    return true;
}

bool bandAxis(const SheetVoxels& sheet, const std::vector<std::size_t>& band, BandAxis& axis)
{
    return fitLine(sheet, band, [&sheet](std::size_t v) { return sheet.weight[v]; }, axis);
}

// The voxels of a sheet within radius of the segment from a to b: the few a
// strand's fits look at, listed once.
std::vector<std::size_t> voxelsNear(const SheetVoxels& sheet, const Eigen::Vector3d& a, const Eigen::Vector3d& b,
                                    double radius)
{
    std::vector<std::size_t> near;
    const Eigen::Vector3d d = b - a;
    const double length2 = d.squaredNorm();
    const double radius2 = radius * radius;
    for (std::size_t v = 0; v < sheet.at.size(); ++v) {
        const Eigen::Vector3d r = sheet.at[v] - a;
        const double t = length2 > 0.0 ? std::clamp(r.dot(d) / length2, 0.0, 1.0) : 0.0;
        if ((r - t * d).squaredNorm() <= radius2)
            near.push_back(v);
    }
    return near;
}

// A Gaussian of a squared distance, its width's square given: in float,
// which is plenty for weights.
inline double gaussian(double squared, double width2)
{
    return static_cast<double>(std::exp(static_cast<float>(-0.5 * squared / width2)));
}

// The voxels of a sheet beside a line: within reach of its centre along it
// and within radius of it.
std::vector<std::size_t> voxelsBeside(const SheetVoxels& sheet, const BandAxis& axis, double reach, double radius)
{
    std::vector<std::size_t> beside;
    for (const std::size_t v :
         voxelsNear(sheet, axis.centre - reach * axis.along, axis.centre + reach * axis.along, radius)) {
        const Eigen::Vector3d d = sheet.at[v] - axis.centre;
        const double t = d.dot(axis.along);
        if (std::abs(t) <= reach && (d - t * axis.along).squaredNorm() <= radius * radius)
            beside.push_back(v);
    }
    return beside;
}

// How far a fit may move a line or a knot in its rounds, beyond the reach
// of its Gaussian: the voxels it may come to see are listed with this margin.
constexpr double kDrift = 3.0;

// A line drawn onto the ridge of the weights: in each round it is fitted
// again (weighted centre and principal direction) to the voxels beside it,
// each weighted by a Gaussian of its distance from the line. Only voxels
// within reach along it count, when reach is given, and only those allowed,
// when that is given.
void drawOntoRidge(const SheetVoxels& sheet, const StrandAxisRule& rule, BandAxis& axis,
                   std::optional<double> reach = std::nullopt, const std::vector<bool>* allowed = nullptr)
{
    const double sigma = rule.ridgeWidth;
    const double farthest = 9.0 * sigma * sigma;
    // Within reach, only the voxels near the line's first place can count.
    std::vector<std::size_t> among;
    if (reach)
        among = voxelsNear(sheet, axis.centre - (*reach + kDrift) * axis.along,
                           axis.centre + (*reach + kDrift) * axis.along, 3.0 * sigma + kDrift);
    else {
        among.resize(sheet.at.size());
        for (std::size_t v = 0; v < among.size(); ++v)
            among[v] = v;
    }
    if (allowed)
        among.erase(std::remove_if(among.begin(), among.end(), [&](std::size_t v) { return !(*allowed)[v]; }),
                    among.end());
    std::vector<std::pair<std::size_t, double>> beside;
    for (int round = 0; round < rule.ridgeRounds; ++round) {
        beside.clear();
        for (const std::size_t v : among) {
            const Eigen::Vector3d d = sheet.at[v] - axis.centre;
            const double t = d.dot(axis.along);
            if (reach && std::abs(t) > *reach)
                continue;
            const double r2 = (d - t * axis.along).squaredNorm();
            if (r2 > farthest)
                continue;
            beside.emplace_back(v, sheet.weight[v] * gaussian(r2, sigma * sigma));
        }
        if (!fitLine(sheet, beside, [](const std::pair<std::size_t, double>& weighted) { return weighted.second; },
                     axis))
            return;
    }
}

// The curve of a strand from t = first to t = last along its line: knots
// the rule's step apart, each moved across the curve, round after round, to
// the ridge-weighted centre of the voxels within the rule's window along it.
std::vector<Eigen::Vector3d> curveAlong(const SheetVoxels& sheet, const StrandAxisRule& rule, const BandAxis& axis,
                                        double first, double last)
{
    const int pieces = std::max(1, static_cast<int>(std::lround((last - first) / rule.curveStep)));
    std::vector<Eigen::Vector3d> knots;
    for (int k = 0; k <= pieces; ++k)
        knots.push_back(axis.centre + (first + (last - first) * k / pieces) * axis.along);
    const double sigma = rule.ridgeWidth;
    const double farthest = 9.0 * sigma * sigma;
    const double seen = std::hypot(rule.curveWindow, 3.0 * sigma) + kDrift;
    // The voxels near the line in slices 1 angstrom thick across it: a knot
    // sees only those within its window and the Gaussian's reach, no
    // farther along the line than that from it.
    const std::vector<std::size_t> near = voxelsNear(sheet, knots.front(), knots.back(), seen);
    const double reach = std::hypot(rule.curveWindow, 3.0 * sigma);
    const double low = std::min(first, last) - seen;
    const std::size_t slices =
        static_cast<std::size_t>(std::max(0.0, std::ceil(std::abs(last - first) + 2.0 * seen))) + 1;
    std::vector<std::size_t> sliceStart(slices + 1, 0), among(near.size());
    std::vector<std::size_t> sliceOf(near.size());
    for (std::size_t k = 0; k < near.size(); ++k) {
        const double t = (sheet.at[near[k]] - axis.centre).dot(axis.along) - low;
        sliceOf[k] = static_cast<std::size_t>(std::clamp(t, 0.0, static_cast<double>(slices - 1)));
        ++sliceStart[sliceOf[k] + 1];
    }
    for (std::size_t c = 0; c < slices; ++c)
        sliceStart[c + 1] += sliceStart[c];
    {
        std::vector<std::size_t> next(sliceStart.begin(), sliceStart.end() - 1);
        for (std::size_t k = 0; k < near.size(); ++k)
            among[next[sliceOf[k]]++] = near[k];
    }
    for (int round = 0; round < rule.curveRounds; ++round) {
        std::vector<Eigen::Vector3d> moved = knots;
        for (std::size_t k = 0; k < knots.size(); ++k) {
            const Eigen::Vector3d tangent =
                (knots[std::min(k + 1, knots.size() - 1)] - knots[k == 0 ? 0 : k - 1]).normalized();
            const double at = (knots[k] - axis.centre).dot(axis.along) - low;
            const bool placed = std::isfinite(at);
            const double from = placed ? std::clamp(std::floor(at - reach), 0.0, static_cast<double>(slices)) : 0.0;
            const double to =
                placed ? std::clamp(std::floor(at + reach) + 1.0, 0.0, static_cast<double>(slices)) : slices;
            Eigen::Vector3d shift = Eigen::Vector3d::Zero();
            double total = 0.0;
            const std::size_t end = sliceStart[static_cast<std::size_t>(to)];
            for (std::size_t i = sliceStart[static_cast<std::size_t>(from)]; i < end; ++i) {
                const std::size_t v = among[i];
                const Eigen::Vector3d d = sheet.at[v] - knots[k];
                const double t = d.dot(tangent);
                if (std::abs(t) > rule.curveWindow)
                    continue;
                const Eigen::Vector3d across = d - t * tangent;
                const double r2 = across.squaredNorm();
                if (r2 > farthest)
                    continue;
                const double w = sheet.weight[v] * gaussian(r2, sigma * sigma);
                shift += w * across;
                total += w;
            }
            if (total > 0.0 && shift.allFinite())
                moved[k] = knots[k] + shift / total;
        }
        knots = std::move(moved);
    }
    return knots;
}

// Half the middle of the spacings looked for: the reach of a strand's
// voxels across it.
double halfSpacing(const StrandAxisRule& rule)
{
    return 0.25 * (rule.shortestSpacing + rule.longestSpacing);
}

// Whether a line runs on one of those found: side by side with it, its
// centre within the rule's same-strand distance of it.
bool onAStrandFound(const BandAxis& axis, const std::vector<BandAxis>& found, const StrandAxisRule& rule)
{
    return std::any_of(found.begin(), found.end(), [&](const BandAxis& other) {
        const Eigen::Vector3d d = axis.centre - other.centre;
        return (d - d.dot(other.along) * other.along).norm() < rule.sameStrand
               && std::abs(other.along.dot(axis.along)) > kSideBySide;
    });
}

// The strand of the voxels listed, along the given line: from the rule's
// end share of them to the other, as a curve on the ridge of the weights,
// or as the straight line between its ends.
bool bandLine(const SheetVoxels& sheet, const std::vector<std::size_t>& band, const StrandAxisRule& rule,
              const BandAxis& axis, StrandLine& line, bool curved = true)
{
    if (band.empty())
        return false;
    Eigen::Vector3d along = axis.along;
    // One way along, so that two runs give the same ends.
    if (along.x() < 0.0 || (along.x() == 0.0 && (along.y() < 0.0 || (along.y() == 0.0 && along.z() < 0.0))))
        along = -along;
    std::vector<double> t;
    t.reserve(band.size());
    for (const std::size_t v : band)
        t.push_back(along.dot(sheet.at[v] - axis.centre));
    std::sort(t.begin(), t.end());
    const std::size_t cut = static_cast<std::size_t>(rule.endShare * static_cast<double>(t.size()));
    const double first = t[cut];
    const double last = t[t.size() - 1 - cut];
    if (last - first < rule.shortestStrand)
        return false;
    line.points.clear();
    const std::vector<Eigen::Vector3d> knots =
        curved ? curveAlong(sheet, rule, BandAxis{axis.centre, along}, first, last)
               : std::vector<Eigen::Vector3d>{axis.centre + first * along, axis.centre + last * along};
    for (const Eigen::Vector3d& knot : knots) {
        const Eigen::Vector3d at = sheet.centre + knot;
        line.points.emplace_back(at.x(), at.y(), at.z());
    }
    line.from = line.points.front();
    line.to = line.points.back();
    return true;
}

// The strands of one sheet, across whose strands the periodicity runs,
// added to lines.
void strandsOfSheet(const SheetVoxels& sheet, const Periodicity& across, const StrandAxisRule& rule,
                    double voxelVolume, std::vector<StrandLine>& lines)
{
    // Weights that overflow their sums (values near the float range) give
    // no periodicity to cut the sheet by: it has no strands.
    if (!(across.spacing > 0.0) || !std::isfinite(across.phase) || !across.direction.allFinite())
        return;
    // Bands one spacing wide centred on the peaks: u = (phase / 2 pi + k) spacing.
    double least = 0.0, greatest = 0.0;
    std::vector<double> u(sheet.at.size());
    for (std::size_t v = 0; v < sheet.at.size(); ++v) {
        u[v] = across.direction.dot(sheet.at[v]);
        least = std::min(least, u[v]);
        greatest = std::max(greatest, u[v]);
    }
    const double offset = across.phase / (2.0 * kPi) * across.spacing;
    const long firstBand = static_cast<long>(std::floor((least - offset) / across.spacing)) - 1;
    const long lastBand = static_cast<long>(std::ceil((greatest - offset) / across.spacing)) + 1;
    std::vector<std::vector<std::size_t>> bands(static_cast<std::size_t>(lastBand - firstBand + 1));
    for (std::size_t v = 0; v < sheet.at.size(); ++v) {
        const long k = std::lround((u[v] - offset) / across.spacing);
        if (k >= firstBand && k <= lastBand)
            bands[static_cast<std::size_t>(k - firstBand)].push_back(v);
    }
    // Each voxel to the nearest line, each line fitted again to its own.
    for (int round = 0; round < rule.refinements; ++round) {
        std::vector<BandAxis> axes;
        for (const std::vector<std::size_t>& band : bands) {
            BandAxis axis;
            if (static_cast<double>(band.size()) * voxelVolume >= rule.leastStrandVolume
                && bandAxis(sheet, band, axis))
                axes.push_back(axis);
        }
        if (axes.empty())
            break;
        std::vector<std::vector<std::size_t>> nearest(axes.size());
        for (std::size_t v = 0; v < sheet.at.size(); ++v) {
            std::size_t best = 0;
            double bestDistance = 0.0;
            for (std::size_t a = 0; a < axes.size(); ++a) {
                const Eigen::Vector3d d = sheet.at[v] - axes[a].centre;
                const double distance = (d - d.dot(axes[a].along) * axes[a].along).squaredNorm();
                if (a == 0 || distance < bestDistance) {
                    best = a;
                    bestDistance = distance;
                }
            }
            nearest[best].push_back(v);
        }
        bands = std::move(nearest);
    }
    // Each band's line onto its ridge; the voxels within half a spacing of
    // it are its strand's. Lines that ran onto the same ridge are one.
    const double half = 0.5 * across.spacing;
    std::vector<BandAxis> found;
    for (const std::vector<std::size_t>& band : bands) {
        if (static_cast<double>(band.size()) * voxelVolume < rule.leastStrandVolume)
            continue;
        BandAxis axis;
        if (!bandAxis(sheet, band, axis))
            continue;
        drawOntoRidge(sheet, rule, axis);
        if (onAStrandFound(axis, found, rule))
            continue;
        found.push_back(axis);
        std::vector<std::size_t> strand;
        for (std::size_t v = 0; v < sheet.at.size(); ++v) {
            const Eigen::Vector3d d = sheet.at[v] - axis.centre;
            if ((d - d.dot(axis.along) * axis.along).squaredNorm() <= half * half)
                strand.push_back(v);
        }
        // Straight for now: the group's ridges give each its curve.
        StrandLine line;
        if (bandLine(sheet, strand, rule, axis, line, false))
            lines.push_back(std::move(line));
    }
}

// The voxels of a sheet as count pieces, each a sheet of its own: one
// direction across the strands holds for a small part of a large, curved
// or fused sheet, not for all of it. The pieces are clusters of the
// positions (k-means from evenly spread seeds, a fixed number of rounds).
std::vector<SheetVoxels> piecesOf(const SheetVoxels& sheet, std::size_t count)
{
    const std::size_t n = sheet.at.size();
    if (count <= 1 || n < count)
        return {sheet};
    // Seeds spread out: each next the voxel farthest from those taken.
    std::vector<Eigen::Vector3d> seeds = {sheet.at[0]};
    std::vector<double> nearest(n, std::numeric_limits<double>::infinity());
    while (seeds.size() < count) {
        std::size_t farthest = 0;
        for (std::size_t v = 0; v < n; ++v) {
            nearest[v] = std::min(nearest[v], (sheet.at[v] - seeds.back()).squaredNorm());
            if (nearest[v] > nearest[farthest])
                farthest = v;
        }
        seeds.push_back(sheet.at[farthest]);
    }
    std::vector<std::size_t> piece(n, 0);
    for (int round = 0; round < 10; ++round) {
        std::vector<Eigen::Vector3d> sum(count, Eigen::Vector3d::Zero());
        std::vector<double> members(count, 0.0);
        for (std::size_t v = 0; v < n; ++v) {
            std::size_t best = 0;
            for (std::size_t c = 1; c < count; ++c)
                if ((sheet.at[v] - seeds[c]).squaredNorm() < (sheet.at[v] - seeds[best]).squaredNorm())
                    best = c;
            piece[v] = best;
            sum[best] += sheet.at[v];
            members[best] += 1.0;
        }
        for (std::size_t c = 0; c < count; ++c)
            if (members[c] > 0.0)
                seeds[c] = sum[c] / members[c];
    }
    std::vector<SheetVoxels> pieces(count);
    for (std::size_t v = 0; v < n; ++v) {
        SheetVoxels& p = pieces[piece[v]];
        p.at.push_back(sheet.at[v]);
        p.weight.push_back(sheet.weight[v]);
    }
    for (SheetVoxels& p : pieces) {
        for (std::size_t v = 0; v < p.at.size(); ++v) {
            p.centre += p.weight[v] * p.at[v];
            p.totalWeight += p.weight[v];
        }
        if (p.totalWeight > 0.0)
            p.centre /= p.totalWeight;
        for (Eigen::Vector3d& at : p.at)
            at -= p.centre;
        p.centre += sheet.centre;
    }
    return pieces;
}

// The strands of a piece, whose scan across the strands is given: of the
// whole, or, where its two halves show the strands' periodicity more
// strongly than the whole by the rule's gain (each scanned alike), of each
// half, cut again as far as that holds.
void strandsOfPiece(const SheetVoxels& piece, const Periodicity& whole, const StrandAxisRule& rule,
                    double voxelVolume, std::vector<StrandLine>& lines)
{
    const double volume = static_cast<double>(piece.at.size()) * voxelVolume;
    if (volume >= 2.0 * rule.leastSplitHalf && rule.splitGain > 0.0) {
        const std::vector<SheetVoxels> halves = piecesOf(piece, 2);
        const bool bigEnough = halves.size() == 2 && std::all_of(halves.begin(), halves.end(), [&](const SheetVoxels& h) {
                                   return static_cast<double>(h.at.size()) * voxelVolume >= rule.leastSplitHalf;
                               });
        if (bigEnough) {
            const Periodicity scanned[2] = {scanAcross(halves[0], rule), scanAcross(halves[1], rule)};
            const double total = halves[0].totalWeight + halves[1].totalWeight;
            const double strength =
                scanned[0].strength * halves[0].totalWeight + scanned[1].strength * halves[1].totalWeight;
            if (total > 0.0 && strength / total > rule.splitGain * whole.strength) {
                for (int h = 0; h < 2; ++h)
                    strandsOfPiece(halves[h], scanned[h], rule, voxelVolume, lines);
                return;
            }
        }
    }
    strandsOfSheet(piece, refineAcross(piece, rule, whole), rule, voxelVolume, lines);
}

// A strand's curve relative to a sheet's centre.
using Curve = std::vector<Eigen::Vector3d>;

Curve curveOf(const StrandLine& line, const Eigen::Vector3d& centre)
{
    Curve curve;
    for (const Coordinate& c : line.points)
        curve.push_back(Eigen::Vector3d(c.x, c.y, c.z) - centre);
    if (curve.size() == 1)
        curve.push_back(curve.front());
    return curve;
}

// The distance of a point from a curve.
double distanceFrom(const Eigen::Vector3d& p, const Curve& curve)
{
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t k = 0; k + 1 < curve.size(); ++k) {
        const Eigen::Vector3d d = curve[k + 1] - curve[k];
        const double length2 = d.squaredNorm();
        const double t = length2 > 0.0 ? std::clamp((p - curve[k]).dot(d) / length2, 0.0, 1.0) : 0.0;
        best = std::min(best, (p - curve[k] - t * d).squaredNorm());
    }
    return std::sqrt(best);
}

// A ball that holds a curve: no point nearer the curve than the ball's
// surface is nearer than that.
struct Ball {
    Eigen::Vector3d centre = Eigen::Vector3d::Zero();
    double radius = 0.0;
};

Ball ballAround(const Curve& curve)
{
    Ball ball;
    for (const Eigen::Vector3d& p : curve)
        ball.centre += p;
    ball.centre /= static_cast<double>(std::max<std::size_t>(1, curve.size()));
    for (const Eigen::Vector3d& p : curve)
        ball.radius = std::max(ball.radius, (p - ball.centre).norm());
    return ball;
}

double lengthOf(const Curve& curve)
{
    double length = 0.0;
    for (std::size_t k = 0; k + 1 < curve.size(); ++k)
        length += (curve[k + 1] - curve[k]).norm();
    return length;
}

// The strands found in a group's pieces drawn again onto the ridges of the
// whole group: a strand that a cut between pieces ran along gave a line in
// each, on either side of it, and both run onto it now. Lines that then
// run side by side within the rule's same-strand distance are one.
void drawOntoGroup(const SheetVoxels& group, const StrandAxisRule& rule, std::vector<StrandLine>& lines,
                   std::size_t firstLine)
{
    std::vector<StrandLine> drawn;
    std::vector<BandAxis> found;
    const double half = halfSpacing(rule);
    for (std::size_t k = firstLine; k < lines.size(); ++k) {
        const Curve curve = curveOf(lines[k], group.centre);
        BandAxis axis{Eigen::Vector3d::Zero(), (curve.back() - curve.front()).normalized()};
        for (const Eigen::Vector3d& p : curve)
            axis.centre += p;
        axis.centre /= static_cast<double>(curve.size());
        if (!axis.along.allFinite() || !axis.centre.allFinite())
            continue;
        const double reach = 0.5 * (curve.back() - curve.front()).norm() + half;
        drawOntoRidge(group, rule, axis, reach);
        if (onAStrandFound(axis, found, rule))
            continue;
        const std::vector<std::size_t> strand = voxelsBeside(group, axis, reach, half);
        StrandLine line;
        if (!bandLine(group, strand, rule, axis, line))
            continue;
        found.push_back(axis);
        drawn.push_back(std::move(line));
    }
    lines.resize(firstLine);
    for (StrandLine& line : drawn)
        lines.push_back(std::move(line));
}

// Strands the bands missed: the group's voxels that weigh at least its
// median and lie farther than the rule's gap distance from every strand
// found, in pieces of touching voxels. Each piece of a strand's volume or
// more gives a line along its principal direction, drawn onto the ridge of
// the group and followed as a curve; it is one more strand unless half its
// curve or more comes nearer another strand than the rule's closest.
void fillGaps(const MRC& map, const SheetVoxels& group, const StrandAxisRule& rule, double voxelVolume,
              std::vector<StrandLine>& lines, std::size_t firstLine)
{
    const std::size_t n = group.at.size();
    if (n == 0 || group.voxel.size() != n)
        return;
    std::vector<Curve> curves;
    std::vector<Ball> balls;
    for (std::size_t k = firstLine; k < lines.size(); ++k) {
        curves.push_back(curveOf(lines[k], group.centre));
        balls.push_back(ballAround(curves.back()));
    }
    // The distance from p to the nearest strand, or within when none is
    // nearer than that: only nearness matters.
    const auto distanceToStrands = [&](const Eigen::Vector3d& p, double within) {
        double nearest = within;
        for (std::size_t c = 0; c < curves.size(); ++c) {
            if ((p - balls[c].centre).norm() - balls[c].radius >= nearest)
                continue;
            nearest = std::min(nearest, distanceFrom(p, curves[c]));
        }
        return nearest;
    };
    std::vector<double> weights = group.weight;
    std::nth_element(weights.begin(), weights.begin() + static_cast<std::ptrdiff_t>(n / 2), weights.end());
    const double heavy = weights[n / 2];
    // The uncovered voxels, by their map index; then their pieces of
    // touching voxels (sharing a face, an edge or a corner).
    // The strand sought is drawn onto its ridge from the voxels at least
    // half a spacing from every strand found, so that it runs onto none.
    const double half = halfSpacing(rule);
    constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
    // (map index, voxel) of the uncovered voxels, in map order.
    std::vector<std::pair<VoxelIndex, std::size_t>> uncovered;
    std::vector<bool> clear(n, false);
    for (std::size_t v = 0; v < n; ++v) {
        const double distance = distanceToStrands(group.at[v], std::max(half, rule.gapDistance) + 1.0);
        clear[v] = distance >= half;
        if (group.weight[v] >= heavy && distance > rule.gapDistance)
            uncovered.emplace_back(group.voxel[v], v);
    }
    std::sort(uncovered.begin(), uncovered.end());
    // Their pieces, by union-find over their places in that list.
    std::vector<std::size_t> root(uncovered.size());
    for (std::size_t u = 0; u < root.size(); ++u)
        root[u] = u;
    const auto find = [&](std::size_t u) {
        while (root[u] != u)
            u = root[u] = root[root[u]];
        return u;
    };
    for (std::size_t u = 0; u < uncovered.size(); ++u) {
        int x = 0, y = 0, z = 0;
        map.gridPoint(uncovered[u].first, x, y, z);
        for (int dz = -1; dz <= 1; ++dz)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy, nz = z + dz;
                    if ((dx == 0 && dy == 0 && dz == 0) || nx < 0 || ny < 0 || nz < 0 || nx >= map.nx()
                        || ny >= map.ny() || nz >= map.nz())
                        continue;
                    const VoxelIndex neighbour = static_cast<VoxelIndex>(map.index(nx, ny, nz));
                    const auto other = std::lower_bound(uncovered.begin(), uncovered.end(),
                                                        std::make_pair(neighbour, std::size_t{0}));
                    if (other != uncovered.end() && other->first == neighbour)
                        root[find(u)] = find(static_cast<std::size_t>(other - uncovered.begin()));
                }
    }
    // Each piece's voxels in order, the pieces in the order of their first.
    std::vector<std::vector<std::size_t>> pieces;
    std::vector<std::size_t> pieceOf(uncovered.size(), kNone);
    for (std::size_t u = 0; u < uncovered.size(); ++u) {
        const std::size_t r = find(u);
        if (pieceOf[r] == kNone) {
            pieceOf[r] = pieces.size();
            pieces.emplace_back();
        }
        pieces[pieceOf[r]].push_back(uncovered[u].second);
    }
    for (std::vector<std::size_t>& piece : pieces) {
        if (static_cast<double>(piece.size()) * voxelVolume < rule.leastStrandVolume)
            continue;
        std::sort(piece.begin(), piece.end());
        BandAxis axis;
        if (!bandAxis(group, piece, axis))
            continue;
        double least = 0.0, greatest = 0.0;
        for (const std::size_t v : piece) {
            const double t = (group.at[v] - axis.centre).dot(axis.along);
            least = std::min(least, t);
            greatest = std::max(greatest, t);
        }
        const double reach = 0.5 * (greatest - least) + half;
        axis.centre += 0.5 * (least + greatest) * axis.along;
        drawOntoRidge(group, rule, axis, reach, &clear);
        const std::vector<std::size_t> strand = voxelsBeside(group, axis, reach, half);
        StrandLine line;
        if (!bandLine(group, strand, rule, axis, line))
            continue;
        const Curve curve = curveOf(line, group.centre);
        const auto near = std::count_if(curve.begin(), curve.end(), [&](const Eigen::Vector3d& p) {
            return distanceToStrands(p, rule.closestStrands) < rule.closestStrands;
        });
        if (2 * near > static_cast<long>(curve.size()))
            continue;
        curves.push_back(curve);
        balls.push_back(ballAround(curve));
        lines.push_back(std::move(line));
    }
}

// The lines less those that run along a longer one: side by side (closer
// than 20 degrees to parallel end to end) and on average within the rule's
// same-strand distance of it. Groups cut apart along a strand give a line
// on each side of the cut.
std::vector<StrandLine> withoutDuplicates(std::vector<StrandLine> lines, const StrandAxisRule& rule)
{
    const Eigen::Vector3d origin = Eigen::Vector3d::Zero();
    std::vector<Curve> curves;
    std::vector<Ball> balls;
    std::vector<double> lengths;
    for (const StrandLine& line : lines) {
        curves.push_back(curveOf(line, origin));
        balls.push_back(ballAround(curves.back()));
        lengths.push_back(lengthOf(curves.back()));
    }
    std::vector<std::size_t> order(lines.size());
    for (std::size_t k = 0; k < order.size(); ++k)
        order[k] = k;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return lengths[a] > lengths[b]; });
    std::vector<bool> kept(lines.size(), false);
    std::vector<std::size_t> keptOrder;
    for (const std::size_t k : order) {
        const Eigen::Vector3d along = (curves[k].back() - curves[k].front()).normalized();
        const bool duplicate = std::any_of(keptOrder.begin(), keptOrder.end(), [&](std::size_t other) {
            if ((balls[k].centre - balls[other].centre).norm() > balls[k].radius + balls[other].radius + rule.sameStrand)
                return false;
            const Eigen::Vector3d otherAlong = (curves[other].back() - curves[other].front()).normalized();
            if (!(std::abs(along.dot(otherAlong)) > kSideBySide))
                return false;
            double sum = 0.0;
            for (const Eigen::Vector3d& p : curves[k]) {
                sum += distanceFrom(p, curves[other]);
            }
            return sum / static_cast<double>(curves[k].size()) < rule.sameStrand;
        });
        if (!duplicate) {
            kept[k] = true;
            keptOrder.push_back(k);
        }
    }
    std::vector<StrandLine> out;
    for (std::size_t k = 0; k < lines.size(); ++k)
        if (kept[k])
            out.push_back(std::move(lines[k]));
    return out;
}

} // namespace

std::vector<StrandLine> strandLines(const MRC& map, const VoxelGroups& groups, const StrandAxisRule& rule)
{
    std::vector<StrandLine> lines;
    const double voxelVolume = static_cast<double>(map.apixX) * map.apixY * map.apixZ;
    if (!(voxelVolume > 0.0) || !std::isfinite(voxelVolume))
        return lines;
    const double storedLevel = groups.densityThreshold * static_cast<double>(map.valueScale());
    const bool probabilities = rule.probabilities || valuesLookLikeProbabilities(map, groups);
    for (int g = 0; g < groups.groupCount; ++g) {
        std::optional<DepthBox> depth;
        if (rule.weighByDepth)
            depth.emplace(map, groups.begin(g), groups.end(g), groups.densityThreshold);
        const Evidence evidence(map, groups.begin(g), groups.end(g), storedLevel, probabilities);
        const SheetVoxels sheet = sheetVoxels(map, groups.begin(g), groups.end(g), depth ? &*depth : nullptr, evidence);
        const double volume = static_cast<double>(sheet.at.size()) * voxelVolume;
        if (volume < rule.leastSheetVolume || volume > rule.largestSheetVolume)
            continue;
        const bool withinReach = std::all_of(sheet.at.begin(), sheet.at.end(), [&rule](const Eigen::Vector3d& p) {
            return p.allFinite() && p.cwiseAbs().maxCoeff() <= rule.largestSheetReach;
        });
        if (!withinReach || !std::isfinite(sheet.totalWeight))
            continue;
        const std::size_t firstLine = lines.size();
        const std::size_t count = static_cast<std::size_t>(std::ceil(volume / rule.largestPiece));
        for (const SheetVoxels& piece : piecesOf(sheet, count))
            if (static_cast<double>(piece.at.size()) * voxelVolume >= rule.leastSheetVolume)
                strandsOfPiece(piece, scanAcross(piece, rule), rule, voxelVolume, lines);
        drawOntoGroup(sheet, rule, lines, firstLine);
        fillGaps(map, sheet, rule, voxelVolume, lines, firstLine);
    }
    return withoutDuplicates(std::move(lines), rule);
}

} // namespace sseval
