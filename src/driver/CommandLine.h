// The sseval command line: the options (from the option table) and the four
// arguments parsed into a request, and the request run.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "sseval/Request.h"

namespace sseval {

// The two lines printed for a wrong number of arguments.
std::string usageText(const std::string& programName);

// The usage, then every option as the option table describes it.
std::string helpText(const std::string& programName);

// Parses args (args[0] the program name): the options, then exactly four
// arguments, into the request they ask for. Throws a usage Failure (status
// 1) for an unknown option, an option without its value or with a value it
// does not take, and a wrong number of arguments; throws nothing for --help
// and --version, which parseCommandLine answers by returning no request
// after printing (status 0).
std::optional<EvaluationRequest> parseCommandLine(const std::vector<std::string>& args, std::ostream& out);

// Runs the tool on args and returns the exit status. Progress and the
// per-element account go to out, the comparison accounts and warnings to err.
int runSseval(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace sseval
