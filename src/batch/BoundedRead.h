// An entry folder's files read within bounds: each a regular file no larger
// than its limit, and JSON nested no deeper than real results are. A file
// put in place of one - a device, a link to one, a document nested a
// hundred thousand deep - is an unreadable file, never a wait, an
// exhausted memory or an overflowed stack.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace sseval {

// The largest status.json, result.json, elements.csv and entries.txt read.
constexpr std::uintmax_t kMaxStatusBytes = std::uintmax_t(1) << 20;   // 1 MiB
constexpr std::uintmax_t kMaxResultBytes = std::uintmax_t(1) << 28;   // 256 MiB
constexpr std::uintmax_t kMaxTableBytes = std::uintmax_t(1) << 28;    // 256 MiB
constexpr std::uintmax_t kMaxEntryListBytes = std::uintmax_t(1) << 24; // 16 MiB
// The deepest nesting of a JSON document read (a result nests 6 deep).
constexpr int kMaxJsonDepth = 64;

// Whether text's arrays and objects nest at most maxDepth deep (brackets
// inside strings not counted).
bool jsonDepthWithin(const std::string& text, int maxDepth);

// The text of a file within its bound, or nothing, with why in *why ("not a
// regular file", "larger than 1 MiB", ...) when the file is there but not
// read; *why is left empty when there is no file.
std::optional<std::string> readBoundedFile(const std::string& path, std::uintmax_t maxBytes, std::string* why);

// No figure of a real entry comes near this (a length of a million
// kilometres, a count of a trillion): a number beyond it in an entry's file
// is damage, read as missing, as sums, squares and plot scales of it would
// overflow.
constexpr double kLargestFigure = 1e15;

// A JSON number within kLargestFigure, or nothing (not a number, or beyond).
std::optional<double> figureOf(const nlohmann::json* value);

// A JSON document parsed when it nests within kMaxJsonDepth; else, and for
// text that is not JSON, a discarded value (is_discarded()).
nlohmann::json parseBoundedJson(const std::string& text, const nlohmann::json::parser_callback_t& callback = nullptr);

} // namespace sseval
