// Counts of a call made item by item (a voxel or a residue: of a class or
// not, called it or not) and the rates taken from them, each empty when it
// has nothing to divide by.
#pragma once

#include <cstdint>
#include <optional>

namespace sseval {

// a / b, empty when b is 0.
std::optional<double> ratio(double a, double b);

struct ConfusionCounts {
    std::int64_t truePositives = 0;  // of the class, called it
    std::int64_t falsePositives = 0; // not of the class, called it
    std::int64_t falseNegatives = 0; // of the class, not called it
    // Neither of the class nor called it. The map figures' voxels do not
    // count them (a map's background would swamp them): their specificity
    // is no figure.
    std::int64_t trueNegatives = 0;

    // Counts one item: of the class or not, called it or not.
    void count(bool truth, bool called);

    std::optional<double> precision() const;                       // tp / (tp + fp)
    std::optional<double> recall() const;                          // tp / (tp + fn)
    std::optional<double> sensitivity() const { return recall(); } // recall by its other name
    std::optional<double> specificity() const;                     // tn / (tn + fp)
    std::optional<double> f1() const;                              // 2 tp / (2 tp + fp + fn)
};

} // namespace sseval
