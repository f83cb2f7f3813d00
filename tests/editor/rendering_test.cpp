// The reverb's editor rendered offscreen, checked at pixels whose colour follows
// from the layout: panel, buttons, plot, handles, meter bars and knob arcs. The
// images stay in the build tree's test artefacts.
#include "reverb_editor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace editor_test;
using namespace VSTGUI;

namespace {

// Probes are compared with EXPECT_EQ, so these must be the exact colours drawn, and a probe has to
// sit where its colour covers the whole pixel; a blended edge pixel would fail.
constexpr CColor panel(22, 28, 35);
constexpr CColor text(222, 229, 236);
constexpr CColor grid(47, 58, 69);
constexpr CColor muted(145, 160, 174);
constexpr CColor green(111, 211, 179);
constexpr CColor plotBack(9, 13, 18);
constexpr CColor blue(84, 152, 248);
constexpr CColor purple(158, 130, 240);
constexpr CColor valueBoxBack(29, 39, 49);
constexpr CColor knobPanelFill(18, 24, 31);
constexpr CColor inputBar(112, 147, 170);

// Coordinates may be fractions because some come from a formula; the pixel read is the one holding
// the point, so x = 277.66 reads column 277.
struct Probe {
    double x, y;
    CColor colour;
    const char* what;
};

void expectPixels(const ReverbEditor& e, const std::vector<Probe>& probes)
{
    // A mismatch does not end the loop, so one run reports each wrong pixel with its place and the
    // channels found.
    for (const Probe& p : probes) {
        const CColor c = e.pixel(p.x, p.y);
        EXPECT_EQ(c, p.colour) << p.what << " at (" << p.x << ", " << p.y << "): got " << int(c.red) << ", "
                               << int(c.green) << ", " << int(c.blue) << ", " << int(c.alpha);
    }
}

// A point on knob j's ring (radius 30 around (110 + 155 j, 536)) at an angle in
// degrees, clockwise on screen from the right.
Probe onRing(int j, double degrees, CColor colour, const char* what)
{
    const double a = degrees * std::numbers::pi / 180;
    // Screen y grows downwards, so a positive sine lies below the centre: 135 degrees on knob 0
    // gives about (88.8, 557.2), the lower left, where the arcs start.
    return {110 + 155.0 * j + 30 * std::cos(a), 536 + 30 * std::sin(a), colour, what};
}

// Knob j at normalized v: the arc covers 135 to 135 + 270 v degrees.
std::vector<Probe> knob(int j, double v, CColor arc)
{
    // Each probe sits in the middle of its stretch, away from the ends. At v = 0.5 the arc runs
    // from 135 to 270 degrees and is probed at 202.5; the rest, up to 405, is probed at 337.5.
    std::vector<Probe> probes;
    // At v = 0.02 the arc spans 5.4 degrees, under 3 pixels at radius 30; arcs that short or
    // shorter get no probe.
    if (v > 0.02)
        probes.push_back(onRing(j, 135 + 135 * v, arc, "middle of the knob's arc"));
    // From v = 0.95 on, at most 13.5 degrees of bare ring remain, about 7 pixels, and the ring
    // probe is left out.
    if (v < 0.95)
        probes.push_back(onRing(j, (135 + 270 * v + 405) / 2, grid, "ring beyond the arc"));
    return probes;
}

double colourDistance(const CColor& a, const CColor& b)
{
    // The channels promote to int before the subtraction, so a negative difference does not wrap.
    // Alpha takes no part.
    return std::abs(a.red - b.red) + std::abs(a.green - b.green) + std::abs(a.blue - b.blue);
}

// The pointer: at radius 11 the anti-aliased line lies nearer the text colour than the knob panel.
void expectPointer(const ReverbEditor& e, int j, double v)
{
    // The pointer aims at the arc's end: v = 0.5 gives 270 degrees, straight up, which for knob 0
    // is the pixel (110, 525).
    const double a = (135 + 270 * v) * std::numbers::pi / 180;
    const CColor c = e.pixel(110 + 155.0 * j + 11 * std::cos(a), 536 + 11 * std::sin(a));
    EXPECT_LT(colourDistance(c, text), colourDistance(c, knobPanelFill)) << "pointer of knob " << j;
}

struct Rendering : ::testing::Test {
    // A failed ASSERT here keeps the test body from running, which matters because rendering and
    // reading pixels use the window without checking it.
    void SetUp() override { ASSERT_TRUE(e.open()); }
    ReverbEditor e;
};

} // namespace

TEST_F(Rendering, DefaultValues)
{
    e.tick();
    e.render("reverb-editor-default.png");
    // The probes are absolute positions in a 1000 x 650 window, so another size ends the test here
    // instead of in a run of wrong colours.
    ASSERT_EQ(e.window->getWidth(), 1000);
    ASSERT_EQ(e.window->getHeight(), 650);

    // D sits where the slope reaches -60 dB: 72 + (2.8 + 0.025) x 72.8 = 277.66; P at 25 of 150 ms.
    const double dX = 72 + 2.825 * 72.8;
    // 25 of 150 ms is a sixth of the 728 pixel axis: 72 + 121.33 = 193.33, read as column 193.
    const double pX = 72 + 728.0 / 6;
    std::vector<Probe> probes{
        {3, 3, panel, "panel"},
        {996, 646, panel, "panel"},
        {650, 80, panel, "panel"},
        {879, 27, green, "bypass button, on"},
        {973, 59, green, "bypass button, on"},
        {681, 27, grid, "preset button"},
        {855, 59, grid, "preset button"},
        {150, 150, plotBack, "plot above the envelope"},
        {700, 300, plotBack, "plot above the flat tail"},
        {400, 193, grid, "-20 dB grid line"},
        {363, 250, grid, "4 s grid line"},
        {600, 359, blue, "envelope on the bottom edge"},
        {600, 360, blue, "envelope on the bottom edge"},
        {73, 359, blue, "envelope before the pre-delay"},
        {dX, 339, blue, "handle D"},
        {dX - 9, 348, blue, "handle D"},
        {pX, 411, purple, "handle P"},
        {pX + 9, 420, purple, "handle P"},
        {600, 420, grid, "pre-delay strip"},
        {862, 140, plotBack, "empty input trough"},
        {862, 419, plotBack, "empty input trough"},
        {914, 300, plotBack, "empty output trough"},
        {30, 496, knobPanelFill, "knob panel"},
        {24, 600, grid, "knob panel frame"},
        {500, 635, grid, "knob panel frame"},
        {56, 580, valueBoxBack, "value box"},
        {53, 590, grid, "value box frame"},
    };
    // Normalized values in knob order, written out rather than read from the controller, so a
    // changed parameter default fails here too. The second is 25 / 150, the same pre-delay that
    // places handle P.
    const double defaults[] = {0.6495607655709434, 0.16666666666666666, 0.18,
                               0.6194594401574398, 0.4024661276243884,  0.4000000000000001};
    for (int j = 0; j < 6; ++j) {
        for (const Probe& p : knob(j, defaults[j], j == 1 ? purple : blue))
            probes.push_back(p);
        expectPointer(e, j, defaults[j]);
    }
    expectPixels(e, probes);
}

TEST_F(Rendering, OtherValuesBypassedWithLevels)
{
    // Decay 8 s, pre-delay 75 ms, mix 0, tone and low-cut at their ends, size 1.
    const double values[] = {1.0, 0.5, 0.0, 1.0, 0.03, 1.0 / 3};
    for (int id = 0; id < 6; ++id)
        e.setValue(id, values[id]);
    e.setValue(6, 1.0);
    e.publish(-40, 0);
    e.tick();
    e.render("reverb-editor-values.png");

    // Pre-delay and decay add up as in the default test: 8.075 s at 72.8 pixels a second ends at
    // 659.86, so the envelope probe at x = 750 lies to the right of handle D.
    const double dX = 72 + 8.075 * 72.8;
    std::vector<Probe> probes{
        {3, 3, panel, "panel"},
        {879, 27, grid, "bypass button, bypassed"},
        {973, 59, grid, "bypass button, bypassed"},
        {750, 359, muted, "envelope while bypassed"},
        {dX, 339, blue, "handle D keeps its colour"},
        {72 + 364.0, 411, purple, "handle P keeps its colour"},
        // -40 dB: the bar starts at 420 - 285 x 40 / 80 = 277.5.
        {862, 279, inputBar, "input bar below its top"},
        {862, 419, inputBar, "input bar bottom"},
        {862, 276, plotBack, "input trough above the bar"},
        // 0 dB: the full bar.
        {914, 135, green, "full output bar top"},
        {914, 419, green, "full output bar bottom"},
        {930, 300, panel, "beside the output trough"},
    };
    for (int j = 0; j < 6; ++j) {
        for (const Probe& p : knob(j, values[j], j == 1 ? purple : blue))
            probes.push_back(p);
        expectPointer(e, j, values[j]);
    }
    // At 1 the arc runs over the top to the lower right; at 0 nothing is drawn over the ring.
    probes.push_back(onRing(0, 400, blue, "end of a full arc"));
    // At v = 0 knob() has probed this ring only at its top, 270 degrees; this adds a second point
    // further round.
    probes.push_back(onRing(2, 300, grid, "ring of an empty arc"));
    expectPixels(e, probes);
}

TEST_F(Rendering, MeterBarTopsFollowTheLevel)
{
    struct Level {
        double db;
        double top; // 420 - 285 (db + 80) / 80, within 135..420
    };
    // -100 and 6 dB lie outside the scale and must give the same tops as -80 and 0 dB. In between,
    // -60 dB gives 420 - 285 x 20 / 80 = 348.75.
    for (Level l : {Level{-80, 420}, Level{-100, 420}, Level{-60, 348.75}, Level{-40, 277.5}, Level{-10, 170.625},
                    Level{0, 135}, Level{6, 135}}) {
        // Each level gets its own controller, meter and view, so nothing shown for one level can
        // carry over into the next.
        ReverbEditor fresh;
        ASSERT_TRUE(fresh.open());
        fresh.publish(l.db, l.db);
        fresh.tick();
        fresh.render();
        for (int x : {862, 914}) {
            const CColor bar = x == 862 ? inputBar : green;
            // An empty bar has no top to probe: only the lowest trough row is checked, and the
            // checks below, which expect a bar, are skipped.
            if (l.top > 419) {
                EXPECT_EQ(fresh.pixel(x, 419), plotBack) << l.db << " dB: empty bar";
                continue;
            }
            // A top at 348.75 covers row 348 only in part, so the probes step around it: row 349
            // must be full bar and row 346 bare trough.
            EXPECT_EQ(fresh.pixel(x, l.top + 1), bar) << l.db << " dB";
            EXPECT_EQ(fresh.pixel(x, 419), bar) << l.db << " dB";
            // A full bar starts at the trough's own top, 135, so two pixels higher is no longer
            // trough.
            if (l.top > 136) {
                EXPECT_EQ(fresh.pixel(x, l.top - 2), plotBack) << l.db << " dB";
            }
        }
    }
}

TEST_F(Rendering, BypassTurnsTheEnvelopeMutedOnTheNextTick)
{
    e.render();
    EXPECT_EQ(e.pixel(600, 359), blue);
    // The press alone, with no release, has to switch the bypass.
    e.window->mouseDown(CPoint(900, 40));
    e.tick();
    // Calls the window's own render() because ReverbEditor::render() goes through renderAll(): the
    // new colours must appear without asking for a full redraw.
    e.window->render();
    EXPECT_EQ(e.pixel(600, 359), muted);
    EXPECT_EQ(e.pixel(879, 27), grid);
}

TEST_F(Rendering, EveryTickDrawsWhatAFullRedrawDraws)
{
    expectTicksDrawAsFromScratch(e.tickSequence(vlr::Plugin::bypassId));
}
