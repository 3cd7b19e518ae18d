/*
 * Text sent to a stream arrives through overflow or xsputn, and both pass it to append. That first
 * lets the tied buffer write out what it holds, then copies the text into its own storage, calling
 * the sink when this is full. A flush reaches the sink through sync. TiedConsole puts two such
 * buffers under std::cout and std::cerr and gives the old ones back at its end.
 */
#include "common/ConsoleBuffer.h"

#include <algorithm>
#include <cerrno>
#include <iostream>

#include <unistd.h>

namespace sseval {

// A capacity of 0 becomes 1, as append could never make progress with no room at all.
ConsoleBuffer::ConsoleBuffer(Sink sink, std::size_t capacity)
    : sink_(std::move(sink)), buffer_(capacity > 0 ? capacity : 1)
{
}

ConsoleBuffer::~ConsoleBuffer()
{
    writeOut();
}

bool ConsoleBuffer::writeOut()
{
    // The count is cleared before the sink runs, so text the sink fails on is dropped, not sent
    // again.
    const std::size_t held = held_;
    held_ = 0;
    return held == 0 || sink_(buffer_.data(), held);
}

void ConsoleBuffer::takeTurn()
{
    // Calls writeOut, which takes no turn itself, so two buffers tied to each other do not
    // recurse.
    if (tied_ != nullptr && tied_->held_ != 0)
        tied_->writeOut();
}

bool ConsoleBuffer::append(const char* text, std::size_t length)
{
    takeTurn();
    while (length > 0) {
        // A full buffer is written only once more text comes: with capacity 4, "abcdef" sends
        // "abcd" and keeps "ef".
        if (held_ == buffer_.size() && !writeOut())
            return false;
        const std::size_t piece = std::min(buffer_.size() - held_, length);
        traits_type::copy(buffer_.data() + held_, text, piece);
        held_ += piece;
        text += piece;
        length -= piece;
    }
    return true;
}

ConsoleBuffer::int_type ConsoleBuffer::overflow(int_type ch)
{
    if (traits_type::eq_int_type(ch, traits_type::eof()))
        return traits_type::not_eof(ch);
    const char c = traits_type::to_char_type(ch);
    return append(&c, 1) ? ch : traits_type::eof();
}

std::streamsize ConsoleBuffer::xsputn(const char* text, std::streamsize length)
{
    if (length <= 0)
        return 0;
    return append(text, static_cast<std::size_t>(length)) ? length : 0;
}

int ConsoleBuffer::sync()
{
    return writeOut() ? 0 : -1;
}

ConsoleBuffer::Sink ConsoleBuffer::fileDescriptor(int fd)
{
    return [fd](const char* text, std::size_t length) {
        while (length > 0) {
            const ssize_t written = ::write(fd, text, length);
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            text += written;
            length -= static_cast<std::size_t>(written);
        }
        return true;
    };
}

TiedConsole::TiedConsole()
    : out_(ConsoleBuffer::fileDescriptor(1)), err_(ConsoleBuffer::fileDescriptor(2))
{
    out_.tieTo(&err_);
    err_.tieTo(&out_);
    // Text still held by the old buffers must go out before anything written through the new ones.
    std::cout.flush();
    std::cerr.flush();
    previousOut_ = std::cout.rdbuf(&out_);
    previousErr_ = std::cerr.rdbuf(&err_);
    // The buffer decides when the error stream is written, not every <<.
    std::cerr.unsetf(std::ios::unitbuf);
}

TiedConsole::~TiedConsole()
{
    // Flush while the streams still point at out_ and err_, then detach them, since both members
    // are destroyed right after this body.
    std::cout.flush();
    std::cerr.flush();
    std::cout.rdbuf(previousOut_);
    std::cerr.rdbuf(previousErr_);
    std::cerr.setf(std::ios::unitbuf);
}

} // namespace sseval
