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

// Coordinates that a point file can hold: the PDB columns take magnitudes
// below this, in angstrom.
constexpr double kLargestCoordinate = 100000.0;

// Whether every coordinate of c is a number below kLargestCoordinate in
// magnitude.
bool isStorablePoint(const Coordinate& c);

// Reads one point file: from each ATOM or HETATM line the text from column
// 29 on, where x, y and z stand in the tool's own point files and in
// standard PDB lines. A line gives a point only when all three numbers can be
// read there and the point is storable (isStorablePoint); the lines whose
// numbers are read but not storable are counted into unusable.
Axis readPointFile(const std::string& path, std::size_t* unusable = nullptr);

// True when the file at path can be opened for reading.
bool canOpen(const std::string& path);
