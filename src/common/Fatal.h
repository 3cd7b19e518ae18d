// The one way a run ends early. Library code that meets input it cannot go on
// with prints its message on the stream it was given, then calls fatal(),
// which throws RunFailure; runSseval catches it, flushes both console
// streams and returns its status. Nothing ends the process from inside the
// library, so a caller can run many comparisons in one process.
#pragma once

#include <exception>

class RunFailure : public std::exception {
public:
    explicit RunFailure(int status) : status_(status) {}
    // The exit status the run ends with.
    int status() const { return status_; }
    const char* what() const noexcept override { return "the run cannot go on"; }

private:
    int status_;
};

// Throws RunFailure(status).
[[noreturn]] void fatal(int status = 1);
