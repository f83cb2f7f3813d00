// The built de-esser bundle in a real X11 window of the JUCE peer host on a virtual
// display: double clicks on the knobs reset them in the host, the window then shows
// the offscreen rendering of the defaults, and a drag on the strip moves the threshold.
#include "editor_harness.h"
#include "peer_window.h"
#include "plugin.h"

#include <gtest/gtest.h>

using namespace editor_test;
using namespace VSTGUI;

TEST(DeEsserRealWindow, KnobResetsAndAThresholdDragReachTheHost)
{
    PeerHostWindow host(BUNDLE, 14);
    ASSERT_TRUE(host.waitForWindow()); // at 1000 by 650

    // The peer host leaves its instance with the values of its state test: a double
    // click on each knob brings it back to its default.
    for (int j = 0; j < 6; ++j)
        host.click(110 + 155 * j, 536, "click 1 sleep 0.5");

    EditorHarness<vlds::Plugin> reference;
    ASSERT_TRUE(reference.open());
    // Which state the host's Bypass is in, from the button's colour on screen.
    const bool bypassed = host.bypassedOnScreen("deesser-window-defaults.png");
    reference.setValue(vlds::bypassId, bypassed ? 1 : 0);
    reference.tick();
    reference.render("deesser-window-reference.png");
    EXPECT_LE(host.waitForMatch("deesser-window-defaults.png", *reference.window), allowedMismatch)
        << "the window differs from the offscreen rendering; see " << artefactPath("deesser-window-defaults.png");

    // A drag along the threshold strip: +73 points is +6 dB, from -28 to -22 dB.
    ASSERT_TRUE(host.xdotool("mousemove --window WINDOW 300 420 mousedown 1 sleep 0.2 "
                             "mousemove --window WINDOW 373 420 sleep 0.2 mouseup 1 sleep 0.5"));

    EXPECT_TRUE(host.finish());
    for (int j = 0; j < 6; ++j)
        EXPECT_TRUE(host.has("gesture " + std::to_string(j) + " begin")) << "knob " << j;
    // The host sees parameters as 32-bit floats.
    EXPECT_TRUE(host.has("edit 1 0.613147")) << "Frequency reset";
    EXPECT_TRUE(host.has("edit 0 0.533333")) << "Threshold reset";
    const std::vector<std::string> thresholds = host.linesStartingWith("edit 0 ");
    ASSERT_FALSE(thresholds.empty());
    EXPECT_EQ(thresholds.back().substr(0, 11), "edit 0 0.63") << "the drag ends 6 dB higher";
    EXPECT_TRUE(host.has("gesture 0 end"));
    if (HasFailure())
        std::fputs(host.output().c_str(), stderr);
}
