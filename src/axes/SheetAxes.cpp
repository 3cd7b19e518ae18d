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

// A sheet's voxels: positions relative to their weighted centre, and their
// values as weights.
struct SheetVoxels {
    std::vector<Eigen::Vector3d> at;
    std::vector<double> weight;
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

SheetVoxels sheetVoxels(const MRC& map, const VoxelIndex* begin, const VoxelIndex* end, const DepthBox* depth)
{
    SheetVoxels sheet;
    const Coordinate origin = map.origin();
    for (const VoxelIndex* i = begin; i != end; ++i) {
        double w = std::max(0.0, static_cast<double>(map.value(*i)));
        if (depth != nullptr)
            w *= std::sqrt(static_cast<double>(depth->squaredDepth(*i)));
        if (!(w > 0.0) || !std::isfinite(w))
            continue;
        const Coordinate p = map.position(*i, origin);
        sheet.at.emplace_back(p.x, p.y, p.z);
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
// bins of kBin angstrom from -reach (no sampled voxel lies farther than reach
// from the centre): the sums over a few hundred bins stand for those over
// thousands of voxels (a bin shifts a phase by at most 0.07 rad at the
// spacings looked for). The positions are kept as floats, one array per
// axis, so that the projection is one vectorised pass.
constexpr double kBin = 0.1;

struct Sample {
    std::vector<float> x, y, z, w;
    double reach = 0.0;
    double total = 0.0;
};

Sample sampleOf(const SheetVoxels& sheet, std::size_t most)
{
    Sample sample;
    const std::size_t n = sheet.at.size();
    const std::size_t stride = std::max<std::size_t>(1, (n + most - 1) / most);
    for (std::size_t v = 0; v < n; v += stride) {
        sample.x.push_back(static_cast<float>(sheet.at[v].x()));
        sample.y.push_back(static_cast<float>(sheet.at[v].y()));
        sample.z.push_back(static_cast<float>(sheet.at[v].z()));
        sample.w.push_back(static_cast<float>(sheet.weight[v]));
        sample.reach = std::max(sample.reach, sheet.at[v].norm());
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
    return static_cast<std::size_t>(2.0 * sample.reach / kBin) + 2;
}

void project(const Sample& sample, const Eigen::Vector3d& direction, Projection& projection)
{
    const std::size_t n = sample.w.size();
    const std::size_t count = binCount(sample);
    if (projection.bins.size() != count)
        projection.bins.assign(count, 0.0f);
    else
        std::fill(projection.bins.begin() + static_cast<std::ptrdiff_t>(projection.first),
                  projection.bins.begin() + static_cast<std::ptrdiff_t>(projection.last) + 1, 0.0f);
    projection.at.resize(n);
    const float dx = static_cast<float>(direction.x() / kBin), dy = static_cast<float>(direction.y() / kBin),
                dz = static_cast<float>(direction.z() / kBin);
    const float shift = static_cast<float>(sample.reach / kBin);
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
    std::int32_t first = static_cast<std::int32_t>(count), last = 0;
    float* bins = projection.bins.data();
    const float* w = sample.w.data();
    for (std::size_t v = 0; v < n; ++v) {
        bins[at[v]] += w[v];
        first = at[v] < first ? at[v] : first;
        last = at[v] > last ? at[v] : last;
    }
    projection.first = n > 0 ? static_cast<std::size_t>(first) : 0;
    projection.last = n > 0 ? static_cast<std::size_t>(last) : 0;
}

// The phases of the bins' centres at one spacing. The bins lie at the same
// places along every direction (from -reach), so one table serves them all.
struct PhaseTable {
    double spacing = 0.0;
    std::vector<float> cosine, sine;
};

class PhaseTables {
public:
    explicit PhaseTables(const Sample& sample) : count_(binCount(sample)), least_(-sample.reach) {}

    const PhaseTable& at(double spacing)
    {
        for (const PhaseTable& t : tables_)
            if (std::abs(t.spacing - spacing) < 1e-9)
                return t;
        PhaseTable t;
        t.spacing = spacing;
        t.cosine.resize(count_);
        t.sine.resize(count_);
        const double k = 2.0 * kPi / spacing;
        for (std::size_t b = 0; b < count_; ++b) {
            const double phase = k * (least_ + (static_cast<double>(b) + 0.5) * kBin);
            t.cosine[b] = static_cast<float>(std::cos(phase));
            t.sine[b] = static_cast<float>(std::sin(phase));
        }
        tables_.push_back(std::move(t));
        return tables_.back();
    }

private:
    std::size_t count_;
    double least_;
    std::vector<PhaseTable> tables_;
};

// The periodicity of a projection at a table's spacing, in lanes that
// the compiler keeps in vector registers.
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
    p.strength = total > 0.0 ? std::hypot(sumRe, sumIm) / total : 0.0;
    p.phase = std::atan2(sumIm, sumRe);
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

// The direction across the strands and their spacing: the strongest
// periodicity over a hemisphere of directions and the rule's spacings, then
// refined by small turns around it, on an even sample of the voxels.
Periodicity acrossStrands(const SheetVoxels& sheet, const StrandAxisRule& rule)
{
    // The scan tells the best direction from half the refining sample.
    const Sample coarse = sampleOf(sheet, std::max<std::size_t>(1, rule.sampledVoxels / 2));
    const Sample fine = sampleOf(sheet, rule.sampledVoxels);
    std::vector<double> spacings;
    for (double s = rule.shortestSpacing; s <= rule.longestSpacing + 1e-9; s += rule.spacingStep)
        spacings.push_back(s);

    Periodicity best;
    Projection projection;
    PhaseTables coarseTables(coarse), fineTables(fine);
    const auto tryDirection = [&](const Sample& sample, PhaseTables& tables, const Eigen::Vector3d& direction,
                                  const std::vector<double>& tried) {
        project(sample, direction, projection);
        for (const double s : tried) {
            const Periodicity p = periodicityOf(projection, tables.at(s), sample.total, direction);
            if (p.strength > best.strength)
                best = p;
        }
    };
    const int rings = std::max(2, rule.directionRings);
    for (int ring = 0; ring < rings; ++ring) {
        const double cz = static_cast<double>(ring) / (rings - 1);
        const double r = std::sqrt(std::max(0.0, 1.0 - cz * cz));
        const int around = std::max(1, static_cast<int>(std::lround(2.0 * rings * r)));
        for (int j = 0; j < around; ++j) {
            const double phi = 2.0 * kPi * j / around;
            tryDirection(coarse, coarseTables, Eigen::Vector3d(r * std::cos(phi), r * std::sin(phi), cz), spacings);
        }
    }
    // Small turns of the direction and steps of the spacing, kept when they
    // strengthen the periodicity; a fixed seed keeps every run alike.
    projection = Projection();
    best.strength = -1.0;
    tryDirection(fine, fineTables, best.direction, {best.spacing});
    std::mt19937 turns(1);
    std::normal_distribution<double> turn(0.0, 0.05);
    for (int step = 0; step < rule.refiningTurns; ++step) {
        Eigen::Vector3d direction = best.direction + Eigen::Vector3d(turn(turns), turn(turns), turn(turns));
        direction.normalize();
        std::vector<double> near;
        for (const double s : {best.spacing - 0.05, best.spacing, best.spacing + 0.05})
            if (s >= rule.shortestSpacing - 1e-9 && s <= rule.longestSpacing + 1e-9)
                near.push_back(s);
        tryDirection(fine, fineTables, direction, near);
    }
    // The phase over every voxel, for the bands.
    return exactPeriodicity(sheet, best.direction, best.spacing);
}

// A line through a band's voxels: its weighted centre and principal
// direction (relative to the sheet's centre).
struct BandAxis {
    Eigen::Vector3d centre, along;
};

bool bandAxis(const SheetVoxels& sheet, const std::vector<std::size_t>& band, BandAxis& axis)
{
    Eigen::Vector3d centre = Eigen::Vector3d::Zero();
    double total = 0.0;
    for (const std::size_t v : band) {
        centre += sheet.weight[v] * sheet.at[v];
        total += sheet.weight[v];
    }
    if (!(total > 0.0))
        return false;
    centre /= total;
    Eigen::Matrix3d spread = Eigen::Matrix3d::Zero();
    for (const std::size_t v : band) {
        const Eigen::Vector3d d = sheet.at[v] - centre;
        spread += sheet.weight[v] * d * d.transpose();
    }
    const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver(spread);
    if (solver.info() != Eigen::Success)
        return false;
    axis.centre = centre;
    axis.along = solver.eigenvectors().col(2);
    return true;
}

// The line through the voxels listed: their weighted centre and principal
// direction, from the rule's end share of them to the other.
bool bandLine(const SheetVoxels& sheet, const std::vector<std::size_t>& band, const StrandAxisRule& rule,
              StrandLine& line)
{
    BandAxis axis;
    if (!bandAxis(sheet, band, axis))
        return false;
    const Eigen::Vector3d& centre = axis.centre;
    Eigen::Vector3d along = axis.along; // the largest spread
    // One way along, so that two runs give the same ends.
    if (along.x() < 0.0 || (along.x() == 0.0 && (along.y() < 0.0 || (along.y() == 0.0 && along.z() < 0.0))))
        along = -along;
    std::vector<double> t;
    t.reserve(band.size());
    for (const std::size_t v : band)
        t.push_back(along.dot(sheet.at[v] - centre));
    std::sort(t.begin(), t.end());
    const std::size_t cut = static_cast<std::size_t>(rule.endShare * static_cast<double>(t.size()));
    const double first = t[cut];
    const double last = t[t.size() - 1 - cut];
    if (last - first < rule.shortestStrand)
        return false;
    const Eigen::Vector3d a = sheet.centre + centre + first * along;
    const Eigen::Vector3d b = sheet.centre + centre + last * along;
    line.from = Coordinate(a.x(), a.y(), a.z());
    line.to = Coordinate(b.x(), b.y(), b.z());
    return true;
}

// The strands of one sheet, added to lines.
void strandsOfSheet(const SheetVoxels& sheet, const StrandAxisRule& rule, double voxelVolume,
                    std::vector<StrandLine>& lines)
{
    const Periodicity across = acrossStrands(sheet, rule);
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
    for (const std::vector<std::size_t>& band : bands) {
        if (static_cast<double>(band.size()) * voxelVolume < rule.leastStrandVolume)
            continue;
        StrandLine line;
        if (bandLine(sheet, band, rule, line))
            lines.push_back(line);
    }
}

// The voxels of a sheet as pieces of about the rule's volume, each a sheet
// of its own: one direction across the strands holds for a small part of a
// large, curved or fused sheet, not for all of it. The pieces are clusters
// of the positions (k-means from evenly spread seeds, a fixed number of
// rounds).
std::vector<SheetVoxels> piecesOf(const SheetVoxels& sheet, const StrandAxisRule& rule, double voxelVolume)
{
    const std::size_t n = sheet.at.size();
    const double volume = static_cast<double>(n) * voxelVolume;
    const std::size_t count = static_cast<std::size_t>(std::ceil(volume / rule.largestPiece));
    if (count <= 1)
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

} // namespace

std::vector<StrandLine> strandLines(const MRC& map, const VoxelGroups& groups, const StrandAxisRule& rule)
{
    std::vector<StrandLine> lines;
    const double voxelVolume = static_cast<double>(map.apixX) * map.apixY * map.apixZ;
    if (!(voxelVolume > 0.0) || !std::isfinite(voxelVolume))
        return lines;
    for (int g = 0; g < groups.groupCount; ++g) {
        std::optional<DepthBox> depth;
        if (rule.weighByDepth)
            depth.emplace(map, groups.begin(g), groups.end(g), groups.densityThreshold);
        const SheetVoxels sheet = sheetVoxels(map, groups.begin(g), groups.end(g), depth ? &*depth : nullptr);
        const double volume = static_cast<double>(sheet.at.size()) * voxelVolume;
        if (volume < rule.leastSheetVolume || volume > rule.largestSheetVolume)
            continue;
        const bool withinReach = std::all_of(sheet.at.begin(), sheet.at.end(), [&rule](const Eigen::Vector3d& p) {
            return p.allFinite() && p.cwiseAbs().maxCoeff() <= rule.largestSheetReach;
        });
        if (!withinReach || !std::isfinite(sheet.totalWeight))
            continue;
        for (const SheetVoxels& piece : piecesOf(sheet, rule, voxelVolume))
            if (static_cast<double>(piece.at.size()) * voxelVolume >= rule.leastSheetVolume)
                strandsOfSheet(piece, rule, voxelVolume, lines);
    }
    return lines;
}

} // namespace sseval
