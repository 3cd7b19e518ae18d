#include <string>

#include "axes/PointFiles.h"
#include "axes/TrueAxes.h"
#include "driver/Stages.h"

namespace {

Coordinate backboneCentre(Protein& protein, int residue, std::ostream& out)
{
    protein.setBBCenter(residue, 'H', out);
    return protein.AAs[static_cast<std::size_t>(residue)].coord;
}

// Position of the residue's CA atom; its backbone centre when it has none.
Coordinate caOrCentre(Protein& protein, int residue, std::ostream& out)
{
    const int k = protein.getAtomIndx(residue, "CA", out);
    if (k < 0)
        return backboneCentre(protein, residue, out);
    return protein.AAs[static_cast<std::size_t>(residue)].atoms[static_cast<std::size_t>(k)].coord;
}

// The point just past the last residue l of a strand: the midpoint of its C
// atom (second-to-last atom) and the N atom of residue l + 1, or that C atom
// alone when l + 1 is not in the chain or has no N.
Coordinate strandEndPoint(Protein& protein, int l, std::ostream& out)
{
    const AA& last = protein.AAs[static_cast<std::size_t>(l)];
    Coordinate A;
    const int atoms = protein.numOfAtoms(l, out);
    if (atoms >= 2) {
        A = last.atoms[static_cast<std::size_t>(atoms - 2)].coord;
    } else if (atoms == 1) {
        A = last.atoms[0].coord;
    } else {
        A = backboneCentre(protein, l, out);
    }
    if (l + 1 >= static_cast<int>(protein.AAs.size()))
        return A;
    const int k = protein.getAtomIndx(l + 1, "N", out);
    if (k < 0)
        return A;
    const Coordinate B = protein.AAs[static_cast<std::size_t>(l + 1)].atoms[static_cast<std::size_t>(k)].coord;
    return (A + B) * 0.5;
}

} // namespace

void buildTrueAxes(RunState& state, const AxisFileWriter& write, std::ostream& out)
{
    Protein& protein = state.trueProtein;
    const int nHelix = static_cast<int>(protein.helices.size());
    const int nStrand = static_cast<int>(protein.sheets.size());
    state.elementFlags.assign(static_cast<std::size_t>(nHelix + nStrand), 0);

    Axis work;
    for (int i = 0; i < nHelix; ++i) {
        const int f = protein.helices[static_cast<std::size_t>(i)].startAA;
        const int l = protein.helices[static_cast<std::size_t>(i)].endAA;
        buildHelixAxis(protein, f, l, work, state.elementFlags, i, out);
        const Coordinate S = caOrCentre(protein, f, out);
        const Coordinate E = caOrCentre(protein, l, out);
        Axis X = work;
        extendToEnds(X, S, E);
        interpolateAxis(X, kStepSize);
        write(X, state.baseDir + "output/trueHelix" + std::to_string(i + 1) + ".pdb");

        // An axis of fewer than two points has no end directions: not bent.
        bool bent = false;
        if (X.size() >= 2) {
            const double angle = endAngle(X);
            bent = angle > 0.68 && angle < 1.5708;
        }
        if (!bent) {
            state.trueAxes.push_back(X);
            continue;
        }
        Axis F = X;
        trimAtFirstBend(F);
        Axis L = X;
        trimAtLastBend(L);
        state.bentHelixIndices.push_back(i);
        state.bentHelixAxes.push_back(X);
        state.bentHelixParts.push_back(F);
        state.bentHelixParts.push_back(L);
        state.trueAxes.push_back(F);
        write(F, state.baseDir + "output/TEST1.pdb");
        write(L, state.baseDir + "output/TEST2.pdb");
        state.anyBentHelix = true;
    }

    for (int j = 0; j < nStrand; ++j) {
        const int f = protein.sheets[static_cast<std::size_t>(j)].startAA;
        const int l = protein.sheets[static_cast<std::size_t>(j)].endAA;
        const int n = nHelix + j + 1;
        const Coordinate M = strandEndPoint(protein, l, out);
        buildStrandAxis(protein, f, l, work, M, out);
        Axis X = work;
        interpolateAxis(X, kStepSize);
        write(X, state.baseDir + "/output/trueSheet" + std::to_string(n) + ".pdb");
        state.trueAxes.push_back(X);
    }
}

void runTrueStructureStage(RunState& state, std::ostream& out, std::ostream& err)
{
    state.trueProtein.read(state.trueArg + ".pdb", "", out);
    buildTrueAxes(state, [&err](const Axis& axis, const std::string& path) { writeCAPoints(axis, path, err); },
                  out);
}
