// A stick file on any bytes: read, tested for being one chain and cut into
// sheet files at its gaps, as the stick stage does.
#include <filesystem>
#include <vector>

#include "FuzzSupport.h"
#include "common/Fatal.h"
#include "driver/StickStage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzz_support::writeInput(data, size, "sticks.pdb");
    std::vector<Coordinate> points;
    if (!readStickPoints(path, points))
        return 0;
    (void)isOneChain(points);
    std::filesystem::create_directory(fuzz_support::workFolder() + "output");
    try {
        splitStickFile(points, fuzz_support::workFolder(), fuzz_support::sink(), fuzz_support::sink());
    } catch (const RunFailure&) {
    }
    return 0;
}
