// A detected-helix point file on any bytes: read, resampled (or left empty
// when longer than any element) and written, as a run does with it.
#include "FuzzSupport.h"
#include "axes/PointFiles.h"
#include "axes/TracedAxes.h"
#include "driver/FileSeries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzz_support::writeInput(data, size, "helix1.pdb");
    std::size_t unusable = 0;
    Axis axis = readPointFile(path, &unusable);
    resampleDetectedAxis(axis, kStepSize, path, fuzz_support::sink());
    writeHOHPoints(axis, fuzz_support::workFolder() + "traceHelix1.pdb", fuzz_support::sink());
    return 0;
}
