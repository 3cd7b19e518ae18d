#!/usr/bin/env bash
# Times the command-line tool as a whole process on the large point-file case
# of run_bench (bench/LargeCase.h: 3,000 residues, 90 helix files, a stick
# file of 59 pieces), and compares it with another build of the tool:
#
#   bench/whole_run.sh BUILD_DIR [OTHER_SSEVAL] [RUNS]
#
# BUILD_DIR is a build folder with the benchmarks built in it (it holds sseval
# and bench/large_case); nothing is built here. OTHER_SSEVAL is another build
# of the tool, an older commit say ("" for none); RUNS the number of timed
# runs of each kind (5 by default).
#
# The case is written into a temporary folder, removed at the end, and copied
# once for each binary. Every run starts as the first one did: without the
# output folder and report of the run before. Each run is timed with its
# console going two ways: both streams to /dev/null, and both streams to one
# file (> all.txt 2>&1). With OTHER_SSEVAL the two binaries take turns in the
# same loop, and the ratio of their medians is printed (OTHER / NEW: above 1
# when the new build is faster).
#
# Then, when strace is installed, the write system calls of one run of each
# kind are counted; and with OTHER_SSEVAL, one more run of each binary on its
# own fresh copy of the case, laid at the same path so that paths in the
# console text cannot differ, checks that the two give the same bytes: every
# file under output/, the report, standard output and the error stream.
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 3 ]; then
  echo "usage: $0 BUILD_DIR [OTHER_SSEVAL] [RUNS]" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
other=${2:-}
runs=${3:-5}
if ! [[ "$runs" =~ ^[1-9][0-9]*$ ]]; then
  echo "RUNS must be a positive whole number, not '$runs'" >&2
  exit 2
fi

new_bin="$build/sseval"
for tool in "$new_bin" "$build/bench/large_case"; do
  if [ ! -x "$tool" ]; then
    echo "$tool not found: build the benchmarks into $build first" >&2
    exit 1
  fi
done
names=(new)
declare -A bin=([new]="$new_bin")
if [ -n "$other" ]; then
  if [ ! -x "$other" ] || [ -d "$other" ]; then
    echo "$other is not an executable" >&2
    exit 1
  fi
  bin[other]=$(cd "$(dirname "$other")" && pwd)/$(basename "$other")
  names+=(other)
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/sseval-whole-run.XXXXXX")
trap 'rm -rf "$work"' EXIT

echo "== case"
"$build/bench/large_case" "$work/case" | sed 's/^/   /'
for name in "${names[@]}"; do
  cp -R "$work/case" "$work/$name"
done
echo "   new:   ${bin[new]}"
[ -n "$other" ] && echo "   other: ${bin[other]}"

exec 3>&2 # the script's own error stream, for messages from timed runs

# The case in DIR as before any run: no output folder, no report.
clean() {
  rm -rf "$1/output" "$1/report.csv"
}

# launch NAME DIR MODE [PREFIX...]: one run of binary NAME on the case in
# DIR, its console to /dev/null (MODE null) or to one file (MODE file), under
# the command PREFIX when one is given; fails the script when the run does.
launch() {
  local name=$1 dir=$2 mode=$3 status=0
  shift 3
  if [ "$mode" = null ]; then
    "$@" "${bin[$name]}" "$dir/true" "$dir/helix1" "$dir/sticks" "$dir/report.csv" >/dev/null 2>&1 ||
      status=$?
  else
    "$@" "${bin[$name]}" "$dir/true" "$dir/helix1" "$dir/sticks" "$dir/report.csv" \
      >"$work/all-$name.txt" 2>&1 || status=$?
  fi
  if [ "$status" -ne 0 ]; then
    echo "$name: exit status $status ($mode)" >&3
    if [ "$mode" = file ]; then tail -n 5 "$work/all-$name.txt" >&3; fi
    exit 1
  fi
}

# timed NAME MODE: one run from a clean case, its wall, user and system
# seconds appended to $work/times-NAME-MODE.txt and printed.
timed() {
  local name=$1 mode=$2 TIMEFORMAT='%3R %3U %3S'
  clean "$work/$name"
  { time launch "$name" "$work/$name" "$mode"; } 2>"$work/time.txt"
  cat "$work/time.txt" >>"$work/times-$name-$mode.txt"
  printf '   %-5s %-4s %s\n' "$name" "$mode" "$(cat "$work/time.txt")"
}

# The median of each of the three columns of a times file.
medians() {
  local column
  for column in 1 2 3; do
    awk -v c="$column" '{ print $c }' "$1" | sort -g |
      awk '{ v[NR] = $1 } END { if (NR % 2) printf "%.3f ", v[(NR + 1) / 2]; else printf "%.3f ", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
  done
  echo
}

# One untimed run of each binary first: files and binaries in the page cache.
for name in "${names[@]}"; do
  clean "$work/$name"
  launch "$name" "$work/$name" null
done

echo "== $runs timed runs of each kind (wall, user, system seconds)"
for ((r = 1; r <= runs; ++r)); do
  echo " run $r"
  # The binaries take turns, the first of a run alternating.
  order=("${names[@]}")
  if [ $((r % 2)) -eq 0 ] && [ ${#names[@]} -eq 2 ]; then
    order=(other new)
  fi
  for mode in null file; do
    for name in "${order[@]}"; do
      timed "$name" "$mode"
    done
  done
done

echo "== medians of $runs runs, seconds"
printf '   %-6s %-22s %7s %7s %7s\n' "" console wall user system
declare -A med
for name in "${names[@]}"; do
  for mode in null file; do
    med[$name-$mode]=$(medians "$work/times-$name-$mode.txt")
    label="to /dev/null"
    [ "$mode" = file ] && label="both to one file"
    read -r w u s <<<"${med[$name-$mode]}"
    printf '   %-6s %-22s %7s %7s %7s\n' "$name" "$label" "$w" "$u" "$s"
  done
done
if [ -n "$other" ]; then
  echo "== ratio of medians, other / new"
  for mode in null file; do
    read -r nw nu ns <<<"${med[new-$mode]}"
    read -r ow ou os <<<"${med[other-$mode]}"
    label="console to /dev/null:"
    [ "$mode" = file ] && label="both to one file:    "
    awk -v l="$label" -v nw="$nw" -v nu="$nu" -v ns="$ns" -v ow="$ow" -v ou="$ou" -v os="$os" 'BEGIN {
      nc = nu + ns
      oc = ou + os
      wall = nw > 0 ? sprintf("%.2fx", ow / nw) : "n/a"
      cpu = nc > 0 ? sprintf("%.2fx", oc / nc) : "n/a"
      printf "   %s wall %s, user + system %s\n", l, wall, cpu
    }'
  done
fi

matched=$(awk -F', ' '/^[0-9]/ && $2 != "N/A" { ++n } END { print n + 0 }' "$work/new/report.csv")
echo "== true elements matched in the new build's report: $matched of $(grep -c '^[0-9]' "$work/new/report.csv")"

echo "== write system calls, one run each (strace -f -c -e trace=write)"
if command -v strace >/dev/null 2>&1; then
  for name in "${names[@]}"; do
    for mode in null file; do
      clean "$work/$name"
      launch "$name" "$work/$name" "$mode" strace -f -c -e trace=write -o "$work/strace.txt"
      calls=$(awk '$NF == "write" { print $4 }' "$work/strace.txt")
      label="console to /dev/null"
      [ "$mode" = file ] && label="both to one file"
      printf '   %-6s %-22s %9s\n' "$name" "$label" "${calls:-0}"
    done
  done
else
  echo "   strace is not installed (Debian package 'strace'): write calls not counted"
fi

if [ -n "$other" ]; then
  echo "== same bytes from both builds?"
  same="$work/same"
  for name in "${names[@]}"; do
    rm -rf "$same"
    cp -R "$work/case" "$same"
    status=0
    "${bin[$name]}" "$same/true" "$same/helix1" "$same/sticks" "$same/report.csv" \
      >"$work/stdout-$name.txt" 2>"$work/stderr-$name.txt" || status=$?
    if [ "$status" -ne 0 ]; then
      echo "$name: sseval exited with status $status" >&2
      exit 1
    fi
    mv "$same" "$work/result-$name"
    (cd "$work/result-$name" && find output -type f | LC_ALL=C sort) >"$work/files-$name.txt"
  done
  first=""
  if ! cmp -s "$work/files-new.txt" "$work/files-other.txt"; then
    first=$(LC_ALL=C comm -3 "$work/files-new.txt" "$work/files-other.txt" | head -n 1 | tr -d '\t')
    first="$first (written by one build only)"
  else
    while read -r file; do
      if ! cmp -s "$work/result-new/$file" "$work/result-other/$file"; then
        first=$file
        break
      fi
    done < <(cat "$work/files-new.txt"; echo report.csv)
    if [ -z "$first" ]; then
      for stream in stdout stderr; do
        if ! cmp -s "$work/$stream-new.txt" "$work/$stream-other.txt"; then
          first=$stream
          break
        fi
      done
    fi
  fi
  count=$(wc -l <"$work/files-new.txt")
  if [ -z "$first" ]; then
    printf '   identical: %d files under output/, the report, stdout (%d bytes) and stderr (%d bytes)\n' \
      "$count" "$(wc -c <"$work/stdout-new.txt")" "$(wc -c <"$work/stderr-new.txt")"
  else
    echo "   DIFFERENT: first differing file: $first"
    exit 1
  fi
fi
