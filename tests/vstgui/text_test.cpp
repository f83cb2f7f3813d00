/*
 * Checks the sizes of the standard fonts, measured string widths and the place of drawn glyphs
 * against Arial's metrics. The drawing tests put a view into an offscreen frame, open it and
 * render it. What they compare is either a value the paint function stored through a captured
 * reference, which is set only once the frame has rendered, or the pixels read back from the
 * window. Text positions are judged by the bounds of the ink, with tolerances for side bearings
 * and antialiasing.
 */
#include "test_views.h"

#include <gtest/gtest.h>

using namespace VSTGUI;
using namespace vstgui_test;

namespace {

// Arial's advance width of "H" is 1479 units of its 2048-unit em; Liberation Sans,
// which fontconfig substitutes for Arial, shares Arial's advance widths.
constexpr double arialAdvanceH = 1479. / 2048.;

} // namespace

// The width and height tests below multiply by the sizes 18, 12 and 11 from this table, so a
// change here has to be carried over to them.
TEST(Text, StandardFontsHaveVstguiSizes)
{
    struct Row {
        CFontRef font;
        double size;
    };
    for (auto [font, size] :
         {Row{kSystemFont, 12}, Row{kNormalFontVeryBig, 18}, Row{kNormalFontBig, 14}, Row{kNormalFont, 12},
          Row{kNormalFontSmall, 11}, Row{kNormalFontSmaller, 10}, Row{kNormalFontVerySmall, 9}}) {
        EXPECT_EQ(font->getSize(), size);
        EXPECT_STREQ(font->getName().data(), "Arial");
    }
}

TEST(Text, StringWidthUsesArialMetrics)
{
    OffscreenFrame f(CRect(0, 0, 10, 10));
    double widths[3] = {};
    CFontRef fonts[3] = {kNormalFontVeryBig, kNormalFont, kNormalFontSmall};
    f.frame->addView(new PaintView(CRect(0, 0, 10, 10), [&](CDrawContext* c, const CRect&) {
        for (int i = 0; i < 3; ++i) {
            c->setFont(fonts[i]);
            widths[i] = c->getStringWidth("HHHH");
        }
    }));
    f.open().render();
    // Four capitals come to about 52.0, 34.7 and 31.8 pixels. The tolerance is tight enough to
    // catch advances rounded to whole pixels: at size 12 each is 8.67, and rounding to 9 would
    // give 36.
    EXPECT_NEAR(widths[0], 4 * 18 * arialAdvanceH, 0.1);
    EXPECT_NEAR(widths[1], 4 * 12 * arialAdvanceH, 0.1);
    EXPECT_NEAR(widths[2], 4 * 11 * arialAdvanceH, 0.1);
}

TEST(Text, AlignedLeftCentredAndRightInsideItsRectangle)
{
    OffscreenFrame f(CRect(0, 0, 200, 120));
    // The rows share the span 10 to 190, whose centre is x 100, and do not overlap, so each one's
    // ink can be looked up by its own rectangle.
    const CRect rects[3] = {CRect(10, 10, 190, 40), CRect(10, 45, 190, 75), CRect(10, 80, 190, 110)};
    const CHoriTxtAlign aligns[3] = {kLeftText, kCenterText, kRightText};
    f.frame->addView(new PaintView(CRect(0, 0, 200, 120), [&](CDrawContext* c, const CRect&) {
        c->setDrawMode(kAntiAliasing);
        c->setFont(kNormalFont);
        c->setFontColor(kWhiteCColor);
        for (int i = 0; i < 3; ++i)
            c->drawString("HHHH", rects[i], aligns[i]);
    }));
    auto& w = f.open();
    w.render();
    w.writePNG(artefactPath("text-alignment.png"));

    // About 34.7 pixels, so the left-aligned ink should end near 44.7 and the right-aligned ink
    // begin near 155.3.
    double width = 4 * 12 * arialAdvanceH;
    CRect left = inkBounds(w, rects[0]);
    CRect centre = inkBounds(w, rects[1]);
    CRect right = inkBounds(w, rects[2]);
    ASSERT_FALSE(left.isEmpty());
    ASSERT_FALSE(centre.isEmpty());
    ASSERT_FALSE(right.isEmpty());
    // The glyph's side bearings leave at most two pixels between the pen and the ink.
    EXPECT_GE(left.left, 10);
    EXPECT_LE(left.left, 12);
    EXPECT_NEAR(left.right, 10 + width, 2.5);
    EXPECT_NEAR((centre.left + centre.right) / 2., 100., 1.5);
    EXPECT_LE(right.right, 190);
    EXPECT_GE(right.right, 188);
    EXPECT_NEAR(right.left, 190 - width, 2.5);
    // Capitals sit centred vertically in the rectangle.
    for (int i = 0; i < 3; ++i) {
        CRect ink = inkBounds(w, rects[i], 100);
        // The centres of the rows are at y 25, 60 and 95.
        EXPECT_NEAR((ink.top + ink.bottom) / 2., rects[i].getCenter().y, 1.) << "row " << i;
    }
}

TEST(Text, CapitalHeightFollowsTheFontSize)
{
    OffscreenFrame f(CRect(0, 0, 300, 60));
    const CFontRef fonts[3] = {kNormalFontVeryBig, kNormalFont, kNormalFontSmall};
    f.frame->addView(new PaintView(CRect(0, 0, 300, 60), [&](CDrawContext* c, const CRect&) {
        c->setDrawMode(kAntiAliasing);
        c->setFontColor(kWhiteCColor);
        for (int i = 0; i < 3; ++i) {
            c->setFont(fonts[i]);
            // Each letter has a column 100 pixels wide to itself, and the search below takes one
            // column at a time.
            c->drawString("H", CRect(10 + 100 * i, 10, 90 + 100 * i, 50), kCenterText);
        }
    }));
    auto& w = f.open();
    w.render();
    double heights[3];
    for (int i = 0; i < 3; ++i)
        heights[i] = inkBounds(w, CRect(100 * i, 0, 100 * i + 100, 60), 100).getHeight();
    // An Arial capital is about 0.7 of the font size tall.
    EXPECT_NEAR(heights[0], 18 * 0.7, 1.5);
    // The expected heights are 12.6, 8.4 and 7.7. The last two are closer than the tolerance, so
    // only the first two are compared with each other.
    EXPECT_NEAR(heights[1], 12 * 0.7, 1.5);
    EXPECT_NEAR(heights[2], 11 * 0.7, 1.5);
    EXPECT_GT(heights[0], heights[1]);
}

TEST(Text, SetFontWithSizeOverridesOnlyForTheContext)
{
    OffscreenFrame f(CRect(0, 0, 10, 10));
    double width = 0;
    f.frame->addView(new PaintView(CRect(0, 0, 10, 10), [&](CDrawContext* c, const CRect&) {
        // The size given here overrides the font's own 12, so one H should measure about 17.3
        // pixels.
        c->setFont(kNormalFont, 24);
        width = c->getStringWidth("H");
        EXPECT_EQ(c->getFont()->getSize(), 24);
    }));
    f.open().render();
    EXPECT_NEAR(width, 24 * arialAdvanceH, 0.1);
    // The standard font object is shared by whoever draws with it; resizing it in place would
    // change their texts too.
    EXPECT_EQ(kNormalFont->getSize(), 12);
}

TEST(Text, ParamDisplayDrawsBackFrameAndText)
{
    OffscreenFrame f(CRect(0, 0, 200, 60));
    auto* label = new CTextLabel(CRect(20, 10, 134, 39), "12.5");
    label->setFont(kNormalFont);
    label->setFontColor(MakeCColor(222, 229, 236));
    label->setBackColor(MakeCColor(29, 39, 49));
    label->setFrameColor(MakeCColor(47, 58, 69));
    f.frame->addView(label);
    // Red would stand out at the left edge, x 140, if a frame were drawn in spite of the style.
    auto* bare = new CTextLabel(CRect(140, 10, 190, 39), "x", nullptr, CParamDisplay::kNoFrame);
    bare->setBackColor(MakeCColor(29, 39, 49));
    bare->setFrameColor(kRedCColor);
    f.frame->addView(bare);
    auto& w = f.open();
    w.render();
    EXPECT_EQ(w.getPixel(20, 20), MakeCColor(47, 58, 69));
    // Right and bottom edges are exclusive: the label ends at 134, 39, so this is its last pixel.
    EXPECT_EQ(w.getPixel(133, 38), MakeCColor(47, 58, 69));
    // Inside the frame but away from the centred text, so only the background can show here.
    EXPECT_EQ(w.getPixel(25, 14), MakeCColor(29, 39, 49));
    EXPECT_EQ(w.getPixel(140, 20), MakeCColor(29, 39, 49));
    // One pixel in from each edge, which leaves the frame line out of the ink.
    CRect ink = inkBounds(w, CRect(21, 11, 133, 38), 150);
    ASSERT_FALSE(ink.isEmpty());
    // The label spans 20 to 134, so its centre is x 77.
    EXPECT_NEAR((ink.left + ink.right) / 2., 77., 1.5);
}
