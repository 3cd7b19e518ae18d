#include "simulate/Simulate.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <random>
#include <sstream>

#include "common/OptionHelp.h"
#include "common/StreamSink.h"
#include "protein/StructureFile.h"
#include "sseval/Failure.h"

namespace sseval {

double gaussianSigma(double resolution)
{
    return resolution / (2.0 * std::sqrt(2.0 * std::log(2.0)));
}

double gridMargin(const SimulateOptions& options)
{
    if (options.margin)
        return *options.margin;
    return std::max(3.0 * gaussianSigma(options.resolution), 5.0);
}

std::vector<std::vector<Coordinate>> chosenElements(const Protein& protein, const SimulateOptions& options)
{
    const auto heavyAtoms = [&protein](const auto& isChosen) {
        std::vector<Coordinate> atoms;
        for (std::size_t i = 0; i < protein.AAs.size(); ++i)
            if (isChosen(static_cast<int>(i), protein.AAs[i]))
                for (const Atom& atom : protein.AAs[i].atoms)
                    if (atom.type != 'H')
                        atoms.push_back(atom.coord);
        return atoms;
    };
    std::vector<std::vector<Coordinate>> elements;
    const auto addRecord = [&](int first, int last) {
        elements.push_back(heavyAtoms([first, last](int i, const AA&) { return i >= first && i <= last; }));
    };
    if (options.elements == "helices" || options.elements == "both")
        for (const Helix& h : protein.helices)
            addRecord(h.startAA, h.endAA);
    if (options.elements == "strands" || options.elements == "both")
        for (const Sheet& s : protein.sheets)
            addRecord(s.startAA, s.endAA);

    const std::vector<std::string> chains = protein.chainIDs();
    for (const ResidueRange& range : options.residues) {
        if (std::find(chains.begin(), chains.end(), range.chain) == chains.end()) {
            std::string read;
            for (const std::string& chain : chains)
                read += (read.empty() ? "" : ", ") + chain;
            throw Failure::line("sseval-simulate: chain " + range.chain + " of --residues is not among the chains read ("
                                    + read + "); --chain chooses them",
                                kBadUsage);
        }
        elements.push_back(heavyAtoms([&range](int, const AA& aa) {
            return aa.chain == range.chain && aa.seqNum >= range.first && aa.seqNum <= range.last;
        }));
    }
    elements.erase(std::remove_if(elements.begin(), elements.end(),
                                  [](const std::vector<Coordinate>& atoms) { return atoms.empty(); }),
                   elements.end());
    return elements;
}

namespace {

// A number of grid steps as an int, kept within least..most first: a far
// atom (or a huge step count) converts safely and stays off the grid.
int stepWithin(double steps, int least, int most)
{
    return static_cast<int>(std::min(std::max(steps, static_cast<double>(least)), static_cast<double>(most)));
}

// A block of the grid: its first voxel and its size along each axis.
struct Block {
    int from[3];
    int size[3];
    std::size_t count() const
    {
        return static_cast<std::size_t>(size[0]) * static_cast<std::size_t>(size[1])
               * static_cast<std::size_t>(size[2]);
    }
};

// The sum of the atoms' Gaussians over the block of the grid they reach.
std::vector<float> elementDensity(const std::vector<Coordinate>& atoms, const Block& block,
                                  const double origin[3], double v, double sigma)
{
    std::vector<float> density(block.count(), 0.0f);
    const double reach = 3.0 * sigma;
    const double twoSigmaSquared = 2.0 * sigma * sigma;
    std::vector<double> squares[3];
    for (const Coordinate& a : atoms) {
        const double c[3] = {a.x, a.y, a.z};
        int from[3], to[3];
        for (int k = 0; k < 3; ++k) {
            const int first = block.from[k], last = block.from[k] + block.size[k] - 1;
            from[k] = stepWithin(std::ceil((c[k] - reach - origin[k]) / v), first, last + 1);
            to[k] = stepWithin(std::floor((c[k] + reach - origin[k]) / v), first - 1, last);
            // The squared distance along each axis, once per atom: the
            // Gaussian is a product of one factor per axis.
            squares[k].clear();
            for (int g = from[k]; g <= to[k]; ++g) {
                const double d = origin[k] + g * v - c[k];
                squares[k].push_back(d * d);
            }
        }
        for (int z = from[2]; z <= to[2]; ++z) {
            const double dz2 = squares[2][static_cast<std::size_t>(z - from[2])];
            for (int y = from[1]; y <= to[1]; ++y) {
                const double dyz2 = squares[1][static_cast<std::size_t>(y - from[1])] + dz2;
                if (dyz2 > reach * reach)
                    continue;
                float* row = density.data()
                             + static_cast<std::size_t>(y - block.from[1]) * block.size[0]
                             + static_cast<std::size_t>(z - block.from[2]) * block.size[0] * block.size[1]
                             - block.from[0];
                for (int x = from[0]; x <= to[0]; ++x) {
                    const double r2 = squares[0][static_cast<std::size_t>(x - from[0])] + dyz2;
                    if (r2 <= reach * reach)
                        row[x] += static_cast<float>(std::exp(-r2 / twoSigmaSquared));
                }
            }
        }
    }
    return density;
}

// A count as a whole number, or in 3 significant digits when too large for one.
std::string countText(double count)
{
    char text[64];
    std::snprintf(text, sizeof text, count < 1e15 ? "%.0f" : "%.3g", count);
    return text;
}

// Bytes in KiB, MiB or GiB, 3 significant digits.
std::string bytesText(double bytes)
{
    const double kib = 1024.0, mib = 1024.0 * kib, gib = 1024.0 * mib;
    char text[64];
    if (bytes < mib)
        std::snprintf(text, sizeof text, "%.3g KiB", bytes / kib);
    else if (bytes < gib)
        std::snprintf(text, sizeof text, "%.3g MiB", bytes / mib);
    else
        std::snprintf(text, sizeof text, "%.3g GiB", bytes / gib);
    return text;
}

std::string pointText(const double p[3])
{
    std::ostringstream text;
    text << "(" << p[0] << ", " << p[1] << ", " << p[2] << ")";
    return text.str();
}

// Refuses, before anything is allocated, a grid that sseval cannot read
// (MRC::MAXLEN or more voxels along an axis) or that holds more than
// kMaxSimulatedVoxels. The counts are in double precision, so that no size
// overflows on the way.
void checkGridSize(const double count[3])
{
    const double voxels = count[0] * count[1] * count[2];
    std::string limit;
    if (!(std::max({count[0], count[1], count[2]}) < MRC::MAXLEN))
        limit = "more than the " + std::to_string(MRC::MAXLEN - 1) + " voxels along an axis that sseval reads";
    else if (!(voxels <= static_cast<double>(kMaxSimulatedVoxels)))
        limit = "more than the " + std::to_string(kMaxSimulatedVoxels) + " voxels (" + bytesText(4.0 * kMaxSimulatedVoxels)
                + " of values) a simulated map may hold";
    else
        return;
    throw Failure::line("sseval-simulate: the map would be " + countText(count[0]) + " x " + countText(count[1]) + " x "
                        + countText(count[2]) + " voxels (" + countText(voxels) + " voxels, " + bytesText(4.0 * voxels)
                        + " of values), " + limit + "; use a larger --voxel, a smaller --margin or fewer elements");
}

} // namespace

void simulateMap(const std::vector<std::vector<Coordinate>>& elements, const SimulateOptions& options, MRC& map)
{
    const double sigma = gaussianSigma(options.resolution);
    const double margin = gridMargin(options);
    const double v = options.voxel;
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
    for (const std::vector<Coordinate>& atoms : elements)
        for (const Coordinate& a : atoms) {
            const double c[3] = {a.x, a.y, a.z};
            if (!std::isfinite(c[0]) || !std::isfinite(c[1]) || !std::isfinite(c[2]))
                throw Failure::line("sseval-simulate: an atom of the chosen elements is at " + pointText(c)
                                    + ", not a finite position");
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], c[k] - margin);
                hi[k] = std::max(hi[k], c[k] + margin);
            }
        }
    double count[3];
    for (int k = 0; k < 3; ++k)
        count[k] = std::ceil((hi[k] - lo[k]) / v) + 1.0;
    checkGridSize(count);
    // A value beyond the float range has no float to convert to (the
    // conversion itself would be undefined), so the range is checked first.
    for (int k = 0; k < 3; ++k)
        if (!(std::abs(lo[k]) <= static_cast<double>(std::numeric_limits<float>::max())))
            throw Failure::line("sseval-simulate: the map's origin would be " + pointText(lo)
                                + ", beyond the 32-bit numbers of an MRC file");
    // The origin as stored, so that positions are those the map's readers see.
    const double origin[3] = {static_cast<float>(lo[0]), static_cast<float>(lo[1]), static_cast<float>(lo[2])};
    const int n[3] = {static_cast<int>(count[0]), static_cast<int>(count[1]), static_cast<int>(count[2])};
    map.allocate(n[0], n[1], n[2]);
    map.apixX = map.apixY = map.apixZ = static_cast<float>(v);
    map.header.xorigin = static_cast<float>(origin[0]);
    map.header.yorigin = static_cast<float>(origin[1]);
    map.header.zorigin = static_cast<float>(origin[2]);

    const double reach = 3.0 * sigma;
    for (const std::vector<Coordinate>& atoms : elements) {
        // The block of the grid the element's atoms reach.
        Block block;
        for (int k = 0; k < 3; ++k) {
            double least = 1e300, greatest = -1e300;
            for (const Coordinate& a : atoms) {
                const double c = k == 0 ? a.x : k == 1 ? a.y : a.z;
                least = std::min(least, c);
                greatest = std::max(greatest, c);
            }
            const int from = stepWithin(std::ceil((least - reach - origin[k]) / v), 0, n[k]);
            const int to = stepWithin(std::floor((greatest + reach - origin[k]) / v), -1, n[k] - 1);
            block.from[k] = from;
            block.size[k] = std::max(0, to - from + 1);
        }
        if (block.count() == 0)
            continue;
        const std::vector<float> density = elementDensity(atoms, block, origin, v, sigma);
        const float peak = *std::max_element(density.begin(), density.end());
        if (!(peak > 0.0f))
            continue;
        std::size_t k = 0;
        for (int z = 0; z < block.size[2]; ++z)
            for (int y = 0; y < block.size[1]; ++y) {
                float* row = map.cube.data() + map.index(block.from[0], block.from[1] + y, block.from[2] + z);
                for (int x = 0; x < block.size[0]; ++x, ++k)
                    row[x] = std::max(row[x], density[k] / peak);
            }
    }
    if (options.noise > 0.0) {
        std::mt19937_64 random(options.seed);
        std::normal_distribution<double> noise(0.0, options.noise);
        for (float& value : map.cube)
            value += static_cast<float>(noise(random));
    }
    // A map file of infinities or nan is no map: refused rather than
    // written. (The command line's bounds keep its maps finite; this
    // holds for any options.)
    for (const float value : map.cube)
        if (!std::isfinite(value)) {
            std::ostringstream shown;
            shown << value;
            throw Failure::line("sseval-simulate: the map would hold a value that is not finite (" + shown.str()
                                + "); it is not written");
        }
}

namespace {

const char* const kUsage =
    "usage: %s [options] STRUCTURE.pdb MAP.mrc\n"
    "Writes the density map a perfect detector would give for the chosen elements of the\n"
    "structure (a PDB or mmCIF file, gzipped or not; its first chain unless --chain says\n"
    "otherwise): a Gaussian of each heavy atom of their residues. The map holds at most\n"
    "268435456 voxels (1 GiB of values), 1999 along an axis.\n"
    "\n";
static_assert(kMaxSimulatedVoxels == 268435456 && MRC::MAXLEN == 2000, "the usage states the map's bounds");

Failure badUsage(const std::string& message)
{
    return Failure::usage("sseval-simulate: " + message, kBadUsage);
}

// The values an option takes, least to most, as the help text and the
// messages state them. Beyond them a value is absurd whatever the structure:
// an atom sharper, or a voxel finer, than any map shows; a margin, voxel or
// atom width that dwarfs a protein; noise that dwarfs the peak of 1.
struct Range {
    double least;
    double most;
    const char* text;
};

const Range kResolutionRange = {0.1, 100.0, "from 0.1 to 100"};
const Range kVoxelRange = {0.01, 100.0, "from 0.01 to 100"};
const Range kMarginRange = {0.0, 1000.0, "from 0 to 1000"};
const Range kNoiseRange = {0.0, 1e6, "from 0 to 1000000"};

double numberIn(const std::string& option, const std::string& text, const Range& range)
{
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // Not a number (nan) fails both comparisons.
    if (text.empty() || *end != '\0' || !(value >= range.least && value <= range.most))
        throw badUsage(option + " takes a number " + range.text + ", not '" + text + "'");
    return value;
}

int integerIn(const std::string& option, const std::string& text)
{
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < -9999 || value > 99999)
        throw badUsage(option + ": '" + text + "' is not a residue number");
    return static_cast<int>(value);
}

std::vector<ResidueRange> residueRanges(const std::string& text)
{
    std::vector<ResidueRange> ranges;
    std::stringstream list(text);
    std::string item;
    while (std::getline(list, item, ',')) {
        const std::size_t colon = item.find(':');
        const std::size_t dash = item.find('-', colon == std::string::npos ? 0 : colon + 2);
        if (colon == std::string::npos || colon == 0 || dash == std::string::npos)
            throw badUsage("--residues takes chain:first-last ranges separated by commas, not '" + item + "'");
        ResidueRange range;
        range.chain = item.substr(0, colon);
        range.first = integerIn("--residues", item.substr(colon + 1, dash - colon - 1));
        range.last = integerIn("--residues", item.substr(dash + 1));
        if (range.last < range.first)
            throw badUsage("--residues: the range '" + item + "' ends before it begins");
        ranges.push_back(range);
    }
    if (ranges.empty())
        throw badUsage("--residues takes at least one range");
    return ranges;
}

// The option table, its values taken as text and checked after parsing.
struct SimulateTable {
    CLI::App app;
    std::string elements = "helices";
    std::string chain;
    std::vector<std::string> residues;
    std::string resolution, voxel, margin, noise, seed;
    std::vector<std::string> paths;

    explicit SimulateTable(const std::string& program) : app("", program)
    {
        app.formatter(std::make_shared<OptionHelp>(kUsage, "Options:"));
        app.allow_extras(true);
        app.set_help_flag("-h,--help", "this text");
        app.set_version_flag("--version", std::string("sseval-simulate ") + SSEVAL_VERSION, "the version");
        const auto value = [this](const char* name, std::string& target, const char* type, const char* text) {
            app.add_option(name, target, text)->type_name(type)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
        };
        value("--chain", chain, "IDS",
              "the chains of the structure to read: one (A), a list (A,B) or all, every chain with amino-acid "
              "residues; the first by default");
        value("--elements", elements, "E", "helices (the default), strands, both or none");
        app.add_option("--residues", residues,
                       "residue ranges as well, e.g. A:10-25,A:40-52 (chain:first-last); may be given again")
            ->type_name("LIST")
            ->allow_extra_args(false)
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        value("--resolution", resolution, "R",
              "the full width at half maximum of an atom, in angstrom, 0.1 to 100 (default 6); sigma = R / (2 sqrt(2 "
              "ln 2))");
        value("--voxel", voxel, "V", "the grid spacing, in angstrom, 0.01 to 100 (default 1)");
        value("--margin", margin, "M",
              "the grid's margin around the atoms, in angstrom, 0 to 1000 (default 3 sigma, at least 5)");
        value("--noise", noise, "S", "adds Gaussian noise of standard deviation S (0 to 1000000) to every voxel");
        value("--seed", seed, "N", "the seed of the noise (default 1)");
        app.add_option("paths", paths, "the structure and the map");
    }

    // The options, checked; throws a usage Failure.
    SimulateOptions options() const
    {
        SimulateOptions options;
        if (app.count("--chain") > 0) {
            options.chains = ChainSelection::parse(chain);
            if (options.chains.first())
                throw badUsage("--chain takes one or more chain IDs, or all");
        }
        options.elements = elements;
        if (elements != "helices" && elements != "strands" && elements != "both" && elements != "none")
            throw badUsage("--elements takes helices, strands, both or none, not '" + elements + "'");
        for (const std::string& list : residues) {
            const std::vector<ResidueRange> more = residueRanges(list);
            options.residues.insert(options.residues.end(), more.begin(), more.end());
        }
        if (app.count("--resolution") > 0)
            options.resolution = numberIn("--resolution", resolution, kResolutionRange);
        if (app.count("--voxel") > 0)
            options.voxel = numberIn("--voxel", voxel, kVoxelRange);
        if (app.count("--margin") > 0)
            options.margin = numberIn("--margin", margin, kMarginRange);
        if (app.count("--noise") > 0)
            options.noise = numberIn("--noise", noise, kNoiseRange);
        if (app.count("--seed") > 0) {
            char* end = nullptr;
            errno = 0;
            options.seed = std::strtoull(seed.c_str(), &end, 10);
            if (seed.empty() || *end != '\0' || seed[0] == '-' || errno == ERANGE)
                throw badUsage("--seed takes a whole number, not '" + seed + "'");
        }
        return options;
    }
};

// The options and the two paths; throws a usage Failure, or returns nothing
// after --help or --version.
std::optional<SimulateOptions> parseArguments(const std::vector<std::string>& args, std::vector<std::string>& paths,
                                              std::ostream& out, std::size_t pathCount = 2)
{
    SimulateTable table(args.empty() ? std::string("sseval-simulate") : args[0]);
    try {
        if (!parseOptions(table.app, std::vector<std::string>(args.begin() + (args.empty() ? 0 : 1), args.end()), out,
                          std::string("sseval-simulate ") + SSEVAL_VERSION))
            return std::nullopt;
    } catch (const CLI::ParseError&) {
        // An option without its value: the last one given.
        throw badUsage(args.back().substr(0, args.back().find('=')) + " needs a value");
    }
    for (const std::string& extra : table.app.remaining())
        if (extra.compare(0, 1, "-") == 0)
            throw badUsage("unknown option " + extra.substr(0, extra.find('=')));
    const SimulateOptions options = table.options();
    paths = table.paths;
    if (paths.size() != pathCount)
        throw badUsage(pathCount == 2 ? "give the structure and the map: STRUCTURE.pdb MAP.mrc"
                                      : "give the structure: STRUCTURE.pdb");
    return options;
}

// Refuses a map path that names the structure file (the same file, however
// it is named): writing the map would replace the structure.
void checkMapPath(const std::vector<std::string>& paths)
{
    std::error_code ec;
    if (std::filesystem::equivalent(paths[1], paths[0], ec))
        throw Failure::line("Error: the map path is the structure file: " + paths[1]);
}

// The map of a parsed command line, in memory, with the counts it was made
// of; throws a Failure. doing names the stage, for running out of memory.
struct SimulatedMap {
    MRC map;
    std::size_t elements = 0;
    std::size_t atoms = 0;
};

SimulatedMap makeMap(const std::vector<std::string>& args, const SimulateOptions& options, const std::string& structure,
                     Sink& sink, const char*& doing)
{
    doing = "reading the structure";
    const Protein protein =
        readStructureFile(structureFileAt(structure), structure, options.chains, SecondarySource::Records, sink).protein;
    doing = "choosing the elements";
    const std::vector<std::vector<Coordinate>> elements = chosenElements(protein, options);
    SimulatedMap made;
    made.elements = elements.size();
    for (const std::vector<Coordinate>& element : elements)
        made.atoms += element.size();
    if (made.atoms == 0)
        throw Failure::line("sseval-simulate: no atoms chosen in " + structure);
    doing = "making the map";
    MRC& map = made.map;
    simulateMap(elements, options, map);
    std::string label = "sseval-simulate";
    for (std::size_t i = 1; i < args.size(); ++i)
        label += " " + args[i];
    map.header.nlabl = 1;
    std::fill(std::begin(map.header.label[0]), std::end(map.header.label[0]), ' ');
    std::copy_n(label.begin(), std::min<std::size_t>(label.size(), 80), map.header.label[0]);
    return made;
}

// The run of a parsed command line: reads the structure, writes the map,
// says what it wrote on out; throws a Failure. doing names the stage, for
// running out of memory.
void simulate(const std::vector<std::string>& args, const SimulateOptions& options,
              const std::vector<std::string>& paths, std::ostream& out, std::ostream& err, const char*& doing)
{
    checkMapPath(paths);
    StreamSink sink(err, err);
    const SimulatedMap made = makeMap(args, options, paths[0], sink, doing);
    const MRC& map = made.map;
    doing = "writing the map";
    map.write(paths[1]);

    float least = 0.0f, greatest = 0.0f;
    if (!map.cube.empty()) {
        least = *std::min_element(map.cube.begin(), map.cube.end());
        greatest = *std::max_element(map.cube.begin(), map.cube.end());
    }
    out << "Wrote " << paths[1] << ": " << map.nx() << " x " << map.ny() << " x " << map.nz() << " voxels of "
        << options.voxel << " angstrom, origin (" << map.header.xorigin << ", " << map.header.yorigin << ", "
        << map.header.zorigin << "), " << made.elements << " elements, " << made.atoms << " atoms, density " << least
        << " to " << greatest << "\n";
}

// The command line run; throws a Failure, running out of memory among them.
int runChecked(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    const char* doing = "reading the command line";
    try {
        std::vector<std::string> paths;
        const std::optional<SimulateOptions> options = parseArguments(args, paths, out);
        if (options)
            simulate(args, *options, paths, out, err, doing);
        return 0;
    } catch (const std::bad_alloc&) {
        // Unwinding has released the structure and the map.
        throw Failure::line(std::string("Error: out of memory while ") + doing);
    }
}

} // namespace

MRC simulateMapOf(const std::vector<std::string>& args, Sink& sink)
{
    const char* doing = "reading the options";
    try {
        std::vector<std::string> paths;
        std::ostringstream help;
        const std::optional<SimulateOptions> options = parseArguments(args, paths, help, 1);
        if (!options)
            throw Failure::usage("sseval-simulate: --help and --version make no map", kBadUsage);
        MRC map = std::move(makeMap(args, *options, paths[0], sink, doing).map);
        // The maximum the written file's header would give (simulateMap
        // leaves no value that is not finite), so that the map scales as
        // that file read back does.
        float greatest = 0.0f;
        for (const float value : map.cube)
            greatest = std::max(greatest, value);
        map.header.dmax = greatest;
        return map;
    } catch (const std::bad_alloc&) {
        throw Failure::line(std::string("Error: out of memory while ") + doing);
    }
}

int runSimulate(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    const std::string program = args.empty() ? std::string("sseval-simulate") : args[0];
    try {
        return runChecked(args, out, err);
    } catch (const Failure& failure) {
        // Everything but the map's summary goes to the error stream.
        SimulateTable table(program);
        showFailure(failure, err, err, table.app.help());
        return failure.status();
    }
}

} // namespace sseval
