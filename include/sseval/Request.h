// One evaluation asked for: what it reads, how it runs and what it writes.
// The command line, the batch and the Python module each build a request
// (the option table, Options.h, puts each option's value into it), then run
// it: evaluate, then writeOutputs, or runRequest for both with the output
// folder prepared and held.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "sseval/Evaluate.h"
#include "sseval/Result.h"

namespace sseval {

// The files written from the result besides the axis files and the report
// (whose path is inputs.report): each when asked for.
struct OutputRequest {
    bool summary = false;                 // the summary block on standard output, after the report
    std::optional<std::string> json;      // the whole result as JSON
    std::optional<std::string> html;      // the HTML report
    std::optional<std::string> chimerax;  // the ChimeraX scene (FILE.cxc, its BILD file beside it)
    std::optional<std::string> table;     // the tidy per-element table (CSV)
};

struct EvaluationRequest {
    EvaluationInputs inputs;
    EvaluationSettings settings;
    OutputRequest outputs;
};

// Evaluates the request's inputs with its settings (its outputs are only
// written by writeOutputs).
RunResult evaluate(EvaluationRequest request, Sink& sink);

// Every output from the result, in the order a run writes them: the axis
// files, the matching's account, the report and the per-element account,
// then the summary, the JSON result, the HTML report, the ChimeraX scene and
// the tidy table. Returns 0, or 1 when an output could not be written (said
// on err); throws the Failure of a sheet file that cannot be written.
int writeOutputs(const RunResult& result, const OutputRequest& outputs, std::ostream& out, std::ostream& err);

// The whole run: the output paths checked against the inputs and each
// other, the output folder made and held against another run writing into
// it, the evaluation (its messages on out and err) and writeOutputs. Throws
// the Failure a run ends with (running out of memory as "Error: out of
// memory while <stage>"); returns writeOutputs's status and leaves the
// result in *kept when given.
int runRequest(EvaluationRequest request, std::ostream& out, std::ostream& err, RunResult* kept = nullptr);

// The files a request reads, as far as they may exist: the true structure in
// each form it may take, the detected-helix map or the files of its series,
// the stick file and the files of the series its name carries, and the sheet
// map.
std::vector<std::string> inputFiles(const EvaluationRequest& request);

} // namespace sseval
