// A benchmark set's manifest: a CSV or TSV table with a header, one row per
// entry - its name, true structure, detected helices and sticks (each as the
// sseval argument, a path without extension, relative to the manifest's
// folder), then optional columns, one per sseval option, that apply to that
// row only. Read whole and checked before any entry runs.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace sseval {

struct ManifestEntry {
    std::string name;      // the entry's folder under the batch's output folder
    std::string structure; // the sseval arguments, paths resolved against the manifest's folder
    std::string helices;   // "Empty" when the cell is empty or says Empty
    std::string sticks;
    // The row's own options as sseval takes them ("--level=0.3", "--split"),
    // in the manifest's column order.
    std::vector<std::string> options;
    // The row's metadata: every column that is neither an input nor an
    // option (detector, resolution, style, ...), in the manifest's order.
    std::vector<std::pair<std::string, std::string>> metadata;
    int line = 0; // where the row stands in the manifest (1 = the header)
};

struct Manifest {
    std::string path;
    std::vector<ManifestEntry> entries;
};

// The option columns a manifest may carry (the option table's, named by
// their keywords): the column name and the option it sets. Flag columns take
// yes/no, true/false or 1/0; an empty cell leaves the option out.
struct ManifestColumn {
    std::string column;
    std::string option;
    bool flag;
    bool path; // a path relative to the manifest's folder
};
const std::vector<ManifestColumn>& manifestOptionColumns();

// Reads and checks a manifest: a header naming name, structure, helices and
// sticks (in any order), option columns and metadata columns (any other
// name, unless it differs from an option's or an input's by one letter: a
// misspelt option is refused, not kept as metadata); every row as many cells as
// the header; names of letters, digits, '.', '_' and '-', not "." or "..",
// unique, and none a file the batch writes beside the entries. Comma-
// separated with double-quoted cells, or tab-separated when the file name
// ends in .tsv or the header holds a tab. Empty lines and lines starting
// with '#' are skipped. Throws a Failure (status 1) naming the file and line.
Manifest readManifest(const std::string& path);

// The same from a manifest's text, paths resolved against folder.
Manifest parseManifest(const std::string& text, const std::string& path, const std::string& folder, bool tabs);

// Whether a name can be an entry's: letters, digits, '.', '_' and '-', not
// "." or "..", at most 200 characters.
bool isEntryName(const std::string& name);

// The names a batch writes beside the entry folders, which no entry may take.
const std::vector<std::string>& reservedEntryNames();

} // namespace sseval
