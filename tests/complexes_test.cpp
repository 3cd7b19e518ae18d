// Whole complexes and real entries: chains chosen by a list or all, in both
// formats; insertion codes; a chain without records; a folder of the run's
// own, two runs at once, and trace files that would be written over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "RunSupport.h"
#include "TestSupport.h"
#include "axes/PointFiles.h"
#include "protein_pdb_lines.h"
#include "sseval/Structure.h"

using namespace sseval;
using namespace testing_support;
using json = nlohmann::json;

namespace {

const std::string kData = std::string(SSEVAL_TEST_DATA_DIR) + "/";

// A run of sseval on a structure of tests/data copied into a fresh folder as
// name + extension, with --json, --html and --chimerax.
struct ComplexRun {
    TempDir tmp;
    RunOutput result;
    json document;

    ComplexRun(const std::string& dataFile, const std::string& name, const std::vector<std::string>& options)
    {
        const std::string extension = dataFile.substr(dataFile.find('.'));
        std::filesystem::copy_file(kData + dataFile, tmp.path(name + extension));
        std::vector<std::string> args = {"sseval"};
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), {"--json", tmp.path("r.json"), "--html", tmp.path("r.html"), "--chimerax",
                                 tmp.path("s.cxc"), tmp.path(name), "Empty", "Empty", tmp.path("report.csv")});
        result = run(args);
        if (exists(tmp.path("r.json")))
            document = json::parse(readText(tmp.path("r.json")));
    }

    // Kind, chain and residues of each true element, as the JSON gives them.
    std::vector<std::string> elements() const
    {
        std::vector<std::string> list;
        for (const json& e : document["elements"])
            list.push_back(e["kind"].get<std::string>() + " " + e["residues"].get<std::string>());
        return list;
    }
};

std::vector<std::string> ofChain(const std::vector<std::string>& elements, const std::string& kind, char chain)
{
    std::vector<std::string> list;
    for (const std::string& e : elements)
        if (e.compare(0, kind.size(), kind) == 0 && e[kind.size() + 1] == chain)
            list.push_back(e);
    return list;
}

} // namespace

// 2XHE (helices in chains A and B, strands in A) with --chain A,B and --chain
// all, as PDB and as mmCIF: the helices of A, then those of B, then the
// strands, each element named by its chain and residues in every output.
TEST(Complexes, TwoChainsInBothFormats)
{
    std::vector<std::string> first;
    for (const char* file : {"2XHE.pdb.gz", "2XHE.cif.gz"}) {
        SCOPED_TRACE(file);
        const ComplexRun a(file, "x2xhe", {"--chain", "A"});
        const ComplexRun b(file, "x2xhe", {"--chain", "B"});
        ASSERT_EQ(a.result.status, 0) << a.result.err;
        ASSERT_EQ(b.result.status, 0) << b.result.err;
        for (const char* chains : {"A,B", "all"}) {
            SCOPED_TRACE(chains);
            const ComplexRun both(file, "x2xhe", {"--chain", chains});
            ASSERT_EQ(both.result.status, 0) << both.result.err;
            const std::vector<std::string> elements = both.elements();
            std::vector<std::string> expected = ofChain(a.elements(), "helix", 'A');
            for (const std::string& e : ofChain(b.elements(), "helix", 'B'))
                expected.push_back(e);
            for (const std::string& e : ofChain(a.elements(), "strand", 'A'))
                expected.push_back(e);
            for (const std::string& e : ofChain(b.elements(), "strand", 'B'))
                expected.push_back(e);
            EXPECT_EQ(elements, expected);
            EXPECT_FALSE(ofChain(elements, "helix", 'B').empty());
            EXPECT_EQ(both.document["inputs"]["trueStructure"]["chains"], json::array({"A", "B"}));
            // One report row per element; the other outputs name chain and residues.
            EXPECT_EQ(splitLines(readText(both.tmp.path("report.csv"))).size(), 4 + elements.size());
            const std::string html = readText(both.tmp.path("r.html"));
            const std::string bild = readText(both.tmp.path("s.bild"));
            for (const json& e : both.document["elements"]) {
                const std::string residues = e["residues"];
                EXPECT_NE(html.find("<td>" + residues + "</td>"), std::string::npos) << residues;
                EXPECT_NE(bild.find(" " + residues + " (no trace)"), std::string::npos) << residues;
            }
            if (first.empty())
                first = elements;
            EXPECT_EQ(elements, first); // both formats give the same elements
        }
        // One chain keeps the numbering of a run that reads the first chain.
        const ComplexRun plain(file, "x2xhe", {});
        EXPECT_EQ(plain.elements(), a.elements());
    }
}

// A run that reads the first chain of a complex (no --chain) says so once,
// naming the chains of amino acids left and --chain all; chains of nucleic
// acid alone are not counted, and a --chain given says nothing.
TEST(Complexes, FirstChainOfAComplexIsSaidOnce)
{
    const std::string two = "Warning: the true structure holds 2 chains of amino acids and only the first, chain A, "
                            "is read; chain B is not: --chain all reads every chain\n";
    const std::string five = "Warning: the true structure holds 5 chains of amino acids and only the first, chain A, "
                             "is read; chains B, C, D, E are not: --chain all reads every chain\n";
    struct Case {
        const char* file;
        std::vector<std::string> options;
        std::string warning; // "" for none
    };
    const Case cases[] = {
        {"2XHE.pdb.gz", {}, two},          {"2XHE.cif.gz", {}, two},
        {"2BEG.pdb", {}, five},            {"2XHE.pdb.gz", {"--chain", "A"}, ""},
        {"2XHE.cif.gz", {"--chain", "all"}, ""}, {"2BEG.pdb", {"--chain", "B,C"}, ""},
        {"pdb1ubi.pdb", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.options.empty() ? "" : " " + c.options[0] + " " + c.options[1]));
        const ComplexRun r(c.file, "x", c.options);
        ASSERT_EQ(r.result.status, 0) << r.result.err;
        const std::string said = "chains of amino acids";
        const std::size_t at = r.result.err.find(said);
        if (c.warning.empty()) {
            EXPECT_EQ(at, std::string::npos) << r.result.err;
            continue;
        }
        EXPECT_NE(r.result.err.find(c.warning), std::string::npos) << r.result.err;
        EXPECT_EQ(r.result.err.find(said, at + 1), std::string::npos) << "said twice";
    }
    // The bundled 3MHT holds one protein chain and two of DNA: nothing to say.
    TempDir tmp;
    std::filesystem::copy_file(std::string(SSEVAL_EXAMPLES_DIR) + "/3mht/3mht.pdb", tmp.path("3mht.pdb"));
    const RunOutput mht = run({"sseval", tmp.path("3mht"), "Empty", "Empty", tmp.path("report.csv")});
    ASSERT_EQ(mht.status, 0) << mht.err;
    EXPECT_EQ(mht.err.find("chains of amino acids"), std::string::npos);
}

// 4ZHL chain U, a protease numbered with insertion codes (37A ... 37D, 62A,
// ...): every residue is read and every record found, the same from the
// mmCIF file and from the PDB file converted from it.
TEST(Complexes, InsertionCodesOf4zhlInBothFormats)
{
    std::vector<std::string> residues[2];
    int k = 0;
    for (const char* file : {"4ZHL.cif.gz", "4ZHL.pdb.gz"}) {
        SCOPED_TRACE(file);
        TempDir tmp;
        const std::string name(file);
        std::filesystem::copy_file(kData + name, tmp.path("x4zhl" + name.substr(name.find('.'))));
        RecordingSink sink;
        const TrueStructure s =
            readTrueStructure(tmp.path("x4zhl"), ChainSelection::parse("U"), SecondarySource::Records, sink);
        const Protein& p = s.protein;
        EXPECT_EQ(sink.progressText, "");
        ASSERT_EQ(p.AAs.size(), 247u);
        EXPECT_EQ(p.helices.size(), 6u);
        EXPECT_EQ(p.sheets.size(), 15u); // 17 SHEET lines, two of them a sheet's closing repeat
        const Helix& third = p.helices[2];
        EXPECT_EQ(p.AAs[static_cast<std::size_t>(third.startAA)].seqNum, 61);
        EXPECT_EQ(p.AAs[static_cast<std::size_t>(third.endAA)].seqNum, 62);
        EXPECT_EQ(p.AAs[static_cast<std::size_t>(third.endAA)].iCode, 'A');
        for (const AA& aa : p.AAs)
            residues[k].push_back(aa.name + std::to_string(aa.seqNum) + aa.iCode + aa.ss);
        ++k;
    }
    EXPECT_EQ(residues[0], residues[1]);
    EXPECT_NE(std::find(residues[0].begin(), residues[0].end(), "ARG37AL"), residues[0].end());
}

// The reading rules for insertion codes, on a chain written by hand: a
// residue starts when the number grows or the code changes, a drop of the
// number ends the chain, records and missing residues are found by number and
// code.
TEST(Complexes, InsertionCodeRules)
{
    using protein_test::atomLine;
    // Helix from 37A to 38 (codes in columns 26 and 38), a strand 36-37.
    std::string text = "REMARK 465 MISSING RESIDUES\n"
                       "REMARK 465   M RES C SSSEQI\n"
                       "REMARK 465     GLY A    37C\n"
                       "HELIX    1   1 ALA A   37A ALA A   38   1                                   3    \n";
    text += protein_test::sheetLine(1, 'A', 36, 37) + "\n";
    const std::pair<int, char> residues[] = {{36, ' '}, {37, ' '}, {37, 'A'}, {37, 'B'}, {38, ' '}, {36, ' '}, {39, ' '}};
    double x = 0.0;
    for (const auto& [number, code] : residues) {
        text += atomLine(" N  ", "ALA", 'A', number, x, 0, 0, ' ', code) + "\n";
        text += atomLine(" CA ", "ALA", 'A', number, x + 1.0, 0, 0, ' ', code) + "\n";
        x += 3.8;
    }
    TempDir tmp;
    RecordingSink sink;
    const Protein p = protein_test::readText(tmp, text, "", sink);
    EXPECT_EQ(sink.progressText, "");
    std::string read;
    for (const AA& aa : p.AAs)
        read += std::to_string(aa.seqNum) + aa.iCode + aa.ss + ",";
    EXPECT_EQ(read, "36 S,37 S,37AH,37BH,38 H,"); // the drop back to 36 ends the chain
    ASSERT_EQ(p.helices.size(), 1u);
    EXPECT_EQ(p.helices[0].startAA, 2);
    EXPECT_EQ(p.helices[0].endAA, 4);
    EXPECT_EQ(p.helices[0].seqLength, 2); // counted from the numbers
    ASSERT_EQ(p.missingAAs.size(), 1u);
    EXPECT_EQ(p.missingAAs[0].ss, 'H'); // 37C lies between 37A and 38
}

// A chain without helix or strand records is said to have none, with the way
// to get them.
TEST(Complexes, ChainWithoutRecordsWarns)
{
    const ComplexRun r("7CFN.cif.gz", "x7cfn", {"--chain", "R"});
    EXPECT_EQ(r.result.status, 0);
    EXPECT_TRUE(hasLine(r.result.err, "Warning: no helix or strand records for chain R of the true structure, so "
                                      "no true elements; --ss auto or --ss dssp takes them from DSSP"));
    EXPECT_TRUE(r.document["elements"].empty());
}

namespace {

// The 3MHT example copied into tmp; the command line of a run there with a
// folder of its own (none when outdir is empty) and its JSON result.
std::vector<std::string> exampleRun(const TempDir& tmp, const std::string& outdir, const std::string& helices,
                                    const std::string& json)
{
    std::vector<std::string> args = {SSEVAL_BINARY};
    if (!outdir.empty())
        args.insert(args.end(), {"--outdir", outdir});
    args.insert(args.end(), {"--json", json, tmp.path("3mht"), helices, tmp.path("sticks"), "Empty"});
    return args;
}

std::string commandOf(const std::vector<std::string>& args)
{
    std::string command;
    for (const std::string& a : args)
        command += "'" + a + "' ";
    return command + "> /dev/null 2>&1";
}

// Each trace file the JSON names lies in folder, is named as the trace is,
// and holds that trace's points: their length (to the files' three
// decimals) is the trace's.
void expectFilesHoldTheirTraces(const json& document, const std::string& folder)
{
    for (const json& trace : document["traces"]) {
        ASSERT_FALSE(trace["file"].is_null());
        const std::string file = trace["file"];
        SCOPED_TRACE(file);
        EXPECT_EQ(std::filesystem::path(file).parent_path(), std::filesystem::path(folder));
        EXPECT_EQ(std::filesystem::path(file).stem().string(), trace["name"].get<std::string>());
        const Axis points = readPointFile(file).points;
        const double length = points.size() < 2 ? 0.0 : arcLength(points, 0, points.size() - 1);
        EXPECT_NEAR(length, trace["length"].get<double>(), 0.01 + 0.001 * static_cast<double>(points.size()));
    }
}

} // namespace

// Two runs at once on one structure folder, two detectors, each with its own
// --outdir: both results stay whole, and nothing is written beside the
// structure.
TEST(Complexes, TwoRunsAtOnceWithFoldersOfTheirOwn)
{
    TempDir tmp;
    copyExample3mht(tmp);
    const std::vector<std::string> first = exampleRun(tmp, tmp.path("runs/one"), tmp.path("helix1"), tmp.path("one.json"));
    const std::vector<std::string> second = exampleRun(tmp, tmp.path("runs/two"), "Empty", tmp.path("two.json"));
    const std::string both = "(" + commandOf(first) + " & " + commandOf(second) + " & wait)";
    ASSERT_EQ(std::system(("sh -c \"" + both + "\"").c_str()), 0);
    EXPECT_FALSE(exists(tmp.path("output")));

    const json a = json::parse(readText(tmp.path("one.json")));
    const json b = json::parse(readText(tmp.path("two.json")));
    EXPECT_EQ(a["outputFolder"], tmp.path("runs/one"));
    EXPECT_EQ(a["traces"].size(), 9u + 11u);
    EXPECT_EQ(b["traces"].size(), 11u);
    expectFilesHoldTheirTraces(a, tmp.path("runs/one"));
    expectFilesHoldTheirTraces(b, tmp.path("runs/two"));
    EXPECT_TRUE(exists(tmp.path("runs/one/stickTrace11.pdb")));
    EXPECT_TRUE(exists(tmp.path("runs/one/traceHelix9.pdb")));
    EXPECT_TRUE(exists(tmp.path("runs/two/trueHelix13.pdb")));
    EXPECT_FALSE(exists(tmp.path("runs/two/traceHelix1.pdb")));
}

// A detected-helix trace named as a sheet and the stick trace of the same
// number would write one file: without --outdir the run says so and the JSON
// names no file for the trace written over; with it, both have their own.
TEST(Complexes, TracesThatWouldShareAFile)
{
    using protein_test::atomLine;
    TempDir tmp;
    // One true helix, so the second helix file is named traceSheet2; two
    // stick files numbered 1 and 2.
    writeText(tmp.path("1abc.pdb"),
              protein_test::helixLine(1, 'A', 1, 8) + "\n" + protein_test::alanines('A', 1, 12));
    const auto pointFile = [](double x) {
        std::string text;
        for (int i = 0; i < 20; ++i)
            text += pointLine(static_cast<std::size_t>(i), {x, 0.0, 1.0 * i}, " H  ", "HOH ", 'E') + "\n";
        return text;
    };
    // The first detected helix lies along the true helix (x 0 to 28.5).
    std::string alongHelix;
    for (int i = 0; i < 20; ++i)
        alongHelix += pointLine(static_cast<std::size_t>(i), {1.5 * i, 0.6, 0.0}, " H  ", "HOH ", 'E') + "\n";
    writeText(tmp.path("helix1.pdb"), alongHelix);
    writeText(tmp.path("helix2.pdb"), pointFile(10.0));
    writeText(tmp.path("stick1.pdb"), pointFile(20.0));
    writeText(tmp.path("stick2.pdb"), pointFile(30.0));
    const RunOutput shared = run({"sseval", "--json", tmp.path("r.json"), tmp.path("1abc"), tmp.path("helix1"),
                                 tmp.path("stick1"), "Empty"});
    ASSERT_EQ(shared.status, 0);
    const std::string file = tmp.dir() + "/output/traceSheet2.pdb";
    EXPECT_TRUE(hasLine(shared.err, "Warning: traces 2 and 4 would both be written to " + file + ": it holds trace 4,"
                                    " and trace 2 is in no file (--outdir gives every trace a file of its own)"));
    const json document = json::parse(readText(tmp.path("r.json")));
    EXPECT_TRUE(document["traces"][1]["file"].is_null());
    EXPECT_EQ(document["traces"][3]["file"], file);
    EXPECT_NEAR(readPointFile(file).points.front().x, 30.0, 1e-9); // stick 2's points

    const RunOutput own = run({"sseval", "--outdir", tmp.path("own"), "--json", tmp.path("own.json"),
                              tmp.path("1abc"), tmp.path("helix1"), tmp.path("stick1"), "Empty"});
    ASSERT_EQ(own.status, 0);
    EXPECT_EQ(own.err.find("would both be written"), std::string::npos);
    const json separate = json::parse(readText(tmp.path("own.json")));
    EXPECT_EQ(separate["traces"][1]["file"], tmp.path("own/traceSheet2.pdb"));
    EXPECT_EQ(separate["traces"][3]["file"], tmp.path("own/stickTrace2.pdb"));
    EXPECT_NEAR(readPointFile(tmp.path("own/traceSheet2.pdb")).points.front().x, 10.0, 1e-9);
    EXPECT_NEAR(readPointFile(tmp.path("own/stickTrace2.pdb")).points.front().x, 30.0, 1e-9);
    // Every console arrow names a file of the run.
    EXPECT_TRUE(hasLine(own.out, "trueHelix #1 --> traceHelix1"));
    for (const std::string& line : splitLines(own.out)) {
        const std::size_t arrow = line.find(" --> ");
        if (arrow != std::string::npos) {
            EXPECT_TRUE(exists(tmp.path("own/" + line.substr(arrow + 5) + ".pdb"))) << line;
        }
    }
}
