// Numbered families of input files (prefix + number + suffix + extension):
// how a name is taken apart into one, and the series a stick file's name
// carries.
#pragma once

#include <string>

namespace sseval {

struct FileSeries {
    std::string prefix;
    int number = -1; // next file to open: 0 or 1 at the start, -1 when not found
    std::string suffix;

    // prefix + number + suffix + extension
    std::string path(const std::string& extension) const;
};

// Finds the series in name at the highest position from `highest` down to
// `lowest` that holds the digit 0 or 1. Positions outside name are not examined.
FileSeries scanSeries(const std::string& name, long highest, long lowest);

// The series of a detected-helix argument: scanSeries over the whole name
// but its first character.
FileSeries helixSeriesOfName(const std::string& name);

// The series a stick file's name carries (a 0 or 1 after the four characters
// that follow its last folder separator, or after the first five characters
// of a name without one), whether or not its points make it one: not found
// when the name carries none.
FileSeries stickSeriesOfName(const std::string& stickName);

// True when the file at path can be opened for reading.
bool canOpen(const std::string& path);

} // namespace sseval
