/*
 * Turns expectations about an editor into GoogleTest failures: colours at pixels, the order and
 * values of recorded edits, and the view a built bundle hands out. The knob check works out points
 * on the ring and passes them to the general pixel check, which shares one colour comparison with
 * its negative form. The drag check sends events into the fixture's window and compares what the
 * recorder collected. A fatal assertion in a helper leaves that helper alone, so the calling test
 * runs on after it.
 */
#include "editor_checks.h"

#include "test_host.h"

#include "pluginterfaces/gui/iplugview.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>

namespace editor_test {

using namespace VSTGUI;

namespace {

std::string describe(const CColor& c)
{
    return std::to_string(c.red) + ", " + std::to_string(c.green) + ", " + std::to_string(c.blue) + ", " +
        std::to_string(c.alpha);
}

// The tolerance holds for red, green and blue separately, while alpha must match exactly.
bool close(const CColor& a, const CColor& b, int tolerance)
{
    return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
        std::abs(a.blue - b.blue) <= tolerance && a.alpha == b.alpha;
}

} // namespace

void expectPixels(const EditorFixture& e, const std::vector<Probe>& probes)
{
    for (const Probe& p : probes) {
        const CColor c = e.pixel(p.x, p.y);
        EXPECT_TRUE(close(c, p.colour, p.tolerance))
            << p.what << " at (" << p.x << ", " << p.y << "): got " << describe(c) << ", wanted " << describe(p.colour);
    }
}

void expectNotPixel(const EditorFixture& e, double x, double y, const CColor& colour, const char* what)
{
    // With tolerance 0 below, a difference of one step in a single channel is enough to pass.
    const CColor c = e.pixel(x, y);
    EXPECT_FALSE(close(c, colour, 0)) << what << " at (" << x << ", " << y << "): still " << describe(c);
}

CColor blend(const CColor& background, const CColor& colour, int alpha)
{
    // Dividing by 255.0 keeps the fraction until lround: 22 towards 222 at alpha 128 gives 122.39,
    // so 122. Alpha 0 returns the background, 255 the colour.
    auto mix = [alpha](int b, int c) { return static_cast<uint8_t>(std::lround(b + (c - b) * alpha / 255.0)); };
    return CColor(mix(background.red, colour.red), mix(background.green, colour.green),
                  mix(background.blue, colour.blue));
}

void expectKnobArcs(const EditorFixture& e, const std::array<double, 6>& values,
                    const std::array<CColor, 6>& arcColours)
{
    // y grows downwards, so growing angles run clockwise: 135 degrees is the lower left end of the
    // ring and 405 the lower right.
    auto onRing = [](int j, double degrees) {
        const double a = degrees * std::numbers::pi / 180;
        return CPoint(110 + 155.0 * j + 30 * std::cos(a), 536 + 30 * std::sin(a));
    };
    for (int j = 0; j < 6; ++j) {
        const double v = values[j];
        std::vector<Probe> probes;
        // At 0.02 the arc spans 5.4 degrees, under 3 points along the ring, too short for a
        // dependable probe. For v = 0.5 the arc ends at 270 degrees and the probe sits at 202.5.
        if (v > 0.02) {
            const CPoint p = onRing(j, 135 + 135 * v);
            probes.push_back({p.x, p.y, arcColours[j], "middle of the knob's arc"});
        }
        // The probe lies halfway between the arc's end and 405 degrees, at 337.5 for v = 0.5. Near
        // full value too little ring is left to hit.
        if (v < 0.95) {
            const CPoint p = onRing(j, (135 + 270 * v + 405) / 2);
            probes.push_back({p.x, p.y, colours::grid, "ring beyond the arc"});
        }
        SCOPED_TRACE("knob " + std::to_string(j));
        expectPixels(e, probes);
    }
}

void expectNear(const CPoint& actual, const CPoint& expected, double tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

void expectEdits(const std::vector<Edit>& actual, const std::vector<Edit>& expected)
{
    // Fatal, because the loop indexes both lists by the length of the first.
    ASSERT_EQ(actual.size(), expected.size()) << testing::PrintToString(actual);
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i].kind, expected[i].kind) << "edit " << i << ": " << testing::PrintToString(actual);
        EXPECT_EQ(actual[i].id, expected[i].id) << "edit " << i << ": " << testing::PrintToString(actual);
        if (expected[i].kind == Edit::Perform) {
            EXPECT_NEAR(actual[i].value, expected[i].value, 1e-12) << "edit " << i;
        }
    }
}

void expectMoveWithoutButtonEndsDrag(EditorFixture& e, VSTGUI::CPoint press, VSTGUI::CPoint moved,
                                     Steinberg::Vst::ParamID id)
{
    using namespace VSTGUI;
    auto& edits = e.recorder->edits;
    edits.clear();
    e.window->mouseDown(press);
    e.window->mouseMove(moved);
    // The expected value is read back from the controller, so this checks that host and controller
    // agree, not how far the drag should have gone.
    const double dragged = e.value(static_cast<int>(id));
    ASSERT_EQ(edits, (std::vector<Edit>{begin(id), perform(id, dragged)})) << "the drag itself";
    // The release happened where the window did not see it.
    e.window->mouseMove(CPoint(moved.x + 30, moved.y - 40), MouseEventButtonState());
    // A second move without the button would show up as a second end if the first had not closed
    // the gesture.
    e.window->mouseMove(CPoint(moved.x + 60, moved.y - 80), MouseEventButtonState());
    e.window->mouseMove(CPoint(moved.x - 20, moved.y + 50));
    e.window->mouseUp(CPoint(moved.x - 20, moved.y + 50));
    EXPECT_EQ(edits, (std::vector<Edit>{begin(id), perform(id, dragged), end(id)}));
    EXPECT_EQ(e.value(static_cast<int>(id)), dragged);
}

void expectBundleEditorOpens(const std::string& bundleName)
{
    using namespace Steinberg;
    std::string error;
    auto plugin = vl::test::Plugin::load(vl::test::bundlePath(bundleName), error);
    ASSERT_TRUE(plugin) << error;
    ASSERT_TRUE(plugin->initialize());
    // The name must match whole and in case; null gives no view either.
    EXPECT_EQ(plugin->controller->createView(nullptr), nullptr);
    EXPECT_EQ(plugin->controller->createView("Editor"), nullptr);
    EXPECT_EQ(plugin->controller->createView("editor2"), nullptr);
    IPlugView* view = plugin->controller->createView("editor");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
    ViewRect size;
    ASSERT_EQ(view->getSize(&size), kResultTrue);
    EXPECT_EQ(size.getWidth(), 1000);
    EXPECT_EQ(size.getHeight(), 650);
    // The editor opens only when it finds the description in the bundle's Resources.
    EXPECT_EQ(view->attached(nullptr, "VSTGUI.Offscreen"), kResultTrue);
    EXPECT_EQ(view->removed(), kResultOk);
    view->release();
}

} // namespace editor_test
