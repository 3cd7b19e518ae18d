/*
 * Sorts each call against the truth into one of four counts and derives the figures from them
 * through ratio, which gives no value where the denominator is zero.
 */
#include "sseval/ConfusionCounts.h"

namespace sseval {

std::optional<double> ratio(double a, double b)
{
    if (b == 0.0)
        return std::nullopt;
    return a / b;
}

void ConfusionCounts::count(bool truth, bool called)
{
    if (truth && called)
        ++truePositives;
    else if (called)
        ++falsePositives;
    else if (truth)
        ++falseNegatives;
    else
        ++trueNegatives;
}

// The sums are of whole counts, far below 2^53: exact as doubles.

std::optional<double> ConfusionCounts::precision() const
{
    return ratio(static_cast<double>(truePositives), static_cast<double>(truePositives + falsePositives));
}

std::optional<double> ConfusionCounts::recall() const
{
    return ratio(static_cast<double>(truePositives), static_cast<double>(truePositives + falseNegatives));
}

std::optional<double> ConfusionCounts::specificity() const
{
    return ratio(static_cast<double>(trueNegatives), static_cast<double>(trueNegatives + falsePositives));
}

std::optional<double> ConfusionCounts::f1() const
{
    // Worked from the counts, not from precision and recall, so it still has a value when nothing
    // is called: 0 true positives, 0 false positives and 5 false negatives give 0 / 5 = 0, while
    // precision has none.
    return ratio(2.0 * static_cast<double>(truePositives),
                 static_cast<double>(2 * truePositives + falsePositives + falseNegatives));
}

} // namespace sseval
