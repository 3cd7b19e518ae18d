#include "axes/OutputFiles.h"

namespace sseval {

std::string baseDirOf(const std::string& trueArg)
{
    const std::size_t last = trueArg.find_last_of("/\\");
    if (last == std::string::npos)
        return "./";
    return trueArg.substr(0, last + 1);
}

} // namespace sseval
