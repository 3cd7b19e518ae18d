// Reading the true structure of a run: one chain of a PDB or mmCIF file
// (gzipped or not), with its helices and strands from the file's records or
// from DSSP.
#pragma once

#include <string>

#include "sseval/Protein.h"
#include "sseval/Sink.h"

namespace sseval {

// Where the true helices and strands come from: the file's records, DSSP
// (mkdssp), or DSSP only for a chain without records.
enum class SecondarySource { Records, Dssp, Auto };

// How DSSP runs when it is asked for.
struct DsspSettings {
    // The seconds mkdssp may take (--dssp-timeout); then it is stopped and
    // the run ends with an error.
    double timeLimit = 300.0;
    // A folder where each assignment is kept, keyed by what mkdssp was
    // handed (the structure's text and the chains), so that runs on one
    // structure share one mkdssp run; "" for none (a benchmark set's batch
    // keeps them in its output folder).
    std::string cacheFolder;
};

// A true structure as a run reads it.
struct TrueStructure {
    Protein protein;
    std::string path;          // the file read
    std::string kind = "pdb";  // "pdb", "pdb.gz", "mmcif" or "mmcif.gz"
    // The file's chains of amino acids, in file order, when the first chain
    // alone was asked for (else empty).
    std::vector<std::string> fileChains;
};

// Reads the true structure named by argument, a path without extension:
// argument + ".pdb" when it opens, else the first of argument + ".pdb.gz",
// ".cif", ".cif.gz", ".mmcif" that does; the chosen chains (by default the
// first). With --ss auto the chains without helix or strand records get
// them from DSSP, with --ss dssp all do (one run of mkdssp). Messages that
// belong to the moment (the structure model's banners, which file was read,
// what DSSP found, chains without records) go to sink; dssp says how DSSP
// runs. Throws a Failure for a file that cannot be read, a compressed file
// that decompresses past its bound, a file from which no residue is read
// ("Error: no residue read from <path>"), a chain that is not in it and a
// DSSP that fails.
TrueStructure readTrueStructure(const std::string& argument, const ChainSelection& chains, SecondarySource source,
                                Sink& sink, const DsspSettings& dssp = DsspSettings());

} // namespace sseval
