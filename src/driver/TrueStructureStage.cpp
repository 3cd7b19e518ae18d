/*
 * Loads the true structure into the run state and turns its helices and strands into axes. Reading
 * settles the file form, the chain and the source of the helices and strands, and must be finished
 * first, because the axes are built from whatever elements the protein then holds. Each axis is
 * resampled at a fixed step, handed to the writer and kept in the state, helices before strands.
 */
#include <algorithm>
#include <optional>
#include <sstream>
#include <string>

#include "axes/PointFiles.h"
#include "axes/TrueAxes.h"
#include "common/Fatal.h"
#include "driver/Stages.h"
#include "protein/Dssp.h"
#include "protein/MmcifReader.h"
#include "protein/StructureFile.h"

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
    // This depends on the order of the atoms within the residue. A lone atom stands in for C, and
    // a residue without atoms falls back to its backbone centre, so there is a point to return in
    // each case.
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
    // C at (1, 0, 0) and N at (2, 0, 0) give (1.5, 0, 0).
    return (carbon + nitrogen) * 0.5;
}

} // namespace

// Expects the axis lists of the state to be empty, since it appends without clearing them. Helix i
// ends up at trueAxes[i] and strand j at trueAxes[nHelix + j]. The parts of bent helix k, counted
// from 0, are at 2k and 2k + 1 in bentHelixParts.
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
        // The ends are extended before the resampling, so that the added stretches are filled with
        // points at the same step as the rest.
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
        // trimAtLastBend reverses the points it keeps, so after a cut L runs from the far end of
        // the helix back to the last bend, while F keeps the original direction.
        Axis L = X;
        trimAtLastBend(L);
        state.bentHelixIndices.push_back(i);
        state.bentHelixAxes.push_back(X);
        state.bentHelixParts.push_back(F);
        state.bentHelixParts.push_back(L);
        // Just the part before the first bend goes into trueAxes, which keeps one axis per helix
        // and the indices above valid.
        state.trueAxes.push_back(F);
        write(F, state.baseDir + "output/TEST1.pdb");
        write(L, state.baseDir + "output/TEST2.pdb");
        state.anyBentHelix = true;
    }

    for (int j = 0; j < nStrand; ++j) {
        const int f = protein.sheets[static_cast<std::size_t>(j)].startAA;
        const int l = protein.sheets[static_cast<std::size_t>(j)].endAA;
        // Strand files are numbered on from the helices: with 5 helices the first strand is
        // written to trueSheet6.pdb.
        const int n = nHelix + j + 1;
        const Coordinate end = strandEndPoint(protein, l, out);
        buildStrandAxis(protein, f, l, work, end);
        Axis X = work;
        interpolateAxis(X, kStepSize);
        write(X, state.baseDir + "/output/trueSheet" + std::to_string(n) + ".pdb");
        state.trueAxes.push_back(X);
    }
}

namespace {

// Callers count on this not returning, as they would otherwise go on with a chain the file does
// not hold.
[[noreturn]] void chainNotFound(const std::string& chain, const std::vector<std::string>& chains, std::ostream& err)
{
    err << "Error: chain " << chain << " not found; chains in the file:";
    for (const std::string& c : chains)
        err << ' ' << c;
    err << std::endl;
    fatal(1);
}

// Reads the true structure: argument + ".pdb" as it always was; when that
// does not open, the first of the other forms that does; the chain asked
// for; and the helices and strands of DSSP when asked for.
void readTrueStructure(RunState& state, std::ostream& out, std::ostream& err)
{
    const std::string pdbPath = state.trueArg + ".pdb";
    Protein& protein = state.trueProtein;
    const std::optional<StructureFile> file = findStructureFile(state.trueArg);
    // True when no chain is named and the file's own records are wanted, so neither a chain check
    // nor DSSP needs the text. In that branch trueStructureKind keeps its default.
    const bool plainRun = state.trueChain.empty() && state.secondarySource == SecondarySource::Records;
    if (!file || (file->plainPdb() && plainRun)) {
        // The plain PDB file, read as it streams; or, when nothing opens, the
        // reader's own "Unable to open" for the .pdb path.
        state.trueStructurePath = pdbPath;
        protein.read(pdbPath, state.trueChain, out);
        return;
    }
    if (!file->plainPdb())
        err << "Reading the true structure from " << file->path << std::endl;
    state.trueStructurePath = file->path;
    state.trueStructureKind = std::string(file->mmcif ? "mmcif" : "pdb") + (file->gzipped ? ".gz" : "");

    // The text is held in memory because dsspRows may need it again after the parsing.
    std::string text, error;
    if (!readStructureText(file->path, text, error)) {
        err << "Error: cannot read " << file->path << ": " << error << std::endl;
        fatal(1);
    }
    bool hasRecords = false;
    if (file->mmcif) {
        const MmcifRead read = readMmcif(text, protein, file->path, pdbPath, state.trueChain, out);
        if (!read.ok) {
            err << "Error: " << file->path << " is not a readable mmCIF file: " << read.error << std::endl;
            fatal(1);
        }
        if (!read.chainFound)
            chainNotFound(state.trueChain, read.chains, err);
        hasRecords = read.hasSecondaryRows;
    } else {
        if (!state.trueChain.empty()) {
            std::istringstream in(text);
            const std::vector<std::string> chains = pdbChainIDs(in);
            if (std::find(chains.begin(), chains.end(), state.trueChain) == chains.end())
                chainNotFound(state.trueChain, chains, err);
        }
        // Listing the chains has used up the other stream, so the parser gets a fresh one.
        std::istringstream in(text);
        protein.readPdb(in, file->path, pdbPath, state.trueChain, out);
        // Looks for records of the chain actually read, so those of another chain do not keep Auto
        // from turning to DSSP. The test for residues comes first because AAs[0] needs one.
        hasRecords = !protein.AAs.empty() && headerRows(protein.headerLines).hasSecondaryStructureIn(protein.AAs[0].chain);
    }

    const bool dssp = state.secondarySource == SecondarySource::Dssp
                      || (state.secondarySource == SecondarySource::Auto && !hasRecords);
    if (!dssp || protein.AAs.empty())
        return;
    const DsspResult assigned = dsspRows(text, file->mmcif, file->path, protein.AAs[0].chain);
    if (!assigned.ok) {
        err << "Error: mkdssp " << assigned.error << std::endl;
        fatal(1);
    }
    err << "Helices and strands of chain " << protein.AAs[0].chain << " from DSSP: " << assigned.rows.helices.size()
        << " helices, " << assigned.rows.strands.size() << " strands" << std::endl;
    // Has to come before buildTrueAxes, which takes its residue ranges from the helices and
    // sheets.
    protein.replaceSecondaryStructure(assigned.rows, out);
}

} // namespace

void runTrueStructureStage(RunState& state, std::ostream& out, std::ostream& err)
{
    readTrueStructure(state, out, err);
    buildTrueAxes(state, [&err](const Axis& axis, const std::string& path) { writeCAPoints(axis, path, err); },
                  out);
}
