#pragma once
// The look the table-driven editors share: palette, fixed geometry of the common
// elements, and what each plug-in fills in (titles, help text, knob labels, arcs).
#include "vstgui/vstgui.h"

#include <array>
#include <cmath>
#include <numbers>

namespace vl::shell {

namespace palette {
using VSTGUI::CColor;
inline constexpr CColor panel{22, 28, 35, 255};
inline constexpr CColor text{222, 229, 236, 255};
inline constexpr CColor grid{47, 58, 69, 255};
inline constexpr CColor muted{145, 160, 174, 255};
inline constexpr CColor green{111, 211, 179, 255};
inline constexpr CColor plotBack{9, 13, 18, 255};
inline constexpr CColor blue{84, 152, 248, 255};
inline constexpr CColor yellow{247, 182, 90, 255};
inline constexpr CColor purple{158, 130, 240, 255};
inline constexpr CColor valueBoxBack{29, 39, 49, 255};
inline constexpr CColor knobPanelFill{18, 24, 31, 255};
inline constexpr CColor inputBar{112, 147, 170, 255};
} // namespace palette

namespace layout {
using VSTGUI::CRect;
inline constexpr CRect view{0, 0, 1000, 650};
inline constexpr CRect bypassButton{876, 24, 976, 62};
inline constexpr CRect levelReadout{811, 428, 982, 448};
inline constexpr CRect knobPanel{24, 490, 976, 636};

// Meter column: 0 dB at the troughs' top, -80 dB at their bottom.
inline constexpr CRect meterTitle{823, 83, 976, 104};
inline constexpr CRect meterInLabel{844, 108, 880, 128};
inline constexpr CRect meterOutLabel{893, 108, 936, 128};
inline constexpr CRect inputTrough{852, 135, 873, 420};
inline constexpr CRect outputTrough{904, 135, 925, 420};
inline constexpr double meterTop = 135;
inline constexpr double meterBottom = 420;
inline constexpr double meterRangeDb = 80;

// Knob j sits at (knobX + knobSpacing j, knobY).
inline constexpr double knobX = 110;
inline constexpr double knobY = 536;
inline constexpr double knobSpacing = 155;
inline constexpr double knobRadius = 30;
inline constexpr double pointerRadius = 22;

inline constexpr CRect shifted(const CRect& r, int j)
{
    return CRect(r.left + knobSpacing * j, r.top, r.right + knobSpacing * j, r.bottom);
}
inline constexpr CRect knobLabel(int j) { return shifted(CRect(42, 609, 179, 628), j); }
inline constexpr CRect valueBox(int j) { return shifted(CRect(53, 577, 167, 606), j); }
// Where a press grabs knob j.
inline constexpr CRect knobHit(int j) { return shifted(CRect(70, 501, 150, 572), j); }
} // namespace layout

// What each editor puts into the common elements.
struct EditorLook {
    const char* title;
    VSTGUI::CRect titleRect;
    const char* subtitle;
    VSTGUI::CRect subtitleRect;
    const char* help;
    VSTGUI::CRect helpRect;
    std::array<const char*, 6> knobLabels;
    std::array<VSTGUI::CColor, 6> arcColours;
};

// Whether anything drawn inside area (the context's current coordinates) can show
// in the context's clip; a drawing step that builds much before drawing asks first.
inline bool inClip(VSTGUI::CDrawContext* context, const VSTGUI::CRect& area)
{
    VSTGUI::CRect clip;
    context->getClipRect(clip);
    return clip.rectOverlap(area);
}

// Where a shape drawn in area (its points, before any stroke of lineWidth) can touch
// pixels: what a view says it draws in, and what the drawing context culls by. A line
// has an area of no width or height.
inline VSTGUI::CRect reach(VSTGUI::CRect area, double lineWidth = 0)
{
    const double margin = VSTGUI::CDrawContext::reachOf(lineWidth);
    return area.extend(margin, margin);
}

inline void drawText(VSTGUI::CDrawContext* context, const char* text, const VSTGUI::CRect& rect, VSTGUI::CFontRef font,
                     const VSTGUI::CColor& colour, VSTGUI::CHoriTxtAlign align = VSTGUI::kCenterText)
{
    context->setFont(font);
    context->setFontColor(colour);
    context->drawString(text, rect, align);
}

// A filled rectangle with a centred caption.
inline void drawButton(VSTGUI::CDrawContext* context, const VSTGUI::CRect& rect, const VSTGUI::CColor& fill,
                       const char* caption, const VSTGUI::CColor& captionColour)
{
    context->setFillColor(fill);
    context->drawRect(rect, VSTGUI::kDrawFilled);
    drawText(context, caption, rect, VSTGUI::kNormalFont, captionColour);
}

// A plot handle: a disk of radius 12 with its letter.
inline void drawHandle(VSTGUI::CDrawContext* context, const VSTGUI::CPoint& centre, const VSTGUI::CColor& colour,
                       const char* letter)
{
    constexpr double radius = 12;
    const VSTGUI::CRect disk(centre.x - radius, centre.y - radius, centre.x + radius, centre.y + radius);
    context->setFillColor(colour);
    context->drawEllipse(disk, VSTGUI::kDrawFilled);
    drawText(context, letter, disk, VSTGUI::kNormalFontSmall, palette::plotBack);
}

// A knob: a grey ring, the value's arc in the given colour from the lower left
// clockwise over the top (270 degrees for the whole range), and a pointer.
inline void drawKnob(VSTGUI::CDrawContext* context, const VSTGUI::CPoint& centre, double v,
                     const VSTGUI::CColor& colour)
{
    using VSTGUI::CPoint;
    const double r = layout::knobRadius;
    if (!inClip(context, reach(VSTGUI::CRect(centre.x - r, centre.y - r, centre.x + r, centre.y + r), 5)))
        return;
    auto at = [&centre](double radius, double degrees) {
        const double a = degrees * std::numbers::pi / 180.0;
        return CPoint(centre.x + radius * std::cos(a), centre.y + radius * std::sin(a));
    };

    context->setFrameColor(palette::grid);
    context->setLineWidth(5);
    context->drawEllipse(VSTGUI::CRect(centre.x - r, centre.y - r, centre.x + r, centre.y + r), VSTGUI::kDrawStroked);

    // Screen angles, y pointing down: 135 degrees is the lower left.
    auto arc = VSTGUI::owned(context->createGraphicsPath());
    arc->beginSubpath(at(r, 135));
    for (int k = 1; k <= 60; ++k)
        arc->addLine(at(r, 135 + 270 * v * k / 60));
    context->setFrameColor(colour);
    context->drawGraphicsPath(arc, VSTGUI::CDrawContext::kPathStroked);

    context->setFrameColor(palette::text);
    context->setLineWidth(2.5);
    context->drawLine(centre, at(layout::pointerRadius, 135 + 270 * v));
}

// The top of a meter bar for a level in dB: full at 0 dB, empty at -80 dB.
inline double meterBarTop(double levelDb)
{
    const double f = (levelDb + layout::meterRangeDb) / layout::meterRangeDb;
    if (f > 1)
        return layout::meterTop;
    if (f < 0)
        return layout::meterBottom;
    return layout::meterBottom - (layout::meterBottom - layout::meterTop) * f;
}

} // namespace vl::shell
