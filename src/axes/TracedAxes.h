// Traced axes from voxel groups: one quadratic curve fitted along the
// principal direction of each group of map voxels, sampled and resampled
// into a detection.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "axes/OutputFiles.h"
#include "map/VoxelGrouping.h"
#include "sseval/Axis.h"
#include "sseval/MRC.h"
#include "sseval/Result.h"
#include "sseval/Sink.h"

namespace sseval {

// The least and greatest x, y and z of the voxel positions seen in one build.
// It starts at least 9999999.0 and greatest 0.0 and is not reset between
// groups, so while a group is fitted it covers that group and all before it.
struct VoxelBox {
    double least[3] = {9999999.0, 9999999.0, 9999999.0};
    double greatest[3] = {0.0, 0.0, 0.0};

    void widen(const Coordinate& p);
    // least < coordinate < greatest on all three axes.
    bool strictlyInside(const Coordinate& p) const;
};

// The voxel positions of one group in linear-index order, rounded to single
// precision, with the sums of the unrounded positions.
struct GroupPoints {
    std::vector<float> X, Y, Z;
    double sum[3] = {0.0, 0.0, 0.0};

    std::size_t size() const { return X.size(); }
    void clear();
    // Appends a position, widening box with it.
    void add(const Coordinate& p, VoxelBox& box);
};

// What the fit of one group found.
struct GroupFit {
    Coordinate centroid;
    float d[3] = {0.0f, 0.0f, 0.0f}; // principal direction, as the decomposition returns it
    double s = -30.0;                // first and last parameter that counted
    double e = 0.0;                  // (-30 and 0 when none did)
    float a[3] = {0.0f, 0.0f, 0.0f}; // x(t) = a0 + a1 t + a2 t^2
    float b[3] = {0.0f, 0.0f, 0.0f}; // y(t)
    float c[3] = {0.0f, 0.0f, 0.0f}; // z(t)
    bool usable = true;              // false when positions that are not finite defeat the fit
};

// The longest detected axis that is resampled, in angstrom: no element of a
// protein comes near it.
constexpr double kLongestDetectedAxis = 5000.0;

// Resamples a detected axis at stepSize. One longer than
// kLongestDetectedAxis (along its points) is emptied instead, with a warning
// to sink naming `name` and the length: resampled, it would be millions of
// points.
void resampleDetectedAxis(Axis& axis, double stepSize, const std::string& name, Sink& sink);

// A group needs more voxels than this to be traced.
constexpr std::size_t kMinTracedGroup = 20;
// A group of more voxels than this is no element of a protein (a hundred
// angstrom cube of 1 angstrom voxels): it gets an empty traced axis, with a
// warning, instead of a fit that would need some 50 bytes a voxel.
constexpr std::size_t kMaxTracedGroup = 1000000;

// The tracing's rules stated in voxels and in steps of the line: as the tool
// has always traced (for 1 angstrom voxels), or following the map's voxel.
struct TraceRules {
    double minimumVoxels = kMinTracedGroup; // a group needs more voxels than this
    double scanStep = 0.1;  // spacing of the parameters along the direction, angstrom
    double nearVoxel = 1.0; // a parameter counts when a voxel lies closer than this, angstrom
    // The rules for a map's voxel: a group needs more than 20 cubic angstrom,
    // the scan steps a tenth of the voxel and a parameter counts within one
    // voxel (the largest of the voxel's three sizes).
    static TraceRules forVoxel(const MRC& map);
};

// Gathers the positions of group g of the map into points.
void gatherGroup(const MRC& map, const VoxelGroups& groups, int g, VoxelBox& box,
                 GroupPoints& points);

// Fits one gathered group: centroid, principal direction, the extent along
// it, a parameter per voxel and the three least-squares quadratics.
GroupFit fitGroup(const GroupPoints& points, const VoxelBox& box, const TraceRules& rules = TraceRules());

// The fitted curve at t = s, s + 1, ... while t < e; empty when e <= s or the
// fit is not usable.
Axis sampleFit(const GroupFit& fit);

// Widens box with the positions of group g of the map, without keeping them.
void widenWithGroup(const MRC& map, const VoxelGroups& groups, int g, VoxelBox& box);

// Where the first bent true helix cuts its voxel group: at the start of its
// whole axis, between the ends of its two parts. None without a bent helix
// (or when the first one has a part without points); a later bent helix is
// never cut.
std::optional<GroupCut> bentHelixCut(const std::vector<TrueElement>& elements);

// How the detections of a map are numbered and named: from the helix
// series' number on, as helices up to the number of true helices and as
// sheets after them.
struct TraceNaming {
    OutputFiles files;
    int helixCount = 0;                 // true helices
    bool helixNumberingFromOne = false; // the series starts at 1 (else at 0)
    bool namesFiles = true;             // each trace names its file (false: none is written)
    // Whether the detection numbered q is named as a sheet: q > helixCount
    // numbering from one, q >= helixCount numbering from zero.
    bool isSheet(int q) const { return helixNumberingFromOne ? q > helixCount : q >= helixCount; }
};

// Traces every group of more than the rules' voxels, in group order: fits,
// samples and resamples it at stepSize into a detection numbered
// traceNumber (advanced by one per traced group) and named by naming; the
// group's label, in a labelled map, goes with it. A group larger than
// kMaxTracedGroup gets an empty axis, with a warning.
std::vector<Detection> traceGroups(const MRC& map, const VoxelGroups& groups, const TraceNaming& naming,
                                   double stepSize, int& traceNumber, Sink& sink,
                                   const TraceRules& rules = TraceRules());

} // namespace sseval
