// The option table: every option of an evaluation once, with its name, its
// value, its help and how its value goes into a request. The command line's
// parser and help, the batch's option columns and options, the Python
// module's keywords and its type stub are all made from it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "sseval/Request.h"

namespace sseval {

enum class OptionKind {
    Flag,   // on when given
    Number, // a number, given as text (the command line's, a manifest cell's, Python's repr)
    Text,   // a word or a list
    Path,   // a file or folder (a manifest's cell is relative to its folder)
};

// Where an option belongs: the evaluation (every front end takes it as it
// is) or the outputs (each front end names its files its own way).
enum class OptionRoom { Evaluation, Output };

struct Option {
    std::string name;      // "--level"
    std::string keyword;   // "level": the Python keyword and the manifest column
    OptionKind kind;
    OptionRoom room;
    std::string valueName; // the value as the help shows it ("X"); "" for a flag
    std::string needs;     // what the value is, for "the option --level needs a number"
    std::string help;
    // For an output written to a file: the file's name in a folder of the
    // run's own (the Python module's outdir, a batch entry's folder).
    std::string fileName;
    bool manifestColumn = false; // a batch manifest may set it for one row
};

// Every option, in the order the help lists them.
const std::vector<Option>& optionTable();

// The option of a name ("--level") or a keyword ("level"), or null.
const Option* findOption(const std::string& name);
const Option* findOptionByKeyword(const std::string& keyword);

// An option given, with its value ("" for a flag).
struct GivenOption {
    const Option* option;
    std::string value;
};

// Puts the given options into the request, an option given twice taking its
// last value. The values are checked in a fixed order - the flags, the
// inputs' options (--ss, --chain, --outdir), then the others - and the
// options against each other; betweenStages runs after the inputs' options
// (the command line checks its arguments there). Throws a usage Failure
// (status 1), such as "sseval: the option --level takes a number above 0,
// not -1", for the first value that cannot be used.
void takeOptions(EvaluationRequest& request, const std::vector<GivenOption>& given,
                 const std::function<void()>& betweenStages = nullptr);

} // namespace sseval
