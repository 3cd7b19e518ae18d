// Pooling a benchmark set's results: each entry's status and result read
// back from its folder, one row per entry (summary.csv), every entry's
// element table joined (elements.csv), the rates pooled per class over the
// entries - micro (from the summed counts) and macro (mean and standard
// deviation of the entries' own rates) - in summary.json and pooled.csv,
// and an HTML page of tables and plots (index.html).
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sseval {

// One entry as its folder left it.
struct PooledEntry {
    std::string name;
    std::string state = "missing"; // done, failed, or missing (no status.json)
    int status = 0;
    std::string message;
    double seconds = 0.0;
    // For a done entry: {"summary": ..., "map_metrics": ..., "elements": [...]}
    // as its result.json holds them (map_metrics, its mapMetrics or, from an
    // earlier release, its map_metrics; null when not asked for).
    nlohmann::json result;
    std::string table; // its elements.csv
    bool html = false; // it has report.html
    // Its manifest row's metadata columns and values, in the manifest's order.
    std::vector<std::pair<std::string, std::string>> metadata;
};

// A rate pooled over the entries that define it.
struct PooledRate {
    std::string group; // elements, residues, map voxels, map residues, map segments
    std::string kind;  // helix, strand, or all
    std::string rate;  // the JSON key of the entries' own rate
    std::optional<double> micro;
    std::optional<double> mean, sd; // sd over two entries or more (n - 1)
    int entries = 0;                // entries with the rate defined
};

// The entry names under outdir: the lines of outdir/entries.txt, or else
// every folder holding a status.json, sorted.
std::vector<std::string> pooledEntryNames(const std::string& outdir);

// Reads each named entry's folder. Throws a Failure for a result.json or
// status.json that is not JSON.
std::vector<PooledEntry> readPooledEntries(const std::string& outdir, const std::vector<std::string>& names);

std::vector<PooledRate> poolRates(const std::vector<PooledEntry>& entries);

// One row per entry: name, state, status, message, then every summary
// figure and map figure (curves left out) under its JSON path joined by
// '.', the map figures' prefixed "map.". Empty where undefined. Nothing
// that changes from run to run (times, paths) is in it, so two runs of one
// set give the same table.
std::string summaryCsv(const std::vector<PooledEntry>& entries);
// Every done entry's element table, its name in a first column "entry".
std::string joinedElementTables(const std::vector<PooledEntry>& entries);
// group, kind, rate, micro, macro_mean, macro_sd, entries.
std::string pooledCsv(const std::vector<PooledRate>& rates);
std::string summaryJson(const std::vector<PooledEntry>& entries, const std::vector<PooledRate>& rates);
// The self-contained index page: the pooled rates, the entries (each linked
// to its folder's report), and SVG plots.
std::string poolIndexHtml(const std::vector<PooledEntry>& entries, const std::vector<PooledRate>& rates);

// Reads the entries and writes summary.csv, elements.csv, pooled.csv,
// summary.json and index.html into outdir, each whole or not at all. Throws
// a Failure naming a file it cannot write. Returns the entries as read.
std::vector<PooledEntry> writePool(const std::string& outdir, const std::vector<std::string>& names);

} // namespace sseval
