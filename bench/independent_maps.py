#!/usr/bin/env python3
"""Detector-style maps of a real structure, made without sseval.

The density of each element is computed on its own with gemmi (the atoms'
electron scattering factors, blurred to the resolution: a Gaussian of
sigma = 0.225 R, as molecular viewers make a map of a model), and the map
takes the voxel-wise maximum over the elements, so that elements stay apart
as an instance-aware detector keeps them. From that density d, scaled to a
maximum of 1, come the styles detectors write:

    density      d itself, in gemmi's units (electrons per cubic angstrom)
    probability  1 / (1 + exp(-(d - 0.2) / 0.025)) in float32: plateaus of exactly 1
    noisy        the probability map with smoothed Gaussian noise, clipped to 0..1
    mask         (d > 0.2) as 0 and 1, as an argmax detector writes it
    classes      one integer per voxel: 0 background, 1 helix, 2 strand, 3 coil, 4 nucleic acid
    labels       one integer per helix (the element of the maximum), 0 background
    degraded     a poor detector's probability map: a fifth more of the helices
                 missed, three loop segments lit, the density blurred, more noise

Every map leaves one helix out (the middle one of those of at least 8
residues) and lights one loop segment of 8 residues as a false helix; what
was left out and added is written to OUT/log.json. The strand class of the
class map (and sheets.mrc, the strands' probability map) come from the
strands the same way.

    bench/independent_maps.py STRUCTURE OUTDIR [--resolution 6] [--voxel 1]
                              [--styles probability,mask,...] [--nstart] [--seed 1]

Needs Debian's python3-gemmi, python3-numpy and python3-scipy.
"""
import argparse
import json
import math
import os
import sys

import gemmi
import numpy as np
from scipy import ndimage

STYLES = ['density', 'probability', 'noisy', 'mask', 'classes', 'labels', 'degraded']
NUCLEIC = {'A', 'C', 'G', 'U', 'T', 'DA', 'DC', 'DG', 'DT', 'DU', 'I', 'DI'}


def residue_key(chain, seqid):
    return (chain, seqid.num, seqid.icode)


def read(path):
    st = gemmi.read_structure(path)
    st.setup_entities()
    st.remove_ligands_and_waters()
    st.remove_hydrogens()
    st.remove_alternative_conformations()
    return st


def element_ranges(st):
    """The helices and strands of the records as (chain, first, last) residue keys."""
    helices = [(h.start.chain_name, h.start.res_id.seqid, h.end.res_id.seqid) for h in st.helices
               if h.start.chain_name == h.end.chain_name]
    strands = [(s.start.chain_name, s.start.res_id.seqid, s.end.res_id.seqid)
               for sheet in st.sheets for s in sheet.strands if s.start.chain_name == s.end.chain_name]
    return helices, strands


def residues_of(model, chain_name, first, last):
    """The residues of one chain from first to last (in chain order)."""
    for chain in model:
        if chain.name != chain_name:
            continue
        out, inside = [], False
        for res in chain:
            if res.seqid.num == first.num and res.seqid.icode == first.icode:
                inside = True
            if inside:
                out.append(res)
            if inside and res.seqid.num == last.num and res.seqid.icode == last.icode:
                return out
    return []


def is_protein(res):
    return gemmi.find_tabulated_residue(res.name) is not None and gemmi.find_tabulated_residue(res.name).is_amino_acid()


class Box:
    """A grid over the structure's atoms with a margin, its origin a whole number of voxels."""

    def __init__(self, model, voxel, margin):
        pos = np.array([a.pos.tolist() for ch in model for res in ch for a in res])
        lo = np.floor((pos.min(0) - margin) / voxel) * voxel
        hi = pos.max(0) + margin
        self.voxel = voxel
        self.origin = lo
        self.n = [int(math.ceil((hi[k] - lo[k]) / voxel)) + 1 for k in range(3)]


def density(residues, box, blur):
    """The density of these residues' atoms on the box's grid (x, y, z indexed)."""
    values = np.zeros(box.n, dtype=np.float32)
    part = density_part(residues, box, blur)
    if part is not None:
        first, last, block = part
        values[first[0]:last[0], first[1]:last[1], first[2]:last[2]] = block
    return values


def density_part(residues, box, blur):
    """The density of these residues' atoms on the part of the box's grid within reach of them:
    (first index, last index + 1, values), or None without atoms."""
    atoms = [a for res in residues for a in res]
    if not atoms:
        return None
    pos = np.array([a.pos.tolist() for a in atoms])
    reach = 4.0 * math.sqrt(blur / (8 * math.pi ** 2)) + 4.0
    first = np.maximum(np.floor((pos.min(0) - reach - box.origin) / box.voxel).astype(int), 0)
    last = np.minimum(np.ceil((pos.max(0) + reach - box.origin) / box.voxel).astype(int) + 1, box.n)
    size = last - first
    corner = box.origin + first * box.voxel
    dc = gemmi.DensityCalculatorE()
    dc.d_min = 0
    dc.blur = blur
    # A cell a little larger than the part, so that nothing wraps round onto it.
    cell_n = [int(size[k]) + int(math.ceil(2 * reach / box.voxel)) for k in range(3)]
    dc.grid.set_unit_cell(gemmi.UnitCell(cell_n[0] * box.voxel, cell_n[1] * box.voxel, cell_n[2] * box.voxel,
                                         90, 90, 90))
    dc.grid.set_size(*cell_n)
    dc.grid.spacegroup = gemmi.SpaceGroup('P1')
    model = gemmi.Model('1')
    chain = gemmi.Chain('A')
    for res in residues:
        copy = gemmi.Residue()
        copy.name = res.name
        copy.seqid = res.seqid
        for atom in res:
            a = gemmi.Atom()
            a.name = atom.name
            a.element = atom.element
            a.occ = 1.0
            a.b_iso = 0.0
            a.pos = gemmi.Position(atom.pos.x - corner[0], atom.pos.y - corner[1], atom.pos.z - corner[2])
            copy.add_atom(a)
        chain.add_residue(copy)
    model.add_chain(chain)
    dc.put_model_density_on_grid(model)
    return first, last, np.array(dc.grid, copy=False)[:size[0], :size[1], :size[2]].copy()


def write_map(path, values, box, nstart=False):
    values = np.ascontiguousarray(values, dtype=np.float32)
    m = gemmi.Ccp4Map()
    cell = gemmi.UnitCell(box.n[0] * box.voxel, box.n[1] * box.voxel, box.n[2] * box.voxel, 90, 90, 90)
    m.grid = gemmi.FloatGrid(values, cell, gemmi.SpaceGroup('P1'))
    m.update_ccp4_header(2, True)
    if nstart:
        for k in range(3):
            m.set_header_i32(5 + k, int(round(box.origin[k] / box.voxel)))
    else:
        for k in range(3):
            m.set_header_float(50 + k, float(box.origin[k]))
    m.write_ccp4_map(path)


def loop_segments(model, taken, length):
    """Runs of `length` protein residues in no helix or strand, the middle one of each loop long enough."""
    found = []
    for chain in model:
        run = []
        for res in list(chain) + [None]:
            if res is not None and is_protein(res) and residue_key(chain.name, res.seqid) not in taken:
                run.append(res)
                continue
            if len(run) >= length:
                start = (len(run) - length) // 2
                found.append((len(run), chain.name, run[start:start + length]))
            run = []
    found.sort(key=lambda f: -f[0])
    return [(f[1], f[2]) for f in found]


def sigmoid(d):
    with np.errstate(over='ignore'):
        return (1.0 / (1.0 + np.exp(-(d.astype(np.float32) - np.float32(0.2)) / np.float32(0.025)))).astype(np.float32)


def smoothed_noise(shape, rng, std, width):
    noise = ndimage.gaussian_filter(rng.normal(0.0, 1.0, shape), width)
    return noise / max(noise.std(), 1e-12) * std


def make_maps(structure, out, resolution=6.0, voxel=1.0, styles=STYLES, nstart=False, seed=1):
    os.makedirs(out, exist_ok=True)
    st = read(structure)
    model = st[0]
    sigma = 0.225 * resolution
    blur = 8 * math.pi ** 2 * sigma ** 2
    box = Box(model, voxel, max(3 * sigma, 5.0) + 3.0)
    helices, strands = element_ranges(st)
    helix_res = [residues_of(model, c, a, b) for c, a, b in helices]
    strand_res = [residues_of(model, c, a, b) for c, a, b in strands]
    taken = {residue_key(c, r.seqid) for (c, _, _), rs in zip(helices, helix_res) for r in rs}
    taken |= {residue_key(c, r.seqid) for (c, _, _), rs in zip(strands, strand_res) for r in rs}

    long_ones = [k for k, rs in enumerate(helix_res) if len(rs) >= 8]
    left_out = long_ones[len(long_ones) // 2] if long_ones else None
    loops = loop_segments(model, taken, 8)
    rng = np.random.default_rng(seed)

    def name(rs, c):
        return f'{c}:{rs[0].seqid.num}{rs[0].seqid.icode.strip()}-{rs[-1].seqid.num}{rs[-1].seqid.icode.strip()}'

    false_helix = density(loops[0][1], box, blur) if loops else None
    peak = [0.0]

    def stack(indices, extra):
        d = np.zeros(box.n, dtype=np.float32)
        label = np.zeros(box.n, dtype=np.int32)
        for k in indices:
            if not helix_res[k]:
                continue
            part = density_part(helix_res[k], box, blur)
            if part is None:
                continue
            first, last, one = part
            peak[0] = max(peak[0], float(one.max()))
            window = (slice(first[0], last[0]), slice(first[1], last[1]), slice(first[2], last[2]))
            better = one > d[window]
            d[window][better] = one[better]
            label[window][better] = k + 1
        for j, e in enumerate(extra):
            better = e > d
            d[better] = e[better]
            label[better] = len(helix_res) + j + 1
        return d, label

    present = [k for k in range(len(helix_res)) if k != left_out]
    d_raw, labels = stack(present, [false_helix] if false_helix is not None else [])
    scale = peak[0] or 1.0
    d = d_raw / scale
    log = {
        'structure': os.path.abspath(structure), 'resolution': resolution, 'voxel': voxel, 'sigma': sigma,
        'grid': box.n, 'origin': box.origin.tolist(), 'origin_field': 'nstart' if nstart else 'origin',
        'helices': [name(rs, c) for (c, _, _), rs in zip(helices, helix_res)],
        'left_out': name(helix_res[left_out], helices[left_out][0]) if left_out is not None else None,
        'false_helix': name(loops[0][1], loops[0][0]) if loops else None,
        'density_scale': scale, 'maps': {},
    }
    for style in styles:
        path = os.path.join(out, style + '1.mrc')
        if style == 'density':
            values = d_raw
        elif style == 'probability':
            values = sigmoid(d)
        elif style == 'noisy':
            values = np.clip(sigmoid(d) + smoothed_noise(box.n, rng, 0.08, 1.0 / voxel), 0.0, 1.0)
        elif style == 'mask':
            values = (d > 0.2).astype(np.float32)
        elif style == 'labels':
            values = np.where(d > 0.2, labels, 0).astype(np.float32)
        elif style == 'classes':
            values = class_map(model, box, blur, scale, d, strand_res, taken, helix_res, left_out)
        elif style == 'degraded':
            missed = set(present[::5])
            kept = [k for k in present if k not in missed]
            extra = [false_helix] if false_helix is not None else []
            extra += [density(seg, box, blur) for _, seg in loops[1:3]]
            dd, _ = stack(kept, extra)
            dd = ndimage.gaussian_filter(dd / scale, 1.0 / voxel)
            dd = dd / max(float(dd.max()), 1e-12)
            values = np.clip(sigmoid(dd) + smoothed_noise(box.n, rng, 0.15, 1.0 / voxel), 0.0, 1.0)
            log['degraded_missed'] = [name(helix_res[k], helices[k][0]) for k in sorted(missed)]
            log['degraded_false'] = [name(seg, c) for c, seg in loops[:3]]
        else:
            raise SystemExit(f'unknown style {style}')
        write_map(path, values, box, nstart)
        log['maps'][style] = path
    if 'classes' in styles or 'probability' in styles:
        sheets = max_of_parts(strand_res, box, blur)
        write_map(os.path.join(out, 'sheets1.mrc'), sigmoid(sheets / scale), box, nstart)
        log['maps']['sheets'] = os.path.join(out, 'sheets1.mrc')
    with open(os.path.join(out, 'log.json'), 'w') as f:
        json.dump(log, f, indent=1)
    return log


def max_of_parts(elements, box, blur):
    """The voxel-wise maximum of the elements' densities."""
    d = np.zeros(box.n, dtype=np.float32)
    for rs in elements:
        part = density_part(rs, box, blur)
        if part is not None:
            first, last, one = part
            window = (slice(first[0], last[0]), slice(first[1], last[1]), slice(first[2], last[2]))
            np.maximum(d[window], one, out=d[window])
    return d


def class_map(model, box, blur, scale, helix_d, strand_res, taken, helix_res, left_out):
    """Per voxel the class of the highest density among helix, strand, coil and nucleic acid, where it reaches 0.2."""
    strand_d = max_of_parts(strand_res, box, blur)
    strand_d /= scale
    coil, nucleic = [], []
    for chain in model:
        for res in chain:
            if res.name.strip() in NUCLEIC:
                nucleic.append(res)
            elif is_protein(res) and residue_key(chain.name, res.seqid) not in taken:
                coil.append(res)
    # The left-out helix reads as coil, as a detector that missed it would call it.
    for rs in [helix_res[left_out]] if left_out is not None else []:
        coil.extend(rs)
    coil_d = density(coil, box, blur) / scale if coil else np.zeros(box.n, dtype=np.float32)
    nucleic_d = density(nucleic, box, blur) / scale if nucleic else np.zeros(box.n, dtype=np.float32)
    stacked = np.stack([helix_d, strand_d, coil_d, nucleic_d])
    cls = stacked.argmax(0) + 1
    return np.where(stacked.max(0) > 0.2, cls, 0).astype(np.float32)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('structure')
    parser.add_argument('out')
    parser.add_argument('--resolution', type=float, default=6.0)
    parser.add_argument('--voxel', type=float, default=1.0)
    parser.add_argument('--styles', default=','.join(STYLES))
    parser.add_argument('--nstart', action='store_true', help='the origin in NSTART (words 5-7), not ORIGIN')
    parser.add_argument('--seed', type=int, default=1)
    args = parser.parse_args()
    log = make_maps(args.structure, args.out, args.resolution, args.voxel, args.styles.split(','), args.nstart,
                    args.seed)
    json.dump({k: v for k, v in log.items() if k != 'helices'}, sys.stdout, indent=1)
    print()
    return 0


if __name__ == '__main__':
    sys.exit(main())
