// Shapes painted from kept coverage must give exactly the pixels cairo draws, and a
// shape redrawn under a clip exactly the pixels the whole shape gives there.
#include "shapecoverage.h"
#include "test_views.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

using namespace VSTGUI;
using namespace vstgui_test;

namespace {

// The first differing pixel inside (or, with inside false, outside) area, or an empty text.
std::string difference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int width,
                       const CRect& area = CRect(0, 0, 1e9, 1e9), bool inside = true)
{
    if (a.size() != b.size())
        return "sizes differ";
    for (size_t i = 0; i < a.size(); ++i) {
        const CPoint p(double(i % static_cast<size_t>(width)), double(i / static_cast<size_t>(width)));
        if (area.pointInside(p) == inside && a[i] != b[i])
            return "first difference at x " + std::to_string(int(p.x)) + ", y " + std::to_string(int(p.y));
    }
    return {};
}

// Shapes of every kind the editors draw, and some they do not, over a background of
// many colours: lines at pixel centres and between them, thin and thick, opaque and
// translucent (and under a global alpha), a 729-point curve, a knob's arc of 61
// points, ellipses stroked, filled and both, a dashed line, round joins and caps, an
// even-odd polygon, curves and a rounded rectangle, scaled and rotated shapes, and a
// shape reaching past the image's edge. phase moves every slanted shape.
void paint(CDrawContext* c, double phase)
{
    c->setDrawMode(kAntiAliasing);
    const CColor backgrounds[] = {{22, 28, 35, 255}, {9, 13, 18, 255}, {247, 182, 90, 255}, {84, 152, 248, 255}};
    for (int i = 0; i < 24; ++i) {
        c->setFillColor(backgrounds[i % 4]);
        c->drawRect(CRect(17.0 * i, 11.0 * (i % 7), 17.0 * i + 90, 11.0 * (i % 7) + 200), kDrawFilled);
    }
    const CColor colours[] = {{84, 152, 248, 255}, {111, 211, 179, 80}, {247, 182, 90, 16}, {222, 229, 236, 140}};
    const double widths[] = {1, 2.5, 5, 1.5};
    for (int i = 0; i < 4; ++i) {
        c->setFrameColor(colours[i]);
        c->setLineWidth(widths[i]);
        c->drawLine(CPoint(10 + 30 * i, 20), CPoint(300 - 20 * i + phase, 230 + 10 * i));
        c->drawLine(CPoint(20.5 + 40 * i, 10), CPoint(20.5 + 40 * i, 240));
        c->drawLine(CPoint(5, 60.3 + 33 * i), CPoint(410, 60.3 + 33 * i));
    }

    auto curve = owned(c->createGraphicsPath());
    for (int j = 0; j < 729; ++j) {
        const CPoint p(20 + 380.0 * j / 728, 150 - 90 * std::tanh((j - 400 + 10 * phase) / 120.0));
        if (j == 0)
            curve->beginSubpath(p);
        else
            curve->addLine(p);
    }
    c->setFrameColor(colours[0]);
    c->setLineWidth(2.5);
    c->drawGraphicsPath(curve, CDrawContext::kPathStroked);

    auto arc = owned(c->createGraphicsPath());
    const CPoint centre(330, 190);
    for (int k = 0; k <= 60; ++k) {
        const double a = (135 + 270 * (0.3 + 0.05 * phase) * k / 60) * std::numbers::pi / 180;
        const CPoint p(centre.x + 30 * std::cos(a), centre.y + 30 * std::sin(a));
        if (k == 0)
            arc->beginSubpath(p);
        else
            arc->addLine(p);
    }
    c->setLineWidth(5);
    c->setFrameColor(colours[0]);
    c->drawEllipse(CRect(300, 160, 360, 220), kDrawStroked);
    c->setFrameColor(CColor(247, 182, 90, 255));
    c->drawGraphicsPath(arc, CDrawContext::kPathStroked);

    c->setFillColor(colours[1]);
    c->setFrameColor(colours[3]);
    c->setLineWidth(2);
    c->drawEllipse(CRect(40.2 + phase, 170.7, 64.9 + phase, 195.3), kDrawFilledAndStroked);
    c->drawEllipse(CRect(70 + phase, 170, 94 + phase, 194), kDrawFilled);
    c->drawRect(CRect(100.5, 170.5, 160.2 + phase, 200.8), kDrawFilledAndStroked);

    c->setLineStyle(kLineOnOffDash);
    c->setLineWidth(1);
    c->drawLine(CPoint(10, 245), CPoint(400, 225 + phase));
    c->setLineStyle(CLineStyle(CLineStyle::kLineCapRound, CLineStyle::kLineJoinRound));
    c->setLineWidth(4);
    c->drawPolygon({CPoint(180, 180), CPoint(210 + phase, 230), CPoint(240, 185), CPoint(270, 230)}, kDrawStroked);
    c->setLineStyle(kLineSolid);

    auto star = owned(c->createGraphicsPath());
    star->beginSubpath(CPoint(380, 20 + phase));
    star->addLine(CPoint(395, 70));
    star->addLine(CPoint(350, 40));
    star->addLine(CPoint(410, 40));
    star->addLine(CPoint(365, 70));
    star->closeSubpath();
    star->addBezierCurve(CPoint(340, 90), CPoint(420, 120 + phase), CPoint(380, 140));
    c->setFillColor(colours[3]);
    c->drawGraphicsPath(star, CDrawContext::kPathFilledEvenOdd);
    auto rounded = owned(c->createRoundRectGraphicsPath(CRect(250.3, 100.6, 320.1, 140.2 + phase), 9));
    c->setFillColor(colours[2]);
    c->drawGraphicsPath(rounded, CDrawContext::kPathFilled);

    c->setGlobalAlpha(0.5f);
    c->setFrameColor(colours[0]);
    c->setLineWidth(3);
    c->drawLine(CPoint(60, 240), CPoint(160 + phase, 120));
    c->setGlobalAlpha(1.f);

    {
        CDrawContext::Transform scaled(*c, CGraphicsTransform().scale(1.5, 1.5).translate(200, 10));
        c->setLineWidth(2);
        c->setFrameColor(colours[0]);
        c->drawEllipse(CRect(10, 10, 50 + phase, 40), kDrawStroked);
    }
    {
        CDrawContext::Transform rotated(*c, CGraphicsTransform().rotate(-30 + phase, CPoint(120, 120)));
        c->setFrameColor(colours[3]);
        c->setLineWidth(2.5);
        c->drawRect(CRect(90, 100, 170, 140), kDrawStroked);
    }
    c->setFrameColor(colours[0]);
    c->setLineWidth(6);
    c->drawLine(CPoint(-20, 100 + phase), CPoint(440, 20));
}

const CFontDesc boldBig("Arial", 15, kBoldFace);
const CFontDesc italicOdd("Arial", 10.5, kItalicFace);

// Texts over the shapes (so their backgrounds change with phase): every standard font,
// bold and italic, kerned pairs and glyphs that overhang one another, opaque and
// translucent colours and a global alpha, fractional places, a scaled transform, and a
// text pango cannot show in one run.
void paintTexts(CDrawContext* c, double phase)
{
    paint(c, phase);
    const CFontRef fonts[] = {kNormalFontVeryBig, kNormalFont, kNormalFontSmall};
    const CColor colours[] = {{222, 229, 236, 255}, {145, 160, 174, 255}, {247, 182, 90, 140}};
    const char* texts[] = {"VL VOCAL REVERB", "GR  4.3 dB", "AVAWAT To Ty"};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            c->setFont(fonts[i]);
            c->setFontColor(colours[(i + j) % 3]);
            c->drawString(texts[j], CRect(6 + 140 * j, 8 + 30 * i, 135 + 140 * j, 32.5 + 30 * i), kLeftText);
        }
    c->setFont(const_cast<CFontDesc*>(&boldBig));
    c->setFontColor(kWhiteCColor);
    c->drawString("WAVY fl", CRect(20.3, 110.6, 140.7, 140.2), kLeftText);
    c->setFont(const_cast<CFontDesc*>(&italicOdd));
    c->setGlobalAlpha(0.5f);
    c->drawString("ff fi Wolf jj /f", CPoint(160.4, 130.7));
    c->setGlobalAlpha(1.f);
    c->drawString("caf\xc3\xa9 \xe2\x88\x92"
                  "3 dB",
                  CRect(280, 115, 410, 135), kRightText);
    CDrawContext::Transform scaled(*c, CGraphicsTransform().scale(1.5, 1.5).translate(40, 160));
    c->setFont(kNormalFont);
    c->setFontColor(CColor(84, 152, 248, 255));
    c->drawString("THRESHOLD / dBFS", CRect(0, 0, 160, 20), kLeftText);
}

struct Scene {
    explicit Scene(bool withTexts = false) : f(CRect(0, 0, 420, 250), CColor(22, 28, 35, 255))
    {
        f.frame->addView(new PaintView(CRect(0, 0, 420, 250), [this, withTexts](CDrawContext* c, const CRect&) {
            if (withTexts)
                paintTexts(c, phase);
            else
                paint(c, phase);
        }));
        w = &f.open();
    }
    std::vector<uint32_t> drawAll()
    {
        w->renderAll();
        return w->imagePixels();
    }
    // Every shape and text drawn by cairo itself; the cache is on again after.
    std::vector<uint32_t> drawByCairo()
    {
        ShapeCoverage::forThisThread().setEnabled(false);
        std::vector<uint32_t> pixels = drawAll();
        ShapeCoverage::forThisThread().setEnabled(true);
        return pixels;
    }
    OffscreenFrame f;
    OffscreenWindow* w{nullptr};
    double phase{0};
};

// Puts the cache back as the other tests expect it.
struct ShapeCoverageTest : ::testing::Test {
    ~ShapeCoverageTest() override
    {
        coverage.setEnabled(true);
        coverage.clear();
    }
    ShapeCoverage& coverage{ShapeCoverage::forThisThread()};
};

} // namespace

TEST_F(ShapeCoverageTest, KeptCoverageDrawsThePixelsCairoDraws)
{
    Scene scene;
    for (double phase : {0.0, 0.37, 3.5}) {
        SCOPED_TRACE("phase " + std::to_string(phase));
        scene.phase = phase;
        const std::vector<uint32_t> byCairo = scene.drawByCairo();
        coverage.clear();
        const ShapeCoverage::Counts before = coverage.counts();
        const std::vector<uint32_t> first = scene.drawAll();
        const ShapeCoverage::Counts afterFirst = coverage.counts();
        const std::vector<uint32_t> again = scene.drawAll();
        const ShapeCoverage::Counts afterAgain = coverage.counts();
        scene.w->writePNG(artefactPath("shape-coverage.png"));

        EXPECT_GT(afterFirst.misses, before.misses);
        // The second frame renders no shape: every coverage is kept.
        EXPECT_EQ(afterAgain.misses, afterFirst.misses);
        EXPECT_GT(afterAgain.hits, afterFirst.hits);
        EXPECT_EQ(difference(byCairo, first, scene.w->getWidth()), "");
        EXPECT_EQ(difference(byCairo, again, scene.w->getWidth()), "");
    }
}

TEST_F(ShapeCoverageTest, AShapeRedrawnUnderAClipGivesThePixelsOfTheWholeShape)
{
    // Edges on whole pixels, crossed by slanted lines, the curve, the arc and ellipses.
    const CRect area(37, 41, 333, 203);
    for (bool kept : {true, false}) {
        Scene scene;
        coverage.setEnabled(kept);
        scene.phase = 0;
        const std::vector<uint32_t> before = scene.drawAll();
        scene.phase = 2.25;
        const std::vector<uint32_t> whole = scene.w->pixelsFromScratch();
        scene.w->invalidRect(area);
        scene.w->render();
        const std::vector<uint32_t> redrawn = scene.w->imagePixels();
        const int width = scene.w->getWidth();
        EXPECT_EQ(difference(before, redrawn, width, area, false), "") << "outside the clip";
        if (kept) {
            EXPECT_EQ(difference(whole, redrawn, width, area), "") << "inside the clip";
        } else {
            // Without kept coverage cairo clips each outline first, and the test's
            // clip does cross shapes where that shows.
            EXPECT_NE(difference(whole, redrawn, width, area), "");
        }
    }
}

TEST_F(ShapeCoverageTest, KeepsNoMoreThanItsCapacity)
{
    OffscreenFrame f(CRect(0, 0, 400, 300));
    int count = 0;
    f.frame->addView(new PaintView(CRect(0, 0, 400, 300), [&count](CDrawContext* c, const CRect&) {
        c->setDrawMode(kAntiAliasing);
        c->setFillColor(kWhiteCColor);
        // Large shapes, each new (on whole pixels, as the context places them): each
        // keeps the coverage of most of the image.
        for (int i = 0; i < 60; ++i, ++count)
            c->drawEllipse(CRect(1 + count % 300, 1 + count / 300, 399, 299), kDrawFilled);
    }));
    OffscreenWindow& w = f.open();
    coverage.clear();
    const ShapeCoverage::Counts before = coverage.counts();
    // Each keeps some tens of kilobytes: together far more than the capacity.
    for (int frame = 0; frame < 34; ++frame)
        w.renderAll();
    EXPECT_EQ(coverage.counts().misses - before.misses, 2040u);
    EXPECT_LE(coverage.bytes(), ShapeCoverage::capacityBytes);
    EXPECT_LT(coverage.size(), 2040u);
    EXPECT_GT(coverage.size(), 0u);
}

TEST_F(ShapeCoverageTest, KeptGlyphsDrawThePixelsCairoDraws)
{
    Scene scene(true);
    coverage.clear();
    // The first phase keeps the texts; the others draw them from what is kept over other backgrounds.
    for (double phase : {0.0, 0.37, 3.5}) {
        SCOPED_TRACE("phase " + std::to_string(phase));
        scene.phase = phase;
        const std::vector<uint32_t> byCairo = scene.drawByCairo();
        const ShapeCoverage::Counts before = coverage.counts();
        const std::vector<uint32_t> first = scene.drawAll();
        const ShapeCoverage::Counts afterFirst = coverage.counts();
        const std::vector<uint32_t> again = scene.drawAll();
        const ShapeCoverage::Counts afterAgain = coverage.counts();
        scene.w->writePNG(artefactPath("glyph-coverage.png"));
        EXPECT_EQ(difference(byCairo, first, scene.w->getWidth()), "");
        EXPECT_EQ(difference(byCairo, again, scene.w->getWidth()), "");
        if (phase == 0) {
            // A text is kept the second time it is drawn, then drawn from what is kept.
            const ShapeCoverage::Counts afterThird = (scene.drawAll(), coverage.counts());
            EXPECT_EQ(afterFirst.textMisses, before.textMisses);
            EXPECT_GE(afterAgain.textMisses - afterFirst.textMisses, 12u);
            EXPECT_EQ(afterThird.textMisses, afterAgain.textMisses);
            EXPECT_EQ(afterThird.textHits - afterAgain.textHits, afterAgain.textMisses - afterFirst.textMisses);
        } else {
            // Over other backgrounds, from what the first phase kept.
            EXPECT_EQ(afterAgain.textMisses, before.textMisses);
            EXPECT_GE(afterAgain.textHits - before.textHits, 24u);
        }
    }
}

TEST_F(ShapeCoverageTest, AKeptTextRedrawnUnderAClipGivesThePixelsOfTheWholeText)
{
    // Through the middle of texts in each font, the scaled text and the italic one.
    const CRect area(31, 19, 301, 187);
    Scene scene(true);
    scene.drawAll();
    scene.drawAll();
    const ShapeCoverage::Counts kept = coverage.counts();
    scene.phase = 1.5;
    const std::vector<uint32_t> before = scene.drawAll();
    const std::vector<uint32_t> whole = scene.w->pixelsFromScratch();
    scene.w->invalidRect(area);
    scene.w->render();
    const std::vector<uint32_t> redrawn = scene.w->imagePixels();
    EXPECT_GT(coverage.counts().textHits, kept.textHits);
    const int width = scene.w->getWidth();
    EXPECT_EQ(difference(before, redrawn, width, area, false), "") << "outside the clip";
    EXPECT_EQ(difference(whole, redrawn, width, area), "") << "inside the clip";
}
