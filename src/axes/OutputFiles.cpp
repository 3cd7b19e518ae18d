/*
 * Picks the naming scheme of a run's files: a given output folder leads to under(), which sets
 * own_, and without one the names hang on baseDir.
 */
#include "axes/OutputFiles.h"

namespace sseval {

OutputFiles OutputFiles::under(const std::string& folder)
{
    std::string base = folder;
    // path() adds its own "/", so "out//" is cut to "out"; the size check keeps a lone "/" from
    // becoming empty.
    while (base.size() > 1 && (base.back() == '/' || base.back() == '\\'))
        base.pop_back();
    OutputFiles files(base);
    files.own_ = true;
    return files;
}

OutputFiles OutputFiles::of(const RunInputs& inputs)
{
    return inputs.outputFolder.empty() ? OutputFiles(inputs.baseDir) : under(inputs.outputFolder);
}

std::string OutputFiles::detectionName(int n, bool sheet, DetectionSource source) const
{
    if (own_ && source == DetectionSource::Sticks)
        return "stickTrace" + std::to_string(n);
    return (sheet ? "traceSheet" : "traceHelix") + std::to_string(n);
}

std::string baseDirOf(const std::string& trueArg)
{
    const std::size_t last = trueArg.find_last_of("/\\");
    if (last == std::string::npos)
        return "./";
    return trueArg.substr(0, last + 1);
}

} // namespace sseval
