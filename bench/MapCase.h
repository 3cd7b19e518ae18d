// A synthetic whole-run case for the density-map path: a copy of the bundled
// 3MHT structure and a detected-helix map of Gaussian rods around it, some
// of them lying along the structure's own helix axes, the rest scattered
// through the grid at random (fixed seed), none touching another.
//
// Layout of a case folder:
//   3mht.pdb      the true structure
//   helix1.mrc    the map (mode 2, x fastest, little-endian, 1 angstrom voxels)
//   output/       where the run writes its axis files
// so a run is: sseval DIR/3mht DIR/helix1 Empty DIR/report.csv
#pragma once

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "axes/FileSeries.h"
#include "axes/PointFiles.h"
#include "driver/CommandLine.h"
#include "sseval/Axis.h"
#include "sseval/MRC.h"

using namespace sseval;

namespace map_case {

struct Options {
    int size = 256;               // grid points along each axis
    int rods = 150;               // rods in all, those along the true helices included
    double voxel = 1.0;           // angstrom
    double minLength = 10.0;      // length of the scattered rods, angstrom
    double maxLength = 40.0;
    double minSigma = 1.5;        // Gaussian width of a rod, angstrom
    double maxSigma = 2.0;
    double clearance = 10.0;      // least distance between two rod lines, angstrom
    float noise = 0.003f;         // faint background: every voxel gets up to this much
    std::uint32_t seed = 20240611u;
    // How a detector writes the rods: their density; a sigmoid probability
    // of it (1 / (1 + exp(-(d - 0.5) / 0.02)) of the density scaled to a peak
    // of 1, so that every rod's core is a plateau of exactly 1); or a mask of
    // 0 and 1 (the scaled density above 0.5).
    enum class Style { Density, Probability, Mask } style = Style::Density;
};

// The paths of a case written into dir.
struct Paths {
    std::string dir; // without a trailing separator

    std::string trueArg() const { return dir + "/3mht"; }
    std::string helixArg() const { return dir + "/helix1"; }
    std::string mapPath() const { return helixArg() + ".mrc"; }
    std::string reportPath() const { return dir + "/report.csv"; }
    std::string baseDir() const { return dir + "/"; }
    // The command line of one run, program name first.
    std::vector<std::string> runArgs() const
    {
        return {"sseval", trueArg(), helixArg(), "Empty", reportPath()};
    }
};

// What was written.
struct Summary {
    Paths paths;
    int size = 0;
    int helixRods = 0;     // rods along true helix axes
    int scatteredRods = 0; // rods placed at random
    std::size_t voxelsAboveHalf = 0; // voxels above half the maximum: roughly what gets grouped
    float dmax = 0.0f;
    Coordinate origin;
};

// One rod: a polyline of density with one Gaussian width.
struct Rod {
    Axis line;
    double sigma = 1.5;
};

inline double segmentDistance(const Coordinate& p, const Coordinate& a, const Coordinate& b)
{
    const Coordinate ab = b - a;
    const double len2 = dot(ab, ab);
    double t = len2 > 0.0 ? dot(p - a, ab) / len2 : 0.0;
    t = std::max(0.0, std::min(1.0, t));
    const Coordinate q = p - (a + ab * t);
    return std::sqrt(dot(q, q));
}

// Least distance from the segment a-b to any segment of the rods, measured
// from points 0.5 angstrom apart along a-b (close enough for a clearance).
inline double distanceToRods(const Coordinate& a, const Coordinate& b, const std::vector<Rod>& rods)
{
    const Coordinate ab = b - a;
    const int steps = std::max(1, static_cast<int>(std::ceil(std::sqrt(dot(ab, ab)) / 0.5)));
    double least = 1e300;
    for (int s = 0; s <= steps; ++s) {
        const Coordinate p = a + ab * (static_cast<double>(s) / steps);
        for (const Rod& rod : rods)
            for (std::size_t k = 0; k + 1 < rod.line.size(); ++k)
                least = std::min(least, segmentDistance(p, rod.line[k], rod.line[k + 1]));
    }
    return least;
}

// Adds exp(-r^2 / 2 sigma^2), r the distance to the rod line, into the grid
// as a maximum, out to 4 sigma from the line.
inline void drawRod(const Rod& rod, const Coordinate& origin, double voxel, int n,
                    std::vector<float>& grid)
{
    const double reach = 4.0 * rod.sigma;
    const double twoSigma2 = 2.0 * rod.sigma * rod.sigma;
    for (std::size_t s = 0; s + 1 < rod.line.size(); ++s) {
        const Coordinate& a = rod.line[s];
        const Coordinate& b = rod.line[s + 1];
        const double av[3] = {a.x - origin.x, a.y - origin.y, a.z - origin.z};
        const double bv[3] = {b.x - origin.x, b.y - origin.y, b.z - origin.z};
        int from[3], to[3];
        for (int k = 0; k < 3; ++k) {
            from[k] = std::max(0, static_cast<int>(std::floor((std::min(av[k], bv[k]) - reach) / voxel)));
            to[k] = std::min(n - 1, static_cast<int>(std::ceil((std::max(av[k], bv[k]) + reach) / voxel)));
        }
        for (int z = from[2]; z <= to[2]; ++z)
            for (int y = from[1]; y <= to[1]; ++y)
                for (int x = from[0]; x <= to[0]; ++x) {
                    const Coordinate p(origin.x + x * voxel, origin.y + y * voxel, origin.z + z * voxel);
                    const double r = segmentDistance(p, a, b);
                    if (r > reach)
                        continue;
                    const float v = static_cast<float>(std::exp(-r * r / twoSigma2));
                    float& cell = grid[static_cast<std::size_t>(x)
                                       + static_cast<std::size_t>(n)
                                             * (static_cast<std::size_t>(y) + static_cast<std::size_t>(n) * z)];
                    cell = std::max(cell, v);
                }
    }
}

// The true axes the tool builds for the structure at trueArg: one run with
// nothing detected writes them as output/trueHelix<n>.pdb and
// output/trueSheet<n>.pdb, helices numbered first.
inline void readTrueAxes(const Paths& paths, std::vector<Axis>& helices, std::vector<Axis>& strands)
{
    std::ostream sink(nullptr);
    if (runSseval({"sseval", paths.trueArg(), "Empty", "Empty", "Empty"}, sink, sink) != 0)
        throw std::runtime_error("the run without detections failed on " + paths.trueArg());
    const std::string out = paths.dir + "/output/";
    int n = 1;
    for (; canOpen(out + "trueHelix" + std::to_string(n) + ".pdb"); ++n)
        helices.push_back(readPointFile(out + "trueHelix" + std::to_string(n) + ".pdb").points);
    for (; canOpen(out + "trueSheet" + std::to_string(n) + ".pdb"); ++n)
        strands.push_back(readPointFile(out + "trueSheet" + std::to_string(n) + ".pdb").points);
}

// Every 10th point of a 0.1 angstrom axis, and its last point: a polyline
// that follows the axis with far fewer segments to draw.
inline Axis thinned(const Axis& axis)
{
    Axis line;
    for (std::size_t k = 0; k < axis.size(); k += 10)
        line.push_back(axis[k]);
    if (!axis.empty() && (axis.size() - 1) % 10 != 0)
        line.push_back(axis.back());
    return line;
}

// Writes the map as an MRC file: 1024-byte header, then the values x fastest.
inline void writeMap(const std::string& path, const std::vector<float>& grid, int n, double voxel,
                     const Coordinate& origin, float dmin, float dmax, float dmean)
{
    MRCHeader h;
    h.nx = h.ny = h.nz = n;
    h.mode = 2;
    h.mx = h.my = h.mz = n;
    h.xlen = h.ylen = h.zlen = static_cast<float>(n * voxel);
    h.alpha = h.beta = h.gamma = 90.0f;
    h.mapc = 1;
    h.mapr = 2;
    h.maps = 3;
    h.dmin = dmin;
    h.dmax = dmax;
    h.dmean = dmean;
    h.ispg = 1;
    h.xorigin = static_cast<float>(origin.x);
    h.yorigin = static_cast<float>(origin.y);
    h.zorigin = static_cast<float>(origin.z);
    std::memcpy(h.map, "MAP ", 4);
    h.machst[0] = 0x44; // little-endian stamp
    h.machst[1] = 0x41;
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(&h), sizeof h);
    file.write(reinterpret_cast<const char*>(grid.data()),
               static_cast<std::streamsize>(grid.size() * sizeof(float)));
    if (!file.good())
        throw std::runtime_error("cannot write " + path);
}

// Writes the case into dir (created when missing), the structure copied from
// structurePdb.
inline Summary writeCase(const std::string& dir, const std::string& structurePdb,
                         const Options& options = Options())
{
    namespace fs = std::filesystem;
    Summary summary;
    summary.paths.dir = dir;
    summary.size = options.size;
    const Paths& paths = summary.paths;
    fs::create_directories(dir);
    fs::copy_file(structurePdb, paths.trueArg() + ".pdb", fs::copy_options::overwrite_existing);

    std::vector<Axis> helices, strands;
    readTrueAxes(paths, helices, strands);
    if (helices.empty())
        throw std::runtime_error("no true helix axes for " + structurePdb);

    // The grid is centred on the structure's axes, on whole angstrom.
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
    for (const std::vector<Axis>* kind : {&helices, &strands})
        for (const Axis& axis : *kind)
            for (const Coordinate& p : axis) {
                const double v[3] = {p.x, p.y, p.z};
                for (int k = 0; k < 3; ++k) {
                    lo[k] = std::min(lo[k], v[k]);
                    hi[k] = std::max(hi[k], v[k]);
                }
            }
    const int n = options.size;
    const double extent = n * options.voxel;
    double o[3];
    for (int k = 0; k < 3; ++k)
        o[k] = std::floor((lo[k] + hi[k]) * 0.5 - extent * 0.5);
    const Coordinate origin(o[0], o[1], o[2]);
    summary.origin = origin;

    std::mt19937 random(options.seed);
    std::uniform_real_distribution<double> sigmaOf(options.minSigma, options.maxSigma);

    // Rods along the true helix axes first; the bent helix keeps its bend.
    std::vector<Rod> rods;
    for (const Axis& axis : helices) {
        if (axis.size() < 2 || static_cast<int>(rods.size()) >= options.rods)
            continue;
        rods.push_back({thinned(axis), sigmaOf(random)});
    }
    summary.helixRods = static_cast<int>(rods.size());

    // Then straight rods at random places and in random directions, each
    // kept clear of every rod placed before it.
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::uniform_real_distribution<double> lengthOf(options.minLength, options.maxLength);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    while (static_cast<int>(rods.size()) < options.rods) {
        const double sigma = sigmaOf(random);
        const double half = lengthOf(random) * 0.5;
        const double margin = half + 4.0 * sigma + 2.0;
        if (extent < 2.0 * margin)
            throw std::runtime_error("the grid is too small for the rods");
        Coordinate a, b;
        bool placed = false;
        for (int attempt = 0; attempt < 1000 && !placed; ++attempt) {
            const Coordinate c(o[0] + margin + unit(random) * (extent - 2.0 * margin),
                               o[1] + margin + unit(random) * (extent - 2.0 * margin),
                               o[2] + margin + unit(random) * (extent - 2.0 * margin));
            Coordinate d(gauss(random), gauss(random), gauss(random));
            const double len = std::sqrt(dot(d, d));
            if (!(len > 1e-9))
                continue;
            d = d * (half / len);
            a = c - d;
            b = c + d;
            placed = distanceToRods(a, b, rods) >= options.clearance;
        }
        if (!placed)
            throw std::runtime_error("no room left for another rod");
        rods.push_back({Axis{a, b}, sigma});
    }
    summary.scatteredRods = static_cast<int>(rods.size()) - summary.helixRods;

    // Background, then the rods as a maximum over it.
    const std::size_t count = static_cast<std::size_t>(n) * n * n;
    std::vector<float> grid(count);
    std::uint64_t state = options.seed;
    for (float& v : grid) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        v = options.noise * static_cast<float>(state >> 40) * (1.0f / 16777216.0f);
    }
    for (const Rod& rod : rods)
        drawRod(rod, origin, options.voxel, n, grid);

    if (options.style != Options::Style::Density) {
        float peak = 0.0f;
        for (const float v : grid)
            peak = std::max(peak, v);
        for (float& v : grid) {
            const double scaled = peak > 0.0f ? static_cast<double>(v / peak) : 0.0;
            v = options.style == Options::Style::Mask ? (scaled > 0.5 ? 1.0f : 0.0f)
                                                      : static_cast<float>(1.0 / (1.0 + std::exp(-(scaled - 0.5) / 0.02)));
        }
    }
    float dmin = grid[0], dmax = grid[0];
    double sum = 0.0;
    for (const float v : grid) {
        dmin = std::min(dmin, v);
        dmax = std::max(dmax, v);
        sum += v;
    }
    for (const float v : grid)
        summary.voxelsAboveHalf += v > 0.5f * dmax ? 1 : 0;
    summary.dmax = dmax;
    writeMap(paths.mapPath(), grid, n, options.voxel, origin, dmin, dmax,
             static_cast<float>(sum / static_cast<double>(count)));
    return summary;
}

// The rod count that keeps the density of 150 rods in a 256^3 grid.
inline int rodsForSize(int size)
{
    const double scale = static_cast<double>(size) / 256.0;
    return std::max(1, static_cast<int>(std::lround(150.0 * scale * scale * scale)));
}

using bench_support::matchedRows;

} // namespace map_case
