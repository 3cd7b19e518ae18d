#include "axes/PointFiles.h"

#include <iomanip>
#include <sstream>

#include "common/OutputFile.h"

std::string pointLine(std::size_t index, const Coordinate& c, const char* atom,
                      const char* residue, char chain)
{
    std::ostringstream line;
    line << "ATOM  " << std::setw(5) << index << atom << residue << chain << std::setw(4) << index
         << "    " << std::fixed << std::setprecision(3) << std::setw(9) << c.x << std::setw(9)
         << c.y << std::setw(9) << c.z;
    return line.str();
}

namespace {

void writePoints(const Axis& axis, const std::string& path, std::ostream& err, const char* atom,
                 const char* residue, char chain)
{
    OutputFile file(path, err);
    if (!file.isOpen())
        return;
    for (std::size_t i = 0; i < axis.size(); ++i)
        file.stream() << pointLine(i, axis[i], atom, residue, chain) << '\n';
    file.close();
}

} // namespace

void writeCAPoints(const Axis& axis, const std::string& path, std::ostream& err)
{
    writePoints(axis, path, err, " CA ", "GLY ", 'A');
}

void writeHOHPoints(const Axis& axis, const std::string& path, std::ostream& err)
{
    writePoints(axis, path, err, " H  ", "HOH ", 'E');
}
