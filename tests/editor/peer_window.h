#pragma once
// The JUCE peer host showing a built bundle's editor in a real window on the
// virtual display, driven with xdotool; the host prints the edits it receives.
#include <cstdio>
#include <string>
#include <vector>

namespace editor_test {

class PeerHostWindow
{
public:
    // Starts the host on the bundle with the editor open for this many seconds and
    // waits for the window's line (which must say 1000 x 650); window() is empty
    // when none came.
    PeerHostWindow(const std::string& bundle, int seconds);
    ~PeerHostWindow();
    PeerHostWindow(const PeerHostWindow&) = delete;
    PeerHostWindow& operator=(const PeerHostWindow&) = delete;

    const std::string& window() const { return windowId; }

    // xdotool on the window, at window coordinates.
    bool click(int x, int y, int repeat = 1) const;
    bool drag(int fromX, int fromY, int toX, int toY) const;
    // Presses and releases the left button at once, times times, this many seconds
    // apart from press to press (xdotool's click holds the button for 0.1 s).
    bool press(int x, int y, int times, double secondsApart) const;

    // A screenshot of the window with import, under the test artefacts.
    bool screenshot(const std::string& name) const;

    // Reads the host's output to its end; true when it exited with status 0.
    bool finish();
    bool has(const std::string& line) const;
    // The values of the 'edit INDEX VALUE' lines for this index, in order.
    std::vector<double> editsOf(int index) const;
    std::string output() const;
    // The host's output lines so far, each with its newline.
    const std::vector<std::string>& lines() const { return outputLines; }

private:
    FILE* host = nullptr;
    std::string windowId;
    std::vector<std::string> outputLines;
};

// Covers the host's editor window with a window of another X client, takes that away
// again, and expects the editor to paint the uncovered area as it was before (the X
// server keeps no copy of covered pixels: the editor must answer the expose). Takes
// screenshots named name-before.png and name-after.png.
void expectRepaintAfterCover(const PeerHostWindow& host, const std::string& name);

// The same for the editor of the bundle at path, opened in the peer host for this
// test (which then closes it).
void expectEditorRepaintsAfterCover(const std::string& bundle, const std::string& name);

} // namespace editor_test
