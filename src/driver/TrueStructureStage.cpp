#include <string>

#include "axes/PointFiles.h"
#include "axes/TrueAxes.h"
#include "driver/Stages.h"

namespace {

// Position of the residue's CA atom; its backbone centre when it has none.
Coordinate caOrCentre(const Protein& protein, int residue, std::ostream& out)
{
    const int ca = protein.getAtomIndx(residue, "CA", out);
    const AA& aa = protein.AAs[static_cast<std::size_t>(residue)];
    if (ca < 0)
        return backboneCentre(aa, 'H');
    return aa.atoms[static_cast<std::size_t>(ca)].coord;
}

// The point just past the last residue of a strand: the midpoint of its C
// atom (second-to-last atom) and the N atom of the residue after it, or that
// C atom alone when there is no residue after it or that has no N.
Coordinate strandEndPoint(const Protein& protein, int lastResidue, std::ostream& out)
{
    const AA& last = protein.AAs[static_cast<std::size_t>(lastResidue)];
    Coordinate carbon;
    const int atoms = protein.numOfAtoms(lastResidue, out);
    if (atoms >= 2) {
        carbon = last.atoms[static_cast<std::size_t>(atoms - 2)].coord;
    } else if (atoms == 1) {
        carbon = last.atoms[0].coord;
    } else {
        carbon = backboneCentre(last, 'H');
    }
    const int next = lastResidue + 1;
    if (next >= static_cast<int>(protein.AAs.size()))
        return carbon;
    const int nitrogenIndex = protein.getAtomIndx(next, "N", out);
    if (nitrogenIndex < 0)
        return carbon;
    const Coordinate nitrogen =
        protein.AAs[static_cast<std::size_t>(next)].atoms[static_cast<std::size_t>(nitrogenIndex)].coord;
    return (carbon + nitrogen) * 0.5;
}

} // namespace

void buildTrueAxes(RunState& state, const AxisFileWriter& write, std::ostream& out)
{
    const Protein& protein = state.trueProtein;
    const int nHelix = static_cast<int>(protein.helices.size());
    const int nStrand = static_cast<int>(protein.sheets.size());
    state.tooShortForAxis.assign(static_cast<std::size_t>(nHelix + nStrand), 0);

    Axis work;
    for (int i = 0; i < nHelix; ++i) {
        const int f = protein.helices[static_cast<std::size_t>(i)].startAA;
        const int l = protein.helices[static_cast<std::size_t>(i)].endAA;
        buildHelixAxis(protein, f, l, work, state.tooShortForAxis, i, out);
        const Coordinate firstCA = caOrCentre(protein, f, out);
        const Coordinate lastCA = caOrCentre(protein, l, out);
        Axis X = work;
        extendToEnds(X, firstCA, lastCA);
        interpolateAxis(X, kStepSize);
        write(X, state.baseDir + "output/trueHelix" + std::to_string(i + 1) + ".pdb");

        const bool bent = isBentHelix(X);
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
        const Coordinate end = strandEndPoint(protein, l, out);
        buildStrandAxis(protein, f, l, work, end);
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
