// Runs the tool in the test's own process and keeps what it printed.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "driver/Run.h"

namespace testing_support {

struct RunResult {
    int status;
    std::string out;
    std::string err;
};

inline RunResult run(const std::vector<std::string>& args)
{
    std::ostringstream out;
    std::ostringstream err;
    const int status = runSseval(args, out, err);
    return {status, out.str(), err.str()};
}

} // namespace testing_support
