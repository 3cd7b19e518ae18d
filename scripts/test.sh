#!/bin/sh
# Sets up, builds and runs every test. With SSEVAL_SANITIZE=1 the tests are
# built with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan;
# with SSEVAL_WERROR=1 every warning is an error.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh --tests
WERROR=OFF
[ "${SSEVAL_WERROR:-0}" = "1" ] && WERROR=ON
if [ "${SSEVAL_SANITIZE:-0}" = "1" ]; then
    BUILD_DIR=build-asan
    scripts/build.sh "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSSEVAL_SANITIZE=ON \
        -DSSEVAL_BUILD_TESTS=ON -DSSEVAL_BUILD_BENCH=OFF -DSSEVAL_WERROR="$WERROR"
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
else
    BUILD_DIR=build
    scripts/build.sh "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DSSEVAL_BUILD_TESTS=ON \
        -DSSEVAL_BUILD_BENCH=ON -DSSEVAL_WERROR="$WERROR"
fi
# The Python module, for python3 from any folder (not from the sanitized
# build, whose module would need the sanitizers' runtime).
if [ "$BUILD_DIR" = build ]; then
    scripts/install_python.sh build
fi
cd "$BUILD_DIR"
ctest --output-on-failure -j "$(nproc 2>/dev/null || echo 2)"
