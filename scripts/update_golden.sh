#!/bin/sh
# Rewrites the golden outputs under tests/golden/ from a build of the tool,
# after an intended change of its output: the diff of tests/golden/ is then
# what a reviewer reads.
#
#   scripts/update_golden.sh [BUILD_DIR]      (default: build)
#
# For each bundled example the run is made in a fresh temporary folder, and
# its standard output, error stream, report and every file under output/
# replace the golden ones; console.txt is the same run with both streams sent
# to one file. A second run with every output option (--summary, --json,
# --html, --chimerax, --table) gives options/: its standard output, the JSON
# result, the HTML report, the ChimeraX script and BILD file and the table. A third run with the
# options a detector is scored with (the map: --level 0.5 --split
# --one-to-one --map-metrics; the point files: --one-to-one --max-angle 40 --gate 10
# --max-lateral 1), and --summary and --json, gives rules/: its standard
# output, error stream, report and JSON result. Where these name the run's
# folder, the golden files hold @DIR@ instead. Last, the option list in
# docs/usage.md is rewritten from sseval --help.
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

# run EXAMPLE FOLDER [OPTION...]: the example copied into FOLDER and run there
# as examples/run.sh runs it (its structure, helix1 as point files or a map,
# its stick file), standard output and error stream kept in FOLDER.
run() {
    example=$1
    dir=$2
    shift 2
    mkdir "$dir"
    cp "examples/$example"/* "$dir/"
    status=0
    "$SSEVAL" "$@" "$dir/$example" "$dir/helix1" "$dir/sticks" "$dir/report.csv" \
        > "$dir/stdout.txt" 2> "$dir/stderr.txt" || status=$?
    if [ "$status" -ne 0 ]; then
        echo "update_golden: the $example example exited with status $status" >&2
        exit 1
    fi
}

for example in 3mht 3hsy; do
    GOLDEN="tests/golden/$example"
    run "$example" "$WORK/$example"
    dir="$WORK/$example"
    rm -rf "$GOLDEN"
    mkdir -p "$GOLDEN/output" "$GOLDEN/options" "$GOLDEN/rules"
    cp "$dir/stdout.txt" "$dir/stderr.txt" "$dir/report.csv" "$GOLDEN"/
    cp "$dir"/output/* "$GOLDEN/output/"

    # Both streams into one file, as a terminal shows them.
    rm -rf "$dir/output" "$dir/report.csv"
    "$SSEVAL" "$dir/$example" "$dir/helix1" "$dir/sticks" "$dir/report.csv" > "$GOLDEN/console.txt" 2>&1

    dir="$WORK/$example-options"
    run "$example" "$dir" --summary --json "$dir/result.json" --html "$dir/report.html" \
        --chimerax "$dir/scene.cxc" --table "$dir/table.csv"
    for file in stdout.txt result.json report.html scene.cxc scene.bild table.csv; do
        sed "s|$dir|@DIR@|g" "$dir/$file" > "$GOLDEN/options/$file"
    done
    dir="$WORK/$example-rules"
    if [ "$example" = 3hsy ]; then
        set -- --level 0.5 --split --one-to-one --map-metrics
    else
        set -- --one-to-one --max-angle 40 --gate 10 --max-lateral 1
    fi
    run "$example" "$dir" "$@" --summary --json "$dir/result.json"
    cp "$dir/report.csv" "$GOLDEN/rules/"
    for file in stdout.txt stderr.txt result.json; do
        sed "s|$dir|@DIR@|g" "$dir/$file" > "$GOLDEN/rules/$file"
    done
    echo "update_golden: wrote $GOLDEN ($(ls "$GOLDEN/output" | wc -l) axis files)"
done

# The option list of docs/usage.md, as sseval --help prints it.
python3 - "$SSEVAL" <<'PY'
import os, subprocess, sys
program = os.path.abspath(sys.argv[1])
env = dict(os.environ, PATH=os.path.dirname(program) + os.pathsep + os.environ.get("PATH", ""))
text = subprocess.run(["sseval", "--help"], capture_output=True, text=True, env=env, check=True).stdout
block = "".join("    " + line + "\n" if line else "\n" for line in text.rstrip("\n").split("\n"))
path = "docs/usage.md"
page = open(path).read()
key = "`sseval --help` (or `-h`) prints, with the program named as it was started:\n\n"
start = page.index(key) + len(key)
end = page.index("\n`sseval --version`", start)
open(path, "w").write(page[:start] + block + page[end:])
print("update_golden: wrote the option list of " + path)
PY
