// A run's hold on its output folder: runs side by side in one folder would
// write each other's axis files and read them back, so each holds an
// advisory lock on a file in the folder for as long as it writes there.
#pragma once

#include <functional>
#include <string>

namespace sseval {

class FolderLock {
public:
    // Takes the lock of folder, waiting while another run holds it (after
    // calling onWait once, to say so). A folder whose lock cannot be taken
    // at all (a file system without locks) is not held: warn is called with
    // the reason and the run goes on as before.
    FolderLock(const std::string& folder, const std::function<void()>& onWait,
               const std::function<void(const std::string&)>& warn);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool held() const { return fd_ >= 0; }
    // The lock file's name in the folder.
    static const char* fileName() { return ".sseval.lock"; }

private:
    std::string path_;
    int fd_ = -1;
};

} // namespace sseval
