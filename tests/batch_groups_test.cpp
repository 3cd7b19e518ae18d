// Pooling a benchmark set by its metadata: groups of metadata values (a
// band of resolutions among them), the entries a grouping leaves out, and
// the bootstrap interval of each pooled rate - of no width over identical
// entries, the same from one seed, about the standard error of the
// entries' rates otherwise; the metadata through a whole batch into every table.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "BatchSupport.h"
#include "ProcessSupport.h"
#include "RunSupport.h"
#include "TestSupport.h"
#include "batch/BatchCommand.h"
#include "batch/Pool.h"

using namespace sseval;
using namespace testing_support;
using json = nlohmann::json;

namespace {

// A done entry whose helices were matched matched of 10 times.
PooledEntry entry(const std::string& name, int matched, std::vector<std::pair<std::string, std::string>> metadata)
{
    // The structure is left unset here, so a test that pairs entries has to fill it in itself.
    PooledEntry e;
    e.name = name;
    e.state = "done";
    e.metadata = std::move(metadata);
    // Only the helix element counts are given, and the null map_metrics leaves the voxel side
    // empty. Dividing by 10.0 keeps the rate a fraction: 7 matched gives 0.7, where an integer
    // division would give 0.
    e.result = {{"summary",
                 {{"helix", {{"elements", {{"matched", matched}, {"withAxis", 10}, {"detectionRate", matched / 10.0}}}}}}},
                {"map_metrics", nullptr}};
    return e;
}

// The result refers into the vector passed in, so a caller either keeps that vector alive or
// copies the rate at once, as the seeded runs below do. A detector is compared with the first
// group value only, so it has to be the first column grouped by.
const PooledRate& detectionRate(const std::vector<PooledRate>& rates, const std::string& detector = "")
{
    for (const PooledRate& r : rates)
        if (r.rate == "detectionRate" && r.kind == "helix"
            && (detector.empty() || (!r.groupValues.empty() && r.groupValues.front().second == detector)))
            return r;
    // A missing rate throws and so fails the test, as there is no element to refer to.
    throw std::runtime_error("no detection rate");
}

} // namespace

TEST(BatchGroups, BootstrapOfIdenticalEntriesHasNoWidthAndOneSeedGivesOneInterval)
{
    std::vector<PooledEntry> same;
    // Whatever six entries a draw picks, they hold 42 of 60 matches, so both the micro rate and
    // the mean stay at 0.7 and the interval closes on that point.
    for (int i = 0; i < 6; ++i)
        same.push_back(entry("e" + std::to_string(i), 7, {}));
    const std::vector<PooledRate> rates = poolRates(same);
    const PooledRate& r = detectionRate(rates);
    // The bounds are optional, so they are checked before they are read; a missing one ends the
    // test here.
    ASSERT_TRUE(r.microLow && r.microHigh && r.meanLow && r.meanHigh);
    EXPECT_DOUBLE_EQ(*r.microLow, 0.7);
    EXPECT_DOUBLE_EQ(*r.microHigh, 0.7);
    EXPECT_DOUBLE_EQ(*r.meanLow, 0.7);
    EXPECT_DOUBLE_EQ(*r.meanHigh, 0.7);

    // Ten entries of 2 and ten of 8 matches out of 10 give 100 of 200, a micro rate of 0.5 that no
    // single entry has.
    std::vector<PooledEntry> spread;
    for (int i = 0; i < 20; ++i)
        spread.push_back(entry("e" + std::to_string(i), i % 2 == 0 ? 2 : 8, {}));
    PoolSettings settings;
    settings.seed = 7;
    // Copied by value: the vector poolRates returns is gone at the end of the statement, and a
    // reference into it would dangle.
    const PooledRate a = detectionRate(poolRates(spread, settings));
    const PooledRate b = detectionRate(poolRates(spread, settings));
    // Compared exactly, without a tolerance, since one seed over the same entries has to repeat
    // the same draws.
    EXPECT_EQ(*a.microLow, *b.microLow);
    EXPECT_EQ(*a.microHigh, *b.microHigh);
    // Twenty entries of 0.2 and 0.8: the mean 0.5 with a standard error of
    // about 0.3 / sqrt(20) = 0.067, so an interval of about +-0.13.
    EXPECT_LT(*a.microLow, 0.5);
    EXPECT_GT(*a.microHigh, 0.5);
    // The expected width is 2 * 1.96 * 0.067, about 0.263. The tolerance of 0.06 takes widths from
    // about 0.20 to 0.32, which leaves room for the scatter of a finite number of draws.
    EXPECT_NEAR(*a.microHigh - *a.microLow, 2 * 1.96 * 0.3 / std::sqrt(20.0), 0.06);
    // With no draws there is nothing to take an interval from, so the bound stays unset instead of
    // falling back to the rate itself.
    settings.draws = 0;
    EXPECT_FALSE(detectionRate(poolRates(spread, settings)).microLow);
}

TEST(BatchGroups, GroupsByMetadataAndBandsLeaveOutWhatFitsNone)
{
    // The resolution 5 of a3 sits on the edge of two bands and is expected in 5-8, so a band holds
    // its lower edge and not its upper one. The entries a2 and a3 then pool to 12 of 20, the 0.60
    // below.
    const std::vector<PooledEntry> entries = {
        entry("a1", 9, {{"detector", "A"}, {"resolution", "4.5"}}),
        entry("a2", 7, {{"detector", "A"}, {"resolution", "6"}}),
        entry("a3", 5, {{"detector", "A"}, {"resolution", "5"}}),
        entry("b1", 3, {{"detector", "B"}, {"resolution", "7.9"}}),
        entry("b2", 1, {{"detector", "B"}, {"resolution", "14"}}), // in no band
        entry("c1", 1, {{"detector", ""}, {"resolution", "6"}}),   // no detector
    };
    PoolSettings settings;
    settings.groupBy = {"detector", "resolution"};
    settings.bands = PoolSettings::parseBands("0-5,5-8,8-12");
    const std::vector<PooledRate> rates = poolRates(entries, settings);
    std::vector<std::string> groups;
    for (const PooledRate& r : rates)
        if (r.rate == "detectionRate" && r.kind == "helix") {
            std::string g;
            for (const auto& v : r.groupValues)
                g += v.first + "=" + v.second + " ";
            // std::to_string writes six decimals, so the first four characters of 0.900000 are
            // 0.90. This keeps rounding noise in the last digits out of the comparison.
            groups.push_back(g + std::to_string(*r.micro).substr(0, 4) + " of " + std::to_string(r.entries));
        }
    const std::vector<std::string> expected = {"detector=A resolution=0-5 0.90 of 1",
                                               "detector=A resolution=5-8 0.60 of 2",
                                               "detector=B resolution=5-8 0.30 of 1"};
    // The whole list is compared, so the order of the groups counts too: by detector, then by
    // band. No group appears for B in 0-5, which has no entry.
    EXPECT_EQ(groups, expected);
    // The entries left out are named in the order they were given: b2 for its resolution of 14, c1
    // for its empty detector.
    EXPECT_EQ(entriesLeftOutOfGroups(entries, settings), (std::vector<std::string>{"b2", "c1"}));
    // The grouping columns come first in the header, in the order of groupBy.
    const std::string csv = pooledCsv(rates, settings);
    EXPECT_EQ(csv.substr(0, csv.find('\n')), "detector,resolution,group,kind,rate,micro,macro_mean,macro_sd,entries,"
                                             "micro_low,micro_high,macro_low,macro_high");
    // In turn: bands that overlap, a band whose ends are reversed, ends that are not numbers, and
    // a trailing comma that leaves an empty band.
    for (const char* bad : {"0-5,4-8", "5-0", "a-b", "1-2,"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(PoolSettings::parseBands(bad), Failure);
    }
}

// Ten structures scored by two detectors: B finds one more helix than A on
// nine and one fewer on the tenth; a third A entry has no partner.
TEST(BatchGroups, PairedComparisonGivesTheSignAndThePValue)
{
    std::vector<PooledEntry> entries;
    for (int i = 0; i < 10; ++i) {
        PooledEntry a = entry("a" + std::to_string(i), 5, {{"detector", "A"}, {"resolution", "6"}});
        // B has 6 of 10 against 5 for A, a difference of +0.1, except in the last pair, where 4
        // against 5 gives -0.1.
        PooledEntry b = entry("b" + std::to_string(i), i == 9 ? 4 : 6, {{"detector", "B"}, {"resolution", "6"}});
        // The shared structure, together with the equal resolution, is what makes a partner. The
        // detector is the compared column and has to differ.
        a.structure = b.structure = "s" + std::to_string(i);
        entries.push_back(a);
        entries.push_back(b);
    }
    PooledEntry alone = entry("a-alone", 5, {{"detector", "A"}, {"resolution", "6"}});
    alone.structure = "s0";
    // Index 1 is the resolution because the metadata keeps the order it was passed in above. The
    // structure s0 does have a B entry, so the resolution alone is what leaves this one without a
    // partner.
    alone.metadata[1].second = "9"; // another resolution: no B entry shares it
    entries.push_back(alone);
    PoolSettings settings;
    settings.compareColumn = "detector";
    settings.compareA = "A";
    settings.compareB = "B";
    const PairedComparison c = compareEntries(entries, settings);
    EXPECT_EQ(c.pairs.size(), 10u);
    EXPECT_EQ(c.unpaired, std::vector<std::string>{"a-alone"});
    // Points into the rates of c, which has to outlive it. It stays null when the rate is absent,
    // and the assertion after the loop stops the test before it is read.
    const RateComparison* rate = nullptr;
    for (const RateComparison& r : c.rates)
        if (r.rate == "detectionRate" && r.kind == "helix")
            rate = &r;
    ASSERT_NE(rate, nullptr);
    EXPECT_EQ(rate->pairs, 10);
    EXPECT_EQ(rate->better, 9);
    EXPECT_EQ(rate->worse, 1);
    // Nine differences of +0.1 and one of -0.1 add up to 0.8, so the mean over ten pairs is 0.08.
    EXPECT_NEAR(*rate->meanDifference, (9 * 0.1 - 0.1) / 10, 1e-12);
    // Two-sided: 2 P(X <= 1), X binomial of 10 draws at one half.
    EXPECT_NEAR(*rate->signTestP, 2.0 * 11.0 / 1024.0, 1e-12);
    ASSERT_TRUE(rate->low && rate->high);
    EXPECT_LE(*rate->low, *rate->meanDifference);
    EXPECT_GE(*rate->high, *rate->meanDifference);
    // A drawn mean reaches -0.1 only if the one worse pair is picked all ten times, so the lower
    // bound has to lie above it.
    EXPECT_GT(*rate->low, -0.1);
    const std::string csv = compareCsv(c, settings);
    // The mean row leaves blank the cells that name a single pair.
    EXPECT_NE(csv.find("\nmean,,,,elements,helix,detectionRate,,,"), std::string::npos) << csv;
    EXPECT_NE(csv.find("\nunpaired,,a-alone,"), std::string::npos);
}

// An entry's folder as a batch leaves it: status.json (its command naming
// the structure, its metadata) and result.json with its helix detection
// rate (and half that as its residue F1).
void writeEntryFolder(const std::string& folder, const std::string& structure, double detectionRate,
                      const std::string& resolution)
{
    std::filesystem::create_directories(folder);
    // The braces around the metadata make an array holding one object with a column and a value,
    // not an object keyed by column name, so the order of several columns could be kept.
    const json status = {{"state", "done"},
                         {"status", 0},
                         {"message", ""},
                         {"seconds", 0.1},
                         {"command", {"sseval", structure, "Empty", "Empty", "report.csv"}},
                         {"metadata", {{{"column", "resolution"}, {"value", resolution}}}}};
    writeText(folder + "/status.json", status.dump());
    // The halved F1 gives the folder a second rate with other values, so a row read under the
    // wrong rate would show up in the figures checked.
    const json result = {{"summary",
                          {{"helix",
                            {{"elements", {{"detectionRate", detectionRate}}},
                             {"residues", {{"f1", detectionRate / 2.0}}}}}}},
                         {"elements", json::array()}};
    writeText(folder + "/result.json", result.dump());
}

// Two detectors' result folders, written by the test, compared folder
// against folder: the entries of one name paired, B better on 9 pairs of
// 10, the entries of one side alone listed, each side pooled on its own.
TEST(BatchGroups, TwoResultFoldersComparedFolderAgainstFolder)
{
    TempDir tmp;
    for (int i = 0; i < 10; ++i) {
        const std::string name = "e" + std::to_string(i);
        writeEntryFolder(tmp.path("deepA/" + name), "set/s" + std::to_string(i), 0.5, "6");
        // The structure paths differ in their folder between the two sides, and the pairs are
        // still expected, so a pair does not rest on equal paths.
        writeEntryFolder(tmp.path("deepB/" + name), "elsewhere/s" + std::to_string(i), i == 9 ? 0.4 : 0.6, "6");
    }
    writeEntryFolder(tmp.path("deepA/only-a"), "set/s0", 0.5, "6");
    // Shares its structure with e0 but neither its name nor its resolution, so it has to end up
    // unpaired.
    writeEntryFolder(tmp.path("deepB/e0-at-9"), "set/s0", 0.9, "9");
    std::ostringstream out, err;
    // One folder is given with a trailing slash and the other without; both are expected to be
    // labelled by the bare folder name. The 22 entries are two sides of ten and one extra on each.
    ASSERT_EQ(runBatchCommand({"sseval-batch", "--pool", tmp.path("deepA"), tmp.path("deepB/"), "--outdir",
                               tmp.path("cmp"), "--seed", "3"},
                              out, err, false),
              0)
        << err.str();
    EXPECT_NE(out.str().find("Compared 22 entries (22 done)"), std::string::npos) << out.str();

    const std::vector<std::map<std::string, std::string>> rows = csvRows(readText(tmp.path("cmp/compare.csv")));
    // Points into rows, which stays unchanged while the pointer is in use.
    const std::map<std::string, std::string>* mean = nullptr;
    std::vector<std::string> unpaired;
    int pairs = 0;
    for (const auto& row : rows) {
        // Taken before the filter on the rate, so an unpaired row counts whatever its rate cell
        // holds. The entry's name is read from the first side's column even when it belongs to the
        // second, as deepB/e0-at-9 does.
        if (row.at("row") == "unpaired")
            unpaired.push_back(row.at("folder=deepA"));
        // The residue F1 gives rows of its own; counting them too would raise the number of pairs
        // above ten.
        if (row.at("rate") != "detectionRate")
            continue;
        if (row.at("row") == "mean")
            mean = &row;
        else if (row.at("row") == "pair") {
            ++pairs;
            EXPECT_EQ(row.at("folder=deepA").substr(0, 7), "deepA/e");
            EXPECT_EQ(row.at("folder=deepB").substr(0, 7), "deepB/e");
        }
    }
    EXPECT_EQ(pairs, 10);
    EXPECT_EQ(unpaired, (std::vector<std::string>{"deepA/only-a", "deepB/e0-at-9"}));
    ASSERT_NE(mean, nullptr);
    EXPECT_EQ(mean->at("pairs"), "10");
    EXPECT_EQ(mean->at("b_better"), "9");
    EXPECT_EQ(mean->at("b_worse"), "1");
    EXPECT_NEAR(std::stod(mean->at("difference")), (9 * 0.1 - 0.1) / 10, 1e-12);
    // Two-sided: 2 P(X <= 1), X binomial of 10 draws at one half.
    EXPECT_NEAR(std::stod(mean->at("sign_test_p")), 2.0 * 11.0 / 1024.0, 1e-12);
    EXPECT_GT(std::stod(mean->at("low")), -0.1);

    // Each side pooled on its own; the page links each entry to its folder.
    const std::string pooled = readText(tmp.path("cmp/pooled.csv"));
    // No grouping was asked for, yet the folder is the first column, which is how the two sides
    // are pooled apart.
    EXPECT_EQ(pooled.substr(0, 7), "folder,");
    EXPECT_NE(pooled.find("\ndeepB,elements,helix,detectionRate,"), std::string::npos) << pooled;
    const std::string page = readText(tmp.path("cmp/index.html"));
    // The link is relative to the page: one step up from cmp, then into the sibling folder deepB.
    EXPECT_NE(page.find("<a href=\"../deepB/e3/result.json\">deepB/e3</a>"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(tmp.path("cmp/figures/compare_scatter.svg")));

    // What cannot be compared.
    const auto usage = [&](std::vector<std::string> args, const std::string& message) {
        // Fresh streams for every call keep one message from satisfying the check of the next. The
        // message is checked here and the exit status returned for the caller to compare.
        std::ostringstream o, e;
        args.insert(args.begin(), "sseval-batch");
        const int status = runBatchCommand(args, o, e, false);
        EXPECT_NE(e.str().find(message), std::string::npos) << e.str();
        return status;
    };
    EXPECT_EQ(usage({"--pool", tmp.path("deepA"), tmp.path("deepB")}, "--pool A B needs --outdir"), 2);
    EXPECT_EQ(usage({"--pool", tmp.path("deepA"), tmp.path("deepB"), "--outdir", tmp.path("c2"), "--compare",
                     "resolution=6,9"},
                    "it takes no --compare"),
              2);
    // The two arguments differ only by a slash and name one folder, so the check cannot be a plain
    // comparison of the text given.
    EXPECT_EQ(usage({"--pool", tmp.path("deepA"), tmp.path("deepA/"), "--outdir", tmp.path("c2")},
                    "compares two different result folders"),
              2);
    // The output folder is one of the folders being read, which is refused with status 1, not the
    // 2 of the calls above.
    EXPECT_EQ(usage({"--pool", tmp.path("deepA"), tmp.path("deepB"), "--outdir", tmp.path("deepA")},
                    "would be written into"),
              1);
}

// A manifest's metadata, through a whole batch, grouped.
TEST(BatchGroups, MetadataRoundTripsThroughABatch)
{
    TempDir tmp;
    copyExampleFiles(tmp, "3hsy");
    writeText(tmp.path("set.csv"), "name,structure,helices,sticks,detector,resolution\n"
                                   "e1,3hsy,helix1,Empty,DeepA,6.0\n"
                                   "e2,3hsy,helix1,sticks,DeepB,9\n");
    std::ostringstream out, err;
    ASSERT_EQ(runBatchCommand({"sseval-batch", "-j", "1", "--group-by", "detector", "--outdir", tmp.path("out"),
                               tmp.path("set.csv")},
                              out, err, false),
              0)
        << err.str();
    const std::string summary = readText(tmp.path("out/summary.csv"));
    EXPECT_EQ(summary.substr(0, summary.find('\n')).substr(0, 46), "name,state,status,message,detector,resolution,");
    // The resolution stays 6.0 as the manifest wrote it, so metadata is carried as text and not
    // reformatted as a number. The two commas after the status enclose an empty message.
    EXPECT_NE(summary.find("\ne1,done,0,,DeepA,6.0,"), std::string::npos) << summary;
    const std::string elements = readText(tmp.path("out/elements.csv"));
    EXPECT_EQ(elements.substr(0, 32), "entry,detector,resolution,row,el");
    EXPECT_NE(elements.find("\ne2,DeepB,9,element,"), std::string::npos);
    const json pooled = json::parse(readText(tmp.path("out/summary.json")));
    EXPECT_EQ(pooled["entries"][1]["metadata"]["detector"], "DeepB");
    EXPECT_EQ(pooled["groupBy"], json::array({"detector"}));
    EXPECT_EQ(pooled["pooled"][0]["groupBy"]["detector"], "DeepA");
    // No number of draws was given on the command line, so this pins the default.
    EXPECT_EQ(pooled["interval"]["draws"], 2000);
    EXPECT_NE(readText(tmp.path("out/pooled.csv")).find("\nDeepB,elements,helix,detectionRate,"), std::string::npos);
}

// Each entry's ceiling: the perfect-detector map of its structure at its
// resolution, under its options, pooled beside each rate with the share.
TEST(BatchGroups, CeilingBesideEachRate)
{
    TempDir tmp;
    copyExampleFiles(tmp, "3hsy");
    writeText(tmp.path("set.csv"), "name,structure,helices,sticks,resolution\n"
                                   "e1,3hsy,helix1,Empty,6\n"
                                   "e2,3hsy,helix1,Empty,8\n");
    std::ostringstream out, err;
    ASSERT_EQ(runBatchCommand({"sseval-batch", "-j", "1", "--ceiling", "--split", "--outdir", tmp.path("out"),
                               tmp.path("set.csv")},
                              out, err, false),
              0)
        << err.str();
    const json ceiling = json::parse(readText(tmp.path("out/e2/ceiling.json")));
    // The value comes from the entry's resolution column, so the 8 of e2 has to show here and not
    // the 6 of e1.
    EXPECT_EQ(ceiling["ceiling"]["resolution"], 8.0);
    const json pooled = json::parse(readText(tmp.path("out/summary.json")));
    // Without this flag the test would pass when the loop meets no matching rate at all.
    bool found = false;
    for (const json& r : pooled["pooled"])
        if (r["group"] == "elements" && r["kind"] == "helix" && r["rate"] == "detectionRate") {
            found = true;
            const double micro = r["micro"], top = r["ceiling"]["micro"];
            // The ceiling is the divisor of the share below, so it has to be above zero for the
            // ratio to mean anything.
            EXPECT_GT(top, 0.0);
            EXPECT_DOUBLE_EQ(r["ceiling"]["shareMicro"].get<double>(), micro / top);
        }
    EXPECT_TRUE(found);
    EXPECT_NE(readText(tmp.path("out/pooled.csv")).find(",ceiling_micro,ceiling_macro,share_of_ceiling_micro,"),
              std::string::npos);
}

// The figures of a set of two detectors: a file per plot, SVG, and PDF too
// when Chromium prints them.
TEST(BatchGroups, FiguresForAPaper)
{
    TempDir tmp;
    copyExampleFiles(tmp, "3hsy");
    writeText(tmp.path("set.csv"), "name,structure,helices,sticks,detector,map_metrics\n"
                                   "a1,3hsy,helix1,sticks,DeepA,yes\n"
                                   "b1,3hsy,helix1,Empty,DeepB,yes\n");
    const char* skip = std::getenv("SSEVAL_SKIP_BROWSER");
    // PDFs are asked for only if a browser is on the PATH and the environment does not switch it
    // off; elsewhere the SVG checks still run.
    const bool pdf = !(skip && std::string(skip) == "1")
                     && !findOnPath({"chromium", "chromium-browser", "google-chrome"}).empty();
    std::vector<std::string> args = {"sseval-batch", "-j", "1", "--group-by", "detector", "--compare",
                                     "detector=DeepA,DeepB", "--outdir", tmp.path("out"), tmp.path("set.csv")};
    if (pdf)
        args.insert(args.begin() + 1, "--pdf");
    std::ostringstream out, err;
    ASSERT_EQ(runBatchCommand(args, out, err, false), 0) << err.str();
    for (const char* name : {"residue_f1_bars", "detection_rate_bars", "voxel_f1_bars", "lateral_error_1",
                             "lateral_error_2", "precision_recall_helix", "compare_scatter"}) {
        SCOPED_TRACE(name);
        const std::string svg = readText(tmp.path(std::string("out/figures/") + name + ".svg"));
        // The count 38 is the length of the XML declaration, so the file has to start with it and
        // nothing may come before.
        EXPECT_EQ(svg.compare(0, 38, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"), 0);
        EXPECT_NE(svg.find("<svg xmlns=\"http://www.w3.org/2000/svg\""), std::string::npos);
        EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
        if (pdf) {
            EXPECT_EQ(readText(tmp.path(std::string("out/figures/") + name + ".pdf")).compare(0, 5, "%PDF-"), 0);
        }
    }
    EXPECT_NE(readText(tmp.path("out/figures/residue_f1_bars.svg")).find(">DeepB</text>"), std::string::npos);
}
