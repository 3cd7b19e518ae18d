/*
 * Turns a CSV or TSV table into a list of checked entries. readManifest loads the file and settles
 * its folder and separator; parseManifest then sorts the header's columns into inputs, sseval
 * options and metadata, and builds one entry per row. The record readers share a text position and
 * a line counter, passed by reference, which is how messages can name the right line. The first
 * fault throws a Failure, so a caller never sees half a manifest.
 */
#include "batch/Manifest.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>

#include "common/OutputFile.h"
#include "sseval/Failure.h"
#include "sseval/Options.h"

namespace sseval {

// Built on the first call and unchanged afterwards, so parseManifest may keep pointers to its
// elements.
const std::vector<ManifestColumn>& manifestOptionColumns()
{
    static const std::vector<ManifestColumn> columns = [] {
        std::vector<ManifestColumn> listed;
        for (const Option& option : optionTable())
            if (option.manifestColumn)
                listed.push_back({option.keyword, option.name, option.kind == OptionKind::Flag,
                                  option.kind == OptionKind::Path});
        return listed;
    }();
    return columns;
}

// The name becomes a folder inside the output folder. Leaving out the slash and refusing "." and
// ".." keeps it one level below.
bool isEntryName(const std::string& name)
{
    if (name.empty() || name == "." || name == ".." || name.size() > 200)
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_'
               || c == '-';
    });
}

// Used in two ways: parseManifest refuses these as entry names, and runManifest makes sure that
// the manifest itself is not one of them.
const std::vector<std::string>& reservedEntryNames()
{
    static const std::vector<std::string> names = {"summary.csv", "elements.csv", "summary.json",
                                                   "pooled.csv",  "index.html",   "entries.txt",
                                                   "compare.csv", "dssp-cache"};
    return names;
}

namespace {

Failure manifestFault(const std::string& path, int line, const std::string& why)
{
    return Failure::line("Error: " + path + ":" + std::to_string(line) + ": " + why);
}

// One record of a CSV text from pos on: its cells, double quotes taken away
// (a doubled quote inside quotes is one quote). Moves pos past the record's
// line end; line counts the line ends crossed.
std::vector<std::string> csvRecord(const std::string& text, std::size_t& pos, int& line, const std::string& path)
{
    // Starts with one cell, so a record never comes back empty. The reader in parseManifest uses
    // an empty list to mean the end of the table.
    std::vector<std::string> cells(1);
    bool quoted = false;
    // Kept because line moves on inside a quoted cell; an unclosed quote is reported where its
    // record began.
    const int first = line;
    while (pos < text.size()) {
        const char c = text[pos++];
        if (quoted) {
            if (c == '"') {
                // The cell "a ""b""" with its outer quotes reads as a "b".
                if (pos < text.size() && text[pos] == '"') {
                    cells.back() += '"';
                    ++pos;
                } else {
                    quoted = false;
                }
            } else {
                // A line end inside quotes belongs to the cell, but still counts as a line of the
                // file.
                if (c == '\n')
                    ++line;
                cells.back() += c;
            }
        } else if (c == '"' && cells.back().empty()) {
            // A quote opens only at the start of a cell, so the one in 5" stays as text.
            quoted = true;
        } else if (c == ',') {
            cells.emplace_back();
        } else if (c == '\n') {
            ++line;
            return cells;
        } else if (c != '\r') {
            // A carriage return outside quotes is dropped, so Windows line ends leave nothing in
            // the last cell.
            cells.back() += c;
        }
    }
    if (quoted)
        throw manifestFault(path, first, "a quoted cell is not closed");
    ++line;
    return cells;
}

// Quotes have no meaning here. That is also why parseManifest skips comment lines with it in CSV
// texts: a quote in a comment cannot open a cell.
std::vector<std::string> tsvRecord(const std::string& text, std::size_t& pos, int& line)
{
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos)
        end = text.size();
    std::string record = text.substr(pos, end - pos);
    if (!record.empty() && record.back() == '\r')
        record.pop_back();
    // May land one past the end of the text after a last line without a line end; the reader tests
    // for pos at or beyond the size.
    pos = end + 1;
    ++line;
    std::vector<std::string> cells;
    std::size_t start = 0;
    // One more cell than tabs, so empty cells at either end or in the middle are kept.
    for (;;) {
        const std::size_t tab = record.find('\t', start);
        cells.push_back(record.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
            return cells;
        start = tab + 1;
    }
}

std::string trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool blankRecord(const std::vector<std::string>& cells)
{
    return std::all_of(cells.begin(), cells.end(), [](const std::string& c) { return trimmed(c).empty(); });
}

// Relative paths count from the manifest's folder, not the working directory. An empty cell
// becomes the marker for an empty input, so a caller that needs a real file must test for that
// first.
std::string resolved(const std::string& folder, const std::string& path)
{
    if (path.empty() || isEmptyInput(path))
        return kEmptyInput;
    if (folder.empty() || path.front() == '/')
        return path;
    return folder + "/" + path;
}

// A flag cell: true for yes/true/1, false for no/false/0 or empty; else
// not a flag value.
int flagValue(std::string cell)
{
    // The parameter is unsigned char because tolower is undefined for negative values, which a
    // plain char may hold.
    std::transform(cell.begin(), cell.end(), cell.begin(), [](unsigned char c) { return std::tolower(c); });
    if (cell == "yes" || cell == "true" || cell == "1")
        return 1;
    if (cell.empty() || cell == "no" || cell == "false" || cell == "0")
        return 0;
    return -1;
}

} // namespace

namespace {

// Whether two names of five letters or more differ by one letter: one
// changed, added or left out, or two neighbours swapped.
bool oneEditApart(const std::string& a, const std::string& b)
{
    // Short names differ by one letter too easily: "names" beside "name" is let through as
    // metadata.
    if (a == b || std::min(a.size(), b.size()) < 5)
        return false;
    if (a.size() == b.size()) {
        // Names of equal length: "stikcs" and "sticks" differ at places 3 and 4 with the letters
        // crossed, which is a swap.
        std::vector<std::size_t> differ;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (a[i] != b[i])
                differ.push_back(i);
        // One letter changed, or two neighbours swapped.
        return differ.size() == 1
               || (differ.size() == 2 && differ[1] == differ[0] + 1 && a[differ[0]] == b[differ[1]]
                   && a[differ[1]] == b[differ[0]]);
    }
    const std::string& longer = a.size() > b.size() ? a : b;
    const std::string& shorter = a.size() > b.size() ? b : a;
    if (longer.size() != shorter.size() + 1)
        return false;
    // Finds the first difference, drops one letter of the longer name there and compares the rest.
    // For "helces" and "helices" i stops at 3 and both rests are "ces".
    std::size_t i = 0;
    while (i < shorter.size() && shorter[i] == longer[i])
        ++i;
    return shorter.compare(i, std::string::npos, longer, i + 1, std::string::npos) == 0;
}

} // namespace

Manifest parseManifest(const std::string& text, const std::string& path, const std::string& folder, bool tabs)
{
    if (text.find('\0') != std::string::npos)
        throw Failure::line("Error: " + path + " is not a text table");
    // A UTF-8 byte-order mark is not part of the first cell, quoted or not.
    std::size_t pos = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    int line = 1;
    // Gives the next record that is neither blank nor a comment and sets at to its first line; an
    // empty list means the text is used up. A comment needs its # in the very first column.
    const auto next = [&](int& at) {
        for (;;) {
            if (pos >= text.size())
                return std::vector<std::string>();
            at = line;
            if (text[pos] == '#') {
                tsvRecord(text, pos, line);
                continue;
            }
            std::vector<std::string> cells = tabs ? tsvRecord(text, pos, line) : csvRecord(text, pos, line, path);
            if (!blankRecord(cells))
                return cells;
        }
    };
    int headerLine = 1;
    std::vector<std::string> header = next(headerLine);
    if (header.empty())
        throw Failure::line("Error: " + path + " has no header line (name, structure, helices, sticks)");
    // Starts again from the beginning of the text, since the header has already been consumed.
    // With tabs true this branch cannot be taken again.
    if (!tabs && header.size() == 1 && header[0].find('\t') != std::string::npos) {
        // A tab-separated table under another name.
        return parseManifest(text, path, folder, true);
    }
    // where maps each column's name to its index, and columnOption runs parallel to the header,
    // holding null for columns that are not options.
    std::map<std::string, std::size_t> where;
    std::vector<const ManifestColumn*> columnOption(header.size(), nullptr);
    std::vector<std::size_t> metadataColumns;
    for (std::size_t i = 0; i < header.size(); ++i) {
        const std::string name = trimmed(header[i]);
        if (where.count(name))
            throw manifestFault(path, headerLine, "the column " + name + " is named twice");
        where[name] = i;
        if (name == "name" || name == "structure" || name == "helices" || name == "sticks")
            continue;
        const auto& columns = manifestOptionColumns();
        const auto known = std::find_if(columns.begin(), columns.end(),
                                        [&name](const ManifestColumn& c) { return name == c.column; });
        if (known == columns.end()) {
            // Any other column is metadata, unless it looks like a misspelt
            // option or input.
            if (name.empty())
                throw manifestFault(path, headerLine, "a column has no name");
            // Without this a misspelt option would pass as metadata and its values would have no
            // effect on the run.
            for (const ManifestColumn& c : columns)
                if (oneEditApart(name, c.column))
                    throw manifestFault(path, headerLine, "unknown column \"" + name + "\" (did you mean " + c.column
                                                              + "? other columns are kept as metadata)");
            for (const char* input : {"name", "structure", "helices", "sticks"})
                if (oneEditApart(name, input))
                    throw manifestFault(path, headerLine, "unknown column \"" + name + "\" (did you mean " + input
                                                              + "? other columns are kept as metadata)");
            metadataColumns.push_back(i);
            continue;
        }
        columnOption[i] = &*known;
    }
    for (const char* required : {"name", "structure", "helices", "sticks"})
        if (!where.count(required))
            throw manifestFault(path, headerLine, std::string("no column ") + required
                                                      + " (the header must name name, structure, helices and sticks)");

    Manifest manifest;
    manifest.path = path;
    // Maps each name to its line, so a repeat can point to the first use. Two entries of one name
    // would share a folder.
    std::map<std::string, int> seen;
    for (;;) {
        int at = 0;
        const std::vector<std::string> cells = next(at);
        if (cells.empty())
            break;
        // Must come before the cells are read, as the indices below come from the header.
        if (cells.size() != header.size())
            throw manifestFault(path, at, "the row has " + std::to_string(cells.size()) + " cells, the header "
                                              + std::to_string(header.size()));
        ManifestEntry entry;
        entry.line = at;
        entry.name = trimmed(cells[where["name"]]);
        if (!isEntryName(entry.name))
            throw manifestFault(path, at, "the name \"" + entry.name
                                              + "\" is not a folder name (letters, digits, '.', '_' and '-')");
        const auto& reserved = reservedEntryNames();
        if (std::find(reserved.begin(), reserved.end(), entry.name) != reserved.end())
            throw manifestFault(path, at, "the name " + entry.name + " is a file the batch writes");
        if (seen.count(entry.name))
            throw manifestFault(path, at, "the name " + entry.name + " is already taken on line "
                                              + std::to_string(seen[entry.name]));
        seen[entry.name] = at;
        entry.structure = trimmed(cells[where["structure"]]);
        // Tested before resolved(), which would turn an empty cell into the empty-input marker.
        // Helices and sticks may be empty; the structure may not.
        if (entry.structure.empty() || isEmptyInput(entry.structure))
            throw manifestFault(path, at, "the entry " + entry.name + " has no structure");
        entry.structure = resolved(folder, entry.structure);
        entry.helices = resolved(folder, trimmed(cells[where["helices"]]));
        entry.sticks = resolved(folder, trimmed(cells[where["sticks"]]));
        // Kept in the header's order, with empty cells as empty values, so each entry has the same
        // metadata columns.
        for (const std::size_t i : metadataColumns)
            entry.metadata.emplace_back(trimmed(header[i]), trimmed(cells[i]));
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const ManifestColumn* column = columnOption[i];
            if (column == nullptr)
                continue;
            const std::string cell = trimmed(cells[i]);
            // Yes adds the option's bare name; no and an empty cell both add nothing.
            if (column->flag) {
                const int value = flagValue(cell);
                if (value < 0)
                    throw manifestFault(path, at, std::string("the column ") + column->column
                                                      + " takes yes or no, not " + cell);
                if (value == 1)
                    entry.options.push_back(column->option);
            } else if (!cell.empty()) {
                // Name and value form one string, so a value beginning with a dash cannot be
                // mistaken for another option.
                entry.options.push_back(std::string(column->option) + "="
                                        + (column->path ? resolved(folder, cell) : cell));
            }
        }
        manifest.entries.push_back(std::move(entry));
    }
    if (manifest.entries.empty())
        throw Failure::line("Error: " + path + " lists no entry");
    return manifest;
}

Manifest readManifest(const std::string& path)
{
    std::error_code ec;
    // Asked first to give a clearer message than the general one below.
    if (std::filesystem::is_directory(path, ec))
        throw Failure::line("Error: cannot read manifest " + path + ": Is a directory");
    const std::optional<std::string> text = readTextFile(path);
    if (!text)
        throw Failure::line("Error: cannot read manifest " + path);
    const std::filesystem::path p(path);
    // "runs/set.csv" gives "runs". A bare "set.csv" gives an empty folder, and its paths are then
    // used as written.
    const std::string folder = p.has_parent_path() ? p.parent_path().string() : "";
    const std::string extension = p.extension().string();
    // Other extensions are read as commas first; parseManifest changes to tabs if the header shows
    // them.
    return parseManifest(*text, path, folder, extension == ".tsv" || extension == ".TSV");
}

} // namespace sseval
