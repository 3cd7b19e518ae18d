#include "common/FolderLock.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sseval {

namespace {

int lockFile(int fd, int how)
{
    int done;
    while ((done = ::flock(fd, how)) != 0 && errno == EINTR) {
    }
    return done;
}

} // namespace

// The lock file is removed when the lock is let go, so a run that waited on
// it may hold the lock of a file no longer in the folder, or of one that was
// made anew since: it takes the lock again until the file it holds is the
// one the folder names.
FolderLock::FolderLock(const std::string& folder, const std::function<void()>& onWait,
                       const std::function<void(const std::string&)>& warn)
    : path_(folder + "/" + fileName())
{
    bool said = false;
    for (;;) {
        const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0) {
            warn("Warning: cannot lock the output folder " + folder + " (" + std::strerror(errno)
                 + "): runs side by side in it would mix their files\n");
            return;
        }
        if (lockFile(fd, LOCK_EX | LOCK_NB) != 0) {
            const int why = errno;
            if (why == EWOULDBLOCK && !said) {
                onWait();
                said = true;
            }
            if (why != EWOULDBLOCK || lockFile(fd, LOCK_EX) != 0) {
                warn("Warning: cannot lock the output folder " + folder + " (" + std::strerror(errno)
                     + "): runs side by side in it would mix their files\n");
                ::close(fd);
                return;
            }
        }
        struct stat held {}, named {};
        if (::fstat(fd, &held) == 0 && ::lstat(path_.c_str(), &named) == 0 && held.st_dev == named.st_dev
            && held.st_ino == named.st_ino) {
            fd_ = fd;
            return;
        }
        ::close(fd);
    }
}

FolderLock::~FolderLock()
{
    if (fd_ < 0)
        return;
    ::unlink(path_.c_str());
    ::close(fd_);
}

} // namespace sseval
