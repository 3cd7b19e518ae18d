#!/bin/sh
# Installs a build of sseval into a scratch prefix, builds the program of
# tests/package against the installed package (find_package(sseval)) and
# runs it on the bundled 3MHT example: its report must be the golden one.
#
#   tests/package_test.sh BUILD_DIR SOURCE_DIR
set -eu
BUILD_DIR=$1
SOURCE_DIR=$2
WORK="$(mktemp -d "${TMPDIR:-/tmp}/sseval-package.XXXXXX")"
trap 'rm -rf "$WORK"' EXIT

cmake --install "$BUILD_DIR" --prefix "$WORK/prefix" > "$WORK/install.log"
test -f "$WORK/prefix/include/sseval/sseval.h"
test -f "$WORK/prefix/lib/cmake/sseval/sseval-config.cmake" || test -f "$WORK/prefix/lib64/cmake/sseval/sseval-config.cmake"

cmake -S "$SOURCE_DIR/tests/package" -B "$WORK/build" -DCMAKE_PREFIX_PATH="$WORK/prefix" \
    -DCMAKE_BUILD_TYPE=Release > "$WORK/configure.log"
cmake --build "$WORK/build" > "$WORK/build.log"

# The program runs where nothing may be written: the example's folder is
# read-only to it (a copy, owned by this test).
mkdir "$WORK/example"
cp "$SOURCE_DIR/examples/3mht/"*.pdb "$WORK/example/"
chmod a-w "$WORK/example"
"$WORK/build/evaluate_example" "$WORK/example" > "$WORK/out.txt"
chmod u+w "$WORK/example"

head -n -2 "$WORK/out.txt" > "$WORK/report.csv"
cmp "$WORK/report.csv" "$SOURCE_DIR/tests/golden/3mht/report.csv"
tail -n 2 "$WORK/out.txt" | head -n 1 | grep -q "^24 true elements, "
tail -n 1 "$WORK/out.txt" | grep -q "^status 1: Unable to open $WORK/example/absent.pdb$"
test "$(ls "$WORK/example" | wc -l)" -eq "$(ls "$SOURCE_DIR/examples/3mht/"*.pdb | wc -l)"
echo "package: the installed library evaluates the example as the tool does"
