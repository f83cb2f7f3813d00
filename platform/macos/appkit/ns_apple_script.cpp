/*
 * Accepts one form of script source, extracts its command and runs it with administrator rights.
 * Creation does the parsing: fixed opening and closing words are checked and the string literal
 * between them is decoded, so an existing object holds a ready command line. Execution hands that
 * to the administrator shell and turns each outcome into either a text or an error number with an
 * optional message.
 */
#include "ns_apple_script.h"

#include "administrator_shell.h"

namespace {

constexpr std::string_view prefix = "do shell script ";
constexpr std::string_view suffix = " with administrator privileges";

// What the system says when a command fails without a word of its own.
constexpr std::string_view silentFailure = "The command exited with a non-zero status.";

std::string withoutFinalLineFeed(std::string text)
{
    // Only one line feed goes: "a\n\n" becomes "a\n".
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

} // namespace

std::optional<std::string> NSAppleScript::decodeStringLiteral(std::string_view literal)
{
    if (literal.size() < 2 || literal.front() != '"' || literal.back() != '"')
        return std::nullopt;
    std::string text;
    for (size_t i = 1; i + 1 < literal.size(); ++i) {
        char c = literal[i];
        // A bare quote would end the literal early, so the text is not one single literal; a zero
        // byte would cut the command short when passed as a C string.
        if (c == '"' || c == '\0')
            return std::nullopt;
        if (c != '\\') {
            text += c;
            continue;
        }
        // In the four characters "a\" the backslash is at index 2, and 2 + 2 reaches the size, so
        // the last quote is escaped and nothing closes the literal.
        if (i + 2 >= literal.size())
            return std::nullopt; // a backslash escaping the closing quote
        switch (literal[++i]) {
        case '\\':
            text += '\\';
            break;
        case '"':
            text += '"';
            break;
        case 'n':
            text += '\n';
            break;
        case 'r':
            text += '\r';
            break;
        case 't':
            text += '\t';
            break;
        default:
            return std::nullopt;
        }
    }
    return text;
}

std::unique_ptr<NSAppleScript> NSAppleScript::initWithSource(std::string_view source)
{
    // The size test matters because the two parts can share a space: "do shell script with
    // administrator privileges" passes both other tests with 45 characters where 46 are needed,
    // and the length computed below would wrap around.
    if (!source.starts_with(prefix) || !source.ends_with(suffix) || source.size() < prefix.size() + suffix.size())
        return nullptr;
    std::optional<std::string> command = decodeStringLiteral(
        source.substr(prefix.size(), source.size() - prefix.size() - suffix.size()));
    if (!command)
        return nullptr;
    return std::unique_ptr<NSAppleScript>(new NSAppleScript(std::move(*command)));
}

std::optional<NSAppleEventDescriptor> NSAppleScript::executeAndReturnError(
    std::optional<NSAppleScriptErrorInfo>* errorInfo) const
{
    administrator_shell::Outcome outcome = administrator_shell::run(shellCommand);
    NSAppleScriptErrorInfo error;
    switch (outcome.kind) {
    case administrator_shell::Outcome::Kind::finished:
        if (outcome.status == 0) {
            // Clears what an earlier failure may have left; errorInfo itself may be null.
            if (errorInfo)
                errorInfo->reset();
            return NSAppleEventDescriptor{withoutFinalLineFeed(std::move(outcome.output))};
        }
        error.number = outcome.status;
        error.message = withoutFinalLineFeed(std::move(outcome.error));
        if (error.message->empty())
            error.message = std::string(silentFailure);
        break;
    case administrator_shell::Outcome::Kind::dismissed:
        error.number = errAEUserCanceled;
        break;
    case administrator_shell::Outcome::Kind::refused:
        // A launch that failed leaves status at 0, so 1 stands in and a refusal never carries the
        // number of a success.
        error.number = outcome.status == 0 ? 1 : outcome.status;
        error.message = withoutFinalLineFeed(std::move(outcome.error));
        if (error.message->empty())
            error.message = "Administrator authorisation failed.";
        break;
    }
    if (errorInfo)
        *errorInfo = std::move(error);
    return std::nullopt;
}
