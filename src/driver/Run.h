// The command line and the fixed order of the stages of one comparison run.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "driver/RunState.h"

// What the options before the four arguments ask for besides the run.
struct RunOptions {
    bool summary = false;                // --summary: the summary block after the run
    std::optional<std::string> jsonPath; // --json FILE: the whole result as JSON
    std::optional<std::string> htmlPath; // --html FILE: the HTML report
    std::optional<std::string> chimeraxPath; // --chimerax FILE.cxc: the ChimeraX scene
    std::optional<std::string> chain;        // --chain ID: the chain of the true structure to read
    std::optional<std::string> ss;           // --ss records|dssp|auto: where its helices and strands come from
};

// Runs the tool on args (args[0] is the program name; options, then the four
// arguments) and returns the exit status. Progress goes to out, the
// comparison accounts to err.
int runSseval(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The two lines printed for a wrong number of arguments.
void printUsage(const std::string& programName, std::ostream& out);

// The options, as --help lists them after the usage.
void printOptions(std::ostream& out);

// The first argument up to and including its last '/' or '\\'; "./" when it
// has neither.
std::string baseDirOf(const std::string& trueArg);
