// The de-esser's editor: the reduction curves and handles rendered offscreen and
// checked at pixels, the reduction display law, the reduction the real processor
// publishes for a sibilant burst, and the gestures through the edits the host receives.
#include "editor_checks.h"
#include "plugin.h"
#include "test_host.h"

#include "public.sdk/source/vst/hosting/processdata.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>

using namespace editor_test;
using namespace editor_test::colours;
using namespace VSTGUI;

namespace {

using DeEsserEditor = PluginEditor<vlds::Plugin>;

constexpr CColor valueBoxBack(29, 39, 49);
constexpr CColor knobPanelFill(18, 24, 31);

int colourDistance(const CColor& a, const CColor& b)
{
    return std::abs(a.red - b.red) + std::abs(a.green - b.green) + std::abs(a.blue - b.blue);
}

constexpr int threshold = vlds::thresholdId;
constexpr int frequency = vlds::frequencyId;
constexpr int range = vlds::rangeId;
constexpr int bypass = vlds::bypassId;

const Modifiers shift = modifiers({ModifierKey::Shift});

// The plot: (72, 110, 800, 360); 20 Hz to 20 kHz across, 0 to 18 dB of reduction down.
double frequencyX(double f) { return 72 + 728 * std::log(f / 20) / std::log(1000.0); }
double reductionY(double db) { return 110 + 250 * db / 18; }
double crossover(double v) { return 2000 * std::pow(6.0, v); }
double thresholdX(double v) { return 72 + 728 * v; }

// The loss of the recombined bands at f with the high band scaled by g.
double response(double f, double fc, double g)
{
    const double q = std::pow(f / fc, 4);
    const double w = q / (1 + q);
    return -20 * std::log10(w * g + 1 - w);
}
double gainOf(double db) { return std::pow(10.0, -db / 20); }
// F sits on the live curve at the crossover, where the bands share the signal equally.
double handleFY(double shownDb) { return std::max(122.0, reductionY(-20 * std::log10((gainOf(shownDb) + 1) / 2))); }

// The middle of the rows in column x painted (nearly) in the colour, or -1.
double rowsNear(const DeEsserEditor& e, int x, const CColor& colour)
{
    double sum = 0;
    int count = 0;
    for (int y = 100; y < 372; ++y)
        if (colourDistance(e.pixel(x, y), colour) < 40) {
            sum += y + 0.5;
            ++count;
        }
    return count ? sum / count : -1;
}

// The row of column x, between the rows from and to, whose colour comes nearest the
// colour (for thin anti-aliased lines); -1 when no row there is nearer it than the plot.
double nearestRow(const DeEsserEditor& e, int x, const CColor& colour, int from, int to)
{
    int best = from;
    for (int y = from; y < to; ++y)
        if (colourDistance(e.pixel(x, y), colour) < colourDistance(e.pixel(x, best), colour))
            best = y;
    const CColor found = e.pixel(x, best);
    return colourDistance(found, colour) < colourDistance(found, plotBack) ? best + 0.5 : -1;
}

// Where a response curve crosses column x, between its points j = x - 72 and j + 1
// (one point per unit of the plot's width, 20 Hz to 20 kHz).
double curveY(int x, double reductionDb, double frequencyValue = vlds::defaultValues[frequency])
{
    const double fc = crossover(frequencyValue);
    const double g = gainOf(reductionDb);
    auto at = [&](int j) { return reductionY(response(20 * std::pow(1000.0, j / 728.0), fc, g)); };
    return (at(x - 72) + at(x - 71)) / 2;
}

struct DeEsser : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(e.open()); }
    std::vector<Edit>& edits() { return e.recorder->edits; }
    DeEsserEditor e;
};

} // namespace

TEST_F(DeEsser, DefaultRendering)
{
    e.tick();
    e.render("deesser-editor-default.png");
    ASSERT_EQ(e.window->getWidth(), 1000);
    ASSERT_EQ(e.window->getHeight(), 650);

    const double fX = frequencyX(6000); // 673.1
    const double tX = thresholdX(32.0 / 60); // -28 dB: 460.3
    expectPixels(e,
                 {
                     {3, 3, panel, "panel"},
                     {996, 646, panel, "panel"},
                     {879, 27, green, "bypass button, on"},
                     {973, 59, green, "bypass button, on"},
                     {300, 300, plotBack, "plot"},
                     {300, 110, blue, "live curve flat on the 0 dB line before any meter data"},
                     {790, 110, blue, "live curve flat on the 0 dB line before any meter data"},
                     {300, 193, grid, "-6 dB grid line"},
                     {frequencyX(1000), 300, grid, "1 kHz grid line"},
                     {fX - 8, 122, purple, "F at the crossover, 12 points under the top"},
                     {fX + 8, 122, purple, "F"},
                     {tX - 8, 420, yellow, "T on the strip at -28 dB"},
                     {tX, 411, yellow, "T"},
                     {200, 420, grid, "threshold strip"},
                     {700, 420, grid, "threshold strip"},
                     {862, 300, plotBack, "empty input trough"},
                     {914, 300, plotBack, "empty output trough"},
                     {30, 496, knobPanelFill, "knob panel"},
                     {56, 580, valueBoxBack, "value box"},
                 });
    // The range curve for 6 dB, drawn thin in the grid colour (about 4 dB down near 7.7 kHz).
    EXPECT_NEAR(nearestRow(e, 700, grid, 120, 190), curveY(700, 6), 1.0);
    // The readout "GR  0.0 dB" in yellow, right-aligned against x 858.
    int readout = 0;
    for (int y = 24; y < 62; ++y)
        for (int x = 650; x < 858; ++x)
            readout += colourDistance(e.pixel(x, y), yellow) < 60;
    EXPECT_GT(readout, 40);
    expectKnobArcs(
        e, {0.5333333333333333, 0.6131471927654585, 0.3333333333333333, 0.4345879896760937, 0.6113851412715186, 0.5},
        {blue, purple, blue, blue, blue, blue});
}

TEST_F(DeEsser, APublishedReductionBendsTheLiveCurveAndLowersF)
{
    e.setValue(range, 1.0); // 18 dB
    e.publish(-6, -9, 12);
    e.tick();
    e.render("deesser-editor-reduction.png");
    EXPECT_NEAR(rowsNear(e, 799, blue), curveY(799, 12), 1.0);
    // Well below the crossover the curve stays on the 0 dB line.
    EXPECT_EQ(e.pixel(150, 110), blue);
    // F: on the live curve at the crossover, about 4.1 dB down.
    EXPECT_EQ(e.pixel(frequencyX(6000) - 8, handleFY(12)), purple);
    EXPECT_EQ(e.pixel(frequencyX(6000) - 8, 122), plotBack) << "F left its resting place";
    // The range curve for 18 dB, under the live curve.
    EXPECT_NEAR(nearestRow(e, 700, grid, 215, 270), curveY(700, 18), 1.0);
    EXPECT_NEAR(rowsNear(e, 700, blue), curveY(700, 12), 1.0);
    // Levels: the input bar from -6 dB, the output bar from -9 dB.
    EXPECT_EQ(e.pixel(862, 420 - 285 * 74.0 / 80 + 2), inputBar);
    EXPECT_EQ(e.pixel(914, 420 - 285 * 71.0 / 80 + 2), green);
}

TEST_F(DeEsser, BypassedTheLiveCurveIsFlatWhileFShowsTheReduction)
{
    e.setValue(bypass, 1.0);
    e.publish(-6, -9, 12);
    e.tick();
    e.render("deesser-editor-bypassed.png");
    expectPixels(e,
                 {
                     {879, 27, grid, "bypass button, bypassed"},
                     {790, 110, blue, "live curve flat at 0 dB"},
                     {frequencyX(6000) - 8, handleFY(12), purple, "F at the published reduction"},
                 });
    EXPECT_NEAR(rowsNear(e, 799, blue), 110, 1.0) << "only the 0 dB line in blue";
}

TEST_F(DeEsser, HandlesFollowFrequencyAndThresholdToTheirEnds)
{
    struct Case {
        double frequency, threshold;
    };
    for (Case c : {Case{0, 0}, Case{1, 1}, Case{0.5, 0.25}}) {
        e.setValue(frequency, c.frequency);
        e.setValue(threshold, c.threshold);
        e.tick();
        e.render();
        // 2000 Hz lies two thirds of the way across, 12000 Hz at ln 600 / ln 1000.
        const double fX = frequencyX(crossover(c.frequency));
        EXPECT_EQ(e.pixel(fX - 8, 122), purple) << "F at frequency " << c.frequency;
        EXPECT_EQ(e.pixel(fX + 8, 122), purple) << "F at frequency " << c.frequency;
        // T is centred on the plot's left edge at -60 dB and on its right edge at 0 dB.
        const double tX = thresholdX(c.threshold);
        EXPECT_EQ(e.pixel(tX - 8, 420), yellow) << "T at threshold " << c.threshold;
        EXPECT_EQ(e.pixel(tX + 8, 420), yellow) << "T at threshold " << c.threshold;
    }
    EXPECT_NEAR(frequencyX(2000), 72 + 728 * 2.0 / 3, 1e-9);
    EXPECT_NEAR(frequencyX(12000), 72 + 728 * std::log(600.0) / std::log(1000.0), 1e-9);
}

TEST_F(DeEsser, TheShownReductionTakesNewBlocksAndFallsByAFactorPerTick)
{
    e.setValue(range, 1.0);
    e.publish(-6, -6, 10);
    e.tick();
    e.render();
    EXPECT_NEAR(rowsNear(e, 799, blue), curveY(799, 10), 1.0);
    // No new block: 10 x 0.72^3 after three ticks, never straight to 0.
    e.tick(3);
    e.render("deesser-editor-falling.png");
    EXPECT_NEAR(rowsNear(e, 799, blue), curveY(799, 10 * 0.72 * 0.72 * 0.72), 1.0);
    // A new block takes its value as it is, also a lower one.
    e.publish(-6, -6, 1);
    e.tick();
    e.render();
    EXPECT_NEAR(rowsNear(e, 799, blue), curveY(799, 1), 1.0);
    // Without a meter record the display stays.
    e.publish(-6, -6, 15);
    e.tick();
    e.controller->meter.reset();
    e.tick(5);
    e.render();
    EXPECT_NEAR(rowsNear(e, 799, blue), curveY(799, 15), 1.0);
}

// The real processor, linked to the controller as in a host, de-esses a burst of
// sibilance; the editor shows the reduction it published.
TEST(DeEsserProcessor, TheShownReductionIsWhatTheProcessorPublished)
{
    using namespace Steinberg;
    using namespace Steinberg::Vst;
    DeEsserEditor e;
    IPtr<vlds::Processor> processor = Steinberg::owned(new vlds::Processor);
    ASSERT_EQ(processor->initialize(vl::test::hostContext()), kResultOk);
    IConnectionPoint* processorPoint = processor;
    IConnectionPoint* controllerPoint = e.controller;
    ASSERT_EQ(processorPoint->connect(controllerPoint), kResultOk);
    ASSERT_EQ(controllerPoint->connect(processorPoint), kResultOk);
    ASSERT_EQ(e.controller->meter, processor->meter) << "the meter link did not arrive";
    ASSERT_TRUE(e.open());

    ProcessSetup setup{kRealtime, kSample32, 512, 48000};
    ASSERT_EQ(processor->setupProcessing(setup), kResultOk);
    ASSERT_EQ(processor->setActive(true), kResultOk);
    HostProcessData data;
    data.prepare(2, 512);
    // 43 ms of a 7.5 kHz "s" at -6 dBFS: far above the -28 dB threshold.
    for (int block = 0; block < 4; ++block) {
        for (int i = 0; i < 512; ++i) {
            const double t = (block * 512 + i) / 48000.0;
            data.inputChannel(0)[i] = data.inputChannel(1)[i] = 0.5f *
                static_cast<float>(std::sin(2 * std::numbers::pi * 7500 * t));
        }
        ASSERT_EQ(processor->process(data), kResultOk);
    }
    const double published = processor->meter->reductionDb.load();
    EXPECT_NEAR(published, 6.0, 0.5) << "the burst should reach the 6 dB range";
    e.tick();
    e.render("deesser-editor-burst.png");
    EXPECT_NEAR(rowsNear(e, 799, blue), curveY(799, published), 1.0);
    EXPECT_EQ(e.pixel(frequencyX(6000) - 8, handleFY(published)), purple);

    processor->setActive(false);
    processorPoint->disconnect(controllerPoint);
    controllerPoint->disconnect(processorPoint);
    processor->terminate();
}

TEST_F(DeEsser, APressAnywhereInThePlotDragsTheCrossoverAlongTheLogAxis)
{
    e.window->mouseDown(CPoint(120, 300)); // far from F
    EXPECT_EQ(edits().back(), begin(frequency));
    const double start = e.value(frequency);
    e.window->mouseMove(CPoint(100, 100)); // vertical movement does not matter
    const double perPoint = std::log(1000.0) / std::log(6.0) / 728;
    EXPECT_NEAR(e.value(frequency), start - 20 * perPoint, 1e-12);
    e.window->mouseMove(CPoint(200, 100), MouseButton::Left, shift);
    EXPECT_NEAR(e.value(frequency), start - 10 * perPoint, 1e-12);
    e.window->mouseMove(CPoint(5000, 100));
    EXPECT_EQ(e.value(frequency), 1.0);
    e.window->mouseUp(CPoint(5000, 100));
    EXPECT_EQ(edits().front(), begin(frequency));
    EXPECT_EQ(edits().back(), end(frequency));
    EXPECT_EQ(edits().size(), 5u);
}

TEST_F(DeEsser, TheStripDragsTheThresholdAlongItsSixtyDecibels)
{
    e.window->mouseDown(CPoint(60, 407)); // the strip's corner, outside the plot
    EXPECT_EQ(edits().back(), begin(threshold));
    // 728 points are 60 dB: +72.8 points is +6 dB from -28 dB.
    e.window->mouseMove(CPoint(132.8, 420));
    EXPECT_NEAR(e.value(threshold), 38.0 / 60, 1e-12);
    e.window->mouseMove(CPoint(-2000, 420));
    EXPECT_EQ(e.value(threshold), 0.0);
    e.window->mouseMove(CPoint(-2000 + 72.8, 420), MouseButton::Left, shift);
    EXPECT_NEAR(e.value(threshold), 0.6 / 60, 1e-12);
    e.window->mouseMove(CPoint(5000, 420));
    EXPECT_EQ(e.value(threshold), 1.0);
    e.window->mouseUp(CPoint(5000, 420));
    EXPECT_EQ(edits().back(), end(threshold));
}

TEST_F(DeEsser, PlotAndStripEdgesAndDoubleClicks)
{
    struct Case {
        CPoint where;
        int target; // -1: neither plot nor strip
    };
    for (Case c : {Case{CPoint(72, 110), frequency}, Case{CPoint(799.9, 359.9), frequency}, Case{CPoint(800, 200), -1},
                   Case{CPoint(400, 360), -1}, Case{CPoint(60, 407), threshold}, Case{CPoint(811.9, 432.9), threshold},
                   Case{CPoint(812, 420), -1}, Case{CPoint(400, 433), -1}, Case{CPoint(59.9, 420), -1}}) {
        edits().clear();
        e.window->mouseDown(c.where, MouseButton::Left, {}, 2);
        e.window->mouseUp(c.where);
        if (c.target < 0)
            EXPECT_TRUE(edits().empty()) << c.where.x << ", " << c.where.y;
        else
            EXPECT_EQ(edits(), complete(c.target, vlds::defaultValues[c.target])) << c.where.x << ", " << c.where.y;
    }
    // A double click resets without starting a drag.
    e.setValue(threshold, 0.1);
    edits().clear();
    e.window->mouseDown(CPoint(400, 420), MouseButton::Left, {}, 2);
    e.window->mouseMove(CPoint(600, 420));
    e.window->mouseUp(CPoint(600, 420));
    EXPECT_EQ(edits(), complete(threshold, 0.5333333333333333));
}

TEST_F(DeEsser, TheWheelOverThePlotSetsRangeByOneDecibelPerStep)
{
    EXPECT_TRUE(e.window->mouseWheel(CPoint(400, 200), 1));
    EXPECT_EQ(edits(), complete(range, 7.0 / 18));
    edits().clear();
    e.window->mouseWheel(CPoint(400, 200), 1, shift);
    ASSERT_EQ(edits().size(), 3u);
    EXPECT_NEAR(edits()[1].value, 7.1 / 18, 1e-12);
    edits().clear();
    e.window->mouseWheel(CPoint(400, 200), 100);
    EXPECT_EQ(edits(), complete(range, 1.0));
    edits().clear();
    e.window->mouseWheel(CPoint(400, 200), -100);
    EXPECT_EQ(edits(), complete(range, 0.0));
    edits().clear();
    // Outside the plot (the strip included) the wheel does nothing here.
    e.window->mouseWheel(CPoint(400, 420), 1);
    e.window->mouseWheel(CPoint(850, 200), 1);
    EXPECT_TRUE(edits().empty());
}

TEST_F(DeEsser, CommonGesturesBypassKnobsAndOnlyTheLeftButton)
{
    // Bypass during a drag of T: the drag goes on.
    e.window->mouseDown(CPoint(300, 420));
    e.window->mouseDown(CPoint(900, 40));
    e.window->mouseMove(CPoint(372.8, 420));
    e.window->mouseUp(CPoint(372.8, 420));
    std::vector<Edit> expected{begin(threshold)};
    for (const Edit& edit : complete(bypass, 1.0))
        expected.push_back(edit);
    expected.push_back(perform(threshold, e.value(threshold)));
    expected.push_back(end(threshold));
    EXPECT_EQ(edits(), expected);
    EXPECT_NEAR(e.value(threshold), 38.0 / 60, 1e-12);

    // A double click on the Frequency knob resets it.
    e.setValue(frequency, 0.1);
    edits().clear();
    e.window->mouseDown(CPoint(265, 536), MouseButton::Left, {}, 2);
    EXPECT_EQ(edits(), complete(frequency, vlds::defaultValues[frequency]));

    edits().clear();
    for (CPoint where : {CPoint(300, 200), CPoint(300, 420), CPoint(110, 536), CPoint(900, 40)}) {
        e.window->mouseDown(where, MouseButton::Right);
        e.window->mouseMove(CPoint(where.x + 40, where.y), MouseButton::Right);
        e.window->mouseUp(CPoint(where.x + 40, where.y), MouseButton::Right);
    }
    EXPECT_TRUE(edits().empty());
}

TEST(DeEsserBundleEditor, OpensFromTheBundlesDescriptionAt1000By650OnlyForTheNameEditor)
{
    expectBundleEditorOpens("VL De-Esser");
}

TEST_F(DeEsser, EveryTickDrawsWhatAFullRedrawDraws) { expectTicksDrawAsFromScratch(e.tickSequence(bypass)); }

TEST_F(DeEsser, AMoveWithoutTheButtonEndsTheDrag)
{
    {
        SCOPED_TRACE("knob");
        expectMoveWithoutButtonEndsDrag(e, CPoint(110 + 155 * threshold, 536), CPoint(110 + 155 * threshold, 520),
                                        threshold);
    }
    SCOPED_TRACE("plot");
    expectMoveWithoutButtonEndsDrag(e, CPoint(120, 300), CPoint(160, 300), frequency);
}
