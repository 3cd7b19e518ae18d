#!/usr/bin/python3
"""The map figures of every convention worked out apart from sseval, and compared.

    bench/convention_check.py SSEVAL STRUCTURE.pdb HELIXMAP.mrc [--sheet SHEETMAP.mrc] [--chain all]

For each preset (sseval, emap2secplus, eminfo, cryo2struct) sseval is run
with --convention and --json, and the same figures are computed here with
gemmi and numpy from the definitions, as the papers state them:

  truth     sseval: any heavy atom of a class's residue within 3 A marks a
            voxel; emap2secplus: any backbone atom (N, CA, C, O), the voxels
            with none within 3 A left out; eminfo: the nearest heavy atom
            within 3 A (its residue's class), atoms outside the map's box
            left out; cryo2struct: the voxel holding each C-alpha (floor of
            its grid index), no other voxel counted.
  states    sseval, cryo2struct: the file's helix and strand records;
            emap2secplus, eminfo: DSSP's H, G, I (helix) and E, B (strand),
            from mkdssp on the whole structure's amino-acid chains.
  detected  a voxel whose value is at or above the level sseval reports (in
            the map's units); with two maps, the one where it stands higher
            relative to its level.
  residues  sseval, emap2secplus: each residue's class by the majority of
            the voxels within 3 A of its heavy atoms (each voxel once);
            eminfo: each heavy atom's by the voxels within 3 A of it;
            cryo2struct: each C-alpha's by the voxel holding it.

Prints per preset and figure both values and the largest difference; exits
1 when one exceeds 0.005.
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile

import gemmi
import numpy as np
from scipy.spatial import cKDTree

BACKBONE = {'N', 'CA', 'C', 'O'}


def read_map(path):
    m = gemmi.read_ccp4_map(path)
    m.setup(0.0, gemmi.MapSetup.Full) if False else None
    hdr = [m.header_float(50), m.header_float(51), m.header_float(52)]
    nstart = [m.header_i32(5), m.header_i32(6), m.header_i32(7)]
    n = [m.header_i32(1), m.header_i32(2), m.header_i32(3)]
    cell = [m.header_float(11), m.header_float(12), m.header_float(13)]
    voxel = np.array([cell[i] / [m.header_i32(8), m.header_i32(9), m.header_i32(10)][i] for i in range(3)])
    origin = np.array(hdr) if any(hdr) else np.array(nstart) * voxel
    # The values as stored: x fastest, then y, then z (the maps written here
    # and by detectors in this field use that order).
    with open(path, 'rb') as f:
        f.seek(1024 + m.header_i32(24))
        data = np.frombuffer(f.read(4 * n[0] * n[1] * n[2]), dtype='<f4').reshape(n[2], n[1], n[0])
    return data.transpose(2, 1, 0).astype(np.float64), origin, voxel


def dssp_states(path, work):
    st = gemmi.read_structure(path)
    st.setup_entities()
    st.remove_ligands_and_waters()
    st.remove_hydrogens()
    st.helices.clear()
    st.sheets.clear()
    st.connections.clear()
    if not st.cell.is_crystal():
        st.cell = gemmi.UnitCell(1, 1, 1, 90, 90, 90)
        st.spacegroup_hm = 'P 1'
    pdb = os.path.join(work, 'in.pdb')
    out = os.path.join(work, 'out.dssp')
    with open(pdb, 'w') as f:
        f.write('HEADER    MODEL' + ' ' * 65 + '\n' + st.make_minimal_pdb())
    subprocess.run(['mkdssp', '--output-format', 'dssp', pdb, out], check=True, capture_output=True)
    states, started = {}, False
    for line in open(out):
        if line.startswith('  #  RESIDUE'):
            started = True
            continue
        if started and len(line) > 16 and line[13] != '!':
            states[(line[11], int(line[5:10]), line[10].strip())] = line[16]
    return states


def record_states(st):
    states = {}
    for h in st.helices:
        for chain in st[0]:
            if chain.name != h.start.chain_name:
                continue
            for r in chain:
                if h.start.res_id.seqid.num <= r.seqid.num <= h.end.res_id.seqid.num:
                    states[(chain.name, r.seqid.num, r.seqid.icode.strip())] = 'H'
    for sheet in st.sheets:
        for s in sheet.strands:
            for chain in st[0]:
                if chain.name != s.start.chain_name:
                    continue
                for r in chain:
                    if s.start.res_id.seqid.num <= r.seqid.num <= s.end.res_id.seqid.num:
                        states.setdefault((chain.name, r.seqid.num, r.seqid.icode.strip()), 'E')
    return states


PRESETS = {
    'sseval': dict(atoms='heavy', rule='any', helix='H', strand='E', vote='residue', background=True, outside=False),
    'emap2secplus': dict(atoms='backbone', rule='any', helix='HGI', strand='EB', vote='residue', background=False,
                         outside=False),
    'eminfo': dict(atoms='heavy', rule='nearest', helix='HGI', strand='EB', vote='atom', background=True, outside=True),
    'cryo2struct': dict(atoms='ca', rule='holding', helix='H', strand='E', vote='atom', background=False,
                        outside=False),
}


def figures(preset, structure, maps, levels, chains, work, dssp_cache):
    p = PRESETS[preset]
    st = gemmi.read_structure(structure)
    st.remove_hydrogens()
    # The first conformer of each atom, as sseval reads a structure.
    st.remove_alternative_conformations()
    if p['helix'] == 'H':
        states = record_states(st)
    else:
        if 'dssp' not in dssp_cache:
            dssp_cache['dssp'] = dssp_states(structure, work)
        states = dssp_cache['dssp']
    # Residues of the chains read, each with its class (0, 1 helix, 2 strand).
    residues = []
    for chain in st[0]:
        if chains is not None and chain.name not in chains:
            continue
        for r in chain:
            info = gemmi.find_tabulated_residue(r.name)
            if not info or not info.is_amino_acid():
                continue
            s = states.get((chain.name, r.seqid.num, r.seqid.icode.strip()), ' ')
            cls = 1 if s in p['helix'] else 2 if s in p['strand'] else 0
            residues.append((cls, [(a.name, np.array(a.pos.tolist())) for a in r if a.element.name != 'H']))
    out = {}
    data, origin, voxel = maps[0]
    shape = np.array(data.shape)
    idx = np.indices(data.shape).reshape(3, -1).T
    pos = origin + idx * voxel

    def in_set(name):
        return p['atoms'] == 'heavy' or (p['atoms'] == 'backbone' and name in BACKBONE) or \
            (p['atoms'] == 'ca' and name == 'CA')

    def inside(x):
        k = np.round((x - origin) / voxel)
        return np.all(k >= 0) and np.all(k <= shape - 1)

    atoms = [(cls, x) for cls, ats in residues for name, x in ats if in_set(name) and (not p['outside'] or inside(x))]
    classes = np.array([c for c, _ in atoms])
    coords = np.array([x for _, x in atoms])
    n = len(pos)
    true_h = np.zeros(n, bool)
    near = np.zeros(n, bool)
    if p['rule'] == 'holding':
        for cls, x in atoms:
            k = np.floor((x - origin) / voxel).astype(int)
            if np.all(k >= 0) and np.all(k < shape):
                i = np.ravel_multi_index(k, data.shape)
                near[i] = True
                true_h[i] |= cls == 1
    else:
        tree = cKDTree(coords)
        if p['rule'] == 'any':
            for i, hits in enumerate(tree.query_ball_point(pos, 3.0 + 1e-9)):
                if hits:
                    near[i] = True
                    true_h[i] = np.any(classes[hits] == 1)
        else:
            d, j = tree.query(pos, distance_upper_bound=3.0 + 1e-9)
            ok = np.isfinite(d)
            near[ok] = True
            true_h[ok] = classes[j[ok]] == 1
    flat = data.reshape(-1)
    detected = flat >= levels[0]
    counted = near if not p['background'] else np.ones(n, bool)
    tp = int(np.sum(detected & true_h & counted))
    fp = int(np.sum(detected & ~true_h & counted))
    fn = int(np.sum(~detected & true_h & counted))
    out['voxel precision'] = tp / (tp + fp) if tp + fp else None
    out['voxel recall'] = tp / (tp + fn) if tp + fn else None
    out['voxel F1'] = 2 * tp / (2 * tp + fp + fn) if tp + fp + fn else None
    # Residue (or atom) figures on the helix map's grid.
    vtree = cKDTree(pos)

    def vote(points):
        if p['rule'] == 'holding' and p['vote'] == 'atom':
            ks = []
            for x in points:
                k = np.floor((x - origin) / voxel).astype(int)
                if np.all(k >= 0) and np.all(k < shape):
                    ks.append(np.ravel_multi_index(k, data.shape))
        else:
            ks = set()
            for hits in vtree.query_ball_point(np.array(points), 3.0 + 1e-9):
                ks.update(hits)
            ks = list(ks)
        h = int(np.sum(detected[ks])) if ks else 0
        return 1 if h > len(ks) - h else 0

    items = []
    if p['vote'] == 'residue':
        for cls, ats in residues:
            pts = [x for _, x in ats]
            if pts:
                items.append((cls, vote(pts)))
    else:
        for cls, ats in residues:
            for name, x in ats:
                if in_set(name) and (not p['outside'] or inside(x)):
                    items.append((cls, vote([x])))
    t = np.array([c for c, _ in items])
    q = np.array([v for _, v in items])
    tp = int(np.sum((t == 1) & (q == 1)))
    fp = int(np.sum((t != 1) & (q == 1)))
    fn = int(np.sum((t == 1) & (q != 1)))
    out['residue precision'] = tp / (tp + fp) if tp + fp else None
    out['residue sensitivity'] = tp / (tp + fn) if tp + fn else None
    out['Q2'] = float(np.mean((t == 1) == (q == 1)))
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('sseval')
    ap.add_argument('structure')
    ap.add_argument('helix')
    ap.add_argument('--chain', default='')
    a = ap.parse_args()
    work = tempfile.mkdtemp()
    st = gemmi.read_structure(a.structure)
    first = next(ch.name for ch in st[0] if any(
        gemmi.find_tabulated_residue(r.name) and gemmi.find_tabulated_residue(r.name).is_amino_acid() for r in ch))
    chains = None if a.chain == 'all' else {first}
    base = os.path.join(work, 'truth')
    with open(base + '.pdb', 'wb') as f:
        f.write(open(a.structure, 'rb').read())
    maps = [read_map(a.helix)]
    worst = 0.0
    cache = {}
    for preset in PRESETS:
        j = os.path.join(work, preset + '.json')
        args = [a.sseval, '--convention', preset, '--json', j] + (['--chain', 'all'] if a.chain == 'all' else []) + \
            [base, a.helix, 'Empty', os.path.join(work, 'report.csv')]
        subprocess.run(args, check=True, capture_output=True)
        m = json.load(open(j))['mapMetrics']
        level = m['helix']['level']
        mine = figures(preset, a.structure, maps, [level], chains, work, cache)
        v = m['helix']['voxels']
        r = m['residues']['helix']
        theirs = {'voxel precision': v['precision'], 'voxel recall': v['recall'], 'voxel F1': v['f1'],
                  'residue precision': r['precision'], 'residue sensitivity': r['sensitivity'], 'Q2': m['residues']['q2']}
        for k in mine:
            diff = abs((mine[k] or 0) - (theirs[k] or 0))
            worst = max(worst, diff)
            print(f'{preset:13s} {k:20s} independent {mine[k]!s:22.22s} sseval {theirs[k]!s:22.22s} {diff:.4f}')
    print(f'largest difference {worst:.4f}')
    return 0 if worst <= 0.005 else 1


if __name__ == '__main__':
    sys.exit(main())
