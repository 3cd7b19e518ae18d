#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>

#include "RunSupport.h"
#include "TestSupport.h"
#include "common/ConsoleBuffer.h"
#include "driver/CommandLine.h"

using namespace sseval;

using namespace testing_support;

namespace {

// Two console buffers tied both ways, as the executable ties standard output
// and the error stream, writing into one text as a terminal or a file shared
// by both streams would receive it. Counts the pieces written.
struct SharedConsole {
    std::string text;
    int writes = 0;
    ConsoleBuffer outBuffer;
    ConsoleBuffer errBuffer;
    std::ostream out;
    std::ostream err;

    explicit SharedConsole(std::size_t capacity = 1 << 16)
        : outBuffer(sink(), capacity), errBuffer(sink(), capacity), out(&outBuffer),
          err(&errBuffer)
    {
        outBuffer.tieTo(&errBuffer);
        errBuffer.tieTo(&outBuffer);
    }
    ConsoleBuffer::Sink sink()
    {
        return [this](const char* t, std::size_t n) {
            text.append(t, n);
            ++writes;
            return true;
        };
    }
    void flushBoth()
    {
        out.flush();
        err.flush();
    }
};

} // namespace

// Lines reach the shared text in the order they were written, whichever
// stream they went to, single characters included; a flushed line is
// delivered at once; unflushed lines wait and go out together.
TEST(ConsoleBuffer, TiedStreamsKeepTheirOrderAndWriteInPieces)
{
    SharedConsole console;
    console.out << "Stage one ..." << std::endl;
    EXPECT_EQ(console.text, "Stage one ...\n"); // a progress line shows when written
    EXPECT_EQ(console.writes, 1);

    for (int i = 0; i < 100; ++i)
        console.err << "account line " << i << '\n';
    EXPECT_EQ(console.writes, 1); // held
    console.out << '\n' << "no trace for " << 3 << '\n';
    console.err << 'x' << "\n";
    console.out << "Stage two ..." << std::endl;
    console.flushBoth();

    std::string expected = "Stage one ...\n";
    for (int i = 0; i < 100; ++i)
        expected += "account line " + std::to_string(i) + "\n";
    expected += "\nno trace for 3\nx\nStage two ...\n";
    EXPECT_EQ(console.text, expected);
    EXPECT_EQ(console.writes, 5); // one piece per change of stream

    // A full buffer is written out and filling goes on.
    SharedConsole small(8);
    small.err << "0123456789abcdefghij";
    small.out << "!";
    small.flushBoth();
    EXPECT_EQ(small.text, "0123456789abcdefghij!");
}

// A small comparison run whose two streams share one text through the tied
// buffers gives exactly the text that writing both streams straight into
// one stream gives (progress lines and the comparison account interleaved
// as written), in few pieces; the executable with both streams sent to one
// file gives it too.
TEST(ConsoleBuffer, RunInterleavesAsWritten)
{
    TempDir tmp;
    const std::vector<std::string> args = copyExample3mht(tmp);

    std::ostringstream both;
    ASSERT_EQ(runSseval(args, both, both), 0);
    const std::string expected = both.str();
    // Both streams take part, in turns.
    const std::size_t account = expected.find("Beginning matching.");
    const std::size_t noTrace = expected.find("There is no trace detected");
    const std::size_t moreAccount = expected.find("Comparing trace", noTrace);
    ASSERT_NE(account, std::string::npos);
    ASSERT_NE(noTrace, std::string::npos);
    EXPECT_LT(account, noTrace);
    EXPECT_NE(moreAccount, std::string::npos);

    SharedConsole console;
    ASSERT_EQ(runSseval(args, console.out, console.err), 0);
    console.flushBoth();
    EXPECT_EQ(console.text, expected);
    EXPECT_LT(console.writes, 100);

    const std::string command = std::string(SSEVAL_BINARY) + " " + args[1] + " " + args[2] + " "
                                + args[3] + " " + args[4] + " > " + tmp.path("all.txt") + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(readText(tmp.path("all.txt")), expected);
}
