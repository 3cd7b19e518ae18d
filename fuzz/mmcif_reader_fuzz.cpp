// The mmCIF reader on any bytes: it reads the structure, or ends the run
// with its Failure (the text is not mmCIF, the chain is missing, an atom the
// structure model cannot take), and nothing else.
#include <string>

#include "FuzzSupport.h"
#include "protein/MmcifReader.h"
#include "sseval/Failure.h"
#include "sseval/Protein.h"

using namespace sseval;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    Protein protein;
    try {
        const MmcifRead read = readMmcif(text, protein, "structure.cif", "structure.pdb", ChainSelection(), fuzz_support::sink());
        if (!read.chains.empty()) {
            Protein chain;
            readMmcif(text, chain, "structure.cif", "structure.pdb", ChainSelection::parse(read.chains.back()),
                      fuzz_support::sink());
            Protein all;
            readMmcif(text, all, "structure.cif", "structure.pdb", ChainSelection::parse("all"), fuzz_support::sink());
        }
    } catch (const Failure&) {
    }
    return 0;
}
