/*
 * Measures how well a model reproduces a true structure by pairing C-alpha positions in space, not
 * by residue number or chain. Both sets of C-alphas are binned into grids, and each grid is
 * queried with the other set's positions: one direction gives the model residues covered, the
 * other the true residues covered. A true residue is recalled when the model C-alpha nearest to it
 * carries the same state, tallied overall, by class and by single state. Pairing is not exclusive,
 * so one model residue can serve several true ones.
 */
#include "sseval/ModelMetrics.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>

namespace sseval {

namespace {

// The C-alpha of a residue, if it has one.
std::optional<Coordinate> alphaCarbon(const AA& residue)
{
    // The name is matched with its PDB padding: " CA " is a C-alpha, whereas calcium is written
    // "CA  ". The first match is taken when alternates are listed.
    for (const Atom& atom : residue.atoms)
        if (atom.name == " CA ")
            return atom.coord;
    return std::nullopt;
}

// Points binned into cubes of the search distance: the nearest point within
// the distance lies in the 27 cubes around a position.
class PointGrid {
public:
    // Keeps a reference to the points, so the vector must outlive the grid and stay unchanged.
    PointGrid(const std::vector<Coordinate>& points, double distance) : points_(points), cell_(distance)
    {
        for (std::size_t i = 0; i < points.size(); ++i)
            cells_[key(cellOf(points[i].x), cellOf(points[i].y), cellOf(points[i].z))].push_back(i);
    }

    // The index of the point nearest p within the distance, or none.
    std::optional<std::size_t> nearest(const Coordinate& p) const
    {
        std::optional<std::size_t> best;
        // Starting at the limit itself, with the equality test below, admits a point exactly at
        // the distance: at 3.0, a squared distance of 9.0 equals the start and is taken while
        // there is no best.
        double bestSquared = cell_ * cell_;
        const std::int64_t cx = cellOf(p.x), cy = cellOf(p.y), cz = cellOf(p.z);
        for (std::int64_t dz = -1; dz <= 1; ++dz)
            for (std::int64_t dy = -1; dy <= 1; ++dy)
                for (std::int64_t dx = -1; dx <= 1; ++dx) {
                    const auto found = cells_.find(key(cx + dx, cy + dy, cz + dz));
                    if (found == cells_.end())
                        continue;
                    for (const std::size_t i : found->second) {
                        const Coordinate& q = points_[i];
                        const double squared =
                            (q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y) + (q.z - p.z) * (q.z - p.z);
                        // Within the distance; the first of equals in file order.
                        if (squared < bestSquared || (squared == bestSquared && (!best || i < *best))) {
                            bestSquared = squared;
                            best = i;
                        }
                    }
                }
        return best;
    }

private:
    // Floor rather than truncation keeps cells equally wide across zero: with a cell of 3, -0.5
    // falls in cell -1 and 0.5 in cell 0.
    std::int64_t cellOf(double v) const { return static_cast<std::int64_t>(std::floor(v / cell_)); }
    static std::uint64_t key(std::int64_t x, std::int64_t y, std::int64_t z)
    {
        // Coordinates are below 100000 A: cells fit in 21 bits each.
        const auto part = [](std::int64_t v) { return static_cast<std::uint64_t>(v + (1 << 20)) & 0x1FFFFF; };
        return part(x) | (part(y) << 21) | (part(z) << 42);
    }

    const std::vector<Coordinate>& points_;
    double cell_;
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> cells_;
};

void count(RecallCount& c, bool recalled)
{
    ++c.residues;
    c.recalled += recalled;
}

} // namespace

char stateClass(char state)
{
    switch (state) {
    case 'H':
    case 'G':
    case 'I':
        return 'H';
    case 'E':
    case 'B':
        return 'E';
    default:
        return ' ';
    }
}

ModelMetrics measureModel(const Protein& truth, const ResidueStates& trueStates, const Protein& model,
                          const ResidueStates& modelStates, double distance)
{
    ModelMetrics m;
    m.distance = distance;
    std::vector<Coordinate> modelAlphas, trueAlphas;
    std::vector<std::size_t> modelResidue; // the AA index of each model C-alpha
    for (std::size_t r = 0; r < model.AAs.size(); ++r)
        if (const std::optional<Coordinate> ca = alphaCarbon(model.AAs[r])) {
            modelAlphas.push_back(*ca);
            modelResidue.push_back(r);
        }
    // True C-alphas without a known state still cover model residues, though the recall loop below
    // skips them.
    for (const AA& residue : truth.AAs)
        if (const std::optional<Coordinate> ca = alphaCarbon(residue))
            trueAlphas.push_back(*ca);
    m.modelResidues = static_cast<int>(modelAlphas.size());
    const PointGrid modelGrid(modelAlphas, distance), trueGrid(trueAlphas, distance);
    for (const Coordinate& ca : modelAlphas)
        m.modelCovered += trueGrid.nearest(ca).has_value();
    for (std::size_t r = 0; r < truth.AAs.size(); ++r) {
        const std::optional<Coordinate> ca = alphaCarbon(truth.AAs[r]);
        // A state list shorter than the residues reads as unknown states at its end.
        const std::optional<char> state = r < trueStates.size() ? trueStates[r] : std::nullopt;
        if (!ca || !state)
            continue;
        ++m.trueResidues;
        const std::optional<std::size_t> near = modelGrid.nearest(*ca);
        m.trueCovered += near.has_value();
        bool recalled = false;
        if (near) {
            const std::size_t other = modelResidue[*near];
            // A model residue without a state counts as ' ', so it can recall only a true ' '.
            const char modelState =
                other < modelStates.size() && modelStates[other] ? *modelStates[other] : ' ';
            // States are compared exactly, not by class: a true 'G' near a model 'H' adds to the
            // helix residues but is not recalled.
            recalled = modelState == *state;
        }
        count(m.overall, recalled);
        const char c = stateClass(*state);
        count(c == 'H' ? m.helix : c == 'E' ? m.strand : m.other, recalled);
        count(m.byState[*state], recalled);
    }
    return m;
}

} // namespace sseval
