// A detected-helix point file on any bytes: read, resampled (or left empty
// when longer than any element) and written, as a run does with it.
#include "FuzzSupport.h"
#include "axes/PointFiles.h"
#include "axes/TracedAxes.h"

using namespace sseval;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzz_support::writeInput(data, size, "helix1.pdb");
    PointFile file = readPointFile(path, kDetectionColumns);
    resampleDetectedAxis(file.points, kStepSize, path, fuzz_support::sink());
    (void)writeHOHPoints(file.points, fuzz_support::workFolder() + "traceHelix1.pdb");
    return 0;
}
