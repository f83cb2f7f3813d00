// The equaliser's bundle in a real X11 window of the JUCE peer host on a virtual
// display: an xdotool drag of a band handle reaches the host as one gesture that
// changes the band's frequency and gain, and the editor repaints what another
// window covered.
#include "offscreen_editor.h"
#include "peer_window.h"
#include "screenshot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace editor_test;

namespace {

const VSTGUI::CColor band3(136, 207, 139);

std::string xdotool(const std::string& arguments) { return std::string(XDOTOOL) + " " + arguments; }

} // namespace

TEST(EqRealWindow, HandleDragChangesFrequencyAndGainInOneGesture)
{
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under tests/with-xvfb";
    FILE* host = startPeerHost(EQ_BUNDLE);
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

    // Band 3's handle wherever the host's values put it: the disc of its colour in the plot.
    const std::string path = artefactPath("eq-window.png");
    double sumX = 0, sumY = 0;
    int count = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (count == 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        if (!run(std::string(IMPORT) + " -window " + window + " " + quoted(path)))
            continue;
        Screenshot shot(path);
        if (!shot.valid() || shot.width() != 1000 || shot.height() != 650)
            continue;
        for (int y = 108; y < 420; ++y)
            for (int x = 64; x < 944; ++x)
                if (shot.pixel(x, y) == band3) {
                    sumX += x;
                    sumY += y;
                    ++count;
                }
    }
    ASSERT_GT(count, 100) << "no handle of band 3 in " << path;
    const int x = static_cast<int>(sumX / count), y = static_cast<int>(sumY / count);
    const std::string at = " --window " + window + " ";
    ASSERT_TRUE(run(xdotool("mousemove" + at + std::to_string(x) + " " + std::to_string(y) +
                            " mousedown 1 sleep 0.2"
                            " mousemove" +
                            at + std::to_string(x + 30) + " " + std::to_string(y - 20) +
                            " sleep 0.2"
                            " mousemove" +
                            at + std::to_string(x + 60) + " " + std::to_string(y - 40) +
                            " sleep 0.2"
                            " mouseup 1")));

    // The gain's gesture ends last, on the release.
    readUntil(host, lines, [&lines] { return lines.back() == "gesture 2 end\n"; });
    askToClose(window);
    while (std::fgets(line, sizeof line, host))
        lines.emplace_back(line);
    const int status = pclose(host);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // The edits of band 3 (frequency id 10, gain id 2), in the order the host saw them.
    std::vector<std::string> edits;
    for (const auto& l : lines)
        if (l.rfind("gesture ", 0) == 0 || l.rfind("edit ", 0) == 0)
            edits.push_back(l.substr(0, l.size() - 1));
    auto index = [&edits](const std::string& prefix) {
        for (size_t i = 0; i < edits.size(); ++i)
            if (edits[i].rfind(prefix, 0) == 0)
                return static_cast<int>(i);
        return -1;
    };
    const int beginFrequency = index("gesture 10 begin"), beginGain = index("gesture 2 begin");
    const int editFrequency = index("edit 10 "), editGain = index("edit 2 ");
    const int endFrequency = index("gesture 10 end"), endGain = index("gesture 2 end");
    EXPECT_GE(beginFrequency, 0);
    EXPECT_GT(beginGain, beginFrequency) << "one gesture: frequency, then gain";
    EXPECT_GT(editFrequency, beginGain) << "both begun before the first move";
    EXPECT_GT(editGain, beginGain);
    EXPECT_GT(endFrequency, std::max(editFrequency, editGain));
    EXPECT_GT(endGain, endFrequency);
    if (HasFailure())
        for (const auto& l : lines)
            std::fputs(l.c_str(), stderr);
}

TEST(EqRealWindow, EditorRepaintsWhatAnotherWindowCovered) { expectEditorRepaintsAfterCover(EQ_BUNDLE, "eq-cover"); }
