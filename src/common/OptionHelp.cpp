#include "common/OptionHelp.h"

#include <algorithm>
#include <sstream>
#include <vector>

namespace sseval {

namespace {

// Lines of --help are wrapped at this width.
constexpr std::size_t kHelpWidth = 100;
// An option and its value longer than this stand on a line of their own,
// their text below them, rather than pushing every text to the right.
constexpr std::size_t kLongestHead = 24;

} // namespace

std::string OptionHelp::make_help(const CLI::App* app, std::string name, CLI::AppFormatMode) const
{
    std::vector<const CLI::Option*> options =
        app->get_options([](const CLI::Option* option) { return !option->get_positional(); });
    // Help and version last, after the options of a run.
    std::stable_partition(options.begin(), options.end(), [app](const CLI::Option* option) {
        return option != app->get_help_ptr() && option != app->get_version_ptr();
    });
    std::vector<std::string> heads;
    std::size_t column = 0;
    for (const CLI::Option* option : options) {
        std::string head = "  ";
        for (const char c : option->get_name(false, true))
            head += c == ',' ? std::string(", ") : std::string(1, c);
        if (option->get_type_size_max() > 0 && !option->get_type_name().empty())
            head += " " + option->get_type_name();
        if (head.size() <= kLongestHead)
            column = std::max(column, head.size() + 2);
        heads.push_back(head);
    }
    std::string text = usage_;
    const std::size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, name);
    text += heading_ + "\n";
    for (std::size_t k = 0; k < options.size(); ++k) {
        std::string line = heads[k];
        if (line.size() + 2 > column) {
            text += line + "\n";
            line.clear();
        }
        line.resize(column, ' ');
        std::istringstream words(options[k]->get_description());
        std::string word;
        bool first = true;
        while (words >> word) {
            if (!first && line.size() + 1 + word.size() > kHelpWidth) {
                text += line + "\n";
                line = std::string(column, ' ') + word;
            } else {
                line += (first ? "" : " ") + word;
            }
            first = false;
        }
        text += line + "\n";
    }
    return text;
}

bool parseOptions(CLI::App& app, const std::vector<std::string>& arguments, std::ostream& out,
                  const std::string& versionLine)
{
    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        out << app.help() << std::flush;
        return false;
    } catch (const CLI::CallForVersion&) {
        out << versionLine << std::endl;
        return false;
    }
    return true;
}

} // namespace sseval
