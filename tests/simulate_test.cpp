// The perfect-detector simulator: its command line, the density it makes and
// the MRC file it writes, read back by the tool's own reader.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "TestSupport.h"
#include "sseval/MRC.h"
#include "simulate/Simulate.h"

using namespace sseval;

using namespace testing_support;

namespace {

const std::string kData = std::string(SSEVAL_TEST_DATA_DIR) + "/";
const std::string kStructure = std::string(SSEVAL_EXAMPLES_DIR) + "/3hsy/3hsy.pdb";

struct Simulated {
    int status;
    std::string out;
    std::string err;
};

Simulated simulate(const std::vector<std::string>& options)
{
    std::vector<std::string> args = {"sseval-simulate"};
    args.insert(args.end(), options.begin(), options.end());
    std::ostringstream out, err;
    const int status = runSimulate(args, out, err);
    return {status, out.str(), err.str()};
}

MRC readBack(const std::string& path)
{
    MRC map;
    SilentSink sink;
    map.read(path, sink);
    return map;
}

} // namespace

TEST(Simulate, CommandLineErrorsAreBadUsage)
{
    TempDir tmp;
    const std::string map = tmp.path("m.mrc");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{kStructure}, "give the structure and the map"},
        {{kStructure, map, "extra.mrc"}, "give the structure and the map"},
        {{"--colour", "red", kStructure, map}, "unknown option --colour"},
        {{kStructure, map, "--voxel"}, "--voxel needs a value"},
        // Numbers outside what the option takes, whatever the structure.
        {{"--voxel", "0", kStructure, map}, "--voxel takes a number from 0.01 to 100, not '0'"},
        {{"--voxel", "1e-300", kStructure, map}, "--voxel takes a number from 0.01 to 100, not '1e-300'"},
        {{"--voxel", "100.5", kStructure, map}, "--voxel takes a number from 0.01 to 100, not '100.5'"},
        {{"--resolution=abc", kStructure, map}, "--resolution takes a number from 0.1 to 100, not 'abc'"},
        {{"--resolution", "1e300", kStructure, map}, "--resolution takes a number from 0.1 to 100, not '1e300'"},
        {{"--resolution", "0.09", kStructure, map}, "--resolution takes a number from 0.1 to 100, not '0.09'"},
        {{"--resolution", "nan", kStructure, map}, "--resolution takes a number from 0.1 to 100, not 'nan'"},
        {{"--margin", "-1", kStructure, map}, "--margin takes a number from 0 to 1000, not '-1'"},
        {{"--margin", "inf", kStructure, map}, "--margin takes a number from 0 to 1000, not 'inf'"},
        {{"--margin", "1001", kStructure, map}, "--margin takes a number from 0 to 1000, not '1001'"},
        {{"--noise", "-1", kStructure, map}, "--noise takes a number from 0 to 1000000, not '-1'"},
        {{"--noise", "1e300", kStructure, map}, "--noise takes a number from 0 to 1000000, not '1e300'"},
        {{"--noise", "-nan", kStructure, map}, "--noise takes a number from 0 to 1000000, not '-nan'"},
        {{"--elements", "coils", kStructure, map}, "--elements takes helices, strands, both or none, not 'coils'"},
        {{"--residues", "A10-20", kStructure, map}, "--residues takes chain:first-last ranges"},
        {{"--residues", "A:20-10", kStructure, map}, "--residues: the range 'A:20-10' ends before it begins"},
        {{"--seed", "x", kStructure, map}, "--seed takes a whole number, not 'x'"},
        {{"--seed", "18446744073709551616", kStructure, map},
         "--seed takes a whole number, not '18446744073709551616'"},
        {{"--residues", "B:1-10", kStructure, map}, "chain B of --residues is not among the chains read (A)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const Simulated s = simulate(c.args);
        EXPECT_EQ(s.status, 2);
        EXPECT_NE(s.err.find("sseval-simulate: " + c.message), std::string::npos) << s.err;
        EXPECT_FALSE(exists(map));
    }

    // The ends of each range are taken.
    const std::vector<std::string> edges[] = {
        {"--resolution", "0.1", "--margin", "0"}, {"--resolution", "100", "--voxel", "100"},
        {"--margin", "1000", "--voxel", "100"},   {"--noise", "1000000", "--voxel", "50"},
        {"--seed", "18446744073709551615"},
    };
    for (std::vector<std::string> args : edges) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        args.push_back(kStructure);
        args.push_back(tmp.path("edge.mrc"));
        const Simulated s = simulate(args);
        EXPECT_EQ(s.status, 0) << s.err;
        std::filesystem::remove(tmp.path("edge.mrc"));
    }

    const Simulated help = simulate({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: sseval-simulate [options] STRUCTURE.pdb MAP.mrc\n", 0), 0u);
    EXPECT_NE(help.out.find("The map holds at most\n268435456 voxels (1 GiB of values), 1999 along an axis.\n"),
              std::string::npos)
        << help.out;
    EXPECT_NE(help.out.find("0.1 to 100 (default 6)"), std::string::npos) << help.out;
    EXPECT_EQ(simulate({"--version"}).out, std::string("sseval-simulate ") + SSEVAL_VERSION + "\n");

    // Inputs that cannot be used: status 1.
    EXPECT_EQ(simulate({tmp.path("missing.pdb"), map}).status, 1);
    const Simulated none = simulate({"--elements", "none", kStructure, map});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, "sseval-simulate: no atoms chosen in " + kStructure + "\n");
    const Simulated unwritable = simulate({kStructure, tmp.path("no/such/folder/m.mrc")});
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_EQ(unwritable.err, "Error: cannot write map " + tmp.path("no/such/folder/m.mrc") + "\n");
    EXPECT_TRUE(std::filesystem::is_empty(tmp.dir()));
}

// A grid that sseval cannot read (2000 or more voxels along an axis) or of
// more than 2^28 voxels is refused, its size stated, before anything is
// allocated; the sizes are counted in double precision, so that no count
// overflows on the way (once shown as -9223372036854775808).
TEST(Simulate, GridTooLargeIsRefusedBeforeAllocating)
{
    SimulateOptions options;
    options.margin = 0.0; // the grid runs from the first atom to the last
    const std::string advice = "; use a larger --voxel, a smaller --margin or fewer elements";
    const std::string alongAnAxis = "more than the 1999 voxels along an axis that sseval reads" + advice;
    struct Case {
        Coordinate last; // the first atom at 0, 0, 0
        std::string message;
    };
    const Case cases[] = {
        {{1999, 0, 0}, "the map would be 2000 x 1 x 1 voxels (2000 voxels, 7.81 KiB of values), " + alongAnAxis},
        {{0, 0, 2500}, "the map would be 1 x 1 x 2501 voxels (2501 voxels, 9.77 KiB of values), " + alongAnAxis},
        {{1023, 1023, 256},
         "the map would be 1024 x 1024 x 257 voxels (269484032 voxels, 1 GiB of values), more than the 268435456 "
         "voxels (1 GiB of values) a simulated map may hold"
             + advice},
        {{1e300, 0, 0}, "the map would be 1e+300 x 1 x 1 voxels (1e+300 voxels, 3.73e+291 GiB of values), " + alongAnAxis},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        MRC map;
        const Failure failure = failureOf([&] { simulateMap({{Coordinate(0, 0, 0), c.last}}, options, map); });
        EXPECT_EQ(failure.status(), 1);
        EXPECT_EQ(failure.message(), "sseval-simulate: " + c.message);
        EXPECT_EQ(map.voxelCount(), 0u);
    }
    // Up to 1999 along an axis is made.
    MRC map;
    simulateMap({{Coordinate(0, 0, 0), Coordinate(1998, 0, 0)}}, options, map);
    EXPECT_EQ(map.nx(), 1999);

    // The command line: status 1, nothing written, at once. (3HSY at 0.1
    // angstrom once took 90 s and 2.7 GB to write a map of 1.4 GB.)
    TempDir tmp;
    for (const char* voxel : {"0.1", "0.01"}) {
        SCOPED_TRACE(voxel);
        const Simulated s = simulate({"--voxel", voxel, kStructure, tmp.path("m.mrc")});
        EXPECT_EQ(s.status, 1);
        EXPECT_EQ(s.err.rfind("sseval-simulate: the map would be ", 0), 0u) << s.err;
        EXPECT_NE(s.err.find(advice + "\n"), std::string::npos) << s.err;
    }
    EXPECT_EQ(simulate({"--voxel", "0.1", kStructure, tmp.path("m.mrc")}).err,
              "sseval-simulate: the map would be 676 x 652 x 796 voxels (350838592 voxels, 1.31 GiB of values), more "
              "than the 268435456 voxels (1 GiB of values) a simulated map may hold"
                  + advice + "\n");
    EXPECT_TRUE(std::filesystem::is_empty(tmp.dir()));
}

// A map is made of finite numbers or not at all: an atom whose position is
// not finite, an origin beyond 32-bit numbers and (options the command line
// would refuse) noise that overflows are refused. A far atom whose origin
// still fits makes a map.
TEST(Simulate, NonFiniteMapsAreRefused)
{
    const double nan = std::nan(""), inf = HUGE_VAL;
    struct Case {
        Coordinate atom;
        double noise;
        std::string message;
    };
    const Case cases[] = {
        {{nan, 0, 0}, 0.0, "an atom of the chosen elements is at (nan, 0, 0), not a finite position"},
        {{0, -inf, 0}, 0.0, "an atom of the chosen elements is at (0, -inf, 0), not a finite position"},
        {{1e39, 0, 0}, 0.0, "the map's origin would be (1e+39, 0, 0), beyond the 32-bit numbers of an MRC file"},
        {{0, 0, 0}, 1e300, "the map would hold a value that is not finite (inf); it is not written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        SimulateOptions options;
        options.margin = 0.0;
        options.noise = c.noise;
        MRC map;
        const Failure failure = failureOf([&] { simulateMap({{c.atom}}, options, map); });
        EXPECT_EQ(failure.status(), 1);
        std::string message = failure.message();
        if (c.noise > 0.0 && message.find("(-inf)") != std::string::npos)
            message.replace(message.find("(-inf)"), 6, "(inf)"); // the noise's sign is the generator's
        EXPECT_EQ(message, "sseval-simulate: " + c.message);
    }

    SimulateOptions options;
    MRC far;
    simulateMap({{Coordinate(1e20, 0, 0), Coordinate(1e20, 1, 0)}}, options, far);
    for (const float value : far.cube)
        ASSERT_TRUE(std::isfinite(value));

    // From a structure file (the reader or the simulator refuses it): status
    // 1, no map.
    TempDir tmp;
    writeText(tmp.path("nan.pdb"),
              "ATOM      1  CA  ALA A   1         nan   0.000   0.000  1.00  0.00           C\nEND\n");
    const Simulated s = simulate({"--elements", "none", "--residues", "A:1-1", tmp.path("nan.pdb"), tmp.path("m.mrc")});
    EXPECT_EQ(s.status, 1);
    EXPECT_NE(s.err.find("nan"), std::string::npos) << s.err;
    EXPECT_FALSE(exists(tmp.path("m.mrc")));
}

// A map path that names the structure file, however it is named, is refused
// before anything is written: the structure stays as it was.
TEST(Simulate, MapPathNamingTheStructureIsRefused)
{
    TempDir tmp;
    std::filesystem::create_directory(tmp.path("sub"));
    std::filesystem::copy_file(kStructure, tmp.path("y.pdb"));
    std::filesystem::create_symlink(tmp.path("y.pdb"), tmp.path("link.pdb"));
    std::filesystem::create_hard_link(tmp.path("y.pdb"), tmp.path("hard.pdb"));
    const std::string original = readText(kStructure);
    for (const std::string& map : {tmp.path("y.pdb"), tmp.path("sub/../y.pdb"), tmp.path("link.pdb"),
                                   tmp.path("hard.pdb")}) {
        SCOPED_TRACE(map);
        const Simulated s = simulate({tmp.path("y.pdb"), map});
        EXPECT_EQ(s.status, 1);
        EXPECT_EQ(s.err, "Error: the map path is the structure file: " + map + "\n");
        EXPECT_EQ(s.out, "");
        EXPECT_TRUE(readText(tmp.path("y.pdb")) == original);
    }
}

// Memory that cannot be had ends the run with a message and status 1, not an
// abort: a map of 417 MB under a limit of about 150 MB of address space.
// (A sanitized build reserves far more address space than that for itself,
// so there the limit cannot be set.)
TEST(Simulate, OutOfMemoryEndsWithAMessage)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "address space cannot be limited under AddressSanitizer";
#else
    TempDir tmp;
    const std::string command = "ulimit -v 150000; " + std::string(SSEVAL_SIMULATE_BINARY) + " --voxel 0.15 "
                                + kStructure + " " + tmp.path("m.mrc") + " > " + tmp.path("stdout.txt") + " 2> "
                                + tmp.path("stderr.txt");
    const int status = std::system(("sh -c '" + command + "'").c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(readText(tmp.path("stderr.txt")), "Error: out of memory while making the map\n");
    EXPECT_EQ(readText(tmp.path("stdout.txt")), "");
    EXPECT_FALSE(exists(tmp.path("m.mrc")));
#endif
}

// One atom: its density is exp(-r^2 / 2 sigma^2), 1 on the atom, 0 beyond 3
// sigma; sigma takes the resolution as the full width at half maximum, and
// the grid covers the atom with the margin.
TEST(Simulate, DensityOfOneAtom)
{
    SimulateOptions options;
    options.resolution = 4.0;
    const double sigma = gaussianSigma(4.0);
    EXPECT_NEAR(2.0 * sigma * std::sqrt(2.0 * std::log(2.0)), 4.0, 1e-12);
    EXPECT_EQ(gridMargin(options), 3.0 * sigma); // 5.1: more than 5
    options.resolution = 2.0;
    EXPECT_EQ(gridMargin(options), 5.0);

    options.resolution = 4.0;
    options.margin = 6.0;
    MRC map;
    simulateMap({{Coordinate(10.0, 20.0, 30.0)}}, options, map);
    EXPECT_EQ(map.nx(), 13); // 6 angstrom each side at 1 angstrom
    expectPoint(map.origin(), 4.0, 14.0, 24.0);
    EXPECT_EQ(map.value(6, 6, 6), 1.0f);
    EXPECT_NEAR(map.value(8, 6, 6), std::exp(-4.0 / (2.0 * sigma * sigma)), 1e-6);
    EXPECT_NEAR(map.value(7, 7, 7), std::exp(-3.0 / (2.0 * sigma * sigma)), 1e-6);
    EXPECT_GT(map.value(11, 6, 6), 0.0f);  // 5 angstrom: within 3 sigma (5.1)
    EXPECT_EQ(map.value(12, 6, 6), 0.0f); // 6 angstrom: beyond
}

// Every element peaks at 1, however many atoms it has, and a voxel takes the
// greater of two elements' densities, not their sum.
TEST(Simulate, ElementsPeakAtOneAndDoNotAddUp)
{
    SimulateOptions options;
    const std::vector<Coordinate> dense = {{0, 0, 0}, {0.5, 0, 0}, {1, 0, 0}, {1.5, 0, 0}};
    const std::vector<Coordinate> lone = {{3, 0, 0}};
    MRC map;
    simulateMap({dense, lone}, options, map);
    float greatest = 0.0f;
    for (const float v : map.cube)
        greatest = std::max(greatest, v);
    EXPECT_EQ(greatest, 1.0f);
    const Coordinate o = map.origin();
    const int y = static_cast<int>(std::lround(-o.y)), z = static_cast<int>(std::lround(-o.z));
    EXPECT_EQ(map.value(static_cast<int>(std::lround(3.0 - o.x)), y, z), 1.0f); // the lone atom's own peak
}

// The chosen elements: helices and strands by their records, ranges by
// residue number, each element apart.
TEST(Simulate, ChosenElements)
{
    Protein protein;
    SilentSink sink;
    protein.read(kStructure, "", sink);
    SimulateOptions options;
    EXPECT_EQ(chosenElements(protein, options).size(), protein.helices.size());
    options.elements = "both";
    EXPECT_EQ(chosenElements(protein, options).size(), protein.helices.size() + protein.sheets.size());
    options.elements = "none";
    options.residues = {{"A", 95, 102}, {"A", 16, 16}};
    const auto elements = chosenElements(protein, options);
    ASSERT_EQ(elements.size(), 2u);
    std::size_t heavy = 0;
    for (const AA& aa : protein.AAs)
        if (aa.seqNum == 16)
            for (const Atom& a : aa.atoms)
                heavy += a.type != 'H';
    EXPECT_EQ(elements[1].size(), heavy);
}

// The file written is a standard MRC map that the tool reads back with the
// same grid, voxel size, origin and values; the header's statistics are those
// of the values; noise is the same for the same seed.
TEST(Simulate, MapFileRoundTrip)
{
    TempDir tmp;
    const Simulated s = simulate({"--elements", "strands", "--voxel", "1.5", "--noise", "0.01", "--seed", "7",
                                  kStructure, tmp.path("m.mrc")});
    ASSERT_EQ(s.status, 0) << s.err;
    EXPECT_EQ(s.out.rfind("Wrote " + tmp.path("m.mrc") + ": ", 0), 0u);
    EXPECT_NE(s.out.find(" voxels of 1.5 angstrom, origin ("), std::string::npos);
    EXPECT_EQ(readText(tmp.path("m.mrc")).size(), 1024u + 4u * static_cast<std::size_t>(readBack(tmp.path("m.mrc")).voxelCount()));

    Protein protein;
    SilentSink sink;
    protein.read(kStructure, "", sink);
    SimulateOptions options;
    options.elements = "strands";
    options.voxel = 1.5;
    options.noise = 0.01;
    options.seed = 7;
    MRC made;
    simulateMap(chosenElements(protein, options), options, made);

    const MRC read = readBack(tmp.path("m.mrc"));
    EXPECT_EQ(read.nx(), made.nx());
    EXPECT_EQ(read.ny(), made.ny());
    EXPECT_EQ(read.nz(), made.nz());
    EXPECT_EQ(read.apixX, 1.5f);
    EXPECT_EQ(read.apixZ, 1.5f);
    EXPECT_TRUE(read.origin() == made.origin());
    ASSERT_EQ(read.voxelCount(), made.voxelCount());
    double sum = 0.0;
    float least = made.cube[0], greatest = made.cube[0];
    for (std::size_t i = 0; i < made.voxelCount(); ++i) {
        ASSERT_EQ(read.value(i), made.cube[i]) << i;
        sum += made.cube[i];
        least = std::min(least, made.cube[i]);
        greatest = std::max(greatest, made.cube[i]);
    }
    const MRCHeader& h = read.header;
    EXPECT_EQ(h.mode, 2);
    EXPECT_EQ(h.mx, h.nx);
    EXPECT_EQ(h.nxstart, 0);
    EXPECT_EQ(h.alpha, 90.0f);
    EXPECT_EQ(h.gamma, 90.0f);
    EXPECT_EQ(h.mapc, 1);
    EXPECT_EQ(h.maps, 3);
    EXPECT_EQ(std::string(h.map, 4), "MAP ");
    EXPECT_EQ(h.machst[0], 0x44);
    EXPECT_EQ(h.machst[1], 0x44);
    EXPECT_EQ(h.dmin, least);
    EXPECT_EQ(h.dmax, greatest);
    EXPECT_NEAR(h.dmean, sum / static_cast<double>(made.voxelCount()), 1e-6);
    EXPECT_GT(h.rms, 0.0f);
    EXPECT_EQ(h.nlabl, 1);
    EXPECT_EQ(std::string(h.label[0], 15), "sseval-simulate");

    // The same seed gives the same map, another seed another.
    ASSERT_EQ(simulate({"--elements", "strands", "--voxel", "1.5", "--noise", "0.01", "--seed", "7", kStructure,
                        tmp.path("again.mrc")})
                  .status,
              0);
    ASSERT_EQ(simulate({"--elements=strands", "--voxel=1.5", "--noise=0.01", "--seed=8", kStructure,
                        tmp.path("other.mrc")})
                  .status,
              0);
    const std::string first = readText(tmp.path("m.mrc")).substr(1024);
    EXPECT_TRUE(readText(tmp.path("again.mrc")).substr(1024) == first);
    EXPECT_FALSE(readText(tmp.path("other.mrc")).substr(1024) == first);
}

namespace {

std::vector<float> valuesOf(const std::string& path)
{
    SilentSink sink;
    MRC map;
    map.read(path, sink);
    return std::vector<float>(map.stored(), map.stored() + map.voxelCount());
}

// An mmCIF text whose first chain is RNA (R: two nucleotides), then a protein
// chain A of eight alanines with a helix record on 2-7.
std::string rnaFirstCif()
{
    std::string text = "data_rnafirst\n_struct_conf.conf_type_id HELX_P\n_struct_conf.id HELX_P1\n"
                       "_struct_conf.beg_auth_asym_id A\n_struct_conf.beg_auth_seq_id 2\n"
                       "_struct_conf.end_auth_asym_id A\n_struct_conf.end_auth_seq_id 7\n"
                       "loop_\n_atom_site.group_PDB\n_atom_site.id\n_atom_site.type_symbol\n"
                       "_atom_site.label_atom_id\n_atom_site.label_comp_id\n_atom_site.label_asym_id\n"
                       "_atom_site.label_seq_id\n_atom_site.Cartn_x\n_atom_site.Cartn_y\n_atom_site.Cartn_z\n"
                       "_atom_site.auth_seq_id\n_atom_site.auth_asym_id\n";
    int serial = 1;
    for (int r = 1; r <= 2; ++r)
        for (const char* atom : {"P", "C1'"})
            text += "ATOM " + std::to_string(serial++) + " " + std::string(atom).substr(0, 1) + " \"" + atom + "\" "
                    + (r == 1 ? "A" : "U") + " R " + std::to_string(r) + " " + std::to_string(5.0 * r) + " 40.0 0.0 "
                    + std::to_string(r) + " R\n";
    for (int r = 1; r <= 8; ++r)
        for (const char* atom : {"N", "CA", "C", "O"})
            text += "ATOM " + std::to_string(serial++) + " " + std::string(atom).substr(0, 1) + " " + atom
                    + " ALA B " + std::to_string(r) + " " + std::to_string(1.5 * r) + " 0.0 "
                    + std::to_string(r % 2) + " " + std::to_string(r) + " A\n";
    return text;
}

} // namespace

// The simulator reads the files sseval reads and the chains it chooses.
TEST(Simulate, MmcifChosenChainsAndAnRnaFirstEntry)
{
    TempDir tmp;
    const Simulated fromCif =
        simulate({"--chain", "B", kData + "2XHE.cif.gz", tmp.path("cif.mrc")});
    ASSERT_EQ(fromCif.status, 0) << fromCif.err;
    const Simulated fromPdb =
        simulate({"--chain", "B", kData + "2XHE.pdb.gz", tmp.path("pdb.mrc")});
    ASSERT_EQ(fromPdb.status, 0) << fromPdb.err;
    EXPECT_EQ(valuesOf(tmp.path("cif.mrc")), valuesOf(tmp.path("pdb.mrc")));
    const Simulated chainA = simulate({kData + "2XHE.cif.gz", tmp.path("a.mrc")});
    ASSERT_EQ(chainA.status, 0);
    EXPECT_NE(chainA.out.substr(chainA.out.find(':')), fromCif.out.substr(fromCif.out.find(':')));
    // Residues of the second chain, chosen with it.
    const Simulated range = simulate({"--chain", "A,B", "--elements", "none", "--residues", "B:40-60",
                                      kData + "2XHE.cif.gz", tmp.path("r.mrc")});
    EXPECT_EQ(range.status, 0) << range.err;
    EXPECT_NE(range.out.find(", 1 elements, "), std::string::npos) << range.out;

    // An entry whose first chain is RNA: the protein chain is read.
    writeText(tmp.path("rna.cif"), rnaFirstCif());
    const Simulated rna = simulate({tmp.path("rna.cif"), tmp.path("rna.mrc")});
    EXPECT_EQ(rna.status, 0) << rna.err;
    EXPECT_NE(rna.out.find(", 1 elements, 24 atoms,"), std::string::npos) << rna.out;
    const Simulated all = simulate({"--chain", "all", tmp.path("rna.cif"), tmp.path("all.mrc")});
    EXPECT_EQ(all.status, 0) << all.err;
    EXPECT_NE(all.out.find(", 1 elements, 24 atoms,"), std::string::npos) << all.out;
}
