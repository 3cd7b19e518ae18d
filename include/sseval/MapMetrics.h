// Figures of detection maps taken voxel by voxel and residue by residue, as
// detector papers report them: per class (helix from the detected-helix map,
// strand from the sheet map), voxel precision, recall and F1 at the map's
// level and over levels, the residues' majority class and the segments found.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "sseval/ConfusionCounts.h"
#include "sseval/MapConvention.h"

namespace sseval {

// A voxel, or a residue, counts as true of a class within this distance of a
// heavy atom of a residue of the class, in angstrom.
constexpr double kMapAtomDistance = 3.0;
// Levels of the precision-recall curve, spread over each map's values.
constexpr int kCurveLevels = 50;
// The shortest helix and strand that count as a segment, in residues.
constexpr int kShortestHelixSegment = 6;
constexpr int kShortestStrandSegment = 3;

// Voxel precision and recall at one level (in the map's own units); no
// precision when nothing is detected.
struct PrecisionRecallPoint {
    double level = 0.0;
    std::optional<double> precision;
    double recall = 0.0;
};

// The voxel figures of one map.
struct ClassMapMetrics {
    std::string map;                 // the map's file
    double level = 0.0;              // the level it is cut at, in its own units
    // At that level, the voxels true (near the class's atoms) and detected
    // (at or above the level); no true negatives counted.
    ConfusionCounts voxels;
    std::int64_t falsePositivesAway = 0; // of voxels.falsePositives, farther than the distance from every heavy atom
    // Of voxels.falsePositives, within the distance of a nucleotide's heavy
    // atom (counted when the structure holds nucleic acids).
    std::int64_t falsePositivesNucleic = 0;
    // The voxel counts with the background voxels (those with no atom of the
    // convention's set within its distance) and without them, whichever the
    // convention counts.
    ConfusionCounts withBackground, withoutBackground;
    std::vector<PrecisionRecallPoint> curve; // at kCurveLevels levels from its least to its greatest value
    PrecisionRecallPoint atLevel;    // the curve's point at the level
    std::optional<double> averagePrecision; // the area under the curve, as a step function of recall
    std::optional<double> bestF1;           // the best F1 among the curve's levels and the level
    double bestF1Level = 0.0;
};

// The segments of a class and those found (at least half their residues
// predicted as their class).
struct SegmentCounts {
    int segments = 0;
    int found = 0;
    std::optional<double> foundFraction() const;
};

struct MapMetrics {
    std::optional<ClassMapMetrics> helix;  // of the detected-helix map, when it is one
    std::optional<ClassMapMetrics> strand; // of the sheet map, when one is given
    // Of a class map's nucleic-acid class (--classes ...,nucleic=N): its
    // voxels against those near the nucleotides' heavy atoms.
    std::optional<ConfusionCounts> nucleicVoxels;
    std::int64_t nucleicAtoms = 0; // the nucleotides' heavy atoms of the structure
    // Each class's residues: true from the structure, called by the majority
    // of the map voxels around the residue.
    ConfusionCounts helixResidues, strandResidues;
    int residues = 0;        // residues voted on
    int correctResidues = 0; // whose predicted class (helix, strand or neither) is their true one
    // With one map alone: residues whose being of its class or not is told
    // right (helix against the rest, or strand against the rest).
    int correctTwoState = 0;
    // The three-state accuracy, with both maps; without one, the classes'
    // accuracy is two-state (q2, the class of the map given against the rest).
    std::optional<double> q3() const;
    std::optional<double> q2() const;
    // Whether a class was scored: its map was given. The residue and segment
    // rates of a class not scored are empty.
    bool scored(bool helixClass) const { return helixClass ? helix.has_value() : strand.has_value(); }
    SegmentCounts helixSegments, strandSegments;

    // The convention the figures follow, when one was asked for (else the
    // default, which the outputs do not name).
    std::optional<MapConvention> convention;
    // The voxel F1 over the classes scored, averaged as the convention says.
    std::optional<double> averageF1;
    // What the residue figures count: residues, or atoms (a vote per atom).
    bool votesPerAtom = false;
    // Residues left out of the residue figures, and why: no atom of the set,
    // every atom outside the map (when the convention leaves those out); and
    // residues (or atoms) counted as neither for want of a voxel near them.
    int leftOutNoAtoms = 0;
    int leftOutOutside = 0;
    int withoutVoxel = 0;
};

} // namespace sseval
