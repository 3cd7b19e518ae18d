// Text output files: every file the tool writes goes through OutputFile, which
// truncates or creates the file and reports a file that cannot be written
// with one line on the error stream, so the run can go on.
#pragma once

#include <fstream>
#include <ostream>
#include <string>

class OutputFile {
public:
    // Opens path for writing; on failure prints failurePrefix + path on err.
    OutputFile(const std::string& path, std::ostream& err,
               std::string failurePrefix = "Warning: cannot write ");
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool isOpen() const { return file_.is_open(); }
    // The stream to write to; writes are dropped when the file did not open.
    std::ostream& stream() { return file_; }
    // Flushes and closes; reports a failed write once. True when every byte
    // reached the file.
    bool close();

private:
    std::ofstream file_;
    std::string path_;
    std::ostream& err_;
    std::string failurePrefix_;
    bool reported_ = false;
    bool closed_ = false;
};
