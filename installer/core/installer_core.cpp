/*
 * Stateless helpers on text and JSON that touch no files: quoting for the shell and for
 * AppleScript, comparing versions, and finding the update reply's data object. isNewer() goes
 * through numbers() and number(), which turn a malformed piece into 0 instead of failing.
 */
#include "installer_core.h"

#include <charconv>
#include <cstdint>

std::string InstallerCore::shellQuote(std::string_view text)
{
    std::string quoted = "'";
    for (char c : text) {
        // Nothing can be escaped inside single quotes, so the text closes them, adds a
        // double-quoted ' and reopens: a'b becomes 'a'"'"'b'.
        if (c == '\'')
            quoted += "'\"'\"'";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::string InstallerCore::appleScriptString(std::string_view text)
{
    // Backslashes first, so the ones added for quotes and line feeds stay single.
    std::string escaped;
    for (char c : text) {
        if (c == '\\')
            escaped += "\\\\";
        else
            escaped += c;
    }
    std::string quoted;
    for (char c : escaped) {
        if (c == '"')
            quoted += "\\\"";
        else
            quoted += c;
    }
    std::string result = "\"";
    for (char c : quoted) {
        if (c == '\n')
            result += "\\n";
        else
            result += c;
    }
    return result + "\"";
}

namespace {

// A piece that is not [+-]digits, or that overflows 64 bits, counts as 0.
int64_t number(std::string_view piece)
{
    std::string_view digits = piece;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return 0;
    // Parse with the sign attached so that the most negative value still fits.
    std::string text = (negative ? "-" : "") + std::string(digits);
    int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return 0;
    return value;
}

std::vector<int64_t> numbers(std::string_view text)
{
    std::vector<int64_t> out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('.', start);
        if (end == std::string_view::npos)
            end = text.size();
        // Empty pieces are skipped and not counted as 0, so "1..2" and "1.2" both give 1, 2.
        if (end > start)
            out.push_back(number(text.substr(start, end - start)));
        start = end + 1;
    }
    return out;
}

} // namespace

bool InstallerCore::isNewer(std::string_view a, std::string_view b)
{
    std::vector<int64_t> x = numbers(a), y = numbers(b);
    for (size_t i = 0; i < std::max(x.size(), y.size()); ++i) {
        // A missing group counts as 0, so 1.2 and 1.2.0 are equal, and groups compare as numbers:
        // 1.10 is newer than 1.9.
        int64_t p = i < x.size() ? x[i] : 0;
        int64_t q = i < y.size() ? y[i] : 0;
        if (p != q)
            return p > q;
    }
    return false;
}

const rapidjson::Value& InstallerCore::latestData(const rapidjson::Value& root)
{
    // root must be an object for FindMember, and the result refers into it, so root must outlive
    // its use.
    const auto data = root.FindMember("data");
    if (data != root.MemberEnd() && data->value.IsObject())
        return data->value;
    return root;
}
