// A manifest on any bytes: read and checked as a batch reads it, then every
// row's options taken as its entry would take them.
#include "FuzzSupport.h"
#include "batch/Batch.h"
#include "batch/Manifest.h"
#include "sseval/Failure.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const Manifest manifest = parseManifest(text, "set.csv", "sets", false);
        BatchSettings settings;
        settings.outdir = fuzz_support::workFolder() + "out";
        for (const ManifestEntry& entry : manifest.entries)
            (void)entryRequest(entry, settings);
    } catch (const Failure&) {
        // A manifest that cannot be used is refused with a message.
    }
    return 0;
}
