// The sseval command line: the options and the four arguments parsed, the
// evaluation run, and its outputs written from the result - the axis files,
// the console account, the comparison report and, when asked for, the
// summary, the JSON result, the HTML report and the ChimeraX scene.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "sseval/Evaluate.h"

namespace sseval {

// What the options before the four arguments ask for.
struct RunOptions {
    bool summary = false;                    // --summary: the summary block after the run
    std::optional<std::string> jsonPath;     // --json FILE: the whole result as JSON
    std::optional<std::string> htmlPath;     // --html FILE: the HTML report
    std::optional<std::string> chimeraxPath; // --chimerax FILE.cxc: the ChimeraX scene
    std::optional<std::string> sheetMap;     // --sheet-map NAME: NAME.mrc, a map of detected strands
    std::optional<std::string> tablePath;    // --table FILE.csv: the tidy per-element table
    EvaluationSettings settings;             // --chain ID, --ss records|dssp|auto
};

// A parsed command line: the options and the four arguments.
struct CommandLine {
    RunOptions options;
    std::vector<std::string> arguments; // the four arguments, after the program name
};

// The two lines printed for a wrong number of arguments.
std::string usageText(const std::string& programName);

// The usage, then every option as the option table describes it.
std::string helpText(const std::string& programName);

// Parses args (args[0] the program name): the options, then exactly four
// arguments. Throws a usage Failure (status 1) for an unknown option, an
// option without its value or with a value it does not take, and a wrong
// number of arguments; throws nothing for --help and --version, which
// parseCommandLine answers by returning no command line after printing
// (status 0).
std::optional<CommandLine> parseCommandLine(const std::vector<std::string>& args, std::ostream& out);

// Maps already in memory that stand for a command line's detected-helix map
// and sheet map (its arguments then only name them).
struct MapsInMemory {
    std::optional<MRC> helices;
    std::optional<MRC> sheets;
};

// The files a parsed command line reads, as far as they may exist: the true
// structure in each form it may take, the detected-helix map or the files of
// its series, the stick file and the files of the series its name carries,
// and the sheet map.
std::vector<std::string> inputFiles(const CommandLine& line);

// The evaluation's inputs a parsed command line names, the maps given
// standing for its detected-helix map and sheet map.
EvaluationInputs evaluationInputs(const CommandLine& line, MapsInMemory maps);

// Runs a parsed command line as runSseval does - the output paths checked,
// the output folder prepared and held, the evaluation, every output written
// - with the maps given. Throws the Failure runSseval would show (running
// out of memory as "Error: out of memory while <stage>"); returns the status
// of the writing (1 when an output could not be written) and leaves the
// result in *result when given.
int runParsedCommandLine(const CommandLine& line, MapsInMemory maps, std::ostream& out, std::ostream& err,
                         RunResult* result = nullptr);

// Runs the tool on args and returns the exit status. Progress and the
// per-element account go to out, the comparison accounts and warnings to err.
int runSseval(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace sseval
