// sseval-batch on the bundled examples: entries done and failed, the pooled
// tables against the entries' own results, resuming, the threads, pooling
// alone, and the command line's refusals.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <sstream>

#include "BatchSupport.h"
#include "ProcessSupport.h"
#include "TestSupport.h"
#include "batch/BatchCommand.h"

using namespace testing_support;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// What one call of the batch command leaves behind: the returned exit status and the full text of
// its two streams, kept apart so that a test can check the summary line and the messages
// separately.
struct BatchRun {
    int status;
    std::string out, err;
};

// Runs the command inside the test process, with string streams in place of the console. Since
// these are no terminal, the caller says through the flag which form of progress output is wanted;
// by default the line-by-line one.
BatchRun runBatch(std::vector<std::string> args, bool terminal = false)
{
    // The command expects the program's name in front, as in argv, so the tests list only what
    // follows it. The vector is taken by value, so the caller's list stays as it was.
    args.insert(args.begin(), "sseval-batch");
    std::ostringstream out, err;
    const int status = sseval::runBatchCommand(args, out, err, terminal);
    return {status, out.str(), err.str()};
}

json readJson(const std::string& path)
{
    return json::parse(readText(path));
}

// The value a summary.csv column names in an entry's result.
json figureOf(const json& result, const std::string& column)
{
    // The column name becomes a JSON pointer: the prefix picks the root and each further dot
    // becomes a slash. So map.helix.voxels.f1 turns into /map_metrics/helix/voxels/f1, and
    // strand.residues.sensitivity into /summary/strand/residues/sensitivity.
    std::string path = column;
    json::json_pointer pointer;
    std::string root = "/summary/";
    if (path.compare(0, 4, "map.") == 0) {
        root = "/map_metrics/";
        path = path.substr(4);
    }
    std::string text = root;
    for (char c : path)
        text += c == '.' ? '/' : c;
    // With a pointer, at() throws when the path does not exist, so a column that names nothing in
    // the result ends the test instead of comparing as empty.
    return result.at(json::json_pointer(text));
}

// The text a table cell must hold for a JSON value: nothing for null, a string without its quotes,
// and otherwise the JSON text itself. Numbers are thus compared digit for digit, not within a
// tolerance.
std::string cellOf(const json& value)
{
    return value.is_null() ? "" : value.is_string() ? value.get<std::string>() : value.dump();
}

} // namespace

// Runs two good entries and one whose structure is missing, then recomputes the pooled tables from
// the result.json files. The good entries must come through in full although the third fails, and
// the failure alone sets the exit status to 1.
TEST(BatchRun, ExamplesDoneBrokenRowFailedAndPooledFiguresFromTheEntries)
{
    const TempDir tmp;
    const std::string manifest = writeExampleSet(tmp, "broken,missing/none,Empty,Empty,no\n");
    const BatchRun run = runBatch({"-j", "2", "--outdir", tmp.path("out"), manifest});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "3 entries: 2 done, 1 failed; pooled results in " + tmp.path("out") + "\n");
    EXPECT_NE(run.err.find("broken failed (status 1): Unable to open " + tmp.path("missing/none.pdb")),
              std::string::npos)
        << run.err;

    // A failed entry still gets its folder and a status.json, with the same message that went to
    // the error stream.
    const json broken = readJson(tmp.path("out/broken/status.json"));
    EXPECT_EQ(broken["state"], "failed");
    EXPECT_EQ(broken["status"], 1);
    EXPECT_EQ(broken["message"], "Unable to open " + tmp.path("missing/none.pdb"));

    // Every figure of summary.csv is the entry's own, as its result.json holds it.
    const auto rows = csvRows(readText(tmp.path("out/summary.csv")));
    // Stops here on a wrong number of rows, because the code below indexes into the results
    // collected from them.
    ASSERT_EQ(rows.size(), 3u);
    // Filled in the order of the summary.csv rows, with the failed entry left out: index 0 is 3mht
    // and index 1 is 3hsy, the one with map figures. The checks on voxels and on summary.json
    // below depend on that order.
    std::vector<json> results;
    for (const auto& row : rows) {
        if (row.at("name") == "broken") {
            EXPECT_EQ(row.at("state"), "failed");
            continue;
        }
        EXPECT_EQ(row.at("state"), "done");
        const json result = readJson(tmp.path("out/" + row.at("name") + "/result.json"));
        results.push_back(result);
        int compared = 0;
        for (const auto& [column, cell] : row) {
            if (column == "name" || column == "state" || column == "status" || column == "message")
                continue;
            // This has to come before figureOf, which would throw on a path below map figures that
            // the entry does not have.
            if (row.at("name") == "3mht" && column.compare(0, 4, "map.") == 0) {
                EXPECT_EQ(cell, "") << column; // no map figures asked for
                continue;
            }
            EXPECT_EQ(cell, cellOf(figureOf(result, column))) << row.at("name") << " " << column;
            ++compared;
        }
        // Guards against a loop that passes by comparing next to nothing, as it would if the table
        // had lost its figure columns.
        EXPECT_GT(compared, 40);
    }

    // Pooled rates: micro from the summed counts, macro over the entries.
    const auto pooled = csvRows(readText(tmp.path("out/pooled.csv")));
    // Finds the pooled row of one rate by its three keys. When there is none it records a failure
    // and returns an empty map, so the caller's at() then throws instead of reading a made-up
    // value.
    const auto rate = [&pooled](const std::string& group, const std::string& kind, const std::string& name) {
        for (const auto& row : pooled)
            if (row.at("group") == group && row.at("kind") == kind && row.at("rate") == name)
                return row;
        ADD_FAILURE() << "no pooled " << group << " " << kind << " " << name;
        return std::map<std::string, std::string>();
    };
    for (const char* kind : {"helix", "strand"}) {
        // Sums over the entries that were done, kept as doubles so that the divisions below are
        // not integer ones.
        double tp = 0, fp = 0, fn = 0, matched = 0, withAxis = 0;
        std::vector<double> f1s;
        for (const json& r : results) {
            const json& residues = r["summary"][kind]["residues"];
            tp += residues["truePositives"].get<double>();
            fp += residues["falsePositives"].get<double>();
            fn += residues["falseNegatives"].get<double>();
            f1s.push_back(residues["f1"].get<double>());
            matched += r["summary"][kind]["elements"]["matched"].get<double>();
            withAxis += r["summary"][kind]["elements"]["withAxis"].get<double>();
        }
        const auto f1 = rate("residues", kind, "f1");
        // Micro and macro differ as soon as the entries differ in size. With counts (tp, fp, fn)
        // of (8, 2, 2) and (1, 1, 3), the micro F1 is 18 / 26 = 0.692, while the mean of the
        // entries' 0.8 and 0.333 is 0.567.
        EXPECT_NEAR(std::stod(f1.at("micro")), 2 * tp / (2 * tp + fp + fn), 1e-12) << kind;
        const double mean = (f1s[0] + f1s[1]) / 2;
        EXPECT_NEAR(std::stod(f1.at("macro_mean")), mean, 1e-12) << kind;
        // For two values the sample standard deviation, which divides by n - 1, comes down to |a -
        // b| / sqrt(2): 0.9 and 0.7 give 0.2 / 1.414 = 0.141. Dividing by n would give 0.1 and
        // fail here.
        EXPECT_NEAR(std::stod(f1.at("macro_sd")), std::abs(f1s[0] - f1s[1]) / std::sqrt(2.0), 1e-12) << kind;
        EXPECT_EQ(f1.at("entries"), "2");
        EXPECT_NEAR(std::stod(rate("elements", kind, "detectionRate").at("micro")), matched / withAxis, 1e-12);
    }
    // Map figures: only the map example asked for them.
    const json& voxels = results[1]["map_metrics"]["helix"]["voxels"];
    const auto voxelF1 = rate("map voxels", "helix", "f1");
    EXPECT_EQ(voxelF1.at("entries"), "1");
    // One entry has no sample deviation, as n - 1 is 0, so the cell is left empty rather than
    // written as 0.
    EXPECT_EQ(voxelF1.at("macro_sd"), "");
    // Pooled over a single entry, the summed counts are that entry's own, so its F1 must come back
    // unchanged.
    EXPECT_NEAR(std::stod(voxelF1.at("micro")), voxels["f1"].get<double>(), 1e-12);

    // The joined element table: every entry's rows under its name.
    const auto elements = csvRows(readText(tmp.path("out/elements.csv")));
    std::size_t expected = 0;
    for (const char* name : {"3mht", "3hsy"}) {
        const auto own = csvRows(readText(tmp.path(std::string("out/") + name + "/elements.csv")));
        expected += own.size();
        std::size_t found = 0;
        for (const auto& row : elements)
            if (row.at("entry") == name)
                ++found;
        EXPECT_EQ(found, own.size()) << name;
    }
    // The total must match as well: the loop above counts only rows under the two known names and
    // would not notice rows under another one.
    EXPECT_EQ(elements.size(), expected);

    const json summary = readJson(tmp.path("out/summary.json"));
    // JSON objects compare by key and value, so the order of the three counts does not matter. The
    // entries array does have an order, that of the manifest, which the indexes below use.
    EXPECT_EQ(summary["counts"], json({{"entries", 3}, {"done", 2}, {"failed", 1}}));
    EXPECT_EQ(summary["entries"][2]["name"], "broken");
    EXPECT_EQ(summary["entries"][0]["summary"], results[0]["summary"]);
    EXPECT_NE(readText(tmp.path("out/index.html")).find("3hsy"), std::string::npos);

    // Pooling again from the folders gives the same tables.
    const std::string table = readText(tmp.path("out/summary.csv"));
    // Removed first, so that the table read afterwards can only be the one written by --pool and
    // not a leftover of the run.
    fs::remove(tmp.path("out/summary.csv"));
    const BatchRun pool = runBatch({"--pool", tmp.path("out")});
    EXPECT_EQ(pool.status, 1); // one entry failed
    EXPECT_EQ(readText(tmp.path("out/summary.csv")), table);
}

// An entry given no strand detections did not score the strands: its rates
// are null, its summary.csv cells empty, and the pooled strand rates come
// from the entries that scored them alone, with their number.
TEST(BatchRun, PooledRatesTakeOnlyTheEntriesThatScoredTheClass)
{
    const TempDir tmp;
    const std::string manifest = writeExampleSet(tmp, "nosticks,3hsy/3hsy,3hsy/helix1,Empty,no\n");
    const BatchRun run = runBatch({"--outdir", tmp.path("out"), manifest});
    ASSERT_EQ(run.status, 0) << run.err;
    const json scored = readJson(tmp.path("out/3hsy/result.json"));
    const json unscored = readJson(tmp.path("out/nosticks/result.json"));
    EXPECT_TRUE(unscored["summary"]["strand"]["elements"]["detectionRate"].is_null());
    // The structure does have strands with an axis, which is what gives this test its force: if
    // nosticks were pooled too, these would enter the denominator and lower the micro rate.
    EXPECT_GT(unscored["summary"]["strand"]["elements"]["withAxis"].get<int>(), 0);
    for (const auto& row : csvRows(readText(tmp.path("out/summary.csv"))))
        if (row.at("name") == "nosticks") {
            EXPECT_EQ(row.at("strand.elements.detectionRate"), "");
            EXPECT_EQ(row.at("strand.residues.sensitivity"), "");
        }

    const json mht = readJson(tmp.path("out/3mht/result.json"));
    // Counts the matching rows, since the checks inside the loop would pass unnoticed if the row
    // were absent. Exactly one is expected at the end.
    int found = 0;
    for (const auto& row : csvRows(readText(tmp.path("out/pooled.csv")))) {
        if (row.at("kind") != "strand" || row.at("group") != "elements" || row.at("rate") != "detectionRate")
            continue;
        ++found;
        EXPECT_EQ(row.at("entries"), "2"); // 3mht and 3hsy, not nosticks
        const double matched = mht["summary"]["strand"]["elements"]["matched"].get<double>()
                               + scored["summary"]["strand"]["elements"]["matched"].get<double>();
        const double withAxis = mht["summary"]["strand"]["elements"]["withAxis"].get<double>()
                                + scored["summary"]["strand"]["elements"]["withAxis"].get<double>();
        EXPECT_NEAR(std::stod(row.at("micro")), matched / withAxis, 1e-12);
    }
    EXPECT_EQ(found, 1);
}

// A chain of runs on one output folder, each starting from what the one before left there, so
// their order matters. The counts in the summary line tell which entries were run and which were
// skipped.
TEST(BatchRun, ResumeSkipsEntriesDoneFromTheSameCommandAndNewerThanTheirInputs)
{
    const TempDir tmp;
    const std::string manifest = writeExampleSet(tmp);
    const std::string out = tmp.path("out");
    ASSERT_EQ(runBatch({"-j", "1", "--outdir", out, manifest}).status, 0);
    // Kept to show that the resumed run does not write the file again, which its summary line
    // alone would not prove.
    const auto made = fs::last_write_time(out + "/3mht/result.json");

    BatchRun again = runBatch({"--resume", "--outdir", out, manifest});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.out, "2 entries: 0 done, 2 up to date, 0 failed; pooled results in " + out + "\n");
    EXPECT_EQ(fs::last_write_time(out + "/3mht/result.json"), made);

    // A changed input runs its entry again, and so does a changed command.
    fs::last_write_time(tmp.path("3hsy/helix1.mrc"), fs::file_time_type::clock::now() + std::chrono::hours(1));
    // The map's time lies an hour ahead, so it stays newer than results written now. From here on
    // 3hsy runs again on each resume, while 3mht is still up to date.
    again = runBatch({"--resume", "--outdir", out, manifest});
    EXPECT_EQ(again.out, "2 entries: 1 done, 1 up to date, 0 failed; pooled results in " + out + "\n");
    // The option is part of the command of both entries, so both run again. The "up to date" part
    // drops out of the summary line when its count is 0.
    again = runBatch({"--resume", "--max-lateral", "8", "--outdir", out, manifest});
    EXPECT_EQ(again.out, "2 entries: 2 done, 0 failed; pooled results in " + out + "\n");
    // A status.json damaged by hand is no proof of a done entry (3hsy runs again
    // as its map is still newer); pooling names it.
    writeText(out + "/3mht/status.json", "{\"state\": 5, \"command\": []}");
    // The command is the same as in the run before, so 3mht would have been skipped had its
    // status.json been readable; a second "done" shows that the damaged file led to a new run, not
    // to an error.
    again = runBatch({"--resume", "--max-lateral", "8", "--outdir", out, manifest});
    EXPECT_EQ(again.out, "2 entries: 2 done, 0 failed; pooled results in " + out + "\n");
    writeText(out + "/3mht/status.json", "{\"state\": 5}");
    // Resuming can replace a damaged status by running the entry, but pooling only reads the
    // folders, so here it ends with an error that names the file.
    const BatchRun pool = runBatch({"--pool", out});
    EXPECT_EQ(pool.status, 1);
    EXPECT_EQ(pool.err, "Error: " + out + "/3mht/status.json is not an entry's status (a field of the wrong kind)\n");

    // Without --resume every entry runs.
    again = runBatch({"--max-lateral", "8", "--outdir", out, manifest});
    EXPECT_EQ(again.out, "2 entries: 2 done, 0 failed; pooled results in " + out + "\n");
}

// The added rows give six more entries, which share their input files, so several threads read the
// same files at once. The tables must still come out byte for byte the same, with rows in an order
// that does not depend on which entry finishes first.
TEST(BatchRun, ThreadsGiveTheSameTablesAsOneAfterTheOther)
{
    const TempDir tmp;
    std::string rows;
    for (int copy = 1; copy <= 3; ++copy)
        rows += "mht" + std::to_string(copy) + ",3mht/3mht,3mht/helix1,3mht/sticks,no\n" + "hsy"
                + std::to_string(copy) + ",3hsy/3hsy,3hsy/helix1,3hsy/sticks,yes\n";
    const std::string manifest = writeExampleSet(tmp, rows);
    ASSERT_EQ(runBatch({"-j", "1", "--outdir", tmp.path("one"), manifest}).status, 0);
    ASSERT_EQ(runBatch({"-j", "4", "--outdir", tmp.path("four"), manifest}).status, 0);
    EXPECT_EQ(readText(tmp.path("one/summary.csv")), readText(tmp.path("four/summary.csv")));
    EXPECT_EQ(readText(tmp.path("one/pooled.csv")), readText(tmp.path("four/pooled.csv")));
    for (const char* name : {"3mht", "hsy2"})
        EXPECT_EQ(readText(tmp.path(std::string("one/") + name + "/report.csv")),
                  readText(tmp.path(std::string("four/") + name + "/report.csv")));
}

// One job keeps the order fixed: the two good entries finish first and the broken one is third, as
// the expected counts need.
TEST(BatchRun, OnATerminalTheProgressIsABarRedrawnInPlaceWithFailuresOnLinesOfTheirOwn)
{
    const TempDir tmp;
    const std::string manifest = writeExampleSet(tmp, "broken,missing/none,Empty,Empty,no\n");
    const BatchRun run = runBatch({"-j", "1", "--outdir", tmp.path("out"), manifest}, true);
    EXPECT_EQ(run.status, 1);
    // The empty bar, each entry's redraw, the failure above the bar, the last bar and a line end.
    EXPECT_EQ(run.err.rfind("[------------------------------] 0/3 (0 failed)", 0), 0u) << run.err;
    // The bar is 30 characters wide, so 1 of 3 entries fills 10. The carriage return and the
    // escape sequence ESC[K go back to the start of the line and clear it, so that no end of a
    // longer earlier text remains.
    EXPECT_NE(run.err.find("\r\033[K[##########--------------------] 1/3 (0 failed), "), std::string::npos) << run.err;
    // The bar, ending in its time left, is cleared before the failure is written in its place; the
    // failure's line end then moves the next bar to a fresh line.
    EXPECT_NE(run.err.find(" left\r\033[K[3/3] broken failed (status 1): Unable to open "), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("\n[##############################] 3/3 (1 failed)\n"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("done in"), std::string::npos); // no line per entry done
}

// The folder holds just the chosen entry: neither the other entry's folder nor the list and tables
// that stand for the whole set may appear.
TEST(BatchRun, OnlyRunsOneEntryAndPoolsNothing)
{
    const TempDir tmp;
    const std::string manifest = writeExampleSet(tmp);
    const BatchRun run = runBatch({"--only", "3hsy", "--html", "--outdir", tmp.path("out"), manifest});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "1 entry: 1 done, 0 failed\n");
    EXPECT_TRUE(fs::exists(tmp.path("out/3hsy/report.html")));
    EXPECT_FALSE(fs::exists(tmp.path("out/3mht")));
    EXPECT_FALSE(fs::exists(tmp.path("out/entries.txt")));
    EXPECT_FALSE(fs::exists(tmp.path("out/summary.csv")));
    // A name not in the manifest gives status 1, not the 2 of a command line that cannot be used,
    // as it shows only once the manifest is read.
    EXPECT_EQ(runBatch({"--only", "nope", "--outdir", tmp.path("out"), manifest}).status, 1);
}

TEST(BatchRun, CommandLinesThatCannotBeUsedEndWithStatusTwo)
{
    const struct {
        std::vector<std::string> args;
        // The first line of the error output, program name included. Some options are refused
        // under the name sseval and others under sseval-batch, and the usage text follows either
        // way.
        std::string firstLine;
    } cases[] = {
        {{}, "sseval-batch: no manifest given"},
        {{"-j", "0", "m.csv"}, "sseval-batch: the option --jobs takes a whole number from 1 to 1024, not 0"},
        {{"--jobs=x", "m.csv"}, "sseval-batch: the option --jobs takes a whole number from 1 to 1024, not x"},
        {{"--json", "r.json", "m.csv"}, "sseval-batch: --json is the batch's own: each entry's is written into its "
                                        "folder"},
        {{"m.csv", "--resume"}, "sseval-batch: nothing may follow the manifest, not --resume"},
        {{"--pool", "out", "--resume"}, "sseval-batch: --pool takes no manifest and no other option"},
        {{"--pool", "a", "b"}, "sseval-batch: --pool A B needs --outdir, the folder for the comparison"},
        {{"--level", "-1", "m.csv"}, "sseval: the option --level takes a number above 0, not -1"},
        {{"--bogus", "1", "m.csv"}, "sseval: unknown option --bogus"},
        {{"-x", "m.csv"}, "sseval-batch: unknown option -x"},
        {{"--outdir"}, "sseval-batch: the option --outdir needs a value"},
    };
    for (const auto& c : cases) {
        // The test creates no m.csv, so status 2 also shows that the command line is judged before
        // the manifest is opened.
        const BatchRun run = runBatch(c.args);
        EXPECT_EQ(run.status, 2) << c.firstLine;
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.firstLine);
        EXPECT_NE(run.err.find("Usage: sseval-batch"), std::string::npos);
    }
    const TempDir tmp;
    const BatchRun missing = runBatch({tmp.path("none.csv")});
    // Here the command line is in order and only the file is absent, so the run ends with status 1
    // and, as the exact match shows, without the usage text.
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "Error: cannot read manifest " + tmp.path("none.csv") + "\n");
}
