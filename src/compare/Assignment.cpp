#include "compare/Assignment.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numeric>
#include <utility>

namespace sseval {

namespace {

// Union-find over the rows (0 .. rows-1) and the columns (rows ..).
class DisjointSets {
public:
    explicit DisjointSets(int size) : parent_(static_cast<std::size_t>(size))
    {
        std::iota(parent_.begin(), parent_.end(), 0);
    }

    int find(int x)
    {
        while (parent_[x] != x) {
            parent_[x] = parent_[parent_[x]];
            x = parent_[x];
        }
        return x;
    }

    // The smaller index becomes the root, so the outcome depends only on the
    // pairs joined, not on any size bookkeeping.
    void join(int a, int b)
    {
        a = find(a);
        b = find(b);
        if (a == b)
            return;
        if (a < b)
            parent_[b] = a;
        else
            parent_[a] = b;
    }

private:
    std::vector<int> parent_;
};

// Rows and columns joined by edges, with the edges between them; rows and
// columns ascending, edges by row then column.
struct Component {
    std::vector<int> rows;
    std::vector<int> columns;
    std::vector<AssignmentEdge> edges;
};

// Minimum-cost perfect matching of a square n x n cost matrix (row-major):
// Kuhn-Munkres with row and column potentials, one shortest augmenting path
// per row, O(n^3). Returns, per row, its column.
std::vector<int> hungarian(int n, const std::vector<double>& cost)
{
    const double unreached = std::numeric_limits<double>::infinity();
    // Indices from 1; column 0 and row 0 are the algorithm's virtual start.
    std::vector<double> u(n + 1, 0.0);
    std::vector<double> v(n + 1, 0.0);
    std::vector<int> rowOfColumn(n + 1, 0);
    std::vector<int> way(n + 1, 0);
    std::vector<double> minSlack(n + 1);
    std::vector<char> used(n + 1);
    for (int i = 1; i <= n; ++i) {
        rowOfColumn[0] = i;
        int j0 = 0;
        std::fill(minSlack.begin(), minSlack.end(), unreached);
        std::fill(used.begin(), used.end(), 0);
        do {
            used[j0] = 1;
            const int i0 = rowOfColumn[j0];
            const double* costRow = &cost[static_cast<std::size_t>(i0 - 1) * n];
            double delta = unreached;
            int j1 = 0;
            for (int j = 1; j <= n; ++j) {
                if (used[j])
                    continue;
                const double slack = costRow[j - 1] - u[i0] - v[j];
                if (slack < minSlack[j]) {
                    minSlack[j] = slack;
                    way[j] = j0;
                }
                // Strictly smaller: the lowest column wins a tie.
                if (minSlack[j] < delta) {
                    delta = minSlack[j];
                    j1 = j;
                }
            }
            for (int j = 0; j <= n; ++j) {
                if (used[j]) {
                    u[rowOfColumn[j]] += delta;
                    v[j] -= delta;
                } else {
                    minSlack[j] -= delta;
                }
            }
            j0 = j1;
        } while (rowOfColumn[j0] != 0);
        do {
            const int j1 = way[j0];
            rowOfColumn[j0] = rowOfColumn[j1];
            j0 = j1;
        } while (j0 != 0);
    }
    std::vector<int> columnOfRow(n, -1);
    for (int j = 1; j <= n; ++j)
        columnOfRow[rowOfColumn[j] - 1] = j - 1;
    return columnOfRow;
}

// Solves one component into chosen (indexed by global row). localRow and
// localColumn map global indices to the component's, for its own rows and
// columns.
void solveComponent(const Component& component, double unmatchedCost, std::vector<int>& localRow,
                    std::vector<int>& localColumn, std::vector<int>& chosen)
{
    const int r = static_cast<int>(component.rows.size());
    const int c = static_cast<int>(component.columns.size());
    for (int i = 0; i < r; ++i)
        localRow[component.rows[i]] = i;
    for (int j = 0; j < c; ++j)
        localColumn[component.columns[j]] = j;

    // A lone edge needs no solver: it is cheaper than leaving its row unmatched.
    if (r == 1 && c == 1) {
        chosen[component.rows[0]] = component.columns[0];
        return;
    }

    double largest = 0.0;
    for (const AssignmentEdge& e : component.edges)
        largest = std::max(largest, std::abs(e.cost));
    // With an infinite unmatched cost, a finite one that outweighs any
    // difference in pairing costs: one more pair then always wins, and among
    // pairings of as many rows the cheapest one wins.
    const double unmatched = std::isinf(unmatchedCost) ? 1.0 + 2.0 * r * largest : unmatchedCost;
    largest = std::max(largest, std::abs(unmatched));

    // Square matrix of n = r + c: the real rows, then c filler rows; the real
    // columns, then one "unmatched" column per real row. Real row i reaches
    // its own unmatched column at the unmatched cost; filler rows take any
    // column at no cost, absorbing the columns and unmatched columns the real
    // rows leave. Every other cell is forbidden.
    //
    // Every real row on its own unmatched column and the filler rows on the
    // real columns make a perfect matching of allowed cells costing at most
    // n * largest, and any matching through a forbidden cell costs more than
    // forbidden - (n - 1) * largest; so this finite forbidden cost, above
    // (2n - 1) * largest, is never part of an optimum.
    const int n = r + c;
    const double forbidden = (n + 1.0) * (2.0 * largest + 1.0);
    std::vector<double> cost(static_cast<std::size_t>(n) * n, forbidden);
    for (const AssignmentEdge& e : component.edges)
        cost[static_cast<std::size_t>(localRow[e.row]) * n + localColumn[e.column]] = e.cost;
    for (int i = 0; i < r; ++i)
        cost[static_cast<std::size_t>(i) * n + c + i] = unmatched;
    std::fill(cost.begin() + static_cast<std::ptrdiff_t>(r) * n, cost.end(), 0.0);

    const std::vector<int> columnOfRow = hungarian(n, cost);
    for (int i = 0; i < r; ++i) {
        const int j = columnOfRow[i];
        // Only a real column reached through an edge is a pairing; checking
        // the cell keeps a forbidden one out whatever the arithmetic did.
        if (j < c && cost[static_cast<std::size_t>(i) * n + j] < forbidden)
            chosen[component.rows[i]] = component.columns[j];
    }
}

} // namespace

std::vector<int> assignMinimumCost(int rows, int columns, const std::vector<AssignmentEdge>& edges,
                                   double unmatchedCost)
{
    std::vector<int> chosen(static_cast<std::size_t>(std::max(rows, 0)), -1);
    if (rows <= 0 || columns <= 0)
        return chosen;

    // The edges worth taking: in range, finite, and cheaper than leaving the
    // row unmatched (false for every cost when unmatchedCost is NaN).
    std::vector<AssignmentEdge> kept;
    kept.reserve(edges.size());
    for (const AssignmentEdge& e : edges) {
        if (e.row < 0 || e.row >= rows || e.column < 0 || e.column >= columns)
            continue;
        if (!std::isfinite(e.cost) || !(e.cost < unmatchedCost))
            continue;
        kept.push_back(e);
    }
    if (kept.empty())
        return chosen;
    // By row, column and cost, so the first of each (row, column) is its
    // cheapest and the order no longer depends on the input's.
    std::sort(kept.begin(), kept.end(), [](const AssignmentEdge& a, const AssignmentEdge& b) {
        if (a.row != b.row)
            return a.row < b.row;
        if (a.column != b.column)
            return a.column < b.column;
        return a.cost < b.cost;
    });
    kept.erase(std::unique(kept.begin(), kept.end(),
                           [](const AssignmentEdge& a, const AssignmentEdge& b) {
                               return a.row == b.row && a.column == b.column;
                           }),
               kept.end());

    DisjointSets sets(rows + columns);
    for (const AssignmentEdge& e : kept)
        sets.join(e.row, rows + e.column);

    // Components numbered by their lowest row; the edges are in row order,
    // so each component's rows, columns (sorted below) and edges come out
    // ascending.
    std::vector<int> componentOfRoot(static_cast<std::size_t>(rows + columns), -1);
    std::vector<Component> components;
    std::vector<char> columnSeen(static_cast<std::size_t>(columns), 0);
    for (const AssignmentEdge& e : kept) {
        const int root = sets.find(e.row);
        int& index = componentOfRoot[root];
        if (index < 0) {
            index = static_cast<int>(components.size());
            components.emplace_back();
        }
        Component& component = components[index];
        if (component.rows.empty() || component.rows.back() != e.row)
            component.rows.push_back(e.row);
        if (!columnSeen[e.column]) {
            columnSeen[e.column] = 1;
            component.columns.push_back(e.column);
        }
        component.edges.push_back(e);
    }

    std::vector<int> localRow(static_cast<std::size_t>(rows), -1);
    std::vector<int> localColumn(static_cast<std::size_t>(columns), -1);
    for (Component& component : components) {
        std::sort(component.columns.begin(), component.columns.end());
        solveComponent(component, unmatchedCost, localRow, localColumn, chosen);
    }
    return chosen;
}

} // namespace sseval
