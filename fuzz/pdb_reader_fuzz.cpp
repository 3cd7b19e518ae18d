// The PDB reader on any bytes: it reads the structure or ends the run with
// its Failure, and nothing else.
#include "FuzzSupport.h"
#include "sseval/Failure.h"
#include "sseval/Protein.h"

using namespace sseval;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzz_support::writeInput(data, size, "structure.pdb");
    Protein protein;
    try {
        protein.read(path, "", fuzz_support::sink());
    } catch (const Failure&) {
    }
    return 0;
}
