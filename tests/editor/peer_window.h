#pragma once
// The JUCE peer host showing a built bundle's editor in a real window on the
// virtual display, driven with xdotool; the host prints the edits it receives.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace editor_test {

class PeerHostWindow
{
public:
    // Starts the host on the bundle with its editor open and waits for the window's
    // line (which must say 1000 x 650); window() is empty when none came. The host
    // closes the editor when asked (finish) or, should the test hang, after
    // hostLifetime seconds.
    explicit PeerHostWindow(const std::string& bundle);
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

    // Reads the host's output until done() holds after a line (or the output ends);
    // whether it held.
    bool waitFor(const std::function<bool()>& done);
    // Reads the host's output until done() holds after a line (or at once when it
    // already does), asks the editor's window to close, then reads the rest; true when
    // the host exited with status 0.
    bool finish(const std::function<bool()>& done = [] { return true; });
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

// How long the peer host keeps its editor open unless a test closes it first: only a
// hung test runs into it.
constexpr int hostLifetime = 120;

// Starts the peer host on the bundle with its editor open (for hostLifetime seconds at
// most); its output, standard error included, is the stream returned.
FILE* startPeerHost(const std::string& bundle);

// Reads the host's output into lines until done() holds after a line or the output
// ends; whether done() held.
bool readUntil(FILE* host, std::vector<std::string>& lines, const std::function<bool()>& done);

// Asks the host's top-level window to close, as its close button would.
void askToClose(const std::string& window);

// Covers the host's editor window with a window of another X client, takes that away
// again, and expects the editor to draw over every pixel the cover left (the X server
// keeps no copy of covered pixels: the editor must answer the expose). Takes
// screenshots named name-before.png and name-after.png.
void expectRepaintAfterCover(const PeerHostWindow& host, const std::string& name);

// The same for the editor of the bundle at path, opened in the peer host for this
// test (which then closes it).
void expectEditorRepaintsAfterCover(const std::string& bundle, const std::string& name);

} // namespace editor_test
