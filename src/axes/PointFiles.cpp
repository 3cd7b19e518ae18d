/*
 * Turns atom records into points, and points back into such text. On the way in, readPoints keeps
 * the points isStorablePoint accepts and counts those it refuses. On the way out, the whole text
 * is built in memory before writeTextFile gets it. Axis points go through pointsText and its
 * fixed-width fields, while sheetLine lays out sheet points separately, with unpadded coordinates.
 */
#include "axes/PointFiles.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <sstream>

#include "common/OutputFile.h"

namespace sseval {

namespace {

// Appends text right-aligned in a field of at least width characters.
void appendField(std::string& line, const char* text, std::size_t length, std::size_t width)
{
    // Text longer than the field is kept whole, so a wide index shifts everything after it to the
    // right instead of losing digits.
    if (length < width)
        line.append(width - length, ' ');
    line.append(text, length);
}

void appendIndex(std::string& line, std::size_t index, std::size_t width)
{
    char digits[24];
    const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, index);
    appendField(line, digits, static_cast<std::size_t>(r.ptr - digits), width);
}

// Fixed notation with 3 decimals, exactly as printf's "%9.3f" (and a stream
// set to fixed, precision 3, width 9) writes it, "nan" and "inf" included:
// the exact value rounded to the nearest thousandth, a half to even, with a
// minus sign whenever the value is negative (also when it rounds to 0).
void appendCoordinate(std::string& line, double value)
{
    // Below 1e5 in magnitude the thousandths come from |value| * 1000, whose
    // rounding error (at most 1e-8) can only matter within that distance of a
    // half; there, and for everything else, to_chars rounds the exact value.
    const double magnitude = std::fabs(value);
    // NaN fails this comparison too and so reaches to_chars below, along with infinities and large
    // values.
    if (magnitude < 1e5) {
        const double scaled = magnitude * 1000.0;
        const double whole = std::floor(scaled);
        const double fraction = scaled - whole;
        // For 1.2346, scaled is about 1234.6 and the fraction 0.6, so thousandths becomes 1235 and
        // the text "1.235". For 0.0625 the fraction is exactly 0.5, so to_chars decides and gives
        // "0.062".
        if (std::fabs(fraction - 0.5) > 1e-7) {
            long long thousandths = static_cast<long long>(whole) + (fraction > 0.5 ? 1 : 0);
            char digits[24];
            // Digits come out lowest first, so the buffer is filled backwards from its end and p
            // ends up at the first character.
            char* end = digits + sizeof digits;
            char* p = end;
            for (int k = 0; k < 3; ++k, thousandths /= 10)
                *--p = static_cast<char>('0' + thousandths % 10);
            *--p = '.';
            // The body runs at least once, which puts a 0 before the point for values below 1.
            do {
                *--p = static_cast<char>('0' + thousandths % 10);
                thousandths /= 10;
            } while (thousandths > 0);
            if (std::signbit(value))
                *--p = '-';
            appendField(line, p, static_cast<std::size_t>(end - p), 9);
            return;
        }
    }
    char digits[400]; // the widest double in fixed notation
    const std::to_chars_result r =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 3);
    appendField(line, digits, static_cast<std::size_t>(r.ptr - digits), 9);
}

void appendPointLine(std::string& line, std::size_t index, const Coordinate& c, const char* atom,
                     const char* residue, char chain)
{
    line += "ATOM  ";
    appendIndex(line, index, 5);
    line += atom;
    line += residue;
    line += chain;
    appendIndex(line, index, 4);
    line += "    ";
    appendCoordinate(line, c.x);
    appendCoordinate(line, c.y);
    appendCoordinate(line, c.z);
}

std::string pointsText(const Axis& axis, const char* atom, const char* residue, char chain)
{
    std::string text;
    // A line takes 28 characters up to the coordinates and 3 x 9 for them, so 55, and the newline
    // makes 56. Wider fields only make the string grow.
    text.reserve(axis.size() * 56);
    for (std::size_t i = 0; i < axis.size(); ++i) {
        appendPointLine(text, i, axis[i], atom, residue, chain);
        text += '\n';
    }
    return text;
}

bool startsWith(const std::string& line, const char* record)
{
    return line.compare(0, std::char_traits<char>::length(record), record) == 0;
}

double field(const std::string& line, std::size_t column, std::size_t width)
{
    // Columns count from 1. atof gives 0.0 for text that does not begin with a number, so a blank
    // field reads as 0.
    return std::atof(line.substr(column - 1, width).c_str());
}

} // namespace

bool isStorablePoint(const Coordinate& c)
{
    // NaN needs the isfinite test, because comparing it with the limit is false and would let it
    // pass. The limit itself is already refused.
    for (const double v : {c.x, c.y, c.z})
        if (!std::isfinite(v) || std::fabs(v) >= kLargestCoordinate)
            return false;
    return true;
}

PointFile readPoints(std::istream& in, const PointColumns& columns)
{
    PointFile file;
    std::string line;
    while (std::getline(in, line)) {
        if (!(startsWith(line, "ATOM") || (columns.hetatm && startsWith(line, "HETATM"))))
            continue;
        Coordinate point;
        if (columns.fixedFields) {
            // The z field ends at column 54; a shorter line would cut it, or make substr throw
            // when a field starts beyond the end.
            if (line.size() < 54)
                continue;
            point = Coordinate(field(line, 31, 8), field(line, 39, 8), field(line, 47, 8));
        } else {
            if (line.size() < columns.from)
                continue;
            std::istringstream fields(line.substr(columns.from - 1));
            double x = 0.0;
            double y = 0.0;
            double z = 0.0;
            // Lines without three readable numbers are skipped and not counted as unusable; that
            // count is for points that were read but cannot be stored.
            if (!(fields >> x >> y >> z))
                continue;
            point = Coordinate(x, y, z);
        }
        if (isStorablePoint(point))
            file.points.push_back(point);
        else
            ++file.unusable;
    }
    return file;
}

PointFile readPointFile(const std::string& path, const PointColumns& columns)
{
    std::ifstream in(path);
    if (!in.is_open()) {
        PointFile none;
        // Tells a file that could not be opened from one that merely holds no points.
        none.opened = false;
        return none;
    }
    return readPoints(in, columns);
}

std::string unusablePointsWarning(std::size_t unusable, const std::string& path)
{
    std::ostringstream text;
    text << "Warning: " << unusable << " points of " << path << " have coordinates that are not numbers or reach "
         << kLargestCoordinate << " and were left out\n";
    return text.str();
}

std::string pointLine(std::size_t index, const Coordinate& c, const char* atom, const char* residue, char chain)
{
    std::string line;
    appendPointLine(line, index, c, atom, residue, chain);
    return line;
}

std::string caPointsText(const Axis& axis)
{
    return pointsText(axis, " CA ", "GLY ", 'A');
}

std::string hohPointsText(const Axis& axis)
{
    return pointsText(axis, " H  ", "HOH ", 'E');
}

bool writeCAPoints(const Axis& axis, const std::string& path)
{
    return writeTextFile(path, caPointsText(axis));
}

bool writeHOHPoints(const Axis& axis, const std::string& path)
{
    return writeTextFile(path, hohPointsText(axis));
}

std::string sheetLine(int serial, const Coordinate& c)
{
    std::ostringstream line;
    // The shrinking blanks make serials 1 to 999 end at column 11; from 1000 on, the rest of the
    // line moves right. Coordinates are set apart by two blanks and have no fixed columns.
    line << (serial < 10 ? "ATOM      " : serial < 100 ? "ATOM     " : "ATOM    ") << serial
         << "  H   HOH A   1      " << std::fixed << std::setprecision(3) << c.x << "  " << c.y << "  " << c.z;
    return line.str();
}

std::string sheetFileText(const std::vector<Coordinate>& points)
{
    std::string text;
    // Serials start at 1 here, whereas pointsText numbers its lines from 0.
    for (std::size_t k = 0; k < points.size(); ++k)
        text += sheetLine(static_cast<int>(k) + 1, points[k]) + '\n';
    return text;
}

} // namespace sseval
