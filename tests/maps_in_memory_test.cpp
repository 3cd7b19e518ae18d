// Maps made in memory - from values, from the simulator, as the sheet map,
// through a parsed command line - score as the files they would be written
// to do.
#include <gtest/gtest.h>

#include <sstream>

#include "TestSupport.h"
#include "driver/CommandLine.h"
#include "simulate/Simulate.h"
#include "sseval/Evaluate.h"
#include "sseval/MRC.h"
#include "sseval/Outputs.h"

using namespace sseval;
using namespace testing_support;

namespace {

const std::string kExample = std::string(SSEVAL_EXAMPLES_DIR) + "/3hsy/";

MRC fileMap(const std::string& path)
{
    SilentSink sink;
    MRC map;
    map.read(path, sink);
    return map;
}

// The map of values copied from a file's map, with its grid.
MRC copied(const MRC& file, Sink& sink)
{
    MRC map;
    const Coordinate origin = file.origin();
    // The voxel sizes and origin go along with the values, since a bare array says nothing of
    // where its voxels lie. No other header field of the file is handed over.
    map.assign(file.nx(), file.ny(), file.nz(), file.stored(), {file.apixX, file.apixY, file.apixZ}, origin, sink);
    return map;
}

// The JSON result without the lines that name the maps and the output folder.
std::string unnamed(const RunResult& result)
{
    // Works on the text line by line: a line holding any of the four patterns is dropped whole.
    // The pattern for "map" includes the opening quote of its value, so only a map given as a
    // string is dropped; a "map" key with an object or a number stays in the comparison.
    std::string kept;
    for (const std::string& line : splitLines(resultJson(result)))
        if (line.find("\"argument\"") == std::string::npos && line.find("\"file\"") == std::string::npos
            && line.find("\"map\": \"") == std::string::npos && line.find("\"outputFolder\"") == std::string::npos)
            kept += line + "\n";
    return kept;
}

} // namespace

TEST(MapsInMemory, ValuesScoreAsTheFileTheyCameFrom)
{
    EvaluationSettings settings;
    settings.mapMetrics = true;
    // Builds fresh inputs for each run, because evaluate is handed one set by move.
    const auto inputs = [] {
        EvaluationInputs in;
        in.trueStructure = kExample + "3hsy";
        in.detectedHelices = kExample + "helix1";
        in.detectedSticks = kExample + "sticks";
        return in;
    };
    RecordingSink sink;
    EvaluationInputs fromValues = inputs();
    // detectedHelices still names helix1, so the two runs differ only in where the map's values
    // come from.
    fromValues.helixMap = copied(fileMap(kExample + "helix1.mrc"), sink);
    EXPECT_EQ(sink.warningText, "");
    EXPECT_EQ(unnamed(evaluate(std::move(fromValues), settings)), unnamed(evaluate(inputs(), settings)));

    // Written and read back, the values are the file's.
    const TempDir tmp;
    // An MRC header takes 1024 bytes. Skipping it compares the voxel data byte for byte and leaves
    // header differences out.
    copied(fileMap(kExample + "helix1.mrc"), sink).write(tmp.path("copy.mrc"));
    EXPECT_EQ(readText(tmp.path("copy.mrc")).substr(1024), readText(kExample + "helix1.mrc").substr(1024));
}

TEST(MapsInMemory, AssignRefusesGridsAFileCouldNotHoldAndWarnsAsTheReaderDoes)
{
    const float values[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    RecordingSink sink;
    MRC map;
    map.assign(2, 2, 2, values, {1, 1, 1}, {0, 0, 0}, sink);
    EXPECT_EQ(sink.warningText, "Warning: map header dmax is 0 and the map holds no value above 0, leaving the values "
                                "unscaled\n");
    // Gives the failure's message, or an empty string if the grid is accepted, so a missing
    // refusal shows up as a failed comparison below. With n at most 2, the eight values cover
    // every grid asked for.
    const auto refusal = [&](int n, Coordinate voxel, Coordinate origin) {
        try {
            map.assign(n, 1, 1, values, voxel, origin, sink);
        } catch (const Failure& failure) {
            return failure.message();
        }
        return std::string();
    };
    // Each call breaks one rule and keeps the other arguments valid, so the message can only come
    // from that rule.
    EXPECT_EQ(refusal(0, {1, 1, 1}, {0, 0, 0}), "Error: a map must have 1 to 1999 voxels along each axis, not 0 x 1 x 1");
    EXPECT_EQ(refusal(2, {0, 1, 1}, {0, 0, 0}), "Error: a map's voxel sizes must be numbers above 0, not 0.000000");
    // The product 1e600 is beyond the range of a double and becomes infinity.
    EXPECT_EQ(refusal(2, {1, 1, 1}, {0, 1e300 * 1e300, 0}), "Error: a map's origin must be finite, not inf");
}

TEST(MapsInMemory, SimulatedSheetMapScoresAsItsFileThroughTheCommandLine)
{
    const TempDir tmp;
    SilentSink sink;
    MRC sheets = simulateMapOf({"sseval-simulate", "--elements", "strands", "--voxel", "1.2", kExample + "3hsy.pdb"},
                               sink);
    std::ostringstream out, err;
    ASSERT_EQ(runSimulate({"sseval-simulate", "--elements", "strands", "--voxel", "1.2", kExample + "3hsy.pdb",
                           tmp.path("sheet1.mrc")},
                          out, err),
              0)
        << err.str();
    // Must come before sheets is moved into the first run below. The length is passed explicitly
    // because float data holds zero bytes, which would end a plain C string early.
    EXPECT_EQ(readText(tmp.path("sheet1.mrc")).substr(1024),
              std::string(reinterpret_cast<const char*>(sheets.cube.data()), sheets.cube.size() * sizeof(float)));

    const auto run = [&](const std::string& sheetName, std::optional<MRC> sheetValues, const std::string& folder) {
        std::ostringstream ignored;
        auto request = parseCommandLine({"sseval", "--level-fraction", "0.2", "--outdir", tmp.path(folder),
                                            "--sheet-map", sheetName, kExample + "3hsy", kExample + "helix1",
                                            kExample + "sticks", tmp.path(folder + ".csv")},
                                           ignored);
        RunResult result;
        std::ostringstream runOut, runErr;
        // The command line can carry only a name, so the values are put into the parsed request
        // afterwards. With nullopt the run has just the name to go by.
        request->inputs.sheetMapValues = std::move(sheetValues);
        EXPECT_EQ(runRequest(std::move(*request), runOut, runErr, &result), 0) << runErr.str();
        return result;
    };
    const RunResult fromValues = run("sheet-array", std::move(sheets), "values");
    const RunResult fromFile = run(tmp.path("sheet1"), std::nullopt, "file");
    ASSERT_TRUE(fromFile.mapMetrics && fromFile.mapMetrics->strand);
    // Two runs that matched no strand voxels would also agree; a count above 0 gives the
    // comparisons below something to compare.
    EXPECT_GT(fromFile.mapMetrics->strand->voxels.truePositives, 0);
    EXPECT_EQ(*fromValues.inputs.sheetMapPath, "sheet-array");
    EXPECT_EQ(unnamed(fromValues), unnamed(fromFile));
    // The reports are compared whole, without the filtering the JSON needs for its differing map
    // names and folders.
    EXPECT_EQ(readText(tmp.path("values.csv")), readText(tmp.path("file.csv")));
}
