#include "common/OutputFile.h"

#include <utility>

OutputFile::OutputFile(const std::string& path, std::ostream& err, std::string failurePrefix)
    : file_(path, std::ios::out | std::ios::trunc), path_(path), err_(err),
      failurePrefix_(std::move(failurePrefix))
{
    if (!file_.is_open()) {
        err_ << failurePrefix_ << path_ << std::endl;
        reported_ = true;
        closed_ = true;
    }
}

OutputFile::~OutputFile()
{
    close();
}

bool OutputFile::close()
{
    if (closed_)
        return !reported_;
    closed_ = true;
    file_.flush();
    bool good = static_cast<bool>(file_);
    file_.close();
    good = good && !file_.fail();
    if (!good && !reported_) {
        err_ << failurePrefix_ << path_ << std::endl;
        reported_ = true;
    }
    return good;
}
