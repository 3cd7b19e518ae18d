// Structure files as text: a file read through zlib (gzipped data
// decompressed as it is read, any other file read as it is), with a bound on
// how far a compressed file may grow; its lines read one by one, whatever
// ends them, each cut to a bounded length; and a whole text read into memory
// only once its size is known to be within the bound.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <istream>
#include <streambuf>
#include <string>
#include <vector>

namespace sseval {

// A compressed structure file decompresses to at most this many bytes: 200
// times its own size, but never less than 64 MiB nor more than 4 GiB. Real
// structure files shrink some 4 to 10 times when compressed; one that grows
// past the bound is a decompression bomb, not a structure.
constexpr std::uint64_t kLeastDecompressionBound = std::uint64_t(64) << 20;
constexpr std::uint64_t kMostDecompressionBound = std::uint64_t(4) << 30;
constexpr std::uint64_t kDecompressionRatio = 200;
std::uint64_t decompressionBound(std::uint64_t compressedSize);

// The bytes of a file, decompressed as they are read when it is gzipped. A
// file that cannot be opened throws "Error: cannot read <path>: <why>" here;
// a read that fails or data that cannot be decompressed (damaged, cut short)
// throws the same when it is met; compressed data that grows past its
// decompressionBound throws "Error: <path> decompresses to more than <bound>
// bytes".
class FileTextBuffer : public std::streambuf {
public:
    explicit FileTextBuffer(const std::string& path);
    ~FileTextBuffer() override;
    FileTextBuffer(const FileTextBuffer&) = delete;
    FileTextBuffer& operator=(const FileTextBuffer&) = delete;

    // Whether the file holds gzip data.
    bool compressed() const { return compressed_; }
    // Reads what is left of the file, so that damage anywhere in it is met.
    void readToEnd();

protected:
    int_type underflow() override;

private:
    [[noreturn]] void fail(const std::string& why) const;

    std::string path_;
    gzFile file_ = nullptr;
    bool compressed_ = false;
    std::uint64_t bound_ = 0; // for compressed data
    std::uint64_t read_ = 0;  // bytes handed on so far
    bool ended_ = false;
    std::vector<char> buffer_;
};

// The longest line kept: PDB lines are 80 columns. The rest of a longer
// line is skipped, not stored.
constexpr std::size_t kLongestLine = 1024;

// The lines of a text: each ended by a line feed, a carriage return or
// both ("\r\n"), as files of every origin end them; the last one may have
// no end. Reads the stream's buffer in blocks (what it reads past the last
// line asked for is gone from the stream). A read of the stream that throws
// anything but a Failure (a file's read error, say) is the Failure
// "Error: cannot read <name>: <what>".
class LineReader {
public:
    LineReader(std::istream& in, std::string name);
    // The next line, without its end and cut to kLongestLine; false when
    // the text has ended.
    bool next(std::string& line);

private:
    bool fill();

    std::streambuf* source_;
    std::string name_;
    std::vector<char> buffer_;
    static constexpr std::size_t kUnknown = std::size_t(-1);

    std::size_t at_ = 0;
    std::size_t end_ = 0;
    // Where the block's next line feed and carriage return are (end_ for
    // none), from the last search: kUnknown before the first.
    std::size_t lineFeed_ = kUnknown;
    std::size_t carriageReturn_ = kUnknown;
    bool skipLineFeed_ = false; // a carriage return ended the last line: a line feed right after it is part of that end
};

// The whole text of a file, decompressed when it is gzipped (a file that is
// not is read as it is). The failures of FileTextBuffer; a compressed file's
// text is measured before it is kept, so that a bomb is refused without
// taking its size in memory.
std::string readStructureText(const std::string& path);

// Turns each carriage return that no line feed follows into a line feed, in
// place ("\r\n" stays): the text's lines then end as the mmCIF grammar and
// the line counts expect.
void normalizeLineEnds(std::string& text);

// Whether the text holds a carriage return that no line feed follows.
bool hasLoneCarriageReturn(const std::string& text);

} // namespace sseval
