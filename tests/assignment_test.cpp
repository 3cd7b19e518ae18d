/*
 * Checks assignMinimumCost in two ways: against a table of small problems solved by hand, and
 * against an exhaustive search on random ones. The answer under test gives each row a column or
 * -1, and a row left out costs unmatchedCost. For the random problems the test first checks that
 * the answer is a valid pairing and adds up its cost from the edges. It then compares that total
 * with the least total the search finds.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "compare/Assignment.h"

using namespace sseval;

namespace {

// One problem and its answer: expected has an entry for each row, the column it takes or -1. The
// name is printed when the case fails.
struct HandCase {
    std::string name;
    int rows;
    int columns;
    std::vector<AssignmentEdge> edges;
    double unmatchedCost;
    std::vector<int> expected;
};

TEST(Assignment, HandCases)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // In the case of two components, rows 2 and 3 cross over: 1 + 4 = 5 beats 6 + 2 = 8. With an
    // infinite unmatched cost, row 0 accepts column 1 at 50 so that row 1 can have column 0, its
    // only edge.
    const std::vector<HandCase> cases = {
        {"empty", 0, 0, {}, 9.0, {}},
        {"rows without columns", 2, 0, {}, 9.0, {-1, -1}},
        {"one row, many columns", 1, 4, {{0, 0, 5.0}, {0, 1, 2.0}, {0, 2, 3.0}, {0, 3, 2.5}}, 9.0, {1}},
        // Greedy takes (0,0) at 1 and leaves row 1 with 10 (total 11); the
        // crossed pairing costs 4.
        {"greedy is wrong", 2, 2, {{0, 0, 1.0}, {0, 1, 2.0}, {1, 0, 2.0}, {1, 1, 10.0}}, 20.0, {1, 0}},
        // Row 1 pairing with column 1 costs 8, more than leaving it out (5).
        {"unmatched beats a bad pairing", 2, 2, {{0, 0, 1.0}, {1, 0, 2.0}, {1, 1, 8.0}}, 5.0, {0, -1}},
        // Giving column 0 to row 1 and leaving row 0 out: 1 + 5 < 4 + 5.
        {"the cheaper row takes the column", 2, 1, {{0, 0, 4.0}, {1, 0, 1.0}}, 5.0, {-1, 0}},
        {"two independent components", 4, 4,
         {{0, 1, 1.0}, {1, 1, 1.0}, {1, 0, 3.0}, {2, 3, 1.0}, {3, 3, 2.0}, {3, 2, 4.0}, {2, 2, 6.0}}, 10.0,
         {1, 0, 3, 2}},
        {"duplicates keep the cheapest; bad edges ignored", 1, 2,
         {{0, 0, 7.0}, {0, 0, 1.0}, {0, 1, 3.0}, {0, 5, 0.0}, {-1, 0, 0.0}, {0, 1, nan}}, 9.0, {0}},
        {"an edge costing the unmatched cost is not taken", 1, 1, {{0, 0, 9.0}}, 9.0, {-1}},
        {"an infinite unmatched cost pairs every row it can", 2, 2, {{0, 0, 1.0}, {0, 1, 50.0}, {1, 0, 2.0}},
         std::numeric_limits<double>::infinity(), {1, 0}},
    };
    for (const HandCase& c : cases)
        EXPECT_EQ(assignMinimumCost(c.rows, c.columns, c.edges, c.unmatchedCost), c.expected) << c.name;
}

// The cheapest cost of each (row, column) given.
std::map<std::pair<int, int>, double> cheapestEdges(const std::vector<AssignmentEdge>& edges)
{
    std::map<std::pair<int, int>, double> cheapest;
    for (const AssignmentEdge& e : edges) {
        // emplace leaves an existing entry alone and returns it, so a later duplicate replaces the
        // cost only when it is lower: 7 then 1 keeps 1.
        auto [it, added] = cheapest.emplace(std::make_pair(e.row, e.column), e.cost);
        if (!added && e.cost < it->second)
            it->second = e.cost;
    }
    return cheapest;
}

// Every partial injective map of rows to columns along the edges; returns the
// least total cost.
double bruteForce(int row, int rows, const std::map<std::pair<int, int>, double>& cheapest,
                  std::vector<char>& columnUsed, double unmatchedCost)
{
    if (row == rows)
        return 0.0;
    // Leaving the row out is possible whatever the edges are, so best starts from a real total
    // even for a row without any.
    double best = unmatchedCost + bruteForce(row + 1, rows, cheapest, columnUsed, unmatchedCost);
    for (const auto& [key, cost] : cheapest) {
        if (key.first != row || columnUsed[key.second])
            continue;
        // The column is taken only while the later rows are tried. Freeing it afterwards lets the
        // next edge start from the same state and hands columnUsed back to the caller unchanged.
        columnUsed[key.second] = 1;
        best = std::min(best, cost + bruteForce(row + 1, rows, cheapest, columnUsed, unmatchedCost));
        columnUsed[key.second] = 0;
    }
    return best;
}

TEST(Assignment, MatchesBruteForceOnRandomCases)
{
    // The fixed seed repeats the same problems on each run, so the trial number in a failure is
    // enough to find its case again.
    std::mt19937 random(20240623u);
    // At most 6 rows and columns keep the exhaustive search quick, and 0 brings in problems with
    // an empty side.
    std::uniform_int_distribution<int> size(0, 6);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_real_distribution<double> costOf(0.0, 10.0);
    // Costs run up to 10, so about one edge in ten costs more than leaving its row out.
    const double unmatchedCost = 9.0;
    for (int trial = 0; trial < 400; ++trial) {
        const int rows = size(random);
        const int columns = size(random);
        const double density = unit(random);
        std::vector<AssignmentEdge> edges;
        // Each pair gets edges until a draw fails. The chance of another stays below 0.6, so the
        // loop ends, and a pair may get none, one or several.
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < columns; ++j)
                while (unit(random) < density * 0.6) // now and then a duplicate
                    edges.push_back({i, j, costOf(random)});

        const std::vector<int> chosen = assignMinimumCost(rows, columns, edges, unmatchedCost);
        SCOPED_TRACE("trial " + std::to_string(trial));
        ASSERT_EQ(static_cast<int>(chosen.size()), rows);
        // The same input must give the same pairing again, even where several pairings tie.
        EXPECT_EQ(assignMinimumCost(rows, columns, edges, unmatchedCost), chosen);

        const auto cheapest = cheapestEdges(edges);
        std::vector<char> columnUsed(static_cast<std::size_t>(columns), 0);
        double total = 0.0;
        for (int i = 0; i < rows; ++i) {
            if (chosen[i] < 0) {
                EXPECT_EQ(chosen[i], -1);
                total += unmatchedCost;
                continue;
            }
            // Fatal, because the column is used as an index into columnUsed below.
            ASSERT_LT(chosen[i], columns);
            const auto edge = cheapest.find({i, chosen[i]});
            ASSERT_NE(edge, cheapest.end()) << "row " << i << " took column " << chosen[i] << " without an edge";
            EXPECT_LT(edge->second, unmatchedCost);
            EXPECT_FALSE(columnUsed[chosen[i]]) << "column " << chosen[i] << " taken twice";
            columnUsed[chosen[i]] = 1;
            total += edge->second;
        }
        // The search needs every column free at the start, and the loop above has marked the
        // chosen ones.
        std::fill(columnUsed.begin(), columnUsed.end(), 0);
        // Totals are compared, not columns, since different pairings may cost the same. The
        // tolerance covers sums added in a different order.
        EXPECT_NEAR(total, bruteForce(0, rows, cheapest, columnUsed, unmatchedCost), 1e-9);
    }
}

} // namespace
