#include "common/OutputFile.h"

namespace sseval {

OutputFile::OutputFile(const std::string& path) : file_(path, std::ios::out | std::ios::trunc)
{
    if (!file_.is_open())
        closed_ = true;
}

bool OutputFile::close()
{
    if (closed_)
        return good_;
    closed_ = true;
    file_.flush();
    good_ = static_cast<bool>(file_);
    file_.close();
    good_ = good_ && !file_.fail();
    return good_;
}

bool writeTextFile(const std::string& path, const std::string& text)
{
    OutputFile file(path);
    if (!file.isOpen())
        return false;
    file.stream().write(text.data(), static_cast<std::streamsize>(text.size()));
    return file.close();
}

} // namespace sseval
