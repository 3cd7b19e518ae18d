// The mmCIF reader on any bytes: it reads the structure, says why the text
// is not mmCIF, or ends the run with the structure model's message, and
// nothing else.
#include <string>

#include "FuzzSupport.h"
#include "common/Fatal.h"
#include "protein/MmcifReader.h"
#include "protein/Protein.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    Protein protein;
    try {
        const MmcifRead read = readMmcif(text, protein, "structure.cif", "structure.pdb", "", fuzz_support::sink());
        if (read.ok && !read.chains.empty()) {
            Protein chain;
            readMmcif(text, chain, "structure.cif", "structure.pdb", read.chains.back(), fuzz_support::sink());
        }
    } catch (const RunFailure&) {
    }
    return 0;
}
