#!/bin/sh
# Installs what building and running sseval needs on Debian, when it is
# missing: cmake, g++, make, Eigen 3, GoogleTest, Google Benchmark,
# nlohmann-json, gemmi with PEGTL (mmCIF), zlib (gzipped files), DSSP
# (mkdssp, for --ss), CLI11 (the command lines), clang with its fuzzer
# runtime for the fuzz targets, and pybind11 with Python 3's headers and
# numpy (the Python module).
# With --tests, also Chromium (the tests open the HTML report in a headless
# browser), Python 3 (the tidy table is read back with its csv module) and
# Snakemake (the benchmark workflow runs in a test), pytest (the Python
# module's tests), and gemmi's and scipy's Python modules (a test computes
# sheet maps of real entries with them).
set -eu

PACKAGES="cmake g++ make libeigen3-dev libgtest-dev libbenchmark-dev clang libclang-rt-dev nlohmann-json3-dev"
PACKAGES="$PACKAGES gemmi-dev tao-pegtl-dev zlib1g-dev dssp libcli11-dev pybind11-dev python3-dev python3-numpy"
if [ "${1:-}" = "--tests" ]; then
    PACKAGES="$PACKAGES chromium python3 snakemake python3-pytest python3-gemmi python3-scipy"
fi

missing=""
for pkg in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $pkg"
    fi
done

if [ -z "$missing" ]; then
    exit 0
fi

echo "sseval setup: installing$missing"
if ! command -v apt-get >/dev/null 2>&1; then
    echo "sseval setup: apt-get not found; install these packages by hand:$missing" >&2
    exit 1
fi

if [ "$(id -u)" -eq 0 ]; then
    SUDO=""
elif command -v sudo >/dev/null 2>&1; then
    SUDO="sudo"
else
    echo "sseval setup: not root and sudo not found; install these packages by hand:$missing" >&2
    exit 1
fi

export DEBIAN_FRONTEND=noninteractive
if ! $SUDO apt-get update -q || ! $SUDO apt-get install -y -q $missing; then
    echo "sseval setup: could not install$missing" >&2
    exit 1
fi
