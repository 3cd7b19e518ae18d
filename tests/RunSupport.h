// Runs the tool in the test's own process and keeps what it printed.
#pragma once

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "driver/CommandLine.h"

using namespace sseval;

namespace testing_support {

struct RunOutput {
    int status;
    std::string out;
    std::string err;
};

inline RunOutput run(const std::vector<std::string>& args)
{
    std::ostringstream out;
    std::ostringstream err;
    const int status = runSseval(args, out, err);
    return {status, out.str(), err.str()};
}

// Copies every file of a bundled example's folder into tmp.
inline void copyExampleFiles(const TempDir& tmp, const std::string& example)
{
    for (const auto& entry : std::filesystem::directory_iterator(std::string(SSEVAL_EXAMPLES_DIR) + "/" + example))
        if (entry.is_regular_file())
            std::filesystem::copy_file(entry.path(), tmp.path(entry.path().filename().string()));
}

// Copies the bundled 3MHT example (the structure, its helix point files and
// its stick file) into tmp; returns the command line that runs it there,
// program name first, with the report at tmp/report.csv.
inline std::vector<std::string> copyExample3mht(const TempDir& tmp)
{
    for (const auto& entry : std::filesystem::directory_iterator(std::string(SSEVAL_EXAMPLES_DIR) + "/3mht"))
        if (entry.path().extension() == ".pdb")
            std::filesystem::copy_file(entry.path(), tmp.path(entry.path().filename().string()));
    return {"sseval", tmp.path("3mht"), tmp.path("helix1"), tmp.path("sticks"), tmp.path("report.csv")};
}

} // namespace testing_support
