// One DSSP run per structure in a benchmark set: entries that share a
// structure and its chains share one assignment, kept in the output folder
// by what mkdssp was handed, with the figures each entry would get alone.
// mkdssp is wrapped by a script, first on the PATH, that counts its runs.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "RunSupport.h"
#include "TestSupport.h"
#include "batch/BatchCommand.h"

using namespace sseval;
using namespace testing_support;

namespace {

// Puts a counting wrapper of the real mkdssp first on the PATH while it lives.
class CountedDssp {
public:
    explicit CountedDssp(const TempDir& tmp) : count_(tmp.path("runs.txt"))
    {
        const char* path = std::getenv("PATH");
        saved_ = path ? path : "";
        std::string real;
        std::istringstream folders(saved_);
        for (std::string folder; std::getline(folders, folder, ':') && real.empty();)
            if (!folder.empty() && ::access((folder + "/mkdssp").c_str(), X_OK) == 0)
                real = folder + "/mkdssp";
        std::filesystem::create_directory(tmp.path("bin"));
        const std::string wrapper = tmp.path("bin/mkdssp");
        writeText(wrapper, "#!/bin/sh\necho run >> '" + count_ + "'\nexec '" + real + "' \"$@\"\n");
        ::chmod(wrapper.c_str(), 0755);
        ::setenv("PATH", (tmp.path("bin") + ":" + saved_).c_str(), 1);
    }
    ~CountedDssp() { ::setenv("PATH", saved_.c_str(), 1); }
    int runs() const
    {
        const std::string text = readText(count_);
        int n = 0;
        for (const char c : text)
            n += c == '\n';
        return n;
    }

private:
    std::string count_;
    std::string saved_;
};

} // namespace

TEST(BatchDsspCache, EntriesOnOneStructureShareOneRun)
{
    TempDir tmp;
    copyExampleFiles(tmp, "3hsy");
    const CountedDssp dssp(tmp);
    writeText(tmp.path("set.csv"), "name,structure,helices,sticks,level\n"
                                   "e1,3hsy,helix1,Empty,\n"
                                   "e2,3hsy,helix1,Empty,0.3\n"
                                   "e3,3hsy,helix1,sticks,\n");
    std::ostringstream out, err;
    ASSERT_EQ(runBatchCommand({"sseval-batch", "-j", "2", "--ss", "dssp", "--outdir", tmp.path("out"),
                               tmp.path("set.csv")},
                              out, err, false),
              0)
        << err.str();
    EXPECT_EQ(dssp.runs(), 1);
    int kept = 0;
    for (const auto& file : std::filesystem::directory_iterator(tmp.path("out/dssp-cache")))
        kept += file.path().extension() == ".txt";
    EXPECT_EQ(kept, 1);
    // The kept assignment gives what a run of its own gives.
    const RunOutput alone = run({"sseval", "--ss", "dssp", "--outdir", tmp.path("alone"), "--json",
                                 tmp.path("alone.json"), tmp.path("3hsy"), tmp.path("helix1"), "Empty",
                                 tmp.path("alone.csv")});
    ASSERT_EQ(alone.status, 0) << alone.err;
    EXPECT_EQ(dssp.runs(), 2);
    EXPECT_EQ(readText(tmp.path("out/e1/report.csv")), readText(tmp.path("alone.csv")));
}
