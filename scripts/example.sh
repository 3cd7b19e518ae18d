#!/bin/sh
# Sets up, builds and runs sseval on the bundled example.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh
# The tool alone: no tests, no benchmarks.
scripts/build.sh build -DCMAKE_BUILD_TYPE=Release -DSSEVAL_BUILD_TESTS=OFF -DSSEVAL_BUILD_BENCH=OFF >/dev/null
if [ ! -f examples/run.sh ]; then
    echo "The bundled example is not there yet; the tool is built at build/sseval:"
    build/sseval --help
    exit 0
fi
exec examples/run.sh build/sseval
