/*
 * Turns a NumPy array file into a map by reading it strictly from front to back: signature,
 * version, header length, header text, then the raw elements. The header's dictionary is searched
 * as text for three keys rather than parsed in full. Shape and element type are checked before the
 * data is read, because the byte count comes from the grid's size and the element's size. Each
 * element is then widened to a double, narrowed to float and handed to the map with the grid's
 * geometry.
 */
#include "map/NpyArray.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

#include "sseval/Failure.h"
#include "sseval/Sink.h"

namespace sseval {

namespace {

// Only builds the failure; the caller has to throw it.
Failure fault(const std::string& path, const std::string& why)
{
    return Failure::line("Error: " + path + ": " + why);
}

// The text of a key's value in the header's dictionary, up to the next
// comma or brace outside brackets.
std::string valueOf(const std::string& header, const std::string& key, const std::string& path)
{
    const std::size_t at = header.find("'" + key + "'");
    if (at == std::string::npos)
        throw fault(path, "its header has no '" + key + "'");
    std::size_t start = header.find(':', at);
    if (start == std::string::npos)
        throw fault(path, "its header cannot be read");
    ++start;
    // Bracket depth keeps the commas of a shape such as (10, 20, 30) from ending the value after
    // 10.
    int depth = 0;
    std::size_t end = start;
    for (; end < header.size(); ++end) {
        const char c = header[end];
        if (c == '(' || c == '[')
            ++depth;
        else if (c == ')' || c == ']')
            --depth;
        else if ((c == ',' || c == '}') && depth == 0)
            break;
    }
    std::string value = header.substr(start, end - start);
    const std::size_t first = value.find_first_not_of(" ");
    const std::size_t last = value.find_last_not_of(" ");
    // A value that is empty or all spaces comes back as an empty string, not as a failure.
    return first == std::string::npos ? std::string() : value.substr(first, last - first + 1);
}

// Puts size bytes together with the least significant first, so the host's own byte order plays no
// part. The bytes 01 02 give 258 when big is set and 513 when not. Size must be 1 to 8.
std::uint64_t unsignedAt(const unsigned char* p, int size, bool big)
{
    std::uint64_t v = 0;
    for (int b = 0; b < size; ++b)
        v |= static_cast<std::uint64_t>(p[big ? size - 1 - b : b]) << (8 * b);
    return v;
}

} // namespace

MRC readNpyOnGrid(const std::string& path, const MRC& grid)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Failure::line("Error: cannot open the array " + path).unopened(path);
    char magic[8];
    if (!in.read(magic, 8) || std::memcmp(magic, "\x93NUMPY", 6) != 0)
        throw fault(path, "it is no NumPy array file (.npy)");
    // Byte 6 is the major version, which decides how wide the header length is; the minor version
    // in byte 7 is not looked at.
    const int major = static_cast<unsigned char>(magic[6]);
    std::uint32_t headerLength = 0;
    unsigned char length[4] = {0, 0, 0, 0};
    if (major == 1) {
        if (!in.read(reinterpret_cast<char*>(length), 2))
            throw fault(path, "its header is cut short");
        headerLength = length[0] | (length[1] << 8);
    } else if (major == 2 || major == 3) {
        if (!in.read(reinterpret_cast<char*>(length), 4))
            throw fault(path, "its header is cut short");
        // The top byte is widened to unsigned before its shift, as shifting it by 24 as an int
        // could reach the sign bit.
        headerLength = static_cast<std::uint32_t>(length[0] | (length[1] << 8) | (length[2] << 16))
                       | (static_cast<std::uint32_t>(length[3]) << 24);
    } else {
        throw fault(path, "its format version " + std::to_string(major) + " is not known");
    }
    // Checked before the string is allocated, so a corrupt length cannot ask for gigabytes.
    if (headerLength > (1u << 20))
        throw fault(path, "its header is too long");
    std::string header(headerLength, '\0');
    if (!in.read(header.data(), headerLength))
        throw fault(path, "its header is cut short");

    const std::string descr = valueOf(header, "descr", path);
    const bool fortran = valueOf(header, "fortran_order", path) == "True";
    const std::string shapeText = valueOf(header, "shape", path);
    std::vector<long long> shape;
    // Collects each run of digits and skips all else, so a trailing comma, as in (5,), adds no
    // axis.
    for (std::size_t i = 0; i < shapeText.size();) {
        if (shapeText[i] >= '0' && shapeText[i] <= '9') {
            std::size_t j = i;
            while (j < shapeText.size() && shapeText[j] >= '0' && shapeText[j] <= '9')
                ++j;
            // Twelve digits at most keep std::stoll within a long long, so it cannot throw out of
            // range.
            if (j - i > 12)
                throw fault(path, "its shape " + shapeText + " is too large");
            shape.push_back(std::stoll(shapeText.substr(i, j - i)));
            i = j;
        } else {
            ++i;
        }
    }
    if (shape.size() != 3)
        throw fault(path, "its array has the shape " + shapeText + ", not three axes");
    // The expected sizes are listed in the file's axis order, slowest first in C order and fastest
    // first in Fortran order. Once they match, the values can be copied straight through without
    // transposing.
    const long long want[3] = {fortran ? grid.nx() : grid.nz(), grid.ny(), fortran ? grid.nz() : grid.nx()};
    for (int a = 0; a < 3; ++a)
        if (shape[static_cast<std::size_t>(a)] != want[a])
            throw fault(path, "its array has the shape " + shapeText + ", and the grid it is placed on needs ("
                                  + std::to_string(want[0]) + ", " + std::to_string(want[1]) + ", "
                                  + std::to_string(want[2]) + ")" + (fortran ? " in Fortran order" : ""));

    // The element type: byte order, kind and size, such as '<f4' or '|u1'.
    const std::string type = descr.size() >= 2 && (descr.front() == '\'' || descr.front() == '"')
                                 ? descr.substr(1, descr.size() - 2)
                                 : descr;
    if (type.size() < 3)
        throw fault(path, "its element type " + descr + " is not known");
    const bool big = type[0] == '>';
    const char kind = type[1];
    // Text that does not start with a number gives 0 here, which the size test below turns away.
    const int size = std::atoi(type.c_str() + 2);
    const bool known = ((kind == 'f') && (size == 4 || size == 8))
                       || ((kind == 'i' || kind == 'u') && (size == 1 || size == 2 || size == 4 || size == 8))
                       || (kind == 'b' && size == 1);
    if (!known || (type[0] != '<' && type[0] != '>' && type[0] != '|' && type[0] != '='))
        throw fault(path, "its element type " + descr + " is not one sseval reads (reals, integers, booleans)");

    // The first factor is widened so that the whole product is worked out in std::size_t.
    const std::size_t count = static_cast<std::size_t>(grid.nx()) * grid.ny() * grid.nz();
    std::vector<unsigned char> raw(count * static_cast<std::size_t>(size));
    if (!in.read(reinterpret_cast<char*>(raw.data()), static_cast<std::streamsize>(raw.size())))
        throw fault(path, "its data is cut short: " + std::to_string(count) + " values of " + std::to_string(size)
                              + " bytes are needed");
    std::vector<float> values(count);
    // Both orders put x fastest: z, y, x in C order; x, y, z in Fortran's.
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char* p = raw.data() + i * static_cast<std::size_t>(size);
        const std::uint64_t bits = unsignedAt(p, size, big);
        double v = 0.0;
        if (kind == 'f' && size == 4) {
            std::uint32_t b32 = static_cast<std::uint32_t>(bits);
            float f;
            // The bit pattern is copied, not converted: a cast would turn the integer's value into
            // a real.
            std::memcpy(&f, &b32, 4);
            v = f;
        } else if (kind == 'f') {
            double d;
            std::memcpy(&d, &bits, 8);
            v = d;
        } else if (kind == 'i') {
            // Moves the element's sign bit to bit 63, and the signed shift back spreads it down.
            // For one byte FF the shift is 56, and the result is -1 rather than 255.
            const int shift = 64 - 8 * size;
            v = static_cast<double>(static_cast<std::int64_t>(bits << shift) >> shift);
        } else {
            v = static_cast<double>(bits);
        }
        // A float holds 24 significant bits, so large integers are rounded: 16777217 becomes
        // 16777216.
        values[i] = static_cast<float>(v);
    }
    MRC map;
    SilentSink quiet;
    map.assign(grid.nx(), grid.ny(), grid.nz(), values.data(), Coordinate(grid.apixX, grid.apixY, grid.apixZ),
               grid.origin(), quiet);
    return map;
}

} // namespace sseval
