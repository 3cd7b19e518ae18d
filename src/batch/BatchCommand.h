// The sseval-batch command line: a manifest's entries run into an output
// folder (in parallel, resumable, with progress), then pooled; or an output
// folder's entries pooled alone (--pool).
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace sseval {

// The help text.
std::string batchHelpText();

// Runs sseval-batch on args (args[0] the program name) and returns the exit
// status: 0 when every entry is done, 1 when some entry failed or the
// manifest or the pooled files could not be used, 2 for a command line that
// cannot be used. The closing account goes to out; progress, failures and
// errors to err, with a redrawn progress bar when terminal is true.
int runBatchCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool terminal);

} // namespace sseval
