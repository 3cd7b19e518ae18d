// The one way a run ends early. Code that meets input it cannot go on with
// throws a Failure carrying the message, the exit status and how the message
// is shown; the program that catches it shows it once (showFailure) and ends
// with the status. Nothing ends the process from inside the library, so a
// caller can run many evaluations in one process.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace sseval {

class Failure : public std::exception {
public:
    enum class Form {
        Line,   // the message as one line on the error stream
        Banner, // the message framed by a heading and a closing rule, on standard output
        Usage,  // the message as one line on the error stream (when there is one), then the usage
    };

    // "Error: cannot ...": one line on the error stream.
    static Failure line(std::string message, int status = 1);
    // The structure model's banner: an empty line, "==== in Class.method() ====",
    // the message, a rule of 79 '='.
    static Failure modelBanner(const std::string& className, const std::string& methodName, std::string message);
    // A banner with its own heading line and closing rule.
    static Failure banner(std::string heading, std::string message, std::string closing);
    // A command line that cannot be used: the message (none for a wrong
    // number of arguments), then the usage.
    static Failure usage(std::string message, int status);

    // The same failure, saying it is an input file that does not open: a
    // caller may tell that apart (the Python module raises
    // FileNotFoundError for it).
    Failure unopened(std::string path) &&
    {
        unopenedFile_ = std::move(path);
        return std::move(*this);
    }
    // The input file that did not open, "" for any other failure.
    const std::string& unopenedFile() const { return unopenedFile_; }

    const std::string& message() const { return message_; }
    int status() const { return status_; }
    Form form() const { return form_; }
    // For a banner: the text before the message and the rule after it.
    const std::string& heading() const { return heading_; }
    const std::string& closing() const { return closing_; }
    // The text as shown, line ends included: the message's line, or the
    // banner's lines (the usage is the program's to add).
    std::string shownText() const;
    const char* what() const noexcept override { return message_.c_str(); }

private:
    Failure(Form form, std::string message, int status) : form_(form), message_(std::move(message)), status_(status) {}

    Form form_;
    std::string message_;
    int status_;
    std::string heading_;
    std::string closing_;
    std::string unopenedFile_;
};

// The structure model's banner text for a report that does not end the run:
// what Failure::modelBanner shows, as one text.
std::string modelBannerText(const std::string& className, const std::string& methodName, const std::string& message);

} // namespace sseval
