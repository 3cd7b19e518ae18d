#include "axes/PointFiles.h"

#include <charconv>

#include "common/OutputFile.h"

namespace {

// Appends text right-aligned in a field of at least width characters.
void appendField(std::string& line, const char* text, std::size_t length, std::size_t width)
{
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
// set to fixed, precision 3, width 9) writes it, "nan" and "inf" included.
void appendCoordinate(std::string& line, double value)
{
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

void writePoints(const Axis& axis, const std::string& path, std::ostream& err, const char* atom,
                 const char* residue, char chain)
{
    OutputFile file(path, err);
    if (!file.isOpen())
        return;
    std::string text;
    text.reserve(axis.size() * 56);
    for (std::size_t i = 0; i < axis.size(); ++i) {
        appendPointLine(text, i, axis[i], atom, residue, chain);
        text += '\n';
    }
    file.stream().write(text.data(), static_cast<std::streamsize>(text.size()));
    file.close();
}

} // namespace

std::string pointLine(std::size_t index, const Coordinate& c, const char* atom,
                      const char* residue, char chain)
{
    std::string line;
    appendPointLine(line, index, c, atom, residue, chain);
    return line;
}

void writeCAPoints(const Axis& axis, const std::string& path, std::ostream& err)
{
    writePoints(axis, path, err, " CA ", "GLY ", 'A');
}

void writeHOHPoints(const Axis& axis, const std::string& path, std::ostream& err)
{
    writePoints(axis, path, err, " H  ", "HOH ", 'E');
}
