/*
 * Turns a command argument or a path into a loaded structure with its helices and strands.
 * readTrueStructure tries the known suffixes and hands the file that opens to readStructureFile,
 * which parses mmCIF from a text held in memory and PDB from a stream. The rows found in the
 * file's records then stand as they are, or assignWithDssp replaces them wholly or for the chains
 * that have none. That step comes last because it needs both the chains already read into the
 * protein and the file's own rows. Missing chains and a structure without residues end in a thrown
 * Failure, while notices go to the sink.
 */
#include "protein/StructureFile.h"

#include <algorithm>
#include <fstream>
#include <istream>

#include "protein/Dssp.h"
#include "protein/MmcifReader.h"
#include "protein/TextInput.h"

namespace sseval {

std::optional<StructureFile> findStructureFile(const std::string& argument)
{
    // The suffix is appended even when the argument already has one: "x.cif" is tried as
    // "x.cif.pdb" first. A path that carries its own extension belongs to structureFileAt.
    for (const char* suffix : kStructureSuffixes) {
        const std::string path = argument + suffix;
        if (!std::ifstream(path).is_open())
            continue;
        const std::string s = suffix;
        StructureFile file;
        file.path = path;
        // One search covers ".cif", ".cif.gz" and ".mmcif", since "cif" occurs in all three and in
        // neither PDB suffix.
        file.mmcif = s.find("cif") != std::string::npos;
        // The size test keeps the unsigned subtraction from wrapping. For ".pdb.gz", of 7
        // characters, the comparison starts at 4 and matches.
        file.gzipped = s.size() > 3 && s.compare(s.size() - 3, 3, ".gz") == 0;
        return file;
    }
    return std::nullopt;
}

Failure chainNotFound(const std::string& chain, const std::vector<std::string>& chains)
{
    std::string message = "Error: chain " + chain + " not found; chains in the file:";
    for (const std::string& c : chains)
        message += " " + c;
    return Failure::line(message);
}

namespace {

std::string listOf(const std::vector<std::string>& chains)
{
    std::string list;
    for (const std::string& chain : chains)
        list += (list.empty() ? "" : ", ") + chain;
    return list;
}

} // namespace

std::string chainsNamed(const std::vector<std::string>& chains)
{
    // An empty list takes the plural and gives "chains " with nothing after it.
    return std::string(chains.size() == 1 ? "chain " : "chains ") + listOf(chains);
}

namespace {

// The chains of a PDB file that the selection lists and the file lacks are
// the error of a chain not found.
void checkChainsOf(const std::string& path, const ChainSelection& selection)
{
    if (selection.chains.empty())
        return;
    FileTextBuffer buffer(path);
    std::istream in(&buffer);
    const std::vector<std::string> chains = pdbChainIDs(in, path);
    // The chain scan may stop before the compressed data does. Reading on reports a damaged file
    // as damaged before one of its chains is declared missing.
    if (buffer.compressed())
        buffer.readToEnd();
    // Stops at the first selected chain that is missing, so the message names that one even if
    // several are.
    for (const std::string& chain : selection.chains)
        if (std::find(chains.begin(), chains.end(), chain) == chains.end())
            throw chainNotFound(chain, chains);
}

// The chains of amino acids of a PDB file, as the reader takes them.
std::vector<std::string> pdbAminoAcidChains(const std::string& path)
{
    FileTextBuffer buffer(path);
    std::istream in(&buffer);
    return pdbChainIDs(in, path);
}

// The helices and strands of the chains without records, from DSSP, with
// the file's own rows for the chains that have them (--ss auto), or from
// DSSP alone (--ss dssp). mkdssp sees the chains read, no other.
void assignWithDssp(Protein& protein, const std::string& text, const StructureFile& file,
                    const StructureRows& fileRows, SecondarySource source, Sink& sink, const DsspSettings& dssp)
{
    const std::vector<std::string> chains = protein.chainIDs();
    std::vector<std::string> withoutRecords = chains;
    // With Auto, if chains A and B were read and the records cover A alone, withoutRecords becomes
    // {B} and A goes to the run as a neighbour. For DSSP alone it keeps both chains and there are
    // no neighbours.
    if (source == SecondarySource::Auto) {
        withoutRecords.clear();
        for (const std::string& chain : chains)
            if (!fileRows.hasSecondaryStructureIn({chain}))
                withoutRecords.push_back(chain);
        // Every chain has records, so DSSP is not run and the protein keeps what the reader gave
        // it.
        if (withoutRecords.empty())
            return;
    }
    DsspRun run;
    run.settings = dssp;
    for (const std::string& chain : chains)
        if (!std::count(withoutRecords.begin(), withoutRecords.end(), chain))
            run.neighbours.push_back(chain);
    StructureRows rows = dsspRows(text, file.mmcif, file.path, withoutRecords, run);
    // Counted before the file's own rows are appended below, so the numbers are those of DSSP.
    sink.warning("Helices and strands of " + chainsNamed(withoutRecords) + " from DSSP: "
                 + std::to_string(rows.helices.size()) + " helices, " + std::to_string(rows.strands.size())
                 + " strands\n");
    // The replacement takes one complete set of rows, so those of the chains DSSP did not assign
    // are added back here. A helix is filed under the chain it starts in.
    if (source == SecondarySource::Auto) {
        for (const HelixRow& helix : fileRows.helices)
            if (!std::count(withoutRecords.begin(), withoutRecords.end(), helix.startChain))
                rows.helices.push_back(helix);
        for (const StrandRow& strand : fileRows.strands)
            if (!std::count(withoutRecords.begin(), withoutRecords.end(), strand.chain))
                rows.strands.push_back(strand);
    }
    // The missing entries are the file's under either source, whatever the DSSP rows held.
    rows.missing = fileRows.missing;
    protein.replaceSecondaryStructure(rows, sink);
}

} // namespace

// Judges by the name alone: the file is not opened, and the endings are case-sensitive.
StructureFile structureFileAt(const std::string& path)
{
    StructureFile file;
    file.path = path;
    // The length is tested first because a path shorter than the suffix, such as "a.gz" against
    // ".mmcif.gz", would wrap the subtraction and make compare throw.
    const auto endsWith = [&path](const std::string& suffix) {
        return path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    file.gzipped = endsWith(".gz");
    file.mmcif = endsWith(".cif") || endsWith(".cif.gz") || endsWith(".mmcif") || endsWith(".mmcif.gz");
    return file;
}

TrueStructure readStructureFile(const StructureFile& file, const std::string& idName, const ChainSelection& chains,
                                SecondarySource source, Sink& sink, const DsspSettings& dssp)
{
    TrueStructure result;
    Protein& protein = result.protein;
    result.path = file.path;
    result.kind = std::string(file.mmcif ? "mmcif" : "pdb") + (file.gzipped ? ".gz" : "");
    StructureRows fileRows;
    std::string text; // an mmCIF file's, or a PDB file's for DSSP
    if (file.mmcif) {
        text = readStructureText(file.path);
        // Done before parsing, and the same normalized text later goes to DSSP.
        normalizeLineEnds(text);
        const MmcifRead read = readMmcif(text, protein, file.path, idName, chains, sink);
        fileRows = read.rows;
        if (chains.first())
            result.fileChains = read.chains;
    } else {
        // A PDB file, compressed or not, read as it streams.
        checkChainsOf(file.path, chains);
        // A fresh buffer, because the chain check used up its own and a stream is read once from
        // start to end.
        FileTextBuffer buffer(file.path);
        std::istream in(&buffer);
        protein.readPdb(in, file.path, idName, chains, sink);
        // Damage past the chains read is damage all the same.
        if (buffer.compressed())
            buffer.readToEnd();
        // Has to follow readPdb, which leaves the header lines these rows are taken from.
        fileRows = headerRows(protein.headerLines);
        if (chains.first())
            result.fileChains = pdbAminoAcidChains(file.path);
    }
    // Checked before the DSSP step, so that DSSP is not started for a structure without residues.
    if (protein.AAs.empty())
        throw Failure::line("Error: no residue read from " + file.path);
    if (source != SecondarySource::Records) {
        // A PDB file was streamed above and its text not kept, so it is read again here, and just
        // when DSSP may need it.
        if (!file.mmcif) {
            text = readStructureText(file.path);
            normalizeLineEnds(text);
        }
        assignWithDssp(protein, text, file, fileRows, source, sink, dssp);
    }
    return result;
}

TrueStructure readTrueStructure(const std::string& argument, const ChainSelection& chains, SecondarySource source,
                                Sink& sink, const DsspSettings& dssp)
{
    // Also serves as the idName when another suffix opens: for the argument "x" with "x.cif.gz"
    // found, the path is "x.cif.gz" but the ID still comes from "x.pdb".
    const std::string pdbPath = argument + ".pdb";
    const std::optional<StructureFile> file = findStructureFile(argument);
    if (!file) {
        // Nothing opens: the reader's own "Unable to open", for the PDB path.
        TrueStructure result;
        result.path = pdbPath;
        result.protein.read(pdbPath, chains, sink);
        return result;
    }
    if (!file->plainPdb())
        sink.warning("Reading the true structure from " + file->path + "\n");
    return readStructureFile(*file, pdbPath, chains, source, sink, dssp);
}

} // namespace sseval
