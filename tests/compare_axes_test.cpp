/*
 * Checks compareAxes in two ways: against figures worked out by hand for straight lines along z,
 * and against literal::compareAxes on random curves and degenerate shapes. Tests pass a pair of
 * axes to compare, which keeps both the metrics and the text written from them, so numbers and
 * wording can be checked from one run. expectSameAsLiteral gives the same pair to both
 * implementations and compares every figure and the whole account. The first axis is the true one
 * and the second the traced one, and the points and the comparison mostly share a spacing of 0.1.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

#include "LiteralCompareAxes.h"
#include "TestSupport.h"
#include "compare/AxisPairMetrics.h"
#include "sseval/Outputs.h"

using namespace sseval;

using testing_support::splitLines;

namespace {

// n points along z from z0, step apart, at (x, y).
Axis line(int n, double z0 = 0.0, double x = 0.0, double y = 0.0, double step = 0.1)
{
    return testing_support::alongZ(n, step, x, y, z0);
}

struct Compared {
    AxisPairMetrics r;
    std::string account;
};

// The comparison's figures and its account as the console shows it.
Compared compare(const Axis& p, const Axis& q)
{
    const Comparison c = compareAxes(p, q, 0.1);
    std::ostringstream err;
    writeComparisonAccount(c, err);
    return {c.metrics, err.str()};
}

// Metrics may differ by rounding up to 1e-9, but twoWayDistance and the account must be identical.
// A change to the order of arithmetic in the distance search can therefore fail here even when the
// result is numerically close.
void expectSameAsLiteral(const Axis& p, const Axis& q)
{
    const Compared fast = compare(p, q);
    const AxisPairMetrics& f = fast.r;
    std::ostringstream literalErr;
    const literal::Result l = literal::compareAxes(p, q, 0.1, literalErr);
    // Two NaNs count as equal, since both sides may have no overlap to measure. The a == b test is
    // needed for equal infinities, whose difference is NaN and would fail the tolerance.
    const auto same = [](double a, double b) {
        return (std::isnan(a) && std::isnan(b)) || a == b || std::fabs(a - b) <= 1e-9;
    };
    EXPECT_TRUE(same(f.lengthTrueAxis, l.metrics.lengthTrueAxis));
    EXPECT_TRUE(same(f.lengthDetectedAxis, l.metrics.lengthDetectedAxis));
    EXPECT_TRUE(same(f.lengthMatched, l.metrics.lengthMatched));
    // The nearest-point searches give the very numbers of the step-by-step
    // searches, however they are organised.
    EXPECT_TRUE((std::isnan(f.twoWayDistance) && std::isnan(l.metrics.twoWayDistance))
                || f.twoWayDistance == l.metrics.twoWayDistance);
    EXPECT_TRUE(same(f.crossDisplacement, l.metrics.crossDisplacement));
    EXPECT_TRUE(same(f.lengthDisplacement, l.metrics.lengthDisplacement));
    EXPECT_TRUE(same(f.lengthErrorProportion, l.metrics.lengthErrorProportion));
    // The accounts (closest points, overlap, where s ends) agree line by line.
    EXPECT_EQ(fast.account, literalErr.str());
}

// A smooth random curve through a few control points, resampled at 0.1.
Axis randomCurve(std::mt19937& rng, int controls, double spread)
{
    std::uniform_real_distribution<double> jitter(-spread, spread);
    Axis a;
    Coordinate c(jitter(rng) * 5, jitter(rng) * 5, jitter(rng) * 5);
    // With the spread of 1.0 used here, x advances by 1.4 to 4.6 between control points (3 * 0.8 -
    // 1 to 3 * 1.2 + 1), so a curve never doubles back along x.
    Coordinate dir(1 + jitter(rng) * 0.2, jitter(rng) * 0.2, jitter(rng) * 0.2);
    for (int i = 0; i < controls; ++i) {
        a.push_back(c);
        c = c + dir * 3.0 + Coordinate(jitter(rng), jitter(rng), jitter(rng));
    }
    interpolateAxis(a, 0.1);
    return a;
}

} // namespace

TEST(CompareAxes, IdenticalAxesMatchCompletely)
{
    const Axis p = line(101);
    const Compared c = compare(p, p);
    EXPECT_EQ(c.r.crossDisplacement, 0.0);
    EXPECT_EQ(c.r.twoWayDistance, 0.0);
    EXPECT_NEAR(c.r.lengthDisplacement, 0.0, 1e-12);
    EXPECT_NEAR(c.r.lengthErrorProportion, 0.0, 1e-12);
    // 101 points make 100 steps of 0.1, hence 10.
    EXPECT_NEAR(c.r.lengthTrueAxis, 10.0, 1e-9);
    EXPECT_EQ(c.r.lengthDetectedAxis, c.r.lengthTrueAxis);
    EXPECT_EQ(c.r.lengthMatched, c.r.lengthTrueAxis);
}

TEST(CompareAxes, SidewaysShiftGivesTheCrossDisplacement)
{
    const int n = 51;
    const double D = 1.5;
    const Compared c = compare(line(n), line(n, 0.0, D));
    // There are n offsets but only n - 1 steps of length, which puts the figure slightly above the
    // shift: 1.5 * sqrt(51 / 50) is about 1.515. The two-way distance has no such factor.
    EXPECT_NEAR(c.r.crossDisplacement, D * std::sqrt(double(n) / (n - 1)), 1e-9);
    EXPECT_NEAR(c.r.twoWayDistance, D, 1e-9);
    EXPECT_NEAR(c.r.lengthDisplacement, 0.0, 1e-9);
}

TEST(CompareAxes, FullAccountOfAHalfCoveredAxis)
{
    // q covers the first half of p, 1 angstrom to the side.
    const Compared c = compare(line(21), line(11, 0.0, 1.0));
    // The text is compared whole, including the sign of "-0" and the stream's default six digits.
    // Line s runs one step past the end of q, to 1.1, and the longitudinal displacement agrees
    // with 2 + 1 - 2 * 1.1 = 0.8.
    const std::string expected =
        "For true axis p and traced axis q: \n"
        "Closest point on p is 0 0 0 at index 0\n"
        "Closest point on q is 1 0 0 at index 0\n"
        "\n"
        "b = 1\n"
        "a = -0\n"
        "Number of points in p is 21\n"
        "Number of points in q is 11\n"
        "\n"
        "q has ended before p. Ending line s.\n"
        "\n"
        "Length of p is 2\n"
        "Length of q is 1\n"
        "Length of s is 1.1\n"
        "Cross displacement is 1.0959\n"
        "Longitudinal displacement is 0.8\n"
        "Proportion of incorrect length to combined length of axes is 0.444444\n";
    EXPECT_EQ(c.account, expected);
    expectSameAsLiteral(line(21), line(11, 0.0, 1.0));
}

TEST(CompareAxes, TracedAxisBeyondTheEndHasNoOverlap)
{
    const Compared c = compare(line(11), line(11, 2.0));
    EXPECT_TRUE(testing_support::hasLine(c.account, "Closest point on p is 0 0 1 at index 10"));
    EXPECT_TRUE(testing_support::hasLine(c.account, "Closest point on q is 0 0 2 at index 0"));
    EXPECT_TRUE(testing_support::hasLine(c.account, "Insufficient length for cross-displacement comparison. Continuing..."));
    // Either NaN or infinity is accepted.
    EXPECT_FALSE(std::isfinite(c.r.crossDisplacement));
}

TEST(CompareAxes, SlightlyShorterTracedAxisMatchesItsWholeLength)
{
    // q one point (0.1) shorter at the end: every point of p still pairs.
    const Compared c = compare(line(31), line(30));
    EXPECT_TRUE(testing_support::hasLine(c.account, "Lines match through near the entirety of their lengths."));
    EXPECT_FALSE(testing_support::hasLine(c.account, "q has ended before p. Ending line s."));
    EXPECT_NEAR(c.r.lengthMatched, c.r.lengthDetectedAxis, 1e-12);
    EXPECT_NEAR(c.r.lengthDisplacement, 0.1, 1e-9);
}

TEST(CompareAxes, FastComparisonEqualsTheLiteralOne)
{
    // The fixed seed repeats the same generator sequence on each run, so a trial number reported
    // by SCOPED_TRACE can be found again.
    std::mt19937 rng(20261215);
    std::uniform_real_distribution<double> shift(-3.0, 3.0);
    for (int trial = 0; trial < 40; ++trial) {
        SCOPED_TRACE(trial);
        const Axis p = randomCurve(rng, 4 + trial % 7, 1.0);
        Axis q = randomCurve(rng, 3 + trial % 5, 1.0);
        if (trial % 3 == 0) {
            // A noisy copy of part of p.
            q.assign(p.begin() + trial % 5, p.end() - trial % 4);
            for (Coordinate& c : q)
                c = c + Coordinate(shift(rng) * 0.1, shift(rng) * 0.1, 0.0);
        }
        // Random curves all run towards positive x; reversing q covers axes traced in the opposite
        // direction. Trial 9 is both a noisy copy and reversed.
        if (trial % 4 == 1)
            q = Axis(q.rbegin(), q.rend());
        expectSameAsLiteral(p, q);
    }
    // Degenerate shapes: single points, repeated points, exact ties.
    expectSameAsLiteral({{0, 0, 0}}, {{1, 0, 0}});
    expectSameAsLiteral(line(5), {{0, 0, 0.2}});
    expectSameAsLiteral({{0, 0, 0}, {0, 0, 0}, {0, 0, 0.1}, {0, 0, 0.1}, {0, 0, 0.3}}, line(4));
    // Each q point falls midway between two p points, 0.05 from both, so the choice between
    // equally near points must agree.
    expectSameAsLiteral(line(30), line(30, 0.05));
    expectSameAsLiteral(line(30), line(10, 1.0, 0.3));
}
