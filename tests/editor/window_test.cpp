// The built bundle in a real X11 window of the JUCE peer host on a virtual
// display: clicks sent with xdotool reach the editor, its edits reach the host,
// screenshots of the window match the offscreen rendering of the same values, and
// the editor repaints what another window covered.
#include "peer_window.h"
#include "reverb_editor.h"
#include "screenshot.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace editor_test;
using namespace VSTGUI;

namespace {

constexpr CColor green(111, 211, 179);
constexpr CColor grid(47, 58, 69);

// Both back ends draw with the same code, so the images agree but for a few edge
// pixels at most; a changed digit in a readout already differs in more.
constexpr int allowedMismatch = 10;

// The pixels whose colour differs in any channel by more than a small tolerance.
int mismatch(const Screenshot& shot, const ReverbEditor& reference)
{
    int differing = 0;
    for (int y = 0; y < 650; ++y)
        for (int x = 0; x < 1000; ++x) {
            const CColor a = shot.pixel(x, y);
            const CColor b = reference.window->getPixel(x, y);
            if (std::abs(a.red - b.red) > 24 || std::abs(a.green - b.green) > 24 || std::abs(a.blue - b.blue) > 24)
                ++differing;
        }
    return differing;
}

// Takes screenshots of the window until one matches the reference rendering (the
// host's display may need a few ticks: levels fall from the last processed block);
// the limit only ends a hung test.
int waitForMatch(const std::string& window, const std::string& name, const ReverbEditor& reference)
{
    int best = 1000 * 650;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
        const std::string path = artefactPath(name);
        if (run(std::string(IMPORT) + " -window " + window + " " + quoted(path))) {
            Screenshot shot(path);
            if (shot.valid() && shot.width() == 1000 && shot.height() == 650) {
                best = std::min(best, mismatch(shot, reference));
                if (best <= allowedMismatch)
                    return best;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    return best;
}

void click(const std::string& window, int x, int y)
{
    ASSERT_TRUE(run(std::string(XDOTOOL) + " mousemove --window " + window + " " + std::to_string(x) + " " +
                    std::to_string(y) + " click 1"));
}

} // namespace

TEST(RealWindow, ClicksReachTheEditorAndTheWindowShowsTheOffscreenRendering)
{
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under tests/with-xvfb";
    FILE* host = startPeerHost(REVERB_BUNDLE);
    ASSERT_NE(host, nullptr);
    std::vector<std::string> lines;
    const std::string window = waitForEditorWindow(host, lines);
    char line[512];
    if (window.empty()) {
        pclose(host);
        std::ostringstream all;
        for (const auto& l : lines)
            all << l;
        FAIL() << "the peer host showed no editor window:\n" << all.str();
    }

    // The peer host leaves its instance with the values of its state test: the preset
    // button brings the six back to their defaults, Bypass stays as it is.
    click(window, 700, 40);
    ReverbEditor reference;
    ASSERT_TRUE(reference.open());
    // Which state the host's Bypass is in, from the button's colour on screen.
    // The window may not have been painted yet: screenshots until the button shows.
    const std::string presetShot = artefactPath("window-preset.png");
    bool bypassed = false, shown = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!shown && std::chrono::steady_clock::now() < until) {
        ASSERT_TRUE(run(std::string(IMPORT) + " -window " + window + " " + quoted(presetShot)));
        Screenshot shot(presetShot);
        ASSERT_TRUE(shot.valid());
        bypassed = shot.pixel(880, 28) == grid;
        shown = bypassed || shot.pixel(880, 28) == green;
        if (!shown)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(shown) << "the bypass button is neither on nor off in " << presetShot;
    reference.setValue(6, bypassed ? 1 : 0);
    reference.tick();
    reference.render(bypassed ? "window-reference-bypassed.png" : "window-reference-on.png");
    EXPECT_LE(waitForMatch(window, "window-preset.png", reference), allowedMismatch)
        << "the window differs from the offscreen rendering; see " << presetShot;

    // The bypass button toggles Bypass in the host, and the window shows the other state.
    click(window, 926, 43);
    reference.setValue(6, bypassed ? 0 : 1);
    reference.tick();
    reference.render(bypassed ? "window-reference-on.png" : "window-reference-bypassed.png");
    EXPECT_LE(waitForMatch(window, "window-toggled.png", reference), allowedMismatch)
        << "see " << artefactPath("window-toggled.png");

    // The toggle's gesture ends on the release; then the editor has had all its input.
    readUntil(host, lines, [&lines] { return lines.back() == "gesture 6 end\n"; });
    askToClose(window);
    while (std::fgets(line, sizeof line, host))
        lines.emplace_back(line);
    const int status = pclose(host);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    auto has = [&lines](const std::string& wanted) {
        for (const auto& l : lines)
            if (l == wanted + "\n")
                return true;
        return false;
    };
    // The host sees parameters as 32-bit floats.
    EXPECT_TRUE(has("edit 0 0.649561")) << "preset: Decay";
    EXPECT_TRUE(has("edit 2 0.18")) << "preset: Mix";
    EXPECT_TRUE(has("gesture 6 begin"));
    EXPECT_TRUE(has(bypassed ? "edit 6 0" : "edit 6 1")) << "bypass toggled";
    EXPECT_TRUE(has("gesture 6 end"));
    if (HasFailure())
        for (const auto& l : lines)
            std::fputs(l.c_str(), stderr);
}

TEST(RealWindow, EditorRepaintsWhatAnotherWindowCovered)
{
    expectEditorRepaintsAfterCover(REVERB_BUNDLE, "reverb-cover");
}
