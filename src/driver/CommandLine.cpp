#include "driver/CommandLine.h"

#include <CLI/CLI.hpp>

#include <memory>

#include "common/OptionHelp.h"
#include "common/StreamSink.h"
#include "sseval/Failure.h"
#include "sseval/Options.h"

namespace sseval {

namespace {

// The command line's parser, made from the option table: each option bound
// to the text (or the flag) it is given.
struct Parser {
    CLI::App app;
    std::vector<std::optional<std::string>> values;
    std::unique_ptr<bool[]> flags;
    std::vector<std::string> arguments;

    explicit Parser(const std::string& program)
        : app("", program), values(optionTable().size()), flags(new bool[optionTable().size()]())
    {
        app.formatter(std::make_shared<OptionHelp>(usageText("%s"), "Options, before the four arguments:"));
        // The options come before the four arguments; anything after the first
        // argument is an argument, and unknown options are answered below.
        app.positionals_at_end(true);
        app.allow_extras(true);
        app.set_help_flag("-h,--help", "this text");
        app.set_version_flag("--version", std::string("sseval ") + SSEVAL_VERSION, "the version");
        const std::vector<Option>& table = optionTable();
        for (std::size_t i = 0; i < table.size(); ++i) {
            const Option& option = table[i];
            if (option.kind == OptionKind::Flag)
                app.add_flag(option.name, flags[i], option.help);
            else
                app.add_option(option.name, values[i], option.help)
                    ->type_name(option.valueName)
                    ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
        }
        app.add_option("arguments", arguments, "the four arguments");
    }

    // The options given, as the table takes them.
    std::vector<GivenOption> given() const
    {
        std::vector<GivenOption> taken;
        const std::vector<Option>& table = optionTable();
        for (std::size_t i = 0; i < table.size(); ++i) {
            if (table[i].kind == OptionKind::Flag ? flags[i] : values[i].has_value())
                taken.push_back({&table[i], values[i].value_or("")});
        }
        return taken;
    }

    // The first option before the arguments that the table does not know, or "".
    std::string firstUnknown(const std::vector<std::string>& args) const
    {
        for (std::size_t i = 1; i < args.size() && args[i].compare(0, 2, "--") == 0; ++i) {
            const std::string name = args[i].substr(0, args[i].find('='));
            const CLI::Option* option = app.get_option_no_throw(name);
            if (option == nullptr)
                return args[i];
            if (option->get_type_size_max() > 0 && name.size() == args[i].size())
                ++i; // its value
        }
        return "";
    }
};

} // namespace

std::string usageText(const std::string& programName)
{
    return "usage: " + programName + " trueStructureFileLocation " + " DetectedHelixFileLocation"
           + " DetectedStickFileLocation " + " LocationToCreateOutputFile " + "\n"
           + "Only trueStructureFileLocation is required. Replace argument with 'Empty' if not using it.\n";
}

std::string helpText(const std::string& programName)
{
    Parser parser(programName);
    return parser.app.help();
}

std::optional<EvaluationRequest> parseCommandLine(const std::vector<std::string>& args, std::ostream& out)
{
    const std::string program = args.empty() ? std::string("sseval") : args[0];
    Parser parser(program);
    // An option given an empty value as --name= is the option and an empty
    // value (CLI11 would take the argument after it as its value).
    std::vector<std::string> given(args.begin() + (args.empty() ? 0 : 1), args.end());
    for (std::size_t i = 0; i < given.size() && given[i].compare(0, 2, "--") == 0; ++i) {
        const std::string name = given[i].substr(0, given[i].find('='));
        const CLI::Option* option = parser.app.get_option_no_throw(name);
        if (option == nullptr || option->get_type_size_max() == 0)
            continue;
        if (given[i].size() == name.size() + 1) {
            given[i] = name;
            given.insert(given.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::string());
        }
        if (given[i].size() == name.size())
            ++i; // its value
    }
    try {
        if (!parseOptions(parser.app, given, out, std::string("sseval ") + SSEVAL_VERSION))
            return std::nullopt;
    } catch (const CLI::ParseError&) {
        // An option without its value: it is the last one given, unless an
        // unknown option comes before it.
        const std::string unknown = parser.firstUnknown(args);
        if (!unknown.empty())
            throw Failure::usage("sseval: unknown option " + unknown, 1);
        const std::string name = args.back().substr(0, args.back().find('='));
        const Option* option = findOption(name);
        throw Failure::usage("sseval: the option " + name + " needs " + (option ? option->needs : "a value"), 1);
    }
    const std::vector<std::string> extras = parser.app.remaining();
    if (!extras.empty())
        throw Failure::usage("sseval: unknown option " + extras.front(), 1);

    EvaluationRequest request;
    takeOptions(request, parser.given(), [&parser] {
        if (parser.arguments.size() != 4)
            throw Failure::usage("", 1);
    });
    request.inputs.trueStructure = parser.arguments[0];
    request.inputs.detectedHelices = parser.arguments[1];
    request.inputs.detectedSticks = parser.arguments[2];
    request.inputs.report = parser.arguments[3];
    return request;
}

int runSseval(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    const std::string program = args.empty() ? std::string("sseval") : args[0];
    try {
        std::optional<EvaluationRequest> request = parseCommandLine(args, out);
        if (!request)
            return 0;
        return runRequest(std::move(*request), out, err);
    } catch (const Failure& failure) {
        showFailure(failure, out, err, usageText(program));
        return failure.status();
    }
}

} // namespace sseval
