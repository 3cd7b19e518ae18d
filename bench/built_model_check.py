#!/usr/bin/python3
"""A built model's residue figures worked out apart from sseval, and compared.

    bench/built_model_check.py SSEVAL STRUCTURE [--noise A] [--seed N] [--chain all] [--keep DIR]

The "model" is the structure with every atom moved by Gaussian noise of A
angstrom along each axis (0.4 by default), its chains renamed (Z, Y, ...) and its
residues renumbered (+1000), written by gemmi as mmCIF. Both structures get
DSSP's eight states from mkdssp (classic output, each structure whole, its
amino-acid chains only, handed over as a minimal PDB file). Then, for each residue of the true structure's
chains read (the first chain, or every chain with --chain all) that has a C-alpha and a
state, the model C-alpha nearest its own within 3 angstrom (scipy's k-d
tree) and whether the two states agree: the SS recall overall and by the
true residue's class (helix H, G, I; strand E, B; other); and the shares of
true and model residues with a C-alpha of the other within 3 angstrom.

sseval is run on the same files (--model, --json) and its figures printed
beside these, with the largest difference.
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


def protein_only(st):
    st.remove_ligands_and_waters()
    st.remove_hydrogens()
    for model in st:
        for chain in list(model):
            if not any(gemmi.find_tabulated_residue(r.name) and gemmi.find_tabulated_residue(r.name).is_amino_acid()
                       for r in chain):
                model.remove_chain(chain.name)
    st.remove_empty_chains()


def dssp_states(path, work):
    """(chain, number, icode) -> state letter, from mkdssp's classic output
    for the structure's amino-acid chains, handed over as a minimal PDB file."""
    st = gemmi.read_structure(path)
    st.setup_entities()
    protein_only(st)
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
    states = {}
    started = False
    for line in open(out):
        if line.startswith('  #  RESIDUE'):
            started = True
            continue
        if not started or len(line) < 17 or line[13] == '!':
            continue
        states[(line[11], int(line[5:10]), line[10].strip())] = line[16]
    return states


def alphas(st, chains):
    """[(key, position)] of the C-alphas of the chains (None: every chain)."""
    out = []
    for chain in st[0]:
        if chains is not None and chain.name not in chains:
            continue
        for r in chain:
            ca = r.find_atom('CA', '*')
            if ca is None or not (gemmi.find_tabulated_residue(r.name) and gemmi.find_tabulated_residue(r.name).is_amino_acid()):
                continue
            out.append(((chain.name, r.seqid.num, r.seqid.icode.strip()), np.array(ca.pos.tolist())))
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('sseval')
    ap.add_argument('structure')
    ap.add_argument('--noise', type=float, default=0.4)
    ap.add_argument('--seed', type=int, default=1)
    ap.add_argument('--chain', default='')
    ap.add_argument('--keep')
    a = ap.parse_args()
    work = a.keep or tempfile.mkdtemp()
    os.makedirs(work, exist_ok=True)

    truth = gemmi.read_structure(a.structure)
    truth.setup_entities()
    first = next(ch.name for ch in truth[0]
                 if any(gemmi.find_tabulated_residue(r.name) and gemmi.find_tabulated_residue(r.name).is_amino_acid() for r in ch))
    chains = None if a.chain == 'all' else {first}

    model = gemmi.read_structure(a.structure)
    model.setup_entities()
    protein_only(model)
    rng = np.random.default_rng(a.seed)
    names = {}
    for k, chain in enumerate(model[0]):
        names[chain.name] = 'ZYXWVUTSRQPONMLKJIHGFEDCBA'[k % 26]
        for r in chain:
            r.seqid = gemmi.SeqId(r.seqid.num + 1000, r.seqid.icode)
            for atom in r:
                atom.pos = gemmi.Position(*(np.array(atom.pos.tolist()) + rng.normal(0, a.noise, 3)))
    for chain in model[0]:
        chain.name = names[chain.name]
    model.helices.clear()
    model.sheets.clear()
    model_path = os.path.join(work, 'model.cif')
    model.setup_entities()
    model.make_mmcif_document().write_file(model_path)

    true_states = dssp_states(a.structure, work)
    model_states = dssp_states(model_path, work)
    true_ca = [(k, p) for k, p in alphas(truth, chains) if k in true_states]
    model_ca = alphas(gemmi.read_structure(model_path), None)
    tree = cKDTree(np.array([p for _, p in model_ca]))
    true_tree = cKDTree(np.array([p for _, p in alphas(truth, chains)]))
    counts = {c: [0, 0] for c in ('overall', 'helix', 'strand', 'other')}
    covered = 0
    for key, p in true_ca:
        d, i = tree.query(p)
        near = d <= 3.0
        covered += near
        state = true_states[key]
        recalled = near and model_states.get(model_ca[i][0], ' ') == state
        cls = 'helix' if state in 'HGI' else 'strand' if state in 'EB' else 'other'
        for c in ('overall', cls):
            counts[c][0] += 1
            counts[c][1] += recalled
    model_covered = sum(1 for _, p in model_ca if true_tree.query(p)[0] <= 3.0)
    mine = {c: counts[c][1] / counts[c][0] if counts[c][0] else None for c in counts}
    mine['trueCoverage'] = covered / len(true_ca)
    mine['modelCoverage'] = model_covered / len(model_ca)

    base = os.path.join(work, 'truth')
    ext = '.cif' if a.structure.endswith(('.cif', '.cif.gz')) else '.pdb'
    data = open(a.structure, 'rb').read()
    if a.structure.endswith('.gz'):
        ext += '.gz'
    with open(base + ext, 'wb') as f:
        f.write(data)
    args = [a.sseval] + (['--chain', 'all'] if a.chain == 'all' else []) + \
        ['--model', model_path, '--json', os.path.join(work, 'r.json'), base, 'Empty', 'Empty',
         os.path.join(work, 'report.csv')]
    subprocess.run(args, check=True, capture_output=True)
    m = json.load(open(os.path.join(work, 'r.json')))['modelMetrics']
    theirs = {c: m['ssRecall'][c]['recall'] for c in counts}
    theirs['trueCoverage'] = m['trueCoverage']
    theirs['modelCoverage'] = m['modelCoverage']
    worst = 0.0
    for k in mine:
        diff = abs((mine[k] or 0) - (theirs[k] or 0))
        worst = max(worst, diff)
        print(f'{k:14s} independent {mine[k]!s:22s} sseval {theirs[k]!s:22s} difference {diff:.4f}')
    print(f'largest difference {worst:.4f}')
    return 0 if worst <= 0.01 else 1


if __name__ == '__main__':
    sys.exit(main())
