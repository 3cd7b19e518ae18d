// Where a run's messages go while it runs. A run computes values and prints
// nothing; what a user must see at the moment it happens - a stage starting,
// a warning, the structure model's banners - is handed to a Sink, in order.
// The command line's sink writes to standard output and the error stream; a
// caller that wants none of it passes a SilentSink.
#pragma once

#include <string>
#include <string_view>

namespace sseval {

class Sink {
public:
    virtual ~Sink() = default;
    // Text for standard output (progress), line ends included.
    virtual void progress(std::string_view text) = 0;
    // Text for the error stream (warnings and notes), line ends included.
    virtual void warning(std::string_view text) = 0;
};

// Drops every message.
class SilentSink : public Sink {
public:
    void progress(std::string_view) override {}
    void warning(std::string_view) override {}
};

// Keeps every message: the progress text and the warning text, each in the
// order it came.
class RecordingSink : public Sink {
public:
    std::string progressText;
    std::string warningText;
    void progress(std::string_view text) override { progressText.append(text); }
    void warning(std::string_view text) override { warningText.append(text); }
};

} // namespace sseval
