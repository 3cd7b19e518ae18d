#!/usr/bin/env bash
# Times the command-line tool on the synthetic map case of map_bench, under
# /usr/bin/time -v:
#
#   bench/map_run.sh BUILD_DIR [SIZE] [RUNS] [RODS]
#
# BUILD_DIR is a build folder with the benchmarks built in it (it holds
# sseval and bench/map_case); nothing is built here. SIZE is the grid size
# along each axis (256 by default; 512 for the large case), RUNS the number of
# runs (5 by default), RODS the number of rods (by default 150 for 256^3 and
# as many more as keep that density in a larger grid). The case is written into a temporary folder, removed
# at the end. Every run starts without the output folder and report of the
# run before, with its console output going to files beside the case.
#
# Prints per run the wall time and the maximum resident set size (file pages
# of the mapped map included), then the medians, and the memory budget of
# 5 bytes per voxel + 50 MB.
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 4 ]; then
  echo "usage: $0 BUILD_DIR [SIZE] [RUNS] [RODS]" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
size=${2:-256}
runs=${3:-5}
rods=${4:-}

if [ ! -x /usr/bin/time ]; then
  echo "/usr/bin/time is missing (Debian package 'time'): cannot measure the peak memory" >&2
  exit 1
fi
for tool in "$build/sseval" "$build/bench/map_case"; do
  if [ ! -x "$tool" ]; then
    echo "$tool not found: build the benchmarks into $build first" >&2
    exit 1
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/sseval-map-run.XXXXXX")
trap 'rm -rf "$work"' EXIT

echo "== case ${size}^3"
"$build/bench/map_case" "$work/case" "$size" $rods
case_dir="$work/case"

# m:ss.ss or h:mm:ss as printed by time -v, in seconds.
to_seconds() {
  awk -F: '{ s = 0; for (i = 1; i <= NF; ++i) s = s * 60 + $i; printf "%.2f", s }' <<<"$1"
}

median() {
  sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.2f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

walls=()
peaks=()
echo "== $runs runs of: sseval $case_dir/3mht $case_dir/helix1 Empty $case_dir/report.csv"
for ((r = 1; r <= runs; ++r)); do
  rm -rf "$case_dir/output" "$case_dir/report.csv"
  status=0
  /usr/bin/time -v -o "$work/time.txt" \
    "$build/sseval" "$case_dir/3mht" "$case_dir/helix1" Empty "$case_dir/report.csv" \
    >"$work/console.txt" 2>"$work/account.txt" || status=$?
  if [ "$status" -ne 0 ]; then
    echo "run $r: sseval exited with status $status" >&2
    tail -n 5 "$work/console.txt" >&2
    exit 1
  fi
  wall=$(to_seconds "$(sed -n 's/.*Elapsed (wall clock) time[^:]*: *//p' "$work/time.txt")")
  user=$(sed -n 's/.*User time (seconds): *//p' "$work/time.txt")
  sys=$(sed -n 's/.*System time (seconds): *//p' "$work/time.txt")
  peak_kb=$(sed -n 's/.*Maximum resident set size (kbytes): *//p' "$work/time.txt")
  walls+=("$wall")
  peaks+=("$peak_kb")
  printf 'run %d: wall %s s (user %s s, system %s s), Maximum resident set size %s kB\n' \
    "$r" "$wall" "$user" "$sys" "$peak_kb"
done

matched=$(awk -F', ' '/^[0-9]/ && $2 != "N/A" { ++n } END { print n + 0 }' "$case_dir/report.csv")
wall_median=$(printf '%s\n' "${walls[@]}" | median)
peak_median=$(printf '%s\n' "${peaks[@]}" | median)
awk -v n="$size" -v wall="$wall_median" -v kb="$peak_median" -v matched="$matched" 'BEGIN {
  voxels = n * n * n
  peak = kb * 1024 / 1e6
  budget = (5 * voxels + 50e6) / 1e6
  printf "== median wall %.2f s; median Maximum resident set size %d kB = %.1f MB\n", wall, kb, peak
  printf "   %.2f bytes per voxel; budget 5 bytes per voxel + 50 MB = %.1f MB: %s\n",
         kb * 1024 / voxels, budget, peak < budget ? "within" : "OVER"
  printf "   true elements matched in the report: %d\n", matched
}'
