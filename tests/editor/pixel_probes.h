#pragma once
// Checks of rendered editors at single pixels whose colour follows from the layout,
// and the palette they are checked against.
#include "vstgui/vstgui.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

namespace editor_test {

namespace colours {
using VSTGUI::CColor;
inline constexpr CColor panel(22, 28, 35);
inline constexpr CColor text(222, 229, 236);
inline constexpr CColor grid(47, 58, 69);
inline constexpr CColor muted(145, 160, 174);
inline constexpr CColor green(111, 211, 179);
inline constexpr CColor plotBack(9, 13, 18);
inline constexpr CColor blue(84, 152, 248);
inline constexpr CColor yellow(247, 182, 90);
inline constexpr CColor purple(158, 130, 240);
inline constexpr CColor valueBoxBack(29, 39, 49);
inline constexpr CColor knobPanelFill(18, 24, 31);
inline constexpr CColor inputBar(112, 147, 170);
} // namespace colours

struct Probe {
    double x, y;
    VSTGUI::CColor colour;
    const char* what;
};

template <class Editor>
void expectPixels(const Editor& e, const std::vector<Probe>& probes)
{
    for (const Probe& p : probes) {
        const VSTGUI::CColor c = e.pixel(p.x, p.y);
        EXPECT_EQ(c, p.colour) << p.what << " at (" << p.x << ", " << p.y << "): got " << int(c.red) << ", "
                               << int(c.green) << ", " << int(c.blue) << ", " << int(c.alpha);
    }
}

// A point on knob j's ring (radius 30 around (110 + 155 j, 536)) at an angle in
// degrees, clockwise on screen from the right.
inline Probe onRing(int j, double degrees, VSTGUI::CColor colour, const char* what)
{
    const double a = degrees * std::numbers::pi / 180;
    return {110 + 155.0 * j + 30 * std::cos(a), 536 + 30 * std::sin(a), colour, what};
}

// Knob j at normalized v: the arc covers 135 to 135 + 270 v degrees.
inline std::vector<Probe> knob(int j, double v, VSTGUI::CColor arc)
{
    std::vector<Probe> probes;
    if (v > 0.02)
        probes.push_back(onRing(j, 135 + 135 * v, arc, "middle of the knob's arc"));
    if (v < 0.95)
        probes.push_back(onRing(j, (135 + 270 * v + 405) / 2, colours::grid, "ring beyond the arc"));
    return probes;
}

inline double colourDistance(const VSTGUI::CColor& a, const VSTGUI::CColor& b)
{
    return std::abs(a.red - b.red) + std::abs(a.green - b.green) + std::abs(a.blue - b.blue);
}

// The pointer: at radius 11 the anti-aliased line lies nearer the text colour than the knob panel.
template <class Editor>
void expectPointer(const Editor& e, int j, double v)
{
    const double a = (135 + 270 * v) * std::numbers::pi / 180;
    const VSTGUI::CColor c = e.pixel(110 + 155.0 * j + 11 * std::cos(a), 536 + 11 * std::sin(a));
    EXPECT_LT(colourDistance(c, colours::text), colourDistance(c, colours::knobPanelFill)) << "pointer of knob " << j;
}

// The six knobs at their values, the arc of knob 1 purple and the others blue.
template <class Editor>
void expectKnobs(const Editor& e, const std::vector<double>& values)
{
    std::vector<Probe> probes;
    for (int j = 0; j < 6; ++j) {
        for (const Probe& p : knob(j, values[j], j == 1 ? colours::purple : colours::blue))
            probes.push_back(p);
        expectPointer(e, j, values[j]);
    }
    expectPixels(e, probes);
}

} // namespace editor_test
