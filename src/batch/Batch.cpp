#include "batch/Batch.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "batch/BoundedRead.h"
#include "protein/StructureFile.h"
#include "report/JsonResult.h"
#include "simulate/Simulate.h"
#include "sseval/Evaluate.h"
#include "common/OutputFile.h"
#include "common/StreamSink.h"
#include "driver/CommandLine.h"
#include "sseval/Failure.h"
#include "sseval/Options.h"

namespace sseval {

namespace fs = std::filesystem;
using nlohmann::json;

EntryFiles entryFiles(const std::string& outdir, const std::string& name)
{
    return EntryFiles{outdir + "/" + name};
}

std::vector<std::string> entryCommandLine(const ManifestEntry& entry, const BatchSettings& settings)
{
    const EntryFiles files = entryFiles(settings.outdir, entry.name);
    std::vector<std::string> args = {"sseval"};
    args.insert(args.end(), settings.globalOptions.begin(), settings.globalOptions.end());
    args.insert(args.end(), entry.options.begin(), entry.options.end());
    args.insert(args.end(), {"--outdir", files.axes(), "--json", files.json(), "--table", files.table()});
    if (settings.html)
        args.insert(args.end(), {"--html", files.html()});
    args.insert(args.end(), {entry.structure, entry.helices, entry.sticks, files.report()});
    return args;
}

std::vector<GivenOption> givenOptionsOf(const std::vector<std::string>& words)
{
    std::vector<GivenOption> given;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        const std::size_t equals = word.find('=');
        const std::string name = word.substr(0, equals);
        const Option* option = findOption(name);
        if (option == nullptr)
            throw Failure::usage("sseval: unknown option " + word, 1);
        if (option->kind == OptionKind::Flag) {
            const std::string value = equals == std::string::npos ? "true" : word.substr(equals + 1);
            if (value == "true" || value == "yes" || value == "1" || value == "on")
                given.push_back({option, ""});
            else if (value != "false" && value != "no" && value != "0" && value != "off")
                throw Failure::usage("sseval: the option " + name + " takes no value, not " + value, 1);
        } else if (equals != std::string::npos) {
            given.push_back({option, word.substr(equals + 1)});
        } else if (i + 1 < words.size()) {
            given.push_back({option, words[++i]});
        } else {
            throw Failure::usage("sseval: the option " + name + " needs " + option->needs, 1);
        }
    }
    return given;
}

EvaluationRequest entryRequest(const ManifestEntry& entry, const BatchSettings& settings)
{
    const EntryFiles files = entryFiles(settings.outdir, entry.name);
    std::vector<GivenOption> given = givenOptionsOf(settings.globalOptions);
    const std::vector<GivenOption> own = givenOptionsOf(entry.options);
    given.insert(given.end(), own.begin(), own.end());
    EvaluationRequest request;
    takeOptions(request, given);
    request.settings.outputFolder = files.axes();
    // Entries on one structure share its DSSP assignment, kept in the
    // output folder by what mkdssp is handed.
    request.settings.dssp.cacheFolder = settings.outdir + "/" + kDsspCacheFolder;
    request.outputs.json = files.json();
    request.outputs.table = files.table();
    if (settings.html)
        request.outputs.html = files.html();
    request.inputs.trueStructure = entry.structure;
    request.inputs.detectedHelices = entry.helices;
    request.inputs.detectedSticks = entry.sticks;
    request.inputs.report = files.report();
    return request;
}

namespace {

// A command line as one shell line, each argument quoted where it must be.
std::string shellLine(const std::vector<std::string>& args)
{
    std::string line;
    for (const std::string& arg : args) {
        if (!line.empty())
            line += ' ';
        const bool plain = !arg.empty() && arg.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                                 "0123456789_-+=./,:@%")
                                               == std::string::npos;
        if (plain) {
            line += arg;
            continue;
        }
        line += '\'';
        for (char c : arg)
            line += c == '\'' ? std::string("'\\''") : std::string(1, c);
        line += '\'';
    }
    return line;
}

const char* stateName(EntryState state)
{
    switch (state) {
    case EntryState::Done: return "done";
    case EntryState::Skipped: return "skipped";
    case EntryState::Failed: break;
    }
    return "failed";
}

} // namespace

std::string failureMessage(const std::string& out, const std::string& err, int status)
{
    std::istringstream errLines(err);
    std::string line, last;
    while (std::getline(errLines, line)) {
        if (line.compare(0, 5, "Error") == 0 || line.compare(0, 7, "sseval:") == 0)
            return line;
        if (!line.empty())
            last = line;
    }
    // A banner: its heading line "==== in ...", then the message.
    std::istringstream outLines(out);
    bool heading = false;
    while (std::getline(outLines, line)) {
        if (heading && !line.empty())
            return line;
        heading = line.compare(0, 4, "====") == 0 && line.find(" in ") != std::string::npos;
    }
    return last.empty() ? "sseval ended with exit status " + std::to_string(status) : last;
}

namespace {

// The row's metadata as its status records it: a list of column and value.
json metadataJson(const ManifestEntry& entry)
{
    json list = json::array();
    for (const auto& [column, value] : entry.metadata)
        list.push_back({{"column", column}, {"value", value}});
    return list;
}

} // namespace

bool entryUpToDate(const ManifestEntry& entry, const BatchSettings& settings)
{
    const EntryFiles files = entryFiles(settings.outdir, entry.name);
    const std::vector<std::string> args = entryCommandLine(entry, settings);
    // A status that cannot be read as one - too large, nested too deep, a
    // field of the wrong kind - means the entry runs again.
    const json status = parseBoundedJson(readBoundedFile(files.status(), kMaxStatusBytes, nullptr).value_or(""));
    const auto field = [&status](const char* key) { return status.is_object() ? status.value(key, json()) : json(); };
    // Metadata changed in the manifest is written again.
    const json metadata = entry.metadata.empty() ? json() : metadataJson(entry);
    if (field("state") != "done" || field("command") != json(args) || field("metadata") != metadata
        || !field("status").is_number_integer()
        || !field("message").is_string() || !field("seconds").is_number() || !field("name").is_string())
        return false;
    std::error_code ec;
    const auto made = fs::last_write_time(files.json(), ec);
    if (ec || fs::file_size(files.json(), ec) == 0 || ec)
        return false;
    // The files the entry reads, as sseval itself names them.
    std::optional<EvaluationRequest> request;
    try {
        request = entryRequest(entry, settings);
    } catch (const Failure&) {
        return false;
    }
    for (const std::string& input : inputFiles(*request)) {
        std::error_code missing;
        const auto changed = fs::last_write_time(input, missing);
        if (!missing && changed >= made)
            return false;
    }
    return true;
}

namespace {

// The resolution of an entry's ceiling: its metadata column resolution
// when that is a number from 0.1 to 100, else 6 angstrom.
double ceilingResolution(const ManifestEntry& entry)
{
    for (const auto& [column, value] : entry.metadata)
        if (column == "resolution") {
            try {
                std::size_t used = 0;
                const double r = std::stod(value, &used);
                if (used == value.size() && r >= 0.1 && r <= 100.0)
                    return r;
            } catch (const std::exception&) {
            }
        }
    return 6.0;
}

// The entry's ceiling: the perfect-detector maps of its structure's helices
// (and, when the entry has a sheet map or traces strands, of its strands),
// made in memory as sseval-simulate makes them, scored under the entry's
// own options; its JSON result into NAME/ceiling.json. A ceiling that
// cannot be made is said on the entry's error stream and left out.
void writeCeiling(const ManifestEntry& entry, const BatchSettings& settings, const EntryFiles& files,
                  std::ostream& err)
{
    try {
        EvaluationRequest request = entryRequest(entry, settings);
        const std::optional<StructureFile> structure = findStructureFile(request.inputs.trueStructure);
        if (!structure)
            return;
        std::ostringstream resolution;
        resolution << ceilingResolution(entry);
        std::vector<std::string> simulate = {"sseval-simulate", "--resolution", resolution.str()};
        const std::string chains = request.settings.chains.text();
        if (!chains.empty()) {
            simulate.push_back("--chain");
            simulate.push_back(chains);
        }
        SilentSink quiet;
        std::vector<std::string> helices = simulate;
        helices.push_back(structure->path);
        EvaluationInputs inputs;
        inputs.trueStructure = request.inputs.trueStructure;
        inputs.detectedHelices = files.folder + "/ceiling1";
        inputs.helixMap = simulateMapOf(helices, quiet);
        if (!request.inputs.sheetMap.empty() || request.settings.sheetAxes || request.settings.grouping.strandClass) {
            std::vector<std::string> strands = simulate;
            strands.insert(strands.end(), {"--elements", "strands", structure->path});
            inputs.sheetMapValues = simulateMapOf(strands, quiet);
            inputs.sheetMap = "ceiling strands";
        }
        EvaluationSettings ceiling = request.settings;
        // The perfect map is a density: the entry's grouping (its split, its
        // fraction), not what belongs to the kind of its own map (a level in
        // its units, labels, a kind, classes).
        MapGrouping& grouping = ceiling.grouping;
        grouping.level.reset();
        grouping.labels = false;
        grouping.kind.reset();
        grouping.kindFromValues = false;
        grouping.helixClass.reset();
        grouping.strandClass.reset();
        grouping.nucleicClass.reset();
        ceiling.sheetLevel.reset();
        ceiling.writesFiles = false;
        const RunResult result = evaluate(std::move(inputs), ceiling, quiet);
        nlohmann::ordered_json document = resultDocument(result);
        document["ceiling"] = {{"resolution", ceilingResolution(entry)},
                               {"map", "the perfect-detector density of the structure's helices (and strands)"}};
        if (!writeTextFile(files.ceiling(), document.dump(2, ' ', false, json::error_handler_t::replace) + "\n"))
            err << "Warning: cannot write " << files.ceiling() << "\n";
    } catch (const Failure& failure) {
        err << "Warning: no ceiling for " << entry.name << ": " << failure.message() << "\n";
    }
}

} // namespace

EntryOutcome runEntry(const ManifestEntry& entry, const BatchSettings& settings)
{
    EntryOutcome outcome;
    outcome.name = entry.name;
    if (settings.resume && entryUpToDate(entry, settings)) {
        outcome.state = EntryState::Skipped;
        return outcome;
    }
    const auto start = std::chrono::steady_clock::now();
    const EntryFiles files = entryFiles(settings.outdir, entry.name);
    const std::vector<std::string> args = entryCommandLine(entry, settings);
    std::error_code ec;
    // An entry's folder is its own: a link there would have its files
    // written into the folder it names.
    if (fs::is_symlink(files.folder, ec)) {
        outcome.status = 1;
        outcome.message = "Error: the entry folder " + files.folder + " is a symbolic link";
        return outcome;
    }
    fs::create_directories(files.folder, ec);
    // What an earlier run left must not pass for this one's.
    for (const std::string& stale : {files.status(), files.json(), files.table(), files.report(), files.html(),
                                     files.ceiling()})
        fs::remove(stale, ec);
    std::ostringstream out, err;
    if (!writeTextFile(files.command(), shellLine(args) + "\n")) {
        outcome.status = 1;
        outcome.message = "Error: cannot write " + files.command();
        return outcome;
    }
    try {
        try {
            outcome.status = runRequest(entryRequest(entry, settings), out, err);
        } catch (const Failure& failure) {
            // Shown as the command line shows it.
            showFailure(failure, out, err, usageText("sseval"));
            outcome.status = failure.status();
        }
    } catch (const std::exception& e) {
        // Anything else ends the entry, not the batch.
        err << "Error: " << e.what() << '\n';
        outcome.status = 1;
    }
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    outcome.state = outcome.status == 0 ? EntryState::Done : EntryState::Failed;
    if (outcome.state == EntryState::Failed)
        outcome.message = failureMessage(out.str(), err.str(), outcome.status);
    if (settings.ceiling && outcome.state == EntryState::Done)
        writeCeiling(entry, settings, files, err);
    const bool streams = writeTextFile(files.console(), out.str()) && writeTextFile(files.comparisons(), err.str());
    json status = {{"name", entry.name},
                   {"state", stateName(outcome.state)},
                   {"status", outcome.status},
                   {"message", outcome.message},
                   {"seconds", outcome.seconds},
                   {"command", args}};
    // The row's metadata, in the manifest's order, for the pooled tables.
    if (!entry.metadata.empty())
        status["metadata"] = metadataJson(entry);
    if (!streams || !writeTextFile(files.status(), status.dump(2, ' ', false, json::error_handler_t::replace) + "\n")) {
        outcome.state = EntryState::Failed;
        outcome.status = outcome.status == 0 ? 1 : outcome.status;
        outcome.message = "Error: cannot write the files of " + files.folder;
    }
    return outcome;
}

std::vector<EntryOutcome> runBatch(const std::vector<ManifestEntry>& entries, const BatchSettings& settings,
                                   const std::function<void(const EntryOutcome&)>& finished)
{
    std::vector<EntryOutcome> outcomes(entries.size());
    std::atomic<std::size_t> next{0};
    std::mutex reporting;
    const auto work = [&] {
        for (std::size_t i = next++; i < entries.size(); i = next++) {
            try {
                outcomes[i] = runEntry(entries[i], settings);
            } catch (const std::exception& e) {
                // An entry that cannot even be recorded ends itself, not the batch.
                outcomes[i].name = entries[i].name;
                outcomes[i].status = 1;
                outcomes[i].message = std::string("Error: ") + e.what();
            }
            const std::lock_guard<std::mutex> lock(reporting);
            if (finished)
                finished(outcomes[i]);
        }
    };
    const std::size_t threads = std::max<std::size_t>(1, std::min<std::size_t>(settings.jobs, entries.size()));
    std::vector<std::thread> pool;
    for (std::size_t t = 1; t < threads; ++t)
        pool.emplace_back(work);
    work();
    for (std::thread& thread : pool)
        thread.join();
    return outcomes;
}

} // namespace sseval
