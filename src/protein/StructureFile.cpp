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

TrueStructure readTrueStructure(const std::string& argument, const std::string& chain, SecondarySource source,
                                Sink& sink)
{
    TrueStructure result;
    const std::string pdbPath = argument + ".pdb";
    Protein& protein = result.protein;
    const std::optional<StructureFile> file = findStructureFile(argument);
    const bool plainRun = chain.empty() && source == SecondarySource::Records;
    if (!file || (file->plainPdb() && plainRun)) {
        // The plain PDB file, read as it streams; or, when nothing opens, the
        // reader's own "Unable to open" for the .pdb path.
        result.path = pdbPath;
        protein.read(pdbPath, chain, sink);
        return result;
    }
    if (!file->plainPdb())
        sink.warning("Reading the true structure from " + file->path + "\n");
    result.path = file->path;
    result.kind = std::string(file->mmcif ? "mmcif" : "pdb") + (file->gzipped ? ".gz" : "");

    const std::string text = readStructureText(file->path);
    bool hasRecords = false;
    if (file->mmcif) {
        hasRecords = readMmcif(text, protein, file->path, pdbPath, chain, sink).hasSecondaryRows;
    } else {
        if (!chain.empty()) {
            std::istringstream in(text);
            const std::vector<std::string> chains = pdbChainIDs(in);
            if (std::find(chains.begin(), chains.end(), chain) == chains.end())
                throw chainNotFound(chain, chains);
        }
        std::istringstream in(text);
        protein.readPdb(in, file->path, pdbPath, chain, sink);
        hasRecords =
            !protein.AAs.empty() && headerRows(protein.headerLines).hasSecondaryStructureIn(protein.AAs[0].chain);
    }

    const bool dssp = source == SecondarySource::Dssp || (source == SecondarySource::Auto && !hasRecords);
    if (!dssp || protein.AAs.empty())
        return result;
    const StructureRows rows = dsspRows(text, file->mmcif, file->path, protein.AAs[0].chain);
    sink.warning("Helices and strands of chain " + protein.AAs[0].chain + " from DSSP: "
                 + std::to_string(rows.helices.size()) + " helices, " + std::to_string(rows.strands.size())
                 + " strands\n");
    protein.replaceSecondaryStructure(rows, sink);
    return result;
}

} // namespace sseval
