// The rates of a confusion count, the undefined ones (nothing to divide by)
// included, and the counting of items into it.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "sseval/ConfusionCounts.h"

using namespace sseval;

namespace {

struct RatesCase {
    const char* name;
    std::int64_t tp, fp, fn, tn;
    std::optional<double> precision, recall, specificity, f1;
};

TEST(ConfusionCounts, RatesAndTheirUndefinedCases)
{
    const std::optional<double> none;
    const std::vector<RatesCase> cases = {
        {"nothing counted", 0, 0, 0, 0, none, none, none, none},
        {"every kind", 3, 1, 2, 4, 0.75, 0.6, 0.8, 6.0 / 9.0},
        {"nothing called", 0, 0, 5, 5, none, 0.0, 1.0, 0.0},
        {"nothing of the class, nothing called", 0, 0, 0, 7, none, none, 1.0, none},
        {"false positives only", 0, 2, 0, 0, 0.0, none, 0.0, 0.0},
        {"all called right", 4, 0, 0, 0, 1.0, 1.0, none, 1.0},
        // Voxel counts beyond 32 bits: 2 tp + fp + fn would overflow an int.
        {"beyond 32 bits", 3000000000, 1000000000, 0, 0, 0.75, 1.0, 0.0, 6.0 / 7.0},
    };
    for (const RatesCase& c : cases) {
        SCOPED_TRACE(c.name);
        ConfusionCounts counts;
        counts.truePositives = c.tp;
        counts.falsePositives = c.fp;
        counts.falseNegatives = c.fn;
        counts.trueNegatives = c.tn;
        EXPECT_EQ(counts.precision(), c.precision);
        EXPECT_EQ(counts.recall(), c.recall);
        EXPECT_EQ(counts.sensitivity(), c.recall);
        EXPECT_EQ(counts.specificity(), c.specificity);
        EXPECT_EQ(counts.f1(), c.f1);
    }
}

TEST(ConfusionCounts, CountsEachItemInItsCell)
{
    ConfusionCounts counts;
    // (truth, called): one true positive, two false positives, three false
    // negatives, four true negatives.
    const std::vector<std::pair<bool, bool>> items = {{true, true},   {false, true},  {false, true},
                                                      {true, false},  {true, false},  {true, false},
                                                      {false, false}, {false, false}, {false, false},
                                                      {false, false}};
    for (const auto& [truth, called] : items)
        counts.count(truth, called);
    EXPECT_EQ(counts.truePositives, 1);
    EXPECT_EQ(counts.falsePositives, 2);
    EXPECT_EQ(counts.falseNegatives, 3);
    EXPECT_EQ(counts.trueNegatives, 4);
}

} // namespace
