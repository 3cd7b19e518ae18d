// A benchmark set for the batch tests: the bundled examples and their
// manifest copied into a scratch folder, and a tiny CSV reader.
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace testing_support {

// Copies examples/3mht, examples/3hsy and examples/benchmark.csv into tmp,
// the manifest as tmp/set.csv with extraRows appended; returns its path.
inline std::string writeExampleSet(const TempDir& tmp, const std::string& extraRows = "")
{
    namespace fs = std::filesystem;
    const std::string examples = SSEVAL_EXAMPLES_DIR;
    for (const char* name : {"3mht", "3hsy"}) {
        fs::create_directories(tmp.path(name));
        for (const auto& file : fs::directory_iterator(examples + "/" + name))
            if (file.is_regular_file())
                fs::copy_file(file.path(), tmp.path(std::string(name) + "/" + file.path().filename().string()));
    }
    std::ofstream manifest(tmp.path("set.csv"), std::ios::binary);
    manifest << readText(examples + "/benchmark.csv") << extraRows;
    return tmp.path("set.csv");
}

// The rows of a CSV text without quoted line ends, each a map from the
// header's names to the cells.
inline std::vector<std::map<std::string, std::string>> csvRows(const std::string& text)
{
    const auto cells = [](const std::string& line) {
        std::vector<std::string> out(1);
        bool quoted = false;
        for (char c : line) {
            if (c == '"')
                quoted = !quoted;
            else if (c == ',' && !quoted)
                out.emplace_back();
            else
                out.back() += c;
        }
        return out;
    };
    std::vector<std::map<std::string, std::string>> rows;
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);
    const std::vector<std::string> header = cells(line);
    while (std::getline(lines, line)) {
        const std::vector<std::string> values = cells(line);
        std::map<std::string, std::string> row;
        for (std::size_t i = 0; i < header.size() && i < values.size(); ++i)
            row[header[i]] = values[i];
        rows.push_back(row);
    }
    return rows;
}

} // namespace testing_support
