// Reading text as UTF-8: where each well-formed sequence ends, so that the
// pages written from names and paths (which may come in any encoding) hold
// well-formed text only.
#pragma once

#include <cstddef>
#include <string>

namespace sseval {

// The length of the well-formed UTF-8 sequence that starts text at i, or 0
// when the bytes there are not one (a stray continuation byte, a sequence
// cut short, an overlong form, a surrogate or a code point beyond U+10FFFF).
std::size_t utf8SequenceLength(const std::string& text, std::size_t i);

} // namespace sseval
