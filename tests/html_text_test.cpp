// The text helpers of the HTML pages: the run's report and the benchmark
// set's index escape text and write numbers each its own way, and each
// must keep to it (their golden pages depend on it).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/Html.h"

using namespace sseval;

namespace {

struct TextCase {
    const char* name;
    std::string text;
    std::string report; // htmlText: the run's report
    std::string index;  // htmlPrintableText: the benchmark set's index
};

TEST(HtmlText, EscapesMarkupAndIllFormedUtf8ControlsOnlyWhenPrintable)
{
    const std::string fffd = "\xEF\xBF\xBD";
    const std::vector<TextCase> cases = {
        {"markup", "a<b & \"c\">", "a&lt;b &amp; &quot;c&quot;&gt;", "a&lt;b &amp; &quot;c&quot;&gt;"},
        {"well-formed UTF-8", "3.5 \xC3\x85 \xE2\x80\x93 x", "3.5 \xC3\x85 \xE2\x80\x93 x", "3.5 \xC3\x85 \xE2\x80\x93 x"},
        {"Latin-1 byte", "caf\xE9<", "caf" + fffd + "&lt;", "caf" + fffd + "&lt;"},
        {"sequence cut short", "\xE2\x80", fffd + fffd, fffd + fffd},
        {"tab and line breaks", "a\tb\nc\r", "a\tb\nc\r", "a\tb\nc\r"},
        {"control characters", "bell\x07 esc\x1B del\x7F", "bell\x07 esc\x1B del\x7F",
         "bell" + fffd + " esc" + fffd + " del" + fffd},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(htmlText(c.text), c.report);
        EXPECT_EQ(htmlPrintableText(c.text), c.index);
    }
}

struct NumberCase {
    double value;
    int decimals;
    const char* report; // fixed: the run's report
    const char* index;  // fixedNoNegativeZero: the benchmark set's index
};

TEST(HtmlText, FixedDecimalsKeepTheSignOfZeroOnlyInTheReport)
{
    const std::vector<NumberCase> cases = {
        {12.3456, 3, "12.346", "12.346"}, {-3.14159, 2, "-3.14", "-3.14"}, {2.5, 0, "2", "2"},
        {-0.001, 2, "-0.00", "0.00"},     {-0.0, 1, "-0.0", "0.0"},         {-0.04, 1, "-0.0", "0.0"},
        {-0.06, 1, "-0.1", "-0.1"},       {0.0, 3, "0.000", "0.000"},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " to " + std::to_string(c.decimals));
        EXPECT_EQ(fixed(c.value, c.decimals), c.report);
        EXPECT_EQ(fixedNoNegativeZero(c.value, c.decimals), c.index);
    }
}

} // namespace
