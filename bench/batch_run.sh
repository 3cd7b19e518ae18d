#!/usr/bin/env bash
# Times sseval-batch on a benchmark set of ENTRIES copies of the map example
# (3HSY against its helix map and its sticks, with the JSON result, the tidy
# table and the axis files of each entry):
#
#   bench/batch_run.sh BUILD_DIR [ENTRIES] [RUNS]
#
# BUILD_DIR holds sseval and sseval-batch (nothing is built here); ENTRIES is
# 100 by default, RUNS 3. Each run starts from an empty output folder. Prints
# the wall time of each run with -j 1 and -j 2 (taken in turn, so a drift of
# the machine's speed touches both), the medians and their ratio, then the
# time per entry of sseval-batch -j 1 against sseval run alone on the same
# entry with the same outputs, ENTRIES times one after the other.
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 3 ]; then
  echo "usage: $0 BUILD_DIR [ENTRIES] [RUNS]" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
entries=${2:-100}
runs=${3:-3}
examples=$(cd "$(dirname "$0")/../examples" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/sseval-batch-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp -r "$examples/3hsy" "$work/3hsy"
{
  echo "name,structure,helices,sticks"
  for i in $(seq 1 "$entries"); do echo "e$i,3hsy/3hsy,3hsy/helix1,3hsy/sticks"; done
} > "$work/set.csv"

now() { date +%s.%N; }
calc() { awk "BEGIN { print $1 }"; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

batch() { # jobs
  rm -rf "$work/out"
  local start end
  start=$(now)
  "$build/sseval-batch" -j "$1" --outdir "$work/out" "$work/set.csv" > /dev/null 2>&1
  end=$(now)
  calc "$end - $start"
}

lone() {
  rm -rf "$work/lone"
  mkdir -p "$work/lone"
  local start end
  start=$(now)
  for i in $(seq 1 "$entries"); do
    "$build/sseval" --outdir "$work/lone/e$i/axes" --json "$work/lone/e$i.json" --table "$work/lone/e$i.csv" \
      "$work/3hsy/3hsy" "$work/3hsy/helix1" "$work/3hsy/sticks" "$work/lone/e$i-report.csv" \
      > "$work/lone/e$i.out" 2> "$work/lone/e$i.err"
  done
  end=$(now)
  calc "$end - $start"
}

batch 1 > /dev/null # warm the caches
one=() two=() alone=()
for r in $(seq 1 "$runs"); do
  one+=("$(batch 1)")
  two+=("$(batch 2)")
  alone+=("$(lone)")
  printf 'run %d: -j 1 %.3f s, -j 2 %.3f s, sseval alone %.3f s\n' "$r" "${one[-1]}" "${two[-1]}" "${alone[-1]}"
done
m1=$(printf '%s\n' "${one[@]}" | median)
m2=$(printf '%s\n' "${two[@]}" | median)
ml=$(printf '%s\n' "${alone[@]}" | median)
printf 'median of %d runs, %d entries: -j 1 %.3f s, -j 2 %.3f s: -j 2 is %.2f times as fast\n' \
  "$runs" "$entries" "$m1" "$m2" "$(calc "$m1 / $m2")"
printf 'per entry: sseval-batch -j 1 %.1f ms, sseval alone %.1f ms (%+.1f %%)\n' \
  "$(calc "$m1 * 1000 / $entries")" "$(calc "$ml * 1000 / $entries")" "$(calc "($m1 - $ml) * 100 / $ml")"
