// Protein model: clearing and the per-residue lookups by AA index and atom
// name.
#include "sseval/Protein.h"

#include <algorithm>
#include <string>

#include "sseval/Failure.h"
#include "protein/ProteinDetail.h"

namespace sseval {

using protein_detail::indexOutOfRangeMessage;
using protein_detail::isHeavyType;
using protein_detail::validIndex;

// Splits at commas without trimming blanks, skipping empty pieces and repeats, so "A,,B,A" gives
// A, B. Only the exact text "all" sets the flag; in "all,A" it is taken as a chain name.
ChainSelection ChainSelection::parse(const std::string& text)
{
    ChainSelection selection;
    if (text == "all") {
        selection.all = true;
        return selection;
    }
    std::size_t from = 0;
    // A missing comma counts as one at text.size(), so the last piece is cut like the others and
    // then from passes the end. For "A,B" the commas are 1 and 3, and from runs 0, 2, 4.
    while (from <= text.size()) {
        const std::size_t comma = std::min(text.find(',', from), text.size());
        const std::string chain = text.substr(from, comma - from);
        if (!chain.empty() && std::find(selection.chains.begin(), selection.chains.end(), chain) == selection.chains.end())
            selection.chains.push_back(chain);
        from = comma + 1;
    }
    return selection;
}

bool ChainSelection::takes(const std::string& chain) const
{
    // In first-chain mode every name passes here; addAtomRow is what stops the reading when a
    // second chain appears.
    return first() || all || std::find(chains.begin(), chains.end(), chain) != chains.end();
}

std::string ChainSelection::text() const
{
    if (all)
        return "all";
    std::string list;
    for (const std::string& chain : chains)
        list += (list.empty() ? "" : ",") + chain;
    return list;
}

// startRead calls this before it sets the file name and identifier, since both are reset here too.
void Protein::clear()
{
    pdbID = "Unknown";
    pdbFileName = "Unknown";
    AAs.clear();
    missingAAs.clear();
    headerLines.clear();
    helices.clear();
    sheets.clear();
}

// Counts hydrogens as well. A bad index also gives 0, so only the report in the sink tells it from
// a residue without atoms.
int Protein::numOfAtoms(int AAindx, Sink& sink) const
{
    if (!validIndex(AAindx, AAs.size())) {
        reportError("Protein", "numOfAtoms",
                    "The given index (" + std::to_string(AAindx) +
                        ") is out of range..or the portion is empty (no.AAs= " +
                        std::to_string(AAs.size()) + ")",
                    sink);
        return 0;
    }
    return static_cast<int>(AAs[AAindx].atoms.size());
}

// The set 'H' means heavy atoms here, while an Atom's type 'H' means hydrogen; 'A' takes both. Any
// other letter gives 0 without a report.
int Protein::numOfSCAtoms(int AAindx, char atomSet, Sink& sink) const
{
    if (!validIndex(AAindx, AAs.size())) {
        reportError("Protein", "numOfSCAtoms",
                    "AAindx given (" + std::to_string(AAindx) + "is out of range..", sink);
        return 0;
    }
    if (atomSet != 'H' && atomSet != 'A')
        return 0;
    int count = 0;
    for (const Atom& atom : AAs[AAindx].atoms)
        if (atom.isSideChain && (atomSet == 'A' || isHeavyType(atom.type)))
            ++count;
    return count;
}

// Matches by substring and returns the first hit, so the padding blanks matter: " C  " misses " CA
// ", but " C" would hit it. An absent atom gives -1 unreported. The index holds only for the
// current atom order, which finishRead changes through reOrderAtoms.
int Protein::getAtomIndx(int AAindx, const std::string& atomName, Sink& sink) const
{
    if (!validIndex(AAindx, AAs.size())) {
        reportError("Protein", "getAtomIndx", indexOutOfRangeMessage(AAindx, AAs.size()), sink);
        return -1;
    }
    const std::vector<Atom>& atoms = AAs[AAindx].atoms;
    for (std::size_t i = 0; i < atoms.size(); ++i)
        if (atoms[i].name.find(atomName) != std::string::npos)
            return static_cast<int>(i);
    return -1;
}

Coordinate Protein::getAtomCoordinate(int AAindx, const std::string& atomName,
                                      Sink& sink) const
{
    const int k = getAtomIndx(AAindx, atomName, sink);
    if (k != -1)
        return AAs[AAindx].atoms[k].coord;

    std::string message = "No such atom ( " + atomName + ") found ";
    if (!validIndex(AAindx, AAs.size()))
        message += "...pad AA indx (" + std::to_string(AAindx) + ").";
    else
        message += "in AA (" + AAs[AAindx].name + "-" + std::to_string(AAs[AAindx].seqNum) + " )";
    reportError("Protein", "getAtomCoordinate", message, sink);
    // This is an ordinary finite point, so a caller that doesn't test for it would calculate with
    // it.
    return Coordinate(-999.0, -999.0, -999.0);
}

namespace {

// A deuterium's name, as neutron structures write it: the symbol D in the
// element columns (" D  ", " DA ", " DB2", "1D  "), or a four-character
// name in the hydrogen style starting with it ("DD11", "DE21").
bool isDeuteriumName(const std::string& name)
{
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (name.size() >= 2 && (name[0] == ' ' || digit(name[0])) && name[1] == 'D')
        return true;
    return name.size() == 4 && name[0] == 'D' && digit(name[3]);
}

} // namespace

// The order of the letters settles names holding several: " NH1" is N and " OH " is O, because H
// is tried last.
char Protein::getAtomType(const std::string& atomName) const
{
    // The first of these letters found anywhere in the name decides.
    for (char letter : {'N', 'C', 'O', 'P', 'S', 'H'})
        if (atomName.find(letter) != std::string::npos)
            return letter;
    // Deuterium is hydrogen, as far as the residue points are concerned.
    if (isDeuteriumName(atomName))
        return 'H';
    // addAtomRow lets this pass through, so a single name such as " F1 " ends the reading of the
    // file instead of skipping the atom.
    throw Failure::modelBanner("Protein", "getAtomType", "Unknown atom type.....");
}

} // namespace sseval
