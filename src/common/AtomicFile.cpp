/*
 * Writes the chunks in order to a uniquely named file beside the target, sets its permissions,
 * closes it and renames it over the target. One flag carries success through these steps: after a
 * failure the rename is skipped and the temporary file is removed.
 */
#include "common/AtomicFile.h"

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sseval {

namespace {

bool writeAll(int fd, const void* data, std::size_t bytes)
{
    const char* p = static_cast<const char*>(data);
    while (bytes > 0) {
        // A write may take fewer bytes than asked, so the loop goes on from where it stopped.
        const ssize_t n = ::write(fd, p, bytes);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        bytes -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

bool writeFileAtomically(const std::string& path, const FileChunks& chunks)
{
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return false;
    bool written = true;
    for (const auto& [data, bytes] : chunks)
        written = written && writeAll(fd, data, bytes);
    // mkstemp makes the file for its owner only: give it the permissions any
    // new file gets.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // With a mask of 022 this gives 0644. The call stands left of && so that it runs even after a
    // failed write, as does close below.
    written = ::fchmod(fd, 0666 & ~mask) == 0 && written;
    written = ::close(fd) == 0 && written;
    written = written && ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!written)
        ::unlink(temporary.c_str());
    return written;
}

} // namespace sseval
