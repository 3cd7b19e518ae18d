#!/bin/sh
# Runs sseval (its path given as the first argument) on both bundled examples in a fresh scratch
# folder, never in the source tree, and shows their reports:
#   3MHT with detected helices as point files and a stick file, and
#   3HSY with detected helices as a density map and a stick file.
# The scratch folder is kept (its path is printed) so that the axis files and the console
# accounts can be looked at.
set -eu
SSEVAL="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
HERE="$(cd "$(dirname "$0")" && pwd)"
WORK="$(mktemp -d "${TMPDIR:-/tmp}/sseval-examples.XXXXXX")"

status=0
for example in 3mht 3hsy; do
    mkdir "$WORK/$example"
    cp "$HERE/$example"/* "$WORK/$example/"
    s=0
    "$SSEVAL" "$WORK/$example/$example" "$WORK/$example/helix1" "$WORK/$example/sticks" \
        "$WORK/$example/report.csv" > "$WORK/$example/console.txt" 2> "$WORK/$example/comparisons.txt" || s=$?
    [ "$s" -ne 0 ] && status=$s
    echo "== $example: sseval exited with status $s; console account in $WORK/$example/console.txt,"
    echo "   comparison accounts in $WORK/$example/comparisons.txt, axis files in $WORK/$example/output/."
    echo "   Report ($WORK/$example/report.csv):"
    cat "$WORK/$example/report.csv"
    echo
done
exit $status
