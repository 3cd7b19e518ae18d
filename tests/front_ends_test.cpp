// The option table against its front ends: every option given on the
// command line, as a batch option and in a manifest's column asks for the
// same request; the usage page lists the options as --help prints them.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "batch/Batch.h"
#include "batch/Manifest.h"
#include "driver/CommandLine.h"
#include "sseval/Options.h"

using namespace sseval;

namespace {

// An unset value becomes "-", so a digest can tell an option that was never given from one given
// as 0, which prints "0".
template <typename T>
std::string shown(const std::optional<T>& value)
{
    if (!value)
        return "-";
    std::ostringstream text;
    text << *value;
    return text.str();
}

// Everything an option may set in a request, as text.
std::string digest(const EvaluationRequest& r)
{
    // The structure, helix and stick paths are not printed, masks enter as a count, and summary is
    // the only output shown. Equal digests therefore mean equal settings for what is listed here,
    // not identical requests. A new option must change something printed here, or the front-end
    // test below fails for it.
    const EvaluationSettings& s = r.settings;
    const MapGrouping& g = s.grouping;
    std::ostringstream text;
    text << "chains=" << s.chains.text() << " ss=" << static_cast<int>(s.secondaryStructure)
         << " dssp=" << s.dssp.timeLimit << " level=" << shown(g.level) << " fraction=" << shown(g.levelFraction)
         << " labels=" << g.labels << " split=" << g.split
         << " kind=" << (g.kind ? mapKindName(*g.kind) : std::string("-")) << " auto=" << g.kindFromValues
         << " helixClass=" << shown(g.helixClass) << " strandClass=" << shown(g.strandClass)
         << " gate=" << s.matching.centreGate << " lateral=" << s.matching.lateralLimit
         << " angle=" << shown(s.matching.maxAngle) << " oneToOne=" << s.matching.oneToOne
         << " mapMetrics=" << s.mapMetrics << " sheetLevel=" << shown(s.sheetLevel)
         << " sheetMap=" << r.inputs.sheetMap << " sheetAxes=" << s.sheetAxes << " model=" << r.inputs.model
         << " modelSs=" << static_cast<int>(s.modelSecondary) << " masks=" << r.inputs.masks.size() << " voxels=" << r.inputs.voxels
         << " sheetVoxels=" << r.inputs.sheetVoxels << " voxelColumns=" << s.voxelColumns
         << " npyGrid=" << s.npyGrid << " nucleicMap=" << r.inputs.nucleicMap << " convention="
         << (s.mapConvention ? s.mapConvention->description() : std::string("-"))
         << " summary=" << r.outputs.summary;
    return text.str();
}

// A value each option takes: a number, or the word a text option needs.
std::string sampleValue(const Option& option)
{
    static const std::map<std::string, std::string> words = {
        {"--chain", "A,B"}, {"--ss", "dssp"}, {"--map-kind", "mask"}, {"--classes", "helix=1,strand=2"},
        {"--sheet-map", "maps/sheets"}, {"--outdir", "out"}, {"--model-ss", "dssp"},
        {"--masks", "h.mrc,s.mrc"}, {"--voxel-columns", "x=1,y=2,z=3,label=4,helix=5"},
        {"--convention", "eminfo"}, {"--truth-atoms", "backbone"}, {"--truth-rule", "nearest"},
        {"--helix-states", "HGI"}, {"--strand-states", "EB"}, {"--vote", "atom"}, {"--background", "exclude"},
        {"--average", "macro"},
    };
    // The kind is tested before the table, so a number option gets 0.25 even if it also has a
    // word.
    if (option.kind == OptionKind::Number)
        return "0.25";
    const auto word = words.find(option.name);
    if (word != words.end())
        return word->second;
    // A path option reaches this only without a word of its own; any file name will do, as the
    // requests are compared and not run.
    return option.kind == OptionKind::Path ? "file.out" : "";
}

// Builds a one-row manifest whose fifth column is headed by the option's keyword. The cell is
// quoted because samples such as "A,B" hold commas and would otherwise spill into further columns.
ManifestEntry entryWithColumn(const Option& option, const std::string& cell)
{
    const std::string text = "name,structure,helices,sticks," + option.keyword + "\ne1,s,h,Empty,\"" + cell + "\"\n";
    const Manifest manifest = parseManifest(text, "set.csv", "", false);
    return manifest.entries.at(0);
}

} // namespace

TEST(FrontEnds, EveryOptionAsksTheCommandLineAndTheBatchForTheSameRequest)
{
    std::ostringstream ignored;
    // The same four arguments as in the loop but no option, so a digest that differs from this one
    // differs because of the option.
    const std::string base = digest(*parseCommandLine({"sseval", "s", "h", "Empty", "Empty"}, ignored));
    for (const Option& option : optionTable()) {
        SCOPED_TRACE(option.name);
        EXPECT_FALSE(option.keyword.empty());
        // The space after the name of an option that takes a value keeps --level from being found
        // in the line of --level-fraction.
        EXPECT_NE(helpText("sseval").find("  " + option.name + (option.valueName.empty() ? "" : " ")),
                  std::string::npos);
        std::vector<std::string> words = {option.name};
        if (option.kind != OptionKind::Flag)
            words.push_back(sampleValue(option));
        // An option that needs another is given with it, in every front end.
        const std::vector<std::string> needed =
            option.name == "--sheet-axes" ? std::vector<std::string>{"--sheet-map", "maps/sheets"}
                                          : std::vector<std::string>();
        // The needed words join the option here but also stay in their own list, because the
        // manifest check below passes them without the option itself.
        words.insert(words.end(), needed.begin(), needed.end());
        std::vector<std::string> args = {"sseval"};
        args.insert(args.end(), words.begin(), words.end());
        args.insert(args.end(), {"s", "h", "Empty", "Empty"});
        const std::optional<EvaluationRequest> line = parseCommandLine(args, ignored);
        // Stops the whole test, not just this option's turn, since the digest below dereferences
        // the result.
        ASSERT_TRUE(line);
        if (option.room == OptionRoom::Output) {
            // Each front end names the files it writes: only the command line takes paths.
            EXPECT_FALSE(option.manifestColumn && option.kind != OptionKind::Flag);
            if (option.kind != OptionKind::Flag && option.name != "--outdir") {
                EXPECT_FALSE(option.fileName.empty());
            }
            // Output options end here: the front ends name their files differently, so their
            // requests are not compared.
            continue;
        }
        const std::string asked = digest(*line);
        // Without this the two comparisons below could pass for an option that every front end
        // ignores.
        EXPECT_NE(asked, base) << "the option changes nothing in the request";

        BatchSettings settings;
        settings.outdir = "out";
        settings.globalOptions = words;
        ManifestEntry entry;
        entry.name = "e1";
        entry.structure = "s";
        entry.helices = "h";
        entry.sticks = "Empty";
        EXPECT_EQ(digest(entryRequest(entry, settings)), asked) << "as an option of the batch";

        ASSERT_TRUE(option.manifestColumn);
        // A flag stands alone on the command line, but a column needs a cell, so "yes" switches it
        // on.
        const std::string cell = option.kind == OptionKind::Flag ? "yes" : sampleValue(option);
        BatchSettings withNeeded;
        withNeeded.globalOptions = needed;
        // The option comes from the column alone. For --sheet-axes the batch supplies --sheet-map
        // and the cell says "yes", which must equal the command line that had both.
        EXPECT_EQ(digest(entryRequest(entryWithColumn(option, cell), withNeeded)), asked) << "as a manifest column";
    }
}

// An option given twice takes its last value in every front end, and a
// manifest's column overrides the batch's option for its row.
TEST(FrontEnds, TheLastValueGivenHolds)
{
    std::ostringstream ignored;
    // Mixes the two spellings, a separate word and "=", so the later 6 must replace the 4
    // whichever way each is written.
    const auto line = parseCommandLine({"sseval", "--gate", "4", "--gate=6", "s", "h", "Empty", "Empty"}, ignored);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->settings.matching.centreGate, 6.0);
    BatchSettings settings;
    settings.globalOptions = {"--gate", "4", "--level-fraction=0.3"};
    ManifestEntry entry = entryWithColumn(*findOption("--gate"), "7");
    const EvaluationRequest request = entryRequest(entry, settings);
    EXPECT_EQ(request.settings.matching.centreGate, 7.0);
    // The column replaces only its own option: the gate goes from 4 to 7 while the batch's
    // fraction stays. Exact equality holds because the text 0.3 must parse to the same double as
    // the literal.
    EXPECT_EQ(request.settings.grouping.levelFraction, 0.3);
}

TEST(FrontEnds, UsagePageListsTheOptionsAsHelpPrintsThem)
{
    std::ifstream file(std::string(SSEVAL_SOURCE_DIR) + "/docs/usage.md");
    std::stringstream page;
    page << file.rdbuf();
    const std::string text = page.str();
    const std::string key = "`sseval --help` (or `-h`) prints, with the program named as it was started:\n\n";
    const std::size_t start = text.find(key);
    // Also catches a page that could not be opened, as its text is then empty.
    ASSERT_NE(start, std::string::npos);
    // The search begins at the key, so an earlier mention of --version is not taken. The match
    // starts at the newline of the blank line before it, which leaves the list's own last newline
    // inside the compared range.
    const std::size_t end = text.find("\n`sseval --version`", start);
    ASSERT_NE(end, std::string::npos);
    std::string expected;
    std::istringstream lines(helpText("sseval"));
    // The page holds the help as an indented Markdown block: each line gains four spaces, while
    // blank lines stay bare.
    for (std::string line; std::getline(lines, line);)
        expected += line.empty() ? "\n" : "    " + line + "\n";
    EXPECT_EQ(text.substr(start + key.size(), end - start - key.size()), expected)
        << "scripts/update_golden.sh rewrites the list";
}
