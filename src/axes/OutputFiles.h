// The names of every file a run writes: the true-axis files, the parts of a
// bent helix, the detection files and the sheet files a stick file is cut
// into. By default they go into the folder "output" under the true
// structure's folder and are named as the tool has always named them, by
// plain concatenation: some follow the base folder with "output/", others
// with "/output/" (so "dir//output/..." for a base folder "dir/"), and a
// detected-helix trace named as a sheet shares its name with the stick trace
// of the same number. Under a folder of the run's own (--outdir), every file
// goes straight into it and the stick traces have names of their own.
#pragma once

#include <string>

#include "sseval/Result.h"

namespace sseval {

class OutputFiles {
public:
    // The default names under baseDir (ending with a folder separator).
    explicit OutputFiles(std::string baseDir) : base_(std::move(baseDir)) {}
    // The names under a folder of the run's own.
    static OutputFiles under(const std::string& folder);
    // The names a run's inputs chose.
    static OutputFiles of(const RunInputs& inputs);

    // The folder every file goes into.
    std::string folder() const { return own_ ? base_ : base_ + "output"; }

    // True helix n (from 1): its axis after lengthening and resampling.
    std::string trueHelix(int n) const { return path("output/", "trueHelix" + std::to_string(n)); }
    // The part before the first bend (1) and after the last (2) of a bent helix.
    std::string bentHelixPart(int part) const { return path("output/", "TEST" + std::to_string(part)); }
    // True strand n, numbered after the helices.
    std::string trueSheet(int n) const { return path("/output/", "trueSheet" + std::to_string(n)); }
    // The name (without folder and extension) of detection number n, named
    // as a sheet or as a helix, from the detected helices or the sticks.
    std::string detectionName(int n, bool sheet, DetectionSource source) const;
    // Its file.
    std::string detection(int n, bool sheet, DetectionSource source) const
    {
        return path("/output/", detectionName(n, sheet, source));
    }
    // Piece n (from 1) of a stick file that is cut into sheets.
    std::string sheetPiece(int n) const { return path("/output/", "sheet_" + std::to_string(n)); }

private:
    // name + ".pdb" in the folder: after baseDir + literal by default.
    std::string path(const char* literal, const std::string& name) const
    {
        return (own_ ? base_ + "/" : base_ + literal) + name + ".pdb";
    }

    std::string base_; // the base folder, or the run's own folder
    bool own_ = false;
};

// The first argument up to and including its last '/' or '\\'; "./" when it
// has neither.
std::string baseDirOf(const std::string& trueArg);

} // namespace sseval
