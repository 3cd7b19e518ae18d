// Minimum-cost assignment of true elements (rows) to detections (columns):
// each row takes at most one column and each column serves at most one row.
#pragma once

#include <vector>

namespace sseval {

// One admissible pairing of row (element) and column (detection) with its cost.
struct AssignmentEdge {
    int row;
    int column;
    double cost;
};

// Chooses a set of admissible pairings, each row and each column in at most
// one, that minimises
//     sum of chosen costs + unmatchedCost * (rows left without a column).
// Returns, per row, the chosen column or -1.
//
// Edges with a row or column out of range or a non-finite cost are ignored;
// of several edges for the same (row, column) the cheapest counts. An edge
// costing unmatchedCost or more is never taken: leaving its row unmatched
// costs no more, so the row stays unmatched rather than take it. A NaN or
// -infinity unmatchedCost therefore pairs nothing, while +infinity pairs as
// many rows as possible and, among those pairings, the cheapest.
//
// Rows and columns that share no edge are solved apart (the connected
// components of the edge graph), each with the Hungarian method, so a large
// sparse input costs little. The same input always gives the same output.
std::vector<int> assignMinimumCost(int rows, int columns, const std::vector<AssignmentEdge>& edges,
                                   double unmatchedCost);

} // namespace sseval
