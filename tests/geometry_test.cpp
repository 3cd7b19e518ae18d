#include <gtest/gtest.h>

#include <cmath>

#include "TestSupport.h"
#include "sseval/Axis.h"

using namespace sseval;

using testing_support::expectPoint;

namespace {

const double kPi = std::acos(-1.0);

Axis straightZ(int n, double spacing = 1.0)
{
    return testing_support::alongZ(n, spacing);
}

// Two legs meeting at a right angle in (2,0,0).
Axis lShape()
{
    return {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {2, 2, 0}};
}

} // namespace

TEST(Coordinate, LengthDistanceAndMidpoint)
{
    EXPECT_DOUBLE_EQ(length({3, 4, 12}), 13.0);
    EXPECT_DOUBLE_EQ(distance({1, 1, 1}, {1, 1, -2}), 3.0);
    expectPoint(midpoint({0, 2, 4}, {2, 4, 8}), 1, 3, 6);
}

TEST(Coordinate, PointAtDistanceRoundsTheRatioToSinglePrecision)
{
    const Coordinate a(0, 0, 0);
    const Coordinate b(0, 0, 3);
    const Coordinate c = pointAtDistance(a, b, 1.0f);
    // 1/3 held as a float, times 3, in double.
    EXPECT_EQ(c.z, static_cast<double>(static_cast<float>(1.0 / 3.0)) * 3.0);
    EXPECT_NE(c.z, 1.0);
    // Beyond the target when d exceeds the distance.
    EXPECT_NEAR(pointAtDistance(a, b, 6.0f).z, 6.0, 1e-6);
}

TEST(EndAngle, StraightAndTwoPointAxesArePi)
{
    EXPECT_DOUBLE_EQ(endAngle(straightZ(2)), kPi);
    EXPECT_DOUBLE_EQ(endAngle(straightZ(7)), kPi);
    // A straight axis along a direction whose cosine rounds past -1.
    Axis slanted;
    for (int i = 0; i < 5; ++i)
        slanted.emplace_back(0.1 * i, 0.7 * i, 0.3 * i);
    EXPECT_DOUBLE_EQ(endAngle(slanted), kPi);
    // End direction turned by 90 degrees from the start direction.
    EXPECT_NEAR(endAngle(lShape()), kPi / 2, 1e-12);
}

TEST(ArcLength, SignedSumOfSegmentsBetweenPositions)
{
    const Axis p = {{0, 0, 0}, {3, 4, 0}, {3, 4, 2}, {3, 4, 2}, {3, 4, 5}};
    EXPECT_EQ(arcLength(p, 2, 2), 0.0);
    EXPECT_DOUBLE_EQ(arcLength(p, 0, 4), 10.0);
    EXPECT_DOUBLE_EQ(arcLength(p, 4, 0), -10.0);
    EXPECT_DOUBLE_EQ(arcLength(p, 1, 3), 2.0);
    // Equal points at different positions are different points.
    EXPECT_EQ(arcLength(p, 2, 3), 0.0);
    EXPECT_DOUBLE_EQ(arcLength(p, 3, 1), -2.0);
}

TEST(TwoWayDistance, MeanOfBothDirections)
{
    const Axis P = {{0, 0, 0}};
    const Axis Q = {{0, 0, 0}, {0, 0, 2}};
    EXPECT_DOUBLE_EQ(twoWayDistance(P, Q), 0.5);
    EXPECT_DOUBLE_EQ(twoWayDistance(Q, P), 0.5);
    EXPECT_EQ(twoWayDistance(lShape(), lShape()), 0.0);
    EXPECT_TRUE(std::isnan(twoWayDistance(Axis{}, Q)));
}

TEST(ExtendToEnds, ProjectsTheTargetsOntoBothEnds)
{
    struct Case {
        Coordinate B;
        double appendedZ;
    };
    // A = (1, 0, -2.34) is the start target in every case.
    const Case cases[] = {
        {{0, 1, 12}, 12.0}, // the projection of B
        {{0, 0, 20}, 15.0}, // held at 5.0 beyond the end
        {{0, 0, 8}, 10.0},  // behind the end: a copy of the end point
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.appendedZ);
        Axis p = straightZ(11);
        extendToEnds(p, {1, 0, -2.34}, c.B);
        ASSERT_EQ(p.size(), 13u);
        expectPoint(p.back(), 0, 0, c.appendedZ, 1e-5);
        expectPoint(p.front(), 0, 0, -2.3, 1e-5);
        expectPoint(p[1], 0, 0, 0);
        expectPoint(p[11], 0, 0, 10);
    }
}

TEST(ExtendToEnds, NearestTargetIsTheEndTargetAndTiesGoToA)
{
    Axis p = straightZ(3);
    // Both targets 3 from the last point: A is the end target.
    extendToEnds(p, {0, 3, 2}, {0, -3, 2});
    ASSERT_EQ(p.size(), 5u);
    expectPoint(p.back(), 0, 0, 2, 1e-6);
    expectPoint(p.front(), 0, 0, 0, 1e-6);

    // A two-point axis uses its only segment for both directions.
    Axis q = {{0, 0, 0}, {0, 0, 1}};
    extendToEnds(q, {0, 0, -1.5}, {0, 0, 2.2});
    ASSERT_EQ(q.size(), 4u);
    expectPoint(q.front(), 0, 0, -1.5, 1e-5);
    expectPoint(q.back(), 0, 0, 2.2, 1e-5);
}

TEST(ExtendToEnds, DegenerateAxesGetNoPointAtTheDegenerateEnd)
{
    Axis one = {{1, 2, 3}};
    extendToEnds(one, {0, 0, 0}, {5, 5, 5});
    EXPECT_EQ(one.size(), 1u);

    Axis empty;
    extendToEnds(empty, {0, 0, 0}, {5, 5, 5});
    EXPECT_TRUE(empty.empty());

    // p[n-1] == p[n-3]: no end direction, but the start is still extended.
    Axis backAndForth = {{0, 0, -1}, {0, 0, 0}, {0, 0, 1}, {0, 0, 0}};
    extendToEnds(backAndForth, {0, 0, -3}, {0, 0, 0.5});
    ASSERT_EQ(backAndForth.size(), 5u);
    expectPoint(backAndForth.front(), 0, 0, -3, 1e-5);
    expectPoint(backAndForth.back(), 0, 0, 0);

    // Two equal points: neither end has a direction.
    Axis same = {{1, 1, 1}, {1, 1, 1}};
    extendToEnds(same, {0, 0, 0}, {2, 2, 2});
    EXPECT_EQ(same.size(), 2u);
}

TEST(TrimAtFirstBend, KeepsTheFirstLegUpToTheCorner)
{
    Axis p = lShape();
    trimAtFirstBend(p);
    ASSERT_EQ(p.size(), 3u);
    expectPoint(p[2], 2, 0, 0);

    Axis straight = straightZ(6);
    trimAtFirstBend(straight);
    EXPECT_EQ(straight, straightZ(6));

    // A repeated first point makes every angle NaN: nothing is cut.
    Axis repeated = lShape();
    repeated.insert(repeated.begin(), repeated.front());
    const Axis before = repeated;
    trimAtFirstBend(repeated);
    EXPECT_EQ(repeated, before);

    // A fold back (angle pi) is no bend.
    Axis folded = {{0, 0, 0}, {0, 0, 1}, {0, 0, 2}, {0, 0, 1}};
    trimAtFirstBend(folded);
    EXPECT_EQ(folded.size(), 4u);
}

TEST(TrimAtLastBend, KeepsTheLastLegReversed)
{
    Axis p = lShape();
    trimAtLastBend(p);
    ASSERT_EQ(p.size(), 3u);
    expectPoint(p[0], 2, 2, 0);
    expectPoint(p[1], 2, 1, 0);
    expectPoint(p[2], 2, 0, 0);

    Axis straight = straightZ(6);
    trimAtLastBend(straight);
    EXPECT_EQ(straight, straightZ(6));

    Axis two = {{0, 0, 0}, {1, 0, 0}};
    trimAtLastBend(two);
    EXPECT_EQ(two.size(), 2u);
}

TEST(TrimAtBends, WindowsDifferBetweenTheTwoEnds)
{
    // A last segment turned by 0.341 rad from the rest: the first-bend scan
    // (angle 0.341 > 0.34) cuts at the corner; the last-bend scan sees
    // pi - 0.341 = 2.8006 >= 2.8 and keeps the axis.
    const double turn = 0.341;
    Axis p = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2 + std::cos(turn), std::sin(turn), 0}};
    Axis first = p;
    trimAtFirstBend(first);
    EXPECT_EQ(first.size(), 3u);
    Axis last = p;
    trimAtLastBend(last);
    EXPECT_EQ(last, p);

    // Inside the window of the last-bend scan: pi - 0.3425 < 2.8.
    const double turn2 = 0.3425;
    Axis q = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2 + std::cos(turn2), std::sin(turn2), 0}};
    trimAtLastBend(q);
    EXPECT_EQ(q.size(), 2u);
}

TEST(InterpolateAxis, SpecExamples)
{
    Axis two = {{0, 0, 0}, {0, 0, 0.25}};
    interpolateAxis(two, 0.1);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0], Coordinate(0, 0, 0));
    EXPECT_EQ(two[1], Coordinate(0, 0, 0.125));

    Axis one = {{1, 2, 3}};
    interpolateAxis(one, 0.1);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0], Coordinate(1, 2, 3));

    Axis empty;
    interpolateAxis(empty, 0.1);
    EXPECT_TRUE(empty.empty());

    // k = 10: t accumulated by adding 0.1 stops just short of 1, one extra point.
    Axis unit = {{0, 0, 0}, {0, 0, 1}};
    interpolateAxis(unit, 0.1);
    ASSERT_EQ(unit.size(), 11u);
    EXPECT_NEAR(unit.back().z, 1.0, 1e-9);

    // A segment shorter than the step contributes only its start point.
    Axis shortFirst = {{0, 0, 0}, {0, 0, 0.05}, {0, 0, 1.05}};
    interpolateAxis(shortFirst, 0.1);
    ASSERT_EQ(shortFirst.size(), 1u + 11u);
    EXPECT_EQ(shortFirst[0], Coordinate(0, 0, 0));
    EXPECT_EQ(shortFirst[1], Coordinate(0, 0, 0.05));
}

TEST(InterpolateAxis, StraightInputStaysOnItsLine)
{
    Axis p = {{1, 2, 3}, {1, 2, 5}, {1, 2, 6.5}, {1, 2, 9}};
    interpolateAxis(p, 0.1);
    EXPECT_EQ(p.front(), Coordinate(1, 2, 3));
    ASSERT_GT(p.size(), 50u);
    for (std::size_t i = 0; i < p.size(); ++i) {
        EXPECT_EQ(p[i].x, 1.0);
        EXPECT_EQ(p[i].y, 2.0);
        if (i > 0) {
            EXPECT_GE(p[i].z, p[i - 1].z);
        }
    }
    EXPECT_GT(p.back().z, 8.85);
    EXPECT_LT(p.back().z, 9.0);
}
