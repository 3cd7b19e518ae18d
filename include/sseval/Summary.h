// The figures method papers report, from a finished run: per class (helix,
// strand) the element-level detection rates and error statistics of the
// matching, the residue-level sensitivity, specificity, precision and F1 of
// the detections, the segment-level detection rate, and the detections
// matched to no element. A ratio with nothing to divide by is left empty, and
// so is every rate of a class no detection was given for.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sseval/ConfusionCounts.h"

namespace sseval {

// A residue counts as predicted helix (strand) when its backbone centre lies
// within this distance of a point of a detection of the detected-helix input
// (of the stick input), whatever the detection's file is named.
constexpr double kResidueDistance = 3.0;

// The mean, median and largest of some values; empty without values.
struct Statistics {
    std::optional<double> mean, median, max;
};

// The figures of one class of element.
struct ClassSummary {
    // Whether detections of the class were given (helix: the detected-helix
    // argument; strand: a stick file, a sheet map or a class map's strand
    // class). A class not scored has counts but no rates: a rate of 0 would
    // say its detector found nothing.
    bool scored = true;
    int total = 0;    // true elements
    int withAxis = 0; // with a usable axis (not too short, not without points)
    int matched = 0;  // reported with a trace
    int segmentDetected = 0; // at least half of their residues predicted as their class
    std::optional<double> detectionRate() const { return rate(ratio(matched, withAxis)); }
    std::optional<double> segmentDetectionRate() const { return rate(ratio(segmentDetected, total)); }
    std::optional<double> residueSensitivity() const { return rate(residues.sensitivity()); }
    std::optional<double> residueSpecificity() const { return rate(residues.specificity()); }
    std::optional<double> residuePrecision() const { return rate(residues.precision()); }
    std::optional<double> residueF1() const { return rate(residues.f1()); }
    // A rate of the class: empty when the class was not scored.
    std::optional<double> rate(const std::optional<double>& value) const { return scored ? value : std::nullopt; }
    Statistics twoWayDistance, crossDisplacement, lengthDisplacement, lengthErrorProportion;
    Statistics angle; // between each matched element's axis and its trace, degrees
    ConfusionCounts residues; // of the structure's residues with a backbone centre
    // The detections of the class's input (helix: the detected helices;
    // strand: the sticks), and those kept for no element.
    int traces = 0;
    int falseTraces = 0;
    double falseTraceLength = 0.0;
    int tracesOnShortElements = 0; // kept for none but lying on a helix too short for an axis: not false
};

// One true element as the summary sees it.
struct ElementSummary {
    bool helix = true;
    int number = 0;                        // as in the report, from 1
    std::string chain;
    int firstResidue = 0, lastResidue = 0; // residue numbers
    std::string residues;                  // chain, first and last residue with insertion codes: "A:23-34"
    double axisLength = 0.0;               // of its true axis
    std::optional<int> trace;              // the detection it is reported with (an index)
    std::optional<double> residueSensitivity; // its residues predicted as its class
};

// One detection as the summary sees it.
struct TraceSummary {
    double length = 0.0;
    std::vector<int> keptFor; // the true elements (report numbers) it is kept for
    // Kept for none, it lies on this true helix too short for an axis (its
    // report number): no false trace.
    std::optional<int> onShortElement;
};

struct RunSummary {
    ClassSummary helix, strand;
    std::vector<ElementSummary> elements;
    std::vector<TraceSummary> traces;
    int falseTraces = 0;           // detections kept for no element, and lying on no element too short for an axis
    int tracesOnShortElements = 0; // detections kept for no element that lie on a helix too short for an axis
    double falseTraceLength = 0.0; // their total length
    std::optional<double> helixSpecificityPercent; // the report's figure
};

} // namespace sseval
