#!/usr/bin/env python3
"""Strands traced from perfect sheet maps of real entries, made without sseval.

For each entry of tests/data, the sheet map of its strands is computed with
gemmi at 6 A (bench/sheet_axes_check.py), as a density and as the
probability map a detector writes (its sigmoid, whose plateaus are exactly 1
in float32), and scored with --sheet-axes, every chain read. Over the
strands of 4 residues or more of all the entries together, at least 85 %
must be matched, and their mean lateral error must be at most 1.5 A.

    sheet_maps_check.py SSEVAL TEST_DATA_DIR BENCH_DIR

Needs Debian's python3-gemmi, python3-numpy and python3-scipy.
"""
import os
import sys

ENTRIES = ['7DDO.pdb', '2XHE.pdb.gz', '4ZHL.cif.gz', '2BEG.pdb']
LEAST_MATCHED = 0.85
MOST_LATERAL = 1.5


def main():
    sseval, data, bench = sys.argv[1:4]
    sys.path.insert(0, bench)
    import sheet_axes_check
    totals = sheet_axes_check.check(sseval, [os.path.join(data, e) for e in ENTRIES], ['density', 'probability'])
    failed = False
    for style, (errors, count) in totals.items():
        share = len(errors) / count
        mean = sum(errors) / len(errors)
        if share < LEAST_MATCHED or mean > MOST_LATERAL:
            print(f'FAILED: {style}: {share:.0%} matched at {mean:.2f} A; at least {LEAST_MATCHED:.0%} '
                  f'and at most {MOST_LATERAL} A wanted')
            failed = True
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
