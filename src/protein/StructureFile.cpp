#include "protein/StructureFile.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "protein/Dssp.h"
#include "protein/MmcifReader.h"

namespace sseval {

std::optional<StructureFile> findStructureFile(const std::string& argument)
{
    for (const char* suffix : kStructureSuffixes) {
        const std::string path = argument + suffix;
        if (!std::ifstream(path).is_open())
            continue;
        const std::string s = suffix;
        StructureFile file;
        file.path = path;
        file.mmcif = s.find("cif") != std::string::npos;
        file.gzipped = s.size() > 3 && s.compare(s.size() - 3, 3, ".gz") == 0;
        return file;
    }
    return std::nullopt;
}

std::string readStructureText(const std::string& path)
{
    const auto unreadable = [&path](const std::string& why) {
        return Failure::line("Error: cannot read " + path + ": " + why);
    };
    std::string text;
    gzFile in = gzopen(path.c_str(), "rb");
    if (in == nullptr)
        throw unreadable(errno != 0 ? std::strerror(errno) : "cannot be opened");
    gzbuffer(in, 1 << 17);
    constexpr unsigned kChunk = 1u << 20;
    std::size_t size = 0;
    for (;;) {
        text.resize(size + kChunk);
        const int got = gzread(in, &text[size], kChunk);
        if (got < 0)
            break;
        size += static_cast<std::size_t>(got);
        if (got == 0)
            break;
    }
    text.resize(size);
    int code = Z_OK;
    const char* message = gzerror(in, &code);
    // A gzip stream cut short reads as far as it goes and then reports
    // Z_BUF_ERROR: the text would be silently incomplete.
    if (code != Z_OK && code != Z_STREAM_END) {
        const std::string why = std::string("cannot be decompressed: ") + (message ? message : "damaged data");
        gzclose_r(in);
        throw unreadable(why);
    }
    if (gzclose_r(in) != Z_OK)
        throw unreadable("cannot be read to its end");
    return text;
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
    return std::string(chains.size() == 1 ? "chain " : "chains ") + listOf(chains);
}

namespace {

// The chains of a PDB text that the selection lists and the text lacks are
// the error of a chain not found.
void checkChainsOf(const std::string& text, const ChainSelection& selection)
{
    if (selection.chains.empty())
        return;
    std::istringstream in(text);
    const std::vector<std::string> chains = pdbChainIDs(in);
    for (const std::string& chain : selection.chains)
        if (std::find(chains.begin(), chains.end(), chain) == chains.end())
            throw chainNotFound(chain, chains);
}

// The helices and strands of the chains without records, from DSSP, with
// the file's own rows for the chains that have them (--ss auto), or from
// DSSP alone (--ss dssp).
void assignWithDssp(Protein& protein, const std::string& text, const StructureFile& file,
                    const StructureRows& fileRows, SecondarySource source, Sink& sink)
{
    const std::vector<std::string> chains = protein.chainIDs();
    std::vector<std::string> withoutRecords = chains;
    if (source == SecondarySource::Auto) {
        withoutRecords.clear();
        for (const std::string& chain : chains)
            if (!fileRows.hasSecondaryStructureIn({chain}))
                withoutRecords.push_back(chain);
        if (withoutRecords.empty())
            return;
    }
    StructureRows rows = dsspRows(text, file.mmcif, file.path, withoutRecords);
    sink.warning("Helices and strands of " + chainsNamed(withoutRecords) + " from DSSP: "
                 + std::to_string(rows.helices.size()) + " helices, " + std::to_string(rows.strands.size())
                 + " strands\n");
    if (source == SecondarySource::Auto) {
        for (const HelixRow& helix : fileRows.helices)
            if (!std::count(withoutRecords.begin(), withoutRecords.end(), helix.startChain))
                rows.helices.push_back(helix);
        for (const StrandRow& strand : fileRows.strands)
            if (!std::count(withoutRecords.begin(), withoutRecords.end(), strand.chain))
                rows.strands.push_back(strand);
    }
    rows.missing = fileRows.missing;
    protein.replaceSecondaryStructure(rows, sink);
}

} // namespace

StructureFile structureFileAt(const std::string& path)
{
    StructureFile file;
    file.path = path;
    const auto endsWith = [&path](const std::string& suffix) {
        return path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    file.gzipped = endsWith(".gz");
    file.mmcif = endsWith(".cif") || endsWith(".cif.gz") || endsWith(".mmcif") || endsWith(".mmcif.gz");
    return file;
}

TrueStructure readStructureFile(const StructureFile& file, const std::string& idName, const ChainSelection& chains,
                                SecondarySource source, Sink& sink)
{
    TrueStructure result;
    Protein& protein = result.protein;
    result.path = file.path;
    if (file.plainPdb() && chains.first() && source == SecondarySource::Records) {
        // A plain PDB file, read as it streams (a file that does not open is
        // the reader's own "Unable to open").
        protein.read(file.path, chains, sink);
    } else {
        result.kind = std::string(file.mmcif ? "mmcif" : "pdb") + (file.gzipped ? ".gz" : "");
        const std::string text = readStructureText(file.path);
        StructureRows fileRows;
        if (file.mmcif) {
            fileRows = readMmcif(text, protein, file.path, idName, chains, sink).rows;
        } else {
            checkChainsOf(text, chains);
            std::istringstream in(text);
            protein.readPdb(in, file.path, idName, chains, sink);
            fileRows = headerRows(protein.headerLines);
        }
        if (source != SecondarySource::Records && !protein.AAs.empty())
            assignWithDssp(protein, text, file, fileRows, source, sink);
    }
    return result;
}

TrueStructure readTrueStructure(const std::string& argument, const ChainSelection& chains, SecondarySource source,
                                Sink& sink)
{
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
    return readStructureFile(*file, pdbPath, chains, source, sink);
}

} // namespace sseval
