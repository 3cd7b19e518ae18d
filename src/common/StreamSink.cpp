/*
 * Sends each message to its stream and flushes it at once, adding no line end.
 */
#include "common/StreamSink.h"

namespace sseval {

void StreamSink::progress(std::string_view text)
{
    // Written by length, since a string_view need not end in a null.
    out_.write(text.data(), static_cast<std::streamsize>(text.size()));
    out_.flush();
}

void StreamSink::warning(std::string_view text)
{
    err_.write(text.data(), static_cast<std::streamsize>(text.size()));
    err_.flush();
}

void showFailure(const Failure& failure, std::ostream& out, std::ostream& err, const std::string& usage)
{
    const std::string text = failure.shownText();
    switch (failure.form()) {
    case Failure::Form::Line:
        err << text << std::flush;
        break;
    case Failure::Form::Banner:
        out << text << std::flush;
        break;
    case Failure::Form::Usage:
        // Flushed before the usage, so the message comes first where both streams share a
        // terminal.
        err << text << std::flush;
        out << usage << std::flush;
        break;
    }
}

} // namespace sseval
