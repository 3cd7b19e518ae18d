// Text files: a file opened for writing (truncated, or created), written
// through a stream and closed with one answer - whether every byte reached
// it; a text written or read whole. What a file that cannot be written or
// read means (a warning, the end of the run) is the caller's to say.
#pragma once

#include <cstdint>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>

namespace sseval {

class OutputFile {
public:
    explicit OutputFile(const std::string& path);
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool isOpen() const { return file_.is_open(); }
    // The stream to write to; writes are dropped when the file did not open.
    std::ostream& stream() { return file_; }
    // Flushes and closes. True when the file opened and every byte reached
    // it; later calls give the same answer.
    bool close();

private:
    std::ofstream file_;
    bool closed_ = false;
    bool good_ = false;
};

// Writes text to path (truncating it); false when it cannot be written whole.
// A symbolic link at path is replaced by the file, never followed: the
// files a run writes into its output folder must not land elsewhere.
bool writeTextFile(const std::string& path, const std::string& text);

// The whole of the file at path, or nothing when it cannot be opened or read.
std::optional<std::string> readTextFile(const std::string& path);

// What readSmallFile found.
enum class SmallFile { Read, Missing, NotAFile, TooLarge, Unreadable };

// The whole of a regular file of at most maxBytes (a link is followed to
// what it names): a device, a pipe or a folder is not read, nor a file
// larger than the bound, so that a file put in place of one cannot make a
// reader wait or fill the memory.
SmallFile readSmallFile(const std::string& path, std::uintmax_t maxBytes, std::string& text);

} // namespace sseval
