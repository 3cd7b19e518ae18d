// The names of every file a run writes under its base folder: the true-axis
// files, the parts of a bent helix, the detection files and the sheet files
// a stick file is cut into. Each name is formed as the tool has always formed
// it, by plain concatenation: some names follow the base folder with
// "output/", others with "/output/" (so "dir//output/..." for a base folder
// "dir/").
#pragma once

#include <string>

namespace sseval {

class OutputFiles {
public:
    // baseDir ends with a folder separator.
    explicit OutputFiles(std::string baseDir) : baseDir_(std::move(baseDir)) {}

    const std::string& baseDir() const { return baseDir_; }
    // The folder every file goes into.
    std::string folder() const { return baseDir_ + "output"; }

    // True helix n (from 1): its axis after lengthening and resampling.
    std::string trueHelix(int n) const { return baseDir_ + "output/trueHelix" + std::to_string(n) + ".pdb"; }
    // The part before the first bend (1) and after the last (2) of a bent helix.
    std::string bentHelixPart(int part) const { return baseDir_ + "output/TEST" + std::to_string(part) + ".pdb"; }
    // True strand n, numbered after the helices.
    std::string trueSheet(int n) const { return baseDir_ + "/output/trueSheet" + std::to_string(n) + ".pdb"; }
    // Detection number n, named as a sheet or as a helix.
    std::string detection(int n, bool sheet) const
    {
        return baseDir_ + (sheet ? "/output/traceSheet" : "/output/traceHelix") + std::to_string(n) + ".pdb";
    }
    // Piece n (from 1) of a stick file that is cut into sheets.
    std::string sheetPiece(int n) const { return baseDir_ + "/output/sheet_" + std::to_string(n) + ".pdb"; }

private:
    std::string baseDir_;
};

// The first argument up to and including its last '/' or '\\'; "./" when it
// has neither.
std::string baseDirOf(const std::string& trueArg);

} // namespace sseval
