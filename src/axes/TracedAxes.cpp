#include "axes/TracedAxes.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <limits>

#include <sstream>

namespace sseval {

void VoxelBox::widen(const Coordinate& p)
{
    const double v[3] = {p.x, p.y, p.z};
    for (int k = 0; k < 3; ++k) {
        if (v[k] < least[k])
            least[k] = v[k];
        if (v[k] > greatest[k])
            greatest[k] = v[k];
    }
}

bool VoxelBox::strictlyInside(const Coordinate& p) const
{
    return least[0] < p.x && p.x < greatest[0] && least[1] < p.y && p.y < greatest[1]
           && least[2] < p.z && p.z < greatest[2];
}

void GroupPoints::clear()
{
    X.clear();
    Y.clear();
    Z.clear();
    sum[0] = sum[1] = sum[2] = 0.0;
}

void GroupPoints::add(const Coordinate& p, VoxelBox& box)
{
    X.push_back(static_cast<float>(p.x));
    Y.push_back(static_cast<float>(p.y));
    Z.push_back(static_cast<float>(p.z));
    sum[0] += p.x;
    sum[1] += p.y;
    sum[2] += p.z;
    box.widen(p);
}

void gatherGroup(const MRC& map, const VoxelGroups& groups, int g, VoxelBox& box,
                 GroupPoints& points)
{
    points.clear();
    const Coordinate origin = map.origin();
    points.X.reserve(static_cast<std::size_t>(groups.groupSize[static_cast<std::size_t>(g)]));
    points.Y.reserve(points.X.capacity());
    points.Z.reserve(points.X.capacity());
    for (const VoxelIndex* i = groups.begin(g); i != groups.end(g); ++i)
        points.add(map.position(*i, origin), box);
}

void widenWithGroup(const MRC& map, const VoxelGroups& groups, int g, VoxelBox& box)
{
    const Coordinate origin = map.origin();
    for (const VoxelIndex* i = groups.begin(g); i != groups.end(g); ++i)
        box.widen(map.position(*i, origin));
}

namespace {

constexpr double kSampleStep = 1.0; // spacing of the samples of the fitted curve
// The scan beyond -15 .. 15 stops this far out, whatever the group's reach:
// no element of a protein comes near it, and a map whose header gives absurd
// voxel sizes must not make the scan endless.
constexpr double kFarthestScan = 10000.0;

// A voxel position with its offset along the direction, for the scans that
// only need the voxels near one point of the line.
struct AlongLine {
    double u; // (position - centroid) . d
    double x, y, z;
};

bool allFinite(const GroupPoints& points)
{
    for (std::size_t k = 0; k < points.size(); ++k)
        if (!std::isfinite(points.X[k]) || !std::isfinite(points.Y[k]) || !std::isfinite(points.Z[k]))
            return false;
    return std::isfinite(points.sum[0]) && std::isfinite(points.sum[1])
           && std::isfinite(points.sum[2]);
}

// Whether the point of the line at parameter t lies strictly inside the box
// and closer than the near distance r (1.0 as the tool has always traced) to
// some voxel. The voxels are sorted by u; a voxel can lie within r of P(t)
// only when |u - t |d|^2| < r |d|, since (position - P(t)) . d = u - t |d|^2,
// so only that window is measured (with a margin far above any rounding),
// which gives the same answer as measuring every voxel.
class ExtentTest {
public:
    ExtentTest(const std::vector<AlongLine>& sorted, const GroupFit& fit, const VoxelBox& box, double nearVoxel)
        : sorted_(sorted), fit_(fit), box_(box), nearVoxel_(nearVoxel)
    {
        const double d0 = fit.d[0], d1 = fit.d[1], d2 = fit.d[2];
        dd_ = d0 * d0 + d1 * d1 + d2 * d2;
        halfWidth_ = std::sqrt(dd_) * nearVoxel + 0.01;
    }

    bool counts(double t) const
    {
        const Coordinate P(fit_.centroid.x + t * fit_.d[0], fit_.centroid.y + t * fit_.d[1],
                           fit_.centroid.z + t * fit_.d[2]);
        if (!box_.strictlyInside(P))
            return false;
        const double centre = t * dd_;
        auto k = std::lower_bound(sorted_.begin(), sorted_.end(), centre - halfWidth_,
                                  [](const AlongLine& a, double u) { return a.u < u; });
        for (; k != sorted_.end() && k->u <= centre + halfWidth_; ++k) {
            const double dx = P.x - k->x;
            const double dy = P.y - k->y;
            const double dz = P.z - k->z;
            if (std::sqrt(dx * dx + dy * dy + dz * dz) < nearVoxel_)
                return true;
        }
        return false;
    }

private:
    const std::vector<AlongLine>& sorted_;
    const GroupFit& fit_;
    const VoxelBox& box_;
    double nearVoxel_;
    double dd_ = 0.0;
    double halfWidth_ = 0.0;
};

// The first and last parameter that counts. The parameters are -15.0 and
// 300 more, each 0.1 (the scan step) above the one before (accumulated); an
// element longer than those 30 angstrom keeps its length: the scan goes on
// below (from -15.0 accumulating -0.1) and above (after the 301st value) as
// far as the group reaches, |t| <= R + 1 with R the largest |u| (and at most
// kFarthestScan). Another scan step takes as many values as reach 15.0.
void scanExtent(const std::vector<AlongLine>& sorted, double reach, const VoxelBox& box, const TraceRules& rules,
                GroupFit& fit)
{
    const ExtentTest test(sorted, fit, box, rules.nearVoxel);
    const double step = rules.scanStep;
    const int firstValues = static_cast<int>(std::lround(30.0 / step)) + 1;
    bool found = false;
    double lowest = 0.0, highest = 0.0;
    auto consider = [&](double t) {
        if (!test.counts(t))
            return;
        if (!found || t < lowest)
            lowest = t;
        if (!found || t > highest)
            highest = t;
        found = true;
    };

    const double limit = std::min(reach + 1.0, kFarthestScan);
    double t = -15.0;
    for (int i = 0;; ++i) {
        if (i >= firstValues && !(t <= limit))
            break;
        consider(t);
        t += step;
    }
    for (t = -15.0 + -step; t >= -limit; t += -step)
        consider(t);

    if (found) {
        fit.s = lowest;
        fit.e = highest;
    }
}

// Row k of the design matrix: (1, t, t^2) for the sampled parameter t nearest
// to voxel k (the first on a tie), t = s, s + 0.1, ... while t < e + 0.01
// (another scan step h: s, s + h, ... while t < e + h / 10).
// The distance from a voxel to the line's points falls away on both sides of
// its projection onto the line by far more than rounding, so the nearest
// sample lies among the few around that projection; only those are measured.
Eigen::MatrixXf designMatrix(const GroupPoints& points, const GroupFit& fit, double step)
{
    std::vector<double> T;
    const double beyond = step == 0.1 ? 0.01 : step / 10.0;
    for (double t = fit.s; t < fit.e + beyond; t += step)
        T.push_back(t);
    const std::size_t J = T.size();
    std::vector<double> Px(J), Py(J), Pz(J);
    for (std::size_t j = 0; j < J; ++j) {
        Px[j] = fit.centroid.x + T[j] * fit.d[0];
        Py[j] = fit.centroid.y + T[j] * fit.d[1];
        Pz[j] = fit.centroid.z + T[j] * fit.d[2];
    }
    const double d0 = fit.d[0], d1 = fit.d[1], d2 = fit.d[2];
    const double dd = d0 * d0 + d1 * d1 + d2 * d2;
    constexpr long kWindow = 3;

    const std::size_t n = points.size();
    Eigen::MatrixXf design = Eigen::MatrixXf::Zero(static_cast<Eigen::Index>(n), 3);
    for (std::size_t k = 0; k < n; ++k) {
        const double x = points.X[k], y = points.Y[k], z = points.Z[k];
        const double u = (x - fit.centroid.x) * d0 + (y - fit.centroid.y) * d1
                         + (z - fit.centroid.z) * d2;
        const double nearestStep = (u / dd - fit.s) / step;
        std::size_t lo = 0, hi = J - 1;
        if (std::isfinite(nearestStep)) {
            const double clamped = std::min(std::max(nearestStep, 0.0), static_cast<double>(J - 1));
            const long j0 = std::lround(clamped);
            lo = static_cast<std::size_t>(std::max(0L, j0 - kWindow));
            hi = static_cast<std::size_t>(std::min(static_cast<long>(J) - 1, j0 + kWindow));
        }
        double nearest = std::numeric_limits<double>::infinity();
        for (std::size_t j = lo; j <= hi; ++j) {
            const double dx = x - Px[j];
            const double dy = y - Py[j];
            const double dz = z - Pz[j];
            const double D = std::sqrt(dx * dx + dy * dy + dz * dz);
            if (D < nearest) {
                nearest = D;
                const Eigen::Index row = static_cast<Eigen::Index>(k);
                design(row, 0) = 1.0f;
                design(row, 1) = static_cast<float>(T[j]);
                design(row, 2) = static_cast<float>(T[j] * T[j]);
            }
        }
    }
    return design;
}

} // namespace

GroupFit fitGroup(const GroupPoints& points, const VoxelBox& box, const TraceRules& rules)
{
    GroupFit fit;
    const std::size_t n = points.size();
    if (n == 0 || !allFinite(points)) {
        fit.usable = false;
        return fit;
    }
    const double count = static_cast<double>(n);
    fit.centroid = Coordinate(points.sum[0] / count, points.sum[1] / count, points.sum[2] / count);

    // Principal direction: the first right singular vector of the centred
    // positions, with the sign the decomposition gives it.
    const Eigen::Index rows = static_cast<Eigen::Index>(n);
    Eigen::MatrixXf centred(rows, 3);
    for (std::size_t k = 0; k < n; ++k) {
        const Eigen::Index r = static_cast<Eigen::Index>(k);
        centred(r, 0) = static_cast<float>(points.X[k] - fit.centroid.x);
        centred(r, 1) = static_cast<float>(points.Y[k] - fit.centroid.y);
        centred(r, 2) = static_cast<float>(points.Z[k] - fit.centroid.z);
    }
    // V alone: the decomposition finds it the same way whether or not it also
    // makes U, which would take another 12 bytes a voxel.
    const Eigen::JacobiSVD<Eigen::MatrixXf> principal(centred, Eigen::ComputeThinV);
    if (principal.info() != Eigen::Success) {
        fit.usable = false;
        return fit;
    }
    for (int k = 0; k < 3; ++k)
        fit.d[k] = principal.matrixV()(k, 0);

    // Extent along the direction.
    std::vector<AlongLine> sorted(n);
    double reach = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        const double x = points.X[k], y = points.Y[k], z = points.Z[k];
        const double u = (x - fit.centroid.x) * fit.d[0] + (y - fit.centroid.y) * fit.d[1]
                         + (z - fit.centroid.z) * fit.d[2];
        sorted[k] = {u, x, y, z};
        reach = std::max(reach, std::abs(u));
    }
    std::sort(sorted.begin(), sorted.end(),
              [](const AlongLine& a, const AlongLine& b) { return a.u < b.u; });
    scanExtent(sorted, reach, box, rules, fit);

    // One least-squares quadratic per coordinate against the parameters. The
    // three problems share their matrix, so one decomposition serves all three.
    const Eigen::MatrixXf design = designMatrix(points, fit, rules.scanStep);
    const Eigen::JacobiSVD<Eigen::MatrixXf> solver(design, Eigen::ComputeThinU | Eigen::ComputeThinV);
    if (solver.info() != Eigen::Success) {
        fit.usable = false;
        return fit;
    }
    const Eigen::VectorXf ax = solver.solve(Eigen::Map<const Eigen::VectorXf>(points.X.data(), rows));
    const Eigen::VectorXf by = solver.solve(Eigen::Map<const Eigen::VectorXf>(points.Y.data(), rows));
    const Eigen::VectorXf cz = solver.solve(Eigen::Map<const Eigen::VectorXf>(points.Z.data(), rows));
    for (int k = 0; k < 3; ++k) {
        fit.a[k] = ax(k);
        fit.b[k] = by(k);
        fit.c[k] = cz(k);
    }
    return fit;
}

Axis sampleFit(const GroupFit& fit)
{
    Axis samples;
    if (!fit.usable || !(fit.e > fit.s))
        return samples;
    const double a0 = fit.a[0], a1 = fit.a[1], a2 = fit.a[2];
    const double b0 = fit.b[0], b1 = fit.b[1], b2 = fit.b[2];
    const double c0 = fit.c[0], c1 = fit.c[1], c2 = fit.c[2];
    for (double t = fit.s; t < fit.e; t += kSampleStep)
        samples.emplace_back(a0 + a1 * t + a2 * t * t, b0 + b1 * t + b2 * t * t,
                             c0 + c1 * t + c2 * t * t);
    return samples;
}

void resampleDetectedAxis(Axis& axis, double stepSize, const std::string& name, Sink& sink)
{
    const double length = axis.size() < 2 ? 0.0 : arcLength(axis, 0, axis.size() - 1);
    if (length > kLongestDetectedAxis) {
        std::ostringstream warning;
        warning << "Warning: detected axis longer than " << kLongestDetectedAxis << " angstrom left empty: " << name
                << " (" << length << " angstrom)\n";
        sink.warning(warning.str());
        axis.clear();
        return;
    }
    interpolateAxis(axis, stepSize);
}

std::optional<GroupCut> bentHelixCut(const std::vector<TrueElement>& elements)
{
    for (const TrueElement& element : elements) {
        if (!element.bent)
            continue;
        const BentHelix& bent = *element.bent;
        if (bent.whole.empty() || bent.beforeFirstBend.empty() || bent.afterLastBend.empty())
            return std::nullopt;
        return GroupCut{bent.whole.front(), bent.beforeFirstBend.back(), bent.afterLastBend.back()};
    }
    return std::nullopt;
}

TraceRules TraceRules::forVoxel(const MRC& map)
{
    TraceRules rules;
    const double volume = static_cast<double>(map.apixX) * map.apixY * map.apixZ;
    const double voxel = std::max({static_cast<double>(map.apixX), static_cast<double>(map.apixY),
                                   static_cast<double>(map.apixZ)});
    // A header with no usable voxel size keeps the rules for 1 angstrom.
    if (!(volume > 0.0) || !std::isfinite(volume) || !(voxel < 1000.0))
        return rules;
    rules.minimumVoxels = static_cast<double>(kMinTracedGroup) / volume;
    rules.scanStep = 0.1 * voxel;
    rules.nearVoxel = 1.0 * voxel;
    return rules;
}

std::vector<Detection> traceGroups(const MRC& map, const VoxelGroups& groups, const TraceNaming& naming,
                                   double stepSize, int& traceNumber, Sink& sink, const TraceRules& rules)
{
    std::vector<Detection> detections;
    // The next detection: its number is taken and its file named.
    const auto next = [&]() {
        Detection detection;
        detection.source = DetectionSource::Helices;
        detection.number = traceNumber++;
        detection.namedSheet = naming.isSheet(detection.number);
        detection.name = naming.files.detectionName(detection.number, detection.namedSheet, detection.source);
        if (naming.namesFiles)
            detection.file = naming.files.detection(detection.number, detection.namedSheet, detection.source);
        return detection;
    };
    VoxelBox box;
    GroupPoints points;
    for (int g = 0; g < groups.groupCount; ++g) {
        const std::size_t size = static_cast<std::size_t>(groups.groupSize[static_cast<std::size_t>(g)]);
        if (size > kMaxTracedGroup) {
            widenWithGroup(map, groups, g, box);
            Detection detection = next();
            sink.warning("Warning: a voxel group of " + std::to_string(size)
                         + " voxels is larger than any element and is left empty: " + detection.file.value_or(detection.name) + "\n");
            detections.push_back(std::move(detection));
            continue;
        }
        gatherGroup(map, groups, g, box, points);
        if (static_cast<double>(points.size()) <= rules.minimumVoxels)
            continue;
        const GroupFit fit = fitGroup(points, box, rules);
        Detection detection = next();
        if (!groups.labels.empty())
            detection.mapLabel = groups.labels[static_cast<std::size_t>(g)];
        detection.axis = sampleFit(fit);
        resampleDetectedAxis(detection.axis, stepSize, detection.file.value_or(detection.name), sink);
        detections.push_back(std::move(detection));
    }
    return detections;
}

} // namespace sseval
