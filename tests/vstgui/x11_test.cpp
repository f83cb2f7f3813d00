/*
 * Runs the editor in a real X11 window on a private Xvfb server and checks what reaches the screen
 * and what input reaches the views. The suite starts one server; each test makes a host window,
 * attaches an editor to it through a fake run loop and waits for the first picture. Input is faked
 * with XTest on the test's own connection, and nothing comes of it until the run loop is pumped,
 * so each step sends events, flushes and pumps until the effect shows. Replacements for the two
 * Xlib image calls count the images sent, which lets the tests show that a hidden window sends
 * none.
 */
#include "fake_run_loop.h"
#include "test_views.h"

#include "vstgui/plugin-bindings/vst3editor.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#undef None

#include <dlfcn.h>

using namespace VSTGUI;
using namespace vstgui_test;

namespace {
// Shared by both image calls below and by the tests, and not reset between tests. Take a copy
// first and compare against that, not against zero.
int imagesSent = 0;
}

// Every image the window sends to the server passes here on its way to Xlib.
extern "C" int XPutImage(Display* display, Drawable drawable, GC gc, XImage* image, int sourceX, int sourceY, int x,
                         int y, unsigned int width, unsigned int height)
{
    using Real = int (*)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned int, unsigned int);
    // RTLD_NEXT finds the next definition after this one, which is Xlib's own; an ordinary call by
    // name would come straight back here. The static keeps the lookup to the first call.
    static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "XPutImage"));
    ++imagesSent;
    return real(display, drawable, gc, image, sourceX, sourceY, x, y, width, height);
}

// The shared-memory route to the server. Counting it as well keeps the totals right whichever of
// the two routes the window uses.
extern "C" Bool XShmPutImage(Display* display, Drawable drawable, GC gc, XImage* image, int sourceX, int sourceY, int x,
                             int y, unsigned int width, unsigned int height, Bool sendEvent)
{
    using Real = Bool (*)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned int, unsigned int, Bool);
    static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "XShmPutImage"));
    ++imagesSent;
    return real(display, drawable, gc, image, sourceX, sourceY, x, y, width, height, sendEvent);
}

namespace {

// An X server of our own for the test program; it picks a free display number itself
// and tells us which (-displayfd), so parallel test processes never share one.
class Xvfb
{
public:
    // Leaves display null on every failure, which SetUp checks, so a missing server gives a failed
    // assertion and not a crash.
    Xvfb()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            // The child only writes. Its write end stays open across exec, and its number is
            // passed on the command line for the server to report to.
            close(fds[0]);
            std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            // Reached only if exec failed. _exit ends the child without running the exit handlers
            // or flushing the buffers it copied from the test program.
            _exit(127);
        }
        // The parent must drop its copy of the write end. Otherwise read() would not see the end
        // of the pipe when the child dies, and the loop would wait for its timeout.
        close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c;
        // Reads one character at a time up to the newline, waiting at most ten seconds for each.
        // After a failed fork pid is -1 and the loop is skipped, leaving the number empty.
        while (pid > 0 && poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (number.empty()) {
            stop();
            return;
        }
        // If the server wrote "7" and a newline, the display name is ":7".
        name = ":" + number;
        display = XOpenDisplay(name.c_str());
        if (!display)
            stop();
    }
    ~Xvfb()
    {
        // The connection is closed while the server still runs, because Xlib's default handler for
        // a lost connection ends the whole process.
        if (display)
            XCloseDisplay(display);
        stop();
    }

    Display* display{nullptr};
    std::string name;

private:
    void stop()
    {
        // The guard matters: kill() with -1 would signal every process it may reach. Resetting pid
        // afterwards lets the destructor call this again after the constructor already did.
        if (pid > 0) {
            kill(pid, SIGTERM);
            // Waits for the child to end, so that it does not linger as a zombie.
            waitpid(pid, nullptr, 0);
        }
        pid = -1;
    }
    pid_t pid{-1};
};

// One server for the whole suite, set up before its first test and deleted after its last.
Xvfb* server = nullptr;

struct Listener : IControlListener {
    void valueChanged(CControl* control) override
    {
        // The cast is valid because this listener is given to a CTextEdit alone. Registering it
        // with another kind of control would break it.
        texts.push_back(static_cast<CTextEdit*>(control)->getText().getString());
    }
    std::vector<std::string> texts;
};

class PadEditor : public VST3Editor, public VST3EditorDelegate
{
public:
    PadEditor(Steinberg::Vst::EditController* controller, const std::string& file)
        : VST3Editor(controller, "view", file.c_str())
    {
        delegate = this;
    }
    CView* createCustomView(UTF8StringPtr, const UIAttributes&, const IUIDescription*, VST3Editor*) override
    {
        auto* pad = new CViewContainer(CRect(0, 0, 400, 300));
        // 22, 28, 35 is 0x161C23, the background value that the pixel checks look for.
        pad->setBackgroundColor(MakeCColor(22, 28, 35));
        target = new RecordingView(CRect(50, 50, 150, 150));
        // 200, 30, 40 is 0xC81E28. The view covers 50 up to but not including 150 in both
        // directions, and the text box starts at x 200, so a point such as (10, 10) shows bare
        // background.
        target->fill = MakeCColor(200, 30, 40);
        box = new CTextEdit(CRect(200, 50, 350, 80), &listener, 0, "0.0");
        pad->addView(target);
        pad->addView(box);
        // Ticks every 20 ms once started. The false leaves it stopped here; didOpen starts it and
        // willClose stops it, so no tick comes from a closed editor.
        timer = makeOwned<CVSTGUITimer>(
            [this](CVSTGUITimer*) {
                // Counted whether or not it animates, so that tests can use the count as a clock.
                ++ticks;
                if (animate) {
                    // A new colour every tick, as a meter would move.
                    target->fill = MakeCColor(static_cast<uint8_t>(ticks * 7), 90, 160);
                    // Asks for a redraw; the changed colour alone would not reach the window.
                    target->invalid();
                }
            },
            20, false);
        return pad;
    }
    void didOpen(VST3Editor*) override { timer->start(); }
    void willClose(VST3Editor*) override { timer->stop(); }

    RecordingView* target{nullptr};
    CTextEdit* box{nullptr};
    Listener listener;
    SharedPointer<CVSTGUITimer> timer;
    int ticks{0};
    bool animate{false};
};

uint32_t rootPixel(Display* d, int x, int y)
{
    // Reads the screen and not the editor's buffer, so it sees what was really shown. The host
    // window sits at (0, 0) without a border, so its coordinates are the screen's.
    XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return 0;
    // Keeps the 24 colour bits and drops whatever lies above them. The 0 returned on failure
    // matches none of the colours the tests expect.
    uint32_t pixel = static_cast<uint32_t>(XGetPixel(image, 0, 0)) & 0xFFFFFF;
    XDestroyImage(image);
    return pixel;
}

void click(Display* d, int x, int y, unsigned button = 1)
{
    // The -1 stands for the screen the pointer is already on. The pointer must be moved first,
    // since a button event goes to wherever it is.
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(d, button, True, CurrentTime);
    XTestFakeButtonEvent(d, button, False, CurrentTime);
    // Requests wait in the client's buffer until flushed, and pumping the editor's run loop does
    // not flush this connection.
    XFlush(d);
}

void typeKey(Display* d, KeySym sym)
{
    // A key code names a physical key and no modifier is pressed here, so this suits only
    // characters typed without Shift.
    KeyCode code = XKeysymToKeycode(d, sym);
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    XFlush(d);
}

// The waits pump until what they wait for happens; the limit in milliseconds only ends
// a hung test.
constexpr int hangLimit = 30000;

// Whether the input focus is on a child of parent.
bool focusIsBelow(Display* d, Window parent)
{
    Window focus = 0, root = 0, above = 0, *children = nullptr;
    int revert = 0;
    unsigned int count = 0;
    XGetInputFocus(d, &focus, &revert);
    // PointerRoot and 0 are special focus values and not windows; asking for their tree would
    // raise an X error.
    if (focus == PointerRoot || focus == 0 || !XQueryTree(d, focus, &root, &above, &children, &count))
        return false;
    if (children)
        XFree(children);
    // Only a direct child counts. Focus on the parent itself or on a deeper window gives false.
    return above == parent;
}

class X11Window : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        server = new Xvfb();
        // Connections opened without an explicit name now go to this server and not to the user's
        // display.
        if (server->display)
            setenv("DISPLAY", server->name.c_str(), 1);
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }

    void SetUp() override
    {
        ASSERT_NE(server->display, nullptr) << "no X server could be started (Xvfb, package xvfb)";
        int event, error, major, minor;
        ASSERT_TRUE(XTestQueryExtension(server->display, &event, &error, &major, &minor));
        d = server->display;
        parent = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 400, 300, 0, 0, 0);
        XMapWindow(d, parent);
        // Waits until the server has made the window. Requests on different connections have no
        // fixed order, so its id must exist before anyone else uses it.
        XSync(d, False);
        std::string file = artefactPath("x11.uidesc");
        std::ofstream(file) << R"({"vstgui-ui-description": {"templates": {"view": {
			"attributes": {"class": "CViewContainer", "size": "400, 300"},
			"children": {"CView": {"attributes": {"custom-view-name": "Pad", "origin": "0, 0", "size": "400, 300"}}}}}}})";
        controller = new Steinberg::Vst::EditController();
        editor = new PadEditor(controller, file);
        runLoop = new FakeRunLoop();
        // Must come before attached(): the X11 platform takes the host's run loop from the plug-in
        // frame and refuses to open without it.
        editor->setFrame(runLoop);
        ASSERT_EQ(editor->attached(reinterpret_cast<void*>(parent), Steinberg::kPlatformTypeX11EmbedWindowID),
                  Steinberg::kResultTrue);
        // The first drawing happens while pumping. Waiting for the target's colour at (100, 100)
        // gives each test a window that is already on the screen.
        ASSERT_TRUE(runLoop->pumpUntil([&] { return rootPixel(d, 100, 100) == 0xC81E28; }, hangLimit))
            << "the view was not drawn into the window";
    }

    void TearDown() override
    {
        // TearDown also runs when SetUp stopped early. The editor is then still null, and neither
        // controller nor run loop was made.
        if (!editor)
            return;
        editor->removed();
        editor->release();
        controller->release();
        // By now the editor must have taken back all it registered; a handler left behind would be
        // called for an object that is gone. The checks come before the run loop is released.
        EXPECT_EQ(runLoop->handlerCount(), 0u);
        EXPECT_EQ(runLoop->timerCount(), 0u);
        runLoop->release();
        Window root, parentOfParent, *children = nullptr;
        unsigned int count = 0;
        XQueryTree(d, parent, &root, &parentOfParent, &children, &count);
        if (children)
            XFree(children);
        // What is still listed under the host window here is a window that the closed editor did
        // not destroy.
        EXPECT_EQ(count, 0u) << "the editor's window outlived the editor";
        XDestroyWindow(d, parent);
        XSync(d, False);
    }

    Display* d{nullptr};
    Window parent{0};
    Steinberg::Vst::EditController* controller{nullptr};
    PadEditor* editor{nullptr};
    FakeRunLoop* runLoop{nullptr};
};

} // namespace

TEST_F(X11Window, DrawsIntoAChildOfTheHostsWindow)
{
    EXPECT_EQ(rootPixel(d, 10, 10), 0x161C23u);
    // Right and bottom edges are exclusive: 149 is the last pixel of the target and 150 is
    // background again.
    EXPECT_EQ(rootPixel(d, 149, 149), 0xC81E28u);
    EXPECT_EQ(rootPixel(d, 150, 150), 0x161C23u);
    EXPECT_EQ(runLoop->handlerCount(), 1u);
}

TEST_F(X11Window, ClicksReachTheViewUnderThePointer)
{
    click(d, 100, 110);
    ASSERT_TRUE(runLoop->pumpUntil([&] { return editor->target->count(EventType::MouseUp) == 1; }, hangLimit));
    // Moves with no button held are not recorded, so the first entry is the press. Each click then
    // adds two entries, a press and a release.
    const auto& down = editor->target->events[0];
    EXPECT_EQ(down.type, EventType::MouseDown);
    EXPECT_EQ(down.position, CPoint(100, 110));
    EXPECT_TRUE(down.buttonState.isLeft());
    EXPECT_EQ(down.clickCount, 1u);

    // After a pause a new click sequence starts; two quick presses make a double-click.
    runLoop->pumpFor(500);
    click(d, 101, 110);
    // One pixel away from the previous click, which is still near enough to count as a
    // double-click.
    click(d, 102, 111);
    ASSERT_TRUE(runLoop->pumpUntil([&] { return editor->target->count(EventType::MouseUp) == 3; }, hangLimit));
    // Entries 0 and 1 are the first click, 2 and 3 the second, 4 and 5 the third. The presses are
    // therefore at 2 and 4, and the right button's press below is at 6.
    EXPECT_EQ(editor->target->events[2].clickCount, 1u);
    EXPECT_EQ(editor->target->events[4].clickCount, 2u);

    click(d, 100, 110, 3);
    ASSERT_TRUE(runLoop->pumpUntil([&] { return editor->target->count(EventType::MouseDown) == 4; }, hangLimit));
    EXPECT_TRUE(editor->target->events[6].buttonState.isRight());
}

TEST_F(X11Window, DragsStayWithThePressedViewAndWheelTurnsArrive)
{
    XTestFakeMotionEvent(d, -1, 60, 60, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    // (300, 250) is outside the target, which ends at 150. The pressed view must still get the
    // move, with the position as it is and not clamped to its edge.
    XTestFakeMotionEvent(d, -1, 300, 250, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XFlush(d);
    ASSERT_TRUE(runLoop->pumpUntil([&] { return editor->target->count(EventType::MouseUp) == 1; }, hangLimit));
    // One and not two: the move to (60, 60) came before the press.
    ASSERT_EQ(editor->target->count(EventType::MouseMove), 1u);
    EXPECT_EQ(editor->target->events[1].position, CPoint(300, 250));
    EXPECT_TRUE(editor->target->events[1].buttonState.isLeft());

    XTestFakeMotionEvent(d, -1, 100, 100, CurrentTime);
    // X reports the wheel as buttons: 4 is a turn up and 5 a turn down. Each click is one turn and
    // gives one wheel event, 1 and then -1.
    click(d, 100, 100, 4);
    click(d, 100, 100, 5);
    ASSERT_TRUE(runLoop->pumpUntil([&] { return editor->target->count(EventType::MouseWheel) == 2; }, hangLimit));
    // The list also holds the earlier drag, so the wheel events are picked out.
    std::vector<CCoord> deltas;
    for (auto& e : editor->target->events)
        if (e.type == EventType::MouseWheel)
            deltas.push_back(e.deltaY);
    EXPECT_EQ(deltas, (std::vector<CCoord>{1., -1.}));
}

TEST_F(X11Window, TypingGoesIntoTheClickedTextField)
{
    click(d, 250, 65);
    ASSERT_TRUE(runLoop->pumpUntil([&] { return editor->box->getPlatformTextEdit() != nullptr; }, hangLimit));
    // The keys go wherever the input focus is once they arrive: to the editor's window.
    ASSERT_TRUE(runLoop->pumpUntil([&] { return focusIsBelow(d, parent); }, hangLimit));
    // The keys replace the initial "0.0" rather than adding to it, and Return commits the text.
    // The listener hears once, with "7.5", and the platform edit closes.
    typeKey(d, XK_7);
    typeKey(d, XK_period);
    typeKey(d, XK_5);
    typeKey(d, XK_Return);
    ASSERT_TRUE(runLoop->pumpUntil([&] { return !editor->listener.texts.empty(); }, hangLimit));
    EXPECT_EQ(editor->listener.texts, std::vector<std::string>{"7.5"});
    EXPECT_EQ(editor->box->getPlatformTextEdit(), nullptr);
}

TEST_F(X11Window, TimersRunOnTheHostsRunLoop)
{
    size_t offscreen = OffscreenTimers::running();
    EXPECT_TRUE(runLoop->pumpUntil([&] { return editor->ticks >= 3; }, hangLimit));
    // The ticks came through the host's run loop, and the number of offscreen timers did not
    // change meanwhile.
    EXPECT_EQ(OffscreenTimers::running(), offscreen);
}

TEST_F(X11Window, HidingTheHostsWindowCancelsAPressWhoseReleaseItWillNotSee)
{
    RecordingView* target = editor->target;
    XTestFakeMotionEvent(d, -1, 60, 60, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeMotionEvent(d, -1, 70, 80, CurrentTime);
    XFlush(d);
    // The move also proves that the press has arrived, so there is an open press for the hiding to
    // cancel.
    ASSERT_TRUE(runLoop->pumpUntil([&] { return target->count(EventType::MouseMove) == 1; }, 3000));

    // The host hides its window with the button still down, and it comes up while hidden.
    XUnmapWindow(d, parent);
    XFlush(d);
    ASSERT_TRUE(runLoop->pumpUntil([&] { return target->count(EventType::MouseCancel) == 1; }, 3000))
        << "hiding the window left the press open";
    // Sent only after the cancel was seen, so the window is surely hidden when the button comes
    // up.
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XMapWindow(d, parent);
    XFlush(d);

    // Moving over it with no button held reaches nobody; a new click comes as ever.
    XTestFakeMotionEvent(d, -1, 90, 90, CurrentTime);
    XTestFakeMotionEvent(d, -1, 110, 120, CurrentTime);
    click(d, 100, 100);
    // This is the first release the target has seen. The one made while hidden never reached it.
    ASSERT_TRUE(runLoop->pumpUntil([&] { return target->count(EventType::MouseUp) == 1; }, 3000));
    std::vector<EventType> types;
    for (const auto& e : target->events)
        types.push_back(e.type);
    // The whole sequence is compared, so a stray move or a second cancel would fail here even
    // though the counts above were met.
    EXPECT_EQ(types,
              (std::vector<EventType>{EventType::MouseDown, EventType::MouseMove, EventType::MouseCancel,
                                      EventType::MouseDown, EventType::MouseUp}));
}

TEST_F(X11Window, AHiddenWindowDrawsNothingAndShowsTheCurrentPictureAtOnce)
{
    RecordingView* target = editor->target;
    // Every tick now asks for a redraw, which gives the hidden window constant reason to draw.
    editor->animate = true;
    // A press held while the window is hidden is cancelled: the cancel shows that the
    // window knows it is hidden.
    XTestFakeMotionEvent(d, -1, 60, 60, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XFlush(d);
    ASSERT_TRUE(runLoop->pumpUntil([&] { return target->count(EventType::MouseDown) == 1; }, 3000));
    XUnmapWindow(d, parent);
    XFlush(d);
    ASSERT_TRUE(runLoop->pumpUntil([&] { return target->count(EventType::MouseCancel) == 1; }, 3000));
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XFlush(d);
    // The baselines are taken once the cancel shows that the window knows it is hidden; a redraw
    // before that is legitimate.
    const int draws = target->draws;
    const int images = imagesSent;
    const int ticks = editor->ticks;
    // 25 ticks of 20 ms are about half a second, each with a redraw request that must come to
    // nothing.
    ASSERT_TRUE(runLoop->pumpUntil([&] { return editor->ticks >= ticks + 25; }, 10000));
    EXPECT_EQ(target->draws, draws) << "a hidden window drew";
    EXPECT_EQ(imagesSent, images) << "a hidden window sent images";

    // Shown again, the first image sent is the whole window with the current picture.
    editor->animate = false;
    // 20, 200, 90 is 0x14C85A, the colour checked below. The animation is off first, or the next
    // tick would overwrite it.
    target->fill = MakeCColor(20, 200, 90);
    target->invalid();
    XMapWindow(d, parent);
    XFlush(d);
    ASSERT_TRUE(runLoop->pumpUntil([&] { return imagesSent > images; }, 3000));
    // Exactly one image, so no stale picture went out before the right one.
    EXPECT_EQ(imagesSent, images + 1);
    EXPECT_EQ(rootPixel(d, 100, 100), 0x14C85Au);
    EXPECT_EQ(rootPixel(d, 10, 10), 0x161C23u);
    // Together with (10, 10), a point near the opposite corner shows that the single image covered
    // more than the invalidated target.
    EXPECT_EQ(rootPixel(d, 390, 290), 0x161C23u);
}

namespace {

// A view's stand-in that refreshes what it shows when told its window is viewable
// again, as the graph views' refresh timers do.
struct ViewableRecorder : IViewableListener {
    void onFrameViewableChanged(CFrame*, bool viewable) override
    {
        told.push_back(viewable);
        if (!viewable)
            return;
        // Noted before the redraw is requested, so the test can tell whether an image had already
        // gone out when the view was told.
        imagesWhenShown = imagesSent;
        target->fill = current;
        target->invalid();
    }
    RecordingView* target{nullptr};
    CColor current;
    std::vector<bool> told;
    // -1 until the first showing, a value the image counter does not take.
    int imagesWhenShown{-1};
};

} // namespace

TEST_F(X11Window, TheFrameTellsItsViewsWhenItsWindowHidesAndRefreshesThemBeforeTheFirstPictureShown)
{
    CFrame* frame = editor->getFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isViewable());
    ViewableRecorder recorder;
    recorder.target = editor->target;
    // The frame now refers to a local object, so it must be unregistered before the test returns.
    frame->registerViewableListener(&recorder);

    XUnmapWindow(d, parent);
    XFlush(d);
    ASSERT_TRUE(runLoop->pumpUntil([&] { return !recorder.told.empty(); }, hangLimit))
        << "hiding the window told the views nothing";
    EXPECT_FALSE(frame->isViewable());
    // Taken after the hiding was reported, so any later image belongs to the second showing.
    const int images = imagesSent;

    // The value the view shows changes while the window is hidden; shown again, the
    // view refreshes before anything is sent, and the one image sent holds the new value.
    recorder.current = MakeCColor(20, 200, 90);
    XMapWindow(d, parent);
    XFlush(d);
    // The second call is the showing; the list then reads false, true.
    ASSERT_TRUE(runLoop->pumpUntil([&] { return recorder.told.size() == 2; }, hangLimit))
        << "showing the window told the views nothing";
    EXPECT_EQ(recorder.told, (std::vector<bool>{false, true}));
    EXPECT_TRUE(frame->isViewable());
    EXPECT_EQ(recorder.imagesWhenShown, images) << "an image went out before the views refreshed";
    ASSERT_TRUE(runLoop->pumpUntil([&] { return imagesSent > images; }, hangLimit));
    // The refresh and the showing share one image, with no old picture ahead of it.
    EXPECT_EQ(imagesSent, images + 1);
    EXPECT_EQ(rootPixel(d, 100, 100), 0x14C85Au);
    EXPECT_EQ(rootPixel(d, 10, 10), 0x161C23u);

    // A listener that has gone is told nothing more.
    frame->unregisterViewableListener(&recorder);
    XUnmapWindow(d, parent);
    XFlush(d);
    // The recorder no longer hears of changes, so the frame's own state is what tells that the
    // hiding and then the showing have been handled.
    ASSERT_TRUE(runLoop->pumpUntil([&] { return !frame->isViewable(); }, hangLimit));
    XMapWindow(d, parent);
    XFlush(d);
    ASSERT_TRUE(runLoop->pumpUntil([&] { return frame->isViewable(); }, hangLimit));
    // Still two entries after another full cycle of hiding and showing.
    EXPECT_EQ(recorder.told.size(), 2u);
}
