// Detected sticks given as one PDB-form point file: either the first file of
// a numbered series, or a file of several sheets that is cut into numbered
// sheet files at the gaps between its points.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "driver/FileSeries.h"
#include "geometry/Coordinate.h"

// The points of a stick file: one per line beginning with "ATOM", in file
// order, x, y and z from columns 31-38, 39-46 and 47-54. Lines too short for
// the z field give no point, nor do points that cannot be stored
// (isStorablePoint), which are counted into unusable. False when the file
// cannot be opened.
bool readStickPoints(const std::string& path, std::vector<Coordinate>& points,
                     std::size_t* unusable = nullptr);

// The series a stick file's name carries (a 0 or 1 after the four characters
// that follow its last folder separator), whether or not its points make it
// one: not found when the name carries none.
FileSeries stickSeriesOfName(const std::string& stickName);

// True unless two consecutive points among all but the last lie more than
// 1.5 apart.
bool isOneChain(const std::vector<Coordinate>& points);

// One line of a sheet file for the point with the given serial.
std::string sheetLine(int serial, const Coordinate& c);

// Writes the points to baseDir + "/output/sheet_" + n + ".pdb", n = 1, 2, ...,
// starting a new file at each gap of more than 1.5 once the current file
// holds two points or more, and prints the progress trace on out. Sheet
// files numbered beyond the last one written (left by an earlier run) are
// removed, since the sheets are read back until a number is missing.
void splitStickFile(const std::vector<Coordinate>& points, const std::string& baseDir,
                    std::ostream& out, std::ostream& err);
