// The built vocal delay bundle in a real X11 window of the JUCE peer host on a
// virtual display: two presses of the tap button half a second apart set the
// Tempo in the host, and presses of the note button step the note value.
#include "peer_window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

using namespace editor_test;

TEST(DelayRealWindow, TapTempoAndTheNoteButtonReachTheHost)
{
    PeerHostWindow host(BUNDLE);
    ASSERT_FALSE(host.window().empty()) << "the peer host showed no editor window:\n" << host.output();

    // Two taps 0.5 s apart: the first arms, the second sets about 120 BPM.
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_TRUE(host.press(768, 43, 2, 0.5));
    ASSERT_TRUE(host.waitFor([&] { return !host.editsOf(0).empty(); })) << host.output();
    const std::chrono::duration<double> sinceTheFirstTap = std::chrono::steady_clock::now() - sent;
    // The note button, twice.
    ASSERT_TRUE(host.press(591, 43, 2, 0.6));

    EXPECT_TRUE(host.finish([&] { return host.editsOf(7).size() >= 2; }));
    const std::vector<double> tempos = host.editsOf(0);
    ASSERT_EQ(tempos.size(), 1u) << host.output();
    // The interval the editor measured, back from the tempo (0.4 is 120 BPM). It times
    // each press when it handles it, and a busy machine may handle the first one late,
    // so only this bound holds whatever its pace: no longer than since the first went out.
    const double interval = 60 / (40 + 200 * tempos[0]);
    EXPECT_LE(interval, sinceTheFirstTap.count()) << tempos[0];
    EXPECT_TRUE(host.has("gesture 0 begin"));
    EXPECT_TRUE(host.has("gesture 0 end"));

    const std::vector<double> notes = host.editsOf(7);
    ASSERT_EQ(notes.size(), 2u) << host.output();
    const long first = std::lround(notes[0] * 5);
    const long second = std::lround(notes[1] * 5);
    EXPECT_NEAR(notes[0], first / 5.0, 1e-6);
    EXPECT_EQ(second, (first + 1) % 6) << "each press steps to the next note value";
    if (HasFailure())
        std::fputs(host.output().c_str(), stderr);
}

TEST(DelayRealWindow, EditorRepaintsWhatAnotherWindowCovered) { expectEditorRepaintsAfterCover(BUNDLE, "delay-cover"); }
