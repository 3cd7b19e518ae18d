#!/bin/sh
# Builds the libFuzzer targets with clang (AddressSanitizer and UBSan on the
# whole build) in build-fuzz/ and runs each for SECONDS (default 60) from its
# seed corpus under fuzz/corpus/. Any crash, leak, sanitizer finding or input
# that takes more than 60 s fails the run; the input is left in build-fuzz/
# (crash-*, leak-*, timeout-*) to be added to the corpus once it is fixed.
#
#   scripts/fuzz.sh [SECONDS] [TARGET ...]
set -eu
cd "$(dirname "$0")/.."
SECONDS_EACH="${1:-60}"
[ $# -gt 0 ] && shift
TARGETS="${*:-pdb_reader mmcif_reader point_file stick_split mrc_grouping whole_run manifest_reader pool_folder detector_inputs}"

scripts/setup.sh
scripts/build.sh build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSSEVAL_BUILD_FUZZ=ON -DSSEVAL_BUILD_TESTS=OFF -DSSEVAL_BUILD_BENCH=OFF \
    -DSSEVAL_WERROR="$([ "${SSEVAL_WERROR:-0}" = "1" ] && echo ON || echo OFF)" >/dev/null

for target in $TARGETS; do
    work="$(mktemp -d "${TMPDIR:-/tmp}/sseval-corpus.XXXXXX")"
    echo "fuzz: $target for ${SECONDS_EACH} s"
    status=0
    # New inputs go to the scratch folder; the checked-in corpus is only read.
    # A unit is stopped after 60 s: the slowest found so far, a structure
    # whose helix axis runs 29,000 A (18,000 points matched against
    # themselves), takes 30 s in this instrumented build and 0.5 s in a
    # Release one.
    (cd build-fuzz && "fuzz/${target}_fuzz" -max_total_time="$SECONDS_EACH" -timeout=60 \
        -rss_limit_mb=2048 -max_len=8192 -print_final_stats=1 "$work" "../fuzz/corpus/$target" \
        > "fuzz-$target.log" 2>&1) || status=$?
    rm -rf "$work"
    tail -n 3 "build-fuzz/fuzz-$target.log"
    if [ "$status" -ne 0 ]; then
        echo "fuzz: $target failed (status $status); see build-fuzz/fuzz-$target.log" >&2
        exit 1
    fi
done
