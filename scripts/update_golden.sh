#!/bin/sh
# Rewrites the golden outputs under tests/golden/ from a build of the tool,
# after an intended change of its output: the diff of tests/golden/ is then
# what a reviewer reads.
#
#   scripts/update_golden.sh [BUILD_DIR]      (default: build)
#
# For each bundled example the run is made in a fresh temporary folder, and
# its standard output, error stream, report and every file under output/
# replace the golden ones.
set -eu
cd "$(dirname "$0")/.."
BUILD_DIR="${1:-build}"
SSEVAL="$BUILD_DIR/sseval"
if [ ! -x "$SSEVAL" ]; then
    echo "update_golden: $SSEVAL not found; build first (scripts/build.sh $BUILD_DIR)" >&2
    exit 1
fi

WORK="$(mktemp -d "${TMPDIR:-/tmp}/sseval-golden.XXXXXX")"
trap 'rm -rf "$WORK"' EXIT

# Each example as examples/run.sh runs it: its structure, helix1 (point files or a map) and its
# stick file.
for example in 3mht 3hsy; do
    GOLDEN="tests/golden/$example"
    mkdir "$WORK/$example"
    cp "examples/$example"/* "$WORK/$example/"
    status=0
    "$SSEVAL" "$WORK/$example/$example" "$WORK/$example/helix1" "$WORK/$example/sticks" \
        "$WORK/$example/report.csv" > "$WORK/$example/stdout.txt" 2> "$WORK/$example/stderr.txt" || status=$?
    if [ "$status" -ne 0 ]; then
        echo "update_golden: the $example example exited with status $status" >&2
        exit 1
    fi
    rm -rf "$GOLDEN"
    mkdir -p "$GOLDEN/output"
    cp "$WORK/$example/stdout.txt" "$WORK/$example/stderr.txt" "$WORK/$example/report.csv" "$GOLDEN"/
    cp "$WORK/$example"/output/* "$GOLDEN/output/"
    echo "update_golden: wrote $GOLDEN ($(ls "$GOLDEN/output" | wc -l) axis files)"
done
