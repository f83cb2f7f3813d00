// The gate's editor: handle positions and the reduction display through the real
// view, gestures through the view tree with the host's edits recorded, the picture
// checked at pixels, the meter fed by the real processor, and the built bundle
// opening it.
#include "plugins/gate/plugin.h"

#include "editor_checks.h"
#include "dynamics_view.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace editor_test;
using namespace VSTGUI;

namespace {

constexpr int threshold = 0;
constexpr int range = 1;
constexpr int hold = 2;
constexpr int output = 5;
constexpr int bypass = 6;
constexpr double fallFactor = 0.7189237334319262;

const Modifiers shift = modifiers({ModifierKey::Shift});
const Modifiers alt = modifiers({ModifierKey::Alt});

// The plot's axes: -80..0 dB over (72, 110, 800, 420).
double x(double d) { return 72 + (d + 80) * 728 / 80; }
double y(double d) { return 420 - (d + 80) * 310 / 80; }

using GateView = DynamicsView<vlg::Plugin>;

} // namespace

TEST_F(GateView, HandlesSitWhereTheCurveSaysAndStayInside)
{
    // Defaults: threshold -40, range 60, output 0. D at -48 dB would lie at -108 dB:
    // it stops 13 points above the bottom.
    expectNear(graph->handle(0), CPoint(x(-40), y(-40)));
    expectNear(graph->handle(1), CPoint(x(-48), 420 - 13));

    // Threshold -80: D at -79.5 dB, above the threshold, so only the output gain moves
    // it; its x stops 42 points inside the left edge.
    e.setValue(threshold, 0);
    e.setValue(output, 0.5); // +6 dB
    expectNear(graph->handle(1), CPoint(72 + 42, y(-73.5)));
    expectNear(graph->handle(0), CPoint(72 + 13, y(-74)));

    // Threshold 0 with output +24: T in the top right corner, 13 points inside.
    e.setValue(threshold, 1);
    e.setValue(output, 1);
    expectNear(graph->handle(0), CPoint(800 - 13, 110 + 13));
    // Bypass is ignored.
    e.setValue(bypass, 1);
    expectNear(graph->handle(0), CPoint(800 - 13, 110 + 13));
}

TEST_F(GateView, DragsEditThresholdDepthAndHold)
{
    const CPoint t = graph->handle(0);
    e.window->mouseDown(t);
    e.window->mouseMove(CPoint(t.x + 91, t.y + 30)); // 10 dB right
    e.window->mouseUp(CPoint(t.x + 91, t.y + 30));
    expectEdits(edits(), {begin(threshold), perform(threshold, 0.625), end(threshold)});
    EXPECT_EQ(graph->activeHandle, 0);
    edits().clear();

    // D: down deepens the gate, 80 dB over the plot's height; Shift a tenth.
    const CPoint d = graph->handle(1);
    e.window->mouseDown(d);
    EXPECT_EQ(graph->activeHandle, 1);
    e.window->mouseMove(CPoint(d.x, d.y + 38.75));
    e.window->mouseMove(CPoint(d.x, d.y), MouseButton::Left, shift);
    e.window->mouseMove(CPoint(d.x, d.y + 1000));
    e.window->mouseUp(CPoint(d.x, d.y + 1000));
    expectEdits(edits(),
                {begin(range), perform(range, 0.875), perform(range, 0.8625), perform(range, 1.0), end(range)});
    edits().clear();

    // Alt: hold, 10 ms per point upward.
    const CPoint t2 = graph->handle(0);
    e.window->mouseDown(t2, MouseButton::Left, alt);
    e.window->mouseMove(CPoint(t2.x, t2.y - 5));
    e.window->mouseMove(CPoint(t2.x, t2.y + 1000));
    e.window->mouseUp(CPoint(t2.x, t2.y + 1000));
    expectEdits(edits(), {begin(hold), perform(hold, 0.075), perform(hold, 0.0), end(hold)});
}

TEST_F(GateView, DoubleClicksResetTheNearerHandlesParameter)
{
    e.setValue(range, 0.2);
    e.setValue(hold, 0.9);
    const CPoint d = graph->handle(1);
    e.window->mouseDown(d, MouseButton::Left, {}, 2);
    EXPECT_EQ(edits(), complete(range, 0.75));
    edits().clear();
    e.window->mouseDown(graph->handle(1), MouseButton::Left, alt, 2);
    EXPECT_EQ(edits(), complete(hold, 0.05));
    EXPECT_EQ(graph->activeHandle, 1);
    // A tie picks D. Threshold -80 puts T at (85, 407) and D at (114, 407).
    e.setValue(threshold, 0);
    expectNear(graph->handle(0), CPoint(85, 407));
    expectNear(graph->handle(1), CPoint(114, 407));
    e.window->mouseDown(CPoint(99, 407));
    EXPECT_EQ(graph->activeHandle, 0);
    e.window->mouseDown(CPoint(99.5, 407));
    EXPECT_EQ(graph->activeHandle, 1);
}

TEST_F(GateView, WheelStepsTheHoldInOneCompleteEditEach)
{
    e.window->mouseWheel(CPoint(300, 300), 3, shift);
    expectEdits(edits(), complete(hold, 103.0 / 2000));
    edits().clear();
    e.setValue(hold, 0.05);
    e.window->mouseWheel(CPoint(300, 300), 3);
    expectEdits(edits(), complete(hold, 130.0 / 2000));
    edits().clear();
    e.window->mouseWheel(CPoint(300, 300), -100);
    expectEdits(edits(), complete(hold, 0.0));
    edits().clear();
    e.window->mouseWheel(CPoint(300, 300), 1000);
    expectEdits(edits(), complete(hold, 1.0));
    edits().clear();
    e.window->mouseWheel(CPoint(850, 300), 3);
    EXPECT_TRUE(edits().empty());
}

TEST_F(GateView, ReductionShowsTheNewestBlockAndDecaysByAFactorPerTick)
{
    e.publish(-20, -20, 60);
    e.tick();
    EXPECT_EQ(graph->reductionLevel, 60);
    EXPECT_EQ(graph->reductionReadout(), "GR  60.0 dB");
    e.publish(-20, -20, 10); // no hold
    e.tick();
    EXPECT_EQ(graph->reductionLevel, 10);
    e.publish(-20, -20, 60);
    e.tick();
    e.tick(21);
    EXPECT_GE(graph->reductionLevel, 0.05);
    e.tick();
    EXPECT_LT(graph->reductionLevel, 0.05);
    EXPECT_NEAR(graph->reductionLevel, 60 * std::pow(fallFactor, 22), 1e-12);

    e.publish(-20, -20, 100);
    e.tick();
    EXPECT_EQ(graph->reductionLevel, 80);
    e.publish(-20, -20, -5);
    e.tick();
    EXPECT_EQ(graph->reductionLevel, 0);
}

TEST_F(GateView, TheReadoutFollowsTheProcessorsMeterRecord)
{
    MeteredProcessor<vlg::Processor, vlg::Plugin> processor(e);
    // -60 dBFS stays under the -40 dB threshold: the gate stays closed at its 60 dB range.
    processor.process(0.001f);
    e.tick();
    EXPECT_NEAR(processor.reductionDb(), 60, 1e-9);
    EXPECT_EQ(graph->reductionLevel, processor.reductionDb());
    EXPECT_EQ(graph->reductionReadout(), "GR  60.0 dB");
    // -6 dBFS opens it; the reduction the block ends with is what the display shows.
    processor.process(0.5f, 100);
    e.tick();
    EXPECT_LT(processor.reductionDb(), 0.01);
    EXPECT_EQ(graph->reductionLevel, processor.reductionDb());
    EXPECT_EQ(graph->reductionReadout(), "GR  0.0 dB");
}

TEST_F(GateView, RendersCurveBandHandlesAndMetersAtTheirPixels)
{
    e.render("gate-default.png");
    expectPixels(e,
                 {
                     {x(-30), y(-30), colours::blue, "curve above the threshold"},
                     // The 3 dB hysteresis band below the -40 dB threshold.
                     {411, 320, blend(colours::plotBack, colours::yellow, 16), "inside the band", 1},
                     {431, 320, blend(colours::plotBack, colours::yellow, 16), "inside the band", 1},
                     {406, 320, colours::plotBack, "left of the band"},
                     {438, 320, colours::plotBack, "right of the band"},
                     {x(-40) + 8, y(-40), colours::yellow, "T's disk"},
                     {x(-40) + 15.5, y(-40), colours::yellow, "T's ring"},
                     {x(-48) - 8, 407, colours::purple, "D's disk"},
                     {x(-48), 407 - 16, colours::plotBack, "no ring on D"},
                     {846, 300, colours::plotBack, "no input"},
                     {940, 115, colours::plotBack, "no reduction"},
                     {900, 40, colours::green, "bypass off"},
                 });
    expectKnobArcs(e, {0.5, 0.75, 0.05, 0.30293575075462364, 0.4036944086183503, 1.0 / 3},
                   {colours::yellow, colours::purple, colours::blue, colours::blue, colours::blue, colours::blue});

    // Output +12: the open side lifts 12 dB. Levels -40 / -50 and 40 dB of reduction.
    e.setValue(output, 2.0 / 3);
    e.publish(-40, -50, 40);
    e.tick();
    e.render("gate-live.png");
    expectPixels(e,
                 {{x(-30), y(-18), colours::blue, "lifted curve"},
                  {846, 270, colours::inputBar, "input bar below -40 dB"},
                  {846, 260, colours::plotBack, "input bar above -40 dB"},
                  {881, 305, CColor(142, 171, 190), "output bar below -50 dB"},
                  {881, 300, colours::plotBack, "output bar above -50 dB"},
                  {940, 260, colours::yellow, "reduction bar down to 40 dB"},
                  {940, 270, colours::plotBack, "reduction bar ends at 40 dB"}});
    e.publish(-20, -50, 0);
    e.tick();
    e.render();
    expectPixels(e, {{x(-20), y(-8), colours::green, "live dot"}});
    expectNotPixel(e, x(-20) + 7, y(-8), colours::plotBack, "live dot's halo");

    // Bypass: the muted diagonal, the dot on it, the handles where they were.
    e.setValue(bypass, 1);
    e.render("gate-bypassed.png");
    expectPixels(e,
                 {{x(-30), y(-30), colours::muted, "bypassed curve"},
                  {x(-30), y(-18), colours::plotBack, "no gate curve"},
                  {x(-20), y(-20), colours::green, "live dot on the diagonal"},
                  {x(-40) + 8, y(-28), colours::yellow, "T's disk"},
                  {900, 40, colours::grid, "bypass on"}});
}

TEST(GateBundleEditor, OpensFromTheBundlesDescriptionAt1000By650) { expectBundleEditorOpens("VL Gate"); }

TEST_F(GateView, EveryTickDrawsWhatAFullRedrawDraws) { expectTicksDrawAsFromScratch(e.tickSequence(bypass)); }

TEST_F(GateView, AMoveWithoutTheButtonEndsTheDrag)
{
    {
        SCOPED_TRACE("knob");
        expectMoveWithoutButtonEndsDrag(e, CPoint(110 + 155 * output, 536), CPoint(110 + 155 * output, 520), output);
    }
    SCOPED_TRACE("handle T");
    const CPoint t = graph->handle(0);
    expectMoveWithoutButtonEndsDrag(e, t, CPoint(t.x + 91, t.y), threshold);
}
