/*
 * Takes a file name apart around one digit, so that path() can rebuild it with another number; the
 * helix and stick functions only choose which positions may hold that digit, and scanSeries does
 * the search for both.
 */
#include "axes/FileSeries.h"

#include <fstream>

namespace sseval {

std::string FileSeries::path(const std::string& extension) const
{
    return prefix + std::to_string(number) + suffix + extension;
}

FileSeries scanSeries(const std::string& name, long highest, long lowest)
{
    FileSeries series;
    const long last = static_cast<long>(name.size()) - 1;
    if (highest > last)
        highest = last;
    if (lowest < 0)
        lowest = 0;
    // The rightmost match wins: "run10" splits into prefix "run1", number 0 and an empty suffix.
    for (long pos = highest; pos >= lowest; --pos) {
        const char c = name[static_cast<std::size_t>(pos)];
        if (c == '0' || c == '1') {
            series.prefix = name.substr(0, static_cast<std::size_t>(pos));
            series.number = c - '0';
            series.suffix = name.substr(static_cast<std::size_t>(pos) + 1);
            return series;
        }
    }
    return series;
}

FileSeries helixSeriesOfName(const std::string& name)
{
    return scanSeries(name, static_cast<long>(name.size()) - 1, 1);
}

namespace {

// Position of the last folder separator in path between `highest` and 1, or 0.
long lastSeparator(const std::string& path, long highest)
{
    // A negative limit would turn into a huge unsigned position and search the whole path.
    if (highest < 1)
        return 0;
    const std::size_t found = path.find_last_of("/\\", static_cast<std::size_t>(highest));
    return found == std::string::npos ? 0 : static_cast<long>(found);
}

} // namespace

FileSeries stickSeriesOfName(const std::string& stickName)
{
    const long len = static_cast<long>(stickName.size());
    const long p = lastSeparator(stickName, len - 4);
    // With p at len - 4 the scan would start past the end of the name, since p + 5 is len + 1.
    if (p == len - 4)
        return FileSeries();
    return scanSeries(stickName, len - 1, p + 5);
}

bool canOpen(const std::string& path)
{
    std::ifstream in(path);
    return in.is_open();
}

} // namespace sseval
