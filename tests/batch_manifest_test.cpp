// The manifest of a benchmark set: what it takes, what it refuses, and the
// command line each entry runs.
#include <gtest/gtest.h>

#include "batch/Batch.h"
#include "batch/Manifest.h"
#include "sseval/Failure.h"

using namespace sseval;

namespace {

// Gives the message of the refusal, or an empty string when the text is accepted. A case that
// should have been refused then fails by comparing its message with nothing. Every refusal is also
// held to exit status 1.
std::string faultOf(const std::string& text, bool tabs = false)
{
    try {
        parseManifest(text, "set.csv", "data", tabs);
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.status(), 1);
        return failure.message();
    }
    return "";
}

} // namespace

TEST(BatchManifest, ReadsColumnsInAnyOrderQuotedCellsOptionsAndRelativePaths)
{
    // The header ends in a carriage return and line feed while the rows end in a line feed alone,
    // so both endings have to be taken within one text.
    const Manifest m = parseManifest("# a benchmark set\n"
                                     "sticks,name,helices,structure,level,split,sheet_map,chain\r\n"
                                     "\n"
                                     "s/sticks,one,\"maps/a,b\",/abs/1abc,0.3,yes,s/sheets,\n"
                                     ",two,Empty,x/\"\"y,,no,,\"A,B\"\n",
                                     "set.csv", "data", false);
    ASSERT_EQ(m.entries.size(), 2u);
    const ManifestEntry& one = m.entries[0];
    EXPECT_EQ(one.name, "one");
    EXPECT_EQ(one.line, 4);
    // An absolute path is kept, while the relative ones below get the folder data in front.
    EXPECT_EQ(one.structure, "/abs/1abc");
    EXPECT_EQ(one.helices, "data/maps/a,b");
    EXPECT_EQ(one.sticks, "data/s/sticks");
    // A yes becomes a bare flag, a value is joined with an equals sign, and the underscore of
    // sheet_map turns into a hyphen. The sheet path gets the folder too, while the empty chain
    // cell adds no option.
    EXPECT_EQ(one.options, (std::vector<std::string>{"--level=0.3", "--split", "--sheet-map=data/s/sheets"}));
    const ManifestEntry& two = m.entries[1];
    EXPECT_EQ(two.structure, "data/x/\"\"y"); // quotes inside an unquoted cell stay as they are
    // The word Empty stands for no input and gets no folder in front. An empty sticks cell comes
    // out the same way.
    EXPECT_EQ(two.helices, "Empty");
    EXPECT_EQ(two.sticks, "Empty");
    // The no under split adds nothing, and the quotes keep the comma of A,B inside one cell.
    EXPECT_EQ(two.options, (std::vector<std::string>{"--chain=A,B"}));
}

TEST(BatchManifest, ReadsTabSeparatedTables)
{
    // Run once with the caller saying that the table is tab separated and once without, where the
    // tabs in the text have to be enough. The folder is empty here, so p/a stays as it is.
    for (bool byName : {true, false}) {
        const Manifest m =
            parseManifest("name\tstructure\thelices\tsticks\tone_to_one\na\tp/a\tp/h\t\tTRUE\n", "set", "", byName);
        ASSERT_EQ(m.entries.size(), 1u);
        EXPECT_EQ(m.entries[0].structure, "p/a");
        EXPECT_EQ(m.entries[0].sticks, "Empty");
        EXPECT_EQ(m.entries[0].options, (std::vector<std::string>{"--one-to-one"}));
    }
}

TEST(BatchManifest, RefusesWhatItCannotUseNamingTheLine)
{
    const std::string header = "name,structure,helices,sticks\n";
    // Each text breaks one rule. Names close to a known column, such as levels, are refused as
    // slips, although other unknown columns are kept as metadata. The last text is built with its
    // length of 31 because a plain literal would end at the zero byte.
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {"", "Error: set.csv has no header line (name, structure, helices, sticks)"},
        {header, "Error: set.csv lists no entry"},
        {"name,structure,helices\na,b,c\n", "Error: set.csv:1: no column sticks (the header must name name, "
                                            "structure, helices and sticks)"},
        {"name,structure,helices,sticks,levels\n",
         "Error: set.csv:1: unknown column \"levels\" (did you mean level? other columns are kept as metadata)"},
        {"name,structure,helices,sticks,stikcs\n",
         "Error: set.csv:1: unknown column \"stikcs\" (did you mean sticks? other columns are kept as metadata)"},
        {"name,structure,helices,sticks,name\n", "Error: set.csv:1: the column name is named twice"},
        {header + "a,s,h\n", "Error: set.csv:2: the row has 3 cells, the header 4"},
        {header + "a,s,h,k\n\na,t,h,k\n", "Error: set.csv:4: the name a is already taken on line 2"},
        {header + "../up,s,h,k\n", "Error: set.csv:2: the name \"../up\" is not a folder name (letters, digits, "
                                   "'.', '_' and '-')"},
        {header + "..,s,h,k\n", "Error: set.csv:2: the name \"..\" is not a folder name (letters, digits, '.', "
                                "'_' and '-')"},
        {header + "index.html,s,h,k\n", "Error: set.csv:2: the name index.html is a file the batch writes"},
        {header + "a,,h,k\n", "Error: set.csv:2: the entry a has no structure"},
        {header + "a,\"s,h,k\n", "Error: set.csv:2: a quoted cell is not closed"},
        {"name,structure,helices,sticks,split\na,s,h,k,maybe\n", "Error: set.csv:2: the column split takes yes "
                                                                 "or no, not maybe"},
        {std::string("name,structure\0,helices,sticks\n", 31), "Error: set.csv is not a text table"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(faultOf(c.text), c.message) << c.text;
}

// Columns that are neither inputs nor options are the entries' metadata,
// kept in the manifest's order.
TEST(BatchManifest, OtherColumnsAreMetadata)
{
    const Manifest m = parseManifest("name,detector,structure,helices,sticks,resolution,level\n"
                                     "e1,DeepX,s,h,Empty,5.5,0.3\n"
                                     "e2,,s,h,Empty,8,\n",
                                     "set.csv", "", false);
    ASSERT_EQ(m.entries.size(), 2u);
    const std::vector<std::pair<std::string, std::string>> first = {{"detector", "DeepX"}, {"resolution", "5.5"}};
    EXPECT_EQ(m.entries[0].metadata, first);
    EXPECT_EQ(m.entries[0].options, std::vector<std::string>{"--level=0.3"});
    // An empty cell keeps its column with an empty value, so both entries list the same columns.
    // An empty level, being an option, adds nothing.
    const std::vector<std::pair<std::string, std::string>> second = {{"detector", ""}, {"resolution", "8"}};
    EXPECT_EQ(m.entries[1].metadata, second);
}

TEST(BatchManifest, EntryCommandLinePutsGlobalOptionsFirstAndOutputsInTheEntryFolder)
{
    ManifestEntry entry;
    entry.name = "e1";
    entry.structure = "d/s";
    entry.helices = "d/h";
    entry.sticks = "Empty";
    entry.options = {"--level=0.2"};
    BatchSettings settings;
    settings.outdir = "out";
    // The global level of 0.5 and the entry's own 0.2 are both expected on the line, the entry's
    // after the global one.
    settings.globalOptions = {"--level", "0.5", "--summary"};
    settings.html = true;
    // The inputs and the report come last, after every option, in the order structure, helices,
    // sticks, report.
    EXPECT_EQ(entryCommandLine(entry, settings),
              (std::vector<std::string>{"sseval", "--level", "0.5", "--summary", "--level=0.2", "--outdir",
                                        "out/e1/axes", "--json", "out/e1/result.json", "--table",
                                        "out/e1/elements.csv", "--html", "out/e1/report.html", "d/s", "d/h", "Empty",
                                        "out/e1/report.csv"}));
}

TEST(BatchManifest, FailureMessageIsTheErrorLineOrTheBannersMessage)
{
    // The line starting with Error is picked out of the second text, and the line before it is
    // dropped.
    EXPECT_EQ(failureMessage("", "Using ...\nError: no residue read from x.pdb\n", 1),
              "Error: no residue read from x.pdb");
    // Here the message stands between two rows of equals signs in the first text, and only the
    // line between them is kept.
    EXPECT_EQ(failureMessage("\n======== in Protein.read() ====\nno chain B\n=====\n", "", 1), "no chain B");
    // With both texts empty, the exit status is all that is left to report.
    EXPECT_EQ(failureMessage("", "", 3), "sseval ended with exit status 3");
}
