#!/bin/sh
# Sets up, builds what it runs and installs - the tool and the Python module
# (installed for the user's python3) - and runs the tool on both bundled
# examples (in a scratch folder). scripts/build.sh builds everything.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh
# The tool and the Python module: no other program, no tests, no benchmarks.
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DSSEVAL_BUILD_TESTS=OFF -DSSEVAL_BUILD_BENCH=OFF >/dev/null
cmake --build build --target sseval sseval_python sseval_python_stub -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
scripts/install_python.sh build
exec examples/run.sh build/sseval
