/*
 * Prepares strings for a page in two separate steps, repairing the bytes and escaping the markup;
 * htmlText and htmlPrintableText chain both and differ in whether control characters are replaced.
 * The two number formatters stand apart from these and keep no state.
 */
#include "report/Html.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iomanip>
#include <sstream>

#include "common/Utf8.h"

namespace sseval {

namespace {

const char* const kReplacement = "\xEF\xBF\xBD"; // U+FFFD

// The text as well-formed UTF-8, with or without control characters.
std::string wellFormed(const std::string& text, bool replaceControls)
{
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        // A length of 0 marks a byte that starts no valid sequence. One byte is then replaced and
        // the scan resumes at the next, so "a\xE9z" keeps its a and z around one U+FFFD.
        const std::size_t length = utf8SequenceLength(text, i);
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const bool control = replaceControls && length == 1
                             && (c == 0x7F || (c < 0x20 && c != '\t' && c != '\n' && c != '\r'));
        if (length == 0 || control) {
            out += kReplacement;
            ++i;
            continue;
        }
        out.append(text, i, length);
        i += length;
    }
    return out;
}

} // namespace

std::string printableUtf8(const std::string& text)
{
    return wellFormed(text, true);
}

std::string markupEscaped(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string htmlText(const std::string& text)
{
    return markupEscaped(wellFormed(text, false));
}

std::string htmlPrintableText(const std::string& text)
{
    return markupEscaped(wellFormed(text, true));
}

std::string fixed(double value, int decimals)
{
    std::ostringstream text;
    text << std::fixed << std::setprecision(decimals) << value;
    return text.str();
}

std::string fixedNoNegativeZero(double value, int decimals)
{
    // Half a unit of the last decimal: with two decimals the limit is 0.005, so -0.004 becomes 0
    // before printing and loses its sign.
    if (std::fabs(value) < 0.5 * std::pow(10.0, -decimals))
        value = 0.0;
    // The first call measures the length; the extra byte holds the terminating null and is cut off
    // again.
    const int size = std::snprintf(nullptr, 0, "%.*f", decimals, value);
    std::string out(static_cast<std::size_t>(std::max(size, 0)) + 1, '\0');
    std::snprintf(&out[0], out.size(), "%.*f", decimals, value);
    out.resize(static_cast<std::size_t>(std::max(size, 0)));
    return out;
}

} // namespace sseval
