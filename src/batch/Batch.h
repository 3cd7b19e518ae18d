// Running a benchmark set: every manifest entry evaluated through the
// library on a few threads, each into a folder of its own under the batch's
// output folder, with its console streams, its command and how it ended
// (status.json). An entry that fails is recorded and the others go on.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "batch/Manifest.h"
#include "sseval/Options.h"

namespace sseval {

// The folder under a batch's output folder that keeps the DSSP assignments
// its entries share.
constexpr const char* kDsspCacheFolder = "dssp-cache";

struct BatchSettings {
    std::string outdir;                     // the entries' folders go under it
    unsigned jobs = 1;                      // entries run at once
    bool resume = false;                    // skip entries whose result is complete and newer than their inputs
    bool html = false;                      // each entry's HTML report too
    std::vector<std::string> globalOptions; // sseval options for every entry, before the row's own
    // Each entry's ceiling too (--ceiling): the perfect-detector map of its
    // structure at its resolution (its metadata column resolution, else
    // 6 A), scored under the entry's options, into NAME/ceiling.json.
    bool ceiling = false;
};

enum class EntryState { Done, Failed, Skipped };

struct EntryOutcome {
    std::string name;
    EntryState state = EntryState::Failed;
    int status = 0;      // sseval's exit status
    std::string message; // for a failed entry, the error it ended with
    double seconds = 0.0;
};

// The files of an entry's folder.
struct EntryFiles {
    std::string folder;
    std::string report() const { return folder + "/report.csv"; }
    std::string json() const { return folder + "/result.json"; }
    std::string table() const { return folder + "/elements.csv"; }
    std::string html() const { return folder + "/report.html"; }
    std::string axes() const { return folder + "/axes"; }
    std::string console() const { return folder + "/console.txt"; }
    std::string comparisons() const { return folder + "/comparisons.txt"; }
    std::string command() const { return folder + "/command.txt"; }
    std::string status() const { return folder + "/status.json"; }
    std::string ceiling() const { return folder + "/ceiling.json"; }
};
EntryFiles entryFiles(const std::string& outdir, const std::string& name);

// The sseval command line that does what an entry does, recorded in its
// folder (command.txt, status.json) and compared when resuming (the
// program's name first): the global options, the row's options, the outputs
// in the entry's folder, then the four arguments.
std::vector<std::string> entryCommandLine(const ManifestEntry& entry, const BatchSettings& settings);

// Options as the batch keeps them - "--level=0.3", "--level" "0.3" or
// "--split", from its command line or a manifest's row - as the option table
// takes them. Throws a usage Failure for an option the table does not know.
std::vector<GivenOption> givenOptionsOf(const std::vector<std::string>& words);

// The request an entry runs: the global options, the row's options, the
// outputs in the entry's folder and the four arguments (what
// entryCommandLine records). Throws the usage Failure of an option that
// cannot be used.
EvaluationRequest entryRequest(const ManifestEntry& entry, const BatchSettings& settings);

// Whether an entry's earlier run can stand: it ended well with the same
// command line, and its result is newer than every file it read.
bool entryUpToDate(const ManifestEntry& entry, const BatchSettings& settings);

// Runs one entry (or skips it, when resuming and it is up to date).
EntryOutcome runEntry(const ManifestEntry& entry, const BatchSettings& settings);

// Runs the entries on settings.jobs threads, in the manifest's order as
// threads come free; finished is called (one call at a time) as each ends.
// The outcomes come back in the manifest's order.
std::vector<EntryOutcome> runBatch(const std::vector<ManifestEntry>& entries, const BatchSettings& settings,
                                   const std::function<void(const EntryOutcome&)>& finished);

// The message an ended run leaves: its first "Error"/"sseval:" line on the
// error stream, else a banner's message on standard output, else the last
// line of the error stream.
std::string failureMessage(const std::string& out, const std::string& err, int status);

} // namespace sseval
