/*
 * Turns a command line into one of three jobs: run a manifest's entries and pool them, pool one
 * finished folder, or compare two finished folders. runBatchCommand parses the arguments into a
 * BatchLine, checks that the options go together, and only then picks the job, so the jobs can
 * rely on the fields they need being set. A command line that cannot be used travels as UsageError
 * and ends with status 2; trouble met while working travels as Failure. The steps of a manifest
 * run are ordered so that bad input is refused before an entry starts, and the folder's lock spans
 * both the run and the pooling.
 */
#include "batch/BatchCommand.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <thread>

#include "batch/Batch.h"
#include "batch/Manifest.h"
#include "batch/Pool.h"
#include "common/FolderLock.h"
#include "common/OutputFile.h"
#include "sseval/Options.h"
#include "sseval/Failure.h"

namespace sseval {

namespace fs = std::filesystem;

std::string batchHelpText()
{
    return "Usage: sseval-batch [options] [sseval options] MANIFEST\n"
           "       sseval-batch --pool OUTDIR\n"
           "       sseval-batch --pool OUTDIR_A OUTDIR_B --outdir DIR\n"
           "\n"
           "Runs sseval on every entry of MANIFEST (a CSV or TSV table with the columns name, structure,\n"
           "helices and sticks, and optional columns of sseval options), each into OUTDIR/NAME/, then pools\n"
           "the results into OUTDIR: summary.csv, elements.csv, pooled.csv, summary.json and index.html.\n"
           "\n"
           "Options:\n"
           "  --outdir DIR    the output folder (by default the manifest's name without its extension,\n"
           "                  beside it)\n"
           "  -j, --jobs N    entries run at once (by default the number of cores)\n"
           "  --resume        skip entries whose result is complete, from the same command, and newer\n"
           "                  than their inputs\n"
           "  --html          each entry's HTML report too (NAME/report.html)\n"
           "  --only NAMES    run only these entries (NAME or NAME,NAME,...), and pool nothing\n"
           "  --pool OUTDIR   pool the entries already run in OUTDIR (listed in OUTDIR/entries.txt)\n"
           "  --pool A B      compare the entries of result folder A with those of B, pairing those of the\n"
           "                  same name and metadata, into --outdir DIR (compare.csv)\n"
           "  --group-by COLS pool within each group of these metadata columns (detector,resolution)\n"
           "  --bands B       bands of the resolution column, such as 0-5,5-8,8-12 (lo <= r < hi)\n"
           "  --bootstrap N   draws of the pooled rates' 95% bootstrap intervals (2000; 0 for none)\n"
           "  --seed S        the seed of the draws (1)\n"
           "  --compare COL=A,B  pair the entries of metadata value A and B of COL (compare.csv)\n"
           "  --pdf           each figure of OUTDIR/figures printed to PDF too (by Chromium)\n"
           "  --ceiling       score each entry's perfect-detector map too (NAME/ceiling.json), at its\n"
           "                  resolution column (else 6 A), and pool it beside each rate\n"
           "  -h, --help      this text\n"
           "  --version       the version\n"
           "\n"
           "Every other option before MANIFEST is an sseval option (sseval --help) given to every entry;\n"
           "a manifest's option column sets it for its row. --json, --table, --outdir and --html are\n"
           "the batch's own.\n"
           "\n"
           "Exit status: 0 when every entry is done, 1 when some entry failed or an input could not be\n"
           "used, 2 for a command line that cannot be used.\n";
}

namespace {

// What the command line said, before it is known to make sense. The optional fields keep "not
// given" apart from a value, which the checks on forbidden combinations and the defaults in
// runManifest depend on. ssevalOptions keeps the arguments as they were typed, so an option and
// its value may be one element or two neighbouring ones.
struct BatchLine {
    std::optional<std::string> outdir, only, pool, manifest;
    std::optional<std::string> versus; // the second folder of --pool A B
    PoolSettings pooling;
    std::optional<unsigned> jobs;
    bool resume = false, html = false, help = false, version = false, ceiling = false;
    std::vector<std::string> ssevalOptions;
};

// Does not derive from std::exception, so only a handler naming it takes it. It must be thrown
// inside the first try block of runBatchCommand, the one place that catches it.
struct UsageError {
    std::string message;
};

// An unknown name gives false, so the parser treats an unknown long option as one that takes a
// value and leaves judging it to checkSsevalOptions.
bool ssevalFlag(const std::string& name)
{
    const Option* option = findOption(name);
    return option != nullptr && option->kind == OptionKind::Flag;
}

unsigned jobCount(const std::string& text)
{
    unsigned long jobs = 0;
    // Digits alone are let through because stoul would also take a sign or leading spaces, and
    // five of them cannot overflow it. "00008" gives 8; "1025" passes here and fails the range
    // test below.
    const bool digits = !text.empty() && text.size() <= 5 && text.find_first_not_of("0123456789") == std::string::npos;
    if (digits)
        jobs = std::stoul(text);
    if (!digits || jobs < 1 || jobs > 1024)
        throw UsageError{"sseval-batch: the option --jobs takes a whole number from 1 to 1024, not " + text};
    return static_cast<unsigned>(jobs);
}

// Both bounds are included. The caller passes the option's name only for the message.
std::uint64_t wholeNumber(const std::string& option, const std::string& text, std::uint64_t least, std::uint64_t most)
{
    // Ten digits reach at most 9999999999, which fits 64 bits, so stoull cannot throw.
    const bool digits = !text.empty() && text.size() <= 10 && text.find_first_not_of("0123456789") == std::string::npos;
    // Text that is not a number leaves 0 here, which lies in range when least is 0. The test below
    // therefore asks for digits first: "abc" as a seed is refused, not read as 0.
    const std::uint64_t n = digits ? std::stoull(text) : 0;
    if (!digits || n < least || n > most)
        throw UsageError{"sseval-batch: the option " + option + " takes a whole number from " + std::to_string(least)
                         + " to " + std::to_string(most) + ", not " + text};
    return n;
}

void takeComparison(const std::string& text, PoolSettings& pooling)
{
    // The comma is looked for after the equals sign, so one inside the column's name does not
    // split the values. In "detector=A,B" eq is 8 and comma is 10, which gives "detector", "A" and
    // "B".
    const std::size_t eq = text.find('='), comma = text.find(',', eq == std::string::npos ? 0 : eq);
    // Refuses a missing sign, an empty column, an empty first or second value, and a third value.
    if (eq == std::string::npos || eq == 0 || comma == std::string::npos || comma == eq + 1 || comma + 1 >= text.size()
        || text.find(',', comma + 1) != std::string::npos)
        throw UsageError{"sseval-batch: the option --compare takes a metadata column and two of its values, such as "
                         "detector=A,B, not " + text};
    pooling.compareColumn = text.substr(0, eq);
    pooling.compareA = text.substr(eq + 1, comma - eq - 1);
    pooling.compareB = text.substr(comma + 1);
    // Equal values would pair each entry with itself.
    if (pooling.compareA == pooling.compareB)
        throw UsageError{"sseval-batch: the option --compare needs two different values, not " + text};
}

std::vector<std::string> groupColumns(const std::string& text)
{
    std::vector<std::string> columns;
    std::size_t start = 0;
    // The loop runs once more when start equals the size, so an empty text or a trailing comma
    // yields an empty column and is refused. For "detector,resolution", 19 characters long, start
    // goes 0, 9, 20 and the loop ends.
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string column = text.substr(start, comma - start);
        start = comma + 1;
        if (column.empty() || std::find(columns.begin(), columns.end(), column) != columns.end())
            throw UsageError{"sseval-batch: the option --group-by takes metadata columns such as detector,resolution, "
                             "each once, not " + text};
        columns.push_back(column);
    }
    return columns;
}

std::vector<MetadataBand> bandsOf(const std::string& text)
{
    try {
        // A Failure from the band parser is turned into a UsageError, so bad bands end with status
        // 2 like other bad options.
        return PoolSettings::parseBands(text);
    } catch (const Failure& f) {
        throw UsageError{f.message()};
    }
}

// Reads the arguments from left to right, starting after the program's name. It judges each option
// by itself; whether they may stand together is checked in runBatchCommand. A repeated --outdir,
// --jobs or --seed keeps its last value, while sseval options pile up in order.
BatchLine parseBatchLine(const std::vector<std::string>& args)
{
    BatchLine line;
    std::size_t poolEnd = 0; // the argument that ended --pool's value
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Tested before the argument is looked at, so an option after the manifest is refused too.
        if (line.manifest)
            throw UsageError{"sseval-batch: nothing may follow the manifest, not " + arg};
        // An empty argument and a lone "-" count as names, not options. A name is folder B only
        // when it directly follows the value of --pool: in "--pool A B" poolEnd is 2 and B is
        // argument 3. In "--pool A --seed 2 B" B becomes the manifest, which runBatchCommand then
        // refuses beside --pool.
        if (arg.empty() || arg[0] != '-' || arg == "-") {
            // After --pool A, a folder B to compare A with; options may follow.
            if (line.pool && !line.versus && i == poolEnd + 1)
                line.versus = arg;
            else
                line.manifest = arg;
            continue;
        }
        // Only the first equals sign splits, so "--compare=detector=A,B" has the value
        // "detector=A,B".
        const std::size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        // Gives the text after the equals sign, or takes the next argument and moves i past it. It
        // must be called at most once per option, as a second call would swallow another argument.
        // The next argument is taken even when it begins with a dash.
        const auto value = [&]() -> std::string {
            if (equals != std::string::npos)
                return arg.substr(equals + 1);
            if (i + 1 >= args.size())
                throw UsageError{"sseval-batch: the option " + name + " needs a value"};
            return args[++i];
        };
        // The batch's own names come before the test for sseval options, so --outdir and --html
        // are never passed on to the entries. "-j8", "-j 8" and "-j=8" all give 8 jobs.
        if (name == "-h" || name == "--help")
            line.help = true;
        else if (name == "--version")
            line.version = true;
        else if (name == "--outdir")
            line.outdir = value();
        else if (name == "-j" || name == "--jobs")
            line.jobs = jobCount(value());
        else if (name.compare(0, 2, "-j") == 0 && name.size() > 2 && name[1] == 'j')
            line.jobs = jobCount(name.substr(2));
        else if (name == "--resume")
            line.resume = true;
        else if (name == "--html")
            line.html = true;
        else if (name == "--ceiling")
            line.ceiling = true;
        else if (name == "--pdf")
            line.pooling.pdf = true;
        else if (name == "--only")
            line.only = value();
        else if (name == "--pool") {
            line.pool = value();
            // Must follow the call of value(), which moves i onto the folder when it is a separate
            // argument.
            poolEnd = i;
        }
        else if (name == "--group-by")
            line.pooling.groupBy = groupColumns(value());
        else if (name == "--bands")
            line.pooling.bands = bandsOf(value());
        else if (name == "--bootstrap")
            line.pooling.draws = static_cast<int>(wholeNumber("--bootstrap", value(), 0, 1000000));
        else if (name == "--compare")
            takeComparison(value(), line.pooling);
        else if (name == "--seed")
            line.pooling.seed = wholeNumber("--seed", value(), 0, 4000000000ULL);
        else if (name == "--json" || name == "--table" || name == "--chimerax")
            throw UsageError{"sseval-batch: " + name + " is the batch's own: each entry's is written into its folder"};
        else if (ssevalFlag(name) || equals != std::string::npos)
            line.ssevalOptions.push_back(arg);
        else if (name.compare(0, 2, "--") == 0) {
            // The option and its value stay two elements, in this order, as they would on sseval's
            // own command line.
            line.ssevalOptions.push_back(arg);
            line.ssevalOptions.push_back(value());
        } else
            throw UsageError{"sseval-batch: unknown option " + arg};
    }
    return line;
}

// sseval's own reading of the options given to every entry, so that a wrong
// one is said once, before any entry runs.
void checkSsevalOptions(const std::vector<std::string>& options)
{
    // The request is built only to see whether building it throws, and is then dropped.
    // entryRequest reads the options again for each entry.
    try {
        EvaluationRequest request;
        takeOptions(request, givenOptionsOf(options));
    } catch (const Failure& failure) {
        // A Failure may carry no message of its own; what() then fills in, so the user is not left
        // with an empty line.
        std::string message = failure.message();
        if (message.empty())
            message = "sseval-batch: the sseval options cannot be read: " + std::string(failure.what());
        throw UsageError{message};
    }
}

// Rounds to the nearest second first, so the parts carry properly: 59.6 gives "1:00", not "0:60".
// 3725.4 becomes 3725 and prints as "1:02:05", and the hours appear only from 3600 seconds on.
std::string clock(double seconds)
{
    const long total = static_cast<long>(seconds + 0.5);
    char text[32];
    if (total >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    return text;
}

// Progress as entries end: a bar redrawn in place on a terminal, a line per
// entry otherwise; failures always on a line of their own.
class Progress {
public:
    // The bar is drawn at once, at zero, so a terminal shows something before the first entry
    // ends. err must outlive this object, which keeps a reference to it.
    Progress(std::ostream& err, bool terminal, std::size_t total)
        : err_(err), terminal_(terminal), total_(total), start_(std::chrono::steady_clock::now())
    {
        if (terminal_)
            drawBar();
    }

    // Called once for each entry that ends, whatever its state. The counters and the stream are
    // used without a lock here, so calls must not overlap.
    void finished(const EntryOutcome& outcome)
    {
        // Counted before the text is made, so the first entry to end reads [1/N]. The number is
        // the order of ending, not the place in the manifest.
        ++finished_;
        if (outcome.state == EntryState::Failed)
            ++failed_;
        if (outcome.state == EntryState::Skipped)
            ++skipped_;
        const std::string count = "[" + std::to_string(finished_) + "/" + std::to_string(total_) + "] ";
        // Stays empty for a done or skipped entry on a terminal, where only the bar moves.
        std::string line;
        if (outcome.state == EntryState::Failed)
            line = count + outcome.name + " failed (status " + std::to_string(outcome.status) + "): " + outcome.message;
        else if (!terminal_)
            line = count + outcome.name
                   + (outcome.state == EntryState::Skipped ? " skipped (up to date)" : " done in " + seconds(outcome.seconds));
        if (terminal_) {
            // Goes back to the first column and erases to the end of the line, so a failure's text
            // takes the place of the old bar and the new bar is drawn below it.
            err_ << "\r\033[K";
            if (!line.empty())
                err_ << line << '\n';
            drawBar();
        } else if (!line.empty()) {
            err_ << line << '\n';
        }
        err_.flush();
    }

    void close()
    {
        // The bar has no line end of its own; without this one the closing account would be
        // written onto its line.
        if (terminal_)
            err_ << '\n' << std::flush;
    }

private:
    static std::string seconds(double s)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f s", s);
        return text;
    }

    void drawBar()
    {
        constexpr int width = 30;
        // Whole-number division, so the bar fills only when the last entry ends: 3 of 8 gives 3 *
        // 30 / 8 = 11 marks. With no entries the bar is full and the division by zero is avoided.
        const std::size_t filled = total_ == 0 ? width : finished_ * width / total_;
        std::string bar(filled, '#');
        bar.resize(width, '-');
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        // Skipped entries are left out of the average, as they take next to no time and would make
        // the estimate far too short. After 60 s with 5 of 11 finished, 2 of them skipped, it is
        // 60 / 3 * 6 = 120 s, shown as "2:00 left". Time is measured on the wall clock, so entries
        // running side by side are already accounted for.
        const std::size_t ran = finished_ - skipped_;
        std::string left = "";
        if (ran > 0 && finished_ < total_)
            left = ", " + clock(elapsed / static_cast<double>(ran) * static_cast<double>(total_ - finished_)) + " left";
        err_ << "[" << bar << "] " << finished_ << "/" << total_ << " (" << failed_ << " failed)" << left
             << std::flush;
    }

    std::ostream& err_;
    bool terminal_;
    std::size_t total_;
    std::size_t finished_ = 0, failed_ = 0, skipped_ = 0;
    std::chrono::steady_clock::time_point start_;
};

// "runs/set.csv" gives "runs/set" and "set.csv" gives "set". A manifest without an extension gives
// its own path, which runManifest refuses because it is a file and not a folder.
std::string defaultOutdir(const std::string& manifest)
{
    fs::path path(manifest);
    std::string stem = path.stem().string();
    // A stem of "." or ".." would name the manifest's own folder or its parent, so a fixed name
    // stands in.
    if (stem.empty() || stem == "." || stem == "..")
        stem = "sseval-batch";
    return (path.has_parent_path() ? path.parent_path() / stem : fs::path(stem)).string();
}

// Returns 1 when some listed entry is not done, although the pooled files have been written by
// then.
int poolOnly(const std::string& outdir, const PoolSettings& pooling, std::ostream& out)
{
    std::error_code ec;
    if (!fs::is_directory(outdir, ec))
        throw Failure::line("Error: no such folder " + outdir);
    // Taken before the names are read and held until the return, so a batch holding the same lock
    // cannot change the folder between the reading and the pooling. The empty callbacks mean that
    // neither a wait nor a warning is shown.
    const FolderLock lock(outdir, [] {}, [](const std::string&) {});
    const std::vector<std::string> names = pooledEntryNames(outdir);
    const std::vector<PooledEntry> entries = writePool(outdir, names, pooling);
    const auto done = std::count_if(entries.begin(), entries.end(), [](const PooledEntry& e) { return e.state == "done"; });
    out << "Pooled " << names.size() << " entries (" << done << " done) into " << outdir << "\n";
    return static_cast<std::size_t>(done) == names.size() ? 0 : 1;
}

// Two result folders compared into outdir. Each folder is held (its lock)
// while it is read, as --pool holds it.
int compareFolders(const std::string& folderA, const std::string& folderB, const std::string& outdir,
                   const PoolSettings& pooling, std::ostream& out)
{
    // Both folders are checked before either is locked, so a mistyped one is reported without
    // waiting for the other.
    std::error_code ec;
    for (const std::string& folder : {folderA, folderB})
        if (!fs::is_directory(folder, ec))
            throw Failure::line("Error: no such folder " + folder);
    folderLabels(folderA, folderB); // one folder given twice is refused before it is locked twice
    // Both locks last until the function returns, which is after the comparison has been written.
    const FolderLock lockA(folderA, [] {}, [](const std::string&) {});
    const FolderLock lockB(folderB, [] {}, [](const std::string&) {});
    const std::vector<PooledEntry> entries = writeFolderComparison(outdir, folderA, folderB, pooling);
    const auto done = std::count_if(entries.begin(), entries.end(), [](const PooledEntry& e) { return e.state == "done"; });
    out << "Compared " << entries.size() << " entries (" << done << " done) of " << folderA << " and " << folderB
        << " into " << outdir << "\n";
    return static_cast<std::size_t>(done) == entries.size() ? 0 : 1;
}

// The caller must have made sure that line.manifest is set. An entry that fails does not throw
// here: it comes back as an outcome and turns the status to 1, while a manifest or folder that
// cannot be used throws Failure.
int runManifest(const BatchLine& line, std::ostream& out, std::ostream& err, bool terminal)
{
    const Manifest manifest = readManifest(*line.manifest);
    BatchSettings settings;
    settings.outdir = line.outdir ? *line.outdir : defaultOutdir(*line.manifest);
    // hardware_concurrency may return 0 when the number of cores is unknown; at least one job must
    // run.
    settings.jobs = line.jobs ? *line.jobs : std::max(1u, std::thread::hardware_concurrency());
    settings.resume = line.resume;
    settings.html = line.html;
    settings.ceiling = line.ceiling;
    settings.globalOptions = line.ssevalOptions;

    // A copy, since --only replaces the list by its selection.
    std::vector<ManifestEntry> entries = manifest.entries;
    if (line.only) {
        // One name, or several joined by commas (names hold none).
        std::vector<ManifestEntry> chosen;
        std::size_t start = 0;
        // A trailing comma gives an empty last name, which matches nothing, as the manifest admits
        // no empty name, and so is refused. The selection follows the order of --only and keeps a
        // repeated name once: "b,a,b" runs b, then a.
        while (start <= line.only->size()) {
            const std::size_t comma = std::min(line.only->find(',', start), line.only->size());
            const std::string name = line.only->substr(start, comma - start);
            start = comma + 1;
            const auto found =
                std::find_if(entries.begin(), entries.end(), [&](const ManifestEntry& e) { return e.name == name; });
            if (found == entries.end())
                throw Failure::line("Error: " + manifest.path + " has no entry named " + name);
            if (std::none_of(chosen.begin(), chosen.end(), [&](const ManifestEntry& e) { return e.name == name; }))
                chosen.push_back(*found);
        }
        entries = chosen;
    }
    // Every entry's options, as sseval takes them, before any entry runs.
    for (const ManifestEntry& entry : entries) {
        try {
            // Called only for the Failure it may throw; the handler adds the manifest's path and
            // the row's line, which the options alone do not know.
            entryRequest(entry, settings);
        } catch (const Failure& failure) {
            throw Failure::line("Error: " + manifest.path + ":" + std::to_string(entry.line) + ": " + failure.message());
        }
    }
    std::error_code ec;
    // The error code is not looked at, because the test below decides: a folder that was already
    // there is as good as a new one.
    fs::create_directories(settings.outdir, ec);
    if (!fs::is_directory(settings.outdir, ec))
        throw Failure::line("Error: cannot make the output folder " + settings.outdir);
    // The pooled files and entries.txt must not replace the manifest.
    for (const std::string& pooled : reservedEntryNames()) {
        // With an error code, equivalent returns false instead of throwing when the pooled file
        // does not exist yet. It compares the files themselves, so a manifest reached through a
        // link or another spelling is recognised.
        std::error_code same;
        if (fs::equivalent(*line.manifest, settings.outdir + "/" + pooled, same))
            throw Failure::line("Error: the manifest " + *line.manifest + " would be replaced by the batch's "
                                + pooled + ": give another --outdir");
    }
    // Held until the pooled files are written: a second batch into the
    // same folder waits for this one. A run of one entry (--only, as the
    // workflow's jobs run side by side) writes only that entry's folder and
    // pools nothing: it holds no lock.
    std::optional<FolderLock> lock;
    if (!line.only)
        lock.emplace(
            settings.outdir,
            [&] { err << "Waiting for another batch writing into " << settings.outdir << " to finish ..." << std::endl; },
            [&](const std::string& warning) { err << warning << std::flush; });
    // Written under the lock and before the run, so that --pool finds the full list even if the
    // run is cut short. --only leaves it alone, as it would shrink the list to the chosen entries.
    if (!line.only) {
        std::string names;
        for (const ManifestEntry& entry : entries)
            names += entry.name + "\n";
        if (!writeTextFile(settings.outdir + "/entries.txt", names))
            throw Failure::line("Error: cannot write " + settings.outdir + "/entries.txt");
    }

    // Must outlive runBatch, whose callback holds a reference to it.
    Progress progress(err, terminal, entries.size());
    const std::vector<EntryOutcome> outcomes =
        runBatch(entries, settings, [&progress](const EntryOutcome& outcome) { progress.finished(outcome); });
    progress.close();

    std::size_t done = 0, skipped = 0, failed = 0;
    for (const EntryOutcome& outcome : outcomes) {
        if (outcome.state == EntryState::Done)
            ++done;
        else if (outcome.state == EntryState::Skipped)
            ++skipped;
        else
            ++failed;
    }
    if (!line.only) {
        // All entries are handed to the pool in the manifest's order, failed ones included, not
        // just those that ran well.
        std::vector<std::string> names;
        for (const ManifestEntry& entry : entries)
            names.push_back(entry.name);
        writePool(settings.outdir, names, line.pooling);
    }
    // Reads, for example, "5 entries: 3 done, 1 up to date, 1 failed; pooled results in DIR".
    out << entries.size() << (entries.size() == 1 ? " entry: " : " entries: ") << done << " done";
    if (skipped > 0)
        out << ", " << skipped << " up to date";
    out << ", " << failed << " failed";
    if (!line.only)
        out << "; pooled results in " << settings.outdir;
    out << "\n";
    // Failures are named again after the account, with the status file to look into, as their
    // first lines may be far up among the progress.
    for (const EntryOutcome& outcome : outcomes)
        if (outcome.state == EntryState::Failed)
            err << "Failed: " << outcome.name << ": " << outcome.message << " (see "
                << entryFiles(settings.outdir, outcome.name).status() << ")\n";
    // Entries skipped as up to date count as success.
    return failed == 0 ? 0 : 1;
}

} // namespace

// Works in two stages with separate handlers: the first only reads and checks the command line,
// the second does the work. This keeps status 2 for the command line alone.
int runBatchCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool terminal)
{
    BatchLine line;
    try {
        line = parseBatchLine(args);
        // Comes after the whole line is parsed, so --help beside a malformed option still ends
        // with status 2, but before the checks below, so it needs no manifest.
        if (line.help) {
            out << batchHelpText();
            return 0;
        }
        if (line.version) {
            out << "sseval-batch " << SSEVAL_VERSION << "\n";
            return 0;
        }
        // The parser sets versus only after --pool, so a second folder implies a first, and the
        // call of compareFolders may read both. The check on outdir below makes its third value
        // certain too.
        if (line.versus) {
            if (line.manifest || line.only || line.resume || line.html || line.jobs || line.ceiling
                || !line.ssevalOptions.empty())
                throw UsageError{"sseval-batch: --pool A B takes no manifest and no option but --outdir and the "
                                 "pooling's (--group-by, --bands, --bootstrap, --seed, --pdf)"};
            if (!line.pooling.compareColumn.empty())
                throw UsageError{"sseval-batch: --pool A B compares folder A with folder B: it takes no --compare"};
            if (!line.outdir)
                throw UsageError{"sseval-batch: --pool A B needs --outdir, the folder for the comparison"};
        } else if (line.pool && (line.manifest || line.only || line.resume || line.html || line.outdir || line.jobs
                                 || !line.ssevalOptions.empty()))
            throw UsageError{"sseval-batch: --pool takes no manifest and no other option"};
        // From here on either pool or manifest is set, never both, which lets the dispatch below
        // choose by pool alone.
        if (!line.pool && !line.manifest)
            throw UsageError{"sseval-batch: no manifest given"};
        // Matters only to a manifest run: both forms of --pool have refused sseval options by now.
        checkSsevalOptions(line.ssevalOptions);
    } catch (const UsageError& usage) {
        err << usage.message << "\n"
            << "Usage: sseval-batch [options] [sseval options] MANIFEST\n"
            << "       sseval-batch --pool OUTDIR\n"
            << "       sseval-batch --pool OUTDIR_A OUTDIR_B --outdir DIR\n"
            << "(sseval-batch --help for the options)\n";
        return 2;
    }
    // Only Failure and a lack of memory are handled here; other exceptions pass on to the caller.
    try {
        if (line.versus)
            return compareFolders(*line.pool, *line.versus, *line.outdir, line.pooling, out);
        return line.pool ? poolOnly(*line.pool, line.pooling, out) : runManifest(line, out, err, terminal);
    } catch (const Failure& failure) {
        err << failure.shownText();
        // A Failure may carry status 0, which must not be reported as success.
        return failure.status() == 0 ? 1 : failure.status();
    } catch (const std::bad_alloc&) {
        err << "Error: out of memory\n";
        return 1;
    }
}

} // namespace sseval
