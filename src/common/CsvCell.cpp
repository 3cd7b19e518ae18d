/*
 * Makes one CSV cell in two steps: an apostrophe goes before text that reads as a formula, then
 * the result is quoted if it needs to be. An empty text stays empty.
 */
#include "common/CsvCell.h"

#include <cstdlib>

namespace sseval {

namespace {

bool readAsFormula(const std::string& text)
{
    if (text.empty())
        return false;
    const char first = text.front();
    if (first != '=' && first != '+' && first != '-' && first != '@' && first != '\t' && first != '\r')
        return false;
    if (first == '\t' || first == '\r' || first == '=' || first == '@')
        return true;
    // A sign: a number is no formula.
    char* end = nullptr;
    // strtod must use up the whole text: "-1.5" is a number, but "-1+2" stops after "-1" and
    // counts as a formula.
    std::strtod(text.c_str(), &end);
    return end != text.c_str() + text.size();
}

} // namespace

std::string csvTextCell(const std::string& text)
{
    const std::string value = readAsFormula(text) ? "'" + text : text;
    if (value.find_first_of(",\"\r\n") == std::string::npos)
        return value;
    std::string quoted = "\"";
    for (const char c : value) {
        // A quote inside a quoted cell is doubled: a"b becomes "a""b".
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

} // namespace sseval
