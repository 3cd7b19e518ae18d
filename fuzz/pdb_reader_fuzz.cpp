// The PDB reader on any bytes: it reads the structure or ends the run with
// its message, and nothing else.
#include "FuzzSupport.h"
#include "common/Fatal.h"
#include "protein/Protein.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzz_support::writeInput(data, size, "structure.pdb");
    Protein protein;
    try {
        protein.read(path, "", fuzz_support::sink());
    } catch (const RunFailure&) {
    }
    return 0;
}
