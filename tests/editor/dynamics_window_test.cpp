// The compressor's and the gate's bundles in a real X11 window of the JUCE peer
// host on a virtual display: double-clicks on the knobs bring the plot's handles to
// known places, and an xdotool drag of a handle edits its parameter in the host.
#include "peer_window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace editor_test;

namespace {

// The host leaves its instance with the values of its automation run: double-clicks
// reset these knobs (x = 110 + 155 j) to their defaults, one complete edit each.
void resetKnobs(const PeerHostWindow& host, const std::vector<int>& knobs)
{
    for (int j : knobs)
        ASSERT_TRUE(host.click(110 + 155 * j, 536, 2));
}

// Waits for the drag's end to reach the host, closes the editor, then looks at the
// drag's edits.
void expectDrag(PeerHostWindow& host, int param, double expected)
{
    const std::string end = "gesture " + std::to_string(param) + " end";
    EXPECT_TRUE(host.finish([&] { return host.has(end); }));
    EXPECT_TRUE(host.has("gesture " + std::to_string(param) + " begin"));
    EXPECT_TRUE(host.has(end));
    const std::vector<double> values = host.editsOf(param);
    ASSERT_FALSE(values.empty()) << host.output();
    // The host sees parameters as 32-bit floats.
    EXPECT_NEAR(values.back(), expected, 1e-4) << host.output();
}

} // namespace

TEST(DynamicsRealWindow, DraggingTheCompressorsTMovesTheThreshold)
{
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under tests/with-xvfb";
    PeerHostWindow host(COMPRESSOR_BUNDLE);
    ASSERT_FALSE(host.window().empty()) << "the peer host showed no editor window:\n" << host.output();
    // Threshold, ratio, knee and make-up at their defaults put T at (581.6, 205.9).
    resetKnobs(host, {0, 1, 2, 5});
    // 91 points right: 7.5 dB at the plot's 60 dB over 728 points, so -10.5 dB.
    ASSERT_TRUE(host.drag(582, 206, 582 + 91, 206));
    expectDrag(host, 0, 49.5 / 60);
    EXPECT_TRUE(host.has("edit 0 0.7")) << "the threshold knob's reset";
}

TEST(DynamicsRealWindow, DraggingTheGatesDUpReducesTheRange)
{
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under tests/with-xvfb";
    PeerHostWindow host(GATE_BUNDLE);
    ASSERT_FALSE(host.window().empty()) << "the peer host showed no editor window:\n" << host.output();
    // Threshold, range and output at their defaults put D at (363.2, 407).
    resetKnobs(host, {0, 1, 5});
    // 39 points up: 80 dB over 310 points, so the range falls from 60 dB.
    ASSERT_TRUE(host.drag(363, 407, 363, 407 - 39));
    expectDrag(host, 1, (60 - 39 * 80.0 / 310) / 80);
    EXPECT_TRUE(host.has("edit 1 0.75")) << "the range knob's reset";
}

TEST(DynamicsRealWindow, EditorsRepaintWhatAnotherWindowCovered)
{
    for (const auto& [bundle, name] : {std::pair{COMPRESSOR_BUNDLE, "compressor-cover"}, {GATE_BUNDLE, "gate-cover"}}) {
        SCOPED_TRACE(name);
        expectEditorRepaintsAfterCover(bundle, name);
    }
}
