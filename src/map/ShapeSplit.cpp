#include "map/ShapeSplit.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <utility>

namespace sseval {

namespace {

constexpr float kFar = std::numeric_limits<float>::infinity();

// One line of the distance transform: out[i] = min over j of
// in[j] + (h (i - j))^2, over the samples j whose value is finite (the
// lower envelope of their parabolas); +infinity when none is.
void distanceAlongLine(const float* in, std::size_t stride, int n, double h, float* out, std::vector<int>& v,
                       std::vector<double>& z)
{
    v.resize(static_cast<std::size_t>(n));
    z.resize(static_cast<std::size_t>(n) + 1);
    const double hh = h * h;
    int k = -1;
    for (int q = 0; q < n; ++q) {
        const double fq = in[static_cast<std::size_t>(q) * stride];
        if (!(fq < kFar))
            continue;
        double s = -std::numeric_limits<double>::infinity();
        while (k >= 0) {
            const int p = v[static_cast<std::size_t>(k)];
            const double fp = in[static_cast<std::size_t>(p) * stride];
            s = ((fq + hh * q * q) - (fp + hh * p * p)) / (2.0 * hh * (q - p));
            if (s > z[static_cast<std::size_t>(k)])
                break;
            --k;
        }
        ++k;
        v[static_cast<std::size_t>(k)] = q;
        z[static_cast<std::size_t>(k)] = k == 0 ? -std::numeric_limits<double>::infinity() : s;
        z[static_cast<std::size_t>(k) + 1] = std::numeric_limits<double>::infinity();
    }
    if (k < 0) {
        for (int q = 0; q < n; ++q)
            out[static_cast<std::size_t>(q) * stride] = kFar;
        return;
    }
    int j = 0;
    for (int q = 0; q < n; ++q) {
        while (z[static_cast<std::size_t>(j) + 1] < q)
            ++j;
        const int p = v[static_cast<std::size_t>(j)];
        const double d = hh * (q - p) * (q - p) + in[static_cast<std::size_t>(p) * stride];
        out[static_cast<std::size_t>(q) * stride] = static_cast<float>(d);
    }
}

// The moments of a piece's voxel positions: its centre, its principal
// direction and how elongated it is along it.
struct Moments {
    double n = 0.0;
    double s[3] = {0.0, 0.0, 0.0};
    double ss[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0}; // xx, yy, zz, xy, xz, yz

    void add(double x, double y, double z)
    {
        n += 1.0;
        s[0] += x;
        s[1] += y;
        s[2] += z;
        ss[0] += x * x;
        ss[1] += y * y;
        ss[2] += z * z;
        ss[3] += x * y;
        ss[4] += x * z;
        ss[5] += y * z;
    }
    void add(const Moments& o)
    {
        n += o.n;
        for (int k = 0; k < 3; ++k)
            s[k] += o.s[k];
        for (int k = 0; k < 6; ++k)
            ss[k] += o.ss[k];
    }
    Eigen::Vector3d centre() const { return Eigen::Vector3d(s[0], s[1], s[2]) / n; }
};

// The principal line of a piece: its direction and the ratio of the
// largest variance of its voxels' positions to the next (1 for a ball,
// large for a rod).
struct PrincipalLine {
    Eigen::Vector3d direction = Eigen::Vector3d::UnitX();
    double elongation = 1.0;
};

PrincipalLine principalLine(const Moments& m)
{
    PrincipalLine line;
    if (m.n < 2.0)
        return line;
    const Eigen::Vector3d c = m.centre();
    Eigen::Matrix3d cov;
    cov(0, 0) = m.ss[0] / m.n - c(0) * c(0);
    cov(1, 1) = m.ss[1] / m.n - c(1) * c(1);
    cov(2, 2) = m.ss[2] / m.n - c(2) * c(2);
    cov(0, 1) = cov(1, 0) = m.ss[3] / m.n - c(0) * c(1);
    cov(0, 2) = cov(2, 0) = m.ss[4] / m.n - c(0) * c(2);
    cov(1, 2) = cov(2, 1) = m.ss[5] / m.n - c(1) * c(2);
    Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver;
    solver.computeDirect(cov);
    const Eigen::Vector3d spread = solver.eigenvalues(); // ascending
    line.direction = solver.eigenvectors().col(2);
    line.elongation = spread(1) > 0.0 ? spread(2) / spread(1) : std::numeric_limits<double>::infinity();
    return line;
}

struct UnionFind {
    std::vector<std::int32_t> parent;
    explicit UnionFind(std::size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), 0); }
    std::int32_t root(std::int32_t k)
    {
        while (parent[static_cast<std::size_t>(k)] != k) {
            const std::int32_t up = parent[static_cast<std::size_t>(k)];
            parent[static_cast<std::size_t>(k)] = parent[static_cast<std::size_t>(up)];
            k = up;
        }
        return k;
    }
};

// One group laid into its bounding box with a margin of one cell, so that
// every neighbour of a voxel of the group is a cell of the box.
struct GroupBox {
    int lo[3] = {0, 0, 0};
    int size[3] = {0, 0, 0};
    std::vector<std::size_t> cellOf; // per voxel of the group
    std::size_t cells = 0;

    std::size_t cell(int x, int y, int z) const
    {
        return static_cast<std::size_t>(x - lo[0] + 1)
               + static_cast<std::size_t>(size[0])
                     * (static_cast<std::size_t>(y - lo[1] + 1) + static_cast<std::size_t>(size[1]) * (z - lo[2] + 1));
    }
};

bool layGroup(const MRC& map, const VoxelIndex* begin, const VoxelIndex* end, GroupBox& box)
{
    const std::size_t n = static_cast<std::size_t>(end - begin);
    int hi[3] = {-1, -1, -1};
    box.lo[0] = box.lo[1] = box.lo[2] = std::numeric_limits<int>::max();
    for (const VoxelIndex* i = begin; i != end; ++i) {
        int p[3];
        map.gridPoint(*i, p[0], p[1], p[2]);
        for (int a = 0; a < 3; ++a) {
            box.lo[a] = std::min(box.lo[a], p[a]);
            hi[a] = std::max(hi[a], p[a]);
        }
    }
    box.cells = 1;
    for (int a = 0; a < 3; ++a) {
        box.size[a] = hi[a] - box.lo[a] + 3;
        box.cells *= static_cast<std::size_t>(box.size[a]);
    }
    // A sparse tangle in a large box: thin everywhere, nothing to split by.
    if (box.cells > 64 * n && box.cells > (std::size_t(1) << 20))
        return false;
    box.cellOf.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
        int p[3];
        map.gridPoint(begin[k], p[0], p[1], p[2]);
        box.cellOf[k] = box.cell(p[0], p[1], p[2]);
    }
    return true;
}

// Two touching pieces of a group: the deepest voxel pair between them.
struct Contact {
    std::int32_t a = 0, b = 0; // pieces, a < b
    float neck = 0.0f;         // the lesser depth of the deepest touching pair
};

// The pieces of one group: a piece number per voxel of the group.
std::vector<std::int32_t> shapePieces(const MRC& map, const VoxelIndex* begin, const VoxelIndex* end,
                                      const ShapeSplitRule& rule)
{
    const std::size_t n = static_cast<std::size_t>(end - begin);
    GroupBox box;
    if (n < 2 || !layGroup(map, begin, end, box))
        return std::vector<std::int32_t>(n, 0);

    // Depth: the distance to the nearest cell outside the group.
    std::vector<float> depth(n);
    {
        std::vector<unsigned char> inside(box.cells, 0);
        for (const std::size_t c : box.cellOf)
            inside[c] = 1;
        const double spacing[3] = {map.apixX, map.apixY, map.apixZ};
        std::vector<float> squared;
        squaredDistanceToOutside(inside, box.size, spacing, squared);
        for (std::size_t k = 0; k < n; ++k)
            depth[k] = std::sqrt(squared[box.cellOf[k]]);
    }
    std::vector<std::int32_t> at(box.cells, -1);
    for (std::size_t k = 0; k < n; ++k)
        at[box.cellOf[k]] = static_cast<std::int32_t>(k);
    std::ptrdiff_t offsets[26];
    {
        int m = 0;
        const std::ptrdiff_t sx = 1, sy = box.size[0], sz = static_cast<std::ptrdiff_t>(box.size[0]) * box.size[1];
        for (int dz = -1; dz <= 1; ++dz)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (dx != 0 || dy != 0 || dz != 0)
                        offsets[m++] = dx * sx + dy * sy + dz * sz;
    }
    const auto neighbour = [&](std::size_t k, std::ptrdiff_t off) {
        return at[static_cast<std::size_t>(static_cast<std::ptrdiff_t>(box.cellOf[k]) + off)];
    };

    // The watershed of the depth, deepest first (ties in linear-index
    // order): a voxel joins the basin of its deepest flooded neighbour, and
    // basins that meet at it join when the lesser one is shallow, its peak
    // hardly above the neck.
    std::vector<std::int32_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&depth](std::int32_t a, std::int32_t b) {
        return depth[static_cast<std::size_t>(a)] > depth[static_cast<std::size_t>(b)];
    });
    UnionFind basin(n);
    std::vector<char> flooded(n, 0);
    std::vector<float> peak(n, 0.0f);
    std::int32_t roots[26];
    for (const std::int32_t k : order) {
        const std::size_t ks = static_cast<std::size_t>(k);
        std::int32_t deepest = -1;
        int rootCount = 0;
        for (const std::ptrdiff_t off : offsets) {
            const std::int32_t m = neighbour(ks, off);
            if (m < 0 || !flooded[static_cast<std::size_t>(m)])
                continue;
            if (deepest < 0 || depth[static_cast<std::size_t>(m)] > depth[static_cast<std::size_t>(deepest)]
                || (depth[static_cast<std::size_t>(m)] == depth[static_cast<std::size_t>(deepest)] && m < deepest))
                deepest = m;
            const std::int32_t r = basin.root(m);
            if (std::find(roots, roots + rootCount, r) == roots + rootCount)
                roots[rootCount++] = r;
        }
        flooded[ks] = 1;
        if (deepest < 0) {
            peak[ks] = depth[ks];
            continue;
        }
        std::int32_t main = roots[0];
        for (int r = 1; r < rootCount; ++r) {
            const std::size_t a = static_cast<std::size_t>(roots[r]);
            const std::size_t b = static_cast<std::size_t>(main);
            if (peak[a] > peak[b] || (peak[a] == peak[b] && roots[r] < main))
                main = roots[r];
        }
        const double neck = depth[ks];
        for (int r = 0; r < rootCount; ++r) {
            const std::size_t o = static_cast<std::size_t>(roots[r]);
            if (roots[r] != main && peak[o] - neck < rule.persistence * peak[o])
                basin.parent[o] = main;
        }
        basin.parent[ks] = basin.root(deepest);
    }

    // Pieces numbered by their first voxel, with their moments, peaks and
    // contacts.
    std::vector<std::int32_t> piece(n, -1);
    std::vector<std::int32_t> pieceOfRoot(n, -1);
    std::int32_t pieceCount = 0;
    for (std::size_t k = 0; k < n; ++k) {
        std::int32_t& p = pieceOfRoot[static_cast<std::size_t>(basin.root(static_cast<std::int32_t>(k)))];
        if (p < 0)
            p = pieceCount++;
        piece[k] = p;
    }
    if (pieceCount == 1)
        return piece;
    const std::size_t pieces = static_cast<std::size_t>(pieceCount);
    std::vector<Moments> moments(pieces);
    std::vector<float> piecePeak(pieces, 0.0f);
    std::vector<Contact> contacts;
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t p = static_cast<std::size_t>(piece[k]);
        int g[3];
        map.gridPoint(begin[k], g[0], g[1], g[2]);
        moments[p].add((g[0] - box.lo[0]) * static_cast<double>(map.apixX),
                       (g[1] - box.lo[1]) * static_cast<double>(map.apixY),
                       (g[2] - box.lo[2]) * static_cast<double>(map.apixZ));
        piecePeak[p] = std::max(piecePeak[p], depth[k]);
        for (const std::ptrdiff_t off : offsets) {
            const std::int32_t m = neighbour(k, off);
            if (m < 0 || piece[static_cast<std::size_t>(m)] <= piece[k])
                continue;
            contacts.push_back({piece[k], piece[static_cast<std::size_t>(m)],
                                std::min(depth[k], depth[static_cast<std::size_t>(m)])});
        }
    }
    // One contact per pair, the deepest.
    std::sort(contacts.begin(), contacts.end(), [](const Contact& x, const Contact& y) {
        return x.a != y.a ? x.a < y.a : x.b != y.b ? x.b < y.b : x.neck > y.neck;
    });
    contacts.erase(std::unique(contacts.begin(), contacts.end(),
                               [](const Contact& x, const Contact& y) { return x.a == y.a && x.b == y.b; }),
                   contacts.end());

    UnionFind joined(pieces);
    const auto join = [&](std::int32_t keep, std::int32_t gone) {
        joined.parent[static_cast<std::size_t>(gone)] = keep;
        moments[static_cast<std::size_t>(keep)].add(moments[static_cast<std::size_t>(gone)]);
        piecePeak[static_cast<std::size_t>(keep)] =
            std::max(piecePeak[static_cast<std::size_t>(keep)], piecePeak[static_cast<std::size_t>(gone)]);
    };

    // A piece too small to be an element joins the neighbour it touches
    // most deeply, the smallest piece first.
    const double voxelVolume = static_cast<double>(map.apixX) * map.apixY * map.apixZ;
    const double leastCount = voxelVolume > 0.0 ? rule.minimumVolume / voxelVolume : 0.0;
    std::vector<char> alone(pieces, 0);
    for (;;) {
        std::int32_t smallest = -1;
        for (std::int32_t p = 0; p < pieceCount; ++p)
            if (joined.root(p) == p && !alone[static_cast<std::size_t>(p)] && moments[static_cast<std::size_t>(p)].n < leastCount
                && (smallest < 0 || moments[static_cast<std::size_t>(p)].n < moments[static_cast<std::size_t>(smallest)].n))
                smallest = p;
        if (smallest < 0)
            break;
        std::int32_t into = -1;
        float intoNeck = -1.0f;
        for (const Contact& c : contacts) {
            const std::int32_t a = joined.root(c.a), b = joined.root(c.b);
            if (a == b || (a != smallest && b != smallest))
                continue;
            const std::int32_t other = a == smallest ? b : a;
            if (c.neck > intoNeck || (c.neck == intoNeck && other < into)) {
                into = other;
                intoNeck = c.neck;
            }
        }
        if (into < 0) {
            // Touches nothing: kept as it is.
            alone[static_cast<std::size_t>(smallest)] = 1;
            continue;
        }
        join(into, smallest);
    }

    // Two pieces in line, one a rod and the other at least a stub, that meet
    // at a neck nearly as deep as the shallower one's core are one element
    // cut at a kink or a bulge: they join, the pair with the deepest neck for
    // its depth first.
    for (;;) {
        double best = -1.0;
        std::int32_t bestA = -1, bestB = -1;
        for (const Contact& c : contacts) {
            const std::int32_t a = joined.root(c.a), b = joined.root(c.b);
            if (a == b)
                continue;
            const std::size_t as = static_cast<std::size_t>(a), bs = static_cast<std::size_t>(b);
            const double shallower = std::min(piecePeak[as], piecePeak[bs]);
            const double depthShare = shallower > 0.0 ? c.neck / shallower : 0.0;
            if (depthShare < rule.inLineNeck)
                continue;
            const PrincipalLine la = principalLine(moments[as]), lb = principalLine(moments[bs]);
            if (std::max(la.elongation, lb.elongation) < rule.rodElongation
                || std::min(la.elongation, lb.elongation) < rule.partElongation)
                continue;
            const Eigen::Vector3d between = moments[bs].centre() - moments[as].centre();
            const double length = between.norm();
            if (!(length > 0.0))
                continue;
            if (std::abs(la.direction.dot(between)) < rule.inLineCosine * length
                || std::abs(lb.direction.dot(between)) < rule.inLineCosine * length)
                continue;
            const std::int32_t lo = std::min(a, b), hi = std::max(a, b);
            if (depthShare > best || (depthShare == best && std::make_pair(lo, hi) < std::make_pair(bestA, bestB))) {
                best = depthShare;
                bestA = lo;
                bestB = hi;
            }
        }
        if (bestA < 0)
            break;
        join(bestA, bestB);
    }
    for (std::size_t k = 0; k < n; ++k)
        piece[k] = joined.root(piece[k]);
    return piece;
}

} // namespace

void squaredDistanceToOutside(const std::vector<unsigned char>& inside, const int size[3], const double spacing[3],
                              std::vector<float>& squared)
{
    const std::size_t nx = static_cast<std::size_t>(size[0]), ny = static_cast<std::size_t>(size[1]),
                      nz = static_cast<std::size_t>(size[2]);
    squared.assign(inside.size(), 0.0f);
    for (std::size_t c = 0; c < inside.size(); ++c)
        squared[c] = inside[c] ? kFar : 0.0f;
    std::vector<int> v;
    std::vector<double> z;
    // Along x, y and z in turn; cells beyond the box are outside, so each
    // line is bounded by an outside cell at distance one step past its ends.
    const auto pass = [&](std::size_t n, std::size_t stride, std::size_t lines, auto startOf, double h) {
        std::vector<float> in(n + 2);
        std::vector<float> out(n + 2);
        for (std::size_t l = 0; l < lines; ++l) {
            const std::size_t start = startOf(l);
            in[0] = in[n + 1] = 0.0f;
            for (std::size_t i = 0; i < n; ++i)
                in[i + 1] = squared[start + i * stride];
            distanceAlongLine(in.data(), 1, static_cast<int>(n + 2), h, out.data(), v, z);
            for (std::size_t i = 0; i < n; ++i)
                squared[start + i * stride] = out[i + 1];
        }
    };
    pass(nx, 1, ny * nz, [nx](std::size_t l) { return l * nx; }, spacing[0]);
    pass(ny, nx, nx * nz, [nx, ny](std::size_t l) { return (l % nx) + (l / nx) * nx * ny; }, spacing[1]);
    pass(nz, nx * ny, nx * ny, [](std::size_t l) { return l; }, spacing[2]);
}

VoxelGroups splitByShape(const MRC& map, const VoxelGroups& groups, const ShapeSplitRule& rule)
{
    std::vector<std::vector<VoxelIndex>> pieces;
    for (int g = 0; g < groups.groupCount; ++g) {
        const VoxelIndex* begin = groups.begin(g);
        const VoxelIndex* end = groups.end(g);
        if (begin == end)
            continue;
        const std::vector<std::int32_t> pieceOf = shapePieces(map, begin, end, rule);
        std::vector<std::int32_t> slot(pieceOf.size(), -1);
        const std::size_t first = pieces.size();
        for (std::size_t k = 0; k < pieceOf.size(); ++k) {
            std::int32_t& s = slot[static_cast<std::size_t>(pieceOf[k])];
            if (s < 0) {
                s = static_cast<std::int32_t>(pieces.size() - first);
                pieces.emplace_back();
            }
            pieces[first + static_cast<std::size_t>(s)].push_back(begin[k]);
        }
    }
    std::stable_sort(pieces.begin(), pieces.end(), [](const std::vector<VoxelIndex>& a, const std::vector<VoxelIndex>& b) {
        return a.front() < b.front();
    });
    VoxelGroups split;
    split.densityThreshold = groups.densityThreshold;
    split.members.reserve(groups.members.size());
    for (const std::vector<VoxelIndex>& p : pieces) {
        split.groupStart.push_back(split.members.size());
        split.groupSize.push_back(static_cast<int>(p.size()));
        split.members.insert(split.members.end(), p.begin(), p.end());
        ++split.groupCount;
    }
    return split;
}

} // namespace sseval
