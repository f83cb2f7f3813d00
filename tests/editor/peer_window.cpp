#include "peer_window.h"

#include "offscreen_editor.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace editor_test {

using namespace VSTGUI;

namespace {

// The pixels whose colour differs in any channel by more than a small tolerance.
int mismatch(const Screenshot& shot, const OffscreenWindow& reference)
{
    int differing = 0;
    for (int y = 0; y < 650; ++y)
        for (int x = 0; x < 1000; ++x) {
            const CColor a = shot.pixel(x, y);
            const CColor b = reference.getPixel(x, y);
            if (std::abs(a.red - b.red) > 24 || std::abs(a.green - b.green) > 24 || std::abs(a.blue - b.blue) > 24)
                ++differing;
        }
    return differing;
}

} // namespace

PeerHostWindow::PeerHostWindow(const std::string& bundle, int seconds)
{
    const std::string command = quoted(PEER_HOST) + " " + quoted(bundle) +
                                " --layouts stereo --block-sizes 512 --seconds 0.05 --open-editor " +
                                std::to_string(seconds) + " 2>&1";
    host = popen(command.c_str(), "r");
    EXPECT_NE(host, nullptr) << command;
}

PeerHostWindow::~PeerHostWindow()
{
    if (host)
        pclose(host);
}

bool PeerHostWindow::waitForWindow()
{
    EXPECT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
    if (host)
        id = waitForEditorWindow(host, lines);
    EXPECT_FALSE(id.empty()) << "the peer host showed no editor window:\n" << output();
    return !id.empty();
}

bool PeerHostWindow::xdotool(const std::string& arguments) const
{
    std::string command = arguments;
    for (std::size_t at = command.find("WINDOW"); at != std::string::npos; at = command.find("WINDOW", at))
        command.replace(at, 6, id);
    const bool done = run(std::string(XDOTOOL) + " " + command);
    EXPECT_TRUE(done) << "xdotool failed: " << command;
    return done;
}

bool PeerHostWindow::click(int x, int y, const std::string& extra) const
{
    return xdotool("mousemove --window WINDOW " + std::to_string(x) + " " + std::to_string(y) + " click 1 " + extra);
}

bool PeerHostWindow::screenshot(const std::string& name) const
{
    return run(std::string(IMPORT) + " -window " + id + " " + quoted(artefactPath(name)));
}

bool PeerHostWindow::bypassedOnScreen(const std::string& name) const
{
    constexpr CColor green(111, 211, 179);
    constexpr CColor grid(47, 58, 69);
    EXPECT_TRUE(screenshot(name));
    Screenshot shot(artefactPath(name));
    EXPECT_TRUE(shot.valid()) << artefactPath(name);
    if (!shot.valid())
        return false;
    const CColor button = shot.pixel(880, 28);
    EXPECT_TRUE(button == grid || button == green) << "the bypass button shows neither state";
    return button == grid;
}

int PeerHostWindow::waitForMatch(const std::string& name, const OffscreenWindow& reference) const
{
    int best = 1000 * 650;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    while (std::chrono::steady_clock::now() < until) {
        if (screenshot(name)) {
            Screenshot shot(artefactPath(name));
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

bool PeerHostWindow::finish()
{
    if (!host)
        return false;
    char line[512];
    while (std::fgets(line, sizeof line, host))
        lines.emplace_back(line);
    const int status = pclose(host);
    host = nullptr;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<std::string> PeerHostWindow::linesStartingWith(const std::string& prefix) const
{
    std::vector<std::string> found;
    for (const auto& l : lines)
        if (l.rfind(prefix, 0) == 0)
            found.push_back(l.substr(0, l.find_last_not_of('\n') + 1));
    return found;
}

bool PeerHostWindow::has(const std::string& wanted) const
{
    return std::find(lines.begin(), lines.end(), wanted + "\n") != lines.end();
}

std::string PeerHostWindow::output() const
{
    std::ostringstream all;
    for (const auto& l : lines)
        all << l;
    return all.str();
}

} // namespace editor_test
