// Writes small MRC files for the map tests: a 1024-byte little-endian header
// built from a few fields, an optional extended header, then the values.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace map_testing {

struct MapFile {
    std::int32_t n[3] = {1, 1, 1};      // columns, rows, sections
    std::int32_t mode = 2;
    std::int32_t start[3] = {0, 0, 0};  // nxstart, nystart, nzstart
    std::int32_t m[3] = {1, 1, 1};      // mx, my, mz
    float len[3] = {1.0f, 1.0f, 1.0f};  // xlen, ylen, zlen
    std::int32_t axes[3] = {1, 2, 3};   // mapc, mapr, maps
    float dmax = 1.0f;
    std::int32_t nsymbt = 0;
    float origin[3] = {0.0f, 0.0f, 0.0f};
    std::string extended;               // bytes written after the header
    std::vector<float> data;            // values in file order
    long dropBytes = 0;                 // bytes cut from the end of the file
};

inline void put32(std::string& bytes, std::size_t offset, const void* value)
{
    std::memcpy(&bytes[offset], value, 4);
}

inline std::string mapBytes(const MapFile& f)
{
    std::string bytes(1024, '\0');
    for (int k = 0; k < 3; ++k) {
        put32(bytes, 0 + 4 * k, &f.n[k]);
        put32(bytes, 16 + 4 * k, &f.start[k]);
        put32(bytes, 28 + 4 * k, &f.m[k]);
        put32(bytes, 40 + 4 * k, &f.len[k]);
        put32(bytes, 64 + 4 * k, &f.axes[k]);
        put32(bytes, 196 + 4 * k, &f.origin[k]);
    }
    put32(bytes, 12, &f.mode);
    put32(bytes, 80, &f.dmax);
    put32(bytes, 92, &f.nsymbt);
    bytes += f.extended;
    for (const float v : f.data)
        bytes.append(reinterpret_cast<const char*>(&v), 4);
    bytes.resize(bytes.size() - static_cast<std::size_t>(f.dropBytes));
    return bytes;
}

inline void writeMap(const std::string& path, const MapFile& f)
{
    std::ofstream out(path, std::ios::binary);
    const std::string bytes = mapBytes(f);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A map of the given size with the values 0, 1, 2, ... in file order.
inline MapFile countingMap(int columns, int rows, int sections)
{
    MapFile f;
    f.n[0] = columns;
    f.n[1] = rows;
    f.n[2] = sections;
    for (int k = 0; k < columns * rows * sections; ++k)
        f.data.push_back(static_cast<float>(k));
    f.dmax = f.data.empty() ? 1.0f : f.data.back();
    return f;
}

} // namespace map_testing
