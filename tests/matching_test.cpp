#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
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
    EXPECT_EQ(at9.match().elements[0].trace, kNoTrace);
    EXPECT_EQ(at9.out, "There is no trace detected for true Helix/Sheet 1\n");
    EXPECT_EQ(at9.err.find("For true axis p"), std::string::npos);
    EXPECT_TRUE(hasLine(at9.err, "True center: 0 0 0"));
    EXPECT_TRUE(hasLine(at9.err, "Comparing trace 0"));
    EXPECT_TRUE(hasLine(at9.err, "Done comparing trace 0"));

    Fixture below({rod(0, 0, -1, 1)}, 1, {rod(0, 0, -1, 18.9)});
    EXPECT_EQ(below.match().elements[0].trace, 0);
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
            EXPECT_EQ(m.elements[0].trace, 0);
            EXPECT_EQ(m.elements[1].trace, c.secondBest);
            EXPECT_EQ(m.elements[2].trace, probeBest);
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
        EXPECT_EQ(m.elements[0].trace, 1);
        EXPECT_EQ(m.elements[1].trace, p.best);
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
    EXPECT_EQ(m.elements[0].trace, 0);
    EXPECT_NEAR(m.elements[0].measurement.metrics.CrossDisplacement, 1.00499, 1e-5);
    std::ostringstream account;
    writeComparisonAccount(m.elements[0].measurement, account);
    EXPECT_NE(account.str().find("For true axis p and traced axis q: \n"), std::string::npos);
    EXPECT_NE(f.err.find(account.str()), std::string::npos);
    EXPECT_EQ(m.elements[1].trace, 1); // kept, but a helix too short for an axis is not reported with it
    EXPECT_FALSE(m.elements[1].measured);
    const Axis& shortAxis = f.result.elements[1].axis;
    EXPECT_EQ(m.elements[1].trueAxisLength, arcLength(shortAxis, 0, shortAxis.size() - 1));
    EXPECT_EQ(m.elements[2].trace, kNoTrace);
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
    f.result.detections[0].file.clear();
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
