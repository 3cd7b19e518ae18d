// Pooling a benchmark set's results: each entry's status and result read
// back from its folder, one row per entry (summary.csv), every entry's
// element table joined (elements.csv), the rates pooled per class over the
// entries - micro (from the summed counts) and macro (mean and standard
// deviation of the entries' own rates) - in summary.json and pooled.csv,
// and an HTML page of tables and plots (index.html); with --compare, the
// paired comparison of two sides (compare.csv).
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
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
    std::string structure; // the true structure it scored (sseval's first argument), as its command names it
    // Its ceiling's summary and map figures (ceiling.json, with --ceiling),
    // as result holds the entry's own; null without one.
    nlohmann::json ceiling;
    // Where its folder lies from the pooled page ('/' between the parts),
    // when not at its name: an entry of another result folder.
    std::string folder;
    // Its name in its own result folder, when two folders are compared: the
    // entries of the same name (and the same other metadata) are a pair.
    std::string pairName;
};

// A band of a numeric metadata column: lo <= value < hi (the last band
// of a list also takes hi), named "lo-hi" as it was given.
struct MetadataBand {
    std::string name;
    double lo = 0.0, hi = 0.0;
};

// How the entries are pooled: within groups of metadata values, with a
// bootstrap interval over the entries.
struct PoolSettings {
    std::vector<std::string> groupBy; // metadata columns (--group-by)
    std::string bandColumn = "resolution";
    std::vector<MetadataBand> bands;  // of bandColumn (--bands), none: its values as they are
    int draws = 2000;                 // bootstrap draws (--bootstrap); 0 for no interval
    // A paired comparison (--compare COLUMN=A,B): the entries of value A and
    // of value B of the column, paired by their structure and their other
    // metadata. Empty column: none.
    std::string compareColumn, compareA, compareB;
    std::uint64_t seed = 1;           // of the draws (--seed)
    static constexpr double kLevel = 0.95;
    bool pdf = false; // each figure printed to PDF too, by Chromium (--pdf)

    // "0-5,5-8,8-12": throws a usage-like Failure for anything else.
    static std::vector<MetadataBand> parseBands(const std::string& text);
};

// A rate pooled over the entries that define it.
struct PooledRate {
    std::string group; // elements, residues, map voxels, map residues, map segments
    std::string kind;  // helix, strand, or all
    std::string rate;  // the JSON key of the entries' own rate
    std::optional<double> micro;
    std::optional<double> mean, sd; // sd over two entries or more (n - 1)
    int entries = 0;                // entries with the rate defined
    // The 95 % percentile bootstrap interval of micro and of the mean, the
    // entries that scored the rate resampled with replacement.
    std::optional<double> microLow, microHigh, meanLow, meanHigh;
    // The group's metadata values (--group-by), none when not grouped.
    std::vector<std::pair<std::string, std::string>> groupValues;
    // The same rate of the entries' ceilings (--ceiling): what a perfect
    // detector gets under the same options, pooled over the same entries.
    std::optional<double> ceilingMicro, ceilingMean;
    bool hasCeiling = false;
};

// One rate compared between the two sides over the pairs that define it on
// both: per pair the difference B - A of the entries' own rates, their mean
// with a paired bootstrap interval, and the two-sided sign test.
struct RateComparison {
    std::string group, kind, rate;
    int pairs = 0;
    std::optional<double> meanDifference, low, high;
    int better = 0, worse = 0, ties = 0; // B above A, below, equal
    std::optional<double> signTestP;
};

struct PairedComparison {
    struct Pair {
        std::string key; // the structure and the other metadata
        const PooledEntry* a = nullptr;
        const PooledEntry* b = nullptr;
    };
    std::vector<Pair> pairs;
    std::vector<std::string> unpaired; // entries of A or B with no partner, by name
    std::vector<RateComparison> rates;
};

// The comparison settings ask for (empty without --compare).
PairedComparison compareEntries(const std::vector<PooledEntry>& entries, const PoolSettings& settings);
// Per pair and rate: the key, both entries, their rates and the difference;
// then a row per rate of the mean difference, its interval and the p-value.
std::string compareCsv(const PairedComparison& comparison, const PoolSettings& settings);

// The entry names under outdir: the lines of outdir/entries.txt, or else
// every folder holding a status.json, sorted.
std::vector<std::string> pooledEntryNames(const std::string& outdir);

// Reads each named entry's folder. Throws a Failure for a result.json or
// status.json that is not JSON.
std::vector<PooledEntry> readPooledEntries(const std::string& outdir, const std::vector<std::string>& names);

std::vector<PooledRate> poolRates(const std::vector<PooledEntry>& entries, const PoolSettings& settings = PoolSettings());

// The entries a grouping leaves out (a group column empty or absent, a
// value in no band), by name.
std::vector<std::string> entriesLeftOutOfGroups(const std::vector<PooledEntry>& entries, const PoolSettings& settings);

// One row per entry: name, state, status, message, then every summary
// figure and map figure (curves left out) under its JSON path joined by
// '.', the map figures' prefixed "map.". Empty where undefined. Nothing
// that changes from run to run (times, paths) is in it, so two runs of one
// set give the same table.
std::string summaryCsv(const std::vector<PooledEntry>& entries);
// Every done entry's element table, its name in a first column "entry".
std::string joinedElementTables(const std::vector<PooledEntry>& entries);
// The group columns (with --group-by), then group, kind, rate, micro,
// macro_mean, macro_sd, entries, and the intervals' micro_low, micro_high,
// macro_low, macro_high (with a bootstrap).
std::string pooledCsv(const std::vector<PooledRate>& rates, const PoolSettings& settings = PoolSettings());
std::string summaryJson(const std::vector<PooledEntry>& entries, const std::vector<PooledRate>& rates,
                        const PoolSettings& settings = PoolSettings(), const PairedComparison* comparison = nullptr);
// The self-contained index page: the pooled rates, the entries (each linked
// to its folder's report), and the SVG plots of figures/ (poolFigures),
// those without data said to have none.
std::string poolIndexHtml(const std::vector<PooledEntry>& entries, const std::vector<PooledRate>& rates,
                          const PoolSettings& settings = PoolSettings(), const PairedComparison* comparison = nullptr);

// The figures of the pooled page as files of their own (name, SVG text):
// the rates' bars per group and class with their intervals, the lateral and
// longitudinal errors and the angles per group, the precision-recall per
// group (each entry's curve interpolated on recall, then averaged), and
// with a comparison the scatter of B's residue F1 against A's. A plot
// without data is left out.
std::vector<std::pair<std::string, std::string>> poolFigures(const std::vector<PooledEntry>& entries,
                                                             const std::vector<PooledRate>& rates,
                                                             const PoolSettings& settings,
                                                             const PairedComparison* comparison);

// Reads the entries and writes summary.csv, elements.csv, pooled.csv,
// summary.json and index.html into outdir, each whole or not at all. Throws
// a Failure naming a file it cannot write. Returns the entries as read.
std::vector<PooledEntry> writePool(const std::string& outdir, const std::vector<std::string>& names,
                                   const PoolSettings& settings = PoolSettings());

// The metadata column that tells the two result folders of a comparison
// apart, and the names it gives them: each folder's own name, or, where the
// two are alike, the folders as given. Throws a usage Failure (status 2)
// for one folder given twice.
constexpr const char* kFolderColumn = "folder";
std::pair<std::string, std::string> folderLabels(const std::string& folderA, const std::string& folderB);

// Two result folders compared, A against B, into outdir (made when
// missing): the entries of both, each named LABEL/NAME and given the
// metadata column "folder", pooled per folder (and within the settings'
// groups) and paired by their name and other metadata, as --compare pairs
// them; the same files as writePool, compare.csv among them. Throws a
// Failure for a folder that is not there or holds a column "folder", and
// for an outdir that is either folder.
std::vector<PooledEntry> writeFolderComparison(const std::string& outdir, const std::string& folderA,
                                               const std::string& folderB, PoolSettings settings = PoolSettings());

} // namespace sseval
