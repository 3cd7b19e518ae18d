// Text for the HTML pages (the run's report, the benchmark set's index):
// names and paths made safe for a page, numbers with fixed decimals.
#pragma once

#include <string>

namespace sseval {

// The text with every byte that is not part of well-formed UTF-8 (a path
// named in Latin-1, say), and every control character but tab and line
// breaks, as U+FFFD.
std::string printableUtf8(const std::string& text);

// The text with the markup characters (& < > ") as entities, its other
// bytes as they are.
std::string markupEscaped(const std::string& text);

// Any text for a page: markup characters as entities, and every byte that is
// not part of well-formed UTF-8 as U+FFFD, as the JSON result writes it;
// control characters are kept. The run's report writes its text so.
std::string htmlText(const std::string& text);

// Any text for a page, printable: markup characters as entities and
// printableUtf8's replacements. The benchmark set's index writes its text so.
std::string htmlPrintableText(const std::string& text);

// A number with fixed decimals as a C++ stream in the global locale writes
// it: a negative value that rounds to zero keeps its sign ("-0.00").
std::string fixed(double value, int decimals);

// A number with fixed decimals as printf writes it, never "-0.0": the same
// on every machine.
std::string fixedNoNegativeZero(double value, int decimals);

} // namespace sseval
