#include "protein/TextInput.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <new>

#include "sseval/Failure.h"

namespace sseval {

namespace {

constexpr std::size_t kBlock = std::size_t(1) << 16;

} // namespace

std::uint64_t decompressionBound(std::uint64_t compressedSize)
{
    const std::uint64_t scaled = compressedSize > kMostDecompressionBound / kDecompressionRatio
                                     ? kMostDecompressionBound
                                     : compressedSize * kDecompressionRatio;
    return std::min(kMostDecompressionBound, std::max(kLeastDecompressionBound, scaled));
}

FileTextBuffer::FileTextBuffer(const std::string& path) : path_(path)
{
    errno = 0;
    file_ = gzopen(path.c_str(), "rb");
    if (file_ == nullptr)
        fail(errno != 0 ? std::strerror(errno) : "cannot be opened");
    gzbuffer(file_, 1u << 17);
    compressed_ = gzdirect(file_) == 0;
    if (compressed_) {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(path, error);
        bound_ = decompressionBound(error ? 0 : static_cast<std::uint64_t>(size));
    }
    buffer_.resize(kBlock);
}

FileTextBuffer::~FileTextBuffer()
{
    if (file_ != nullptr)
        gzclose_r(file_);
}

void FileTextBuffer::fail(const std::string& why) const
{
    throw Failure::line("Error: cannot read " + path_ + ": " + why);
}

FileTextBuffer::int_type FileTextBuffer::underflow()
{
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    if (ended_ || file_ == nullptr)
        return traits_type::eof();
    const int got = gzread(file_, buffer_.data(), static_cast<unsigned>(buffer_.size()));
    int code = Z_OK;
    const char* message = gzerror(file_, &code);
    // A gzip stream cut short hands on what it holds and then reports
    // Z_BUF_ERROR: the text would be silently incomplete.
    if (got < 0 || (got == 0 && code != Z_OK && code != Z_STREAM_END)) {
        std::string why = message && *message ? message : "damaged data";
        // zlib's message starts with the path; a failed read's is the
        // system's reason.
        if (why.compare(0, path_.size() + 2, path_ + ": ") == 0)
            why.erase(0, path_.size() + 2);
        fail(code == Z_ERRNO ? why : "cannot be decompressed: " + why);
    }
    if (got == 0) {
        ended_ = true;
        return traits_type::eof();
    }
    read_ += static_cast<std::uint64_t>(got);
    if (compressed_ && read_ > bound_)
        throw Failure::line("Error: " + path_ + " decompresses to more than " + std::to_string(bound_) + " bytes");
    setg(buffer_.data(), buffer_.data(), buffer_.data() + got);
    return traits_type::to_int_type(buffer_[0]);
}

void FileTextBuffer::readToEnd()
{
    if (file_ == nullptr)
        return;
    while (underflow() != traits_type::eof())
        setg(buffer_.data(), buffer_.data(), buffer_.data());
    const int closed = gzclose_r(file_);
    file_ = nullptr;
    if (closed != Z_OK)
        fail("cannot be read to its end");
}

LineReader::LineReader(std::istream& in, std::string name)
    : source_(in.rdbuf()), name_(std::move(name)), buffer_(kBlock)
{
}

bool LineReader::fill()
{
    if (source_ == nullptr)
        return false;
    std::streamsize got = 0;
    try {
        got = source_->sgetn(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    } catch (const Failure&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        throw Failure::line("Error: cannot read " + name_ + ": " + e.what());
    }
    at_ = 0;
    end_ = got > 0 ? static_cast<std::size_t>(got) : 0;
    lineFeed_ = carriageReturn_ = kUnknown;
    if (end_ == 0)
        source_ = nullptr;
    return end_ > 0;
}

bool LineReader::next(std::string& line)
{
    line.clear();
    bool any = false;
    for (;;) {
        if (at_ == end_ && !fill())
            return any;
        if (skipLineFeed_) {
            skipLineFeed_ = false;
            if (buffer_[at_] == '\n') {
                ++at_;
                continue;
            }
        }
        any = true;
        // The next line feed and carriage return of the block, each looked
        // for again only once the reading has passed it: a block of one kind
        // of line end is not searched through for the other at every line.
        const char* block = buffer_.data();
        const auto nextOf = [&](char c, std::size_t& found) {
            if (found < at_ || found == kUnknown) {
                const void* hit = std::memchr(block + at_, c, end_ - at_);
                found = hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - block) : end_;
            }
            return found;
        };
        const std::size_t lineEnd = std::min(nextOf('\n', lineFeed_), nextOf('\r', carriageReturn_));
        if (line.size() < kLongestLine)
            line.append(block + at_, std::min(lineEnd - at_, kLongestLine - line.size()));
        if (lineEnd == end_) {
            at_ = end_;
            continue;
        }
        skipLineFeed_ = block[lineEnd] == '\r';
        at_ = lineEnd + 1;
        return true;
    }
}

std::string readStructureText(const std::string& path)
{
    FileTextBuffer first(path);
    std::string text;
    // Reads into text from its size on, a block at a time, until the file
    // ends or text holds most bytes; false when bytes were left.
    const auto readInto = [&text](FileTextBuffer& buffer, std::uint64_t most) {
        constexpr std::size_t kPiece = std::size_t(1) << 20;
        for (;;) {
            const std::size_t had = text.size();
            if (had >= most)
                return buffer.sgetc() == std::char_traits<char>::eof();
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, most - had));
            if (text.capacity() < had + want)
                text.reserve(std::max(had + want, 2 * text.capacity()));
            text.resize(had + want);
            const std::streamsize got = buffer.sgetn(&text[had], static_cast<std::streamsize>(want));
            text.resize(had + static_cast<std::size_t>(std::max<std::streamsize>(got, 0)));
            if (got < static_cast<std::streamsize>(want))
                return true;
        }
    };
    if (!first.compressed()) {
        // A plain file's size is known: one allocation, one copy.
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(path, error);
        if (!error)
            text.reserve(static_cast<std::size_t>(size));
        readInto(first, std::numeric_limits<std::uint64_t>::max());
        first.readToEnd();
        return text;
    }
    // Most compressed structures hold less than the least bound: read at
    // once. A larger text is measured to its end (within its bound) before
    // it is kept, so that a bomb is refused without taking its size in
    // memory, then read again into a text of that size.
    if (readInto(first, kLeastDecompressionBound)) {
        first.readToEnd();
        return text;
    }
    std::uint64_t size = text.size();
    std::string().swap(text);
    std::vector<char> block(std::size_t(1) << 20);
    for (std::streamsize got; (got = first.sgetn(block.data(), static_cast<std::streamsize>(block.size()))) > 0;)
        size += static_cast<std::uint64_t>(got);
    first.readToEnd();
    text.reserve(static_cast<std::size_t>(size));
    FileTextBuffer second(path);
    readInto(second, size);
    second.readToEnd();
    return text;
}

bool hasLoneCarriageReturn(const std::string& text)
{
    for (std::size_t at = text.find('\r'); at != std::string::npos; at = text.find('\r', at + 1))
        if (at + 1 == text.size() || text[at + 1] != '\n')
            return true;
    return false;
}

void normalizeLineEnds(std::string& text)
{
    for (std::size_t at = text.find('\r'); at != std::string::npos; at = text.find('\r', at + 1))
        if (at + 1 == text.size() || text[at + 1] != '\n')
            text[at] = '\n';
}

} // namespace sseval
