// Hostile and damaged true structures: compressed files that decompress to
// gigabytes, coordinates no structure has, files from which no residue is
// read, line ends of every origin, mmCIF files without author columns or
// with faults the parse meets. Each ends quickly, with a clear message and
// status 1, or reads as its sound twin does.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "RunSupport.h"
#include "TestSupport.h"
#include "axes/TrueAxes.h"
#include "protein/MmcifReader.h"
#include "protein/StructureFile.h"
#include "protein/TextInput.h"
#include "protein_pdb_lines.h"

using namespace sseval;

using namespace testing_support;

namespace {

const std::string kData = std::string(SSEVAL_TEST_DATA_DIR) + "/";

// A gzip file of head, then `count` copies of block, then tail, compressed
// as it is made: a bomb of a gigabyte takes a megabyte, on disk and here.
void writeGzip(const std::string& path, const std::string& head, const std::string& block, std::size_t count,
               const std::string& tail)
{
    z_stream z{};
    ASSERT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::ofstream out(path, std::ios::binary);
    std::vector<unsigned char> buffer(1 << 16);
    const auto feed = [&](const std::string& data, int flush) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
        z.avail_in = static_cast<uInt>(data.size());
        int code = Z_OK;
        do {
            z.next_out = buffer.data();
            z.avail_out = static_cast<uInt>(buffer.size());
            code = deflate(&z, flush);
            out.write(reinterpret_cast<const char*>(buffer.data()),
                      static_cast<std::streamsize>(buffer.size() - z.avail_out));
        } while (flush == Z_FINISH ? code != Z_STREAM_END : z.avail_out == 0);
    };
    feed(head, Z_NO_FLUSH);
    for (std::size_t k = 0; k < count; ++k)
        feed(block, Z_NO_FLUSH);
    feed(tail, Z_FINISH);
    deflateEnd(&z);
}

std::string gunzipped(const std::string& path)
{
    return readStructureText(path);
}

// The protein as a comparison sees it: residues with their atoms, helices,
// strands and missing residues, by position in the chain.
std::string describe(const Protein& p, bool withNumbers = true)
{
    std::ostringstream s;
    for (const AA& aa : p.AAs) {
        s << aa.name << ' ' << aa.chain << ' ' << aa.ss;
        if (withNumbers)
            s << ' ' << aa.seqNum << aa.iCode;
        s << ':';
        for (const Atom& atom : aa.atoms)
            s << " [" << atom.name << "] " << atom.coord.x << ',' << atom.coord.y << ',' << atom.coord.z;
        s << '\n';
    }
    for (const Helix& h : p.helices)
        s << "helix " << h.startAA << '-' << h.endAA << ' ' << h.numAAs << '\n';
    for (const Sheet& e : p.sheets)
        s << "strand " << e.startAA << '-' << e.endAA << ' ' << e.numAAs << '\n';
    for (const MissingAA& m : p.missingAAs) {
        s << "missing " << m.name << ' ' << m.ss;
        if (withNumbers)
            s << ' ' << m.seqNum;
        s << '\n';
    }
    return s.str();
}

// A run on a structure alone, with a report, in a folder of its own.
struct StructureRun {
    TempDir tmp;
    RunOutput result;

    explicit StructureRun(const std::string& name, std::vector<std::string> options = {})
    {
        std::vector<std::string> args = {"sseval"};
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), {tmp.path(name), "Empty", "Empty", tmp.path("report.csv")});
        run_ = args;
    }
    void go() { result = run(run_); }

    // Whether the run wrote no report and no axis file.
    bool wroteNothing() const
    {
        if (exists(tmp.path("report.csv")))
            return false;
        return !exists(tmp.path("output")) || std::filesystem::is_empty(tmp.path("output"));
    }

private:
    std::vector<std::string> run_;
};

// A small mmCIF text: one loop of atom rows of chain A (label columns only),
// after the text given. Each row: id, atom name, residue name, residue
// number and x, y, z as written.
struct CifAtom {
    std::string name, resName, seq, x, y, z;
};

std::string cifOf(const std::vector<CifAtom>& atoms, const std::string& before = "")
{
    std::string text = "data_t\n" + before
                       + "loop_\n_atom_site.group_PDB\n_atom_site.id\n_atom_site.type_symbol\n"
                         "_atom_site.label_atom_id\n_atom_site.label_comp_id\n_atom_site.label_asym_id\n"
                         "_atom_site.label_seq_id\n_atom_site.Cartn_x\n_atom_site.Cartn_y\n_atom_site.Cartn_z\n";
    int id = 1;
    for (const CifAtom& a : atoms)
        text += "ATOM " + std::to_string(id++) + " " + (a.name.size() == 1 ? "N" : "C") + " " + a.name + " "
                + a.resName + " A " + a.seq + " " + a.x + " " + a.y + " " + a.z + "\n";
    return text;
}

// The line (from 1) where needle first stands in text.
std::size_t lineOf(const std::string& text, const std::string& needle)
{
    const std::size_t at = text.find(needle);
    return static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n')) + 1;
}

Failure mmcifFailure(const std::string& text)
{
    return failureOf([&] {
        Protein p;
        SilentSink silent;
        readMmcif(text, p, "t.cif", "t.pdb", ChainSelection(), silent);
    });
}

} // namespace

// The bound of a compressed file's text: 200 times its size, within 64 MiB
// and 4 GiB.
TEST(HostileStructure, DecompressionBoundScalesWithTheFile)
{
    const std::pair<std::uint64_t, std::uint64_t> cases[] = {
        {0, 64ull << 20},           {1000, 64ull << 20},       {(1ull << 20), 200ull << 20},
        {(10ull << 20), 2000ull << 20}, {(100ull << 20), 4ull << 30}, {~0ull, 4ull << 30}};
    for (const auto& [size, bound] : cases)
        EXPECT_EQ(decompressionBound(size), bound) << size;
}

// Gzipped files of NUL bytes: past the bound, both formats are refused
// before their text is kept (it used to be read whole: minutes and
// gigabytes for a 2 MB file); a PDB file within it streams through the
// reader, its one endless line cut, and reads no residue.
TEST(HostileStructure, DecompressionBombsEndQuickly)
{
    const std::string mib(1 << 20, '\0');
    for (const char* name : {"x.pdb.gz", "x.cif.gz"}) {
        StructureRun bomb("x");
        writeGzip(bomb.tmp.path(name), "", mib, 128, "");
        bomb.go();
        EXPECT_EQ(bomb.result.status, 1) << name;
        EXPECT_TRUE(hasLine(bomb.result.err,
                            "Error: " + bomb.tmp.path(name) + " decompresses to more than 67108864 bytes"))
            << bomb.result.err;
        EXPECT_TRUE(bomb.wroteNothing());
    }

    StructureRun within("x");
    writeGzip(within.tmp.path("x.pdb.gz"), "", mib, 32, "");
    within.go();
    EXPECT_EQ(within.result.status, 1);
    EXPECT_TRUE(hasLine(within.result.err, "Error: no residue read from " + within.tmp.path("x.pdb.gz")))
        << within.result.err;
    EXPECT_TRUE(within.wroteNothing());
}

namespace {

// A stream of `size` NUL bytes made as it is read.
class Nuls : public std::streambuf {
public:
    explicit Nuls(std::size_t size) : left_(size), block_(1 << 20, '\0') {}

protected:
    int_type underflow() override
    {
        if (left_ == 0)
            return traits_type::eof();
        const std::size_t n = std::min(left_, block_.size());
        left_ -= n;
        setg(block_.data(), block_.data(), block_.data() + n);
        return 0;
    }

private:
    std::size_t left_;
    std::string block_;
};

// A stream of several, one after the other.
class Joined : public std::streambuf {
public:
    explicit Joined(std::vector<std::streambuf*> parts) : parts_(std::move(parts)) {}

protected:
    int_type underflow() override
    {
        for (; next_ < parts_.size(); ++next_) {
            const std::streamsize got = parts_[next_]->sgetn(block_, sizeof block_);
            if (got > 0) {
                setg(block_, block_, block_ + got);
                return traits_type::to_int_type(block_[0]);
            }
        }
        return traits_type::eof();
    }

private:
    std::vector<std::streambuf*> parts_;
    std::size_t next_ = 0;
    char block_[1 << 16];
};

} // namespace

// A line of 256 MiB is kept to its first kLongestLine bytes, and the lines
// around it are read as usual; the lines before the first atom are kept up
// to 16 MiB, with a warning past it.
TEST(HostileStructure, EndlessLinesAreCut)
{
    std::istringstream head("HEADER    TEST\n" + protein_test::helixLine(1, 'A', 1, 4) + "\n");
    Nuls nuls(std::size_t(256) << 20);
    std::istringstream tail("\n" + protein_test::alanines('A', 1, 5));
    Joined joined({head.rdbuf(), &nuls, tail.rdbuf()});
    std::istream in(&joined);
    Protein p;
    SilentSink silent;
    p.readPdb(in, "t.pdb", "t.pdb", "", silent);
    ASSERT_EQ(p.headerLines.size(), 3u);
    EXPECT_EQ(p.headerLines[2], std::string(kLongestLine, '\0'));
    EXPECT_EQ(p.AAs.size(), 5u);
    EXPECT_EQ(p.helices.size(), 1u);

    // A million empty lines: each kept costs its string.
    std::istringstream blank("HEADER    TEST\n" + std::string(1000000, '\n') + protein_test::helixLine(1, 'A', 1, 4)
                             + "\n" + protein_test::alanines('A', 1, 5));
    Protein q;
    RecordingSink sink;
    q.readPdb(blank, "t.pdb", "t.pdb", "", sink);
    EXPECT_EQ(q.AAs.size(), 5u);
    EXPECT_TRUE(q.helices.empty());
    EXPECT_LT(q.headerLines.size(), std::size_t(16 << 20) / sizeof(std::string) + 1);
    EXPECT_EQ(sink.warningText, "Warning: t.pdb: the lines before the first atom hold more than 16777216 bytes; the "
                                "later ones are not read for helix, strand or missing-residue records\n");
}

// Coordinates that are not numbers, or reach 100000 angstrom, in either
// format: the file is refused, naming the residue and the atom; one just
// below is read.
TEST(HostileStructure, CoordinatesOutOfBoundsAreRefused)
{
    const struct {
        const char* pdbColumns; // the 8 columns of x
        const char* cifValue;
        const char* shown;
    } cases[] = {{"     nan", "nan", "nan"},          {"     inf", "inf", "inf"},
                 {"    -inf", "-Infinity", "-inf"},  {"100000.0", "1e5", "100000"},
                 {"-100000.", "-100000.0", "-100000"}, {"     5e6", "5e6", "5000000"}};
    const std::string good = protein_test::atomLine(" N  ", "ALA", 'A', 7, 1, 2, 3) + "\n";
    for (const auto& c : cases) {
        std::string bad = protein_test::atomLine(" CA ", "ALA", 'A', 7, 0, 2, 3);
        bad.replace(30, 8, c.pdbColumns);
        const std::string expected = std::string("residue A ALA 7 atom CA: coordinate ") + c.shown
                                     + " is not a finite number below 100000 angstrom";
        std::istringstream pdb(good + bad + "\n");
        const Failure pdbFailure = failureOf([&] {
            Protein p;
            SilentSink silent;
            p.readPdb(pdb, "t.pdb", "t.pdb", "", silent);
        });
        EXPECT_EQ(pdbFailure.status(), 1);
        EXPECT_EQ(pdbFailure.message(), "Error: t.pdb: " + expected);

        const Failure cifFailure =
            mmcifFailure(cifOf({{"N", "ALA", "7", "1", "2", "3"}, {"CA", "ALA", "7", c.cifValue, "2", "3"}}));
        EXPECT_EQ(cifFailure.status(), 1);
        EXPECT_EQ(cifFailure.message(), "Error: t.cif: " + expected);
    }

    std::string edge = protein_test::atomLine(" CA ", "ALA", 'A', 7, 0, 2, 3);
    edge.replace(30, 8, "99999.99");
    std::istringstream pdb(good + edge + "\n");
    Protein p;
    SilentSink silent;
    p.readPdb(pdb, "t.pdb", "t.pdb", "", silent);
    ASSERT_EQ(p.AAs.size(), 1u);
    EXPECT_DOUBLE_EQ(p.AAs[0].atoms[1].coord.x, 99999.99);
    Protein q;
    readMmcif(cifOf({{"N", "ALA", "7", "1", "2", "3"}, {"CA", "ALA", "7", "-99999.999", "2", "3"}}), q, "t.cif",
              "t.pdb", ChainSelection(), silent);
    ASSERT_EQ(q.AAs.size(), 1u);
}

// A helix and a strand whose residues lie thousands of angstrom apart: their
// axes are left empty with a warning, not resampled into hundreds of
// thousands of points; an ordinary helix beside them keeps its axis.
TEST(HostileStructure, TrueAxisLongerThanAnyElementIsLeftEmpty)
{
    using protein_test::atomLine;
    std::string text = protein_test::helixLine(1, 'A', 1, 5) + "\n" + protein_test::helixLine(2, 'A', 11, 16) + "\n"
                       + protein_test::sheetLine(1, 'A', 7, 9) + "\n";
    // Along the diagonal of x and y: the columns hold no more than 9999.999.
    const auto residue = [&text](int number, double x) {
        text += atomLine(" N  ", "ALA", 'A', number, x - 1.0, x + 0.5, 0.0) + "\n";
        text += atomLine(" CA ", "ALA", 'A', number, x, x, 0.0) + "\n";
        text += atomLine(" C  ", "ALA", 'A', number, x + 1.0, x + 0.5, 0.0) + "\n";
        text += atomLine(" O  ", "ALA", 'A', number, x + 1.0, x + 1.5, 0.0) + "\n";
    };
    for (int r = 1; r <= 5; ++r)
        residue(r, -9000.0 + 4500.0 * (r - 1));
    for (int r = 7; r <= 9; ++r)
        residue(r, -9000.0 + 9000.0 * (r - 7));
    text += protein_test::alanines('A', 11, 6);

    TempDir tmp;
    SilentSink silent;
    const Protein p = protein_test::readText(tmp, text, "", silent);
    ASSERT_EQ(p.helices.size(), 2u);
    ASSERT_EQ(p.sheets.size(), 1u);
    RecordingSink sink;
    const std::vector<TrueElement> elements = buildTrueElements(p, sink);
    ASSERT_EQ(elements.size(), 3u);
    EXPECT_TRUE(elements[0].axis.empty());
    EXPECT_FALSE(elements[0].bent);
    EXPECT_FALSE(elements[1].axis.empty());
    EXPECT_TRUE(elements[2].axis.empty());
    const std::vector<std::string> warnings = splitLines(sink.warningText);
    ASSERT_EQ(warnings.size(), 2u) << sink.warningText;
    for (const auto& [warning, element] : {std::make_pair(warnings[0], std::string("helix A:1-5")),
                                           std::make_pair(warnings[1], std::string("strand A:7-9"))}) {
        const std::string start = "Warning: true axis longer than 5000 angstrom left empty: " + element + " (";
        EXPECT_EQ(warning.compare(0, start.size(), start), 0) << warning;
        EXPECT_EQ(warning.substr(warning.size() - 10), " angstrom)") << warning;
    }

    // The whole run: a report, with the warning.
    StructureRun whole("far");
    writeText(whole.tmp.path("far.pdb"), text);
    whole.go();
    EXPECT_EQ(whole.result.status, 0) << whole.result.err;
    EXPECT_NE(whole.result.err.find("Warning: true axis longer than 5000 angstrom left empty: helix A:1-5 ("),
              std::string::npos);
    EXPECT_TRUE(exists(whole.tmp.path("report.csv")));
}

// Files from which no residue is read end the run after the banner that
// says so, before any report or axis file; a folder in the file's place
// cannot be read.
TEST(HostileStructure, NoResidueReadEndsTheRun)
{
    const struct {
        const char* file;
        std::string text; // written as it is
    } cases[] = {
        {"x.pdb", ""},
        {"x.pdb", "HEADER    NOTHING\n"
                  "HETATM    1  O   HOH A   1       1.000   2.000   3.000  1.00  0.00           O\nEND\n"},
        {"x.pdb.gz", ""},
        {"x.pdb.gz", std::string("BZh91AY&SY\x8f\x12\x00\x33 not gzip data", 26)},
        {"x.cif", cifOf({{"N", "ALA", "-1200", "1", "2", "3"}, {"N", "ALA", "-1100", "1", "2", "3"}})},
        {"x.cif", "data_t\n_cell.length_a 10\n"},
    };
    for (const auto& c : cases) {
        StructureRun none("x");
        writeText(none.tmp.path(c.file), c.text);
        none.go();
        EXPECT_EQ(none.result.status, 1) << c.file << " " << c.text;
        EXPECT_TRUE(hasLine(none.result.err, "Error: no residue read from " + none.tmp.path(c.file)))
            << none.result.err;
        EXPECT_NE(none.result.out.find("Be sure the portion (" + none.tmp.path(c.file) + ") contains AAs"),
                  std::string::npos);
        EXPECT_TRUE(none.wroteNothing());
    }

    for (const char* file : {"x.pdb", "x.cif.gz"}) {
        StructureRun folder("x");
        std::filesystem::create_directory(folder.tmp.path(file));
        folder.go();
        EXPECT_EQ(folder.result.status, 1);
        EXPECT_TRUE(hasLine(folder.result.err, "Error: cannot read " + folder.tmp.path(file) + ": Is a directory"))
            << folder.result.err;
        EXPECT_FALSE(exists(folder.tmp.path("report.csv")));
    }
}

namespace {

std::string withLineEnds(const std::string& text, const std::string& end)
{
    std::string out;
    for (const std::string& line : splitLines(text))
        out += line + end;
    return out;
}

Protein readFile(const std::string& path, const std::string& chains = "")
{
    SilentSink silent;
    return readStructureFile(structureFileAt(path), path, ChainSelection::parse(chains), SecondarySource::Records,
                             silent)
        .protein;
}

} // namespace

// Files whose lines end with "\r\n" or "\r" alone, as older files of the
// archive do, read as their "\n" twins: plain, gzipped, both formats.
TEST(HostileStructure, LineEndsOfEveryKindReadTheSame)
{
    TempDir tmp;
    for (const char* entry : {"1A8O", "2XHE"}) {
        for (const char* format : {"pdb", "cif"}) {
            const std::string text = gunzipped(kData + entry + "." + format + ".gz");
            const std::string lf = tmp.path(std::string("lf.") + format);
            writeText(lf, withLineEnds(text, "\n"));
            const std::string expected = describe(readFile(lf, "all"));
            EXPECT_NE(expected.find("helix"), std::string::npos);
            for (const char* end : {"\r\n", "\r"}) {
                const std::string name = std::string(end[1] ? "crlf." : "cr.") + format;
                writeText(tmp.path(name), withLineEnds(text, end));
                EXPECT_EQ(describe(readFile(tmp.path(name), "all")), expected) << entry << " " << name;
                writeGzip(tmp.path(name + ".gz"), withLineEnds(text, end), "", 0, "");
                EXPECT_EQ(describe(readFile(tmp.path(name + ".gz"), "all")), expected) << entry << " " << name;
            }
        }
    }
}

// An mmCIF file without author columns (every auth_* item renamed): atoms,
// helices, strands and missing residues all come from the label columns,
// the same residues and elements as with the author columns.
TEST(HostileStructure, LabelColumnsStandInForAuthorColumns)
{
    const std::string text = gunzipped(kData + "2XHE.cif.gz");
    std::string labelsOnly;
    for (std::string line : splitLines(text)) {
        if (!line.empty() && line[0] == '_')
            for (std::size_t at = line.find("auth"); at != std::string::npos; at = line.find("auth", at))
                line.replace(at, 4, "gone");
        labelsOnly += line + "\n";
    }
    ASSERT_EQ(labelsOnly.find("_atom_site.auth_seq_id"), std::string::npos);
    SilentSink silent;
    Protein withAuthors;
    readMmcif(text, withAuthors, "t.cif", "t.pdb", ChainSelection(), silent);
    Protein withLabels;
    readMmcif(labelsOnly, withLabels, "t.cif", "t.pdb", ChainSelection(), silent);
    EXPECT_GT(withAuthors.helices.size(), 10u);
    EXPECT_GT(withAuthors.sheets.size(), 2u);
    EXPECT_EQ(describe(withLabels, false), describe(withAuthors, false));
    // The numbers are the label ones: 1 up, without gaps the author numbers have.
    EXPECT_NE(withLabels.AAs.front().seqNum, withAuthors.AAs.front().seqNum);
}

// Residue numbers an mmCIF atom cannot carry are refused, naming the line
// and the atom; the largest allowed is read; helix rows with such numbers
// match no residue.
TEST(HostileStructure, ResidueNumbersBeyondTheBoundAreRefused)
{
    for (const char* seq : {"100000000", "2147483647", "-2147483648", "99999999999999999999"}) {
        const std::string text = cifOf({{"N", "ALA", seq, "1", "2", "3"}});
        const Failure failure = mmcifFailure(text);
        EXPECT_EQ(failure.status(), 1);
        EXPECT_EQ(failure.message(), "Error: t.cif line " + std::to_string(lineOf(text, "ATOM 1"))
                                         + ": atom 1: residue number " + seq
                                         + " is out of range (-99999999 to 99999999)");
    }
    const std::string helix = "_struct_conf.conf_type_id HELX_P\n_struct_conf.beg_auth_asym_id A\n"
                              "_struct_conf.beg_auth_seq_id -99999999999\n_struct_conf.end_auth_asym_id A\n"
                              "_struct_conf.end_auth_seq_id 99999999999\n";
    Protein p;
    SilentSink silent;
    readMmcif(cifOf({{"N", "ALA", "99999998", "1", "2", "3"}, {"N", "ALA", "99999999", "1", "2", "3"}}, helix), p,
              "t.cif", "t.pdb", ChainSelection(), silent);
    ASSERT_EQ(p.AAs.size(), 2u);
    EXPECT_EQ(p.AAs[1].seqNum, 99999999);
    EXPECT_TRUE(p.helices.empty());
}

// What stops an mmCIF read is told with its line: an atom without a name, a
// byte that is not ASCII text, a loop whose values do not fill its rows, a
// string without its closing quote, a table larger than any real file's.
TEST(HostileStructure, MmcifFaultsNameTheLine)
{
    const std::string noName = cifOf({{"N", "ALA", "1", "1", "2", "3"}, {".", "ALA", "1", "1", "2", "3"}});
    const std::string unknownName = cifOf({{"N", "ALA", "1", "1", "2", "3"}, {"?", "ALA", "1", "1", "2", "3"}});
    const std::string accent = cifOf({{"N", "ALA", "1", "1", "2", "3"}, {"CA", "AL\xC3\x81", "1", "1", "2", "3"}});
    const std::string nul =
        cifOf({{"N", "ALA", "1", "1", "2", "3"}, {"CA", std::string("AL\0", 3), "1", "1", "2", "3"}});
    const std::string accentInPair = "data_t\n_struct_conf.details caf\xC3\xA9\n" + cifOf({}).substr(7);
    const std::string shortLoop = "data_x\nloop_\n_atom_site.id\n_atom_site.type_symbol\n1\n";
    const std::string shortRows = "data_x\nloop_\n_atom_site.id\n_atom_site.type_symbol\n1 N\n2 C\n3\n";
    const std::string unclosed = "data_x\n_struct_conf.details 'no end\n";
    std::string manyItems = "data_t\n";
    for (int k = 0; k <= 10000; ++k)
        manyItems += "_struct_conf.item" + std::to_string(k) + " 1\n";
    std::string manyValues = "data_t\nloop_\n_struct_conf.id\n";
    for (int k = 0; k <= 2000000; ++k)
        manyValues += "1 ";
    const struct {
        const std::string& text;
        std::size_t line;
        std::string what;
    } cases[] = {
        {noName, lineOf(noName, "ATOM 2"), "atom 2 has no name"},
        {unknownName, lineOf(unknownName, "ATOM 2"), "atom 2 has no name"},
        {accent, lineOf(accent, "ATOM 2"), "a byte that is not ASCII text (0xC3)"},
        {nul, lineOf(nul, "ATOM 2"), "a byte that is not ASCII text (0x00)"},
        {accentInPair, 2, "a byte that is not ASCII text (0xC3)"},
        {shortLoop, 2, "the loop of _atom_site has 1 value for its 2 items, not a whole number of rows"},
        {shortRows, 2, "the loop of _atom_site has 5 values for its 2 items, not a whole number of rows"},
        {unclosed, 2, "not a readable mmCIF file: unterminated 'string'"},
        {manyItems, 10002, "the category _struct_conf has more than 10000 items"},
        {manyValues, 4, "the loop of _struct_conf has more than 2000000 values"},
    };
    for (const auto& c : cases) {
        const Failure failure = mmcifFailure(c.text);
        EXPECT_EQ(failure.status(), 1);
        EXPECT_EQ(failure.message(), "Error: t.cif line " + std::to_string(c.line) + ": " + c.what)
            << c.text.substr(0, 200);
    }
}
