/*
 * Writes the axes of a finished run as point files, with the paths taken from the run's inputs.
 * When the sticks came from a split file, the sheet pieces go first, and a failure there throws
 * because those files are read back as input. The axes of the true elements and then of the
 * detections follow, where a failed write costs a warning and the rest is still written.
 */
#include "sseval/Outputs.h"

#include <filesystem>

#include "axes/OutputFiles.h"
#include "axes/PointFiles.h"
#include "common/OutputFile.h"
#include "sseval/Failure.h"

namespace sseval {

namespace {

void writeSheets(const std::vector<std::vector<Coordinate>>& sheets, const OutputFiles& files)
{
    // Pieces are numbered from 1, so sheets[0] goes to piece 1.
    for (std::size_t k = 0; k < sheets.size(); ++k) {
        const std::string path = files.sheetPiece(static_cast<int>(k) + 1);
        if (!writeTextFile(path, sheetFileText(sheets[k])))
            throw Failure::line("Error: cannot write " + path);
    }
    // Sheet files are read back until a number is missing: pieces left by an
    // earlier run in the same folder would come back as sheets.
    for (int n = static_cast<int>(sheets.size()) + 1;; ++n) {
        const std::string path = files.sheetPiece(n);
        std::error_code ec;
        // Stops at the first gap, as the reading does. With 3 sheets and old pieces 4, 5 and 7, it
        // removes 4 and 5 and leaves 7, which the reading does not reach.
        if (!std::filesystem::exists(path, ec))
            break;
        if (!std::filesystem::remove(path, ec))
            throw Failure::line("Error: cannot remove " + path);
    }
}

} // namespace

void writeAxisFiles(const RunResult& result, std::ostream& err)
{
    const OutputFiles files = OutputFiles::of(result.inputs);
    if (result.inputs.sticks == StickInput::SplitFile)
        writeSheets(result.stickSheets, files);
    const auto write = [&err](bool written, const std::string& path) {
        if (!written)
            err << "Warning: cannot write " << path << std::endl;
    };
    int helix = 0;
    // Strands take their number from the position among all elements, helices from a count of
    // their own: strand, helix, strand gives sheet 1, helix 1, sheet 3.
    for (std::size_t i = 0; i < result.elements.size(); ++i) {
        const TrueElement& element = result.elements[i];
        const int n = static_cast<int>(i) + 1;
        if (element.kind == ElementKind::Strand) {
            write(writeCAPoints(element.axis, files.trueSheet(n)), files.trueSheet(n));
            continue;
        }
        ++helix;
        write(writeCAPoints(element.wholeAxis(), files.trueHelix(helix)), files.trueHelix(helix));
        // A bent helix gets two further files beside its whole axis, for the stretches before the
        // first bend and after the last.
        if (element.bent) {
            write(writeCAPoints(element.bent->beforeFirstBend, files.bentHelixPart(1)), files.bentHelixPart(1));
            write(writeCAPoints(element.bent->afterLastBend, files.bentHelixPart(2)), files.bentHelixPart(2));
        }
    }
    for (const Detection& detection : result.detections)
        if (detection.file) // a detection whose file another's points take is not written
            write(writeHOHPoints(detection.axis, *detection.file), *detection.file);
}

} // namespace sseval
