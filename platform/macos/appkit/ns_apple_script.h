#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The result of a script: the text it produced, when it produced one.
struct NSAppleEventDescriptor {
    std::optional<std::string> stringValue;
};

// What a failed execution reports. A dismissed administrator prompt carries
// no message, only the user-cancelled number.
struct NSAppleScriptErrorInfo {
    std::optional<std::string> message; // NSAppleScriptErrorMessage
    int number = 0; // NSAppleScriptErrorNumber
};

inline constexpr int errAEUserCanceled = -128;

// The one kind of AppleScript this machine runs:
//   do shell script "<command>" with administrator privileges
// The string literal is decoded and the command run by /bin/sh with
// administrator rights. Any other source is refused when it is created, so no
// other script can ever run.
class NSAppleScript
{
public:
    // Null when the source is not of that exact form.
    static std::unique_ptr<NSAppleScript> initWithSource(std::string_view source);

    // Runs the command and waits for it (and for the prompt, when one is
    // shown). Success gives the command's standard output without its final
    // line feed. Failure gives nothing and fills errorInfo: a non-zero exit
    // carries the command's standard error as the message.
    std::optional<NSAppleEventDescriptor> executeAndReturnError(std::optional<NSAppleScriptErrorInfo>* errorInfo) const;

    // The decoded command line.
    const std::string& command() const { return shellCommand; }

    // The text of an AppleScript string literal (quotes included), or nothing
    // when it is not exactly one well-formed literal.
    static std::optional<std::string> decodeStringLiteral(std::string_view literal);

private:
    explicit NSAppleScript(std::string command) : shellCommand(std::move(command)) { }
    std::string shellCommand;
};
