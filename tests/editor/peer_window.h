#pragma once
// A bundle's editor in a real X11 window of the JUCE peer host on a virtual
// display: the host is started and read line by line, clicks go in with xdotool,
// screenshots come out with ImageMagick's import.
#include "screenshot.h"

#include "vstgui/offscreen.h"
#include "vstgui/vstgui.h"

#include <cstdio>
#include <string>
#include <vector>

namespace editor_test {

// Both back ends draw with the same code, so the images agree but for a few edge
// pixels at most; a changed digit in a readout already differs in more.
inline constexpr int allowedMismatch = 10;

class PeerHostWindow
{
public:
    // Starts the peer host on the bundle with its editor shown for this many seconds.
    PeerHostWindow(const std::string& bundle, int seconds);
    ~PeerHostWindow();
    PeerHostWindow(const PeerHostWindow&) = delete;
    PeerHostWindow& operator=(const PeerHostWindow&) = delete;

    // Reads the host's output up to the editor's window line (1000 by 650 expected);
    // false with a failed expectation (and everything the host printed) when no window came.
    bool waitForWindow();
    // Runs xdotool with these arguments ("WINDOW" stands for the window's id).
    bool xdotool(const std::string& arguments) const;
    // A left click at a point of the editor; further xdotool commands ("sleep 0.5
    // click 1") may follow in extra, run by the same xdotool call.
    bool click(int x, int y, const std::string& extra = {}) const;
    // Photographs the window into the test artefacts.
    bool screenshot(const std::string& name) const;
    // Photographs the window and tells from the bypass button's colour whether the
    // host's instance is bypassed; a failed expectation when the button shows neither state.
    bool bypassedOnScreen(const std::string& name) const;
    // Screenshots until one matches the reference rendering (the host's display may
    // need a few ticks); the smallest number of differing pixels seen.
    int waitForMatch(const std::string& name, const VSTGUI::OffscreenWindow& reference) const;
    // Reads the rest of the host's output; true when it ended with status 0.
    bool finish();
    // The lines the host printed so far that begin with the prefix.
    std::vector<std::string> linesStartingWith(const std::string& prefix) const;
    bool has(const std::string& line) const;
    std::string output() const;

    std::string id;

private:
    FILE* host = nullptr;
    std::vector<std::string> lines;
};

} // namespace editor_test
