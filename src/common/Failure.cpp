/*
 * Builds failures in three forms, line, banner and usage, and turns them into the text to show.
 * The factory functions only store their parts; shownText puts them together when asked, choosing
 * the layout by form.
 */
#include "sseval/Failure.h"

#include <utility>

namespace sseval {

namespace {

std::string modelHeading(const std::string& className, const std::string& methodName)
{
    // The leading line break leaves an empty line above the banner when the output is at the start
    // of a line.
    return "\n" + std::string(32, '=') + " in " + className + "." + methodName + "() " + std::string(20, '=');
}

} // namespace

Failure Failure::line(std::string message, int status)
{
    return Failure(Form::Line, std::move(message), status);
}

Failure Failure::modelBanner(const std::string& className, const std::string& methodName, std::string message)
{
    return banner(modelHeading(className, methodName), std::move(message), std::string(79, '='));
}

Failure Failure::banner(std::string heading, std::string message, std::string closing)
{
    // Banners take no status from the caller; theirs is 1.
    Failure failure(Form::Banner, std::move(message), 1);
    failure.heading_ = std::move(heading);
    failure.closing_ = std::move(closing);
    return failure;
}

Failure Failure::usage(std::string message, int status)
{
    return Failure(Form::Usage, std::move(message), status);
}

std::string Failure::shownText() const
{
    if (form_ == Form::Banner)
        return heading_ + "\n" + message_ + "\n" + closing_ + "\n";
    // An empty message gives no text at all, not a bare line end.
    return message_.empty() ? std::string() : message_ + "\n";
}

std::string modelBannerText(const std::string& className, const std::string& methodName, const std::string& message)
{
    // Goes through a temporary Failure, so the text matches what the failure itself would show.
    return Failure::modelBanner(className, methodName, message).shownText();
}

} // namespace sseval
