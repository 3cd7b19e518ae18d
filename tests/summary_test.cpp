// The summary figures on small structures worked out by hand, and the JSON
// result of the bundled example read back against its report.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "ResultFixtures.h"
#include "RunSupport.h"
#include "TestSupport.h"
#include "report/RunSummary.h"
#include "sseval/Outputs.h"

using namespace sseval;

using namespace testing_support;

namespace {

constexpr double kRise = 3.8; // residues lie this far apart along z, beyond the 3.0 rule

// A chain of one-atom residues along z, labelled by ss ('H', 'S' or 'L'),
// with a helix record for each run of H and a strand record for each run of
// S, and one true element per record with its axis along its residues.
struct Chain {
    RunResult result;

    explicit Chain(const std::string& ss)
    {
        // Detections of both classes given, as in a run of both inputs.
        result.inputs.detectedHelices = "helix";
        result.inputs.detectedSticks = "sticks";
        for (std::size_t i = 0; i < ss.size(); ++i) {
            AA residue;
            residue.seqNum = static_cast<int>(i) + 1;
            residue.ss = ss[i];
            Atom ca;
            ca.name = " CA ";
            ca.type = 'C';
            ca.coord = Coordinate(0, 0, kRise * static_cast<double>(i));
            residue.atoms.push_back(ca);
            result.structure.AAs.push_back(residue);
        }
        for (const char kind : {'H', 'S'})
            for (std::size_t i = 0; i < ss.size();) {
                if (ss[i] != kind) {
                    ++i;
                    continue;
                }
                std::size_t j = i;
                while (j + 1 < ss.size() && ss[j + 1] == kind)
                    ++j;
                if (kind == 'H') {
                    Helix h;
                    h.startAA = static_cast<int>(i);
                    h.endAA = static_cast<int>(j);
                    result.structure.helices.push_back(h);
                } else {
                    Sheet s;
                    s.startAA = static_cast<int>(i);
                    s.endAA = static_cast<int>(j);
                    result.structure.sheets.push_back(s);
                }
                TrueElement element = trueElement(kind == 'H' ? ElementKind::Helix : ElementKind::Strand, along(i, j));
                element.firstIndex = static_cast<int>(i);
                element.lastIndex = static_cast<int>(j);
                element.firstResidue = static_cast<int>(i) + 1;
                element.lastResidue = static_cast<int>(j) + 1;
                result.elements.push_back(element);
                i = j + 1;
            }
        result.matching.elements.assign(result.elements.size(), ElementMatch());
    }

    // Points 0.1 apart along z over residues first..last.
    static Axis along(std::size_t first, std::size_t last)
    {
        return rod(0, 0, kRise * static_cast<double>(first), kRise * static_cast<double>(last));
    }

    // A detection over residues first..last: a stick trace (named as a
    // sheet) or a detected helix.
    int trace(std::size_t first, std::size_t last, bool stick)
    {
        const int number = static_cast<int>(result.detections.size()) + 1;
        result.detections.push_back(detection(along(first, last), number, stick, "trace",
                                              stick ? DetectionSource::Sticks : DetectionSource::Helices));
        return number - 1;
    }

    // Element i reported with detection t and these errors.
    void match(std::size_t i, int t, double cross, double twoWay = 0.1)
    {
        ElementMatch& e = result.matching.elements[i];
        e.trace = t;
        e.measured = true;
        AxisPairMetrics& m = e.measurement.metrics;
        m.crossDisplacement = cross;
        m.twoWayDistance = twoWay;
        m.lengthDisplacement = 1.0;
        m.lengthErrorProportion = 0.05;
    }

    RunSummary summary() const { return summarizeRun(result); }
};

// Residues 0-9 helix, 10-14 loop, 15-19 strand.
const std::string kChain = "HHHHHHHHHHLLLLLSSSSS";

void expectCounts(const ConfusionCounts& c, int tp, int fp, int fn, int tn)
{
    EXPECT_EQ(c.truePositives, tp);
    EXPECT_EQ(c.falsePositives, fp);
    EXPECT_EQ(c.falseNegatives, fn);
    EXPECT_EQ(c.trueNegatives, tn);
}

} // namespace

TEST(Summary, PerfectDetection)
{
    Chain c(kChain);
    c.match(0, c.trace(0, 9, false), 0.2);
    c.match(1, c.trace(15, 19, true), 0.1);
    const RunSummary s = c.summary();
    for (const ClassSummary* cls : {&s.helix, &s.strand}) {
        EXPECT_EQ(cls->total, 1);
        EXPECT_EQ(cls->withAxis, 1);
        EXPECT_EQ(cls->matched, 1);
        EXPECT_EQ(cls->detectionRate(), 1.0);
        EXPECT_EQ(cls->segmentDetectionRate(), 1.0);
        EXPECT_EQ(cls->residues.f1(), 1.0);
        EXPECT_EQ(cls->residues.precision(), 1.0);
        EXPECT_EQ(cls->residues.specificity(), 1.0);
    }
    expectCounts(s.helix.residues, 10, 0, 0, 10);
    expectCounts(s.strand.residues, 5, 0, 0, 15);
    EXPECT_EQ(s.helix.crossDisplacement.mean, 0.2);
    EXPECT_EQ(s.falseTraces, 0);
    EXPECT_EQ(s.elements[0].trace, 0);
    EXPECT_EQ(s.elements[0].residueSensitivity, 1.0);
    EXPECT_EQ(s.traces[1].keptFor, std::vector<int>({2}));
}

TEST(Summary, MissingHelix)
{
    Chain c(kChain);
    c.match(1, c.trace(15, 19, true), 0.1);
    const RunSummary s = c.summary();
    EXPECT_EQ(s.helix.matched, 0);
    EXPECT_EQ(s.helix.detectionRate(), 0.0);
    EXPECT_EQ(s.helix.segmentDetected, 0);
    expectCounts(s.helix.residues, 0, 0, 10, 10);
    EXPECT_EQ(s.helix.residues.sensitivity(), 0.0);
    EXPECT_EQ(s.helix.residues.specificity(), 1.0);
    EXPECT_FALSE(s.helix.residues.precision()); // nothing predicted helix
    EXPECT_EQ(s.helix.residues.f1(), 0.0);
    EXPECT_FALSE(s.helix.crossDisplacement.mean);
    EXPECT_FALSE(s.elements[0].trace);
    EXPECT_EQ(s.elements[0].residueSensitivity, 0.0);
}

TEST(Summary, FalseTraceOnALoop)
{
    Chain c(kChain);
    c.match(0, c.trace(0, 9, false), 0.2);
    c.match(1, c.trace(15, 19, true), 0.1);
    c.trace(10, 14, false); // along the loop, kept for nothing
    const RunSummary s = c.summary();
    expectCounts(s.helix.residues, 10, 5, 0, 5);
    EXPECT_EQ(s.helix.residues.precision(), 10.0 / 15.0);
    EXPECT_EQ(s.helix.residues.specificity(), 0.5);
    EXPECT_EQ(s.helix.residues.f1(), 20.0 / 25.0);
    EXPECT_EQ(s.falseTraces, 1);
    EXPECT_NEAR(s.falseTraceLength, 4 * kRise, 1e-9);
    EXPECT_TRUE(s.traces[2].keptFor.empty());
}

// Half of a helix's residues predicted is enough for the segment rule; one
// fewer is not.
TEST(Summary, HalfAHelixOnBothSidesOfTheSegmentRule)
{
    for (const auto& [last, detected] : {std::pair<std::size_t, int>{4, 1}, {3, 0}}) {
        Chain c(kChain);
        c.trace(0, last, false);
        const RunSummary s = c.summary();
        EXPECT_EQ(s.helix.segmentDetected, detected) << last;
        EXPECT_EQ(s.elements[0].residueSensitivity, (static_cast<double>(last) + 1.0) / 10.0);
        EXPECT_EQ(s.helix.residues.truePositives, static_cast<int>(last) + 1);
    }
}

TEST(Summary, NoTracedAxes)
{
    Chain c(kChain);
    const RunSummary s = c.summary();
    for (const ClassSummary* cls : {&s.helix, &s.strand}) {
        EXPECT_EQ(cls->detectionRate(), 0.0);
        EXPECT_EQ(cls->segmentDetectionRate(), 0.0);
        EXPECT_EQ(cls->residues.sensitivity(), 0.0);
        EXPECT_EQ(cls->residues.specificity(), 1.0);
        EXPECT_FALSE(cls->residues.precision());
        EXPECT_EQ(cls->residues.f1(), 0.0);
        EXPECT_FALSE(cls->twoWayDistance.median);
    }
    EXPECT_EQ(s.falseTraces, 0);
    EXPECT_EQ(s.falseTraceLength, 0.0);
    EXPECT_TRUE(s.traces.empty());
}

TEST(Summary, StructureWithoutStrands)
{
    Chain c("LLHHHHHHLL");
    c.match(0, c.trace(2, 7, false), 0.3);
    const RunSummary s = c.summary();
    EXPECT_EQ(s.strand.total, 0);
    EXPECT_FALSE(s.strand.detectionRate());
    EXPECT_FALSE(s.strand.segmentDetectionRate());
    expectCounts(s.strand.residues, 0, 0, 0, 10);
    EXPECT_FALSE(s.strand.residues.sensitivity());
    EXPECT_EQ(s.strand.residues.specificity(), 1.0);
    EXPECT_FALSE(s.strand.residues.precision());
    EXPECT_FALSE(s.strand.residues.f1());
    EXPECT_EQ(s.helix.detectionRate(), 1.0);
}

TEST(Summary, StatisticsLeaveOutValuesThatAreNotNumbers)
{
    const Statistics odd = statisticsOf({3.0, std::nan(""), 1.0, 2.0});
    EXPECT_EQ(odd.mean, 2.0);
    EXPECT_EQ(odd.median, 2.0);
    EXPECT_EQ(odd.max, 3.0);
    EXPECT_EQ(statisticsOf({4.0, 1.0, 2.0, 3.0}).median, 2.5);
    EXPECT_FALSE(statisticsOf({std::nan("")}).mean);
}

// The JSON result of the bundled example, read back: every element holds
// the values of its report row, and the summary agrees with the rows.
TEST(Summary, JsonOfTheExampleMatchesItsReport)
{
    TempDir tmp;
    std::vector<std::string> args = copyExample3mht(tmp);
    args.insert(args.begin() + 1, {"--summary", "--json", tmp.path("result.json")});
    const RunOutput r = run(args);
    ASSERT_EQ(r.status, 0);
    const nlohmann::json d = nlohmann::json::parse(readText(tmp.path("result.json")));
    EXPECT_EQ(d["tool"], "sseval");
    EXPECT_EQ(d["inputs"]["detectedHelices"]["kind"], "point-file series");
    EXPECT_EQ(d["inputs"]["detectedSticks"]["kind"], "split stick file");

    const std::vector<std::string> report = splitLines(readText(tmp.path("report.csv")));
    const auto two = [](const nlohmann::json& v) {
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", v.get<double>());
        return std::string(text);
    };
    int matched[2] = {0, 0};
    ASSERT_EQ(d["elements"].size(), report.size() - 4);
    for (std::size_t i = 0; i < d["elements"].size(); ++i) {
        const nlohmann::json& e = d["elements"][i];
        const std::string& row = report[4 + i];
        SCOPED_TRACE(row);
        EXPECT_EQ(e["number"], i + 1);
        std::string expected = std::to_string(i + 1) + ", ";
        if (e["trace"].is_null()) {
            expected += "N/A, " + two(e["lengthTrueAxis"]) + ", N/A, N/A, N/A, N/A";
            EXPECT_TRUE(e["crossDisplacement"].is_null());
        } else {
            ++matched[e["kind"] == "helix" ? 0 : 1];
            expected += std::to_string(e["trace"].get<int>()) + ", " + two(e["lengthTrueAxis"]) + ", "
                        + two(e["lengthDetectedAxis"]) + ", " + two(e["twoWayDistance"]) + ", "
                        + two(e["crossDisplacement"]) + ", " + two(e["lengthDisplacement"]) + ", "
                        + two(e["lengthErrorProportion"]) + ", " + std::to_string(e["falsePositives"].get<int>())
                        + ", ";
        }
        EXPECT_EQ(row, expected);
    }
    EXPECT_EQ(d["summary"]["helix"]["elements"]["matched"], matched[0]);
    EXPECT_EQ(d["summary"]["strand"]["elements"]["matched"], matched[1]);
    EXPECT_EQ(report[3], "   Specificity of Helix= " + two(d["summary"]["helixSpecificityPercent"]) + "%");
    for (const nlohmann::json& t : d["traces"])
        EXPECT_TRUE(exists(t["file"].get<std::string>()));
    EXPECT_EQ(d["thresholds"]["residueDistance"], 3.0);

    // The run itself prints and writes what it does without the options.
    std::filesystem::remove_all(tmp.path("output"));
    const RunOutput plain = run({"sseval", args[4], args[5], args[6], args[7]});
    EXPECT_EQ(r.out.substr(0, plain.out.size()), plain.out);
    EXPECT_EQ(r.err, plain.err);
}

// A JSON result that cannot be written ends the run with status 1 and a
// message naming its path, after the report is written.
TEST(Summary, UnwritableJsonIsAnError)
{
    TempDir tmp;
    std::vector<std::string> args = copyExample3mht(tmp);
    args.insert(args.begin() + 1, {"--json", tmp.path("no/such/folder/r.json")});
    const RunOutput r = run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(hasLine(r.err, "Error: cannot write JSON " + tmp.path("no/such/folder/r.json")));
    EXPECT_TRUE(exists(tmp.path("report.csv")));
    EXPECT_FALSE(exists(tmp.path("no")));
}

// A trace's class is its input's, not its file's name: a detected helix
// named as a sheet (as a map with more traces than true helices names its
// last ones) predicts helix residues and counts among the helix traces, a
// stick trace among the strand traces, in the summary and in the JSON.
TEST(Summary, TraceClassFollowsItsInputNotItsName)
{
    Chain c(kChain);
    struct Trace {
        std::size_t first, last;
        DetectionSource source;
        std::optional<std::size_t> keptFor; // the element it is kept for
    };
    const Trace traces[] = {
        {0, 9, DetectionSource::Helices, 0},              // kept for the helix
        {15, 19, DetectionSource::Sticks, 1},             // kept for the strand
        {10, 14, DetectionSource::Helices, std::nullopt}, // along the loop
        {10, 14, DetectionSource::Sticks, std::nullopt},  // along the loop
    };
    // Every trace is named as a sheet (traceSheet<n>).
    for (const Trace& t : traces) {
        const int number = static_cast<int>(c.result.detections.size()) + 1;
        c.result.detections.push_back(detection(Chain::along(t.first, t.last), number, true, "trace", t.source));
        if (t.keptFor)
            c.match(*t.keptFor, number - 1, 0.2);
    }
    c.result.matching.specificity.falsePositives.assign(c.result.detections.size(), 0);
    c.result.summary = c.summary();
    const RunSummary& s = c.result.summary;

    expectCounts(s.helix.residues, 10, 5, 0, 5);
    expectCounts(s.strand.residues, 5, 5, 0, 10);
    for (const ClassSummary* cls : {&s.helix, &s.strand}) {
        EXPECT_EQ(cls->segmentDetected, 1);
        EXPECT_EQ(cls->traces, 2);
        EXPECT_EQ(cls->falseTraces, 1);
        EXPECT_NEAR(cls->falseTraceLength, 4 * kRise, 1e-9);
    }
    EXPECT_EQ(s.falseTraces, 2);

    const nlohmann::json d = nlohmann::json::parse(resultJson(c.result));
    const char* kinds[] = {"helix", "strand", "helix", "strand"};
    ASSERT_EQ(d["traces"].size(), 4u);
    for (std::size_t t = 0; t < 4; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(d["traces"][t]["name"], "traceSheet" + std::to_string(t + 1));
        EXPECT_EQ(d["traces"][t]["kind"], kinds[t]);
    }
    for (const char* cls : {"helix", "strand"}) {
        SCOPED_TRACE(cls);
        const nlohmann::json& counts = d["summary"][cls]["traces"];
        EXPECT_EQ(counts["count"], 2);
        EXPECT_EQ(counts["falseCount"], 1);
        EXPECT_NEAR(counts["falseTotalLength"].get<double>(), 4 * kRise, 1e-9);
    }
}

// A class no detection was given for has counts but no rates: null in the
// JSON, "n/a" in the summary and the HTML report, never 0. The map figures
// of a class without its map are the same, and one map alone gives the
// two-state accuracy of its class in place of Q3.
TEST(Summary, ClassWithoutDetectionsHasNoRates)
{
    TempDir tmp;
    copyExampleFiles(tmp, "3hsy");
    const RunOutput r = run({"sseval", "--summary", "--map-metrics", "--json", tmp.path("r.json"), "--html",
                             tmp.path("r.html"), tmp.path("3hsy"), tmp.path("helix1"), "Empty",
                             tmp.path("report.csv")});
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json d = nlohmann::json::parse(readText(tmp.path("r.json")));
    const nlohmann::json& strand = d["summary"]["strand"];
    const nlohmann::json& helix = d["summary"]["helix"];
    EXPECT_GT(strand["elements"]["withAxis"].get<int>(), 0); // strands there to score
    for (const char* rate : {"detectionRate", "segmentDetectionRate"}) {
        EXPECT_TRUE(strand["elements"][rate].is_null()) << rate;
        EXPECT_TRUE(helix["elements"][rate].is_number()) << rate;
    }
    for (const char* rate : {"sensitivity", "specificity", "precision", "f1"}) {
        EXPECT_TRUE(strand["residues"][rate].is_null()) << rate;
        EXPECT_TRUE(helix["residues"][rate].is_number()) << rate;
    }
    const nlohmann::json& mapResidues = d["mapMetrics"]["residues"];
    for (const char* rate : {"sensitivity", "precision", "f1"}) {
        EXPECT_TRUE(mapResidues["strand"][rate].is_null()) << rate;
        EXPECT_TRUE(mapResidues["helix"][rate].is_number()) << rate;
    }
    EXPECT_TRUE(d["mapMetrics"]["segments"]["strand"]["foundFraction"].is_null());
    EXPECT_TRUE(mapResidues["q3"].is_null());
    ASSERT_TRUE(mapResidues["q2"].is_number());
    EXPECT_DOUBLE_EQ(mapResidues["q2"].get<double>(),
                     mapResidues["correctTwoState"].get<double>() / mapResidues["count"].get<double>());

    // The summary's rate rows end in n/a for the strand; the helix keeps its figures.
    for (const std::string label : {"  detection rate (matched / with an axis)", "  segment detection rate (of all)",
                                    "  residue sensitivity", "  residue specificity", "  residue precision",
                                    "  residue F1"}) {
        const std::size_t at = r.out.find("\n" + label);
        ASSERT_NE(at, std::string::npos) << label;
        const std::string line = r.out.substr(at + 1, r.out.find('\n', at + 1) - at - 1);
        EXPECT_EQ(line.substr(line.size() - 3), "n/a") << line;
        EXPECT_EQ(line.find("n/a"), line.size() - 3) << line;
    }
    EXPECT_NE(r.out.find("  two-state accuracy (Q2, helix against the rest): "), std::string::npos);
    EXPECT_EQ(r.out.find("Q3"), std::string::npos);
    const std::string html = readText(tmp.path("r.html"));
    EXPECT_NE(html.find("<tr><th>detection rate (matched / with an axis)</th><td>"), std::string::npos);
    EXPECT_NE(html.find("</td><td>n/a</td></tr>\n<tr><th>segment detection rate"), std::string::npos);
    EXPECT_NE(html.find("Two-state accuracy (Q2, helix against the rest)"), std::string::npos);
}
