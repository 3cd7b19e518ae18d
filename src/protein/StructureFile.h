// Which file holds the true structure, and its text: the argument with
// ".pdb" first, then ".pdb.gz", ".cif", ".cif.gz" and ".mmcif", the first
// that opens; gzipped files are decompressed whole.
#pragma once

#include <optional>
#include <string>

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

// The whole text of a file, decompressed when it is gzipped (a file that is
// not is read as it is); false, with the reason in error, when it cannot be
// opened, read or decompressed.
bool readStructureText(const std::string& path, std::string& text, std::string& error);
