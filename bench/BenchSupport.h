// Small helpers shared by the benchmark cases.
#pragma once

#include <cctype>
#include <fstream>
#include <string>

namespace bench_support {

// The report rows of a run that name a trace: true elements that were matched.
inline int matchedRows(const std::string& reportPath)
{
    std::ifstream in(reportPath);
    std::string line;
    int matched = 0;
    while (std::getline(in, line)) {
        const std::size_t comma = line.find(", ");
        if (comma == std::string::npos || line.empty() || !std::isdigit(static_cast<unsigned char>(line[0])))
            continue;
        if (line.compare(comma + 2, 3, "N/A") != 0)
            ++matched;
    }
    return matched;
}

} // namespace bench_support
