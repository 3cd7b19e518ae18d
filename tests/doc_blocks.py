#!/usr/bin/env python3
"""Runs the code blocks of the pages that a comment marks, and compares what
they print with the blocks that show it.

    doc_blocks.py BUILD_DIR PAGE...

A code block is a run of lines indented by four spaces (blank lines inside
it included). A comment on its own line before a block says what it is:

    <!-- test: run [python] [in DIR] -->   the block runs: a shell script, or
                                           Python (so too when it starts with
                                           "import")
    <!-- test: run [in DIR]: COMMAND -->   COMMAND runs (the block that follows
                                           shows its output, not the command)
    <!-- test: output [begins] -->         the block is the standard output of
                                           the last run, whole or its beginning
    <!-- test: file PATH [begins] -->      the block is the file PATH (in the
                                           last run's folder) after the run

A line "..." in a shown block stands for any lines: the lines before it
begin the text, and each run of lines after it comes later, in order. Each page runs in a scratch
folder holding a copy of examples/ and build (a link to BUILD_DIR), with
BUILD_DIR on the PATH; Python blocks of one page share one namespace.
"""
import contextlib
import io
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

MARK = re.compile(r"^<!-- test: (run|output|file)(.*?) -->$")


def blocks(text):
    """(marker, marker's text, block lines) for every marked block."""
    lines = text.split("\n")
    found = []
    i = 0
    while i < len(lines):
        mark = MARK.match(lines[i].strip())
        i += 1
        if not mark:
            continue
        kind, rest = mark.group(1), mark.group(2).strip()
        if kind == "run" and ":" in rest:
            where, command = rest.split(":", 1)
            found.append((kind, where.strip(), [command.strip()], True))
            continue
        while i < len(lines) and not lines[i].startswith("    "):
            i += 1
        block = []
        while i < len(lines) and (lines[i].startswith("    ") or lines[i] == ""):
            block.append(lines[i][4:])
            i += 1
        while block and block[-1] == "":
            block.pop()
        found.append((kind, rest, block, False))
    return found


def matches(shown, actual, begins, where):
    got = actual.split("\n")
    if got and got[-1] == "":
        got.pop()
    runs = [[]]
    for line in shown:
        if line == "...":
            runs.append([])
        else:
            runs[-1].append(line)
    free_end = begins or len(runs) > 1 and not runs[-1]
    runs = [run for run in runs if run] if len(runs) > 1 else runs
    at, fine = 0, True
    for number, run in enumerate(runs):
        if number == 0 and shown[:1] != ["..."]:
            fine = got[: len(run)] == run
            at = len(run)
        else:
            starts = [i for i in range(at, len(got) - len(run) + 1) if got[i : i + len(run)] == run]
            fine = bool(starts)
            at = starts[0] + len(run) if starts else at
        if not fine:
            break
    if fine and not free_end and at != len(got):
        fine = False
    if not fine:
        return f"{where}: shown\n" + "\n".join(shown) + "\n--- but it is\n" + "\n".join(got[:40])
    return None


def run_page(page, build, scratch):
    failures = []
    env = dict(os.environ, PATH=str(build) + os.pathsep + os.environ.get("PATH", ""))
    namespace = {}
    last_output, last_folder = "", scratch
    for number, (kind, rest, block, inline) in enumerate(blocks(page.read_text()), 1):
        where = f"{page.name}, marked block {number}"
        if kind == "run":
            words = rest.split()
            python = words[:1] == ["python"]
            words = words[1:] if python else words
            folder = scratch / words[1] if words[:1] == ["in"] else scratch
            code = "\n".join(block) + "\n"
            if (python or code.startswith("import")) and not inline:
                captured = io.StringIO()
                cwd = os.getcwd()
                os.chdir(folder)
                try:
                    with contextlib.redirect_stdout(captured):
                        exec(compile(code, where, "exec"), namespace)
                except Exception as error:  # a failing block is a failure of the page
                    failures.append(f"{where}: {type(error).__name__}: {error}")
                finally:
                    os.chdir(cwd)
                last_output = captured.getvalue()
            else:
                done = subprocess.run(["sh", "-e", "-c", code], cwd=folder, env=env, capture_output=True, text=True)
                if done.returncode != 0:
                    failures.append(f"{where}: exit status {done.returncode}\n{done.stderr[-2000:]}")
                last_output = done.stdout
            last_folder = folder
        elif kind == "output":
            failure = matches(block, last_output, rest == "begins", where)
            if failure:
                failures.append(failure)
        else:
            words = rest.split()
            path = last_folder / words[0]
            actual = path.read_text() if path.exists() else f"(no file {path})"
            failure = matches(block, actual, words[1:] == ["begins"], where)
            if failure:
                failures.append(failure)
    return failures


def main():
    build = pathlib.Path(sys.argv[1]).resolve()
    sys.path.insert(0, str(build / "python"))
    source = pathlib.Path(__file__).resolve().parents[1]
    failures = []
    for name in sys.argv[2:]:
        page = source / name
        with tempfile.TemporaryDirectory(prefix="sseval-doc-") as folder:
            scratch = pathlib.Path(folder)
            shutil.copytree(source / "examples", scratch / "examples")
            (scratch / "build").symlink_to(build)
            failures += run_page(page, build, scratch)
    for failure in failures:
        print(failure, file=sys.stderr)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
