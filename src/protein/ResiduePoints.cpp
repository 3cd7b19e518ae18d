// Residue-derived points: backbone and side-chain centres (both kept in the
// residue's coord, tagged by whtInCoord/coordAtomSet so a repeated request is
// free), the side-chain radius of gyration and the side-chain end point.
#include "sseval/Protein.h"

#include <cmath>

#include "protein/ProteinDetail.h"

namespace sseval {

using protein_detail::indexOutOfRangeMessage;
using protein_detail::isHeavyType;
using protein_detail::validIndex;

namespace {

// Mean position of the atoms of one part (side chain or backbone) of a
// residue; 'H' takes heavy atoms only, 'A' all, any other set none.
// Returns false when no atom was selected.
bool partCentre(const AA& residue, bool sideChain, char atomSet, Coordinate& centre)
{
    if (atomSet != 'H' && atomSet != 'A')
        return false;
    Coordinate sum;
    int count = 0;
    for (const Atom& atom : residue.atoms) {
        if (atom.isSideChain != sideChain)
            continue;
        if (atomSet == 'H' && !isHeavyType(atom.type))
            continue;
        sum += atom.coord;
        ++count;
    }
    if (count == 0)
        return false;
    centre = Coordinate(sum.x / count, sum.y / count, sum.z / count);
    return true;
}

} // namespace

Coordinate backboneCentre(const AA& residue, char atomSet)
{
    Coordinate centre;
    return partCentre(residue, false, atomSet, centre) ? centre : residue.coord;
}

bool hasBackboneCentre(const AA& residue, char atomSet)
{
    Coordinate centre;
    return partCentre(residue, false, atomSet, centre);
}

void Protein::setBBCenter(int AAindx, char atomSet, Sink& sink)
{
    if (!validIndex(AAindx, AAs.size())) {
        reportError("Protein", "setBBCenter", indexOutOfRangeMessage(AAindx, AAs.size()), sink);
        return;
    }
    AA& residue = AAs[AAindx];
    if (residue.whtInCoord == 'B' && residue.coordAtomSet == atomSet)
        return;
    residue.coord = backboneCentre(residue, atomSet);
    residue.whtInCoord = 'B';
    residue.coordAtomSet = atomSet;
}

void Protein::setSCCenter(int AAindx, char atomSet, Sink& sink)
{
    if (!validIndex(AAindx, AAs.size())) {
        reportError("Protein", "setSCCenter", indexOutOfRangeMessage(AAindx, AAs.size()), sink);
        return;
    }
    if (AAs[AAindx].whtInCoord == 'S' && AAs[AAindx].coordAtomSet == atomSet)
        return;
    Coordinate centre;
    // Without side-chain atoms (glycine) the side chain is taken to sit on CA.
    if (!partCentre(AAs[AAindx], true, atomSet, centre))
        centre = getAtomCoordinate(AAindx, " CA ", sink);
    AA& residue = AAs[AAindx];
    residue.coord = centre;
    residue.whtInCoord = 'S';
    residue.coordAtomSet = atomSet;
}

void Protein::setRgyration(int AAindx, char atomSet, Sink& sink)
{
    if (!validIndex(AAindx, AAs.size())) {
        reportError("Protein", "setRgyration", indexOutOfRangeMessage(AAindx, AAs.size()), sink);
        return;
    }
    if (AAs[AAindx].RG != 0.0)
        return;

    const int n = numOfSCAtoms(AAindx, atomSet, sink);
    if (n == 0) {
        // No side chain: the square root of the covalent radius of carbon.
        const double rg = std::sqrt(getRadius('C', 'C'));
        AAs[AAindx].RG = rg;
        AAs[AAindx].RGxyz = Coordinate(rg, rg, rg);
        return;
    }

    // The spread is measured around the heavy-atom centre unless coord
    // already holds the side-chain centre of the requested set.
    if (!(AAs[AAindx].whtInCoord == 'S' && AAs[AAindx].coordAtomSet == atomSet))
        setSCCenter(AAindx, 'H', sink);

    AA& residue = AAs[AAindx];
    const Coordinate c = residue.coord;
    double sum = 0.0;
    Coordinate xyz;
    for (const Atom& atom : residue.atoms) {
        if (!atom.isSideChain)
            continue;
        if (atomSet == 'H' && !isHeavyType(atom.type))
            continue;
        const double h = getRadius(atom.type, 'C');
        const Coordinate d = atom.coord - c;
        const double u = length(d);
        // The radius is added to the signed component, as the tool has
        // always measured it.
        sum += (u + h) * (u + h);
        xyz.x += (d.x + h) * (d.x + h);
        xyz.y += (d.y + h) * (d.y + h);
        xyz.z += (d.z + h) * (d.z + h);
    }
    residue.RGxyz = Coordinate(std::sqrt(xyz.x / n), std::sqrt(xyz.y / n), std::sqrt(xyz.z / n));
    residue.RG = std::sqrt(sum / n);
}

void Protein::setScEndPoint(int AAindx, char atomSet, Sink& sink)
{
    if (!validIndex(AAindx, AAs.size())) {
        reportError("Protein", "setScEndPoint", indexOutOfRangeMessage(AAindx, AAs.size()), sink);
        return;
    }
    if (AAs[AAindx].whtInCoord == 'S' && AAs[AAindx].coordAtomSet == atomSet)
        return;
    const int k = getAtomIndx(AAindx, "CA", sink);
    if (k == -1)
        return;
    setSCCenter(AAindx, atomSet, sink);
    setRgyration(AAindx, atomSet, sink);

    AA& residue = AAs[AAindx];
    const Coordinate a = residue.atoms[k].coord;
    const Coordinate v = residue.coord - a;
    const double L = length(v);
    if (L == 0.0) {
        // Side-chain centre on the CA atom (glycine): there is no direction
        // to extend along, so the end point is the centre itself.
        residue.scEndPoint = a + v;
        return;
    }
    // On the ray from CA through the side-chain centre, RG beyond the centre.
    residue.scEndPoint = a + v + v * (residue.RG / L);
}

} // namespace sseval
