// The whole evaluation from a structure's bytes: read (plain or gzipped, PDB
// or mmCIF, as the first byte says), true axes built, then the structure's
// own helix axes, written as a detected-helix series, and its strand axes,
// as one stick file, matched against it. It either gives a result or ends
// with its Failure, and nothing else.
#include <cstdio>
#include <string>
#include <utility>

#include "FuzzSupport.h"
#include "axes/PointFiles.h"
#include "sseval/Evaluate.h"
#include "sseval/Failure.h"

using namespace sseval;

namespace {

// The elements written back as detections, at most; enough to reach the
// matching's every branch without making each input slow.
constexpr std::size_t kMostDetections = 24;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    static const char* const kNames[] = {"structure.pdb", "structure.pdb.gz", "structure.cif", "structure.cif.gz"};
    const std::string folder = fuzz_support::workFolder();
    for (const char* name : kNames)
        std::remove((folder + name).c_str());
    fuzz_support::writeInput(data + 1, size - 1, kNames[data[0] % 4]);

    EvaluationSettings settings;
    settings.outputFolder = folder + "out";
    settings.chains = ChainSelection::parse((data[0] / 4) % 2 == 0 ? "" : "all");
    EvaluationInputs read;
    read.trueStructure = folder + "structure";
    try {
        const RunResult truth = evaluate(std::move(read), settings, fuzz_support::sink());
        std::size_t helices = 0;
        std::string sticks;
        for (const TrueElement& element : truth.elements) {
            if (element.kind == ElementKind::Helix && helices < kMostDetections) {
                ++helices;
                writeHOHPoints(element.wholeAxis(), folder + "helix" + std::to_string(helices) + ".pdb");
            } else if (element.kind == ElementKind::Strand) {
                sticks += hohPointsText(element.axis);
            }
        }
        std::remove((folder + "helix" + std::to_string(helices + 1) + ".pdb").c_str());
        fuzz_support::writeInput(reinterpret_cast<const std::uint8_t*>(sticks.data()), sticks.size(), "sticks.pdb");

        EvaluationInputs matched;
        matched.trueStructure = folder + "structure";
        matched.detectedHelices = helices > 0 ? folder + "helix1" : "Empty";
        matched.detectedSticks = sticks.empty() ? "Empty" : folder + "sticks";
        settings.matching.oneToOne = (data[0] / 8) % 2 == 1;
        evaluate(std::move(matched), settings, fuzz_support::sink());
    } catch (const Failure&) {
    }
    return 0;
}
