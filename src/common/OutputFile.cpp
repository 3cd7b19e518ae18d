/*
 * Writes go either through a stream, whose errors are settled in close(), or straight to a
 * descriptor in a loop. Reads return the whole content, with or without a size bound. Failures
 * come back as values, and a failed write can leave a truncated or partial file behind.
 */
#include "common/OutputFile.h"

#include <cerrno>
#include <filesystem>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

namespace sseval {

OutputFile::OutputFile(const std::string& path) : file_(path, std::ios::out | std::ios::trunc)
{
    // Makes close() return the initial false without touching the stream.
    if (!file_.is_open())
        closed_ = true;
}

bool OutputFile::close()
{
    if (closed_)
        return good_;
    closed_ = true;
    file_.flush();
    // Error bits stick, so this one test covers the earlier writes as well as the flush.
    good_ = static_cast<bool>(file_);
    file_.close();
    good_ = good_ && !file_.fail();
    return good_;
}

bool writeTextFile(const std::string& path, const std::string& text)
{
    constexpr int kFlags = O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open(path.c_str(), kFlags, 0666);
    // ELOOP here means a link at path; unlink removes the link, not its target, and the second
    // open creates the file.
    if (fd < 0 && errno == ELOOP && ::unlink(path.c_str()) == 0)
        fd = ::open(path.c_str(), kFlags, 0666);
    if (fd < 0)
        return false;
    const char* p = text.data();
    std::size_t left = text.size();
    bool written = true;
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            written = false;
            break;
        }
        // A short write is continued: if 4 of 10 bytes went out, the next call starts at byte 4
        // with 6 left.
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    // close() comes first so that the descriptor is released even after a failed write.
    return ::close(fd) == 0 && written;
}

SmallFile readSmallFile(const std::string& path, std::uintmax_t maxBytes, std::string& text)
{
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status))
        return SmallFile::Missing;
    if (!std::filesystem::is_regular_file(status))
        return SmallFile::NotAFile;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec)
        return SmallFile::Unreadable;
    if (size > maxBytes)
        return SmallFile::TooLarge;
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return SmallFile::Unreadable;
    // Read no more than the bound, should the file grow meanwhile.
    text.assign(static_cast<std::size_t>(size), '\0');
    file.read(text.data(), static_cast<std::streamsize>(size));
    text.resize(static_cast<std::size_t>(file.gcount()));
    // A file that shrank sets eof and fail but not bad, so its shorter text still counts as Read.
    if (file.bad())
        return SmallFile::Unreadable;
    return SmallFile::Read;
}

std::optional<std::string> readTextFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad())
        return std::nullopt;
    return text.str();
}

} // namespace sseval
