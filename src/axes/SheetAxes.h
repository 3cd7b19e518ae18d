// Strand axes from a map of sheets: each voxel group of the map is a sheet,
// whose strands lie side by side about 4.8 angstrom apart. The strands are
// found from that spacing, as the strongest periodicity of the group's
// values across them; each is then drawn onto the ridge of the values along
// it and followed as a curve.
#pragma once

#include <cstddef>
#include <vector>

#include "map/VoxelGrouping.h"
#include "sseval/Coordinate.h"
#include "sseval/MRC.h"

namespace sseval {

struct StrandAxisRule {
    // The spacing of neighbouring strands looked for, in angstrom.
    double shortestSpacing = 4.2;
    double longestSpacing = 5.6;
    double spacingStep = 0.2;
    // The directions tried across the strands: rings of a hemisphere.
    int directionRings = 10;
    // The voxels the direction is found and refined on, at most: an even
    // sample of a larger piece (the periodicity of a thousand tells it).
    // The scan glances at every direction on a quarter of them first.
    std::size_t sampledVoxels = 1000;
    // Small random turns of the best direction tried after the scan.
    int refiningTurns = 80;
    // A group of less volume than this (cubic angstrom) is no sheet; a band
    // of less volume than this is no strand.
    double leastSheetVolume = 100.0;
    // A group of more volume than this (cubic angstrom; forty strands and
    // more) is no sheet: noise, or a blob of everything. It is left out.
    double largestSheetVolume = 100000.0;
    double leastStrandVolume = 40.0;
    // A group reaching farther than this from its centre (angstrom), or at
    // positions that are no numbers, is no sheet: it is left out (and the
    // binning of its positions stays small).
    double largestSheetReach = 500.0;
    // A group of more volume than this (cubic angstrom) is taken in pieces
    // of about this volume, each with its own direction across the strands.
    double largestPiece = 2500.0;
    // A strand's ends: these shares of its voxels lie beyond each.
    double endShare = 0.03;
    // A strand shorter than this (angstrom) is left out.
    double shortestStrand = 3.0;
    // Rounds in which each voxel goes to the nearest line and the lines are
    // fitted again, so that the strands of a twisted sheet each take their
    // own direction.
    int refinements = 3;
    // Each voxel weighs the evidence of its value above the grouping's level
    // times its depth in its group (the distance to the nearest voxel
    // outside; squared for probabilities): a plateau's strands stand deeper
    // than the grooves between them, where its values are all alike.
    bool weighByDepth = true;
    // The evidence of a value: the log of its ratio to the level for a
    // density; for probabilities, its log-odds less the level's, which
    // keeps the differences among the values near 1 that a sigmoid squeezes
    // (a value of exactly 1 counts as the highest below 1 in its group).
    // The values are taken as probabilities when this says so, or when the
    // grouped voxels' values all lie within 0 to 1, the greatest at least
    // 0.8, as a probability map's do.
    bool probabilities = false;
    // A piece is cut in two (k-means) while its halves show the strands'
    // periodicity more strongly than the whole by this factor, each half
    // at least leastSplitHalf cubic angstrom: the strands of a barrel or of
    // a bent sheet run one way only over a part of it.
    double splitGain = 1.35;
    double leastSplitHalf = 500.0;
    // Each band's line is drawn onto the ridge of the weights: in each of
    // these rounds it is fitted again to the voxels weighted by a Gaussian
    // of their distance from it (this wide, angstrom). Lines that then run
    // within sameStrand angstrom of one another, side by side, are one.
    double ridgeWidth = 1.0;
    int ridgeRounds = 3;
    double sameStrand = 1.5;
    // The line becomes a curve of knots curveStep angstrom apart; in each
    // of curveRounds rounds every knot moves, across the curve, to the
    // ridge-weighted centre of the voxels within curveWindow along it.
    double curveStep = 3.0;
    double curveWindow = 3.0;
    int curveRounds = 3;
    // Voxels weighing at least their group's median that lie farther than
    // gapDistance from every strand found hold a strand the bands missed
    // when they touch in a strand's volume: it is traced there, and kept
    // unless half its curve or more comes nearer another strand than
    // closestStrands.
    double gapDistance = 2.6;
    double closestStrands = 2.4;
};

// One strand found: its axis from end to end, as a curve.
struct StrandLine {
    Coordinate from, to;
    std::vector<Coordinate> points; // from ... to, a few angstrom apart
};

// The strands of every group of the map, group after group, each group's
// from one side of the sheet to the other. In each group, the direction
// across the strands and their spacing are those of the strongest
// periodicity of the voxel values (prepared, as value() gives them) along a
// direction: a sheet's strands stand out of it whether its values are a
// density, with valleys between the strands, or a plateau, whose surface
// dips between them. The group is cut into bands one spacing wide centred
// on the periodicity's peaks, and each band's voxels, weighted by their
// values, give a line along their principal direction, drawn onto the
// ridge of the weights of the whole group and followed as a curve.
std::vector<StrandLine> strandLines(const MRC& map, const VoxelGroups& groups,
                                    const StrandAxisRule& rule = StrandAxisRule());

} // namespace sseval
