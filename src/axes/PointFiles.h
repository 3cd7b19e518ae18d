// Point files: PDB-form files of one point per ATOM line. One reader, with
// the column rules of the file it reads as a parameter (the detection files
// of a series, a stick file), and the writers of the axis files, so that
// axes can be loaded into a molecular viewer beside the structure and the
// map, and of the sheet files a stick file is cut into.
#pragma once

#include <cstddef>
#include <istream>
#include <string>
#include <vector>

#include "sseval/Axis.h"

namespace sseval {

// Which lines of a point file give points and where their numbers stand.
struct PointColumns {
    bool hetatm;      // HETATM lines give points too, not only ATOM lines
    bool fixedFields; // x, y, z in columns 31-38, 39-46, 47-54 (read as atof reads
                      // them), the line reaching column 54; otherwise three numbers
                      // separated by blanks from column `from` on
    std::size_t from; // 1-based column of the first of the free-form numbers
};

// Detection files: ATOM and HETATM lines, three numbers from column 29 on,
// where x, y and z stand in the tool's own point files and in standard PDB
// lines.
constexpr PointColumns kDetectionColumns{true, false, 29};
// A stick file: ATOM lines, x, y and z in their PDB columns.
constexpr PointColumns kStickColumns{false, true, 31};

// Coordinates that a point file can hold: the PDB columns take magnitudes
// below this, in angstrom.
constexpr double kLargestCoordinate = 100000.0;

// Whether every coordinate of c is a number below kLargestCoordinate in
// magnitude.
bool isStorablePoint(const Coordinate& c);

struct PointFile {
    bool opened = true;      // the file could be opened
    Axis points;             // one per line that gives a point, in file order
    std::size_t unusable = 0; // lines whose numbers were read but are not storable
};

// Reads the points of a file by the column rules: a line gives a point when
// its record is one the rules take, its three numbers can be read and the
// point is storable; the lines whose numbers are read but not storable are
// counted as unusable.
PointFile readPointFile(const std::string& path, const PointColumns& columns = kDetectionColumns);
PointFile readPoints(std::istream& in, const PointColumns& columns = kDetectionColumns);

// "Warning: <n> points of <path> have coordinates that are not numbers or
// reach 100000 and were left out".
std::string unusablePointsWarning(std::size_t unusable, const std::string& path);

// One point line: "ATOM  ", index (5 wide), atom text, residue text, chain,
// index (4 wide), four blanks, then x, y, z with 3 decimals, 9 wide each.
std::string pointLine(std::size_t index, const Coordinate& c, const char* atom, const char* residue, char chain);

// The text of an axis file: true axes with each point a C-alpha of a glycine
// in chain A, traced axes with each point the hydrogen of a water in chain E.
std::string caPointsText(const Axis& axis);
std::string hohPointsText(const Axis& axis);

// Writes an axis file (truncating it); false when it cannot be written whole.
bool writeCAPoints(const Axis& axis, const std::string& path);
bool writeHOHPoints(const Axis& axis, const std::string& path);

// One line of a sheet file for the point with the given serial.
std::string sheetLine(int serial, const Coordinate& c);
// A sheet file: one line per point, serials from 1.
std::string sheetFileText(const std::vector<Coordinate>& points);

} // namespace sseval
