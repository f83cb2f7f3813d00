/*
 * Represents a colour as four 8-bit channels, with conversion of each to the range 0 to 1. Alpha
 * is stored beside the other channels without scaling them, so a fully transparent colour can
 * still carry white. Everything is constexpr and usable in constant expressions.
 */
#pragma once

#include <cstdint>

namespace VSTGUI {

struct CColor {
    constexpr CColor(uint8_t red = 255, uint8_t green = 255, uint8_t blue = 255, uint8_t alpha = 255)
        : red(red), green(green), blue(blue), alpha(alpha)
    { }

    constexpr bool operator==(const CColor& c) const
    {
        return red == c.red && green == c.green && blue == c.blue && alpha == c.alpha;
    }
    constexpr bool operator!=(const CColor& c) const { return !(*this == c); }

    // The cast comes before the division, so a floating-point T keeps the fraction: 127 gives
    // about 0.498. An integer T would give 0 for every value below 255.
    template <typename T = double>
    constexpr T normRed() const
    {
        return static_cast<T>(red) / 255;
    }
    template <typename T = double>
    constexpr T normGreen() const
    {
        return static_cast<T>(green) / 255;
    }
    template <typename T = double>
    constexpr T normBlue() const
    {
        return static_cast<T>(blue) / 255;
    }
    template <typename T = double>
    constexpr T normAlpha() const
    {
        return static_cast<T>(alpha) / 255;
    }

    uint8_t red;
    uint8_t green;
    uint8_t blue;
    uint8_t alpha;
};

// With no arguments this gives opaque black, whereas CColor() gives opaque white.
constexpr CColor MakeCColor(uint8_t red = 0, uint8_t green = 0, uint8_t blue = 0, uint8_t alpha = 255)
{
    return CColor(red, green, blue, alpha);
}

// Equality compares all four channels, so CColor(0, 0, 0, 0) is just as invisible but not equal to
// this; test alpha to detect transparency.
constexpr CColor kTransparentCColor = CColor(255, 255, 255, 0);
constexpr CColor kBlackCColor = CColor(0, 0, 0, 255);
constexpr CColor kWhiteCColor = CColor(255, 255, 255, 255);
constexpr CColor kGreyCColor = CColor(127, 127, 127, 255);
constexpr CColor kRedCColor = CColor(255, 0, 0, 255);
constexpr CColor kGreenCColor = CColor(0, 255, 0, 255);
constexpr CColor kBlueCColor = CColor(0, 0, 255, 255);
constexpr CColor kYellowCColor = CColor(255, 255, 0, 255);
constexpr CColor kCyanCColor = CColor(0, 255, 255, 255);
constexpr CColor kMagentaCColor = CColor(255, 0, 255, 255);

} // namespace VSTGUI
