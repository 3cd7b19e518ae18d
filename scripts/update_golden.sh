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

# The 3MHT example: helix point files and a stick file, as examples/run.sh runs it.
GOLDEN=tests/golden/3mht
cp examples/3mht/*.pdb "$WORK"/
status=0
"$SSEVAL" "$WORK/3mht" "$WORK/helix1" "$WORK/sticks" "$WORK/report.csv" \
    > "$WORK/stdout.txt" 2> "$WORK/stderr.txt" || status=$?
if [ "$status" -ne 0 ]; then
    echo "update_golden: the 3MHT example exited with status $status" >&2
    exit 1
fi
rm -rf "$GOLDEN"
mkdir -p "$GOLDEN/output"
cp "$WORK/stdout.txt" "$WORK/stderr.txt" "$WORK/report.csv" "$GOLDEN"/
cp "$WORK"/output/* "$GOLDEN/output/"
echo "update_golden: wrote $GOLDEN ($(ls "$GOLDEN/output" | wc -l) axis files)"
