// End-to-end runs with a density map as the detected helices: maps of
// Gaussian tubes written by the tests, traced into axes, named after the map
// and matched against real structures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <numeric>
#include <set>
#include <sstream>

#include "RunSupport.h"
#include "TestSupport.h"
#include "axes/FileSeries.h"
#include "axes/PointFiles.h"
#include "driver/CommandLine.h"
#include "map_TubeMaps.h"

using namespace sseval;

using namespace testing_support;
using map_testing::MapFile;
using map_testing::lineDistance;
using map_testing::lineParameter;
using map_testing::tubeMap;
using map_testing::writeMap;

namespace {

const std::string kUbiquitin = std::string(SSEVAL_TEST_DATA_DIR) + "/pdb1ubi.pdb";
// Reading stops at its first insertion code, keeping one of its two helix
// records, with a line on the console: the true-structure stage shows in the
// progress lines.
const std::string k2n0n = std::string(SSEVAL_TEST_DATA_DIR) + "/2n0n_M1.pdb";
const std::string k3mht = std::string(SSEVAL_EXAMPLES_DIR) + "/3mht/3mht.pdb";

const std::string kMapProgress = "Normalizing the map ...\n\nFiltering the map ...\n\n";

// Runs with dir as the working folder, so the map can be named without a
// folder: the name of a temporary folder may hold a 0 or a 1, which the
// series scan of the helix argument would take for the map's number.
RunOutput runIn(const std::string& dir, const std::vector<std::string>& args)
{
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    const RunOutput r = run(args);
    std::filesystem::current_path(previous);
    return r;
}

void copyInto(const TempDir& tmp, const std::string& file)
{
    std::filesystem::copy_file(file, tmp.path(std::filesystem::path(file).filename().string()));
}

struct TraceFile {
    std::string kind; // "Helix" or "Sheet"
    Axis axis;
};

// Every traced-axis file of a run, by its number.
std::map<int, TraceFile> traceFiles(const std::string& dir)
{
    // traceHelix<n>.pdb or traceSheet<n>.pdb, n possibly negative.
    std::map<int, TraceFile> traces;
    for (const auto& entry : std::filesystem::directory_iterator(dir + "output")) {
        const std::string file = entry.path().filename().string();
        std::string kind;
        if (file.rfind("traceHelix", 0) == 0)
            kind = "Helix";
        else if (file.rfind("traceSheet", 0) == 0)
            kind = "Sheet";
        const std::size_t dot = file.rfind(".pdb");
        if (kind.empty() || dot == std::string::npos || dot + 4 != file.size())
            continue;
        const std::string number = file.substr(10, dot - 10);
        if (number.empty() || number.find_first_not_of("-0123456789") != std::string::npos)
            continue;
        const int q = std::stoi(number);
        EXPECT_EQ(traces.count(q), 0u) << "two files numbered " << q;
        traces[q] = {kind, readPointFile(entry.path().string()).points};
    }
    return traces;
}

// Four straight tubes, listed in the order of their lowest voxel (z slowest):
// along x (34 angstrom, longer than the first scan of a group's extent), in
// the x = const plane, along the space diagonal, along z. No two come closer
// than 12 angstrom; the offset keeps the lines off the voxel grid.
std::vector<Axis> straightTubes()
{
    const Coordinate o(0.35, 0.2, 0.45);
    return {
        {Coordinate(0, 0, 0) + o, Coordinate(34, 0, 0) + o},
        {Coordinate(2, 12, 4) + o, Coordinate(2, 30, 22) + o},
        {Coordinate(14, 8, 10) + o, Coordinate(30, 24, 26) + o},
        {Coordinate(28, 2, 16) + o, Coordinate(28, 2, 38) + o},
    };
}

// The true helix axes of 3MHT as a run without detections writes them into
// tmp (which holds 3mht.pdb), leaving out the helices too short for a real
// axis: their files hold a single point.
std::vector<Axis> longHelixAxes3mht(const TempDir& tmp)
{
    EXPECT_EQ(run({"sseval", tmp.path("3mht"), "Empty", "Empty", "Empty"}).status, 0);
    std::vector<Axis> axes;
    for (int n = 1; n <= 13; ++n) {
        Axis axis = readPointFile(tmp.dir() + "output/trueHelix" + std::to_string(n) + ".pdb").points;
        if (axis.size() >= 2)
            axes.push_back(std::move(axis));
    }
    return axes;
}

// The helices of 3MHT with a real axis; helix 7 among them is bent, and the
// group of its tube is cut in two at the bend.
const std::set<int> kLongHelices3mht = {1, 2, 6, 7, 10, 11, 12, 13};

// The fields of a report row.
std::vector<std::string> fields(const std::string& row)
{
    std::vector<std::string> f;
    std::size_t from = 0;
    for (std::size_t at; (at = row.find(", ", from)) != std::string::npos; from = at + 2)
        f.push_back(row.substr(from, at - from));
    f.push_back(row.substr(from));
    return f;
}

// A true helix and the trace it went to, from the console account of a run.
struct ConsoleMatch {
    int helix;
    int trace;
    double lateral;
};

std::vector<ConsoleMatch> consoleMatches(const std::string& out)
{
    // Blocks of: "trueHelix #N --> traceHelixT", a line of hyphens, then
    // "Lateral Discrepancy:" and tabs before the value.
    const std::vector<std::string> lines = splitLines(out);
    std::vector<ConsoleMatch> matches;
    const std::string head = "trueHelix #", arrow = " --> traceHelix", lateral = "Lateral Discrepancy:";
    for (std::size_t i = 0; i + 2 < lines.size(); ++i) {
        const std::string& line = lines[i];
        const std::size_t at = line.find(arrow);
        if (line.rfind(head, 0) != 0 || at == std::string::npos
            || lines[i + 1].find_first_not_of('-') != std::string::npos
            || lines[i + 2].rfind(lateral, 0) != 0)
            continue;
        matches.push_back({std::stoi(line.substr(head.size(), at - head.size())),
                           std::stoi(line.substr(at + arrow.size())),
                           std::stod(lines[i + 2].substr(lateral.size()))});
    }
    return matches;
}

// The discrepancy lines of the console account, in order.
std::vector<std::string> discrepancyLines(const std::string& out)
{
    std::vector<std::string> lines;
    for (const std::string& line : splitLines(out))
        if (line.find("Discrepancy:") != std::string::npos)
            lines.push_back(line);
    return lines;
}

} // namespace

TEST(StraightTubeMap, OneStraightTraceAlongEachTube)
{
    TempDir tmp;
    copyInto(tmp, kUbiquitin);
    // The second tube is dimmer but still above half the map's maximum; a
    // fifth, fainter than half, is no detection.
    const std::vector<Axis> tubes = straightTubes();
    std::vector<Axis> lines = tubes;
    lines.push_back({Coordinate(6, 28, 36), Coordinate(28, 28, 36)});
    writeMap(tmp.path("tubes1.mrc"), tubeMap(lines, 1.5, 1.0, 6.0, {1.0, 0.7, 1.0, 1.0, 0.4}));
    const RunOutput r = run({"sseval", tmp.path("pdb1ubi"), tmp.path("tubes1"), "Empty", "Empty"});
    ASSERT_EQ(r.status, 0) << r.out;

    // Trace q follows tube q - 1: the groups go in the order of their lowest voxel.
    const std::map<int, TraceFile> traces = traceFiles(tmp.dir());
    ASSERT_EQ(traces.size(), tubes.size());
    for (const auto& [q, trace] : traces) {
        SCOPED_TRACE("trace " + std::to_string(q));
        ASSERT_TRUE(q >= 1 && q <= static_cast<int>(tubes.size()));
        const Axis& tube = tubes[static_cast<std::size_t>(q - 1)];
        const Coordinate a = tube.front(), b = tube.back();
        const double length = distance(a, b);
        ASSERT_GE(trace.axis.size(), 2u);
        double worst = 0.0, lo = 1e300, hi = -1e300, gap = 0.0;
        for (std::size_t k = 0; k < trace.axis.size(); ++k) {
            const Coordinate& p = trace.axis[k];
            worst = std::max(worst, lineDistance(p, a, b));
            lo = std::min(lo, lineParameter(p, a, b));
            hi = std::max(hi, lineParameter(p, a, b));
            if (k > 0)
                gap = std::max(gap, distance(p, trace.axis[k - 1]));
        }
        EXPECT_LT(worst, 0.5);
        // The trace spans the tube to within half an angstrom at each end and
        // runs past an end no further than the rounded cap of density there.
        EXPECT_LT(lo, 0.5);
        EXPECT_GT(hi, length - 0.5);
        EXPECT_GT(lo, -3.0);
        EXPECT_LT(hi, length + 3.0);
        // Resampled finely, not left at the fit's 1 angstrom samples.
        EXPECT_LT(gap, 0.15);
    }
}

// The map's name sets the first trace number. With nH true helices (1 read
// from 2n0n_M1) the traces are sheets from number nH + 1 on when numbered
// from one, from nH on otherwise.
TEST(StraightTubeMap, TraceNamesFollowTheMapNameAndTheHelixCount)
{
    struct Case {
        const char* map;
        int first;
        const char* kinds;     // H or S per trace, in order
        const char* notOpened; // the line before the grouping, "" for none
    };
    const Case cases[] = {
        {"tubes1", 1, "HSSS", ""},
        {"tubes0", 0, "HSSS", ""},
        {"tubes", -1, "HHSS", "Could not open -1.mrc\n"},
    };
    const std::vector<Axis> tubes = straightTubes();
    const MapFile map = tubeMap(tubes);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.map);
        TempDir tmp;
        copyInto(tmp, k2n0n);
        writeMap(tmp.path(std::string(c.map) + ".mrc"), map);
        // A map that happens to be named like the missing series member is
        // not looked at.
        writeMap(tmp.path("-1.mrc"), map);
        const RunOutput r = runIn(tmp.dir(), {"sseval", tmp.path("2n0n_M1"), c.map, "Empty", "Empty"});
        ASSERT_EQ(r.status, 0);

        // Map prepared on reading, then the true structure, then the grouping.
        const std::string progress =
            kMapProgress + c.notOpened + "Grouping voxels ...\n";
        EXPECT_EQ(r.out.substr(0, progress.size()), progress);
        EXPECT_EQ(r.out.find("Could not open", progress.size()), std::string::npos);

        const std::map<int, TraceFile> traces = traceFiles(tmp.dir());
        ASSERT_EQ(traces.size(), tubes.size());
        int q = c.first;
        for (const auto& [number, trace] : traces) {
            SCOPED_TRACE("trace " + std::to_string(number));
            ASSERT_EQ(number, q);
            const std::size_t k = static_cast<std::size_t>(q - c.first);
            EXPECT_EQ(trace.kind, c.kinds[k] == 'H' ? "Helix" : "Sheet");
            ASSERT_FALSE(trace.axis.empty());
            const Coordinate middle = trace.axis[trace.axis.size() / 2];
            EXPECT_LT(lineDistance(middle, tubes[k].front(), tubes[k].back()), 0.5);
            ++q;
        }
    }
}

TEST(MapOn3mht, EveryHelixWithAnAxisIsMatched)
{
    TempDir tmp;
    copyInto(tmp, k3mht);
    const std::vector<Axis> tubes = longHelixAxes3mht(tmp);
    ASSERT_EQ(tubes.size(), kLongHelices3mht.size());
    writeMap(tmp.path("helix1.mrc"), tubeMap(tubes));
    const RunOutput r = run({"sseval", tmp.path("3mht"), tmp.path("helix1"), "Empty", tmp.path("report.csv")});
    ASSERT_EQ(r.status, 0);
    // 3MHT prints nothing while it is read: the grouping follows the map's
    // progress lines directly, and the map is found under its own name.
    const std::string progress = kMapProgress + "Grouping voxels ...\n";
    EXPECT_EQ(r.out.substr(0, progress.size()), progress);
    EXPECT_EQ(r.out.find("Could not open"), std::string::npos);

    // One trace per tube and one more for the far part of helix 7.
    const int count = static_cast<int>(tubes.size()) + 1;
    const std::map<int, TraceFile> traces = traceFiles(tmp.dir());
    ASSERT_EQ(traces.size(), static_cast<std::size_t>(count));
    EXPECT_EQ(traces.begin()->first, 1);
    EXPECT_EQ(traces.rbegin()->first, count);

    const std::vector<std::string> report = splitLines(readText(tmp.path("report.csv")));
    ASSERT_EQ(report.size(), 4u + 24u);
    std::set<std::string> reported;
    for (int n = 1; n <= 24; ++n) {
        const std::string& row = report[static_cast<std::size_t>(3 + n)];
        SCOPED_TRACE(row);
        const std::vector<std::string> f = fields(row);
        ASSERT_GE(f.size(), 7u);
        EXPECT_EQ(f[0], std::to_string(n));
        if (kLongHelices3mht.count(n) != 0) {
            EXPECT_NE(f[1], "N/A");
            EXPECT_TRUE(reported.insert(f[1]).second) << "trace reported twice";
            EXPECT_LT(std::stod(f[5]), 1.0); // CrossDisplacement
        } else {
            EXPECT_EQ(f[1], "N/A");
            if (n <= 13) {
                EXPECT_EQ(f[2], "0.00"); // a short helix has no axis
            }
        }
    }

    // Every trace is taken once, the last of the run by the far part of
    // helix 7 (the group split off at the bend is numbered after the others).
    const std::vector<ConsoleMatch> matches = consoleMatches(r.out);
    ASSERT_EQ(matches.size(), static_cast<std::size_t>(count));
    std::set<int> taken;
    for (const ConsoleMatch& m : matches) {
        SCOPED_TRACE("helix " + std::to_string(m.helix));
        EXPECT_EQ(kLongHelices3mht.count(m.helix), 1u);
        EXPECT_TRUE(taken.insert(m.trace).second) << "trace " << m.trace << " taken twice";
        EXPECT_LT(m.lateral, 1.0);
    }
    EXPECT_EQ(*taken.begin(), 1);
    EXPECT_EQ(*taken.rbegin(), count);
    EXPECT_EQ(matches[4].helix, 7); // helices 1, 2, 6, 7, then the far part of 7
    EXPECT_EQ(matches[4].trace, count);
}

// A map, the structure and a stick file: every stage runs, the strands are
// traced from the stick file after the map's traces, and the report matches
// the helices to map traces and every strand to a sheet.
TEST(MapOn3mht, MapAndStickFileReachTheReport)
{
    TempDir tmp;
    copyInto(tmp, k3mht);
    std::filesystem::copy_file(std::string(SSEVAL_EXAMPLES_DIR) + "/3mht/sticks.pdb", tmp.path("sticks.pdb"));
    const std::vector<Axis> tubes = longHelixAxes3mht(tmp);
    writeMap(tmp.path("helix1.mrc"), tubeMap(tubes));
    const RunOutput r = run({"sseval", tmp.path("3mht"), tmp.path("helix1"), tmp.path("sticks"),
                             tmp.path("report.csv")});
    ASSERT_EQ(r.status, 0);
    const int mapTraces = static_cast<int>(tubes.size()) + 1;
    const std::vector<std::string> report = splitLines(readText(tmp.path("report.csv")));
    ASSERT_EQ(report.size(), 4u + 24u);
    for (int n = 1; n <= 24; ++n) {
        const std::vector<std::string> f = fields(report[static_cast<std::size_t>(3 + n)]);
        SCOPED_TRACE(report[static_cast<std::size_t>(3 + n)]);
        if (n > 13) {
            ASSERT_NE(f[1], "N/A");
            EXPECT_GT(std::stoi(f[1]), mapTraces); // the sheets come after the map's traces
        } else {
            EXPECT_EQ(f[1] != "N/A", kLongHelices3mht.count(n) == 1);
        }
    }
}

// A map named without a 0 or 1 starts no series: its traces are numbered
// from -1, and every one of them is matched as with a numbered map.
TEST(MapOn3mht, MapWithoutNumberTracesFromMinusOneAndMatchesTheSame)
{
    TempDir numbered, plain;
    copyInto(numbered, k3mht);
    copyInto(plain, k3mht);
    const std::vector<Axis> axes = longHelixAxes3mht(plain);
    const std::size_t tubes = axes.size();
    writeMap(numbered.path("helix1.mrc"), tubeMap(axes));
    writeMap(plain.path("dmap.mrc"), tubeMap(axes));
    const RunOutput one = runIn(numbered.dir(), {"sseval", numbered.path("3mht"), "helix1", "Empty", "report.csv"});
    const RunOutput none = runIn(plain.dir(), {"sseval", plain.path("3mht"), "dmap", "Empty", "report.csv"});
    ASSERT_EQ(one.status, 0);
    ASSERT_EQ(none.status, 0);

    const std::string progress = kMapProgress + "Could not open -1.mrc\nGrouping voxels ...\n";
    EXPECT_EQ(none.out.substr(0, progress.size()), progress);

    std::vector<int> numbers;
    for (const auto& [q, trace] : traceFiles(plain.dir())) {
        numbers.push_back(q);
        EXPECT_EQ(trace.kind, "Helix") << q; // fewer traces than the 13 true helices
    }
    std::vector<int> expected(tubes + 1);
    std::iota(expected.begin(), expected.end(), -1);
    EXPECT_EQ(numbers, expected);

    // Same traces, same matches: the report, and every discrepancy on the
    // console, the far part of helix 7 on the last trace included.
    EXPECT_EQ(readText(plain.path("report.csv")), readText(numbered.path("report.csv")));
    const std::vector<std::string> discrepancies = discrepancyLines(none.out);
    EXPECT_EQ(discrepancies.size(), 2 * (tubes + 1));
    EXPECT_EQ(discrepancies, discrepancyLines(one.out));
}

// A map shorter than its header promises ends the run as it is read, before
// anything is written: the banner, status 1, no axis file and no report.
TEST(TruncatedMap, EndsTheRunWithTheBanner)
{
    const MapFile full = tubeMap(straightTubes());
    const long dataBytes = static_cast<long>(full.data.size() * sizeof(float));
    struct Case {
        const char* name;
        long dropBytes;
    };
    const Case cases[] = {
        {"one byte short", 1},
        {"header only", dataBytes},
        {"half a header", dataBytes + 512},
    };
    const std::string banner =
        "============================== in MRC::read (string) ==========================\n"
        "MRC file truncated\n" +
        std::string(79, '=') + "\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        copyInto(tmp, kUbiquitin);
        MapFile cut = full;
        cut.dropBytes = c.dropBytes;
        writeMap(tmp.path("tubes1.mrc"), cut);
        const std::string command = "'" + std::string(SSEVAL_BINARY) + "' '" + tmp.path("pdb1ubi") + "' '" +
                                    tmp.path("tubes1") + "' Empty '" + tmp.path("report.csv") + "' > '" +
                                    tmp.path("stdout.txt") + "' 2> '" + tmp.path("stderr.txt") + "'";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_EQ(readText(tmp.path("stdout.txt")), banner);
        EXPECT_FALSE(exists(tmp.path("report.csv")));
        EXPECT_TRUE(std::filesystem::is_empty(tmp.path("output")));
    }
}

// A map of more groups than any detector finds - a hundred thousand labels
// of 27 voxels - ends with the count said, before a trace is made or a file
// written; one fewer than the bound is traced.
TEST(MapStage, MoreGroupsThanTheTracesARunTakesAreRefused)
{
    const auto labelled = [](int cubes) {
        MapFile f;
        const int side = 3 * cubes;
        f.n[0] = f.n[1] = side;
        f.n[2] = 3;
        f.m[0] = f.m[1] = side;
        f.m[2] = 3;
        f.len[0] = f.len[1] = static_cast<float>(side);
        f.len[2] = 3.0f;
        f.data.resize(static_cast<std::size_t>(side) * side * 3);
        for (int z = 0; z < 3; ++z)
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x)
                    f.data[(static_cast<std::size_t>(z) * side + y) * side + x] =
                        static_cast<float>(1 + (y / 3) * cubes + x / 3);
        f.dmax = static_cast<float>(cubes * cubes);
        return f;
    };
    MapGrouping grouping;
    grouping.labels = true;
    try {
        map_testing::runMap(labelled(317), grouping); // 100,489 labels
        ADD_FAILURE() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.message(), "Error: the map gives 100489 voxel groups to trace, more than 100000 (100000, or "
                                     "10 for each true element): it is no map of detected elements (are its values "
                                     "labels, or noise?)");
    }
    EXPECT_EQ(map_testing::runMap(labelled(20), grouping).detections.size(), 400u);
}
