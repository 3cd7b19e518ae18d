#!/bin/sh
# Sets up, builds the tool and the simulator, and runs the tool on both bundled examples (in a
# scratch folder).
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh
# The tool and the simulator: no tests, no benchmarks.
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DSSEVAL_BUILD_TESTS=OFF -DSSEVAL_BUILD_BENCH=OFF >/dev/null
cmake --build build --target sseval sseval-simulate -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
exec examples/run.sh build/sseval
