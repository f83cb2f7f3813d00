// The built de-esser bundle in a real X11 window of the JUCE peer host on a virtual
// display: double clicks on the knobs reset them in the host, a drag on the strip
// moves the threshold and a click on the bypass button toggles Bypass.
#include "peer_window.h"

#include <gtest/gtest.h>

#include <string>

using namespace editor_test;

TEST(DeEsserRealWindow, KnobResetsAThresholdDragAndBypassReachTheHost)
{
    PeerHostWindow host(BUNDLE);
    ASSERT_FALSE(host.window().empty()) << "the peer host showed no editor window:\n" << host.output();

    // The peer host leaves its instance with the values of its state test: a double
    // click on each knob brings it back to its default.
    for (int j = 0; j < 6; ++j)
        ASSERT_TRUE(host.click(110 + 155 * j, 536, 2));
    // From -28 dB along the strip: +73 points is +6 dB.
    ASSERT_TRUE(host.drag(300, 420, 373, 420));
    ASSERT_TRUE(host.click(926, 43));

    // The bypass click comes last; its gesture's end means every input before it arrived.
    EXPECT_TRUE(host.finish([&] { return host.has("gesture 6 end"); }));
    for (int j = 0; j < 6; ++j)
        EXPECT_TRUE(host.has("gesture " + std::to_string(j) + " begin")) << "knob " << j;
    // The host sees parameters as 32-bit floats.
    EXPECT_TRUE(host.has("edit 1 0.613147")) << "Frequency reset";
    const std::vector<double> thresholds = host.editsOf(0);
    ASSERT_GE(thresholds.size(), 2u);
    EXPECT_NEAR(thresholds.front(), 0.5333333, 1e-6) << "Threshold reset";
    EXPECT_NEAR(thresholds.back(), (32 + 73 * 60 / 728.0) / 60, 1e-5) << "the drag ends 6 dB higher";
    EXPECT_TRUE(host.has("gesture 0 end"));
    EXPECT_EQ(host.editsOf(6).size(), 1u) << "Bypass toggled once";
    if (HasFailure())
        std::fputs(host.output().c_str(), stderr);
}

TEST(DeEsserRealWindow, EditorRepaintsWhatAnotherWindowCovered)
{
    expectEditorRepaintsAfterCover(BUNDLE, "deesser-cover");
}
