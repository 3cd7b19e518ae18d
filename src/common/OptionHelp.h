// The --help text of a program, made from its CLI11 option table: the
// program's usage lines, a heading, then one line per option - its names and
// value in one column, its description wrapped in the next.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

namespace sseval {

class OptionHelp : public CLI::Formatter {
public:
    OptionHelp(std::string usage, std::string heading) : usage_(std::move(usage)), heading_(std::move(heading)) {}
    std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override;

private:
    std::string usage_;   // the usage lines, "%s" standing for the program's name
    std::string heading_; // the line before the options
};

} // namespace sseval
