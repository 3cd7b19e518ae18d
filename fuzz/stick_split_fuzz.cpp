// A stick file on any bytes: read, tested for being one chain and cut into
// sheets at its gaps with the cutting's trace, each sheet's file text read
// back, as a run does with it.
#include <sstream>
#include <vector>

#include "FuzzSupport.h"
#include "axes/PointFiles.h"
#include "axes/StickSplit.h"

using namespace sseval;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzz_support::writeInput(data, size, "sticks.pdb");
    const PointFile file = readPointFile(path, kStickColumns);
    if (!file.opened)
        return 0;
    (void)isOneChain(file.points);
    const StickSplit split = splitSticks(file.points);
    (void)splitTrace(runLengths(file.points), split.startsSheet);
    for (const std::vector<Coordinate>& sheet : split.sheets) {
        std::istringstream text(sheetFileText(sheet));
        (void)readPoints(text, kDetectionColumns);
    }
    return 0;
}
