/*
 * Turns the helix and strand records of a protein into one element each, with an axis of points
 * running from the first residue towards the last. For each record the element's identity is
 * filled in first, then raw points are built from backbone positions, and an axis within the
 * length limit is resampled at kStepSize. Helices are also lengthened before that length check and
 * tested for a bend only after it, so the order of the steps matters. Nothing is kept between
 * calls: the protein is only read, and the sink is passed along to the atom lookups and the length
 * warning. The last two functions stand apart from the building and work on finished axes.
 */
#include "axes/TrueAxes.h"

#include <algorithm>
#include <sstream>

namespace sseval {

namespace {

Coordinate windowMean(const Coordinate& a, const Coordinate& b, const Coordinate& c, const Coordinate& d)
{
    return (a + b + c + d) * 0.25;
}

// Position of the residue's CA atom; its backbone centre when it has none.
Coordinate caOrCentre(const Protein& protein, int residue, Sink& sink)
{
    const int ca = protein.getAtomIndx(residue, "CA", sink);
    const AA& aa = protein.AAs[static_cast<std::size_t>(residue)];
    if (ca < 0)
        return backboneCentre(aa, 'H');
    return aa.atoms[static_cast<std::size_t>(ca)].coord;
}

// The point just past the last residue of a strand: the midpoint of its C
// atom (second-to-last atom) and the N atom of the residue after it, or that
// C atom alone when there is no residue after it or that has no N.
Coordinate strandEndPoint(const Protein& protein, int lastResidue, Sink& sink)
{
    const AA& last = protein.AAs[static_cast<std::size_t>(lastResidue)];
    Coordinate carbon;
    const int atoms = protein.numOfAtoms(lastResidue, sink);
    if (atoms >= 2) {
        carbon = last.atoms[static_cast<std::size_t>(atoms - 2)].coord;
    } else if (atoms == 1) {
        carbon = last.atoms[0].coord;
    } else {
        carbon = backboneCentre(last, 'H');
    }
    const int next = lastResidue + 1;
    if (next >= static_cast<int>(protein.AAs.size()) || !protein.sameChain(lastResidue, next))
        return carbon;
    const int nitrogenIndex = protein.getAtomIndx(next, "N", sink);
    if (nitrogenIndex < 0)
        return carbon;
    const Coordinate nitrogen =
        protein.AAs[static_cast<std::size_t>(next)].atoms[static_cast<std::size_t>(nitrogenIndex)].coord;
    return (carbon + nitrogen) * 0.5;
}

// Indices f and l address protein.AAs and must be valid, since they are not checked here. The
// element keeps them beside the residues' own numbers and insertion codes, which need not match
// the indices. The chain is taken from the first residue alone.
TrueElement elementOf(const Protein& protein, ElementKind kind, int f, int l)
{
    TrueElement element;
    element.kind = kind;
    element.firstIndex = f;
    element.lastIndex = l;
    const AA& first = protein.AAs[static_cast<std::size_t>(f)];
    element.chain = first.chain;
    element.firstResidue = first.seqNum;
    element.firstICode = first.iCode;
    const AA& last = protein.AAs[static_cast<std::size_t>(l)];
    element.lastResidue = last.seqNum;
    element.lastICode = last.iCode;
    return element;
}

// Whether an axis is short enough to resample; one that is not is emptied,
// with a warning naming its element and its length.
bool keepsAxis(Axis& axis, const TrueElement& element, Sink& sink)
{
    // With fewer than two points there is no length to measure, and on an empty axis size() - 1
    // would wrap round to a huge index.
    const double length = axis.size() < 2 ? 0.0 : arcLength(axis, 0, axis.size() - 1);
    if (!(length > kLongestTrueAxis))
        return true;
    std::ostringstream warning;
    warning << "Warning: true axis longer than " << kLongestTrueAxis << " angstrom left empty: "
            << (element.kind == ElementKind::Helix ? "helix " : "strand ") << element.residues() << " (" << length
            << " angstrom)\n";
    sink.warning(warning.str());
    axis.clear();
    return false;
}

} // namespace

// Each smoothing pass turns n points into n - 3. Five residues thus give 2 points after one pass,
// the fewest that still have a direction; nine give 6, then 3.
Axis buildHelixAxis(const Protein& protein, int f, int l, Sink& sink)
{
    const int a = l - f + 1;
    if (a < kShortestHelixWithAxis)
        return buildShortHelixAxis(protein, f, l, sink);
    Axis centres;
    centres.reserve(static_cast<std::size_t>(a));
    for (int r = f; r <= l; ++r)
        centres.push_back(backboneCentre(protein.AAs[static_cast<std::size_t>(r)], 'H'));
    Axis once;
    for (std::size_t k = 0; k + 3 < centres.size(); ++k)
        once.push_back(windowMean(centres[k], centres[k + 1], centres[k + 2], centres[k + 3]));
    // A second pass would leave a helix of 5 or 6 residues with no points at all, and one of 8
    // with just 2.
    if (a <= 8)
        return once;
    Axis axis;
    for (std::size_t i = 0; i + 3 < once.size(); ++i)
        axis.push_back(windowMean(once[i], once[i + 1], once[i + 2], once[i + 3]));
    return axis;
}

Axis buildShortHelixAxis(const Protein& protein, int f, int l, Sink& sink)
{
    Axis axis;
    const int a = l - f + 1;
    if (a <= 2)
        return axis;
    // Through buildHelixAxis the count is 3 or 4, so this is l either way; a longer range passed
    // directly would use its first three residues only.
    const int last = a == 4 ? l : f + 2;
    Coordinate sum;
    int found = 0;
    for (int r = f; r <= last; ++r) {
        const int k = protein.getAtomIndx(r, "N", sink);
        if (k < 0)
            continue;
        sum += protein.AAs[static_cast<std::size_t>(r)].atoms[static_cast<std::size_t>(k)].coord;
        ++found;
    }
    // Guards the division below. The divisor is the number of nitrogens found, so four residues
    // with one lacking N average over 3.
    if (found == 0)
        return axis;
    if (found == 4)
        axis.push_back(sum * 0.25);
    else
        axis.emplace_back(sum.x / found, sum.y / found, sum.z / found);
    return axis;
}

// For f = 10 and l = 13 inside a chain this gives the midpoints 9-10, 10-11, 11-12 and 12-13, then
// the end point: five points. At a chain start the first is dropped, and a strand of one residue
// is left with the end point alone.
Axis buildStrandAxis(const Protein& protein, int f, int l, const Coordinate& endPoint)
{
    Axis axis;
    const int count = static_cast<int>(protein.AAs.size());
    // No midpoint with the residue before the chain's first.
    const bool chainStart = f <= 0 || f >= count || !protein.sameChain(f - 1, f);
    for (int r = chainStart ? f + 1 : f; r <= l && r < count; ++r)
        axis.push_back(midpoint(backboneCentre(protein.AAs[static_cast<std::size_t>(r - 1)], 'H'),
                                backboneCentre(protein.AAs[static_cast<std::size_t>(r)], 'H')));
    axis.push_back(endPoint);
    return axis;
}

bool isBentHelix(const Axis& axis)
{
    // The size test comes first so that endAngle is never asked about an axis without two ends.
    // The window runs from about 39 to 90 degrees, both limits excluded.
    return axis.size() >= 2 && kBentHelixAngles.holds(endAngle(axis));
}

std::vector<TrueElement> buildTrueElements(const Protein& protein, Sink& sink)
{
    std::vector<TrueElement> elements;
    elements.reserve(protein.helices.size() + protein.sheets.size());
    for (const Helix& helix : protein.helices) {
        const int f = helix.startAA;
        const int l = helix.endAA;
        TrueElement element = elementOf(protein, ElementKind::Helix, f, l);
        // The same test as in buildHelixAxis, so the flag marks exactly the helices given the
        // short axis.
        element.tooShortForAxis = l - f + 1 < kShortestHelixWithAxis;
        Axis X = buildHelixAxis(protein, f, l, sink);
        const Coordinate firstCA = caOrCentre(protein, f, sink);
        const Coordinate lastCA = caOrCentre(protein, l, sink);
        // Done before keepsAxis, so the length limit applies to the lengthened axis.
        extendToEnds(X, firstCA, lastCA);
        if (keepsAxis(X, element, sink))
            interpolateAxis(X, kStepSize);
        // An axis emptied by keepsAxis fails this test and is stored empty in the other branch.
        if (isBentHelix(X)) {
            BentHelix bent;
            // The trims change their argument in place, so each part starts as a copy of X. X
            // itself is moved into whole only after both copies are made.
            bent.beforeFirstBend = X;
            trimAtFirstBend(bent.beforeFirstBend);
            bent.afterLastBend = X;
            trimAtLastBend(bent.afterLastBend);
            // A bent helix is represented by its part before the first bend; the other part and
            // the whole are reached through element.bent.
            element.axis = bent.beforeFirstBend;
            bent.whole = std::move(X);
            element.bent = std::move(bent);
        } else {
            element.axis = std::move(X);
        }
        elements.push_back(std::move(element));
    }
    for (const Sheet& strand : protein.sheets) {
        const int f = strand.startAA;
        const int l = strand.endAA;
        TrueElement element = elementOf(protein, ElementKind::Strand, f, l);
        element.axis = buildStrandAxis(protein, f, l, strandEndPoint(protein, l, sink));
        if (keepsAxis(element.axis, element, sink))
            interpolateAxis(element.axis, kStepSize);
        elements.push_back(std::move(element));
    }
    return elements;
}

void reverseAxis(Axis& axis)
{
    std::reverse(axis.begin(), axis.end());
}

bool opposes(const Axis& P, const Axis& Q)
{
    const Coordinate d = P.front() - P.back();
    const Coordinate e = Q.back() - Q.front();
    // Vector d runs backwards along P and e forwards along Q, so a positive dot product means
    // opposite directions. With P from 0 to 10 and Q from 10 to 0 on one line, both are -10 and
    // 100 > -100 holds. A single-point axis gives a zero vector and so false.
    return dot(d, e) > dot(d, -e);
}

} // namespace sseval
