// The console side of a run: the Sink that writes a run's messages to
// standard output and the error stream as they come, and the showing of a
// Failure where a program catches it.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "sseval/Failure.h"
#include "sseval/Sink.h"

namespace sseval {

// Progress to out, warnings to err; each message is flushed, so that it
// shows at once (messages are few: a stage starting, a warning, a banner).
class StreamSink : public Sink {
public:
    StreamSink(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}
    void progress(std::string_view text) override;
    void warning(std::string_view text) override;

private:
    std::ostream& out_;
    std::ostream& err_;
};

// Shows a failure as its form says: a line on err, or a banner on out. For a
// usage failure, usage follows on out.
void showFailure(const Failure& failure, std::ostream& out, std::ostream& err, const std::string& usage = "");

} // namespace sseval
