#!/usr/bin/env python3
"""Times the Python module on the map example against the command line.

    PYTHONPATH=BUILD/python python3 bench/python_evaluate.py BUILD [RUNS]

Prints the median wall time of
- sseval.evaluate on the map example with its map as a numpy array (the map
  figures asked for, nothing written), in this process;
- the command line (BUILD/sseval) on the same map written as an MRC file,
  with --json (the document the dict equals), started as a process each time;
- 2 x RUNS evaluations on one thread and on two threads at once (the GIL is
  released while evaluating and the result is kept in C++ until read, so
  two threads should take about half as long on two cores), and the same
  with the whole dict made from each result (to_dict(), which holds the
  GIL);
and the resident memory before and after 100 more evaluations.
"""
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

import numpy

import sseval


def median_seconds(call, runs):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        call()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def resident_mib():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE") / 2**20


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    build = pathlib.Path(sys.argv[1]).resolve()
    runs = int(sys.argv[2]) if len(sys.argv) == 3 else 20
    examples = pathlib.Path(__file__).resolve().parents[1] / "examples"
    with tempfile.TemporaryDirectory() as scratch:
        folder = pathlib.Path(scratch) / "3hsy"
        shutil.copytree(examples / "3hsy", folder)
        structure, sticks = str(folder / "3hsy"), str(folder / "sticks")
        volume = sseval.Map(numpy.array(sseval.read_map(folder / "helix1.mrc").values), 1.0)
        volume.write(folder / "written1.mrc")
        # The origin of the example is 0: the written map is the array.
        evaluate = lambda: sseval.evaluate(structure, volume, sticks, map_metrics=True)
        command = [str(build / "sseval"), "--map-metrics", "--json", str(folder / "result.json"), structure,
                   str(folder / "written1"), sticks, "Empty"]
        command_line = lambda: subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        evaluate()
        command_line()
        python = median_seconds(evaluate, runs)
        process = median_seconds(command_line, runs)
        print(f"median of {runs}: evaluate from a numpy array {python * 1000:.1f} ms, "
              f"the command line on the written map {process * 1000:.1f} ms ({python / process:.2f} times)")

        print(f"the map: {volume.values.size / 1e6:.2f} M voxels")

        def on_threads(count, call=evaluate):
            def many():
                for _ in range(runs):
                    call()

            threads = [threading.Thread(target=many) for _ in range(count)]
            start = time.perf_counter()
            for thread in threads:
                thread.start()
            for thread in threads:
                thread.join()
            return time.perf_counter() - start

        one = statistics.median(on_threads(1) * 2 for _ in range(3))
        two = statistics.median(on_threads(2) for _ in range(3))
        print(f"{2 * runs} evaluations: one thread {one:.2f} s, two threads {two:.2f} s ({one / two:.2f} times as fast)")
        as_dict = lambda: evaluate().to_dict()
        one = statistics.median(on_threads(1, as_dict) * 2 for _ in range(3))
        two = statistics.median(on_threads(2, as_dict) for _ in range(3))
        print(f"{2 * runs} evaluations, each made a dict: one thread {one:.2f} s, two threads {two:.2f} s "
              f"({one / two:.2f} times as fast)")

        before = resident_mib()
        for _ in range(100):
            evaluate()
        print(f"resident memory: {before:.1f} MiB before 100 more evaluations, {resident_mib():.1f} MiB after")


if __name__ == "__main__":
    main()
