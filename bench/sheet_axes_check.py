#!/usr/bin/env python3
"""Strands traced by --sheet-axes from perfect sheet maps of real entries, made without sseval.

For each structure, the sheet map of its strands (those of its SHEET records,
every chain) is computed with gemmi (bench/independent_maps.py: each strand's
density on its own, blurred to the resolution, the map their voxel-wise
maximum) in the styles a detector writes:

    density      the density itself
    probability  its sigmoid, 1 / (1 + exp(-(d - 0.2) / 0.025)) with d scaled to a maximum of 1,
                 in float32: plateaus of exactly 1
    mask         d > 0.2, as 0 and 1
    noisy        the probability map with smoothed Gaussian noise (0.08, over a voxel), clipped
                 to 0..1, as bench/independent_maps.py's noisy style

Each is scored with --sheet-axes --chain all (and any further options), and
the table gives, for the strands of 4 residues or more, how many were
matched, their mean lateral error and the number of strand traces.

    bench/sheet_axes_check.py SSEVAL STRUCTURE [STRUCTURE ...] [--styles density,probability,mask]
                              [--resolution 6] [--voxel 1] [--options '--one-to-one']

Needs Debian's python3-gemmi, python3-numpy and python3-scipy.
"""
import argparse
import json
import math
import os
import shlex
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import independent_maps as im  # noqa: E402
import numpy as np  # noqa: E402

STYLES = ['density', 'probability', 'mask']


def sheet_maps(structure, folder, styles, resolution=6.0, voxel=1.0):
    """The sheet maps of a structure's strands in the given styles, written to folder as STYLE1.mrc."""
    st = im.read(structure)
    model = st[0]
    sigma = 0.225 * resolution
    blur = 8 * math.pi ** 2 * sigma ** 2
    box = im.Box(model, voxel, max(3 * sigma, 5.0) + 3.0)
    _, strands = im.element_ranges(st)
    d = im.max_of_parts([im.residues_of(model, c, a, b) for c, a, b in strands], box, blur)
    scaled = d / max(float(d.max()), 1e-12)
    rng = np.random.default_rng(1)
    for style in styles:
        if style == 'density':
            values = d
        elif style == 'probability':
            values = im.sigmoid(scaled)
        elif style == 'mask':
            values = (scaled > 0.2).astype('float32')
        elif style == 'noisy':
            values = np.clip(im.sigmoid(scaled) + im.smoothed_noise(box.n, rng, 0.08, 1.0 / voxel), 0.0, 1.0)
        else:
            raise SystemExit(f'unknown style {style}')
        im.write_map(os.path.join(folder, style + '1.mrc'), values, box)


def scored(sseval, structure, sheet_map, folder, options=()):
    """(the lateral errors of the matched strands of 4 residues or more, how many such strands, strand traces)."""
    result = os.path.join(folder, 'result.json')
    run = subprocess.run([sseval, '--outdir', folder, '--chain', 'all', '--sheet-axes', '--sheet-map', sheet_map,
                          '--json', result, *options, structure, 'Empty', 'Empty',
                          os.path.join(folder, 'report.csv')],
                         capture_output=True, text=True)
    if run.returncode != 0:
        raise SystemExit(f'sseval failed on {sheet_map}: {run.stderr[-2000:]}')
    with open(result) as f:
        document = json.load(f)
    strands = [e for e in document['elements']
               if e['kind'] == 'strand' and e['lastResidue'] - e['firstResidue'] + 1 >= 4]
    traces = sum(1 for t in document['traces'] if t.get('source') == 'sticks')
    return [e['crossDisplacement'] for e in strands if e.get('trace') is not None], len(strands), traces


def stem_of(path):
    name = os.path.basename(path)
    for ending in ('.pdb.gz', '.cif.gz', '.mmcif', '.pdb', '.cif'):
        if name.endswith(ending):
            return name[:-len(ending)], name[len(name) - len(ending):]
    return name, ''


def check(sseval, structures, styles, resolution=6.0, voxel=1.0, options=(), out=sys.stdout):
    """Scores every structure in every style; prints a row per structure and the totals; returns
    {style: (errors, strands)} over all of them."""
    totals = {style: ([], 0) for style in styles}
    print('| entry | ' + ' | '.join(f'{s}: matched, mean lateral error, traces' for s in styles) + ' |', file=out)
    print('| --- |' + ' --- |' * len(styles), file=out)
    with tempfile.TemporaryDirectory() as tmp:
        for path in structures:
            stem, ending = stem_of(path)
            folder = os.path.join(tmp, stem)
            os.makedirs(folder)
            shutil.copy(path, os.path.join(folder, stem + ending))
            sheet_maps(path, folder, styles, resolution, voxel)
            cells = []
            for style in styles:
                scoring = os.path.join(folder, style)
                os.makedirs(scoring)
                errors, count, traces = scored(sseval, os.path.join(folder, stem), os.path.join(folder, style + '1'),
                                               scoring, options)
                mean = sum(errors) / len(errors) if errors else float('nan')
                cells.append(f'{len(errors)} of {count}, {mean:.2f} Å, {traces} traces')
                totals[style] = (totals[style][0] + errors, totals[style][1] + count)
            print(f'| {stem} | ' + ' | '.join(cells) + ' |', file=out, flush=True)
    cells = []
    for style in styles:
        errors, count = totals[style]
        mean = sum(errors) / len(errors) if errors else float('nan')
        cells.append(f'{len(errors)} of {count}, {mean:.2f} Å')
    print('| all | ' + ' | '.join(cells) + ' |', file=out)
    return totals


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('sseval')
    parser.add_argument('structures', nargs='+')
    parser.add_argument('--styles', default=','.join(STYLES))
    parser.add_argument('--resolution', type=float, default=6.0)
    parser.add_argument('--voxel', type=float, default=1.0)
    parser.add_argument('--options', default='', help='further sseval options, as one string')
    args = parser.parse_args()
    check(args.sseval, args.structures, args.styles.split(','), args.resolution, args.voxel,
          shlex.split(args.options))
    return 0


if __name__ == '__main__':
    sys.exit(main())
