// The options of a program through CLI11: its --help text, made from the
// option table (the program's usage lines, a heading, then one line per
// option - its names and value in one column, its description wrapped in
// the next), and the answering of --help and --version.
#pragma once

#include <CLI/CLI.hpp>

#include <ostream>
#include <string>
#include <vector>

namespace sseval {

class OptionHelp : public CLI::Formatter {
public:
    OptionHelp(std::string usage, std::string heading) : usage_(std::move(usage)), heading_(std::move(heading)) {}
    std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override;

private:
    std::string usage_;   // the usage lines, "%s" standing for the program's name
    std::string heading_; // the line before the options
};

// Parses the arguments after the program's name with app. --help and
// --version are answered on out (the help text; versionLine and a line end)
// and give false; a command line CLI11 cannot parse throws its ParseError.
bool parseOptions(CLI::App& app, const std::vector<std::string>& arguments, std::ostream& out,
                  const std::string& versionLine);

} // namespace sseval
