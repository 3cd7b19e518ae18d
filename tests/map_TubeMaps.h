// Synthetic detection maps for the tests: Gaussian tubes of density along
// given polylines, on a grid that covers them with a margin, written as MRC;
// how a detection lies along a tube, and a run on such a map.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "map_TestMaps.h"
#include "sseval/Axis.h"
#include "sseval/Evaluate.h"

using namespace sseval;

namespace map_testing {

// Distance from p to the segment a-b.
inline double segmentDistance(const Coordinate& p, const Coordinate& a, const Coordinate& b)
{
    const Coordinate ab = b - a;
    const double len2 = dot(ab, ab);
    double t = len2 > 0.0 ? dot(p - a, ab) / len2 : 0.0;
    t = std::max(0.0, std::min(1.0, t));
    return distance(p, a + ab * t);
}

// Distance from p to the infinite line through a and b.
inline double lineDistance(const Coordinate& p, const Coordinate& a, const Coordinate& b)
{
    const Coordinate ab = b - a;
    return distance(p, a + ab * (dot(p - a, ab) / dot(ab, ab)));
}

// Where p projects onto the line a-b, in angstrom from a towards b.
inline double lineParameter(const Coordinate& p, const Coordinate& a, const Coordinate& b)
{
    const Coordinate ab = b - a;
    return dot(p - a, ab) / std::sqrt(dot(ab, ab));
}

// A map of Gaussian tubes (density peak * exp(-r^2 / 2 sigma^2) at distance
// r from the tube line, the largest over the tubes) with cubic voxels of
// `voxel` angstrom, covering every line with `margin` angstrom around it. The
// peak of tube k is peaks[k], 1 when peaks has no entry for it. The grid
// origin is stored in the origin fields.
inline MapFile tubeMap(const std::vector<Axis>& lines, double sigma = 1.5, double voxel = 1.0,
                       double margin = 6.0, const std::vector<double>& peaks = {})
{
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
    for (const Axis& line : lines)
        for (const Coordinate& p : line) {
            const double v[3] = {p.x, p.y, p.z};
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], v[k] - margin);
                hi[k] = std::max(hi[k], v[k] + margin);
            }
        }
    MapFile f;
    for (int k = 0; k < 3; ++k) {
        lo[k] = std::floor(lo[k]);
        f.n[k] = static_cast<std::int32_t>(std::ceil((hi[k] - lo[k]) / voxel)) + 1;
        f.m[k] = f.n[k];
        f.len[k] = static_cast<float>(f.n[k] * voxel);
        f.origin[k] = static_cast<float>(lo[k]);
    }
    const std::size_t count = static_cast<std::size_t>(f.n[0]) * f.n[1] * f.n[2];
    f.data.assign(count, 0.0f);
    const double reach = 4.0 * sigma;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const Axis& line = lines[k];
        const double peak = k < peaks.size() ? peaks[k] : 1.0;
        for (std::size_t s = 0; s + 1 < line.size(); ++s) {
            const Coordinate& a = line[s];
            const Coordinate& b = line[s + 1];
            int from[3], to[3];
            const double av[3] = {a.x, a.y, a.z}, bv[3] = {b.x, b.y, b.z};
            for (int k = 0; k < 3; ++k) {
                from[k] = std::max(0, static_cast<int>(std::floor((std::min(av[k], bv[k]) - reach - lo[k]) / voxel)));
                to[k] = std::min(f.n[k] - 1, static_cast<int>(std::ceil((std::max(av[k], bv[k]) + reach - lo[k]) / voxel)));
            }
            for (int z = from[2]; z <= to[2]; ++z)
                for (int y = from[1]; y <= to[1]; ++y)
                    for (int x = from[0]; x <= to[0]; ++x) {
                        const Coordinate p(lo[0] + x * voxel, lo[1] + y * voxel, lo[2] + z * voxel);
                        const double r = segmentDistance(p, a, b);
                        const float v = static_cast<float>(peak * std::exp(-r * r / (2.0 * sigma * sigma)));
                        float& cell = f.data[x + static_cast<std::size_t>(f.n[0]) * (y + static_cast<std::size_t>(f.n[1]) * z)];
                        cell = std::max(cell, v);
                    }
        }
    }
    f.dmax = *std::max_element(f.data.begin(), f.data.end());
    return f;
}

// How a detection lies along a tube: its largest distance from the tube's
// line and the span of its projection onto it.
struct Fit {
    double worst = 0.0;
    double from = 1e300;
    double to = -1e300;
};

inline Fit fitAlong(const Axis& axis, const Axis& tube)
{
    Fit f;
    for (const Coordinate& p : axis) {
        f.worst = std::max(f.worst, lineDistance(p, tube.front(), tube.back()));
        f.from = std::min(f.from, lineParameter(p, tube.front(), tube.back()));
        f.to = std::max(f.to, lineParameter(p, tube.front(), tube.back()));
    }
    return f;
}

// Evaluates a map written by the test as the detected helices of a
// structure without elements: only the grouping and tracing of its voxels
// matter. The map is read back from its file, as a run reads it.
inline RunResult runMap(const MapFile& file, const MapGrouping& grouping, Sink& sink)
{
    testing_support::TempDir tmp;
    writeMap(tmp.path("map1.mrc"), file);
    SilentSink quiet;
    EvaluationInputs inputs;
    inputs.trueStructure = tmp.path("none");
    inputs.structure = TrueStructure();
    inputs.detectedHelices = "map1";
    inputs.helixMap = readMap(tmp.path("map1.mrc"), quiet);
    EvaluationSettings settings;
    settings.grouping = grouping;
    return evaluate(std::move(inputs), settings, sink);
}

inline RunResult runMap(const MapFile& file, const MapGrouping& grouping)
{
    SilentSink sink;
    return runMap(file, grouping, sink);
}

} // namespace map_testing
