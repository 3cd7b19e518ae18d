// The true structure of a run: which file holds it (the argument with
// ".pdb" first, then ".pdb.gz", ".cif", ".cif.gz" and ".mmcif", the first
// that opens), its text (gzipped files decompressed as they are read), the chain asked
// for, and its helices and strands from the file's records or from DSSP.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "protein/TextInput.h"
#include "sseval/Failure.h"
#include "sseval/Structure.h"

namespace sseval {

struct StructureFile {
    std::string path;
    bool mmcif = false;   // mmCIF, not PDB
    bool gzipped = false;
    bool plainPdb() const { return !mmcif && !gzipped; }
};

// The suffixes tried after the argument, in order.
constexpr const char* kStructureSuffixes[] = {".pdb", ".pdb.gz", ".cif", ".cif.gz", ".mmcif"};

// The first file of argument + suffix that opens, or none.
std::optional<StructureFile> findStructureFile(const std::string& argument);

// A structure file named with its extension: mmCIF for .cif, .mmcif (and
// those gzipped), PDB for any other; gzipped for .gz.
StructureFile structureFileAt(const std::string& path);

// Reads the chosen chains of a structure file, as readTrueStructure does
// once it has found the file; idName gives pdbID, dssp how DSSP runs. A
// PDB file (gzipped or not) is read as it streams; an mmCIF file's text is
// read whole, within the decompression bound when it is gzipped
// (readStructureText). A file from which no residue is read throws
// "Error: no residue read from <path>", after the structure model's banner
// that says so.
TrueStructure readStructureFile(const StructureFile& file, const std::string& idName, const ChainSelection& chains,
                                SecondarySource source, Sink& sink, const DsspSettings& dssp = DsspSettings());

// "chain A" or "chains A, B".
std::string chainsNamed(const std::vector<std::string>& chains);

// "Error: chain <chain> not found; chains in the file: <chains>".
Failure chainNotFound(const std::string& chain, const std::vector<std::string>& chains);

} // namespace sseval
