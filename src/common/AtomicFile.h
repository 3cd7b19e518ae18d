// Files that are either written whole or not at all: written to a temporary
// name beside the target and renamed onto it, so that no half-written file
// is ever left where a reader would take it for the real one.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace sseval {

// The pieces of a file's contents, in order.
using FileChunks = std::vector<std::pair<const void*, std::size_t>>;

// Writes the chunks to path through a temporary file in the same folder.
// The file gets the permissions any new file gets. False (and nothing left
// behind) when it cannot be written.
bool writeFileAtomically(const std::string& path, const FileChunks& chunks);

} // namespace sseval
