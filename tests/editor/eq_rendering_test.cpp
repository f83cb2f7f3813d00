// The equaliser's editor rendered offscreen to PNG (kept as test artefacts) and
// checked at pixels: curves against the sections' magnitudes, handles, buttons,
// texts and the analyser fed through the real spectrum link.
#include "eq_editor.h"

#include "eq_dsp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace editor_test;
using namespace VSTGUI;

namespace {

constexpr double left = 64, top = 108, width = 880, height = 312, bottom = 420;
constexpr CColor blue(84, 152, 248);
constexpr CColor muted(145, 160, 174);
constexpr CColor grid(47, 58, 69);
constexpr CColor plotBack(9, 13, 18);
constexpr CColor lowerPanel(18, 24, 31);
constexpr CColor bypassOn(136, 207, 139);
constexpr CColor text(222, 229, 236);
constexpr CColor bands[6] = {{238, 114, 122}, {247, 182, 90},  {136, 207, 139},
                             {111, 211, 179}, {158, 130, 240}, {225, 132, 173}};

bool near(const CColor& a, const CColor& b, int tolerance = 12)
{
    return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
        std::abs(a.blue - b.blue) <= tolerance;
}

std::string show(const CColor& c)
{
    return "(" + std::to_string(c.red) + ", " + std::to_string(c.green) + ", " + std::to_string(c.blue) + ")";
}

double gainY(double db) { return top + (15 - db) * height / 30; }

// What the curves plot at column k: each band's dB from the engine's own design.
struct Response {
    std::array<double, 6> db{};
    double sum = 0;
};
Response responseAt(const EqEditor& e, int k, double fs = 48000)
{
    vl::Values values;
    for (int id = 0; id < 27; ++id)
        values[id] = e.value(id);
    Response r;
    const double f = std::min(20 * std::pow(1000.0, k / width), 0.499 * fs);
    for (int band = 0; band < 6; ++band) {
        vl::Biquad section;
        vl::designSection(section, vl::bandSettings(values, band), fs);
        r.db[band] = 20 * std::log10(std::max(section.magnitude(f, fs), 1e-8));
        r.sum += r.db[band];
    }
    return r;
}

// A curve of this colour passes through column x within a pixel of y.
bool curveAt(const EqEditor& e, double x, double y, const CColor& colour, int tolerance = 40)
{
    for (int row = static_cast<int>(y) - 1; row <= static_cast<int>(y) + 1; ++row)
        if (near(e.pixel(x, row), colour, tolerance))
            return true;
    return false;
}

// A view that draws one text the way the editor does, on a plain background.
class TextView : public CView
{
public:
    TextView(const char* text, const CRect& rect, CFontRef textFont, const CColor& textColour, CHoriTxtAlign textAlign,
             const CColor& background)
        : CView(CRect(0, 0, 1000, 650)), s(text), r(rect), font(textFont), colour(textColour), align(textAlign),
          back(background)
    { }
    void draw(CDrawContext* context) override
    {
        context->setDrawMode(kAntiAliasing);
        context->setFillColor(back);
        context->drawRect(CRect(0, 0, 1000, 650), kDrawFilled);
        context->setFont(font);
        context->setFontColor(colour);
        context->drawString(s.c_str(), r, align);
    }

private:
    std::string s;
    CRect r;
    CFontRef font;
    CColor colour;
    CHoriTxtAlign align;
    CColor back;
};

// The editor shows this text in this rectangle: the pixels that are ink in a
// rendering of the text alone are ink in the editor, and the editor has no ink of
// that colour where the text alone has none (lines and bars behind may differ).
::testing::AssertionResult showsText(const EqEditor& e, const char* s, const CRect& r, CFontRef font,
                                     const CColor& colour, CHoriTxtAlign align, const CColor& back,
                                     CRect compared = CRect())
{
    if (compared.isEmpty())
        compared = r;
    auto* frame = new CFrame(CRect(0, 0, 1000, 650), nullptr);
    frame->addView(new TextView(s, r, font, colour, align, back));
    if (!frame->open(nullptr, PlatformType::kOffscreen))
        return ::testing::AssertionFailure() << "no offscreen frame";
    OffscreenWindow* reference = OffscreenWindow::of(frame);
    reference->renderAll();
    int ink = 0, missing = 0, extra = 0;
    for (int y = static_cast<int>(compared.top); y < static_cast<int>(compared.bottom); ++y)
        for (int x = static_cast<int>(compared.left); x < static_cast<int>(compared.right); ++x) {
            const bool referenceInk = near(reference->getPixel(x, y), colour, 60);
            const bool editorInk = near(e.pixel(x, y), colour, 60);
            ink += referenceInk;
            missing += referenceInk && !editorInk;
            extra += editorInk && !referenceInk;
        }
    frame->close();
    if (ink > 0 && missing * 25 <= ink && extra * 25 <= ink)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\"" << s << "\": " << ink << " ink pixels, " << missing << " missing, "
                                         << extra << " extra";
}

::testing::AssertionResult status(const EqEditor& e, const char* s)
{
    // The right part of the status line, clear of the bars of low and middle frequencies.
    return showsText(e, s, CRect(700, 115, 936, 134), kNormalFontSmall, muted, kRightText, plotBack);
}

// The first row from the top of the plot that shows an analyser bar in column x.
int barTop(const EqEditor& e, double x)
{
    for (int y = static_cast<int>(top); y < static_cast<int>(bottom); ++y)
        if (near(e.pixel(x, y), CColor(24, 41, 65), 4))
            return y;
    return static_cast<int>(bottom);
}

// One analyser frame (2048 samples) of four tone bursts, different for each frame
// number: their edges spread over the whole range, so the bars stand at many heights.
void playBursts(EqEditor& e, int frame)
{
    for (int burst = 0; burst < 4; ++burst)
        e.play(50 * std::pow(5.0, burst) * (1 + 0.3 * frame), 0.8 / (1 + burst + frame), 512);
}

} // namespace

TEST(EqRendering, Defaults)
{
    EqEditor e;
    ASSERT_TRUE(e.open());
    e.render("eq-default.png");
    EXPECT_EQ(e.window->getWidth(), 1000);
    EXPECT_EQ(e.window->getHeight(), 650);
    EXPECT_TRUE(near(e.pixel(790, 28), blue, 0)) << "RTA on: " << show(e.pixel(790, 28));
    EXPECT_TRUE(near(e.pixel(880, 28), bypassOn, 0)) << "equaliser in: " << show(e.pixel(880, 28));
    EXPECT_TRUE(near(e.pixel(26, 600), bands[1], 0)) << "band 2's strip";
    EXPECT_TRUE(showsText(e, "Band 2", CRect(43, 515, 175, 545), kNormalFontVeryBig, text, kLeftText, lowerPanel));
    EXPECT_FALSE(showsText(e, "Band 3", CRect(43, 515, 175, 545), kNormalFontVeryBig, text, kLeftText, lowerPanel));
    EXPECT_TRUE(showsText(e, "Bell", CRect(44, 550, 180, 575), kNormalFont, muted, kLeftText, lowerPanel));
    EXPECT_TRUE(status(e, "INPUT RTA / awaiting host connection"));

    // Six discs in their colours, a ring only around band 2, letters L, 2 to 5, H.
    const char* letters[6] = {"L", "2", "3", "4", "5", "H"};
    for (int k = 0; k < 6; ++k) {
        const double x = left + e.value(8 + k) * width;
        EXPECT_TRUE(near(e.pixel(x, 264 - 9), bands[k], 30)) << "disc " << k << ": " << show(e.pixel(x, 264 - 9));
        EXPECT_EQ(near(e.pixel(x, 264 - 15), bands[k], 60), k == 1) << "ring " << k << ": " << show(e.pixel(x, 249));
        // Inside the disc, clear of the dark plot at its corners.
        EXPECT_TRUE(showsText(e, letters[k], CRect(x - 11, 264 - 11, x + 11, 264 + 11), kNormalFontSmall,
                              CColor(9, 13, 18), kCenterText, bands[k], CRect(x - 7, 264 - 7, x + 7, 264 + 7)))
            << "letter of band " << k + 1;
    }
    // Flat curves along 0 dB, clear of the handles.
    for (int k : {20, 300, 860})
        EXPECT_TRUE(curveAt(e, left + k, gainY(0), blue)) << k;
    EXPECT_TRUE(near(e.pixel(300, 150), plotBack, 0));
}

TEST(EqRendering, BoostedBandWithLiveAnalyser)
{
    EqEditor e;
    e.link();
    ASSERT_TRUE(e.open());
    // Band 2 +9 dB, band 4 -9 dB at Q 2, band 6 +6 dB.
    e.setValue(1, 0.875);
    e.setValue(3, 0.125);
    e.setValue(17, vl::logToNormalized(2, true));
    e.setValue(5, 0.75);
    e.play(1000, 0.5, 4096);
    e.tick();
    e.render("eq-boosted-live.png");
    EXPECT_TRUE(status(e, "INPUT RTA / dBFS"));

    for (int k : {40, 150, 230, 420, 480, 560, 700, 840}) {
        const Response r = responseAt(e, k);
        const double x = left + k;
        EXPECT_TRUE(curveAt(e, x, std::clamp(gainY(r.sum), top, bottom), blue)) << "sum at column " << k;
        // The selected band's own curve where the sum runs elsewhere, off the 0 dB line.
        if (std::abs(r.sum - r.db[1]) > 1.5 && r.db[1] > 1) {
            EXPECT_TRUE(curveAt(e, x, gainY(r.db[1]), bands[1], 60)) << "band 2 at column " << k;
        }
        EXPECT_FALSE(curveAt(e, x, gainY(r.sum) + 8, blue)) << "nothing blue below the sum at " << k;
    }

    // The bar of 1 kHz (band 54 of 96) rises to about -6 dBFS; the bass bars stay at the floor.
    const double barX = left + 54 * width / 96 + 2;
    const double expectedTop = bottom - (-6.0 + 90) / 90 * height;
    EXPECT_NEAR(barTop(e, barX), expectedTop, 6);
    EXPECT_EQ(barTop(e, left + 5 * width / 96 + 2), static_cast<int>(bottom));

    // Once the audio stops the bars fall 3 dB per tick; the status changes after 31 ticks.
    const int risen = barTop(e, barX);
    e.tick(10);
    e.render();
    EXPECT_NEAR(barTop(e, barX) - risen, 30.0 / 90 * height, 2);
    e.tick(20);
    e.render();
    EXPECT_TRUE(status(e, "INPUT RTA / dBFS")) << "30 ticks without a frame";
    e.tick();
    e.render();
    EXPECT_TRUE(status(e, "INPUT RTA / waiting for audio"));
    e.tick(20);
    e.render();
    EXPECT_EQ(barTop(e, barX), static_cast<int>(bottom)) << "the floor";

    // Audio again: the status and the bar come back.
    e.play(1000, 0.5, 2048);
    e.tick();
    e.render();
    EXPECT_TRUE(status(e, "INPUT RTA / dBFS"));
    EXPECT_NEAR(barTop(e, barX), expectedTop, 6);

    // Off: no bars, no scale, "RTA OFF", and the bands are not analysed meanwhile.
    e.window->mouseDown(CPoint(800, 40));
    e.window->mouseUp(CPoint(800, 40));
    e.play(1000, 0.5, 2048);
    e.tick();
    e.render("eq-analyser-off.png");
    EXPECT_TRUE(near(e.pixel(790, 28), grid, 0));
    EXPECT_EQ(barTop(e, barX), static_cast<int>(bottom));
    EXPECT_TRUE(showsText(e, "RTA OFF", CRect(800, 115, 936, 134), kNormalFontSmall, muted, kRightText, plotBack));
    EXPECT_TRUE(near(e.pixel(970, 97), plotBack, 200) && !near(e.pixel(970, 97), muted, 60));
}

TEST(EqRendering, CurvesAtTheLinkedSampleRateStopShortOfNyquist)
{
    EqEditor e;
    e.link(32000);
    ASSERT_TRUE(e.open());
    // Band 6 at 20 kHz, +6 dB: above 0.499 of 32 kHz the curve is the value at 15968 Hz.
    e.setValue(13, 1.0);
    e.setValue(5, 0.75);
    e.tick();
    e.render("eq-32k.png");
    const Response edge = responseAt(e, 860, 32000);
    for (int k : {855, 860, 865}) // short of band 6's handle at the right edge
        EXPECT_TRUE(curveAt(e, left + k, gainY(edge.sum), blue)) << k;
    EXPECT_NE(responseAt(e, 820, 32000).sum, edge.sum);
    EXPECT_TRUE(curveAt(e, left + 820, gainY(responseAt(e, 820, 32000).sum), blue));
    EXPECT_NE(responseAt(e, 700, 32000).sum, responseAt(e, 700, 48000).sum) << "the rate matters";
    EXPECT_TRUE(curveAt(e, left + 700, gainY(responseAt(e, 700, 32000).sum), blue));
}

TEST(EqRendering, BandOneInHighPass)
{
    EqEditor e;
    ASSERT_TRUE(e.open());
    e.setValue(26, 1);
    const double x = left + e.value(8) * width;
    const double y = gainY(-3.01029995664);
    e.window->mouseDown(CPoint(x, y));
    e.window->mouseUp(CPoint(x, y));
    e.tick();
    e.render("eq-high-pass.png");
    EXPECT_TRUE(near(e.pixel(x, y - 9), bands[0], 30)) << "handle at -3 dB";
    EXPECT_TRUE(showsText(e, "HP", CRect(x - 11, y - 11, x + 11, y + 11), kNormalFontSmall, plotBack, kCenterText,
                          bands[0], CRect(x - 8, y - 7, x + 8, y + 7)));
    EXPECT_TRUE(near(e.pixel(60, 611), bands[0], 0)) << "High-pass highlighted";
    EXPECT_TRUE(near(e.pixel(60, 551), grid, 0)) << "Bell not";
    EXPECT_TRUE(showsText(e, "Slope", CRect(375, 608, 525, 628), kNormalFontSmall, muted, kCenterText, lowerPanel));
    EXPECT_TRUE(showsText(e, "Response", CRect(565, 608, 715, 628), kNormalFontSmall, muted, kCenterText, lowerPanel));
    // Gain and Q knobs at mid position in muted: the arc runs from the lower left to
    // straight up (at 225 degrees it is drawn, at 315 not).
    EXPECT_TRUE(near(e.pixel(428.8, 514.8), muted, 40)) << show(e.pixel(428.8, 514.8));
    EXPECT_TRUE(near(e.pixel(618.8, 514.8), muted, 40)) << show(e.pixel(618.8, 514.8));
    EXPECT_TRUE(near(e.pixel(661.2, 514.8), grid, 10)) << show(e.pixel(661.2, 514.8));
    EXPECT_TRUE(near(e.pixel(231.8, 546.3), bands[0], 40)) << "frequency arc in band 1's colour";
    for (int k : {10, 100, 200}) {
        const Response r = responseAt(e, k);
        EXPECT_TRUE(curveAt(e, left + k, std::clamp(gainY(r.sum), top, bottom), blue)) << k;
    }
}

TEST(EqRendering, BypassShowsAFlatMutedSum)
{
    EqEditor e;
    ASSERT_TRUE(e.open());
    e.setValue(1, 1.0); // band 2 +12 dB
    e.setValue(7, 1.0);
    e.tick();
    e.render("eq-bypass.png");
    EXPECT_TRUE(near(e.pixel(880, 28), grid, 0)) << "BYPASS on grey";
    EXPECT_TRUE(showsText(e, "BYPASS", CRect(876, 24, 976, 62), kNormalFont, text, kCenterText, grid));
    for (int k : {100, 400, 700})
        EXPECT_TRUE(curveAt(e, left + k, gainY(0), muted)) << k;
    for (int y = static_cast<int>(top); y < static_cast<int>(bottom); ++y)
        EXPECT_FALSE(near(e.pixel(left + 400, y), blue, 30)) << "no blue sum at row " << y;
    // The selected band's own curve is still drawn.
    const Response r = responseAt(e, 230);
    EXPECT_TRUE(curveAt(e, left + 230, gainY(r.db[1]), bands[1], 60));
}

TEST(EqRendering, EveryTickDrawsWhatAFullRedrawDraws)
{
    EqEditor e;
    e.link();
    ASSERT_TRUE(e.open());
    TickSequence s;
    s.window = e.window;
    s.setValue = [&e](int id, double v) { e.setValue(id, v); };
    // Each frame four bursts at frequencies and levels of random walks, 20 Hz to 20 kHz.
    RandomWalk logFrequency(21, std::log(20.0), std::log(20000.0), 1.5);
    RandomWalk amplitudeDb(22, -80, 0, 15);
    s.feedAnalyser = [&] {
        for (int burst = 0; burst < 4; ++burst)
            e.play(std::exp(logFrequency.next()), std::pow(10.0, amplitudeDb.next() / 20), 512);
    };
    s.changeRate = [&e] { e.controller->meter->sampleRate.store(22050); };
    s.bypassId = vl::bypassId;
    s.valueBox = CPoint(450, 590);
    s.knobCentre = CPoint(450, 536);
    expectTicksDrawAsFromScratch(s);
}

// Each bar covers whole pixels: from its band's left edge to one unit short of the
// next band's, up from the plot's bottom by its level on the 90 dB scale, each edge
// rounded to the nearest pixel.
TEST(EqRendering, AnalyserBarsCoverWholePixelsUpToTheirLevels)
{
    EqEditor e;
    e.link();
    ASSERT_TRUE(e.open());
    // The editor's analysis of the same frames, one a tick.
    vl::SpectrumAnalysis expected;
    const auto channels = [](uint32_t pixel) {
        return std::array<int, 3>{static_cast<int>(pixel >> 16 & 255), static_cast<int>(pixel >> 8 & 255),
                                  static_cast<int>(pixel & 255)};
    };
    std::vector<uint32_t> withBars;
    std::vector<uint32_t> without;
    // 1 where the bar colour (43, 79, 126, alpha 110) lies over the whole pixel, 0
    // where the pixel is as without the analyser, -1 for anything else.
    const auto barAt = [&](int x, int y) {
        const auto i = static_cast<size_t>(y) * 1000 + static_cast<size_t>(x);
        if (withBars[i] == without[i])
            return 0;
        const auto have = channels(withBars[i]);
        const auto under = channels(without[i]);
        const int bar[3] = {43, 79, 126};
        for (int c = 0; c < 3; ++c)
            if (std::abs(have[c] - (bar[c] * 110 + under[c] * 145) / 255.0) > 1.5)
                return -1;
        return 1;
    };
    // Where the curves, handles and status text lie over the bars.
    const auto covered = [](int x, int y) { return (y >= 245 && y <= 285) || (y <= 140 && x >= 690); };

    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        // First a full-scale sine on bin 43: full height there, none far from it.
        if (frame == 0)
            e.play(48000.0 / 2048 * 43, 1.0, 2048);
        else
            playBursts(e, frame);
        e.tick();
        e.render();
        withBars = e.window->imagePixels();
        e.window->mouseDown(CPoint(800, 40)); // the analyser off
        e.window->mouseUp(CPoint(800, 40));
        e.render();
        without = e.window->imagePixels();
        e.window->mouseDown(CPoint(800, 40));
        e.window->mouseUp(CPoint(800, 40));
        ASSERT_TRUE(expected.update(*e.controller->meter));

        int full = 0, empty = 0, checkedTops = 0;
        for (int k = 0; k < 96; ++k) {
            const double fill = std::clamp((expected.bands[k] + 90.0) / 90.0, 0.0, 1.0);
            const int x0 = static_cast<int>(std::round(left + k * width / 96));
            const int x1 = static_cast<int>(std::round(left + (k + 1) * width / 96 - 1));
            const int y0 = static_cast<int>(std::round(bottom - fill * height));
            full += y0 == static_cast<int>(top);
            empty += y0 == static_cast<int>(bottom);
            // The bottom row: the bar's columns, then the gap before the next bar.
            EXPECT_EQ(barAt(x1, 419), 0) << "right of bar " << k;
            bool topChecked = false;
            for (int x = x0; x < x1; ++x) {
                EXPECT_EQ(barAt(x, 419), y0 < 420 ? 1 : 0) << "bar " << k << " at column " << x;
                if (covered(x, y0) || covered(x, y0 - 1))
                    continue;
                if (y0 < 420) {
                    EXPECT_EQ(barAt(x, y0), 1) << "top row of bar " << k << " at column " << x;
                }
                if (y0 > 108) {
                    EXPECT_EQ(barAt(x, y0 - 1), 0) << "above bar " << k << " at column " << x;
                }
                topChecked = true;
            }
            checkedTops += topChecked;
        }
        // The frames hold bars of every kind, most of them clear of what lies over them.
        if (frame == 0) {
            EXPECT_GT(full, 0);
            EXPECT_GT(empty, 0);
        }
        EXPECT_GT(checkedTops, 80);
    }
}
