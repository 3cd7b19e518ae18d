/*
 * Turns a list of labelled points into dense grids, one for the labels and one for each
 * probability read. The text is parsed whole into parallel columns, by one of two readers chosen
 * from the path's ending or the first characters, and then freed. The grid is worked out from the
 * positions alone, axis by axis, so nothing can be placed until the last line has been read. Each
 * entry then gets one linear cell index, and the same indices place the labels and the
 * probabilities. Bad input ends the reading with an exception, so no partly filled result is
 * returned.
 */
#include "map/VoxelList.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "sseval/Failure.h"

namespace sseval {

namespace {

Failure usage(const std::string& message)
{
    return Failure::usage(message, 1);
}

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// a plain char holds for bytes above 127 where char is signed.
std::string lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The class number of a label that is a name, or -1.
int namedLabel(std::string_view name)
{
    const std::string n = lower(name);
    if (n == "helix" || n == "h" || n == "alpha" || n == "hlx" || n == "hel")
        return kHelixLabel;
    if (n == "strand" || n == "sheet" || n == "e" || n == "beta" || n == "str" || n == "sht")
        return kStrandLabel;
    if (n == "coil" || n == "c" || n == "loop" || n == "other" || n == "l")
        return kCoilLabel;
    if (n == "nucleic" || n == "dna" || n == "rna" || n == "na" || n == "nucleic_acid" || n == "nuc")
        return kNucleicLabel;
    if (n == "background" || n == "none" || n == "bg")
        return 0;
    return -1;
}

// Blanks between fields (std::isspace asks the locale, a call a character).
inline bool blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Positions beyond this (angstrom) are no map's.
constexpr double kFarthestPosition = 1e6;

// True when the whole field is one finite number. On false, value may still have been written
// ("12abc" stores 12 before the leftover text is noticed), so callers use it after true alone.
bool number(std::string_view field, double& value)
{
    // std::from_chars takes a minus sign but no plus sign, so "+1.5" would be refused without
    // this.
    if (!field.empty() && field.front() == '+')
        field.remove_prefix(1);
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    // The end test refuses trailing text, and isfinite refuses "inf" and "nan", which
    // std::from_chars accepts as numbers.
    return error == std::errc() && end == field.data() + field.size() && std::isfinite(value);
}

// What the lines hold, column by column.
struct Listed {
    std::string lastLabel; // the label text read last, and its class number
    int lastClass = -1;
    // Positions by axis. Entry v of at[0], at[1], at[2] and of each filled column below belongs to
    // the same voxel, so a reader must append to all of them or throw.
    std::vector<double> at[3];
    std::vector<int> label; // -1 for none
    // These stay empty when no probability was asked for, and readVoxelList takes an empty column
    // to mean that there is no map to make.
    std::vector<float> helix, strand, nucleic;
    bool namedLabels = false, numberedLabels = false;
};

std::string lineWhere(const std::string& path, std::size_t line)
{
    return "Error: " + path + ": line " + std::to_string(line) + ": ";
}

// A number is tried before a name, so "3" and "3.0" both give 3, while "2.5", "-1" and "256" are
// refused rather than looked up as names. The flag set on the way records which kind was seen, for
// the check against mixed labels in readVoxelList.
int labelText(std::string_view field, Listed& listed, const std::string& path, std::size_t line)
{
    double value = 0.0;
    if (number(field, value)) {
        if (value != std::floor(value) || value < 0.0 || value > 255.0)
            throw Failure::line(lineWhere(path, line) + "the label " + std::string(field)
                                + " is neither a class name nor a whole number from 0 to 255");
        listed.numberedLabels = true;
        return static_cast<int>(value);
    }
    const int named = namedLabel(field);
    if (named < 0)
        throw Failure::line(lineWhere(path, line) + "the label " + std::string(field)
                            + " names no class (helix, strand, coil, nucleic or background)");
    listed.namedLabels = true;
    return named;
}

int labelOf(std::string_view field, Listed& listed, const std::string& path, std::size_t line)
{
    // Most lines repeat the label of the line before.
    if (listed.lastClass >= 0 && field == listed.lastLabel)
        return listed.lastClass;
    // A copy and not a view, so Listed stays valid once the file's text has been freed. A repeated
    // label skips labelText, which loses nothing: its flag was set when the label was first read.
    listed.lastLabel = std::string(field);
    listed.lastClass = labelText(field, listed, path, line);
    return listed.lastClass;
}

// Calls visit(line, number) for each line of text (without its line feed),
// numbered from 1.
template <typename Visit>
void forEachLine(const std::string& text, Visit visit)
{
    std::size_t number = 0;
    // A line feed at the very end starts no further line, but empty lines in between are visited
    // and counted, so the numbers in messages match the file. A carriage return stays on the line,
    // for the visitor to deal with.
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        visit(std::string_view(text.data() + start, end - start), ++number);
        start = end + 1;
    }
}

void readText(const std::string& text, const std::string& path, const VoxelColumns& c, Listed& listed)
{
    // The highest column index asked for. An absent column counts as 0, which cannot raise the
    // maximum. With x=0, y=1, z=2 and label=3 it is 3, so a row needs at least four fields.
    const int last = std::max({c.x, c.y, c.z, c.label.value_or(0), c.helix.value_or(0), c.strand.value_or(0),
                               c.nucleic.value_or(0)});
    // Declared outside the visitor so its storage is reused from line to line. The views point
    // into text and are valid for the current line's work.
    std::vector<std::string_view> fields;
    forEachLine(text, [&](std::string_view line, std::size_t lineNumber) {
        const std::size_t hash = line.find('#');
        if (hash != std::string_view::npos)
            line = line.substr(0, hash);
        fields.clear();
        for (std::size_t i = 0; i < line.size();) {
            while (i < line.size() && blank(line[i]))
                ++i;
            std::size_t j = i;
            while (j < line.size() && !blank(line[j]) && line[j] != ',')
                ++j;
            if (j > i)
                fields.push_back(line.substr(i, j - i));
            // Steps over one comma after the field. Without this the scan would stand still at a
            // comma, since a field ends there and blanks do not include it. "1, 2,3" gives three
            // fields.
            i = j + (j < line.size() && line[j] == ',' ? 1 : 0);
        }
        if (fields.empty())
            return;
        if (static_cast<int>(fields.size()) <= last) {
            // A first line of column names is a header, not a voxel.
            double ignored = 0.0;
            if (listed.at[0].empty() && !number(fields[static_cast<std::size_t>(c.x)], ignored))
                return;
            throw Failure::line(lineWhere(path, lineNumber) + "it has " + std::to_string(fields.size())
                                + " columns, and column " + std::to_string(last + 1) + " is asked for");
        }
        // The three coordinates are collected here first, so a header found at y or z leaves
        // nothing behind in the position columns.
        double p[3];
        const int axes[3] = {c.x, c.y, c.z};
        bool header = false;
        for (int a = 0; a < 3; ++a) {
            const std::string_view f = fields[static_cast<std::size_t>(axes[a])];
            if (!number(f, p[a]) || !(std::abs(p[a]) < kFarthestPosition)) {
                // A field that is no number makes the line a header as long as no voxel has been
                // stored, so several heading lines may come first. A number that is merely too
                // large is an error even on the first line.
                if (listed.at[0].empty() && !number(f, p[a])) {
                    header = true;
                    break;
                }
                throw Failure::line(lineWhere(path, lineNumber) + "the position " + std::string(f)
                                    + " is no number below 1000000");
            }
        }
        if (header)
            return;
        for (int a = 0; a < 3; ++a)
            listed.at[a].push_back(p[a]);
        if (c.label)
            listed.label.push_back(labelOf(fields[static_cast<std::size_t>(*c.label)], listed, path, lineNumber));
        // Appends one value for the line, or nothing at all when the column was not asked for,
        // which keeps a filled column as long as the position columns.
        const auto probability = [&](const std::optional<int>& column, std::vector<float>& into) {
            if (!column)
                return;
            double v = 0.0;
            const std::string_view f = fields[static_cast<std::size_t>(*column)];
            if (!number(f, v))
                throw Failure::line(lineWhere(path, lineNumber) + "the probability " + std::string(f)
                                    + " is no number");
            into.push_back(static_cast<float>(v));
        };
        probability(c.helix, listed.helix);
        probability(c.strand, listed.strand);
        probability(c.nucleic, listed.nucleic);
    });
}

// Pseudo-atom rows of a PDB file: the position in columns 31-54, the label
// the residue name (columns 18-20) or, with a probability column asked for,
// the temperature factor (columns 61-66) that probability.
void readPdb(const std::string& text, const std::string& path, const VoxelColumns& c, Listed& listed)
{
    forEachLine(text, [&](std::string_view line, std::size_t lineNumber) {
        if (line.compare(0, 4, "ATOM") != 0 && line.compare(0, 6, "HETATM") != 0)
            return;
        // This length also covers the residue name at columns 18-20, so the substr calls below
        // start inside the line. The temperature factor lies further on and has its own length
        // test.
        if (line.size() < 54)
            throw Failure::line(lineWhere(path, lineNumber) + "the atom row is cut short before its position");
        // Fixed-width fields are padded with blanks, which std::from_chars does not skip. The
        // carriage return can fall inside the last field of a short row.
        const auto trimmed = [](std::string_view f) {
            while (!f.empty() && f.front() == ' ')
                f.remove_prefix(1);
            while (!f.empty() && (f.back() == ' ' || f.back() == '\r'))
                f.remove_suffix(1);
            return f;
        };
        for (int a = 0; a < 3; ++a) {
            double v = 0.0;
            // Three fields of eight characters: offsets 30, 38 and 46, which are columns 31-38,
            // 39-46 and 47-54.
            const std::string_view f = trimmed(line.substr(30 + 8 * static_cast<std::size_t>(a), 8));
            if (!number(f, v) || !(std::abs(v) < kFarthestPosition))
                throw Failure::line(lineWhere(path, lineNumber) + "the position " + std::string(f)
                                    + " is no number below 1000000");
            listed.at[a].push_back(v);
        }
        // The label is read whether or not a label column is set, because the class below depends
        // on it.
        listed.label.push_back(labelOf(trimmed(line.substr(17, 3)), listed, path, lineNumber));
        // The column numbers mean nothing in this format; their presence alone asks for
        // probabilities. One of them is enough to fill all three columns.
        if (c.helix || c.strand || c.nucleic) {
            double v = 0.0;
            // A row that ends before column 66 gives an empty field, which number() refuses, so
            // the row is reported instead of counting as probability 0.
            const std::string_view f = line.size() >= 66 ? trimmed(line.substr(60, 6)) : std::string_view();
            if (!number(f, v))
                throw Failure::line(lineWhere(path, lineNumber) + "the temperature factor " + std::string(f)
                                    + " is no probability");
            // The probability is the atom's own class's.
            const int label = listed.label.back();
            // A helix atom with temperature factor 0.83 adds 0.83 to helix and 0 to the other two.
            // A coil atom adds 0 to all three, so its value is not kept.
            listed.helix.push_back(label == kHelixLabel ? static_cast<float>(v) : 0.0f);
            listed.strand.push_back(label == kStrandLabel ? static_cast<float>(v) : 0.0f);
            listed.nucleic.push_back(label == kNucleicLabel ? static_cast<float>(v) : 0.0f);
        }
    });
}

// One axis of the grid: the least position and the step.
struct Axis1 {
    double least = 0.0;
    double step = 0.0; // 0: every position alike
    int count = 1;
};

// Finds the smallest gap between distinct positions, takes it as the step, and checks every
// distinct position against it. Positions 0, 1.5 and 4.5 have gaps 1.5 and 3, so the step is 1.5,
// they sit at 0, 1 and 3, and the count is 4: the hole at 2 is allowed. The list must not be
// empty, since its least element is dereferenced.
Axis1 axisOf(const std::vector<double>& at, const std::string& path, const char* name)
{
    Axis1 axis;
    axis.least = *std::min_element(at.begin(), at.end());
    // The distinct positions, to a ten-thousandth of an angstrom.
    // Neighbouring lines mostly share a position on an axis: the last one
    // seen is passed over without a look-up.
    std::unordered_set<std::int64_t> seen;
    std::vector<double> distinct;
    std::int64_t last = 0;
    // Tells "nothing seen yet" from a first key that really is 0.
    bool any = false;
    for (const double v : at) {
        // Positions 10.00001 and 10.00004 share the key 100000 and count as one. The readers keep
        // positions below 1e6, so the key stays below about 1e10 and fits easily.
        const std::int64_t key = std::llround(v * 1e4);
        if (any && key == last)
            continue;
        any = true;
        last = key;
        if (seen.insert(key).second)
            distinct.push_back(v);
    }
    std::sort(distinct.begin(), distinct.end());
    // A single position gives no step. It stays 0 with a count of 1, and readVoxelList fills it in
    // from another axis.
    if (distinct.size() < 2)
        return axis;
    double step = 0.0;
    for (std::size_t i = 1; i < distinct.size(); ++i) {
        const double gap = distinct[i] - distinct[i - 1];
        if (gap > 0.0 && (step == 0.0 || gap < step))
            step = gap;
    }
    // A hundredth of a step, so 0.015 for a step of 1.5, leaves room for positions that were
    // rounded when written.
    const double tolerance = 0.01 * step;
    for (const double v : distinct) {
        const double k = std::round((v - axis.least) / step);
        // Tested while k is still a double, because a tiny step over a wide span can give a k too
        // large for the int cast below. A k of MAXLEN - 1 passes here but makes the count MAXLEN,
        // which readVoxelList refuses.
        if (!(k < MRC::MAXLEN)) {
            std::ostringstream why;
            why << "Error: " << path << ": its grid holds more than " << MRC::MAXLEN - 1 << " voxels along " << name
                << " (steps of " << step << " from " << axis.least << " to " << distinct.back() << ")";
            throw Failure::line(why.str());
        }
        if (std::abs(v - (axis.least + k * step)) > tolerance) {
            std::ostringstream why;
            why << "Error: " << path << ": the voxels lie on no regular grid: " << name << " = " << v
                << " is not a whole number of steps of " << step << " (the smallest) from " << axis.least;
            throw Failure::line(why.str());
        }
        axis.count = std::max(axis.count, static_cast<int>(k) + 1);
    }
    axis.step = step;
    return axis;
}

// Cells that no entry names stay 0, and when two entries share a cell the later one wins. The
// value column must be at least as long as cell.
MRC mapOf(const Axis1 axes[3], const std::vector<std::size_t>& cell, const std::vector<float>& value)
{
    // The cast comes first so that the whole product is computed in std::size_t rather than int.
    std::vector<float> values(static_cast<std::size_t>(axes[0].count) * axes[1].count * axes[2].count, 0.0f);
    for (std::size_t v = 0; v < cell.size(); ++v)
        values[cell[v]] = value[v];
    MRC map;
    SilentSink quiet;
    map.assign(axes[0].count, axes[1].count, axes[2].count, values.data(),
               Coordinate(axes[0].step, axes[1].step, axes[2].step),
               Coordinate(axes[0].least, axes[1].least, axes[2].least), quiet);
    return map;
}

// Ignores the case of text but not of suffix, which must be given in lower case. The length test
// comes first because the subtraction would otherwise wrap around.
bool endsWith(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size()
           && lower(std::string_view(text).substr(text.size() - suffix.size())) == suffix;
}

} // namespace

VoxelColumns VoxelColumns::parse(const std::string& text)
{
    VoxelColumns c;
    // Drops the default label column, so that a list has labels from a column only if the option
    // names one.
    c.label.reset();
    bool x = false, y = false, z = false, label = false;
    std::size_t start = 0;
    // The test is <= so that an empty text, or the empty piece after a trailing comma, still goes
    // through the loop once and is refused. After the last pair start is size + 1, which ends it.
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string pair = text.substr(start, comma - start);
        start = comma + 1;
        const std::size_t eq = pair.find('=');
        const std::string name = eq == std::string::npos ? pair : pair.substr(0, eq);
        const std::string value = eq == std::string::npos ? "" : pair.substr(eq + 1);
        const auto refuse = [&text](const std::string& why) {
            return usage("sseval: the option --voxel-columns takes columns such as x=1,y=2,z=3,label=4,helix=5 ("
                         + why + "), not " + text);
        };
        // Counts as an answer about labels, so the final check accepts it, but leaves the column
        // unset.
        if (name == "label" && value == "none") {
            label = true;
            continue;
        }
        // At most four digits keeps std::stoi within range (9999 at most), and the earlier tests
        // keep it from being called on empty or non-numeric text, where it would throw its own
        // exception.
        if (value.empty() || value.size() > 4 || value.find_first_not_of("0123456789") != std::string::npos
            || std::stoi(value) < 1)
            throw refuse("each column a number from 1");
        const int column = std::stoi(value) - 1;
        if (name == "x")
            c.x = column, x = true;
        else if (name == "y")
            c.y = column, y = true;
        else if (name == "z")
            c.z = column, z = true;
        else if (name == "label")
            c.label = column, label = true;
        else if (name == "helix")
            c.helix = column;
        else if (name == "strand")
            c.strand = column;
        else if (name == "nucleic")
            c.nucleic = column;
        else
            throw refuse("x, y, z, label, helix, strand or nucleic, not " + name);
    }
    if (!x || !y || !z)
        throw usage("sseval: the option --voxel-columns needs the x, y and z columns, not " + text);
    if (!label && !c.helix && !c.strand && !c.nucleic)
        throw usage("sseval: the option --voxel-columns needs a label column or a probability column, not " + text);
    return c;
}

VoxelMaps readVoxelList(const std::string& path, const VoxelColumns& columns, std::size_t mostVoxels)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Failure::line("Error: cannot open the voxel list " + path).unopened(path);
    std::string text;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size > 0) {
        text.resize(static_cast<std::size_t>(size));
        in.read(text.data(), size);
        // Cut to the bytes really read, so a short read leaves no zero bytes at the end to be
        // parsed as a line.
        text.resize(static_cast<std::size_t>(in.gcount()));
    }
    Listed listed;
    const bool pdb = endsWith(path, ".pdb") || endsWith(path, ".ent") || text.compare(0, 6, "HEADER") == 0
                     || text.compare(0, 4, "ATOM") == 0 || text.compare(0, 6, "HETATM") == 0;
    if (pdb)
        readPdb(text, path, columns, listed);
    else
        readText(text, path, columns, listed);
    // Frees the file's text before the grids are allocated, to keep the peak memory down. Nothing
    // in listed points into it.
    text.clear();
    text.shrink_to_fit();
    const std::size_t n = listed.at[0].size();
    // Has to come before axisOf, which needs at least one position.
    if (n == 0)
        throw Failure::line("Error: " + path + ": no voxel in it");
    // Names are turned into this program's own class numbers, while numbers are kept as given, so
    // a mixture could put two meanings on one value.
    if (listed.namedLabels && listed.numberedLabels)
        throw Failure::line("Error: " + path + ": its labels are names and numbers both: give one or the other");

    Axis1 axes[3] = {axisOf(listed.at[0], path, "x"), axisOf(listed.at[1], path, "y"),
                     axisOf(listed.at[2], path, "z")};
    // The first axis with a step lends it to axes where all positions are alike. A flat list with
    // steps 1.5, 1.5 and 0 gets 1.5 along z; a single voxel, with no step at all, gets 1.
    double known = 0.0;
    for (const Axis1& a : axes)
        if (a.step > 0.0 && known == 0.0)
            known = a.step;
    std::size_t total = 1;
    for (Axis1& a : axes) {
        if (a.step == 0.0)
            a.step = known > 0.0 ? known : 1.0;
        if (a.count > MRC::MAXLEN - 1)
            throw Failure::line("Error: " + path + ": its grid holds " + std::to_string(a.count)
                                + " voxels along an axis, more than " + std::to_string(MRC::MAXLEN - 1));
        total *= static_cast<std::size_t>(a.count);
    }
    // Checked before any grid is allocated, since a few far-apart positions with a small step can
    // describe a huge one.
    if (total > mostVoxels)
        throw Failure::line("Error: " + path + ": its grid holds " + std::to_string(total) + " voxels, more than "
                            + std::to_string(mostVoxels));
    std::vector<std::size_t> cell(n);
    for (std::size_t v = 0; v < n; ++v) {
        std::size_t k[3];
        // Rounding absorbs the tolerance axisOf allowed, and the clamp keeps each index inside 0
        // to count - 1, so the write in mapOf stays within the grid.
        for (int a = 0; a < 3; ++a)
            k[a] = static_cast<std::size_t>(std::min(
                static_cast<double>(axes[a].count - 1),
                std::max(0.0, std::round((listed.at[a][v] - axes[a].least) / axes[a].step))));
        // x runs fastest, then y, then z. With 10 voxels along x and y, indices (2, 3, 1) give 2 +
        // 10 * (3 + 10 * 1) = 132.
        cell[v] = k[0] + static_cast<std::size_t>(axes[0].count) * (k[1] + static_cast<std::size_t>(axes[1].count) * k[2]);
    }
    VoxelMaps maps;
    maps.voxels = n;
    maps.hasLabels = !listed.label.empty();
    maps.namedLabels = listed.namedLabels;
    if (maps.hasLabels) {
        // Class numbers lie between 0 and 255, which a float holds exactly.
        std::vector<float> labels(listed.label.begin(), listed.label.end());
        maps.labels = mapOf(axes, cell, labels);
    }
    if (!listed.helix.empty())
        maps.helix = mapOf(axes, cell, listed.helix);
    if (!listed.strand.empty())
        maps.strand = mapOf(axes, cell, listed.strand);
    if (!listed.nucleic.empty())
        maps.nucleic = mapOf(axes, cell, listed.nucleic);
    return maps;
}

} // namespace sseval
