// True axes built from the residues of the true structure: one per helix
// and strand record, lengthened and resampled, with bent helices set apart;
// and the test of a detection's direction against a true axis.
#pragma once

#include <vector>

#include "sseval/Axis.h"
#include "sseval/Protein.h"
#include "sseval/Result.h"
#include "sseval/Sink.h"

namespace sseval {

// A helix needs this many residues for a real axis; a shorter one is too
// short for an axis (it is reported without a trace).
constexpr int kShortestHelixWithAxis = 5;

// Helix axis from residues f..l: backbone centres smoothed once (5 to 8
// residues) or twice (9 or more) with 4-residue windows. A helix of 4
// residues or fewer gets the short-helix axis instead.
Axis buildHelixAxis(const Protein& protein, int f, int l, Sink& sink);

// Short helix (3 or 4 residues): one point, the mean of the backbone
// nitrogens of its residues (residues without one are left out); none for 1
// or 2 residues.
Axis buildShortHelixAxis(const Protein& protein, int f, int l, Sink& sink);

// Strand axis from residues f..l: midpoints of consecutive backbone centres
// from (f-1, f) to (l-1, l), then the end point. The midpoint with f - 1 is
// left out when f is its chain's first residue.
Axis buildStrandAxis(const Protein& protein, int f, int l, const Coordinate& endPoint);

// A true helix is bent when the angle between its end segments (pi when
// straight, see endAngle) lies strictly inside this window, in radians.
struct AngleWindow {
    double least;
    double most;
    bool holds(double angle) const { return angle > least && angle < most; }
};
constexpr AngleWindow kBentHelixAngles{0.68, 1.5708};

// Whether a helix axis is bent; an axis of fewer than two points has no end
// directions and is not.
bool isBentHelix(const Axis& axis);

// The longest true axis that is resampled, in angstrom, as for detected
// axes: no element of a protein comes near it.
constexpr double kLongestTrueAxis = 5000.0;

// The true elements of a structure: one per helix record, then one per
// strand record. A helix axis is lengthened to the projections of its end
// residues' CA atoms and resampled; a bent one keeps its whole axis and its
// two parts. A strand axis ends just past its last residue and is resampled.
// An axis longer than kLongestTrueAxis (along its points, before it is
// resampled) is left empty instead, with the warning "Warning: true axis
// longer than 5000 angstrom left empty: helix A:3-40 (<length> angstrom)":
// resampled, it would be millions of points. The element stays, without
// an axis, so that no detection matches it.
std::vector<TrueElement> buildTrueElements(const Protein& protein, Sink& sink);

// Reverses the order of the points of an axis.
void reverseAxis(Axis& axis);

// Whether Q's end-to-end direction opposes that of P, so that Q must be
// turned round to run with P (exactly perpendicular directions do not).
// Both axes must have points.
bool opposes(const Axis& P, const Axis& Q);

} // namespace sseval
