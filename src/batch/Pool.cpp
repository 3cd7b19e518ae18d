/*
 * Pools the results of a batch's entries into CSV tables, JSON, an HTML index and figures, and
 * compares two sides of them pair by pair. writePool and writeFolderComparison are the ways in:
 * both read the entry folders into PooledEntry records and hand them to writePooledFiles. One
 * table of rules, rateRules, drives poolRates, compareEntries and compareCsv, so a rate is looked
 * up in the same place by all three. Groups and pairs hold pointers into the entries vector, which
 * must stay unchanged until the last file is written.
 */
#include "batch/Pool.h"

#include "sseval/MapConvention.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <cstdlib>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "batch/BoundedRead.h"
#include "batch/Manifest.h"
#include "common/AtomicFile.h"
#include "common/CsvCell.h"
#include "common/OutputFile.h"
#include "sseval/Failure.h"

// POSIX leaves it to the program to declare environ. printFigures passes it to posix_spawn so that
// Chromium gets this process's environment.
extern char** environ;

namespace sseval {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// A CSV cell, quoted when it holds a comma, a quote or a line end.
std::string csvCell(const std::string& text)
{
    return csvTextCell(text);
}

// A JSON value as a CSV cell: numbers as JSON writes them (exactly), empty
// for null.
std::string valueCell(const json& value)
{
    // Null and strings are taken out first: dump would write null as a word and wrap a string in
    // JSON's own quotes and escapes, which are not those of CSV.
    if (value.is_null())
        return "";
    if (value.is_string())
        return csvCell(value.get<std::string>());
    return value.dump();
}

// Leaves of a JSON object under their paths joined by '.', arrays left out.
void flatten(const json& value, const std::string& prefix, std::vector<std::pair<std::string, json>>& leaves)
{
    // Recurses until it meets a value that is not an object: {"helix":{"elements":{"total":4}}}
    // gives the leaf helix.elements.total with the value 4. An empty object gives no leaf.
    if (value.is_object()) {
        for (const auto& item : value.items())
            flatten(item.value(), prefix.empty() ? item.key() : prefix + "." + item.key(), leaves);
    } else if (!value.is_array()) {
        leaves.emplace_back(prefix, value);
    }
}

// The figures an entry adds to summaryCsv, as pairs of path and value. An entry that is not done
// has none, so its cells stay empty. Map figures go under the prefix "map", which keeps their
// paths apart from equal paths of the summary.
std::vector<std::pair<std::string, json>> entryFigures(const PooledEntry& entry)
{
    std::vector<std::pair<std::string, json>> figures;
    if (entry.state != "done")
        return figures;
    flatten(entry.result.value("summary", json()), "", figures);
    const json maps = entry.result.value("map_metrics", json());
    if (maps.is_object())
        flatten(maps, "map", figures);
    return figures;
}

// A rate as counts pool it: numerator and denominator, each a sum of counts
// (keys of the object that holds the rate) times a factor.
struct Fraction {
    // The keys are string literals, so the pointers stay good for the whole run. The factor is
    // there for rates such as F1, which counts the true positives twice.
    std::vector<std::pair<const char*, double>> numerator, denominator;
};

// With 8 true positives, 2 false positives and 4 false negatives, sensitivity is 8/12 = 0.667,
// precision 8/10 = 0.8 and F1 16/(16 + 2 + 4) = 0.727. Numerator and denominator are plain sums of
// counts, so they can be added up over entries before the division.
const Fraction kSensitivity = {{{"truePositives", 1}}, {{"truePositives", 1}, {"falseNegatives", 1}}};
const Fraction kSpecificity = {{{"trueNegatives", 1}}, {{"trueNegatives", 1}, {"falsePositives", 1}}};
const Fraction kPrecision = {{{"truePositives", 1}}, {{"truePositives", 1}, {"falsePositives", 1}}};
const Fraction kF1 = {{{"truePositives", 2}}, {{"truePositives", 2}, {"falsePositives", 1}, {"falseNegatives", 1}}};

// A pooled rate: its group and class, its key in the object the entries'
// results hold it in (found by rateObject), and how its counts pool.
struct RateRule {
    const char* group;
    const char* kind;
    const char* rate;
    Fraction fraction;
};

// The one list of rates: 13 for each of helix and strand and 2 for the residues as a whole, 28
// together. Its order is part of the results. poolRates and compareEntries number their random
// streams by a rule's place, so a rule put in or moved shifts the streams after it and changes
// those bootstrap intervals for the same seed.
std::vector<RateRule> rateRules()
{
    std::vector<RateRule> rules;
    for (const char* kind : {"helix", "strand"}) {
        rules.push_back({"elements", kind, "detectionRate", {{{"matched", 1}}, {{"withAxis", 1}}}});
        rules.push_back({"elements", kind, "segmentDetectionRate", {{{"segmentDetected", 1}}, {{"total", 1}}}});
        rules.push_back({"residues", kind, "sensitivity", kSensitivity});
        rules.push_back({"residues", kind, "specificity", kSpecificity});
        rules.push_back({"residues", kind, "precision", kPrecision});
        rules.push_back({"residues", kind, "f1", kF1});
        rules.push_back({"map voxels", kind, "precision", kPrecision});
        // Recall is the sensitivity formula under another name. The key has to be the one the
        // result's own object uses, since the entry's rate is looked up by it.
        rules.push_back({"map voxels", kind, "recall", kSensitivity});
        rules.push_back({"map voxels", kind, "f1", kF1});
        rules.push_back({"map residues", kind, "sensitivity", kSensitivity});
        rules.push_back({"map residues", kind, "precision", kPrecision});
        rules.push_back({"map residues", kind, "f1", kF1});
        rules.push_back({"map segments", kind, "foundFraction", {{{"found", 1}}, {{"segments", 1}}}});
    }
    // These two are not tied to a class, so their kind is "all", which rateObject maps to the
    // residues object itself and not to a member of it.
    rules.push_back({"map residues", "all", "q3", {{{"correct", 1}}, {{"count", 1}}}});
    rules.push_back({"map residues", "all", "q2", {{{"correctTwoState", 1}}, {{"count", 1}}}});
    return rules;
}

// Where a rate's object stands in an entry's result.
json::json_pointer rateObject(const RateRule& rule)
{
    // Helix elements are at /summary/helix/elements, strand map voxels at
    // /map_metrics/strand/voxels. Whatever matches no branch is taken for map segments, so a new
    // group needs a branch of its own before the last return. The map paths rely on
    // readPooledEntries having put the figures under map_metrics.
    const std::string group = rule.group;
    const std::string kind = rule.kind;
    if (group == "elements" || group == "residues")
        return json::json_pointer("/summary/" + kind + "/" + group);
    if (group == "map voxels")
        return json::json_pointer("/map_metrics/" + kind + "/voxels");
    if (group == "map residues")
        return json::json_pointer(kind == "all" ? "/map_metrics/residues" : "/map_metrics/residues/" + kind);
    return json::json_pointer("/map_metrics/segments/" + kind);
}

// No value when the key is absent; otherwise figureOf decides. Callers treat the gap in two ways:
// an absent count is taken as 0, while an absent rate is left out of the mean.
std::optional<double> number(const json& object, const char* key)
{
    const auto found = object.find(key);
    return found == object.end() ? std::nullopt : figureOf(&*found);
}

// The records of a CSV text (a quoted cell may hold a line end), each
// without its line end.
std::vector<std::string> csvRecords(const std::string& text)
{
    std::vector<std::string> records;
    std::string record;
    bool quoted = false;
    for (char c : text) {
        // A doubled quote inside a quoted cell flips the state twice and so leaves it as it was.
        // That is enough to tell a line end within a cell from one that ends the record. The
        // quotes stay in the record, which can therefore be written out again as it stands.
        if (c == '"')
            quoted = !quoted;
        if (c == '\n' && !quoted) {
            if (!record.empty() && record.back() == '\r')
                record.pop_back();
            records.push_back(record);
            record.clear();
        } else {
            record += c;
        }
    }
    // The last record may lack a line end. A text that does end with one leaves nothing here, so
    // no empty record is added.
    if (!record.empty())
        records.push_back(record);
    return records;
}

// An absent value becomes null, so that it cannot be mistaken for a rate of 0.
json optionalJson(const std::optional<double>& value)
{
    return value ? json(*value) : json(nullptr);
}

} // namespace

namespace {

// The metadata columns of the entries, in the order they first come.
std::vector<std::string> metadataColumns(const std::vector<PooledEntry>& entries)
{
    // Entries can carry different columns, for instance when two result folders are joined, so the
    // union is taken. The order found here is the column order of both summaryCsv and
    // joinedElementTables.
    std::vector<std::string> columns;
    for (const PooledEntry& entry : entries)
        for (const auto& item : entry.metadata)
            if (std::find(columns.begin(), columns.end(), item.first) == columns.end())
                columns.push_back(item.first);
    return columns;
}

// An entry without the column and one with an empty cell both give "", which groupValueOf takes as
// no value. If a column stands twice, its first value counts.
std::string metadataValue(const PooledEntry& entry, const std::string& column)
{
    for (const auto& item : entry.metadata)
        if (item.first == column)
            return item.second;
    return "";
}

} // namespace

// Finds which entries to pool. A readable entries.txt decides alone and in its own order, even if
// it lists nothing. Without it, the subfolders holding a status.json are taken in sorted order. An
// entries.txt that is there but cannot be used is an error, not a reason to fall back on the
// subfolders.
std::vector<std::string> pooledEntryNames(const std::string& outdir)
{
    std::vector<std::string> names;
    const std::string list = outdir + "/entries.txt";
    std::string why;
    if (const std::optional<std::string> listed = readBoundedFile(list, kMaxEntryListBytes, &why)) {
        // Its names are folders under outdir, checked as a manifest's are.
        std::istringstream lines(*listed);
        std::string line;
        int number = 0;
        while (std::getline(lines, line)) {
            // Counted before blank lines are skipped, so that the number in an error message
            // matches the line in the file.
            ++number;
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.empty())
                continue;
            const auto fault = [&](const std::string& what) {
                return Failure::line("Error: " + list + ":" + std::to_string(number) + ": " + what);
            };
            // The name is joined to outdir as a path, where a separator or ".." would lead out of
            // the folder. isEntryName allows neither.
            if (!isEntryName(line))
                throw fault("\"" + line + "\" is not an entry's name (letters, digits, '.', '_' and '-')");
            const auto& reserved = reservedEntryNames();
            if (std::find(reserved.begin(), reserved.end(), line) != reserved.end())
                throw fault("the name " + line + " is a file the batch writes");
            // A name listed twice would add the same counts twice to the pooled rates.
            if (std::find(names.begin(), names.end(), line) != names.end())
                throw fault("the name " + line + " is listed twice");
            names.push_back(line);
        }
        return names;
    }
    if (!why.empty())
        throw Failure::line("Error: " + list + " is " + why);
    std::error_code ec;
    // increment puts its error into ec, which ends the loop, and the check after the loop tells a
    // failed read from the end of the folder. isFile is a separate code, so an item that cannot be
    // examined is passed over and does not stop the walk.
    for (fs::directory_iterator it(outdir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code isFile;
        if (it->is_directory(isFile) && fs::is_regular_file(it->path() / "status.json", isFile))
            names.push_back(it->path().filename().string());
    }
    if (ec)
        throw Failure::line("Error: cannot read the folder " + outdir + ": " + ec.message());
    // A directory gives its items in no set order. Sorting keeps the table rows the same from run
    // to run, and also the bootstrap, which draws entries by their position.
    std::sort(names.begin(), names.end());
    return names;
}

// Gives one PooledEntry per name, in the order of names. A state a run can leave behind, such as
// no status.json or a done entry without its result.json, is recorded in that entry's message. A
// status, result or element table that is there but unusable throws and stops the pooling as a
// whole.
std::vector<PooledEntry> readPooledEntries(const std::string& outdir, const std::vector<std::string>& names)
{
    std::vector<PooledEntry> entries;
    entries.reserve(names.size());
    for (const std::string& name : names) {
        PooledEntry entry;
        entry.name = name;
        const std::string folder = outdir + "/" + name;
        std::string why;
        const std::optional<std::string> statusText = readBoundedFile(folder + "/status.json", kMaxStatusBytes, &why);
        if (!why.empty())
            throw Failure::line("Error: " + folder + "/status.json is " + why);
        if (!statusText) {
            entry.message = "no status.json: the entry has not run";
            entries.push_back(std::move(entry));
            continue;
        }
        const json status = parseBoundedJson(*statusText);
        if (!status.is_object())
            throw Failure::line("Error: " + folder + "/status.json is not a JSON object");
        // value throws a json exception for a field of the wrong kind, and at throws one for an
        // absent key, so the handler below turns both into one message. Top-level fields that are
        // absent take the defaults given here: a status without a state counts as failed.
        try {
            entry.state = status.value("state", "failed");
            // An exit status is a small whole number; anything else is damage.
            const json exit = status.value("status", json(0));
            if (!exit.is_number_integer() || exit.get<std::int64_t>() < -1000000 || exit.get<std::int64_t>() > 1000000)
                throw json::type_error::create(302, "status", &exit);
            entry.status = static_cast<int>(exit.get<std::int64_t>());
            entry.message = status.value("message", "");
            entry.seconds = status.value("seconds", 0.0);
            // The structure is sseval's first argument: the fourth from the end.
            const json command = status.value("command", json::array());
            // A shorter command has no room for a program and four arguments after it, and the
            // structure is then left unset. With exactly five parts index 1 is taken.
            // compareEntries builds its pairing key from this value.
            if (command.is_array() && command.size() >= 5 && command[command.size() - 4].is_string())
                entry.structure = command[command.size() - 4].get<std::string>();
            const json metadata = status.value("metadata", json::array());
            if (!metadata.is_array())
                throw json::type_error::create(302, "metadata", &metadata);
            for (const json& item : metadata)
                entry.metadata.emplace_back(item.at("column").get<std::string>(), item.at("value").get<std::string>());
        } catch (const json::exception&) {
            throw Failure::line("Error: " + folder + "/status.json is not an entry's status (a field of the wrong kind)");
        }
        // From here on a skipped entry is handled as done: its result is read below, and the tests
        // for "done" in the rest of the code need no second case. No returned entry has the state
        // "skipped".
        if (entry.state == "skipped")
            entry.state = "done";
        if (entry.state == "done") {
            const std::optional<std::string> resultText = readBoundedFile(folder + "/result.json", kMaxResultBytes, &why);
            if (!why.empty())
                throw Failure::line("Error: " + folder + "/result.json is " + why);
            // The status says done but there is no result to read. Turning the entry into a failed
            // one keeps it out of the rates while it still appears, with this message, in the
            // summary.
            if (!resultText) {
                entry.state = "failed";
                entry.message = "Error: cannot read " + folder + "/result.json";
            } else {
                // Only what the pooled tables and plots use is kept.
                const json::parser_callback_t keep = [](int depth, json::parse_event_t event, json& parsed) {
                    // Depth 1 means the keys of the outermost object. Returning false drops the
                    // key with its value while parsing, so a large result is not held whole;
                    // deeper keys pass untouched. Code that wants another top-level key of the
                    // result must add it here, or it will find the key absent.
                    if (depth == 1 && event == json::parse_event_t::key) {
                        const std::string key = parsed.get<std::string>();
                        return key == "summary" || key == "mapMetrics" || key == "map_metrics" || key == "elements";
                    }
                    return true;
                };
                entry.result = parseBoundedJson(*resultText, keep);
                if (!entry.result.is_object())
                    throw Failure::line("Error: " + folder + "/result.json is not a JSON object (nested at most "
                                        + std::to_string(kMaxJsonDepth) + " deep)");
                // Held under one key: mapMetrics, or map_metrics in a result
                // of an earlier release.
                if (entry.result.contains("mapMetrics")) {
                    // After this the figures stand under map_metrics alone, with null when the
                    // result has none, so entryFigures, rateObject and conventionOfEntry need to
                    // look in one place. If a result holds both names, mapMetrics wins.
                    entry.result["map_metrics"] = std::move(entry.result["mapMetrics"]);
                    entry.result.erase("mapMetrics");
                } else if (!entry.result.contains("map_metrics")) {
                    entry.result["map_metrics"] = nullptr;
                }
                // The entry's ceiling, when it has one.
                std::string ceilingWhy;
                // A ceiling is optional: when there is no such file, or it does not hold an
                // object, entry.ceiling is left as it is and poolRates passes the entry over. It
                // goes through the same filter and renaming as the result because poolRates uses
                // the same JSON pointers on both.
                if (const std::optional<std::string> ceilingText =
                        readBoundedFile(folder + "/ceiling.json", kMaxResultBytes, &ceilingWhy)) {
                    json ceiling = parseBoundedJson(*ceilingText, keep);
                    if (ceiling.is_object()) {
                        if (ceiling.contains("mapMetrics")) {
                            ceiling["map_metrics"] = std::move(ceiling["mapMetrics"]);
                            ceiling.erase("mapMetrics");
                        }
                        entry.ceiling = std::move(ceiling);
                    }
                }
                // An absent table is no error. It becomes an empty string, which
                // joinedElementTables skips.
                entry.table = readBoundedFile(folder + "/elements.csv", kMaxTableBytes, &why).value_or("");
                if (!why.empty())
                    throw Failure::line("Error: " + folder + "/elements.csv is " + why);
                std::error_code ec;
                entry.html = fs::is_regular_file(folder + "/report.html", ec);
            }
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

namespace {

// One entry's counts of a rate: what it adds to the numerator and the
// denominator, and its own rate when it has one.
struct EntryCounts {
    // The rate is kept apart from the counts because an entry can have counts and no rate. It then
    // weighs in the micro figure and is left out of the mean.
    double numerator = 0.0, denominator = 0.0;
    std::optional<double> value;
};

// The value an entry takes in a group column: its metadata value, or the
// band holding it; none when it has none or no band holds it.
std::optional<std::string> groupValueOf(const PooledEntry& entry, const std::string& column,
                                        const PoolSettings& settings)
{
    const std::string value = metadataValue(entry, column);
    if (value.empty())
        return std::nullopt;
    // Bands apply to one column. Other columns group by their text as it stands, so "4" and "4.0"
    // are two groups there.
    if (column != settings.bandColumn || settings.bands.empty())
        return value;
    double v = 0.0;
    try {
        // stod stops at the first character it cannot use and would read "4.2x" as 4.2. Comparing
        // used with the length turns such a cell into no value.
        std::size_t used = 0;
        v = std::stod(value, &used);
        if (used != value.size())
            return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    for (std::size_t b = 0; b < settings.bands.size(); ++b) {
        const MetadataBand& band = settings.bands[b];
        // A band takes its lower edge but not its upper one, except the last, which takes both.
        // With 0-5,5-8,8-12 the value 5 falls in 5-8, 12 in 8-12 and 13 in none. Bands may leave
        // gaps, and a value in a gap has no band either.
        if (v >= band.lo && (v < band.hi || (b + 1 == settings.bands.size() && v == band.hi)))
            return band.name;
    }
    return std::nullopt;
}

using GroupValues = std::vector<std::pair<std::string, std::string>>;

// The groups of done entries, in the order their first entry comes; every
// entry in one group when there is no grouping.
std::vector<std::pair<GroupValues, std::vector<const PooledEntry*>>> groupsOf(const std::vector<PooledEntry>& entries,
                                                                              const PoolSettings& settings)
{
    std::vector<std::pair<GroupValues, std::vector<const PooledEntry*>>> groups;
    for (const PooledEntry& entry : entries) {
        GroupValues values;
        bool inGroup = true;
        // An entry needs a value in every groupBy column to belong to a group;
        // entriesLeftOutOfGroups applies the same test to report those that do not. With no
        // groupBy columns the key stays empty and the entries share one group. The state is not
        // looked at here: poolRates filters on "done" itself.
        for (const std::string& column : settings.groupBy) {
            const std::optional<std::string> value = groupValueOf(entry, column, settings);
            if (!value) {
                inGroup = false;
                break;
            }
            values.emplace_back(column, *value);
        }
        if (!inGroup)
            continue;
        auto found = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == values; });
        if (found == groups.end()) {
            groups.emplace_back(values, std::vector<const PooledEntry*>());
            // emplace_back may move the vector's storage, which makes the old iterator useless, so
            // found is set anew.
            found = groups.end() - 1;
        }
        found->second.push_back(&entry);
    }
    if (groups.empty() && settings.groupBy.empty())
        groups.emplace_back(GroupValues(), std::vector<const PooledEntry*>());
    return groups;
}

// The value at share q of the sorted draws, between neighbours.
double quantile(const std::vector<double>& sorted, double q)
{
    // sorted must not be empty, or size() - 1 wraps round; bootstrap checks this before it calls.
    // With 1000 draws and q = 0.05, at is 49.95, so the result lies 0.95 of the way from
    // sorted[49] to sorted[50]. above is held to the last index for q = 1.
    const double at = q * static_cast<double>(sorted.size() - 1);
    const std::size_t below = static_cast<std::size_t>(std::floor(at));
    const std::size_t above = std::min(below + 1, sorted.size() - 1);
    return sorted[below] + (at - static_cast<double>(below)) * (sorted[above] - sorted[below]);
}

// The percentile bootstrap of the pooled rate's micro and mean: the entries
// drawn with replacement, as many as there are, draws times.
void bootstrap(const std::vector<EntryCounts>& counts, const PoolSettings& settings, std::uint64_t stream,
               PooledRate& rate)
{
    // Without draws or entries the bounds in rate are left unset, and the tables then have nothing
    // to show for them.
    if (settings.draws <= 0 || counts.empty())
        return;
    // SplitMix64 from the seed and the rate's place: fast, and the same draws
    // on every machine; an index in [0, n) by the high half of a product.
    std::uint64_t state = settings.seed * 0x9E3779B97F4A7C15ULL + stream;
    // One step of the generator. The unsigned sums and products wrap modulo 2^64, which the method
    // counts on. The starting state holds the stream number, so two rates with different streams
    // do not start from the same point.
    const auto next = [&state]() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    };
    const std::size_t n = counts.size();
    // Flat copies for the inner loop. An entry without a rate becomes value 0 with flag 0, so
    // adding it changes neither sum nor valued, and the loop needs no branch.
    std::vector<double> numerators(n), denominators(n), values(n), hasValue(n);
    for (std::size_t k = 0; k < n; ++k) {
        numerators[k] = counts[k].numerator;
        denominators[k] = counts[k].denominator;
        values[k] = counts[k].value.value_or(0.0);
        hasValue[k] = counts[k].value ? 1.0 : 0.0;
    }
    std::vector<double> micro, mean;
    micro.reserve(static_cast<std::size_t>(settings.draws));
    mean.reserve(static_cast<std::size_t>(settings.draws));
    for (int d = 0; d < settings.draws; ++d) {
        double numerator = 0.0, denominator = 0.0, sum = 0.0, valued = 0.0;
        for (std::size_t k = 0; k < n; ++k) {
            // The 64-bit draw is read as a fraction of 2^64 and multiplied by n: a draw of 2^63
            // with n = 5 gives 2.5, hence index 2. The product can need more than 64 bits, so it
            // is formed in the 128-bit type.
            const std::size_t i =
                static_cast<std::size_t>((static_cast<unsigned __int128>(next()) * n) >> 64);
            numerator += numerators[i];
            denominator += denominators[i];
            sum += values[i];
            valued += hasValue[i];
        }
        const int counted = static_cast<int>(valued);
        // A draw can hit nothing but entries without counts to divide, or without a rate, and then
        // adds nothing to that list. micro and mean can therefore be shorter than draws, or empty,
        // which the checks below allow for.
        if (denominator > 0.0)
            micro.push_back(numerator / denominator);
        if (counted > 0)
            mean.push_back(sum / valued);
    }
    // kLevel is the share of the draws between the two bounds, and the rest is split evenly. A
    // level of 0.9, for instance, gives a tail of 0.05 and bounds at the shares 0.05 and 0.95.
    const double tail = (1.0 - PoolSettings::kLevel) / 2.0;
    if (!micro.empty()) {
        std::sort(micro.begin(), micro.end());
        rate.microLow = quantile(micro, tail);
        rate.microHigh = quantile(micro, 1.0 - tail);
    }
    if (!mean.empty()) {
        std::sort(mean.begin(), mean.end());
        rate.meanLow = quantile(mean, tail);
        rate.meanHigh = quantile(mean, 1.0 - tail);
    }
}

} // namespace

// Splits the text at commas and reads each part as lo-hi, keeping the part as typed for the band's
// name. hi must lie above lo, and a band may not start below the end of the one before; touching
// edges and gaps are allowed. One bad part refuses the whole option. An empty text or a trailing
// comma does so too, because it leaves an empty part without a dash.
std::vector<MetadataBand> PoolSettings::parseBands(const std::string& text)
{
    std::vector<MetadataBand> bands;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string item = text.substr(start, comma - start);
        start = comma + 1;
        // The search starts at the second character, so that a leading minus stays with the
        // number: -2-3 splits at index 2 into -2 and 3.
        const std::size_t dash = item.find('-', 1);
        MetadataBand band;
        band.name = item;
        bool good = dash != std::string::npos;
        try {
            std::size_t used = 0;
            if (good) {
                band.lo = std::stod(item.substr(0, dash), &used);
                good = used == dash;
                band.hi = std::stod(item.substr(dash + 1), &used);
                good = good && used == item.size() - dash - 1 && band.hi > band.lo && std::isfinite(band.hi);
            }
        } catch (const std::exception&) {
            good = false;
        }
        if (!good || (!bands.empty() && band.lo < bands.back().hi))
            throw Failure::usage("sseval-batch: the option --bands takes rising bands such as 0-5,5-8,8-12, not "
                                     + text,
                                 2);
        bands.push_back(band);
    }
    return bands;
}

// Pairs the entries of two sides and sums up, rate by rate, how side B differs from side A. The
// result points into entries, so that vector must outlive it and not grow. Entries that are not
// done, or that have neither side's value in the compared column, are listed neither as pairs nor
// as unpaired.
PairedComparison compareEntries(const std::vector<PooledEntry>& entries, const PoolSettings& settings)
{
    PairedComparison c;
    if (settings.compareColumn.empty())
        return c;
    // The key of an entry: its structure (or, from two result folders, its
    // name in its folder) and every other metadata value.
    const auto keyOf = [&](const PooledEntry& e) {
        // Two entries pair when everything but the compared column agrees. With method compared,
        // structure s1 and resolution 4 give the key s1|resolution=4 on both sides. The metadata
        // is joined in the entry's own order, so both sides must list their columns in the same
        // order to match.
        std::string key = e.pairName.empty() ? e.structure : e.pairName;
        for (const auto& [column, value] : e.metadata)
            if (column != settings.compareColumn)
                key += "|" + column + "=" + value;
        return key;
    };
    std::vector<const PooledEntry*> sideA, sideB;
    for (const PooledEntry& e : entries) {
        if (e.state != "done")
            continue;
        const std::string side = metadataValue(e, settings.compareColumn);
        if (side == settings.compareA)
            sideA.push_back(&e);
        else if (side == settings.compareB)
            sideB.push_back(&e);
    }
    std::vector<bool> takenB(sideB.size(), false);
    for (const PooledEntry* a : sideA) {
        const std::string key = keyOf(*a);
        bool paired = false;
        // A side B entry is used once. When keys repeat, the first A takes the first free B, the
        // second A the next one, and whatever is left over on either side ends up in unpaired.
        for (std::size_t j = 0; j < sideB.size() && !paired; ++j)
            if (!takenB[j] && keyOf(*sideB[j]) == key) {
                takenB[j] = true;
                c.pairs.push_back({key, a, sideB[j]});
                paired = true;
            }
        if (!paired)
            c.unpaired.push_back(a->name);
    }
    for (std::size_t j = 0; j < sideB.size(); ++j)
        if (!takenB[j])
            c.unpaired.push_back(sideB[j]->name);

    // Starts far above the stream numbers of poolRates, which uses 28 per group and would need
    // more than 35,000 groups to get here. It is raised before a rate can be skipped, so a rate's
    // draws do not depend on whether the others had figures.
    std::uint64_t stream = 1000003;
    for (const RateRule& rule : rateRules()) {
        ++stream;
        const json::json_pointer pointer = rateObject(rule);
        const auto rateOf = [&](const PooledEntry& e) -> std::optional<double> {
            if (!e.result.contains(pointer) || !e.result.at(pointer).is_object())
                return std::nullopt;
            return number(e.result.at(pointer), rule.rate);
        };
        std::vector<double> differences;
        RateComparison r;
        r.group = rule.group;
        r.kind = rule.kind;
        r.rate = rule.rate;
        for (const PairedComparison::Pair& pair : c.pairs) {
            // A pair counts for a rate when both sides have a value. r.pairs can therefore be
            // smaller than the number of pairs, and can differ from rate to rate.
            const std::optional<double> a = rateOf(*pair.a), b = rateOf(*pair.b);
            if (!a || !b)
                continue;
            // B minus A: 0.6 for A and 0.7 for B is +0.1 and counts as better. The tests against 0
            // are exact, so a tie means equal figures and not close ones.
            const double d = *b - *a;
            differences.push_back(d);
            r.better += d > 0.0;
            r.worse += d < 0.0;
            r.ties += d == 0.0;
        }
        r.pairs = static_cast<int>(differences.size());
        if (differences.empty())
            continue;
        double sum = 0.0;
        for (const double d : differences)
            sum += d;
        r.meanDifference = sum / static_cast<double>(differences.size());
        // The paired bootstrap: the pairs drawn with replacement.
        if (settings.draws > 0) {
            std::vector<EntryCounts> counts;
            // The difference goes in as numerator and as value, with denominator 1. The bounds of
            // the mean are then those of the mean difference. The micro bounds come out the same
            // and are not read.
            for (const double d : differences)
                counts.push_back({d, 1.0, d});
            PooledRate drawn;
            bootstrap(counts, settings, stream, drawn);
            r.low = drawn.meanLow;
            r.high = drawn.meanHigh;
        }
        // The sign test: under no difference, better and worse are equally
        // likely; ties are left out. Two-sided, exact.
        const int n = r.better + r.worse;
        // When the pairs are ties throughout there is nothing to test, and the p value stays
        // unset.
        if (n > 0) {
            const int k = std::min(r.better, r.worse);
            double tail = 0.0, choose = 1.0; // C(n, i) / 2^n, built up term by term
            // With 5 better and 1 worse, n = 6 and k = 1: choose is 1, then 6, so tail = 7/64 =
            // 0.109 and p = 0.219. With 2 against 2 the doubled tail is 22/16, which is why the
            // result is capped at 1.
            for (int i = 0; i <= n; ++i) {
                if (i > 0)
                    choose = choose * (n - i + 1) / i;
                if (i <= k)
                    tail += choose * std::pow(0.5, n);
            }
            r.signTestP = std::min(1.0, 2.0 * tail);
        }
        c.rates.push_back(r);
    }
    return c;
}

// Three kinds of row share one header: for a compared rate its pair rows, then a mean row with the
// interval and the sign test, and at the end the unpaired entries. Runs of commas fill the columns
// a kind does not use, so a column added to the header must be added to the three kinds as well.
std::string compareCsv(const PairedComparison& comparison, const PoolSettings& settings)
{
    std::string text = "row,key," + csvCell(settings.compareColumn + "=" + settings.compareA) + ","
                       + csvCell(settings.compareColumn + "=" + settings.compareB)
                       + ",group,kind,rate,a,b,difference,pairs,low,high,b_better,b_worse,ties,sign_test_p\n";
    const auto cell = [](const std::optional<double>& v) { return v ? json(*v).dump() : std::string(); };
    const std::vector<RateRule> rules = rateRules();
    for (const RateComparison& r : comparison.rates) {
        for (const PairedComparison::Pair& pair : comparison.pairs) {
            // RateComparison carries a rate's names but not its rule, so the rule is found again
            // by group, kind and rate. Its rule is needed to know where the rate stands in an
            // entry's result.
            const RateRule* rule = nullptr;
            for (const RateRule& candidate : rules)
                if (r.group == candidate.group && r.kind == candidate.kind && r.rate == candidate.rate)
                    rule = &candidate;
            if (!rule)
                continue;
            const json::json_pointer pointer = rateObject(*rule);
            const auto rateOf = [&](const PooledEntry& e) -> std::optional<double> {
                if (!e.result.contains(pointer) || !e.result.at(pointer).is_object())
                    return std::nullopt;
                return number(e.result.at(pointer), rule->rate);
            };
            const std::optional<double> a = rateOf(*pair.a), b = rateOf(*pair.b);
            // The same test as in compareEntries, so a rate has as many pair rows as the pairs
            // cell of its mean row says.
            if (!a || !b)
                continue;
            text += "pair," + csvCell(pair.key) + "," + csvCell(pair.a->name) + "," + csvCell(pair.b->name) + ","
                    + csvCell(r.group) + "," + r.kind + "," + r.rate + "," + cell(a) + "," + cell(b) + ","
                    + cell(*b - *a) + ",,,,,,,\n";
        }
        text += "mean,,,," + csvCell(r.group) + "," + r.kind + "," + r.rate + ",,," + cell(r.meanDifference) + ","
                + std::to_string(r.pairs) + "," + cell(r.low) + "," + cell(r.high) + "," + std::to_string(r.better)
                + "," + std::to_string(r.worse) + "," + std::to_string(r.ties) + "," + cell(r.signTestP) + "\n";
    }
    for (const std::string& name : comparison.unpaired)
        text += "unpaired,," + csvCell(name) + ",,,,,,,,,,,,,,\n";
    return text;
}

// Names the done entries that lack a value, or a band, in some groupBy column. The break keeps an
// entry from being listed once per column. summaryJson reports the list as leftOutOfGroups.
std::vector<std::string> entriesLeftOutOfGroups(const std::vector<PooledEntry>& entries, const PoolSettings& settings)
{
    std::vector<std::string> left;
    if (settings.groupBy.empty())
        return left;
    for (const PooledEntry& entry : entries) {
        if (entry.state != "done")
            continue;
        for (const std::string& column : settings.groupBy)
            if (!groupValueOf(entry, column, settings)) {
                left.push_back(entry.name);
                break;
            }
    }
    return left;
}

// Goes through the groups and, within a group, the rules, and adds up the entries' counts and
// rates. micro divides the summed counts, while mean averages the entries' own rates: 9/10 and 1/2
// pool to 10/12 = 0.833 but average to 0.7. An entry with many counts thus weighs more in micro
// and the same as the others in mean.
std::vector<PooledRate> poolRates(const std::vector<PooledEntry>& entries, const PoolSettings& settings)
{
    std::vector<PooledRate> rates;
    std::uint64_t stream = 0;
    for (const auto& group : groupsOf(entries, settings)) {
        const GroupValues& groupValues = group.first;
        const std::vector<const PooledEntry*>& members = group.second;
        const std::vector<const PooledEntry*> all = [&] {
            if (!settings.groupBy.empty())
                return members;
            std::vector<const PooledEntry*> every;
            for (const PooledEntry& entry : entries)
                every.push_back(&entry);
            return every;
        }();
        for (const RateRule& rule : rateRules()) {
            // Raised before a rule can be skipped, so that absent map figures do not shift the
            // draws of later rates. The first group uses the streams 1 to 28, the second 29 to 56.
            ++stream;
            const json::json_pointer pointer = rateObject(rule);
            double numerator = 0.0, denominator = 0.0;
            bool counted = false;
            std::vector<double> values;
            std::vector<EntryCounts> perEntry;
            for (const PooledEntry* entry : all) {
                if (entry->state != "done")
                    continue;
                if (!entry->result.contains(pointer) || !entry->result.at(pointer).is_object())
                    continue;
                const json& object = entry->result.at(pointer);
                // An entry that did not score the class (no detections of it
                // given: its rates are null) adds nothing to its pooled rate; an
                // earlier result without the rate's key still pools its counts.
                const auto rate = object.find(rule.rate);
                // A null sensitivity with 0 true positives and 12 false negatives gives whole =
                // 12, and the entry is passed over; pooling it would add 0/12 and pull the rate
                // down. With whole = 0 the null only means that there was nothing to divide, and
                // the entry goes on, adding zeros.
                if (rate != object.end() && rate->is_null() && !rule.fraction.denominator.empty()) {
                    double whole = 0.0;
                    for (const auto& [key, factor] : rule.fraction.denominator)
                        whole += factor * number(object, key).value_or(0.0);
                    if (whole > 0.0)
                        continue; // counts to divide, yet no rate: not scored
                }
                counted = true;
                EntryCounts c;
                for (const auto& [key, factor] : rule.fraction.numerator)
                    c.numerator += factor * number(object, key).value_or(0.0);
                for (const auto& [key, factor] : rule.fraction.denominator)
                    c.denominator += factor * number(object, key).value_or(0.0);
                numerator += c.numerator;
                denominator += c.denominator;
                c.value = number(object, rule.rate);
                if (c.value)
                    values.push_back(*c.value);
                perEntry.push_back(c);
            }
            if (!counted)
                continue; // no entry has the figures (no map figures asked for)
            PooledRate rate;
            rate.groupValues = groupValues;
            rate.group = rule.group;
            rate.kind = rule.kind;
            rate.rate = rule.rate;
            // With a zero denominator micro stays unset rather than 0, as there was nothing to
            // measure.
            if (denominator > 0.0)
                rate.micro = numerator / denominator;
            // Counts the entries with a rate of their own, which can be fewer than those whose
            // counts went into micro.
            rate.entries = static_cast<int>(values.size());
            if (!values.empty()) {
                double sum = 0.0;
                for (double v : values)
                    sum += v;
                const double mean = sum / static_cast<double>(values.size());
                rate.mean = mean;
                // The sample deviation divides by n - 1 and so needs two values. For 0.9 and 0.5
                // it is sqrt(0.08 / 1) = 0.283.
                if (values.size() > 1) {
                    double squares = 0.0;
                    for (double v : values)
                        squares += (v - mean) * (v - mean);
                    rate.sd = std::sqrt(squares / static_cast<double>(values.size() - 1));
                }
            }
            bootstrap(perEntry, settings, stream, rate);
            // The ceilings of the same entries, pooled alike.
            double ceilingNumerator = 0.0, ceilingDenominator = 0.0, ceilingSum = 0.0;
            int ceilingValues = 0;
            for (const PooledEntry* entry : all) {
                if (entry->state != "done" || !entry->ceiling.is_object() || !entry->ceiling.contains(pointer)
                    || !entry->ceiling.at(pointer).is_object())
                    continue;
                // One ceiling is enough to set this, and pooledCsv then adds the ceiling columns
                // to the whole table. Entries without a ceiling add nothing to these sums, so a
                // ceiling can rest on fewer entries than the rate beside it.
                rate.hasCeiling = true;
                const json& object = entry->ceiling.at(pointer);
                for (const auto& [key, factor] : rule.fraction.numerator)
                    ceilingNumerator += factor * number(object, key).value_or(0.0);
                for (const auto& [key, factor] : rule.fraction.denominator)
                    ceilingDenominator += factor * number(object, key).value_or(0.0);
                if (const std::optional<double> v = number(object, rule.rate)) {
                    ceilingSum += *v;
                    ++ceilingValues;
                }
            }
            if (ceilingDenominator > 0.0)
                rate.ceilingMicro = ceilingNumerator / ceilingDenominator;
            if (ceilingValues > 0)
                rate.ceilingMean = ceilingSum / ceilingValues;
            rates.push_back(rate);
        }
    }
    return rates;
}

// Works in two passes, because the columns are not known until the last entry has been seen. The
// first collects the paths of the figures in the order they first come, and the second writes the
// rows. An entry that is not done still gets an empty map, which keeps rows[i] in step with
// entries[i].
std::string summaryCsv(const std::vector<PooledEntry>& entries)
{
    const std::vector<std::string> metadata = metadataColumns(entries);
    std::vector<std::string> columns;
    std::set<std::string> known;
    std::vector<std::map<std::string, json>> rows;
    for (const PooledEntry& entry : entries) {
        std::map<std::string, json> row;
        for (auto& [path, value] : entryFigures(entry)) {
            if (known.insert(path).second)
                columns.push_back(path);
            row[path] = value;
        }
        rows.push_back(std::move(row));
    }
    std::string text = "name,state,status,message";
    for (const std::string& column : metadata)
        text += "," + csvCell(column);
    for (const std::string& column : columns)
        text += "," + csvCell(column);
    text += "\n";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const PooledEntry& e = entries[i];
        text += csvCell(e.name) + "," + e.state + "," + std::to_string(e.status) + "," + csvCell(e.message);
        for (const std::string& column : metadata)
            text += "," + csvCell(metadataValue(e, column));
        for (const std::string& column : columns) {
            const auto found = rows[i].find(column);
            text += "," + (found == rows[i].end() ? std::string() : valueCell(found->second));
        }
        text += "\n";
    }
    return text;
}

// Joins the element tables under the header of the first one, with the entry's name and metadata
// put before each record. Headers of later tables are dropped without being compared, so the
// tables must share their columns. Records are copied as they stand and not quoted again. With no
// table to join, the result is a header with the entry column alone.
std::string joinedElementTables(const std::vector<PooledEntry>& entries)
{
    const std::vector<std::string> metadata = metadataColumns(entries);
    std::string metadataHeader;
    for (const std::string& column : metadata)
        metadataHeader += csvCell(column) + ",";
    std::string header;
    std::string body;
    for (const PooledEntry& entry : entries) {
        if (entry.state != "done" || entry.table.empty())
            continue;
        std::vector<std::string> records = csvRecords(entry.table);
        // A leading comment (the map figures' convention) is no record.
        while (!records.empty() && !records.front().empty() && records.front()[0] == '#')
            records.erase(records.begin());
        if (records.empty())
            continue;
        if (header.empty())
            header = "entry," + metadataHeader + records.front() + "\n";
        std::string values;
        for (const std::string& column : metadata)
            values += csvCell(metadataValue(entry, column)) + ",";
        for (std::size_t r = 1; r < records.size(); ++r)
            body += csvCell(entry.name) + "," + values + records[r] + "\n";
    }
    return header.empty() ? "entry\n" : header + body;
}

// Interval and ceiling columns are settled for the whole table before the first row, so the rows
// have the same width and a rate without such a figure gets empty cells. The group columns follow
// settings.groupBy, which is also the order in which groupsOf fills groupValues.
std::string pooledCsv(const std::vector<PooledRate>& rates, const PoolSettings& settings)
{
    std::string text;
    for (const std::string& column : settings.groupBy)
        text += csvCell(column) + ",";
    text += "group,kind,rate,micro,macro_mean,macro_sd,entries";
    const bool intervals = settings.draws > 0;
    if (intervals)
        text += ",micro_low,micro_high,macro_low,macro_high";
    const bool ceilings =
        std::any_of(rates.begin(), rates.end(), [](const PooledRate& r) { return r.hasCeiling; });
    if (ceilings)
        text += ",ceiling_micro,ceiling_macro,share_of_ceiling_micro,share_of_ceiling_macro";
    text += "\n";
    // The part of the ceiling that was reached: 0.6 under a ceiling of 0.8 gives 0.75. It is
    // absent when either figure is, or when the ceiling is 0 and cannot be divided by.
    const auto share = [](const std::optional<double>& v, const std::optional<double>& of) {
        return v && of && *of > 0.0 ? std::optional<double>(*v / *of) : std::nullopt;
    };
    const auto cell = [](const std::optional<double>& v) { return v ? json(*v).dump() : std::string(); };
    for (const PooledRate& r : rates) {
        for (const auto& value : r.groupValues)
            text += csvCell(value.second) + ",";
        text += csvCell(r.group) + "," + r.kind + "," + r.rate + "," + cell(r.micro) + "," + cell(r.mean) + ","
                + cell(r.sd) + "," + std::to_string(r.entries);
        if (intervals)
            text += "," + cell(r.microLow) + "," + cell(r.microHigh) + "," + cell(r.meanLow) + "," + cell(r.meanHigh);
        if (ceilings)
            text += "," + cell(r.ceilingMicro) + "," + cell(r.ceilingMean) + "," + cell(share(r.micro, r.ceilingMicro))
                    + "," + cell(share(r.mean, r.ceilingMean));
        text += "\n";
    }
    return text;
}

// Gathers entries, pooled rates and the comparison in one JSON document. Whatever is not done is
// counted as failed, so the two counts add up to the number of entries. comparison may be null and
// is then left out.
std::string summaryJson(const std::vector<PooledEntry>& entries, const std::vector<PooledRate>& rates,
                        const PoolSettings& settings, const PairedComparison* comparison)
{
    json list = json::array();
    int done = 0, failed = 0;
    for (const PooledEntry& e : entries) {
        json item = {{"name", e.name},
                     {"state", e.state},
                     {"status", e.status},
                     {"message", e.message},
                     {"seconds", e.seconds}};
        if (!e.metadata.empty()) {
            json metadata = json::object();
            for (const auto& [column, value] : e.metadata)
                metadata[column] = value;
            item["metadata"] = metadata;
        }
        if (e.state == "done") {
            ++done;
            item["summary"] = e.result.value("summary", json());
            item["mapMetrics"] = e.result.value("map_metrics", json());
            // The key's earlier name, kept for one release.
            item["map_metrics"] = item["mapMetrics"];
        } else {
            ++failed;
        }
        list.push_back(std::move(item));
    }
    json pooled = json::array();
    for (const PooledRate& r : rates) {
        json item = {{"group", r.group},
                     {"kind", r.kind},
                     {"rate", r.rate},
                     {"micro", optionalJson(r.micro)},
                     {"macro", {{"mean", optionalJson(r.mean)}, {"sd", optionalJson(r.sd)}}},
                     {"entries", r.entries}};
        if (!settings.groupBy.empty()) {
            json values = json::object();
            for (const auto& [column, value] : r.groupValues)
                values[column] = value;
            item["groupBy"] = values;
        }
        // The inner braces make an array of low and high, with null where a bound is absent.
        if (settings.draws > 0)
            item["interval"] = {{"micro", {optionalJson(r.microLow), optionalJson(r.microHigh)}},
                                {"macro", {optionalJson(r.meanLow), optionalJson(r.meanHigh)}}};
        if (r.hasCeiling) {
            const auto share = [](const std::optional<double>& v, const std::optional<double>& of) {
                return v && of && *of > 0.0 ? json(*v / *of) : json(nullptr);
            };
            item["ceiling"] = {{"micro", optionalJson(r.ceilingMicro)},
                               {"macro", optionalJson(r.ceilingMean)},
                               {"shareMicro", share(r.micro, r.ceilingMicro)},
                               {"shareMacro", share(r.mean, r.ceilingMean)}};
        }
        pooled.push_back(std::move(item));
    }
    json document = {{"tool", "sseval-batch"},
                     {"version", SSEVAL_VERSION},
                     {"counts", {{"entries", entries.size()}, {"done", done}, {"failed", failed}}}};
    if (settings.draws > 0)
        document["interval"] = {{"method", "percentile bootstrap over the entries that scored the rate, drawn with "
                                           "replacement"},
                                {"level", PoolSettings::kLevel},
                                {"draws", settings.draws},
                                {"seed", settings.seed}};
    if (!settings.groupBy.empty()) {
        document["groupBy"] = settings.groupBy;
        if (!settings.bands.empty()) {
            json bands = json::array();
            for (const MetadataBand& b : settings.bands)
                bands.push_back({{"name", b.name}, {"from", b.lo}, {"to", b.hi}});
            document["bands"] = {{"column", settings.bandColumn}, {"bands", bands}};
        }
        document["leftOutOfGroups"] = entriesLeftOutOfGroups(entries, settings);
    }
    document["pooled"] = pooled;
    if (comparison && !settings.compareColumn.empty()) {
        json compared = json::array();
        for (const RateComparison& r : comparison->rates)
            compared.push_back({{"group", r.group},
                                {"kind", r.kind},
                                {"rate", r.rate},
                                {"pairs", r.pairs},
                                {"meanDifference", optionalJson(r.meanDifference)},
                                {"interval", {optionalJson(r.low), optionalJson(r.high)}},
                                {"signTest", {{"bBetter", r.better}, {"bWorse", r.worse}, {"ties", r.ties},
                                              {"p", optionalJson(r.signTestP)}}}});
        json pairs = json::array();
        for (const PairedComparison::Pair& p : comparison->pairs)
            pairs.push_back({{"key", p.key}, {"a", p.a->name}, {"b", p.b->name}});
        document["comparison"] = {{"column", settings.compareColumn},
                                  {"a", settings.compareA},
                                  {"b", settings.compareB},
                                  {"difference", "b - a, each pair's own rates"},
                                  {"test", "two-sided exact sign test, ties left out"},
                                  {"pairs", pairs},
                                  {"unpaired", comparison->unpaired},
                                  {"rates", compared}};
    }
    document["entries"] = list;
    // Messages and metadata may hold bytes that are not UTF-8. dump would throw on them by
    // default; the replace handler writes the replacement character instead, so one odd byte does
    // not cost the whole summary.
    return document.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

// Gives a text to compare conventions by, or "" for an entry without map figures. Map figures that
// name no convention are taken to follow the default MapConvention. The part up to the first ": "
// is cut off, so "p: x, y" becomes "x, y", and two presets with the same ingredients compare as
// equal.
std::string conventionOfEntry(const PooledEntry& entry)
{
    const json maps = entry.result.value("map_metrics", json());
    if (!maps.is_object())
        return "";
    const json convention = maps.value("convention", json());
    const std::string description = convention.is_object() ? convention.value("description", std::string())
                                                           : MapConvention().description();
    // The ingredients, without the preset's name.
    const std::size_t colon = description.find(": ");
    return colon == std::string::npos ? description : description.substr(colon + 2);
}

// Map figures made under different conventions are never pooled together.
void refuseMixedConventions(const std::vector<PooledEntry>& entries)
{
    // Comparing with the first entry that has map figures is enough, since equality with it makes
    // the others equal among themselves. Entries without map figures go with any convention.
    const PooledEntry* first = nullptr;
    for (const PooledEntry& entry : entries) {
        if (entry.state != "done" || conventionOfEntry(entry).empty())
            continue;
        if (!first) {
            first = &entry;
        } else if (conventionOfEntry(entry) != conventionOfEntry(*first)) {
            throw Failure::line("Error: the entries' map figures follow different conventions and are not pooled: "
                                + first->name + " (" + conventionOfEntry(*first) + ") and " + entry.name + " ("
                                + conventionOfEntry(entry) + "); pool the entries of one convention together");
        }
    }
}

namespace {

// The first of Chromium's names on the PATH, or "".
std::string chromiumOnPath()
{
    // getenv gives null when PATH is unset, and a string must not be built from null; the empty
    // text then yields no folders. The folders are the outer loop, so an earlier folder wins over
    // an earlier name. Empty parts of PATH are skipped.
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');)
        for (const char* name : {"chromium", "chromium-browser", "google-chrome"})
            if (!folder.empty() && ::access((folder + "/" + name).c_str(), X_OK) == 0)
                return folder + "/" + name;
    return "";
}

// Prints each SVG figure beside itself as a PDF, by Chromium headless (an
// argument vector, no shell; its output dropped), a minute at most each.
void printFigures(const std::vector<std::string>& svgs)
{
    const std::string chromium = chromiumOnPath();
    if (chromium.empty())
        throw Failure::line("Error: --pdf prints the figures with Chromium, which is not on the PATH (Debian package "
                            "chromium); the SVG figures are written");
    for (const std::string& svg : svgs) {
        // Cuts off the last four characters, so the paths passed in must end in ".svg":
        // figures/a.svg becomes figures/a.pdf.
        const std::string pdf = svg.substr(0, svg.size() - 4) + ".pdf";
        std::error_code ec;
        const std::string url = "file://" + fs::absolute(svg, ec).string();
        std::vector<std::string> args = {chromium, "--headless", "--disable-gpu", "--no-pdf-header-footer",
                                         "--print-to-pdf=" + pdf, url};
        // Chromium's sandbox will not start for root.
        if (::geteuid() == 0)
            args.insert(args.begin() + 1, "--no-sandbox");
        // argv points into the strings of args, so args must be complete before it is filled:
        // inserting --no-sandbox later could move the strings. posix_spawn finds the end of the
        // list by the null pointer.
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t child = 0;
        const int started = posix_spawn(&child, chromium.c_str(), &actions, nullptr, argv.data(), environ);
        // Released before the result is checked, so that the throw below does not leave the
        // actions behind.
        posix_spawn_file_actions_destroy(&actions);
        if (started != 0)
            throw Failure::line("Error: cannot start " + chromium + " to print " + pdf);
        int status = 0;
        bool ended = false;
        // Looks up to 600 times with 0.1 s in between, about 60 s together. WNOHANG makes waitpid
        // return 0 while the child still runs, so the loop can give up, which a blocking wait
        // could not.
        for (int tenth = 0; tenth < 600 && !ended; ++tenth) {
            const pid_t done = ::waitpid(child, &status, WNOHANG);
            ended = done == child;
            if (!ended)
                ::usleep(100000);
        }
        // A process cannot ignore SIGKILL, so the blocking wait can follow it directly. That wait
        // also collects the child, which would otherwise remain as a zombie.
        if (!ended) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            throw Failure::line("Error: Chromium did not print " + pdf + " within 60 s");
        }
        // A figure counts as printed when Chromium ended by itself with status 0 and the PDF is
        // there. The first failure throws and leaves the figures after it unprinted.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !fs::exists(pdf, ec))
            throw Failure::line("Error: Chromium could not print " + pdf);
    }
}

} // namespace

namespace {

// The pooled files of the entries, written into outdir.
void writePooledFiles(const std::string& outdir, const std::vector<PooledEntry>& entries, const PoolSettings& settings)
{
    // Comes first, so that entries of mixed conventions throw before a file is written.
    refuseMixedConventions(entries);
    const std::vector<PooledRate> rates = poolRates(entries, settings);
    const PairedComparison comparison = compareEntries(entries, settings);
    // A null pointer tells the writers that no comparison was asked for; compareEntries has then
    // returned an empty one.
    const PairedComparison* compared = settings.compareColumn.empty() ? nullptr : &comparison;
    // These texts are built in full before the first file is written, so an exception while
    // building them leaves the earlier files in outdir as they were.
    std::vector<std::pair<const char*, std::string>> files = {
        {"summary.csv", summaryCsv(entries)},
        {"elements.csv", joinedElementTables(entries)},
        {"pooled.csv", pooledCsv(rates, settings)},
        {"summary.json", summaryJson(entries, rates, settings, compared)},
        {"index.html", poolIndexHtml(entries, rates, settings, compared)},
    };
    if (compared)
        files.emplace_back("compare.csv", compareCsv(comparison, settings));
    // The plots as files of their own, for a paper.
    std::error_code made;
    fs::create_directories(outdir + "/figures", made);
    std::vector<std::string> figurePaths;
    for (const auto& [name, svg] : poolFigures(entries, rates, settings, compared)) {
        const std::string path = outdir + "/figures/" + name;
        if (!writeFileAtomically(path, {{svg.data(), svg.size()}}))
            throw Failure::line("Error: cannot write " + path);
        figurePaths.push_back(path);
    }
    for (const auto& [name, text] : files) {
        const std::string path = outdir + "/" + name;
        if (!writeFileAtomically(path, {{text.data(), text.size()}}))
            throw Failure::line("Error: cannot write " + path);
    }
    // Last, so that every table is written whatever the printing does.
    if (settings.pdf)
        printFigures(figurePaths);
}

// A folder's own name: its last part, trailing separators left out.
std::string folderName(const std::string& folder)
{
    // runs/a/ has an empty last part, so the loop steps back to runs/a and the name is a. The root
    // is its own parent, and the last condition stops the loop there. Its name is then empty, and
    // folderLabels falls back on the paths as given.
    fs::path path(folder);
    while (!path.empty() && path.filename().empty() && path.has_parent_path() && path.parent_path() != path)
        path = path.parent_path();
    return path.filename().string();
}

} // namespace

std::vector<PooledEntry> writePool(const std::string& outdir, const std::vector<std::string>& names,
                                   const PoolSettings& settings)
{
    const std::vector<PooledEntry> entries = readPooledEntries(outdir, names);
    writePooledFiles(outdir, entries, settings);
    return entries;
}

std::pair<std::string, std::string> folderLabels(const std::string& folderA, const std::string& folderB)
{
    std::error_code ec;
    // equivalent looks at the folders on disk, so two spellings of one folder are caught. If it
    // cannot tell, for instance because a folder is absent, it returns false and the names are
    // compared below.
    if (fs::equivalent(folderA, folderB, ec))
        throw Failure::usage("sseval-batch: --pool compares two different result folders, not " + folderA
                                 + " with itself",
                             2);
    std::string a = folderName(folderA), b = folderName(folderB);
    // The labels become metadata values, group names and prefixes of entry names, so they must
    // differ and must name something. x/run and y/run would both be called run, and the paths as
    // given are used instead.
    if (a.empty() || b.empty() || a == b || a == "." || a == ".." || b == "." || b == "..") {
        a = folderA;
        b = folderB;
    }
    return {a, b};
}

// Compares two result folders by turning the folder into a metadata column: the entries of both go
// into one list, marked with their folder's label, and are then pooled and paired like one batch
// compared on that column. settings is taken by value because its compare fields and its grouping
// are changed here.
std::vector<PooledEntry> writeFolderComparison(const std::string& outdir, const std::string& folderA,
                                               const std::string& folderB, PoolSettings settings)
{
    std::error_code ec;
    for (const std::string& folder : {folderA, folderB}) {
        if (!fs::is_directory(folder, ec))
            throw Failure::line("Error: no such folder " + folder);
        // The pooled files have the same names in every output folder, so writing here would
        // replace the folder's own summary.csv, pooled.csv and the rest. equivalent needs paths
        // that exist, hence the test of outdir, which may not have been made yet.
        if (fs::exists(outdir, ec) && fs::equivalent(outdir, folder, ec))
            throw Failure::line("Error: the comparison of " + folderA + " and " + folderB
                                + " would be written into " + folder + ": give another --outdir");
    }
    const auto [labelA, labelB] = folderLabels(folderA, folderB);
    fs::create_directories(outdir, ec);
    if (!fs::is_directory(outdir, ec))
        throw Failure::line("Error: cannot make the folder " + outdir);
    std::vector<PooledEntry> entries;
    for (const auto& [folder, label] : {std::pair{folderA, labelA}, std::pair{folderB, labelB}}) {
        for (PooledEntry& entry : readPooledEntries(folder, pooledEntryNames(folder))) {
            // A column of this name would stand beside the one added below and give the entry two
            // values for its side.
            for (const auto& item : entry.metadata)
                if (item.first == kFolderColumn)
                    throw Failure::line("Error: " + folder + "/" + entry.name + " has a metadata column \""
                                        + kFolderColumn + "\", which the comparison of two folders names them by");
            // Must be taken before the label goes into the name: a/x and b/x can pair because
            // pairName is x on both sides.
            entry.pairName = entry.name;
            // The path from outdir to the entry's folder, worked out from the absolute paths as
            // text. With outdir /w/cmp and folder /w/a, the entry x gets ../a/x.
            entry.folder = fs::path(fs::absolute(folder) / entry.name).lexically_relative(fs::absolute(outdir))
                               .generic_string();
            entry.name = label + "/" + entry.name;
            // Put at the front, so that the folder comes first among the metadata columns of the
            // tables.
            entry.metadata.insert(entry.metadata.begin(), {kFolderColumn, label});
            entries.push_back(std::move(entry));
        }
    }
    settings.compareColumn = kFolderColumn;
    settings.compareA = labelA;
    settings.compareB = labelB;
    // Grouping by folder keeps the two sides apart in the pooled rates; without it their counts
    // would be summed into one rate. Columns the caller grouped by are kept and come after it.
    if (std::find(settings.groupBy.begin(), settings.groupBy.end(), kFolderColumn) == settings.groupBy.end())
        settings.groupBy.insert(settings.groupBy.begin(), kFolderColumn);
    writePooledFiles(outdir, entries, settings);
    return entries;
}

} // namespace sseval
