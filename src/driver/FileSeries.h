// Numbered families of input files (prefix + number + suffix + extension)
// and the reading of detected elements given as PDB-form point files.
#pragma once

#include <string>

#include "geometry/Axis.h"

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

// Reads one point file: from each line the text from column 29 on, where
// x, y and z stand in the tool's own point files and in standard PDB lines.
// A line gives a point only when all three numbers can be read there;
// REMARK, TER, END and other lines without three numbers give none.
Axis readPointFile(const std::string& path);

// True when the file at path can be opened for reading.
bool canOpen(const std::string& path);
