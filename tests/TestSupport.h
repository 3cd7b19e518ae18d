// Small helpers shared by the tests: temporary folders, whole-file text and
// point comparison.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sseval/Failure.h"
#include "sseval/Axis.h"
#include "sseval/Coordinate.h"

using namespace sseval;

namespace testing_support {

// A fresh folder under the system's temporary folder, removed at the end.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "sseval-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        path_ = pattern;
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The folder with a trailing '/', ready for concatenation.
    std::string dir() const { return path_ + "/"; }
    std::string path(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

inline std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// The text with every occurrence of what taken out (a run's temporary
// folder, say, so that two runs in different folders compare).
inline std::string without(std::string text, const std::string& what)
{
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at))
        text.erase(at, what.size());
    return text;
}

// Whether text holds this line exactly.
inline bool hasLine(const std::string& text, const std::string& line)
{
    for (const std::string& l : splitLines(text))
        if (l == line)
            return true;
    return false;
}

// n points along z, step apart, from (x, y, z0).
inline Axis alongZ(int n, double step = 0.1, double x = 0.0, double y = 0.0, double z0 = 0.0)
{
    Axis a;
    for (int i = 0; i < n; ++i)
        a.emplace_back(x, y, z0 + step * i);
    return a;
}

// A straight axis at (x, y) from z0 to z1, points 0.1 apart.
inline Axis rod(double x, double y, double z0, double z1)
{
    return alongZ(static_cast<int>(std::lround((z1 - z0) / 0.1)) + 1, 0.1, x, y, z0);
}

inline bool exists(const std::string& path)
{
    return std::filesystem::exists(path);
}

// Each component of c within tol of (x, y, z).
inline void expectPoint(const Coordinate& c, double x, double y, double z, double tol = 1e-12)
{
    EXPECT_NEAR(c.x, x, tol);
    EXPECT_NEAR(c.y, y, tol);
    EXPECT_NEAR(c.z, z, tol);
}

// Runs f, which is expected to end its run: the status of the Failure it
// throws, or -1 when it returns.
template <typename F>
int failureStatus(F&& f)
{
    try {
        f();
    } catch (const Failure& failure) {
        return failure.status();
    }
    return -1;
}

// Runs f, which is expected to end its run: the Failure it throws (a failure
// of status -1 when it returns).
template <typename F>
Failure failureOf(F&& f)
{
    try {
        f();
    } catch (const Failure& failure) {
        return failure;
    }
    return Failure::line("no failure", -1);
}

} // namespace testing_support
