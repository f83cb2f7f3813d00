/*
 * Converts between UTF-8 bytes and code points, one sequence at a time, replacing what cannot be
 * converted with U+FFFD instead of failing.
 */
#pragma once

#include <string>
#include <string_view>

namespace VSTGUI::Utf8 {

// Malformed bytes decode to U+FFFD, so typed or stored text never breaks the field.
inline std::u32string decode(std::string_view s)
{
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        // Made unsigned because char may be signed, and the comparison with 0x80 would then go
        // wrong.
        unsigned char c = static_cast<unsigned char>(s[i]);
        int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
        // The sequence must fit in what is left of the text, so the loop below cannot read past
        // the end.
        bool ok = extra >= 0 && i + static_cast<size_t>(extra) < s.size();
        // The mask keeps the lead byte's payload. For C3 A9, 0xC3 & 0x1F is 3, and (3 << 6) | 0x29
        // is U+00E9.
        char32_t cp = ok ? (extra == 0 ? c : c & (0x3F >> extra)) : 0;
        for (int k = 1; ok && k <= extra; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            ok = (cc & 0xC0) == 0x80;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (!ok) {
            out.push_back(0xFFFD);
            // Only one byte is skipped, so decoding picks up again at the next valid start; a
            // cut-off E2 82 yields two U+FFFD.
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

inline std::string encode(std::u32string_view s)
{
    std::string out;
    for (char32_t cp : s) {
        // Surrogates and values past the last code point have no UTF-8 form.
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            cp = 0xFFFD;
        if (cp < 0x80)
            out.push_back(static_cast<char>(cp));
        else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            // For example, U+20AC becomes E2 82 AC.
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

} // namespace VSTGUI::Utf8
