#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <utility>

#include "ResultFixtures.h"
#include "RunSupport.h"
#include "TestSupport.h"
#include "compare/Matching.h"
#include "sseval/Outputs.h"
#include "report/Drawing.h"

using namespace sseval;

using namespace testing_support;

// A match without a detection, in the tables of cases below.
constexpr int kNoTrace = -1;

namespace {

// A run's result built by hand: the first nHelix true axes are helices, the
// others strands; the traced axes are detections numbered from 0, named as
// helices, and the sticks are numbered after all of them.
struct Fixture {
    RunResult result;
    MatchSettings settings;
    std::string out;
    std::string err;

    Fixture(const std::vector<Axis>& trueAxes, int nHelix, const std::vector<Axis>& traced)
    {
        for (std::size_t i = 0; i < trueAxes.size(); ++i)
            result.elements.push_back(
                trueElement(static_cast<int>(i) < nHelix ? ElementKind::Helix : ElementKind::Strand, trueAxes[i]));
        result.detections = detectionsAlong(traced);
        result.inputs.helices = HelixInput::PointFiles;
        result.inputs.helixSeriesEnd = static_cast<int>(traced.size());
    }

    // Matches, keeping the matching's account.
    const MatchResult& match()
    {
        result.inputs.sticks = settings.stickInputEmpty ? StickInput::Empty : StickInput::Series;
        result.matching = matchElements(result.elements, result.detections, result.structure, settings);
        std::ostringstream o;
        std::ostringstream e;
        writeMatchingAccount(result, o, e);
        out = o.str();
        err = e.str();
        return result.matching;
    }

    // Matching and measuring as a run does them; returns the console account
    // (standard output) of the matching and of every element.
    std::string run()
    {
        match();
        std::ostringstream o;
        std::ostringstream e;
        writeElementAccount(result, o, e);
        err += e.str();
        return out + o.str();
    }

    std::vector<std::string> report() const { return splitLines(reportText(result)); }
};

} // namespace

TEST(Matching, CentreGateIsStrict)
{
    // Both traces run along the true axis; their centres are 9.0 and 8.99 away.
    Fixture at9({rod(0, 0, -1, 1)}, 1, {rod(0, 0, -1, 19)});
    EXPECT_EQ(at9.match().elements[0].trace.value_or(kNoTrace), kNoTrace);
    EXPECT_EQ(at9.out, "There is no trace detected for true Helix/Sheet 1\n");
    EXPECT_EQ(at9.err.find("For true axis p"), std::string::npos);
    EXPECT_TRUE(hasLine(at9.err, "True center: 0 0 0"));
    EXPECT_TRUE(hasLine(at9.err, "Comparing trace 0"));
    EXPECT_TRUE(hasLine(at9.err, "Done comparing trace 0"));

    Fixture below({rod(0, 0, -1, 1)}, 1, {rod(0, 0, -1, 18.9)});
    EXPECT_EQ(below.match().elements[0].trace.value_or(kNoTrace), 0);
    EXPECT_EQ(below.out, "");
}

TEST(Matching, ClaimIsTheTruncatedCrossDisplacement)
{
    // Helix 1 lies 2.7 from the trace; helix 2 lies 2.5 (claim 2: no take-over)
    // or 1.9 (take-over: both keep naming the trace, claimed with 1). A third
    // helix shows the claim left: it takes the trace over lying just within
    // it, not lying just beyond it (a side shift D gives a lateral error of
    // D * 1.005 here).
    struct Case {
        double second;
        int secondBest;
        int claim;
    };
    for (const Case& c : {Case{2.5, kNoTrace, 2}, Case{1.9, 0, 1}})
        for (const auto& [probe, probeBest] : {std::pair<double, int>{c.claim - 0.1, 0}, {c.claim + 0.05, kNoTrace}}) {
            SCOPED_TRACE(std::to_string(c.second) + " then " + std::to_string(probe));
            Fixture f({rod(2.7, 0, 0, 10), rod(c.second, 0, 0, 10), rod(probe, 0, 0, 10)}, 3, {rod(0, 0, 0, 10)});
            const MatchResult& m = f.match();
            EXPECT_EQ(m.elements[0].trace.value_or(kNoTrace), 0);
            EXPECT_EQ(m.elements[1].trace.value_or(kNoTrace), c.secondBest);
            EXPECT_EQ(m.elements[2].trace.value_or(kNoTrace), probeBest);
        }
}

TEST(Matching, BetterTraceFreesTheOneHeldBefore)
{
    // Trace 0 lies 2 away, trace 1 lies 1 away: the helix ends with trace 1
    // (claimed with 1) and trace 0 is free again. A second helix shows the
    // claims: 3 from trace 0 it takes it (claimed with 2 it could not); 0.95
    // from trace 1 it takes trace 1, 1.05 from it it keeps trace 0.
    struct Probe {
        double x, y;
        int best;
    };
    for (const Probe& p : {Probe{5, 0, 0}, Probe{1, 0.95, 1}, Probe{1, 1.05, 0}}) {
        SCOPED_TRACE(std::to_string(p.x) + ", " + std::to_string(p.y));
        Fixture f({rod(0, 0, 0, 10), rod(p.x, p.y, 0, 10)}, 2, {rod(2, 0, 0, 10), rod(1, 0, 0, 10)});
        const MatchResult& m = f.match();
        EXPECT_EQ(m.elements[0].trace.value_or(kNoTrace), 1);
        EXPECT_EQ(m.elements[1].trace.value_or(kNoTrace), p.best);
    }
}

// A trace running against the true axis is turned round to be compared, and
// stays turned: the detection is left as read, the result says which way it
// ends up running.
TEST(Matching, ReversedTraceStaysReversed)
{
    Axis backwards = rod(0.5, 0, 0, 10);
    backwards = Axis(backwards.rbegin(), backwards.rend());
    Fixture f({rod(0, 0, 0, 10)}, 1, {backwards});
    const MatchResult& m = f.match();
    EXPECT_TRUE(hasLine(f.err, "Reversed this helix."));
    ASSERT_EQ(m.elements[0].candidates.size(), 1u);
    ASSERT_TRUE(m.elements[0].candidates[0].element);
    EXPECT_TRUE(m.elements[0].candidates[0].element->turned);
    EXPECT_TRUE(m.elements[0].measurement.reversed);
    EXPECT_EQ(m.endsReversed, std::vector<char>({1}));
    EXPECT_EQ(f.result.detections[0].axis, backwards);
    const Axis drawn = drawnAxis(f.result, 0);
    EXPECT_LT(drawn.front().z, drawn.back().z);
}

TEST(Report, RowsConsoleAndSpecificity)
{
    // Helix 1 matched 1 to the side, helix 2 short (flagged) though matched,
    // helix 3 without a trace, strand 4 matched exactly.
    Fixture f({rod(0, 0, 0, 10), rod(20, 0, 0, 1), rod(40, 0, 0, 10), rod(60, 0, 0, 5)}, 3,
              {rod(1, 0, 0, 10), rod(20, 0, 0, 1), rod(60, 0, 0, 5)});
    f.result.elements[1].tooShortForAxis = true;
    f.result.inputs.helixSeriesEnd = 2; // two helix traces, numbered from 0
    // The third trace is the first of a stick series.
    f.result.detections[2] = detection(rod(60, 0, 0, 5), 1, true, "trace", DetectionSource::Sticks);
    // Residues: one helix residue, one strand residue 2.5 from trace 0, one
    // loop residue 2.5 from trace 2 (beyond its 2.0 limit).
    for (auto [ss, x] : {std::pair<char, double>{'H', 0.0}, {'S', 3.5}, {'L', 62.5}}) {
        AA aa;
        aa.ss = ss;
        Atom n;
        n.name = " N  ";
        n.type = 'N';
        n.coord = Coordinate(x, 0, 5);
        aa.atoms.push_back(n);
        f.result.structure.AAs.push_back(aa);
    }
    const std::string console = f.run();
    const std::vector<std::string> report = f.report();
    ASSERT_EQ(report.size(), 8u);
    EXPECT_EQ(report[0], "Using axis interpolation stepSize 0.1");
    EXPECT_EQ(report[1],
              "Helix#True, Helix#Trace, LengthTrueAxis, LengthDetectedAxis, TwoWayDistance, "
              "CrossDisplacement, LengthDisplacement, LengthErrorProportion, FalsePositives, Sensitivity");
    EXPECT_EQ(report[2], "");
    EXPECT_EQ(report[3], "   Specificity of Helix= 50.00%");
    EXPECT_EQ(report[4], "1, 1, 10.00, 10.00, 1.00, 1.00, 0.00, 0.00, 1, ");
    EXPECT_EQ(report[5], "2, N/A, 1.00, N/A, N/A, N/A, N/A");
    EXPECT_EQ(report[6], "3, N/A, 10.00, N/A, N/A, N/A, N/A");
    EXPECT_EQ(report[7], "4, 3, 5.00, 5.00, 0.00, 0.00, 0.00, 0.00, 0, ");

    const std::string expected =
        "There is no trace detected for true Helix/Sheet 3\n"
        "\n"
        "trueHelix #1 --> traceHelix0\n"
        "------------------------------------\n"
        "Lateral Discrepancy:\t\t\t1.00499\n"
        "Longitudinal Discrepancy:\t\t      0\n"
        "\n"
        "trueHelix #2\n"
        "------------------------------------\n"
        "No trace corresponds enough to true helix/sheet 2\n"
        "\n"
        "\n"
        "trueHelix #3\n"
        "------------------------------------\n"
        "No trace corresponds enough to true helix/sheet 3\n"
        "\n"
        "\n"
        "trueSheet #4 --> traceSheet1\n"
        "------------------------------------\n"
        "Lateral Discrepancy:\t\t\t0\n"
        "Longitudinal Discrepancy:\t\t      0\n";
    EXPECT_EQ(console, expected);

    // The same, as values.
    const MatchResult& m = f.result.matching;
    ASSERT_EQ(m.elements.size(), 4u);
    EXPECT_TRUE(m.elements[0].measured);
    EXPECT_EQ(m.elements[0].trace.value_or(kNoTrace), 0);
    EXPECT_NEAR(m.elements[0].measurement.metrics.crossDisplacement, 1.00499, 1e-5);
    std::ostringstream account;
    writeComparisonAccount(m.elements[0].measurement, account);
    EXPECT_NE(account.str().find("For true axis p and traced axis q: \n"), std::string::npos);
    EXPECT_NE(f.err.find(account.str()), std::string::npos);
    EXPECT_EQ(m.elements[1].trace.value_or(kNoTrace), 1); // kept, but a helix too short for an axis is not reported with it
    EXPECT_FALSE(m.elements[1].measured);
    const Axis& shortAxis = f.result.elements[1].axis;
    EXPECT_EQ(m.elements[1].trueAxisLength, arcLength(shortAxis, 0, shortAxis.size() - 1));
    EXPECT_EQ(m.elements[2].trace.value_or(kNoTrace), kNoTrace);
    EXPECT_EQ(m.specificity.falsePositives, std::vector<int>({1, 0, 0}));
    EXPECT_EQ(m.specificity.nonHelixResidues, 2);
    EXPECT_EQ(m.specificity.nearResidues, 1);
    EXPECT_EQ(m.specificity.percent(), 50.0);
}

TEST(Report, StickInputEmptyLeavesStrandsWithoutTrace)
{
    Fixture f({rod(0, 0, 0, 10)}, 0, {rod(0, 0, 0, 10)});
    f.settings.stickInputEmpty = true;
    const std::string console = f.run();
    EXPECT_TRUE(hasLine(console, "trueSheet #1"));
    EXPECT_TRUE(hasLine(console, "No trace corresponds enough to true helix/sheet 1"));
    EXPECT_EQ(f.report().back(), "1, N/A, 10.00, N/A, N/A, N/A, N/A");
}

TEST(Report, SpecificityWithoutNonHelixResidues)
{
    Fixture f({rod(0, 0, 0, 10)}, 1, {rod(0, 0, 0, 10)});
    f.result.structure.AAs.resize(2);
    f.result.structure.AAs[0].ss = 'H';
    f.result.structure.AAs[1].ss = 'H';
    f.run();
    EXPECT_EQ(f.result.matching.specificity.nonHelixResidues, 0);
    EXPECT_TRUE(std::isnan(f.result.matching.specificity.percent()));
    EXPECT_EQ(f.report()[3], "   Specificity of Helix= N/A");
}

// The run writes the report from its result: without a path it writes no
// report (only the axis files in output/); a path that cannot be written is
// said on the error stream and ends the run with status 1, the account
// unchanged.
TEST(Report, NoPathWritesNoFileAndUnwritablePathFails)
{
    TempDir tmp;
    std::vector<std::string> args = copyExample3mht(tmp);
    args[4] = "Empty";
    const RunOutput none = run(args);
    EXPECT_EQ(none.status, 0);
    EXPECT_TRUE(hasLine(none.out, "trueHelix #1 --> traceHelix1"));
    for (const auto& entry : std::filesystem::directory_iterator(tmp.dir()))
        EXPECT_TRUE(entry.path().filename() == "output" || entry.path().extension() == ".pdb") << entry.path();

    const std::string path = tmp.path("no/such/folder/r.csv");
    args[4] = path;
    const RunOutput unwritable = run(args);
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_TRUE(hasLine(unwritable.err, "Error: cannot write report " + path));
    EXPECT_EQ(unwritable.out, none.out);
    EXPECT_EQ(without(unwritable.err, "Error: cannot write report " + path + "\n"), none.err);
}

// An arrow names the kept trace's file; a trace whose file another trace's
// points took is named by its position instead.
TEST(Report, ArrowOfATraceWrittenOver)
{
    Fixture f({rod(0, 0, 0, 10)}, 1, {rod(0.5, 0, 0, 10)});
    f.result.detections[0].file.reset();
    EXPECT_TRUE(hasLine(f.run(), "trueHelix #1 --> trace 1 (in no file)"));
    Fixture named({rod(0, 0, 0, 10)}, 1, {rod(0.5, 0, 0, 10)});
    EXPECT_TRUE(hasLine(named.run(), "trueHelix #1 --> traceHelix0"));
}

TEST(Report, FarPartOfABentHelix)
{
    // The helix's near part runs along z; its far part along x, where trace 1 lies.
    Fixture f({rod(0, 0, 0, 10)}, 1, {rod(0.5, 0, 0, 10)});
    Axis far;
    for (int i = 0; i <= 100; ++i)
        far.emplace_back(0.1 * i, 0, 10);
    const Axis near = f.result.elements[0].axis;
    f.result.elements[0].bent = BentHelix{near, near, far};
    Axis farTrace = far;
    for (Coordinate& c : farTrace)
        c.z += 0.3;
    f.result.detections.push_back(detection(farTrace, 1));
    const std::string console = f.run();
    EXPECT_NE(console.find("trueHelix #1 --> traceHelix0\n------------------------------------\n"
                           "Lateral Discrepancy:\t\t\t0.502494\n"),
              std::string::npos);
    EXPECT_NE(console.find("\ntrueHelix #1 --> traceHelix1\n------------------------------------\n"
                           "Lateral Discrepancy:\t\t\t0.301496\n"),
              std::string::npos);

    // No trace at all: the far part shows none.
    Fixture none({rod(0, 0, 0, 10)}, 1, {});
    none.result.elements[0].bent = BentHelix{near, near, far};
    const std::string noneConsole = none.run();
    EXPECT_NE(noneConsole.find("No trace corresponds enough to true helix/sheet 1\n\n\ntrueHelix #1\n"
                               "------------------------------------\n"
                               "Lateral Discrepancy:\t\t\tnan\nLongitudinal Discrepancy:\t\t      nan\n"),
              std::string::npos);
}

namespace {

const double kDegree = std::acos(-1.0) / 180.0;

// A straight axis of this length through centre, points 0.1 apart, tilted
// tilt degrees from z towards the azimuth (degrees from x in the xy plane);
// reversed, it runs the other way.
Axis tiltedRod(double tilt, double azimuth = 0.0, Coordinate centre = Coordinate(), double length = 10.0,
               bool reversed = false)
{
    const Coordinate direction(std::sin(tilt * kDegree) * std::cos(azimuth * kDegree),
                               std::sin(tilt * kDegree) * std::sin(azimuth * kDegree), std::cos(tilt * kDegree));
    const int steps = static_cast<int>(std::lround(length / 0.1));
    Axis axis;
    for (int k = 0; k <= steps; ++k)
        axis.push_back(centre + direction * (0.1 * k - 0.5 * length));
    if (reversed)
        axis = Axis(axis.rbegin(), axis.rend());
    return axis;
}

// The comparison of an element with detection t made by the matching, or
// null when their centres lay too far apart to compare them.
const Comparison* comparisonWith(const ElementMatch& match, int t)
{
    for (const Candidate& candidate : match.candidates)
        if (candidate.detection == t && candidate.element)
            return &*candidate.element;
    return nullptr;
}

// The detections the elements keep, in element order.
std::vector<int> keptTraces(const MatchResult& m)
{
    std::vector<int> traces;
    for (const ElementMatch& e : m.elements)
        traces.push_back(e.trace.value_or(kNoTrace));
    return traces;
}

} // namespace

// The angle is that between the two axes as lines: the same whichever way
// either runs, and the same in the kept comparison and the measurement.
TEST(Matching, AngleBetweenTheAxesAsLines)
{
    struct Case {
        double trueTilt, trueAzimuth, tilt, azimuth;
        bool reversed;
        double angle;
    };
    const Case cases[] = {
        {0, 0, 0, 0, false, 0},       {0, 0, 30, 0, false, 30},     {0, 0, 60, 0, false, 60},
        {0, 0, 60, 0, true, 60},      {0, 0, 30, 135, true, 30},    {90, 0, 90, 90, false, 90},
        {45, 0, 45, 180, false, 90},  {50, 30, 50, 210, true, 80},  {50, 30, 20, 210, false, 70},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.tilt) + " towards " + std::to_string(c.azimuth)
                     + (c.reversed ? " reversed" : ""));
        Fixture f({tiltedRod(c.trueTilt, c.trueAzimuth)}, 1,
                  {tiltedRod(c.tilt, c.azimuth, Coordinate(), 10, c.reversed)});
        const ElementMatch& e = f.match().elements[0];
        ASSERT_EQ(e.trace, 0);
        EXPECT_NEAR(e.candidates[0].element->angle, c.angle, 0.01);
        ASSERT_TRUE(e.measured);
        EXPECT_NEAR(e.measurement.angle, c.angle, 0.01);
    }
}

// An element keeps its angle when another element, compared after it,
// turns the same trace round: a trace exactly perpendicular end to end is
// not turned back for the measurement, which is then made afresh.
TEST(Matching, MeasuredAngleOfATraceTurnedByALaterElement)
{
    Axis alongX;
    for (int k = -50; k <= 50; ++k)
        alongX.emplace_back(0.1 * k, 0, 0);
    Axis backwardsAbove(alongX.rbegin(), alongX.rend());
    for (Coordinate& c : backwardsAbove)
        c.z = 2;
    Fixture f({rod(0, 0, -5, 5), backwardsAbove}, 2, {alongX});
    const MatchResult& m = f.match();
    ASSERT_EQ(keptTraces(m), std::vector<int>({0, 0}));
    EXPECT_EQ(m.endsReversed, std::vector<char>({1}));
    ASSERT_TRUE(m.elements[0].measured);
    EXPECT_NEAR(comparisonWith(m.elements[0], 0)->angle, 90, 0.01);
    EXPECT_NEAR(m.elements[0].measurement.angle, 90, 0.01);
    EXPECT_NEAR(m.elements[1].measurement.angle, 0, 0.01);
}

// A largest angle refuses a pairing above it, at the angle the comparison
// found, and allows one at it; the element falls back on an allowed trace or
// keeps none. One-to-one pairing follows the same rule.
TEST(Matching, LargestAngleRefusesSteeperPairings)
{
    // Trace 0 crosses the element at 60 degrees, closer than trace 1 at 30.
    const std::vector<Axis> traces = {tiltedRod(60), tiltedRod(30, 90, Coordinate(3, 0, 0))};
    Fixture probe({rod(0, 0, -5, 5)}, 1, traces);
    const MatchResult& unrestricted = probe.match();
    ASSERT_EQ(unrestricted.elements[0].trace, 0);
    const double steep = comparisonWith(unrestricted.elements[0], 0)->angle;
    ASSERT_NEAR(steep, 60, 0.01);
    ASSERT_LT(comparisonWith(unrestricted.elements[0], 1)->metrics.crossDisplacement, kLateralLimit);

    struct Case {
        std::optional<double> maxAngle;
        int trace;
    };
    const Case cases[] = {{std::nullopt, 0}, {90, 0}, {steep, 0}, {std::nextafter(steep, 0.0), 1},
                          {45, 1}, {20, kNoTrace}};
    for (const bool oneToOne : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE((c.maxAngle ? std::to_string(*c.maxAngle) : std::string("no largest angle"))
                         + (oneToOne ? ", one to one" : ""));
            Fixture f({rod(0, 0, -5, 5)}, 1, traces);
            f.settings.rules.maxAngle = c.maxAngle;
            f.settings.rules.oneToOne = oneToOne;
            const ElementMatch& e = f.match().elements[0];
            EXPECT_EQ(e.trace.value_or(kNoTrace), c.trace);
            EXPECT_EQ(e.measured, c.trace != kNoTrace);
            EXPECT_EQ(e.candidates.size(), 2u); // refused pairings are still compared
        }
}

// The centre gate decides which traces are compared (strictly closer), the
// lateral limit which may be kept (strictly below), as the rules set them.
TEST(Matching, CentreGateAndLateralLimitFromTheRules)
{
    // A trace along the element's line whose centre lies 10 away.
    for (const auto& [gate, compared] : {std::pair<double, bool>{kCentreGate, false}, {10, false}, {12, true}}) {
        SCOPED_TRACE(gate);
        Fixture f({rod(0, 0, -10, 10)}, 1, {rod(0, 0, 0, 20)});
        f.settings.rules.centreGate = gate;
        const ElementMatch& e = f.match().elements[0];
        EXPECT_EQ(comparisonWith(e, 0) != nullptr, compared);
        EXPECT_EQ(e.trace.value_or(kNoTrace), compared ? 0 : kNoTrace);
    }

    // A trace 5 to the side: a lateral error of about 5.
    Fixture probe({rod(0, 0, -5, 5)}, 1, {rod(5, 0, -5, 5)});
    const double lateral = comparisonWith(probe.match().elements[0], 0)->metrics.crossDisplacement;
    ASSERT_NEAR(lateral, 5.0, 0.05);
    for (const bool oneToOne : {false, true})
        for (const auto& [limit, kept] : {std::pair<double, bool>{kLateralLimit, true}, {4, false}, {lateral, false},
                                          {std::nextafter(lateral, 9.0), true}}) {
            SCOPED_TRACE(std::to_string(limit) + (oneToOne ? ", one to one" : ""));
            Fixture f({rod(0, 0, -5, 5)}, 1, {rod(5, 0, -5, 5)});
            f.settings.rules.lateralLimit = limit;
            f.settings.rules.oneToOne = oneToOne;
            const ElementMatch& e = f.match().elements[0];
            EXPECT_EQ(e.trace.value_or(kNoTrace), kept ? 0 : kNoTrace);
            if (kept) {
                EXPECT_EQ(e.measurement.metrics.crossDisplacement, lateral);
            }
        }
}

// Where the element-by-element choice reports one trace for two elements,
// one-to-one pairing gives it to the closer one; the other takes another
// trace when one is left, or none.
TEST(Matching, OneToOneGivesASharedTraceToOneElement)
{
    struct Case {
        std::vector<Axis> traces;
        std::vector<int> oneToOne;
    };
    const Case cases[] = {{{rod(0, 0, 0, 10)}, {kNoTrace, 0}}, {{rod(0, 0, 0, 10), rod(6, 0, 0, 10)}, {1, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.traces.size());
        // Lateral errors: 2.7 and 1.9 from trace 0, 3.3 and 4.1 from trace 1.
        Fixture greedy({rod(2.7, 0, 0, 10), rod(1.9, 0, 0, 10)}, 2, c.traces);
        EXPECT_EQ(keptTraces(greedy.match()), std::vector<int>({0, 0}));
        Fixture f({rod(2.7, 0, 0, 10), rod(1.9, 0, 0, 10)}, 2, c.traces);
        f.settings.rules.oneToOne = true;
        const MatchResult& m = f.match();
        EXPECT_EQ(keptTraces(m), c.oneToOne);
        EXPECT_NEAR(m.elements[1].measurement.metrics.crossDisplacement, 1.9 * 1.005, 0.01);
        EXPECT_EQ(m.elements[0].measured, c.oneToOne[0] != kNoTrace);
        if (m.elements[0].measured) {
            EXPECT_NEAR(m.elements[0].measurement.metrics.crossDisplacement, 3.3 * 1.005, 0.01);
        }
    }
}

// Element A's nearest trace is the only one element B can have: the
// element-by-element choice gives it to A and leaves B without one (1 + 9),
// one-to-one pairing gives A its second trace and B the first (4 + 5),
// whichever element comes first.
TEST(Matching, OneToOneTakesTheLeastTotalOverTheFirstChoice)
{
    const Axis a = rod(1, 0, 0, 10);
    const Axis b = rod(-5, 0, 0, 10); // 10 from trace 1: neither compared nor kept
    const std::vector<Axis> traces = {rod(0, 0, 0, 10), rod(5, 0, 0, 10)};
    Fixture greedy({a, b}, 2, traces);
    EXPECT_EQ(keptTraces(greedy.match()), std::vector<int>({0, kNoTrace}));
    for (const bool bFirst : {false, true}) {
        SCOPED_TRACE(bFirst ? "B first" : "A first");
        Fixture f(bFirst ? std::vector<Axis>{b, a} : std::vector<Axis>{a, b}, 2, traces);
        f.settings.rules.oneToOne = true;
        EXPECT_EQ(keptTraces(f.match()), bFirst ? std::vector<int>({0, 1}) : std::vector<int>({1, 0}));
    }
}

namespace {

// The least total lateral error over every pairing of elements
// first..end with detections not yet used, among the admissible ones, an
// element left without one counting as the lateral limit.
double leastTotal(const std::vector<std::vector<double>>& lateral, std::size_t first, std::vector<char>& used,
                  double limit)
{
    if (first == lateral.size())
        return 0.0;
    double best = limit + leastTotal(lateral, first + 1, used, limit);
    for (std::size_t t = 0; t < used.size(); ++t)
        if (!used[t] && lateral[first][t] < limit) {
            used[t] = 1;
            best = std::min(best, lateral[first][t] + leastTotal(lateral, first + 1, used, limit));
            used[t] = 0;
        }
    return best;
}

} // namespace

// On small random scenes, one-to-one pairing keeps each trace for one
// element at most and reaches the least total a search of every pairing
// finds from the comparisons the matching recorded.
TEST(Matching, OneToOneIsTheLeastTotalOnRandomScenes)
{
    std::mt19937 rng(23);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const auto between = [&](double lo, double hi) { return lo + (hi - lo) * unit(rng); };
    const auto randomRod = [&] {
        return tiltedRod(between(0, 60), between(0, 360), Coordinate(between(-4, 4), between(-4, 4), between(-4, 4)),
                         between(4, 8));
    };
    int shared = 0; // scenes where the first choice reports a trace for two elements
    for (int scene = 0; scene < 50; ++scene) {
        SCOPED_TRACE(scene);
        std::vector<Axis> trueAxes(2 + rng() % 3), traces(2 + rng() % 3);
        for (Axis& axis : trueAxes)
            axis = randomRod();
        for (Axis& axis : traces)
            axis = randomRod();
        MatchRules rules;
        rules.oneToOne = true;
        rules.lateralLimit = between(2, 9);
        if (scene % 2 == 1)
            rules.maxAngle = 40;

        Fixture greedy(trueAxes, static_cast<int>(trueAxes.size()), traces);
        greedy.settings.rules = rules;
        greedy.settings.rules.oneToOne = false;
        std::vector<int> first = keptTraces(greedy.match());
        std::sort(first.begin(), first.end());
        shared += std::adjacent_find(first.begin(), first.end(),
                                     [](int s, int t) { return s == t && s != kNoTrace; }) != first.end();

        Fixture f(trueAxes, static_cast<int>(trueAxes.size()), traces);
        f.settings.rules = rules;
        const MatchResult& m = f.match();
        // Per element and detection: the lateral error when the pairing is
        // admissible, infinity otherwise.
        const double refused = std::numeric_limits<double>::infinity();
        std::vector<std::vector<double>> lateral(trueAxes.size(), std::vector<double>(traces.size(), refused));
        std::vector<char> kept(traces.size(), 0);
        double total = 0.0;
        for (std::size_t i = 0; i < m.elements.size(); ++i) {
            const ElementMatch& e = m.elements[i];
            ASSERT_TRUE(e.compared);
            for (int t = 0; t < static_cast<int>(traces.size()); ++t) {
                const Comparison* c = comparisonWith(e, t);
                if (c && c->metrics.crossDisplacement < rules.lateralLimit
                    && (!rules.maxAngle || c->angle <= *rules.maxAngle))
                    lateral[i][static_cast<std::size_t>(t)] = c->metrics.crossDisplacement;
            }
            if (!e.trace) {
                total += rules.lateralLimit;
                continue;
            }
            const std::size_t t = static_cast<std::size_t>(*e.trace);
            EXPECT_FALSE(kept[t]) << "trace " << t << " kept twice";
            kept[t] = 1;
            EXPECT_LT(lateral[i][t], refused) << "element " << i << " keeps trace " << t << " it may not";
            EXPECT_TRUE(e.measured);
            total += lateral[i][t];
        }
        std::vector<char> used(traces.size(), 0);
        EXPECT_NEAR(total, leastTotal(lateral, 0, used, rules.lateralLimit), 1e-9);
    }
    EXPECT_GE(shared, 5); // the scenes put the pairing to the test
}
