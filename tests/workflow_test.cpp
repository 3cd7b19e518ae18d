// The Snakemake workflow: one job per entry and a pooling job give the same
// pooled tables and page as sseval-batch running the manifest itself.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "BatchSupport.h"
#include "ProcessSupport.h"
#include "TestSupport.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

} // namespace

TEST(Workflow, SnakemakeGivesTheSamePooledFilesAsTheBatch)
{
    if (findOnPath({"snakemake"}).empty())
        GTEST_SKIP() << "snakemake is not installed";
    const TempDir tmp;
    const std::string manifest = writeExampleSet(tmp, "broken,missing/none,Empty,Empty,no\n");

    const pid_t batch = startProgram({SSEVAL_BATCH_BINARY, "-j", "2", "--outdir", tmp.path("batch"), manifest},
                                     tmp.path("batch.out"), tmp.path("batch.err"));
    ASSERT_EQ(finishProgram(batch), 1) << readText(tmp.path("batch.err")); // the broken row

    const pid_t snakemake = startProgram(
        {"snakemake", "-s", std::string(SSEVAL_SOURCE_DIR) + "/workflow/Snakefile", "--cores", "2", "--directory",
         tmp.path(""), "--config", "manifest=" + manifest, "outdir=" + tmp.path("flow"),
         std::string("sseval_batch=") + SSEVAL_BATCH_BINARY},
        tmp.path("snakemake.out"), tmp.path("snakemake.err"));
    ASSERT_EQ(finishProgram(snakemake), 0) << readText(tmp.path("snakemake.err"));
    // The same in chunks of two entries a job, each job two entries at once.
    const pid_t chunked = startProgram(
        {"snakemake", "-s", std::string(SSEVAL_SOURCE_DIR) + "/workflow/Snakefile", "--cores", "2", "--directory",
         tmp.path(""), "--config", "manifest=" + manifest, "outdir=" + tmp.path("chunked"), "chunk=2",
         "chunk_threads=2", std::string("sseval_batch=") + SSEVAL_BATCH_BINARY},
        tmp.path("chunked.out"), tmp.path("chunked.err"));
    ASSERT_EQ(finishProgram(chunked), 0) << readText(tmp.path("chunked.err"));

    for (const char* file : {"summary.csv", "pooled.csv", "index.html"}) {
        EXPECT_EQ(readText(tmp.path(std::string("flow/") + file)), readText(tmp.path(std::string("batch/") + file)))
            << file;
        EXPECT_EQ(readText(tmp.path(std::string("chunked/") + file)), readText(tmp.path(std::string("batch/") + file)))
            << file;
    }
    // The element tables name each entry's axis files under its own folder.
    EXPECT_EQ(readText(tmp.path("flow/elements.csv")),
              replaced(readText(tmp.path("batch/elements.csv")), tmp.path("batch/"), tmp.path("flow/")));
    const auto rows = csvRows(readText(tmp.path("flow/summary.csv")));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2].at("name"), "broken");
    EXPECT_EQ(rows[2].at("state"), "failed");
    EXPECT_TRUE(fs::exists(tmp.path("flow/3hsy/result.json")));
}
