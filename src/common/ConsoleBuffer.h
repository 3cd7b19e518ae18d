// Buffered console streams that keep their order: each stream collects its
// text in its own buffer and writes it out in large pieces, and the two are
// tied both ways - before one takes text, the other writes out what it
// holds - so that standard output and the error stream, sent to one terminal
// or file, interleave exactly as they were written.
#pragma once

#include <cstddef>
#include <functional>
#include <streambuf>
#include <vector>

namespace sseval {

class ConsoleBuffer : public std::streambuf {
public:
    // Where the text goes; returns false when it could not all be written.
    using Sink = std::function<bool(const char* text, std::size_t length)>;

    explicit ConsoleBuffer(Sink sink, std::size_t capacity = 1 << 16);
    ~ConsoleBuffer() override;
    ConsoleBuffer(const ConsoleBuffer&) = delete;
    ConsoleBuffer& operator=(const ConsoleBuffer&) = delete;

    // The buffer that writes out what it holds before this one takes text.
    void tieTo(ConsoleBuffer* other) { tied_ = other; }
    // Writes out what is held; false when the sink failed.
    bool writeOut();

    // A sink writing to an open file descriptor (1 for standard output, 2
    // for the error stream), through interrupted and partial writes.
    static Sink fileDescriptor(int fd);

protected:
    int_type overflow(int_type ch) override;
    std::streamsize xsputn(const char* text, std::streamsize length) override;
    int sync() override;

private:
    void takeTurn();
    bool append(const char* text, std::size_t length);

    // The text is held here, not in the stream buffer's put area: with no put
    // area every character reaches overflow or xsputn, which give the tied
    // buffer its turn first.
    Sink sink_;
    std::vector<char> buffer_;
    std::size_t held_ = 0;
    ConsoleBuffer* tied_ = nullptr;
};

// The executable's console: standard output and the error stream, each given
// a ConsoleBuffer and tied to the other, for as long as it lives. Lines end
// with '\n' where nothing waits for them and with std::endl (a flush) where a
// stage starts, so progress shows at once while the bulk is written in large
// pieces. Everything is written out before the process ends, a failed run included.
class TiedConsole {
public:
    TiedConsole();
    ~TiedConsole();
    TiedConsole(const TiedConsole&) = delete;
    TiedConsole& operator=(const TiedConsole&) = delete;

private:
    ConsoleBuffer out_;
    ConsoleBuffer err_;
    std::streambuf* previousOut_;
    std::streambuf* previousErr_;
};

} // namespace sseval
