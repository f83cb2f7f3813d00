// The built bundle in a real X11 window of the JUCE peer host on a virtual
// display: clicks sent with xdotool reach the editor, its edits reach the host,
// and screenshots of the window match the offscreen rendering of the same values.
#include "peer_window.h"
#include "reverb_editor.h"

#include <gtest/gtest.h>

using namespace editor_test;
using namespace VSTGUI;

TEST(RealWindow, ClicksReachTheEditorAndTheWindowShowsTheOffscreenRendering)
{
    PeerHostWindow host(REVERB_BUNDLE, 12);
    ASSERT_TRUE(host.waitForWindow()); // at 1000 by 650

    // The peer host leaves its instance with the values of its state test: the preset
    // button brings the six back to their defaults, Bypass stays as it is.
    host.click(700, 40);
    ReverbEditor reference;
    ASSERT_TRUE(reference.open());
    // Which state the host's Bypass is in, from the button's colour on screen.
    const bool bypassed = host.bypassedOnScreen("window-preset.png");
    reference.setValue(6, bypassed ? 1 : 0);
    reference.tick();
    reference.render(bypassed ? "window-reference-bypassed.png" : "window-reference-on.png");
    EXPECT_LE(host.waitForMatch("window-preset.png", *reference.window), allowedMismatch)
        << "the window differs from the offscreen rendering; see " << artefactPath("window-preset.png");

    // The bypass button toggles Bypass in the host, and the window shows the other state.
    host.click(926, 43);
    reference.setValue(6, bypassed ? 0 : 1);
    reference.tick();
    reference.render(bypassed ? "window-reference-on.png" : "window-reference-bypassed.png");
    EXPECT_LE(host.waitForMatch("window-toggled.png", *reference.window), allowedMismatch)
        << "see " << artefactPath("window-toggled.png");

    EXPECT_TRUE(host.finish());
    // The host sees parameters as 32-bit floats.
    EXPECT_TRUE(host.has("edit 0 0.649561")) << "preset: Decay";
    EXPECT_TRUE(host.has("edit 2 0.18")) << "preset: Mix";
    EXPECT_TRUE(host.has("gesture 6 begin"));
    EXPECT_TRUE(host.has(bypassed ? "edit 6 0" : "edit 6 1")) << "bypass toggled";
    EXPECT_TRUE(host.has("gesture 6 end"));
    if (HasFailure())
        std::fputs(host.output().c_str(), stderr);
}
