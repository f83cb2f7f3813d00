#include "peer_window.h"

#include "offscreen_editor.h"
#include "screenshot.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>
#include <utility>

// Last: Xlib's macros (None, Status, Bool) would clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace editor_test {

namespace {

// A connection of ours for the test program's life. The host's toolkit only takes the
// window manager's protocol atoms that exist when it starts (there is no window
// manager here), and the server keeps atoms only while some client is connected.
Display* protocolDisplay()
{
    static Display* display = [] {
        Display* opened = XOpenDisplay(nullptr);
        if (opened) {
            XInternAtom(opened, "WM_PROTOCOLS", False);
            XInternAtom(opened, "WM_DELETE_WINDOW", False);
            XSync(opened, False);
        }
        return opened;
    }();
    return display;
}

} // namespace

FILE* startPeerHost(const std::string& bundle)
{
    protocolDisplay();
    const std::string command = quoted(PEER_HOST) + " " + quoted(bundle) +
        " --layouts stereo --block-sizes 512 --seconds 0.05 --open-editor " + std::to_string(hostLifetime) + " 2>&1";
    return popen(command.c_str(), "r");
}

PeerHostWindow::PeerHostWindow(const std::string& bundle)
{
    host = startPeerHost(bundle);
    if (host)
        windowId = waitForEditorWindow(host, outputLines);
}

PeerHostWindow::~PeerHostWindow() { finish(); }

bool PeerHostWindow::click(int x, int y, int repeat) const
{
    return run(std::string(XDOTOOL) + " mousemove --window " + windowId + " " + std::to_string(x) + " " +
               std::to_string(y) + " click --repeat " + std::to_string(repeat) + " --delay 80 1");
}

bool PeerHostWindow::drag(int fromX, int fromY, int toX, int toY) const
{
    // In steps, as a hand would move, so the editor sees several moves.
    std::string command = std::string(XDOTOOL) + " mousemove --window " + windowId + " " + std::to_string(fromX) + " " +
        std::to_string(fromY) + " mousedown 1";
    for (int step = 1; step <= 4; ++step)
        command += " sleep 0.05 mousemove --window " + windowId + " " +
            std::to_string(fromX + (toX - fromX) * step / 4) + " " + std::to_string(fromY + (toY - fromY) * step / 4);
    command += " sleep 0.05 mouseup 1";
    return run(command);
}

bool PeerHostWindow::press(int x, int y, int times, double secondsApart) const
{
    std::string command = std::string(XDOTOOL) + " mousemove --window " + windowId + " " + std::to_string(x) + " " +
        std::to_string(y);
    for (int i = 0; i < times; ++i)
        command += (i ? " sleep " + std::to_string(secondsApart) : std::string()) + " mousedown 1 mouseup 1";
    return run(command);
}

bool PeerHostWindow::screenshot(const std::string& name) const
{
    return run(std::string(IMPORT) + " -window " + windowId + " " + quoted(artefactPath(name)));
}

bool PeerHostWindow::waitFor(const std::function<bool()>& done)
{
    return host && (done() || readUntil(host, outputLines, done));
}

bool PeerHostWindow::finish(const std::function<bool()>& done)
{
    if (!host)
        return false;
    if (!windowId.empty()) {
        if (!done())
            readUntil(host, outputLines, done);
        askToClose(windowId);
    }
    char line[512];
    while (std::fgets(line, sizeof line, host))
        outputLines.emplace_back(line);
    const int status = pclose(host);
    host = nullptr;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool PeerHostWindow::has(const std::string& wanted) const
{
    for (const auto& l : outputLines)
        if (l == wanted + "\n")
            return true;
    return false;
}

std::vector<double> PeerHostWindow::editsOf(int index) const
{
    std::vector<double> values;
    for (const auto& l : outputLines) {
        int i = -1;
        double v = 0;
        if (std::sscanf(l.c_str(), "edit %d %lf", &i, &v) == 2 && i == index)
            values.push_back(v);
    }
    return values;
}

std::string PeerHostWindow::output() const
{
    std::ostringstream all;
    for (const auto& l : outputLines)
        all << l;
    return all.str();
}

bool readUntil(FILE* host, std::vector<std::string>& lines, const std::function<bool()>& done)
{
    char line[512];
    while (std::fgets(line, sizeof line, host)) {
        lines.emplace_back(line);
        if (done())
            return true;
    }
    return false;
}

void askToClose(const std::string& window)
{
    Display* display = protocolDisplay();
    if (!display)
        return;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = std::stoul(window, nullptr, 0);
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
    XSync(display, False);
}

namespace {

constexpr unsigned long coverPixel = 0xFF00FF; // magenta on the display's 24-bit visual

// The pixels that differ between two screenshots; every pixel when they differ in size.
long differing(const Screenshot& a, const Screenshot& b)
{
    if (!a.valid() || !b.valid() || a.width() != b.width() || a.height() != b.height())
        return static_cast<long>(a.valid() ? a.width() * a.height() : 1);
    long count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                ++count;
    return count;
}

// The pixels of a screenshot in the cover's colour.
long coverPixels(const Screenshot& shot)
{
    const VSTGUI::CColor cover((coverPixel >> 16) & 0xFF, (coverPixel >> 8) & 0xFF, coverPixel & 0xFF);
    long count = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (shot.pixel(x, y) == cover)
                ++count;
    return count;
}

// A top-level window of this process's own X connection lying over the target window
// while it lives; the window manager is bypassed, so nothing moves it.
class Cover
{
public:
    explicit Cover(const std::string& target) : display(XOpenDisplay(nullptr))
    {
        if (!display)
            return;
        const Window targetWindow = std::stoul(target, nullptr, 0);
        const Window root = DefaultRootWindow(display);
        XWindowAttributes attributes{};
        Window child = 0;
        int x = 0, y = 0;
        if (!XGetWindowAttributes(display, targetWindow, &attributes) ||
            !XTranslateCoordinates(display, targetWindow, root, 0, 0, &x, &y, &child))
            return;
        XSetWindowAttributes settings{};
        settings.override_redirect = True;
        settings.background_pixel = coverPixel;
        window = XCreateWindow(display, root, x, y, static_cast<unsigned>(attributes.width),
                               static_cast<unsigned>(attributes.height), 0, CopyFromParent, InputOutput, CopyFromParent,
                               CWOverrideRedirect | CWBackPixel, &settings);
        XMapRaised(display, window);
        XSync(display, False);
        centre = {x + attributes.width / 2, y + attributes.height / 2};
    }
    ~Cover()
    {
        if (window)
            XDestroyWindow(display, window);
        if (display)
            XCloseDisplay(display);
    }
    Cover(const Cover&) = delete;
    Cover& operator=(const Cover&) = delete;

    bool shown() const { return window != 0; }

    // Whether the screen shows the cover's colour at its centre (a screenshot of the
    // covered window itself holds no defined pixels where it is covered).
    bool onScreen() const
    {
        if (!window)
            return false;
        XImage* image = XGetImage(display, DefaultRootWindow(display), centre.first, centre.second, 1, 1, AllPlanes,
                                  ZPixmap);
        if (!image)
            return false;
        const bool cover = (XGetPixel(image, 0, 0) & 0xFFFFFF) == coverPixel;
        XDestroyImage(image);
        return cover;
    }

private:
    Display* display;
    Window window = 0;
    std::pair<int, int> centre{0, 0}; // on the root window
};

// Screenshots until one equals the reference (when given) or, without one, until two
// in a row are equal; the differing pixels of the last comparison.
long screenshotUntilEqual(const PeerHostWindow& host, const std::string& name, const Screenshot* reference)
{
    long best = -1;
    std::string previous;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int i = 0; std::chrono::steady_clock::now() < until; ++i) {
        const std::string shotName = name + "-" + std::to_string(i % 2) + ".png";
        if (host.screenshot(shotName)) {
            const Screenshot shot(artefactPath(shotName));
            if (reference) {
                best = differing(shot, *reference);
            } else if (!previous.empty()) {
                const Screenshot before(artefactPath(previous));
                best = differing(shot, before);
            }
            if (best == 0) {
                std::filesystem::copy_file(artefactPath(shotName), artefactPath(name + ".png"),
                                           std::filesystem::copy_options::overwrite_existing);
                return 0;
            }
            previous = shotName;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return best;
}

// Screenshots until one shows no pixel in the cover's colour: where a window lay over
// ours, what it left stays on the screen until our window draws there. The cover's
// pixels in the last screenshot (-1 without one).
long screenshotUntilUncovered(const PeerHostWindow& host, const std::string& name)
{
    long left = -1;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int i = 0; std::chrono::steady_clock::now() < until; ++i) {
        const std::string shotName = name + "-" + std::to_string(i % 2) + ".png";
        if (host.screenshot(shotName)) {
            const Screenshot shot(artefactPath(shotName));
            left = shot.valid() ? coverPixels(shot) : -1;
            if (left == 0) {
                std::filesystem::copy_file(artefactPath(shotName), artefactPath(name + ".png"),
                                           std::filesystem::copy_options::overwrite_existing);
                return 0;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return left;
}

} // namespace

void expectRepaintAfterCover(const PeerHostWindow& host, const std::string& name)
{
    // The editor at rest: the levels have fallen from the host's last block.
    ASSERT_EQ(screenshotUntilEqual(host, name + "-before", nullptr), 0) << "the editor did not come to rest";
    const Screenshot before(artefactPath(name + "-before.png"));
    // Otherwise a window that never drew where it was covered could not be told apart.
    ASSERT_EQ(coverPixels(before), 0) << "the editor itself shows the cover's colour";
    {
        Cover cover(host.window());
        ASSERT_TRUE(cover.shown()) << "no covering window over " << host.window();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!cover.onScreen() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_TRUE(cover.onScreen()) << "the window was not covered";
        // Covered for a while, as a window a user moves over it would be.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    // The editor need not be at rest when it was first photographed: its meters and
    // analyser settle on its timer, which a busy machine delays. What it must do is
    // draw every pixel the cover left, and the cover's colour is gone only then.
    EXPECT_EQ(screenshotUntilUncovered(host, name + "-after"), 0)
        << "pixels the covering window left were never drawn over by the editor";
}

void expectEditorRepaintsAfterCover(const std::string& bundle, const std::string& name)
{
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under tests/with-xvfb";
    PeerHostWindow host(bundle);
    ASSERT_FALSE(host.window().empty()) << "the peer host showed no editor window:\n" << host.output();
    expectRepaintAfterCover(host, name);
    EXPECT_TRUE(host.finish()) << host.output();
}

} // namespace editor_test
