#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <sstream>

#include "TestSupport.h"
#include "compare/Matching.h"

using namespace testing_support;

namespace {

// The run state the matching reads, built by hand.
struct Fixture {
    Protein protein;
    std::vector<Axis> trueAxes;
    std::vector<Axis> traced;
    std::vector<char> flags;
    std::vector<int> bentIndices;
    std::vector<Axis> bentParts;
    MatchSettings settings;

    Fixture(std::vector<Axis> trueAxes_, int nHelix, std::vector<Axis> traced_)
        : trueAxes(std::move(trueAxes_)), traced(std::move(traced_)), flags(trueAxes.size(), 0)
    {
        settings.nHelix = nHelix;
        settings.keptHelixNumber = static_cast<int>(traced.size()) - 1;
    }

    std::string out;
    std::string err;
    MatchResult match()
    {
        std::ostringstream o;
        std::ostringstream e;
        MatchResult m = matchAxes(trueAxes, traced, bentIndices, bentParts, settings, o, e);
        out = o.str();
        err = e.str();
        return m;
    }

    // Matching, specificity, measuring and report as a run does them;
    // returns the console account (standard output).
    std::string run(const std::string& reportPath = "")
    {
        std::ostringstream o;
        std::ostringstream e;
        MatchResult m = matchAxes(trueAxes, traced, bentIndices, bentParts, settings, o, e);
        m.specificity = helixSpecificity(traced, protein);
        measureMatches(m, trueAxes, traced, flags, settings);
        const std::optional<std::string> path =
            reportPath.empty() ? std::nullopt : std::optional<std::string>(reportPath);
        reportOk = reportMatches(m, bentIndices, flags, settings, path, o, e);
        err = e.str();
        result = m;
        return o.str();
    }
    bool reportOk = true;
    MatchResult result;
};

} // namespace

TEST(Matching, CentreGateIsStrict)
{
    // Both traces run along the true axis; their centres are 9.0 and 8.99 away.
    Fixture at9({rod(0, 0, -1, 1)}, 1, {rod(0, 0, -1, 19)});
    EXPECT_EQ(at9.match().elements[0].trace, 99999);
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
    // or 1.9 (take-over: both keep naming the trace).
    struct Case {
        double second;
        int secondBest;
        int claim;
    };
    for (const Case& c : {Case{2.5, 99999, 2}, Case{1.9, 0, 1}}) {
        SCOPED_TRACE(c.second);
        Fixture f({rod(2.7, 0, 0, 10), rod(c.second, 0, 0, 10)}, 2, {rod(0, 0, 0, 10)});
        const MatchResult m = f.match();
        EXPECT_EQ(m.elements[0].trace, 0);
        EXPECT_EQ(m.elements[1].trace, c.secondBest);
        EXPECT_EQ(m.traceClaim[0], c.claim);
    }
}

TEST(Matching, BetterTraceFreesTheOneHeldBefore)
{
    // Trace 0 lies 2 away, trace 1 lies 1 away: the helix ends with trace 1
    // and trace 0 is free again.
    Fixture f({rod(0, 0, 0, 10)}, 1, {rod(2, 0, 0, 10), rod(1, 0, 0, 10)});
    const MatchResult m = f.match();
    EXPECT_EQ(m.elements[0].trace, 1);
    EXPECT_EQ(m.traceClaim[0], 99999);
    EXPECT_EQ(m.traceClaim[1], 1);
}

TEST(Matching, ReversedTraceStaysReversed)
{
    Axis backwards = rod(0.5, 0, 0, 10);
    backwards = Axis(backwards.rbegin(), backwards.rend());
    Fixture f({rod(0, 0, 0, 10)}, 1, {backwards});
    f.match();
    EXPECT_TRUE(hasLine(f.err, "Reversed this helix."));
    EXPECT_LT(f.traced[0].front().z, f.traced[0].back().z);
}

TEST(Report, RowsConsoleAndSpecificity)
{
    TempDir tmp;
    // Helix 1 matched 1 to the side, helix 2 short (flagged) though matched,
    // helix 3 without a trace, strand 4 matched exactly.
    Fixture f({rod(0, 0, 0, 10), rod(20, 0, 0, 1), rod(40, 0, 0, 10), rod(60, 0, 0, 5)}, 3,
              {rod(1, 0, 0, 10), rod(20, 0, 0, 1), rod(60, 0, 0, 5)});
    f.flags[1] = 1;
    f.settings.keptHelixNumber = 1; // two helix traces, numbered from 0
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
        f.protein.AAs.push_back(aa);
    }
    const std::string console = f.run(tmp.path("report.csv"));
    EXPECT_TRUE(f.reportOk);
    const std::vector<std::string> report = splitLines(readText(tmp.path("report.csv")));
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
        "trueSheet #4 --> traceSheet0\n"
        "------------------------------------\n"
        "Lateral Discrepancy:\t\t\t0\n"
        "Longitudinal Discrepancy:\t\t      0\n";
    EXPECT_EQ(console, expected);

    // The same, as values.
    const MatchResult& m = f.result;
    ASSERT_EQ(m.elements.size(), 4u);
    EXPECT_TRUE(m.elements[0].measured);
    EXPECT_EQ(m.elements[0].trace, 0);
    EXPECT_NEAR(m.elements[0].metrics.CrossDisplacement, 1.00499, 1e-5);
    EXPECT_NE(m.elements[0].account.find("For true axis p and traced axis q: \n"), std::string::npos);
    EXPECT_EQ(m.elements[1].trace, 1); // kept, but a helix too short for an axis is not reported with it
    EXPECT_FALSE(m.elements[1].measured);
    EXPECT_EQ(m.elements[1].trueAxisLength, arcLength(f.trueAxes[1], 0, f.trueAxes[1].size() - 1));
    EXPECT_EQ(m.elements[2].trace, kNoTrace);
    EXPECT_EQ(m.specificity.falsePositives, std::vector<int>({1, 0, 0}));
    EXPECT_EQ(m.specificity.nonHelixResidues, 2);
    EXPECT_EQ(m.specificity.nearResidues, 1);
    EXPECT_EQ(m.specificity.percent(), 50.0);
}

TEST(Report, StickInputEmptyLeavesStrandsWithoutTrace)
{
    TempDir tmp;
    Fixture f({rod(0, 0, 0, 10)}, 0, {rod(0, 0, 0, 10)});
    f.settings.stickInputEmpty = true;
    const std::string console = f.run(tmp.path("r.csv"));
    EXPECT_TRUE(hasLine(console, "trueSheet #1"));
    EXPECT_TRUE(hasLine(console, "No trace corresponds enough to true helix/sheet 1"));
    EXPECT_EQ(splitLines(readText(tmp.path("r.csv"))).back(), "1, N/A, 10.00, N/A, N/A, N/A, N/A");
}

TEST(Report, SpecificityWithoutNonHelixResidues)
{
    TempDir tmp;
    Fixture f({rod(0, 0, 0, 10)}, 1, {rod(0, 0, 0, 10)});
    f.protein.AAs.resize(2);
    f.protein.AAs[0].ss = 'H';
    f.protein.AAs[1].ss = 'H';
    f.run(tmp.path("r.csv"));
    EXPECT_EQ(f.result.specificity.nonHelixResidues, 0);
    EXPECT_TRUE(std::isnan(f.result.specificity.percent()));
    EXPECT_EQ(splitLines(readText(tmp.path("r.csv")))[3], "   Specificity of Helix= N/A");
}

TEST(Report, NoPathWritesNoFileAndUnwritablePathFails)
{
    TempDir tmp;
    Fixture f({rod(0, 0, 0, 10)}, 1, {rod(0, 0, 0, 10)});
    const std::string console = f.run();
    EXPECT_TRUE(f.reportOk);
    EXPECT_TRUE(hasLine(console, "trueHelix #1 --> traceHelix0"));
    EXPECT_TRUE(std::filesystem::is_empty(tmp.dir()));

    Fixture g({rod(0, 0, 0, 10)}, 1, {rod(0, 0, 0, 10)});
    const std::string path = tmp.path("no/such/folder/r.csv");
    const std::string account = g.run(path);
    EXPECT_FALSE(g.reportOk);
    EXPECT_TRUE(hasLine(g.err, "Error: cannot write report " + path));
    EXPECT_EQ(account, console);
}

TEST(Report, FarPartOfABentHelix)
{
    // The helix's near part runs along z; its far part along x, where trace 1 lies.
    Fixture f({rod(0, 0, 0, 10)}, 1, {rod(0.5, 0, 0, 10)});
    Axis far;
    for (int i = 0; i <= 100; ++i)
        far.emplace_back(0.1 * i, 0, 10);
    f.bentIndices = {0};
    f.bentParts = {f.trueAxes[0], far};
    Axis farTrace = far;
    for (Coordinate& c : farTrace)
        c.z += 0.3;
    f.traced.push_back(farTrace);
    const std::string console = f.run();
    EXPECT_NE(console.find("trueHelix #1 --> traceHelix0\n------------------------------------\n"
                           "Lateral Discrepancy:\t\t\t0.502494\n"),
              std::string::npos);
    EXPECT_NE(console.find("\ntrueHelix #1 --> traceHelix1\n------------------------------------\n"
                           "Lateral Discrepancy:\t\t\t0.301496\n"),
              std::string::npos);

    // No trace at all: the far part shows none.
    Fixture none({rod(0, 0, 0, 10)}, 1, {});
    none.bentIndices = {0};
    none.bentParts = {none.trueAxes[0], far};
    none.flags = {0};
    const std::string noneConsole = none.run();
    EXPECT_NE(noneConsole.find("No trace corresponds enough to true helix/sheet 1\n\n\ntrueHelix #1\n"
                               "------------------------------------\n"
                               "Lateral Discrepancy:\t\t\tnan\nLongitudinal Discrepancy:\t\t      nan\n"),
              std::string::npos);
}
