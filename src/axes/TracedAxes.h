// Traced axes from voxel groups: one quadratic curve fitted along the
// principal direction of each group of map voxels, sampled, resampled,
// written as a traced-axis point file and appended to the traced axes.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "geometry/Axis.h"
#include "map/MRC.h"
#include "map/VoxelGrouping.h"
#include "protein/Protein.h"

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

// A traced axis's file: the number in its name, whether it is named as a
// sheet (traceSheet) or a helix (traceHelix), and its path.
struct TracedAxisFile {
    int number = 0;
    bool sheet = false;
    std::string path;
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
// on err naming `name` and the length: resampled, it would be millions of
// points.
void resampleDetectedAxis(Axis& axis, double stepSize, const std::string& name, std::ostream& err);

// A group needs more voxels than this to be traced.
constexpr std::size_t kMinTracedGroup = 20;
// A group of more voxels than this is no element of a protein (a hundred
// angstrom cube of 1 angstrom voxels): it gets an empty traced axis, with a
// warning, instead of a fit that would need some 50 bytes a voxel.
constexpr std::size_t kMaxTracedGroup = 1000000;

// Gathers the positions of group g of the map into points.
void gatherGroup(const MRC& map, const VoxelGroups& groups, int g, VoxelBox& box,
                 GroupPoints& points);

// Fits one gathered group: centroid, principal direction, the extent along
// it, a parameter per voxel and the three least-squares quadratics.
GroupFit fitGroup(const GroupPoints& points, const VoxelBox& box);

// The fitted curve at t = s, s + 1, ... while t < e; empty when e <= s or the
// fit is not usable.
Axis sampleFit(const GroupFit& fit);

// Widens box with the positions of group g of the map, without keeping them.
void widenWithGroup(const MRC& map, const VoxelGroups& groups, int g, VoxelBox& box);

// Traces every group of more than kMinTracedGroup voxels, in group order:
// fits, samples and resamples it at stepSize, names it traceHelix<q> or
// traceSheet<q> (q = traceNumber, advanced by one per traced group; a sheet
// when q > nH numbering from one, q >= nH numbering from zero, nH = the
// number of helix records of trueProtein), writes it under baseDir + "/output"
// and appends it to tracedAxes, and its file to tracedFiles.
void buildTracedAxes(const MRC& map, const VoxelGroups& groups, const std::string& baseDir,
                     double stepSize, bool helixNumberingFromOne, int& traceNumber,
                     const Protein& trueProtein, std::vector<Axis>& tracedAxes,
                     std::vector<TracedAxisFile>& tracedFiles, std::ostream& err);
