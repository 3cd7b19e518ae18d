// sseval-batch on damaged and hostile benchmark folders: entry files nested
// too deep, too large or not files at all, tampered entry lists and
// statuses, entry folders that are links, manifests that pooling would
// replace or whose cells would read as options, and bad option cells.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "BatchSupport.h"
#include "TestSupport.h"
#include "batch/BatchCommand.h"
#include "batch/BoundedRead.h"
#include "common/FolderLock.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

struct BatchRun {
    int status;
    std::string out, err;
};

BatchRun runBatch(std::vector<std::string> args)
{
    args.insert(args.begin(), "sseval-batch");
    std::ostringstream out, err;
    const int status = sseval::runBatchCommand(args, out, err, false);
    return {status, out.str(), err.str()};
}

std::string nested(int depth, const std::string& inner)
{
    return std::string(static_cast<std::size_t>(depth), '[') + inner + std::string(static_cast<std::size_t>(depth), ']');
}

// A batch of both examples already run into tmp/out.
std::string ranSet(const TempDir& tmp)
{
    const std::string manifest = writeExampleSet(tmp);
    const BatchRun first = runBatch({"--outdir", tmp.path("out"), manifest});
    EXPECT_EQ(first.status, 0) << first.err;
    return manifest;
}

} // namespace

TEST(BatchDamage, DepthIsCountedOutsideStrings)
{
    EXPECT_TRUE(sseval::jsonDepthWithin("{\"a\": [[1]]}", 3));
    EXPECT_FALSE(sseval::jsonDepthWithin("{\"a\": [[1]]}", 2));
    EXPECT_TRUE(sseval::jsonDepthWithin("{\"a\": \"[[[[[\\\"[[[\"}", 1));
    EXPECT_TRUE(sseval::parseBoundedJson(nested(sseval::kMaxJsonDepth + 1, "1")).is_discarded());
    EXPECT_EQ(sseval::parseBoundedJson(nested(sseval::kMaxJsonDepth, "1")).size(), 1u);
}

// Entry files nested deep, too large or devices: pooling names the file,
// resuming runs the entry again; nothing crashes or reads without end.
TEST(BatchDamage, EntryFilesThatCannotBeReadAreNamedOrRunAgain)
{
    const TempDir tmp;
    const std::string manifest = ranSet(tmp);
    const std::string out = tmp.path("out");
    const std::string result = out + "/3mht/result.json";
    const std::string status = out + "/3mht/status.json";
    const std::string goodStatus = readText(status);

    // A status nested deep, or with a field of the wrong kind, is no proof
    // of a done entry: the entry runs again and mends it.
    for (const std::string& damaged :
         {"{\"state\": " + nested(200000, "\"done\"") + "}", std::string("{\"state\": \"done\", \"status\": \"x\"}")}) {
        writeText(status, damaged);
        const BatchRun again = runBatch({"--resume", "--outdir", out, manifest});
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(again.out, "2 entries: 1 done, 1 up to date, 0 failed; pooled results in " + out + "\n");
        EXPECT_EQ(readText(status).substr(0, 20), goodStatus.substr(0, 20));
    }

    writeText(result, "{\"summary\": " + nested(20000, "0") + "}");
    BatchRun pool = runBatch({"--pool", out});
    EXPECT_EQ(pool.status, 1);
    EXPECT_EQ(pool.err, "Error: " + result + " is not a JSON object (nested at most 64 deep)\n");

    fs::remove(result);
    fs::create_symlink("/dev/zero", result);
    pool = runBatch({"--pool", out});
    EXPECT_EQ(pool.err, "Error: " + result + " is not a regular file\n");

    fs::remove(status);
    fs::create_symlink("/dev/zero", status);
    pool = runBatch({"--pool", out});
    EXPECT_EQ(pool.err, "Error: " + status + " is not a regular file\n");
}

// entries.txt names folders under the output folder, checked as a
// manifest's names are.
TEST(BatchDamage, TamperedEntryListIsRefused)
{
    const TempDir tmp;
    ranSet(tmp);
    const std::string out = tmp.path("out");
    const struct {
        std::string list, message;
    } cases[] = {
        {"3mht\n../../../../etc\n", ":2: \"../../../../etc\" is not an entry's name (letters, digits, '.', '_' and '-')"},
        {"/etc\n", ":1: \"/etc\" is not an entry's name (letters, digits, '.', '_' and '-')"},
        {"3mht\n3hsy\n3mht\n", ":3: the name 3mht is listed twice"},
        {"=cmd|' /C calc'!A0\n", ":1: \"=cmd|' /C calc'!A0\" is not an entry's name (letters, digits, '.', '_' and '-')"},
        {"summary.csv\n", ":1: the name summary.csv is a file the batch writes"},
    };
    for (const auto& c : cases) {
        writeText(out + "/entries.txt", c.list);
        const BatchRun pool = runBatch({"--pool", out});
        EXPECT_EQ(pool.status, 1) << c.list;
        EXPECT_EQ(pool.err, "Error: " + out + "/entries.txt" + c.message + "\n");
    }
    fs::remove(out + "/entries.txt");
    fs::create_symlink("/dev/zero", out + "/entries.txt");
    EXPECT_EQ(runBatch({"--pool", out}).err, "Error: " + out + "/entries.txt is not a regular file\n");
}

// What the batch writes never lands on what it reads: not through an entry
// folder that is a link, not over the manifest.
TEST(BatchDamage, LinkedEntryFoldersAndManifestsInTheOutputFolderAreRefused)
{
    const TempDir tmp;
    const std::string manifest = writeExampleSet(tmp);
    fs::create_directories(tmp.path("victim"));
    writeText(tmp.path("victim/report.csv"), "mine\n");
    fs::create_directories(tmp.path("out"));
    fs::create_directory_symlink(tmp.path("victim"), tmp.path("out/3mht"));
    const BatchRun run = runBatch({"--outdir", tmp.path("out"), manifest});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("3mht failed (status 1): Error: the entry folder " + tmp.path("out") + "/3mht is a symbolic link"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(readText(tmp.path("victim/report.csv")), "mine\n");
    EXPECT_FALSE(fs::exists(tmp.path("victim/result.json")));

    for (const char* name : {"entries.txt", "summary.csv"}) {
        const std::string inside = tmp.path(std::string("set/") + name);
        fs::create_directories(tmp.path("set"));
        fs::copy_file(manifest, inside, fs::copy_options::overwrite_existing);
        const std::string before = readText(inside);
        const BatchRun refused = runBatch({"--outdir", tmp.path("set"), inside});
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.err, "Error: the manifest " + inside + " would be replaced by the batch's " + name
                                   + ": give another --outdir\n");
        EXPECT_EQ(readText(inside), before);
    }
}

// Every row's options are checked before any entry runs, and a cell is
// always a path, never an option.
TEST(BatchDamage, ManifestCellsAreCheckedUpFrontAndAreNeverOptions)
{
    const TempDir tmp;
    const std::string manifest = writeExampleSet(tmp);
    writeText(tmp.path("bad.csv"), "name,structure,helices,sticks,level\n3mht,3mht/3mht,3mht/helix1,3mht/sticks,\n"
                                   "3hsy,3hsy/3hsy,3hsy/helix1,3hsy/sticks,abc\n");
    const BatchRun bad = runBatch({"--outdir", tmp.path("bad"), tmp.path("bad.csv")});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, "Error: " + tmp.path("bad.csv") + ":3: sseval: the option --level takes a number above 0, not abc\n");
    EXPECT_FALSE(fs::exists(tmp.path("bad/3mht")));

    writeText(tmp.path("dash.csv"), "name,structure,helices,sticks\nhelp,-h,Empty,Empty\n");
    const BatchRun dash = runBatch({"--outdir", tmp.path("dash"), tmp.path("dash.csv")});
    EXPECT_EQ(dash.status, 1);
    EXPECT_NE(dash.err.find("help failed (status 1): Unable to open " + tmp.path("-h.pdb")), std::string::npos)
        << dash.err;

    // A byte-order mark before a quoted header.
    writeText(tmp.path("bom.csv"), "\xEF\xBB\xBF\"name\",\"structure\",\"helices\",\"sticks\"\n3mht,3mht/3mht,3mht/helix1,3mht/sticks\n");
    const BatchRun bom = runBatch({"--outdir", tmp.path("bom"), tmp.path("bom.csv")});
    EXPECT_EQ(bom.status, 0) << bom.err;
}

// A batch holds its output folder: a second one into it waits until the
// first has pooled.
TEST(BatchDamage, SecondBatchIntoTheSameFolderWaits)
{
    const TempDir tmp;
    const std::string manifest = writeExampleSet(tmp);
    fs::create_directories(tmp.path("out"));
    auto held = std::make_unique<sseval::FolderLock>(tmp.path("out"), [] {}, [](const std::string&) {});
    ASSERT_TRUE(held->held());
    BatchRun second{};
    std::thread waiting([&] { second = runBatch({"--outdir", tmp.path("out"), manifest}); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(fs::exists(tmp.path("out/3mht/result.json")));
    held.reset();
    waiting.join();
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.err.rfind("Waiting for another batch writing into " + tmp.path("out") + " to finish ...\n", 0), 0u)
        << second.err;
    EXPECT_TRUE(fs::exists(tmp.path("out/3mht/result.json")));
}

// Numbers far beyond any real figure in an entry's files: the plots and the
// pooled tables stay finite, an exit status that is no small whole number
// is a damaged status.
TEST(BatchDamage, ExtremeNumbersKeepThePooledFilesFinite)
{
    const TempDir tmp;
    ranSet(tmp);
    const std::string out = tmp.path("out");
    std::string result = readText(out + "/3mht/result.json");
    std::size_t at = 0;
    const char* extremes[] = {"1.7e308", "-1.7e308", "1e308", "-1e308"};
    for (int k = 0; (at = result.find("\"crossDisplacement\": ", at)) != std::string::npos && k < 4; ++k) {
        at += 21;
        const std::size_t end = result.find_first_of(",\n", at);
        result.replace(at, end - at, extremes[k]);
    }
    at = result.find("\"truePositives\": ");
    result.replace(at + 17, result.find(',', at) - at - 17, "1e300");
    writeText(out + "/3mht/result.json", result);
    const BatchRun pool = runBatch({"--pool", out});
    EXPECT_EQ(pool.status, 0) << pool.err;
    for (const char* file : {"index.html", "pooled.csv", "summary.json"}) {
        const std::string text = readText(out + "/" + file);
        for (const char* word : {">inf<", ">nan<", "\"nan\"", ",inf", ",nan", "=\"nan", "=\"inf", "=\"-nan"})
            EXPECT_EQ(text.find(word), std::string::npos) << file << " holds " << word;
    }

    std::string status = readText(out + "/3hsy/status.json");
    at = status.find("\"status\": ");
    status.replace(at + 10, status.find_first_of(",\n}", at) - at - 10, "1e300");
    writeText(out + "/3hsy/status.json", status);
    EXPECT_EQ(runBatch({"--pool", out}).err,
              "Error: " + out + "/3hsy/status.json is not an entry's status (a field of the wrong kind)\n");
}
