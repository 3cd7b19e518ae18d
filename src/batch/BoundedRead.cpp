/*
 * Puts limits on what is read from result files: bytes per file, nesting per JSON text and size
 * per number. Input beyond a limit comes back as an absent or discarded value rather than an
 * exception, so callers test the result.
 */
#include "batch/BoundedRead.h"

#include <cmath>

#include "common/OutputFile.h"

namespace sseval {

// A plain loop with a counter, so the depth of the text costs no stack.
bool jsonDepthWithin(const std::string& text, int maxDepth)
{
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // Skips the escaped character, so \" does not end the string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth)
                return false;
        } else if (c == ']' || c == '}') {
            // Stray closers may take this below zero; such text is left for the parser to refuse.
            --depth;
        }
    }
    return true;
}

std::optional<std::string> readBoundedFile(const std::string& path, std::uintmax_t maxBytes, std::string* why)
{
    std::string text;
    switch (readSmallFile(path, maxBytes, text)) {
    case SmallFile::Read: return text;
    case SmallFile::Missing: break;
    case SmallFile::NotAFile:
        if (why)
            *why = "not a regular file";
        break;
    case SmallFile::TooLarge:
        // Shifting by 20 turns bytes into whole MiB.
        if (why)
            *why = "larger than " + std::to_string(maxBytes >> 20) + " MiB";
        break;
    case SmallFile::Unreadable:
        if (why)
            *why = "cannot be read";
        break;
    }
    return std::nullopt;
}

std::optional<double> figureOf(const nlohmann::json* value)
{
    if (value == nullptr || !value->is_number())
        return std::nullopt;
    const double v = value->get<double>();
    if (!std::isfinite(v) || std::fabs(v) > kLargestFigure)
        return std::nullopt;
    return v;
}

nlohmann::json parseBoundedJson(const std::string& text, const nlohmann::json::parser_callback_t& callback)
{
    if (!jsonDepthWithin(text, kMaxJsonDepth))
        return nlohmann::json(nlohmann::json::value_t::discarded);
    // The false turns off exceptions, so malformed text gives a discarded value.
    return nlohmann::json::parse(text, callback, false);
}

} // namespace sseval
