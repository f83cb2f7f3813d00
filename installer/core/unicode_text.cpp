/*
 * Checks, trims and decomposes UTF-8 text. Validation is strict and comes first: the decoder
 * behind trimming does no bounds or form checks, so its callers must pass valid text.
 * Decomposition does its own check and returns its input unchanged when it cannot normalize.
 */
#include "unicode_text.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

namespace unicode_text {
namespace {

// Decodes one code point at s[i] of valid UTF-8 and advances i.
char32_t next(std::string_view s, size_t& i)
{
    // The lead byte gives the length and its own low bits, each later byte adds six. For C3 A9 the
    // length is 2, C3 & 1F is 3, and (3 << 6) | 29 gives E9.
    auto b = static_cast<unsigned char>(s[i]);
    int length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = length == 1 ? b : b & (0x3F >> (length - 1));
    for (int k = 1; k < length; ++k)
        c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += length;
    return c;
}

bool isWhitespaceOrNewline(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
        (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

} // namespace

bool isValidUtf8(std::string_view s)
{
    size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<unsigned char>(s[i]);
        size_t length;
        char32_t minimum;
        if (b < 0x80) {
            ++i;
            continue;
        }
        // C0 and C1 could only begin overlong forms, 80 to BF are continuation bytes, and anything
        // above F4 would exceed 10FFFF.
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
            minimum = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            minimum = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            minimum = 0x10000;
        } else
            return false;
        // A sequence cut off by the end of the text is refused before its missing bytes are read.
        if (i + length > s.size())
            return false;
        char32_t c = b & (0x3F >> (length - 1));
        for (size_t k = 1; k < length; ++k) {
            auto t = static_cast<unsigned char>(s[i + k]);
            if ((t & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (t & 0x3F);
        }
        // The minimum rejects overlong forms: E0 80 80 decodes to 0, below 0x800. Surrogates are
        // not characters in UTF-8 either.
        if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

std::string trimmed(std::string_view s)
{
    size_t begin = 0;
    while (begin < s.size()) {
        size_t i = begin;
        if (!isWhitespaceOrNewline(next(s, i)))
            break;
        begin = i;
    }
    // Scan forward remembering where the last non-space code point ends.
    size_t end = begin;
    // For " a b " begin is 1; end becomes 2 after a, stays there over the inner space and becomes
    // 4 after b, giving "a b". Blank text leaves end at begin, so the result is empty.
    for (size_t i = begin; i < s.size();) {
        char32_t c = next(s, i);
        if (!isWhitespaceOrNewline(c))
            end = i;
    }
    return std::string(s.substr(begin, end - begin));
}

std::string canonical(std::string_view s)
{
    // Bytes that are not UTF-8 stay as they are: they can then never equal a
    // decomposed text, which always is valid UTF-8.
    if (!isValidUtf8(s))
        return std::string(s);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status))
        return std::string(s);
    icu::UnicodeString normal = nfd->normalize(icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), s.size())),
                                               status);
    if (U_FAILURE(status))
        return std::string(s);
    std::string out;
    normal.toUTF8String(out);
    return out;
}

} // namespace unicode_text
