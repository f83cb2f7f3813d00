// The compressor's editor: handle positions and the reduction display through the
// real view, gestures through the view tree with the host's edits recorded, the
// picture checked at pixels, the meter fed by the real processor, and the built
// bundle opening it.
#include "plugins/compressor/plugin.h"

#include "editor_checks.h"
#include "dynamics_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace editor_test;
using namespace VSTGUI;

namespace {

constexpr int threshold = 0;
constexpr int ratio = 1;
constexpr int knee = 2;
constexpr int makeup = 5;
constexpr int bypass = 6;
constexpr double defaultRatio = 0.46275642631951835;

const Modifiers shift = modifiers({ModifierKey::Shift});
const Modifiers alt = modifiers({ModifierKey::Alt});

// The plot's axes: -60..0 dB over (72, 110, 800, 420).
double x(double d) { return 72 + (d + 60) * 728 / 60; }
double y(double d) { return 420 - (d + 60) * 310 / 60; }

using CompressorView = DynamicsView<vlc::Plugin>;

} // namespace

TEST_F(CompressorView, HandlesSitOnTheCurveAtTheWorkedValues)
{
    // T: the threshold, 0.5625 dB down in the knee; R: capped at -0.5 dB, 17.5 dB over.
    expectNear(graph->handle(0), CPoint(x(-18), y(-18.5625)));
    expectNear(graph->handle(1), CPoint(x(-0.5), y(-13.625)));
    EXPECT_EQ(graph->activeHandle, 0);

    e.setValue(threshold, 1.0);
    EXPECT_LT(graph->handle(1).x, graph->handle(0).x) << "with the threshold at 0 dBFS R sits left of T";
    EXPECT_DOUBLE_EQ(graph->handle(1).x, x(-0.5));

    // Threshold -60, ratio 1, make-up +24: R at -42 dB lies at -18 dB.
    e.setValue(threshold, 0);
    e.setValue(ratio, 0);
    e.setValue(makeup, 1);
    expectNear(graph->handle(1), CPoint(x(-42), y(-18)));
    // Threshold 0: both lie above 0 dB, and their y stops at the plot's top.
    e.setValue(threshold, 1);
    expectNear(graph->handle(0), CPoint(x(0), 110));
    expectNear(graph->handle(1), CPoint(x(-0.5), 110));
    // Bypass leaves the handles on the compressing curve.
    e.setValue(bypass, 1);
    e.setValue(threshold, 0);
    expectNear(graph->handle(1), CPoint(x(-42), y(-18)));
}

TEST_F(CompressorView, APlotClickPicksTheNearerHandleATieR)
{
    const CPoint t = graph->handle(0), r = graph->handle(1);
    const CPoint half((t.x + r.x) / 2, (t.y + r.y) / 2);
    e.window->mouseDown(half);
    e.window->mouseUp(half);
    EXPECT_EQ(graph->activeHandle, 1);
    EXPECT_EQ(edits(), (std::vector<Edit>{begin(ratio), end(ratio)}));
    edits().clear();

    // Alt: the ring moves to the nearer handle, the drag edits the knee.
    e.window->mouseDown(CPoint(t.x + 3, t.y + 3), MouseButton::Left, alt);
    EXPECT_EQ(graph->activeHandle, 0);
    e.window->mouseMove(CPoint(t.x + 3, t.y - 17), MouseButton::Left, alt);
    e.window->mouseUp(CPoint(t.x + 3, t.y - 17));
    expectEdits(edits(), {begin(knee), perform(knee, 8.0 / 24), end(knee)});
}

TEST_F(CompressorView, ThresholdFollowsTheMouseAtThePlotsScale)
{
    const CPoint t = graph->handle(0);
    e.window->mouseDown(t);
    e.window->mouseMove(CPoint(t.x + 72.8, t.y + 40)); // 6 dB right; vertical moves do nothing
    ASSERT_EQ(edits().size(), 2u);
    EXPECT_NEAR(edits()[1].value, 0.8, 1e-12);
    EXPECT_NEAR(e.value(threshold), 0.8, 1e-12);
    // With Shift a tenth; the value stops at 0 dBFS.
    e.window->mouseMove(CPoint(t.x + 72.8 + 121.33, t.y), MouseButton::Left, shift);
    EXPECT_NEAR(e.value(threshold), 0.8 + 0.1 * 121.33 * 60 / 728 / 60, 1e-9);
    e.window->mouseMove(CPoint(t.x + 1000, t.y));
    EXPECT_EQ(e.value(threshold), 1.0);
    e.window->mouseUp(CPoint(t.x + 1000, t.y));
    EXPECT_EQ(edits().front(), begin(threshold));
    EXPECT_EQ(edits().back(), end(threshold));
    EXPECT_EQ(std::count_if(edits().begin(), edits().end(), [](const Edit& x) { return x.kind == Edit::End; }), 1);
}

struct RatioCase {
    double dy; // points, down positive
    double expected;
    const char* what;
};

void PrintTo(const RatioCase& c, std::ostream* out) { *out << c.what; }

class RatioDrag : public CompressorView, public ::testing::WithParamInterface<RatioCase>
{ };

TEST_P(RatioDrag, SolvesTheRatioThroughTheMovedPoint)
{
    const RatioCase& c = GetParam();
    const CPoint r = graph->handle(1);
    e.window->mouseDown(r);
    e.window->mouseMove(CPoint(r.x, r.y + c.dy));
    e.window->mouseUp(CPoint(r.x, r.y + c.dy));
    ASSERT_EQ(edits().size(), 3u);
    EXPECT_EQ(edits()[0], begin(ratio));
    EXPECT_NEAR(edits()[1].value, c.expected, 1e-12);
    EXPECT_EQ(edits()[2], end(ratio));
}

// Defaults: overshoot 17.5 dB above the knee, output overshoot 4.375 dB; a point
// moves the output by -60/310 dB.
INSTANTIATE_TEST_SUITE_P(
    Compressor, RatioDrag,
    ::testing::Values(RatioCase{31, 1.0, "down until G <= 0: ratio 20"},
                      RatioCase{22.6, 1.0, "G just above 0: capped at 20"},
                      RatioCase{-70, 0.0, "up past the input level: ratio 1"},
                      RatioCase{-10, std::log(17.5 / (4.375 + 600.0 / 310)) / std::log(20.0), "up 10 points"},
                      RatioCase{10, std::log(17.5 / (4.375 - 600.0 / 310)) / std::log(20.0), "down 10 points"}));

TEST_F(CompressorView, RatioInsideTheKneeUsesTheEffectiveOvershoot)
{
    // Threshold 0: R at -0.5 dB, o = -0.5 inside the 6 dB knee, r = 2.5^2 / 12.
    e.setValue(threshold, 1.0);
    const CPoint r = graph->handle(1);
    e.window->mouseDown(r);
    e.window->mouseMove(CPoint(r.x, r.y - 1));
    const double effective = 2.5 * 2.5 / 12;
    const double g = effective * (1 / 4.0 - 1); // the knee's gain at o = -0.5 with ratio 4
    const double solved = effective / (effective + g + 60.0 / 310);
    ASSERT_EQ(edits().size(), 2u);
    EXPECT_NEAR(edits()[1].value, std::log(solved) / std::log(20.0), 1e-12);
}

TEST_F(CompressorView, DoubleClicksResetInOneCompleteEdit)
{
    e.setValue(threshold, 0.2);
    e.setValue(knee, 0.9);
    const CPoint t = graph->handle(0);
    e.window->mouseDown(t, MouseButton::Left, {}, 2);
    e.window->mouseUp(t);
    EXPECT_EQ(edits(), complete(threshold, 0.7));
    edits().clear();
    e.window->mouseDown(graph->handle(1), MouseButton::Left, alt, 2);
    EXPECT_EQ(graph->activeHandle, 1);
    EXPECT_EQ(edits(), complete(knee, 0.25));
    edits().clear();
    e.setValue(ratio, 0.1);
    e.window->mouseDown(graph->handle(1), MouseButton::Left, {}, 2);
    expectEdits(edits(), complete(ratio, defaultRatio));
}

TEST_F(CompressorView, WheelStepsTheKneeAlsoInsideAnOpenDrag)
{
    e.window->mouseWheel(CPoint(300, 300), 2);
    expectEdits(edits(), complete(knee, 8.0 / 24));
    edits().clear();
    e.window->mouseWheel(CPoint(300, 300), -1, shift);
    expectEdits(edits(), complete(knee, (8 - 0.1) / 24));
    edits().clear();
    e.window->mouseWheel(CPoint(300, 300), 100);
    expectEdits(edits(), complete(knee, 1.0));
    edits().clear();
    // Outside the plot the wheel is not the editor's.
    e.window->mouseWheel(CPoint(800, 300), 2);
    e.window->mouseWheel(CPoint(300, 420), 2);
    EXPECT_TRUE(edits().empty());

    const CPoint t = graph->handle(0);
    e.window->mouseDown(t);
    e.window->mouseWheel(CPoint(300, 300), -24);
    e.window->mouseUp(t);
    std::vector<Edit> expected{begin(threshold)};
    for (const Edit& x : complete(knee, 0.0))
        expected.push_back(x);
    expected.push_back(end(threshold));
    EXPECT_EQ(edits(), expected);
}

TEST_F(CompressorView, ANewPressEndsTheRunningDragFirst)
{
    const CPoint t = graph->handle(0);
    e.window->mouseDown(CPoint(110, 536)); // knob 0
    e.window->mouseDown(t);
    e.window->mouseDown(CPoint(900, 40)); // bypass: the drag goes on
    e.window->mouseCancel();
    expectEdits(edits(),
                {begin(threshold), end(threshold), begin(threshold), begin(bypass), perform(bypass, 1.0), end(bypass),
                 end(threshold)});
}

TEST_F(CompressorView, ReductionJumpsUpAndFallsHalfADecibelPerTick)
{
    e.publish(-20, -25, 30);
    e.tick();
    EXPECT_EQ(graph->reductionLevel, 30);
    EXPECT_EQ(graph->reductionReadout(), "GR  30.0 dB");
    e.tick();
    EXPECT_EQ(graph->reductionLevel, 29.5);
    e.publish(-20, -25, 10); // lower than the falling display
    e.tick();
    EXPECT_EQ(graph->reductionLevel, 29);
    e.publish(-20, -25, 35);
    e.tick();
    EXPECT_EQ(graph->reductionLevel, 35);
    e.tick(100);
    EXPECT_EQ(graph->reductionLevel, 0) << "never below 0 while no data arrives";

    e.controller->meter.reset();
    e.publish(-20, -25, 12);
    e.tick();
    EXPECT_EQ(graph->reductionLevel, 0) << "without a meter record nothing changes";
}

TEST_F(CompressorView, StatusReturnsToWaitingAfterAudioStops)
{
    e.publish(-20, -20, 0);
    e.tick();
    EXPECT_STREQ(graph->statusText(), "LIVE INPUT / OUTPUT");
    e.tick(39); // -98 dB
    EXPECT_STREQ(graph->statusText(), "LIVE INPUT / OUTPUT");
    e.tick(); // -100 dB
    EXPECT_STREQ(graph->statusText(), "Waiting for audio");
    e.controller->meter.reset();
    EXPECT_STREQ(graph->statusText(), "Awaiting host connection");
}

TEST_F(CompressorView, TheReadoutFollowsTheProcessorsMeterRecord)
{
    MeteredProcessor<vlc::Processor, vlc::Plugin> processor(e);
    // A full-scale square wave settles at 13.5 dB of reduction with the defaults.
    processor.process(1.0f, 400);
    e.tick();
    const double published = processor.reductionDb();
    EXPECT_NEAR(published, 13.5, 0.01);
    EXPECT_EQ(graph->reductionLevel, published);
    EXPECT_EQ(graph->reductionReadout(), "GR  13.5 dB");
    EXPECT_STREQ(graph->statusText(), "LIVE INPUT / OUTPUT");

    // Quiet audio: the gain releases and the display follows no faster than 0.5 dB a tick.
    processor.process(0.01f, 400);
    e.tick();
    EXPECT_LT(processor.reductionDb(), 0.01);
    EXPECT_EQ(graph->reductionLevel, published - 0.5);
}

TEST_F(CompressorView, RendersCurveHandlesBandAndMeterAtTheirPixels)
{
    e.render("compressor-default.png");
    // The curve above the knee: input -5 dB gives -14.75 dB.
    const std::vector<Probe> common{
        {x(-5), y(-14.75), colours::blue, "curve above the knee"},
        // Knee band from -21 to -15 dB, away from the curve and the grid.
        {547, 300, blend(colours::plotBack, colours::yellow, 16), "inside the knee band", 1},
        {616, 300, blend(colours::plotBack, colours::yellow, 16), "inside the knee band", 1},
        {543, 300, colours::plotBack, "left of the knee band"},
        {620, 300, colours::plotBack, "right of the knee band"},
        {x(-18) + 8, y(-18.5625), colours::yellow, "T's disk"},
        {x(-18) + 16, y(-18.5625), colours::yellow, "T's ring"},
        {x(-0.5) - 8, y(-13.625), colours::purple, "R's disk"},
        {x(-0.5), y(-13.625) + 16, colours::plotBack, "no ring on R"},
        {875, 115, colours::plotBack, "no reduction: empty bar"},
        {900, 40, colours::green, "bypass off"},
    };
    expectPixels(e, common);
    expectKnobArcs(e, {0.7, defaultRatio, 0.25, 0.6058715015092473, 0.4036944086183503, 1.0 / 3},
                   {colours::yellow, colours::purple, colours::blue, colours::blue, colours::blue, colours::blue});

    // A reduction of 12 dB: half the bar; the live point at -20 / -30 dB.
    e.publish(-20, -30, 12);
    e.tick();
    e.render("compressor-live.png");
    expectPixels(e,
                 {{875, 260, colours::yellow, "bar above 12 dB"},
                  {875, 270, colours::plotBack, "bar below 12 dB"},
                  {x(-20), y(-30), colours::green, "live point"}});
    expectNotPixel(e, x(-20), 400, colours::plotBack, "live point's vertical line");
    expectNotPixel(e, 200, y(-30), colours::plotBack, "live point's horizontal line");
    // 30 dB fills the bar.
    e.publish(-20, -30, 30);
    e.tick();
    e.render();
    expectPixels(e, {{875, 418, colours::yellow, "a full bar"}});

    // Bypass: the curve is the muted unity line, the handles keep the compressor's settings.
    e.setValue(bypass, 1);
    e.setValue(knee, 0);
    e.window->mouseDown(graph->handle(1) + CPoint(2, 2));
    e.window->mouseUp(graph->handle(1) + CPoint(2, 2));
    e.render("compressor-bypassed.png");
    expectPixels(e,
                 {{x(-5), y(-5), colours::muted, "bypassed curve"},
                  {x(-5), y(-14.75), colours::plotBack, "no compressing curve"},
                  {x(-18) + 2, 300, colours::plotBack, "no knee band at knee 0"},
                  {x(-0.5), y(-13.625) + 15.5, colours::purple, "R's ring", 3},
                  {x(-18) + 16, y(-18), colours::plotBack, "no ring on T"},
                  {900, 40, colours::grid, "bypass on"}});
}

TEST(CompressorBundleEditor, OpensFromTheBundlesDescriptionAt1000By650) { expectBundleEditorOpens("VL Compressor"); }

TEST_F(CompressorView, EveryTickDrawsWhatAFullRedrawDraws) { expectTicksDrawAsFromScratch(e.tickSequence(bypass)); }

TEST_F(CompressorView, AMoveWithoutTheButtonEndsTheDrag)
{
    {
        SCOPED_TRACE("knob");
        expectMoveWithoutButtonEndsDrag(e, CPoint(110 + 155 * makeup, 536), CPoint(110 + 155 * makeup, 520), makeup);
    }
    SCOPED_TRACE("handle T");
    const CPoint t = graph->handle(0);
    expectMoveWithoutButtonEndsDrag(e, t, CPoint(t.x + 72.8, t.y), threshold);
}
