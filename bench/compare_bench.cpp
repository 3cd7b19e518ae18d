// compareAxes (with the writing of its account) against the step-by-step
// reference on two 300-point axes (30 angstrom resampled at 0.1), a true
// helix axis and a bent, shifted trace.
#include <benchmark/benchmark.h>

#include <cmath>
#include <ostream>
#include <streambuf>

#include "../tests/LiteralCompareAxes.h"
#include "compare/AxisPairMetrics.h"
#include "sseval/Outputs.h"

using namespace sseval;

namespace {

class NullBuffer : public std::streambuf {
protected:
    int overflow(int c) override { return c; }
};

Axis trueAxis()
{
    Axis p;
    for (int i = 0; i < 300; ++i)
        p.emplace_back(0.0, 0.0, 0.1 * i);
    return p;
}

Axis tracedAxis()
{
    Axis q;
    for (int i = 0; i < 300; ++i) {
        const double t = 0.1 * i;
        q.emplace_back(0.8 + 0.02 * t * t / 30.0, 0.3 * std::sin(t / 5.0), 1.5 + t * 0.995);
    }
    return q;
}

// Runs one comparison function on the two axes, its account written to a
// stream that drops it.
template <typename Compare>
void runComparison(benchmark::State& state, Compare compare)
{
    NullBuffer buffer;
    std::ostream sink(&buffer);
    const Axis p = trueAxis();
    const Axis q = tracedAxis();
    for (auto _ : state)
        benchmark::DoNotOptimize(compare(p, q, 0.1, sink));
}

void BM_CompareAxesFast(benchmark::State& state)
{
    runComparison(state, [](const Axis& p, const Axis& q, double step, std::ostream& err) {
        const Comparison c = compareAxes(p, q, step);
        writeComparisonAccount(c, err);
        return c.metrics;
    });
}
BENCHMARK(BM_CompareAxesFast)->Unit(benchmark::kMicrosecond);

void BM_CompareAxesLiteral(benchmark::State& state)
{
    runComparison(state, [](const Axis& p, const Axis& q, double step, std::ostream& err) {
        return literal::compareAxes(p, q, step, err);
    });
}
BENCHMARK(BM_CompareAxesLiteral)->Unit(benchmark::kMicrosecond);

} // namespace
