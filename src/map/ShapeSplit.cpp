#include "map/ShapeSplit.h"

#include "map/GroupSplit.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <queue>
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
    double width = 0.0; // the root-mean-square spread in the second direction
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
    line.width = std::sqrt(std::max(0.0, spread(1)));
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

// The cells a group is split on: a box of cells (x fastest) with a margin of
// at least one outside cell all round, and the cells inside, in increasing
// order. The group's own voxels, or a finer grid laid over them.
struct Lattice {
    int size[3] = {0, 0, 0};
    double spacing[3] = {1.0, 1.0, 1.0};
    std::size_t cells = 0;
    std::vector<std::size_t> inside; // the cells inside, increasing
};

// A lattice's inside cells with their depths (the distance to the nearest
// outside cell) and their 26 neighbours.
struct DepthCells {
    const Lattice& lattice;
    std::vector<float> depth;      // per inside cell
    std::vector<std::int32_t> at;  // per cell of the box: its inside cell, -1 for none
    std::ptrdiff_t offsets[26] = {};

    explicit DepthCells(const Lattice& l) : lattice(l), depth(l.inside.size()), at(l.cells, -1)
    {
        const std::size_t n = l.inside.size();
        {
            std::vector<unsigned char> inside(l.cells, 0);
            for (const std::size_t c : l.inside)
                inside[c] = 1;
            std::vector<float> squared;
            squaredDistanceToOutside(inside, l.size, l.spacing, squared);
            for (std::size_t k = 0; k < n; ++k)
                depth[k] = std::sqrt(squared[l.inside[k]]);
        }
        for (std::size_t k = 0; k < n; ++k)
            at[l.inside[k]] = static_cast<std::int32_t>(k);
        int m = 0;
        const std::ptrdiff_t sx = 1, sy = l.size[0], sz = static_cast<std::ptrdiff_t>(l.size[0]) * l.size[1];
        for (int dz = -1; dz <= 1; ++dz)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (dx != 0 || dy != 0 || dz != 0)
                        offsets[m++] = dx * sx + dy * sy + dz * sz;
    }
    std::size_t size() const { return depth.size(); }
    // The inside cell next to cell k along an offset, -1 for none.
    std::int32_t neighbour(std::size_t k, std::ptrdiff_t off) const
    {
        return at[static_cast<std::size_t>(static_cast<std::ptrdiff_t>(lattice.inside[k]) + off)];
    }
    Eigen::Vector3d position(std::size_t k) const
    {
        const std::size_t c = lattice.inside[k];
        const std::size_t nx = static_cast<std::size_t>(lattice.size[0]), ny = static_cast<std::size_t>(lattice.size[1]);
        return {static_cast<double>(c % nx) * lattice.spacing[0], static_cast<double>((c / nx) % ny) * lattice.spacing[1],
                static_cast<double>(c / (nx * ny)) * lattice.spacing[2]};
    }
};

// The watershed of the depth, deepest first (ties in linear-index order): a
// cell joins the basin of its deepest flooded neighbour, and basins that
// meet at it join when the lesser one is shallow, its peak less than
// `persistence` of itself above the neck. With pieceOf, only the cells of
// the pieces flagged in again are flooded (their flags reset by the
// caller), each piece on its own.
struct Watershed {
    std::vector<std::int32_t> order; // the cells, deepest first
    UnionFind basin;
    std::vector<char> flooded;
    std::vector<float> peak; // of each basin, at its root

    explicit Watershed(const DepthCells& cells) : order(cells.size()), basin(cells.size()), flooded(cells.size(), 0),
                                                  peak(cells.size(), 0.0f)
    {
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&cells](std::int32_t a, std::int32_t b) {
            return cells.depth[static_cast<std::size_t>(a)] > cells.depth[static_cast<std::size_t>(b)];
        });
    }

    void flood(const DepthCells& cells, double persistence, const std::vector<std::int32_t>* pieceOf = nullptr,
               const std::vector<char>* again = nullptr)
    {
        const std::vector<float>& depth = cells.depth;
        std::int32_t roots[26];
        for (const std::int32_t k : order) {
            const std::size_t ks = static_cast<std::size_t>(k);
            if (pieceOf && !(*again)[static_cast<std::size_t>((*pieceOf)[ks])])
                continue;
            std::int32_t deepest = -1;
            int rootCount = 0;
            for (const std::ptrdiff_t off : cells.offsets) {
                const std::int32_t m = cells.neighbour(ks, off);
                if (m < 0 || !flooded[static_cast<std::size_t>(m)]
                    || (pieceOf && (*pieceOf)[static_cast<std::size_t>(m)] != (*pieceOf)[ks]))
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
                if (roots[r] != main && peak[o] - neck < persistence * peak[o])
                    basin.parent[o] = main;
            }
            basin.parent[ks] = basin.root(deepest);
        }
    }
};

// Per piece (numbered below the cell count, one per cell; others empty):
// the root-mean-square spread of its cells across its principal line in the
// second direction, negative for a rod (the largest variance at least twice
// the next), 0 for no cells.
std::vector<double> pieceWidths(const DepthCells& cells, const std::vector<std::int32_t>& piece)
{
    std::vector<Moments> moments(piece.size());
    for (std::size_t k = 0; k < piece.size(); ++k) {
        const Eigen::Vector3d p = cells.position(k);
        moments[static_cast<std::size_t>(piece[k])].add(p(0), p(1), p(2));
    }
    std::vector<double> width(piece.size(), 0.0);
    for (std::size_t p = 0; p < moments.size(); ++p) {
        if (moments[p].n < 2.0)
            continue;
        const PrincipalLine line = principalLine(moments[p]);
        width[p] = line.elongation >= 2.0 ? -line.width : line.width;
    }
    return width;
}

// Joins the pieces (any numbers below the cell count, one per cell) that
// make one element: a piece too small for one joins the neighbour it touches
// most deeply, the smallest first; then two pieces in line that meet at a
// deep neck join, the deepest neck for its depth first. Each step takes the
// pair a full search would, from heaps of the pairs, so that the work grows
// with the contacts, not with their square. The pieces are left numbered by
// a cell of each.
void joinPieces(const DepthCells& cells, const ShapeSplitRule& rule, std::vector<std::int32_t>& piece)
{
    const std::size_t n = cells.size();
    std::vector<std::int32_t> pieceOfLabel(n, -1);
    std::int32_t pieceCount = 0;
    for (std::size_t k = 0; k < n; ++k) {
        std::int32_t& p = pieceOfLabel[static_cast<std::size_t>(piece[k])];
        if (p < 0)
            p = pieceCount++;
        piece[k] = p;
    }
    if (pieceCount <= 1)
        return;
    // Basins this small on average are no elements cut at their necks but
    // noise (an element's basins hold a thousand cubic angstrom and more):
    // the group is kept whole, before its contacts (up to 13 a cell) are
    // gathered.
    const double voxelVolume = cells.lattice.spacing[0] * cells.lattice.spacing[1] * cells.lattice.spacing[2];
    if (static_cast<double>(n) * voxelVolume < rule.noiseVolume * pieceCount) {
        std::fill(piece.begin(), piece.end(), 0);
        return;
    }
    const std::size_t pieces = static_cast<std::size_t>(pieceCount);
    std::vector<Moments> moments(pieces);
    std::vector<float> peak(pieces, 0.0f);
    std::vector<Contact> contacts;
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t p = static_cast<std::size_t>(piece[k]);
        const Eigen::Vector3d at = cells.position(k);
        moments[p].add(at(0), at(1), at(2));
        peak[p] = std::max(peak[p], cells.depth[k]);
        for (const std::ptrdiff_t off : cells.offsets) {
            const std::int32_t m = cells.neighbour(k, off);
            if (m < 0 || piece[static_cast<std::size_t>(m)] <= piece[k])
                continue;
            contacts.push_back({piece[k], piece[static_cast<std::size_t>(m)],
                                std::min(cells.depth[k], cells.depth[static_cast<std::size_t>(m)])});
        }
    }
    // One contact per pair, the deepest.
    std::sort(contacts.begin(), contacts.end(), [](const Contact& x, const Contact& y) {
        return x.a != y.a ? x.a < y.a : x.b != y.b ? x.b < y.b : x.neck > y.neck;
    });
    contacts.erase(std::unique(contacts.begin(), contacts.end(),
                               [](const Contact& x, const Contact& y) { return x.a == y.a && x.b == y.b; }),
                   contacts.end());
    // The contacts of each piece, and of the pieces joined into it.
    std::vector<std::vector<std::int32_t>> touching(pieces);
    for (std::size_t c = 0; c < contacts.size(); ++c) {
        touching[static_cast<std::size_t>(contacts[c].a)].push_back(static_cast<std::int32_t>(c));
        touching[static_cast<std::size_t>(contacts[c].b)].push_back(static_cast<std::int32_t>(c));
    }
    UnionFind joined(pieces);
    const auto join = [&](std::int32_t keep, std::int32_t gone) {
        const std::size_t k = static_cast<std::size_t>(keep), g = static_cast<std::size_t>(gone);
        joined.parent[g] = keep;
        moments[k].add(moments[g]);
        peak[k] = std::max(peak[k], peak[g]);
        touching[k].insert(touching[k].end(), touching[g].begin(), touching[g].end());
        std::vector<std::int32_t>().swap(touching[g]);
    };
    // The other end of a contact of root p, as roots; -1 when both ends are p.
    const auto otherEnd = [&](std::int32_t p, const Contact& c) {
        const std::int32_t a = joined.root(c.a), b = joined.root(c.b);
        return a == b ? -1 : a == p ? b : a;
    };

    // Pieces too small to be an element, the smallest first (ties: the
    // lowest number).
    const double leastCount = voxelVolume > 0.0 ? rule.minimumVolume / voxelVolume : 0.0;
    using Sized = std::pair<double, std::int32_t>;
    std::priority_queue<Sized, std::vector<Sized>, std::greater<Sized>> smallest;
    for (std::int32_t p = 0; p < pieceCount; ++p)
        if (moments[static_cast<std::size_t>(p)].n < leastCount)
            smallest.push({moments[static_cast<std::size_t>(p)].n, p});
    while (!smallest.empty()) {
        const Sized top = smallest.top();
        smallest.pop();
        const std::int32_t p = top.second;
        if (joined.root(p) != p || moments[static_cast<std::size_t>(p)].n != top.first)
            continue; // joined or grown since
        std::int32_t into = -1;
        float intoNeck = -1.0f;
        for (const std::int32_t c : touching[static_cast<std::size_t>(p)]) {
            const Contact& contact = contacts[static_cast<std::size_t>(c)];
            const std::int32_t other = otherEnd(p, contact);
            if (other < 0)
                continue;
            if (contact.neck > intoNeck || (contact.neck == intoNeck && other < into)) {
                into = other;
                intoNeck = contact.neck;
            }
        }
        if (into < 0)
            continue; // touches nothing: kept as it is
        join(into, p);
        if (moments[static_cast<std::size_t>(into)].n < leastCount)
            smallest.push({moments[static_cast<std::size_t>(into)].n, into});
    }

    // Pieces in line: the share of the shallower peak that the neck keeps,
    // when the pair is one element cut at a kink or a bulge.
    const auto inLineShare = [&](std::int32_t a, std::int32_t b, float neck) -> double {
        const std::size_t as = static_cast<std::size_t>(a), bs = static_cast<std::size_t>(b);
        const double shallower = std::min(peak[as], peak[bs]);
        const double share = shallower > 0.0 ? neck / shallower : 0.0;
        if (share < rule.inLineNeck)
            return -1.0;
        const PrincipalLine la = principalLine(moments[as]), lb = principalLine(moments[bs]);
        if (std::max(la.elongation, lb.elongation) < rule.rodElongation
            || std::min(la.elongation, lb.elongation) < rule.partElongation)
            return -1.0;
        const Eigen::Vector3d between = moments[bs].centre() - moments[as].centre();
        const double length = between.norm();
        if (!(length > 0.0) || std::abs(la.direction.dot(between)) < rule.inLineCosine * length
            || std::abs(lb.direction.dot(between)) < rule.inLineCosine * length)
            return -1.0;
        return share;
    };
    struct Candidate {
        double share;
        std::int32_t lo, hi; // roots when pushed, lo < hi
        std::uint32_t loVersion, hiVersion;
        bool operator<(const Candidate& o) const // the better one is greater
        {
            return share != o.share ? share < o.share : std::make_pair(lo, hi) > std::make_pair(o.lo, o.hi);
        }
    };
    std::vector<std::uint32_t> version(pieces, 0);
    std::priority_queue<Candidate> inLine;
    const auto offer = [&](std::int32_t p, const Contact& c) {
        const std::int32_t other = otherEnd(p, c);
        if (other < 0)
            return;
        const std::int32_t lo = std::min(p, other), hi = std::max(p, other);
        const double share = inLineShare(lo, hi, c.neck);
        if (share >= 0.0)
            inLine.push({share, lo, hi, version[static_cast<std::size_t>(lo)], version[static_cast<std::size_t>(hi)]});
    };
    for (const Contact& c : contacts)
        offer(joined.root(c.a), c);
    while (!inLine.empty()) {
        const Candidate best = inLine.top();
        inLine.pop();
        if (joined.root(best.lo) != best.lo || joined.root(best.hi) != best.hi
            || version[static_cast<std::size_t>(best.lo)] != best.loVersion
            || version[static_cast<std::size_t>(best.hi)] != best.hiVersion)
            continue; // one of them changed: its pairs were offered again
        join(best.lo, best.hi);
        ++version[static_cast<std::size_t>(best.lo)];
        // Its contacts, one per neighbour (the deepest), offered again.
        std::vector<std::int32_t>& mine = touching[static_cast<std::size_t>(best.lo)];
        std::vector<std::pair<std::int32_t, std::int32_t>> byNeighbour; // (neighbour, contact)
        for (const std::int32_t c : mine) {
            const std::int32_t other = otherEnd(best.lo, contacts[static_cast<std::size_t>(c)]);
            if (other >= 0)
                byNeighbour.push_back({other, c});
        }
        std::sort(byNeighbour.begin(), byNeighbour.end(), [&contacts](const auto& x, const auto& y) {
            return x.first != y.first ? x.first < y.first
                                      : contacts[static_cast<std::size_t>(x.second)].neck
                                            > contacts[static_cast<std::size_t>(y.second)].neck;
        });
        mine.clear();
        for (std::size_t i = 0; i < byNeighbour.size(); ++i) {
            if (i > 0 && byNeighbour[i].first == byNeighbour[i - 1].first)
                continue;
            mine.push_back(byNeighbour[i].second);
            offer(best.lo, contacts[static_cast<std::size_t>(byNeighbour[i].second)]);
        }
    }
    for (std::size_t k = 0; k < n; ++k)
        piece[k] = joined.root(piece[k]);
}

// The pieces of a lattice: a piece number per inside cell.
std::vector<std::int32_t> latticePieces(const Lattice& lattice, const ShapeSplitRule& rule)
{
    const DepthCells cells(lattice);
    const std::size_t n = cells.size();
    Watershed shed(cells);
    shed.flood(cells, rule.persistence);
    std::vector<std::int32_t> piece(n);
    for (std::size_t k = 0; k < n; ++k)
        piece[k] = shed.basin.root(static_cast<std::int32_t>(k));
    joinPieces(cells, rule, piece);

    // A piece much wider across than the group's rods (as the first pieces
    // have them) holds rods side by side whose neck the persistence did not
    // keep, as a bundle's core stands deeper than its helices: it is flooded
    // again on its own, at a lower persistence, and the pieces joined again;
    // a piece still wide, once more at a lower one still.
    double typical = -1.0;
    double persistence = rule.persistence;
    for (int round = 0; round < rule.wideRounds; ++round) {
        const std::vector<double> width = pieceWidths(cells, piece);
        if (typical < 0.0) {
            std::vector<double> rods;
            for (const double w : width)
                if (w < 0.0)
                    rods.push_back(-w);
            if (rods.empty())
                return piece;
            std::nth_element(rods.begin(), rods.begin() + static_cast<std::ptrdiff_t>(rods.size() / 2), rods.end());
            typical = rods[rods.size() / 2];
        }
        std::vector<char> again(n, 0);
        bool any = false;
        for (std::size_t p = 0; p < width.size(); ++p)
            if (std::abs(width[p]) > rule.wideRatio * typical) {
                again[p] = 1;
                any = true;
            }
        if (!any)
            return piece;
        for (std::size_t k = 0; k < n; ++k)
            if (again[static_cast<std::size_t>(piece[k])]) {
                shed.basin.parent[k] = static_cast<std::int32_t>(k);
                shed.flooded[k] = 0;
            }
        persistence *= rule.widePersistence;
        shed.flood(cells, persistence, &piece, &again);
        // The cells flooded again take their new basins; the others keep
        // their pieces, numbered apart from the basins (which are cell
        // numbers).
        std::vector<std::int32_t> cellOfPiece(n, -1);
        std::vector<std::int32_t> relabelled(n);
        for (std::size_t k = 0; k < n; ++k) {
            const std::size_t p = static_cast<std::size_t>(piece[k]);
            if (again[p]) {
                relabelled[k] = shed.basin.root(static_cast<std::int32_t>(k));
            } else {
                if (cellOfPiece[p] < 0)
                    cellOfPiece[p] = static_cast<std::int32_t>(k);
                relabelled[k] = cellOfPiece[p];
            }
        }
        joinPieces(cells, rule, relabelled);
        piece = std::move(relabelled);
    }
    return piece;
}

// The lattice of a group: its own voxels in its box, or, on voxels coarser
// than the finest spacing the rule asks for, a grid as many times finer
// along each axis as it takes, whose cells are inside where the map's
// values, interpolated trilinearly, stand at the boundary level or above
// and the nearest voxel is the group's (each voxel's own cell always). On
// coarse voxels the depths of a group differ by whole voxels, too little
// for a neck to show; the values between them say where its surface runs.
struct GroupLattice {
    Lattice lattice;
    int factor[3] = {1, 1, 1};
    std::vector<std::size_t> cellOfVoxel; // each group voxel's cell, on a finer grid (else the lattice's inside)
};

GroupLattice layLattice(const MRC& map, GroupBox& box, const ShapeSplitRule& rule, double boundaryLevel)
{
    GroupLattice g;
    const double apix[3] = {map.apixX, map.apixY, map.apixZ};
    std::size_t fineCells = 1;
    for (int a = 0; a < 3; ++a) {
        g.factor[a] = rule.finestSpacing > 0.0 ? std::max(1, static_cast<int>(std::ceil(apix[a] / rule.finestSpacing - 1e-9))) : 1;
        fineCells *= static_cast<std::size_t>((box.size[a] - 1) * g.factor[a] + 1);
    }
    const bool refine = (g.factor[0] > 1 || g.factor[1] > 1 || g.factor[2] > 1) && fineCells <= rule.mostFineCells;
    if (!refine) {
        g.factor[0] = g.factor[1] = g.factor[2] = 1;
        for (int a = 0; a < 3; ++a) {
            g.lattice.size[a] = box.size[a];
            g.lattice.spacing[a] = apix[a];
        }
        g.lattice.cells = box.cells;
        g.lattice.inside = std::move(box.cellOf); // each voxel its own cell
        return g;
    }
    Lattice& fine = g.lattice;
    for (int a = 0; a < 3; ++a) {
        fine.size[a] = (box.size[a] - 1) * g.factor[a] + 1;
        fine.spacing[a] = apix[a] / g.factor[a];
    }
    fine.cells = fineCells;
    // The box's values (0 beyond the map) and which of its cells are the
    // group's.
    std::vector<float> values(box.cells, 0.0f);
    std::vector<unsigned char> ofGroup(box.cells, 0);
    const int nx = box.size[0], ny = box.size[1], nz = box.size[2];
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x) {
                const int gx = box.lo[0] - 1 + x, gy = box.lo[1] - 1 + y, gz = box.lo[2] - 1 + z;
                if (gx < 0 || gy < 0 || gz < 0 || gx >= map.nx() || gy >= map.ny() || gz >= map.nz())
                    continue;
                values[static_cast<std::size_t>(x) + static_cast<std::size_t>(nx) * (y + static_cast<std::size_t>(ny) * z)] =
                    map.value(gx, gy, gz);
            }
    for (const std::size_t c : box.cellOf)
        ofGroup[c] = 1;
    const auto boxCell = [nx, ny](int x, int y, int z) {
        return static_cast<std::size_t>(x) + static_cast<std::size_t>(nx) * (y + static_cast<std::size_t>(ny) * z);
    };
    const int fx = g.factor[0], fy = g.factor[1], fz = g.factor[2];
    const float level = static_cast<float>(boundaryLevel);
    for (int Z = 0; Z < fine.size[2]; ++Z) {
        const int z0 = Z / fz, zn = (2 * Z + fz) / (2 * fz);
        const float tz = static_cast<float>(Z - z0 * fz) / static_cast<float>(fz);
        for (int Y = 0; Y < fine.size[1]; ++Y) {
            const int y0 = Y / fy, yn = (2 * Y + fy) / (2 * fy);
            const float ty = static_cast<float>(Y - y0 * fy) / static_cast<float>(fy);
            for (int X = 0; X < fine.size[0]; ++X) {
                const int x0 = X / fx, xn = (2 * X + fx) / (2 * fx);
                if (!ofGroup[boxCell(std::min(xn, nx - 1), std::min(yn, ny - 1), std::min(zn, nz - 1))])
                    continue;
                const std::size_t cell = static_cast<std::size_t>(X)
                                         + static_cast<std::size_t>(fine.size[0])
                                               * (Y + static_cast<std::size_t>(fine.size[1]) * Z);
                const bool node = X % fx == 0 && Y % fy == 0 && Z % fz == 0;
                if (!node) {
                    const float tx = static_cast<float>(X - x0 * fx) / static_cast<float>(fx);
                    const int x1 = std::min(x0 + 1, nx - 1), y1 = std::min(y0 + 1, ny - 1), z1 = std::min(z0 + 1, nz - 1);
                    const auto lerp = [](float a, float b, float t) { return a + (b - a) * t; };
                    const float v00 = lerp(values[boxCell(x0, y0, z0)], values[boxCell(x1, y0, z0)], tx);
                    const float v10 = lerp(values[boxCell(x0, y1, z0)], values[boxCell(x1, y1, z0)], tx);
                    const float v01 = lerp(values[boxCell(x0, y0, z1)], values[boxCell(x1, y0, z1)], tx);
                    const float v11 = lerp(values[boxCell(x0, y1, z1)], values[boxCell(x1, y1, z1)], tx);
                    const float v = lerp(lerp(v00, v10, ty), lerp(v01, v11, ty), tz);
                    if (!(v >= level))
                        continue;
                }
                fine.inside.push_back(cell);
            }
        }
    }
    // Each group voxel's own cell: the node at its place.
    g.cellOfVoxel.resize(box.cellOf.size());
    for (std::size_t k = 0; k < box.cellOf.size(); ++k) {
        const std::size_t c = box.cellOf[k];
        const std::size_t x = c % static_cast<std::size_t>(nx), y = (c / static_cast<std::size_t>(nx)) % static_cast<std::size_t>(ny),
                          z = c / (static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny));
        g.cellOfVoxel[k] = x * static_cast<std::size_t>(fx)
                           + static_cast<std::size_t>(fine.size[0])
                                 * (y * static_cast<std::size_t>(fy) + static_cast<std::size_t>(fine.size[1]) * z * static_cast<std::size_t>(fz));
    }
    return g;
}

// Whether hardly any voxel of the group lies inside it, its six face
// neighbours the group's too: a froth of noise (of a random half of the
// voxels, one in 64 has them all), or a film a voxel thin, which has no necks
// to find. Elements have a core: most of a helix's voxels at 1 angstrom, a
// third of them at 2.
bool mostlySurface(const GroupBox& box, const ShapeSplitRule& rule)
{
    std::vector<unsigned char> inside(box.cells, 0);
    for (const std::size_t c : box.cellOf)
        inside[c] = 1;
    const std::size_t sy = static_cast<std::size_t>(box.size[0]),
                      sz = static_cast<std::size_t>(box.size[0]) * static_cast<std::size_t>(box.size[1]);
    std::size_t core = 0;
    for (const std::size_t c : box.cellOf)
        core += inside[c - 1] && inside[c + 1] && inside[c - sy] && inside[c + sy] && inside[c - sz] && inside[c + sz];
    return static_cast<double>(core) < rule.leastCoreShare * static_cast<double>(box.cellOf.size());
}

// The pieces of one group: a piece number per voxel of the group.
std::vector<std::int32_t> shapePieces(const MRC& map, const VoxelIndex* begin, const VoxelIndex* end,
                                      const ShapeSplitRule& rule, double boundaryLevel)
{
    const std::size_t n = static_cast<std::size_t>(end - begin);
    GroupBox box;
    if (n < 2 || !layGroup(map, begin, end, box) || mostlySurface(box, rule))
        return std::vector<std::int32_t>(n, 0);
    const GroupLattice g = layLattice(map, box, rule, boundaryLevel);
    const std::vector<std::int32_t> cellPiece = latticePieces(g.lattice, rule);
    if (g.factor[0] == 1 && g.factor[1] == 1 && g.factor[2] == 1)
        return cellPiece;
    // The pieces renumbered in the order of the group's voxels.
    std::vector<std::int32_t> piece(n);
    std::vector<std::int32_t> renumber(g.lattice.inside.size() + 1, -1);
    std::int32_t next = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const auto it = std::lower_bound(g.lattice.inside.begin(), g.lattice.inside.end(), g.cellOfVoxel[k]);
        const std::int32_t p = cellPiece[static_cast<std::size_t>(it - g.lattice.inside.begin())];
        std::int32_t& r = renumber[static_cast<std::size_t>(p)];
        if (r < 0)
            r = next++;
        piece[k] = r;
    }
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
            bool anyInside = false;
            for (std::size_t i = 0; i < n; ++i) {
                in[i + 1] = squared[start + i * stride];
                anyInside = anyInside || in[i + 1] != 0.0f;
            }
            // A line all outside stays all 0: nothing to work out.
            if (!anyInside)
                continue;
            distanceAlongLine(in.data(), 1, static_cast<int>(n + 2), h, out.data(), v, z);
            for (std::size_t i = 0; i < n; ++i)
                squared[start + i * stride] = out[i + 1];
        }
    };
    pass(nx, 1, ny * nz, [nx](std::size_t l) { return l * nx; }, spacing[0]);
    pass(ny, nx, nx * nz, [nx, ny](std::size_t l) { return (l % nx) + (l / nx) * nx * ny; }, spacing[1]);
    pass(nz, nx * ny, nx * ny, [](std::size_t l) { return l; }, spacing[2]);
}

VoxelGroups splitByShape(const MRC& map, const VoxelGroups& groups, const ShapeSplitRule& rule,
                         std::optional<double> boundaryLevel)
{
    const double boundary = boundaryLevel.value_or(groups.densityThreshold);
    return groupsOfPieces(groups,
                          [&](int g) { return shapePieces(map, groups.begin(g), groups.end(g), rule, boundary); });
}

} // namespace sseval
