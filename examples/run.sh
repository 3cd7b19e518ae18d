#!/bin/sh
# Runs sseval (path given as the first argument) on the bundled 3MHT example
# in a fresh working copy, then shows the report.
set -eu
SSEVAL="$1"
HERE="$(cd "$(dirname "$0")" && pwd)"
WORK="$(dirname "$SSEVAL")/example"
rm -rf "$WORK"
mkdir -p "$WORK"
cp "$HERE"/3mht/*.pdb "$WORK"/
status=0
"$SSEVAL" "$WORK/3mht" "$WORK/helix1" "$WORK/sticks" "$WORK/report.csv" \
    > "$WORK/console.txt" 2> "$WORK/comparisons.txt" || status=$?
echo "sseval exited with status $status; console account in $WORK/console.txt,"
echo "comparison accounts in $WORK/comparisons.txt, axis files in $WORK/output/."
echo
echo "Report ($WORK/report.csv):"
cat "$WORK/report.csv"
exit $status
