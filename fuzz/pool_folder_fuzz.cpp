// A batch's output folder on any bytes: the input cut at lines "----" into
// entries.txt, an entry's status.json, result.json and elements.csv, then
// pooled as --pool pools it (the tables, the JSON and the page written).
#include "FuzzSupport.h"
#include "batch/Pool.h"
#include "sseval/Failure.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string outdir = fuzz_support::workFolder() + "pool";
    std::error_code ec;
    std::filesystem::remove_all(outdir, ec);
    std::filesystem::create_directories(outdir + "/e1", ec);
    const char* const files[] = {"/entries.txt", "/e1/status.json", "/e1/result.json", "/e1/elements.csv"};
    std::size_t start = 0;
    for (const char* file : files) {
        const std::size_t cut = text.find("\n----\n", start);
        const std::string part = text.substr(start, cut == std::string::npos ? std::string::npos : cut - start);
        std::ofstream(outdir + file, std::ios::binary) << part;
        if (cut == std::string::npos)
            break;
        start = cut + 6;
    }
    try {
        (void)writePool(outdir, pooledEntryNames(outdir));
    } catch (const Failure&) {
        // A folder that cannot be pooled is named with a message.
    }
    return 0;
}
