// True axes built from the residues of the true structure (one per helix
// and strand record), and the alignment of a traced axis with a true one.
#pragma once

#include <ostream>
#include <vector>

#include "geometry/Axis.h"
#include "protein/Protein.h"

// Helix axis from residues f..l: backbone centres smoothed once (5 to 8
// residues) or twice (9 or more) with 4-residue windows. A helix of 4
// residues or fewer gets its flag in tooShortForAxis[element] set and the
// short-helix axis instead.
void buildHelixAxis(const Protein& protein, int f, int l, Axis& axis, std::vector<char>& tooShortForAxis,
                    int element, std::ostream& out);

// Short helix (3 or 4 residues): one point, the mean of the backbone
// nitrogens of its residues (residues without one are left out); none for 1
// or 2 residues.
void buildShortHelixAxis(const Protein& protein, int f, int l, Axis& axis, std::ostream& out);

// Strand axis from residues f..l: midpoints of consecutive backbone centres
// from (f-1, f) to (l-1, l), then the end point. The midpoint with f - 1 is
// left out when f is the chain's first residue.
void buildStrandAxis(const Protein& protein, int f, int l, Axis& axis, const Coordinate& endPoint);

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

// Reverses the order of the points of an axis.
void reverseAxis(Axis& axis);

// Reverses the traced axis Q when its end-to-end direction opposes that of
// the true axis P, and says so on err. Both axes must have points.
void alignDirection(const Axis& P, Axis& Q, std::ostream& err);
