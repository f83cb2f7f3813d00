// The built vocal delay bundle in a real X11 window of the JUCE peer host on a
// virtual display: two clicks on the tap button half a second apart set the Tempo
// in the host, and clicks on the note button step the note value.
#include "peer_window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace editor_test;

namespace {

double valueOf(const std::string& editLine) { return std::atof(editLine.substr(editLine.rfind(' ') + 1).c_str()); }

} // namespace

TEST(DelayRealWindow, TapTempoAndTheNoteButtonReachTheHost)
{
    PeerHostWindow host(BUNDLE, 6);
    ASSERT_TRUE(host.waitForWindow()); // at 1000 by 650

    // Two taps 0.5 s apart: the first arms, the second sets about 120 BPM. (xdotool's
    // click holds the button for 0.1 s, so the presses are sent one by one.)
    ASSERT_TRUE(host.xdotool("mousemove --window WINDOW 768 43 mousedown 1 mouseup 1 sleep 0.5 "
                             "mousedown 1 mouseup 1 sleep 0.5"));
    // The note button, twice, far enough apart not to count as a double click.
    ASSERT_TRUE(host.click(591, 43, "sleep 0.6 click 1"));

    EXPECT_TRUE(host.finish());
    const std::vector<std::string> tempos = host.linesStartingWith("edit 0 ");
    ASSERT_EQ(tempos.size(), 1u) << host.output();
    // 0.4 is 120 BPM. The interval the editor measured, back from the tempo: the
    // presses' delivery on a busy machine moves it by some milliseconds.
    const double interval = 60 / (40 + 200 * valueOf(tempos[0]));
    EXPECT_NEAR(interval, 0.5, 0.08) << tempos[0];
    EXPECT_TRUE(host.has("gesture 0 begin"));
    EXPECT_TRUE(host.has("gesture 0 end"));

    const std::vector<std::string> notes = host.linesStartingWith("edit 7 ");
    ASSERT_EQ(notes.size(), 2u) << host.output();
    const long first = std::lround(valueOf(notes[0]) * 5);
    const long second = std::lround(valueOf(notes[1]) * 5);
    EXPECT_NEAR(valueOf(notes[0]), first / 5.0, 1e-6);
    EXPECT_EQ(second, (first + 1) % 6) << "each click steps to the next note value";
    if (HasFailure())
        std::fputs(host.output().c_str(), stderr);
}
