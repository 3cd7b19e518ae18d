/*
 * Splits a file name around one digit 0 or 1, rebuilds paths from the parts, and reads points from
 * ATOM and HETATM lines.
 */
#include "driver/FileSeries.h"

#include <cmath>
#include <fstream>
#include <sstream>

std::string FileSeries::path(const std::string& extension) const
{
    // A series that was not found has number -1 and would give "-1.mrc" for ".mrc", so callers
    // test number first.
    return prefix + std::to_string(number) + suffix + extension;
}

FileSeries scanSeries(const std::string& name, long highest, long lowest)
{
    FileSeries series;
    const long last = static_cast<long>(name.size()) - 1;
    // Both limits are clamped so that every index is valid; an empty name gives last = -1 and the
    // loop never runs.
    if (highest > last)
        highest = last;
    if (lowest < 0)
        lowest = 0;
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

namespace {

bool startsWith(const std::string& line, const char* record)
{
    // On a line shorter than record, compare uses what there is and reports a difference.
    return line.compare(0, std::char_traits<char>::length(record), record) == 0;
}

} // namespace

bool isStorablePoint(const Coordinate& c)
{
    // NaN fails every comparison, so isfinite has to catch it.
    for (const double v : {c.x, c.y, c.z})
        if (!std::isfinite(v) || std::fabs(v) >= kLargestCoordinate)
            return false;
    return true;
}

Axis readPointFile(const std::string& path, std::size_t* unusable)
{
    Axis axis;
    std::size_t skipped = 0;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        // More than 28 characters guarantees that substr(28) has text to read.
        if (line.size() <= 28 || !(startsWith(line, "ATOM") || startsWith(line, "HETATM")))
            continue;
        std::istringstream fields(line.substr(28));
        double x = 0.0;
        double y = 0.0;
        double z = 0.0;
        if (!(fields >> x >> y >> z))
            continue;
        const Coordinate point(x, y, z);
        if (isStorablePoint(point))
            axis.push_back(point);
        else
            ++skipped;
    }
    if (unusable != nullptr)
        *unusable = skipped;
    return axis;
}

bool canOpen(const std::string& path)
{
    std::ifstream in(path);
    return in.is_open();
}
