// Drag gestures in real X11 windows that the host hides while the button is down, or
// that the button leaves before its release: every begun edit ends exactly once, in
// order, and no value moves afterwards. In our own test host, whose window the test
// owns, and in the JUCE peer host driven with xdotool.
#include "fake_run_loop.h"
#include "offscreen_editor.h"
#include "peer_window.h"
#include "screenshot.h"
#include "test_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// Last: Xlib's macros (None, Status, Bool) would clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

using namespace editor_test;
using Steinberg::Vst::ParamID;

namespace {

struct DragCase {
    const char* bundle;
    const char* what;
    int x, y; // the press, in the editor's coordinates; x -1: at the first id's place on the plot
    std::vector<ParamID> ids; // the ids the drag edits, in the order it begins them
    ParamID bypass;
};

// The compressor's make-up knob (a knob drag of the shared editor frame) and the
// equaliser's band-2 handle at its default place (frequency and gain in one gesture).
const std::vector<DragCase> drags{
    {"VL Compressor", "knob", 110 + 155 * 5, 536, {5}, 6},
    {"VL Six Band EQ", "handle", -1, 264, {9, 1}, 7},
};

// How a drag loses its release.
enum class Ending { hiddenWhileHeld, releasedOutside };

// The edits after the drag's last performed value of each id: only its endEdit, once,
// and the ends in the order the gesture began them.
void expectEndedOnce(const std::vector<Edit>& edits, const std::vector<ParamID>& ids)
{
    std::vector<ParamID> begins, ends;
    for (const Edit& edit : edits) {
        if (std::find(ids.begin(), ids.end(), edit.id) == ids.end())
            continue;
        if (edit.kind == Edit::Begin)
            begins.push_back(edit.id);
        else if (edit.kind == Edit::End)
            ends.push_back(edit.id);
        else {
            EXPECT_TRUE(ends.empty()) << "a value moved after its gesture ended: " << edit;
        }
    }
    EXPECT_EQ(begins, ids);
    EXPECT_EQ(ends, ids);
}

class HostWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under tests/with-xvfb";
        // One connection for the whole program: the server resets when its last
        // client goes, and a test starting meanwhile would find no server.
        static Display* const shared = XOpenDisplay(nullptr);
        display = shared;
        ASSERT_NE(display, nullptr);
        int event, error, major, minor;
        ASSERT_TRUE(XTestQueryExtension(display, &event, &error, &major, &minor));
        parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1000, 650, 0, 0, 0);
        XMapWindow(display, parent);
        XSync(display, False);
    }

    void TearDown() override
    {
        if (view) {
            view->removed();
            view->release();
        }
        plugin.reset();
        if (runLoop)
            runLoop->release();
        if (display) {
            XDestroyWindow(display, parent);
            XSync(display, False);
        }
    }

    void open(const std::string& bundle,
              vstgui_test::FakeRunLoop::TimerClock clock = vstgui_test::FakeRunLoop::TimerClock::real)
    {
        std::string error;
        plugin = vl::test::Plugin::load(vl::test::bundlePath(bundle), error);
        ASSERT_TRUE(plugin) << error;
        ASSERT_TRUE(plugin->initialize());
        recorder = Steinberg::owned(new EditRecorder);
        plugin->controller->setComponentHandler(recorder);
        view = plugin->controller->createView("editor");
        ASSERT_NE(view, nullptr);
        runLoop = new vstgui_test::FakeRunLoop(clock);
        view->setFrame(runLoop);
        ASSERT_EQ(view->attached(reinterpret_cast<void*>(parent), Steinberg::kPlatformTypeX11EmbedWindowID),
                  Steinberg::kResultTrue);
        // The editor is up when its bypass button shows on the screen.
        // On the loop's own clock the refresh ticks come when the test moves it on.
        const bool manual = clock == vstgui_test::FakeRunLoop::TimerClock::manual;
        ASSERT_TRUE(runLoop->pumpUntil(
            [&] {
                if (manual)
                    runLoop->advance(50);
                return rootPixel(930, 30) != 0;
            },
            10000))
            << "nothing was drawn";
    }

    unsigned long rootPixel(int x, int y)
    {
        XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image)
            return 0;
        const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
        XDestroyImage(image);
        return pixel;
    }

    // The host window's pixels, 0x00RRGGBB.
    std::vector<unsigned long> windowPixels()
    {
        std::vector<unsigned long> pixels;
        XImage* image = XGetImage(display, parent, 0, 0, 1000, 650, AllPlanes, ZPixmap);
        if (!image)
            return pixels;
        pixels.reserve(1000 * 650);
        for (int y = 0; y < 650; ++y)
            for (int x = 0; x < 1000; ++x)
                pixels.push_back(XGetPixel(image, x, y) & 0xFFFFFF);
        XDestroyImage(image);
        return pixels;
    }

    bool has(Edit::Kind kind, ParamID id) const
    {
        return std::any_of(recorder->edits.begin(), recorder->edits.end(),
                           [&](const Edit& e) { return e.kind == kind && e.id == id; });
    }

    void move(int x, int y)
    {
        XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
        XFlush(display);
    }
    void button(bool down)
    {
        XTestFakeButtonEvent(display, 1, down ? True : False, CurrentTime);
        XFlush(display);
    }

    Display* display = nullptr;
    Window parent = 0;
    std::unique_ptr<vl::test::Plugin> plugin;
    Steinberg::IPtr<EditRecorder> recorder;
    Steinberg::IPlugView* view = nullptr;
    vstgui_test::FakeRunLoop* runLoop = nullptr;
};

class InterruptedDrag : public HostWindow, public ::testing::WithParamInterface<std::tuple<DragCase, Ending>>
{ };

std::string caseName(const ::testing::TestParamInfo<std::tuple<DragCase, Ending>>& info)
{
    const auto& [drag, ending] = info.param;
    return std::string(drag.bundle[3] == 'C' ? "Compressor" : "Equaliser") + drag.what +
        (ending == Ending::hiddenWhileHeld ? "HiddenWhileHeld" : "ReleasedOutside");
}

} // namespace

TEST_P(InterruptedDrag, EndsEveryBegunEditOnceAndMovesNothingAfter)
{
    const auto& [drag, ending] = GetParam();
    open(drag.bundle);
    const ParamID first = drag.ids.front();
    // The equaliser's band-2 handle sits at its frequency across the plot.
    const int x = drag.x >= 0 ? drag.x
                              : static_cast<int>(64 + 880 * plugin->controller->getParamNormalized(first) + 0.5);
    move(x, drag.y);
    button(true);
    move(x + 12, drag.y - 24);
    ASSERT_TRUE(runLoop->pumpUntil([&] { return has(Edit::Perform, first); }, 5000)) << "the drag did not start";

    if (ending == Ending::hiddenWhileHeld) {
        // The host closes its window by hiding it; the button comes up while it is hidden.
        XUnmapWindow(display, parent);
        XFlush(display);
        ASSERT_TRUE(runLoop->pumpUntil([&] { return has(Edit::End, drag.ids.back()); }, 5000))
            << "hiding the window left the gesture open";
        button(false);
        XMapWindow(display, parent);
        XFlush(display);
    } else {
        // Out of the window, and released there.
        move(1200, 900);
        button(false);
        ASSERT_TRUE(runLoop->pumpUntil([&] { return has(Edit::End, drag.ids.back()); }, 5000))
            << "the release outside the window left the gesture open";
    }
    const double released = plugin->controller->getParamNormalized(first);

    // Back over the editor with no button held, then a click on bypass that shows the
    // moves have all been handled.
    move(x + 40, drag.y - 60);
    move(x + 80, drag.y - 100);
    move(x - 30, drag.y + 20);
    move(926, 43);
    button(true);
    button(false);
    ASSERT_TRUE(runLoop->pumpUntil([&] { return has(Edit::End, drag.bypass); }, 5000)) << "the click did not arrive";

    expectEndedOnce(recorder->edits, drag.ids);
    EXPECT_EQ(plugin->controller->getParamNormalized(first), released);
}

std::string editorName(const ::testing::TestParamInfo<const char*>& info)
{
    return info.param[3] == 'C' ? "Compressor" : "Equaliser";
}

class HiddenEditor : public HostWindow, public ::testing::WithParamInterface<const char*>
{ };

// A hidden editor leaves nothing on the host's run loop; shown again, its first picture
// holds the values that changed meanwhile. The loop's timers keep a clock of its own,
// which only the test moves on: no refresh tick can come between showing and the picture.
TEST_P(HiddenEditor, RunsNoTimerAndShowsTheCurrentValuesAtOnce)
{
    open(GetParam(), vstgui_test::FakeRunLoop::TimerClock::manual);
    ASSERT_GE(runLoop->timerCount(), 1u) << "the shown editor refreshes on no timer";
    runLoop->advance(200);
    runLoop->pumpFor(100);
    const auto before = windowPixels();

    XUnmapWindow(display, parent);
    XFlush(display);
    ASSERT_TRUE(runLoop->pumpUntil([&] { return runLoop->timerCount() == 0; }, 5000))
        << "the hidden editor keeps " << runLoop->timerCount() << " timers on the host's run loop";
    runLoop->advance(1000);
    EXPECT_EQ(runLoop->timerCount(), 0u);

    // The first parameter changes while the editor is hidden, as automation would.
    const ParamID changed = 0;
    const double value = plugin->controller->getParamNormalized(changed) < 0.5 ? 0.9 : 0.1;
    plugin->controller->setParamNormalized(changed, value);

    XMapWindow(display, parent);
    XFlush(display);
    ASSERT_TRUE(runLoop->pumpUntil([&] { return runLoop->timerCount() >= 1 && rootPixel(930, 30) != 0; }, 5000))
        << "the editor came back without its timer or without a picture";
    runLoop->pumpFor(100);
    const auto first = windowPixels();
    // Refresh ticks later change nothing: the first picture was already current.
    runLoop->advance(200);
    runLoop->pumpFor(100);
    const auto later = windowPixels();
    ASSERT_EQ(first.size(), 1000u * 650u);
    EXPECT_NE(first, before) << "the value changed while hidden does not show";
    EXPECT_TRUE(first == later) << "the first picture shown was stale: a refresh tick changed " << [&] {
        size_t n = 0;
        for (size_t i = 0; i < first.size() && i < later.size(); ++i)
            n += first[i] != later[i];
        return n;
    }() << " pixels";
}

INSTANTIATE_TEST_SUITE_P(Editors, HiddenEditor, ::testing::Values("VL Compressor", "VL Six Band EQ"), editorName);

INSTANTIATE_TEST_SUITE_P(Drags, InterruptedDrag,
                         ::testing::Combine(::testing::ValuesIn(drags),
                                            ::testing::Values(Ending::hiddenWhileHeld, Ending::releasedOutside)),
                         caseName);

namespace {

// Where the peer host's editor shows pixels of this colour in the plot: their centre.
bool findColour(const PeerHostWindow& host, const VSTGUI::CColor& colour, int& x, int& y)
{
    for (int attempt = 0; attempt < 40; ++attempt) {
        if (!host.screenshot("gesture-window.png"))
            continue;
        Screenshot shot(artefactPath("gesture-window.png"));
        if (!shot.valid() || shot.width() != 1000 || shot.height() != 650)
            continue;
        long sumX = 0, sumY = 0, count = 0;
        for (int py = 108; py < 420; ++py)
            for (int px = 64; px < 944; ++px)
                if (shot.pixel(px, py) == colour) {
                    sumX += px;
                    sumY += py;
                    ++count;
                }
        if (count > 100) {
            x = static_cast<int>(sumX / count);
            y = static_cast<int>(sumY / count);
            return true;
        }
    }
    return false;
}

struct PeerDrag {
    const char* bundle;
    const char* what;
    std::vector<int> indices; // the host's parameter indices the drag edits, in order
};

class PeerInterruptedDrag : public ::testing::TestWithParam<std::tuple<PeerDrag, Ending>>
{ };

std::string peerCaseName(const ::testing::TestParamInfo<std::tuple<PeerDrag, Ending>>& info)
{
    const auto& [drag, ending] = info.param;
    return std::string(drag.what) + (ending == Ending::hiddenWhileHeld ? "HiddenWhileHeld" : "ReleasedOutside");
}

} // namespace

TEST_P(PeerInterruptedDrag, EndsEveryBegunEditOnceAndMovesNothingAfter)
{
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under tests/with-xvfb";
    const auto& [drag, ending] = GetParam();
    PeerHostWindow host(drag.bundle == std::string("compressor") ? COMPRESSOR_BUNDLE : EQ_BUNDLE);
    ASSERT_FALSE(host.window().empty()) << "the peer host showed no editor window:\n" << host.output();
    int x = 110 + 155 * 5, y = 536; // the compressor's make-up knob
    if (drag.indices.size() > 1) {
        ASSERT_TRUE(findColour(host, VSTGUI::CColor(136, 207, 139), x, y)) << "no handle of band 3";
    }
    const std::string at = " mousemove --window " + host.window() + " ";
    auto point = [](int px, int py) { return std::to_string(px) + " " + std::to_string(py); };
    // The host's own pace between the steps, as a hand would go.
    std::string steps = at + point(x, y) + " mousedown 1 sleep 0.2" + at + point(x + 12, y - 24) + " sleep 0.2";
    if (ending == Ending::hiddenWhileHeld)
        steps += " windowunmap " + host.window() + " sleep 0.3 mouseup 1 sleep 0.2 windowmap " + host.window() +
            " sleep 0.3";
    else
        steps += " mousemove 1270 1010 sleep 0.2 mouseup 1 sleep 0.2";
    steps += at + point(x + 40, y - 60) + " sleep 0.1" + at + point(x + 80, y - 100) + " sleep 0.1" + at +
        point(x - 30, y + 20);
    ASSERT_TRUE(run(std::string(XDOTOOL) + steps));
    EXPECT_TRUE(host.finish()) << host.output();

    // In the host's order: each index begun once, then its edits, then ended once;
    // the ends in the order of the begins, and no edit after an end.
    std::vector<int> begins, ends;
    for (const std::string& line : host.lines()) {
        int index = -1;
        char kind[8] = {};
        double value = 0;
        if (std::sscanf(line.c_str(), "gesture %d %7s", &index, kind) == 2) {
            if (std::find(drag.indices.begin(), drag.indices.end(), index) == drag.indices.end())
                continue;
            (std::string(kind) == "begin" ? begins : ends).push_back(index);
        } else if (std::sscanf(line.c_str(), "edit %d %lf", &index, &value) == 2) {
            if (std::find(drag.indices.begin(), drag.indices.end(), index) != drag.indices.end()) {
                EXPECT_TRUE(ends.empty()) << "a value moved after its gesture ended: " << line;
            }
        }
    }
    EXPECT_EQ(begins, drag.indices) << host.output();
    EXPECT_EQ(ends, drag.indices) << host.output();
}

INSTANTIATE_TEST_SUITE_P(Drags, PeerInterruptedDrag,
                         ::testing::Combine(::testing::Values(PeerDrag{"compressor", "CompressorKnob", {5}},
                                                              PeerDrag{"equaliser", "EqualiserHandle", {10, 2}}),
                                            ::testing::Values(Ending::hiddenWhileHeld, Ending::releasedOutside)),
                         peerCaseName);
