#include "vstgui/lib/platform/x11frame.h"

#include "platform.h"
#include "runloophandler.h"
#include "vstgui/lib/platform/iplatformframe.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/keysym.h>
#include <cairo.h>
#include <sys/ipc.h>
#include <sys/shm.h>

// Xlib's None would shadow the enumerators of the same name.
#undef None

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace VSTGUI {

namespace {

// Xlib's default error handler ends the process; a bad parent window from the host must
// only make the open fail. The trap is installed around single requests on the main thread.
class ErrorTrap
{
public:
    explicit ErrorTrap(Display* display) : display(display)
    {
        failed = false;
        previous = XSetErrorHandler(&ErrorTrap::handler);
    }
    ~ErrorTrap() { XSetErrorHandler(previous); }
    bool sync()
    {
        XSync(display, False);
        return !failed;
    }

private:
    static int handler(Display*, XErrorEvent*)
    {
        failed = true;
        return 0;
    }
    static inline bool failed = false;
    Display* display;
    XErrorHandler previous;
};

Modifiers modifiersOf(unsigned int state)
{
    Modifiers m;
    if (state & ShiftMask)
        m.add(ModifierKey::Shift);
    if (state & ControlMask)
        m.add(ModifierKey::Control);
    if (state & Mod1Mask)
        m.add(ModifierKey::Alt);
    if (state & Mod4Mask)
        m.add(ModifierKey::Super);
    return m;
}

MouseButton buttonOf(unsigned int button)
{
    switch (button) {
    case Button1:
        return MouseButton::Left;
    case Button2:
        return MouseButton::Middle;
    case Button3:
        return MouseButton::Right;
    case 8:
        return MouseButton::Fourth;
    case 9:
        return MouseButton::Fifth;
    default:
        return MouseButton::None;
    }
}

MouseEventButtonState heldButtons(unsigned int state)
{
    MouseEventButtonState buttons;
    if (state & Button1Mask)
        buttons.add(MouseButton::Left);
    if (state & Button2Mask)
        buttons.add(MouseButton::Middle);
    if (state & Button3Mask)
        buttons.add(MouseButton::Right);
    return buttons;
}

VirtualKey virtualKeyOf(KeySym sym)
{
    switch (sym) {
    case XK_BackSpace:
        return VirtualKey::Back;
    case XK_Tab:
        return VirtualKey::Tab;
    case XK_Return:
        return VirtualKey::Return;
    case XK_KP_Enter:
        return VirtualKey::Enter;
    case XK_Escape:
        return VirtualKey::Escape;
    case XK_space:
        return VirtualKey::Space;
    case XK_Delete:
    case XK_KP_Delete:
        return VirtualKey::Delete;
    case XK_Insert:
        return VirtualKey::Insert;
    case XK_Left:
    case XK_KP_Left:
        return VirtualKey::Left;
    case XK_Right:
    case XK_KP_Right:
        return VirtualKey::Right;
    case XK_Up:
    case XK_KP_Up:
        return VirtualKey::Up;
    case XK_Down:
    case XK_KP_Down:
        return VirtualKey::Down;
    case XK_Home:
    case XK_KP_Home:
        return VirtualKey::Home;
    case XK_End:
    case XK_KP_End:
        return VirtualKey::End;
    case XK_Page_Up:
        return VirtualKey::PageUp;
    case XK_Page_Down:
        return VirtualKey::PageDown;
    default:
        break;
    }
    if (sym >= XK_F1 && sym <= XK_F12)
        return static_cast<VirtualKey>(static_cast<uint32_t>(VirtualKey::F1) + (sym - XK_F1));
    return VirtualKey::None;
}

char32_t characterOf(KeySym sym, const char* text, int length)
{
    if (length == 1 && static_cast<unsigned char>(text[0]) >= 0x20 && text[0] != 0x7f)
        return static_cast<unsigned char>(text[0]);
    if ((sym >= 0x20 && sym <= 0x7e) || (sym >= 0xa0 && sym <= 0xff))
        return static_cast<char32_t>(sym);
    if ((sym & 0xff000000) == 0x01000000)
        return static_cast<char32_t>(sym & 0x00ffffff);
    return 0;
}

// A child window of the host's window. Events arrive through the host's run loop
// (our X connection's descriptor); what they and the views' timers invalidated is
// drawn at the end of each such callback, so everything happens on the host's main
// thread and a window with nothing to do costs nothing between them.
class X11Window : public IPlatformFrame
{
public:
    X11Window(CFrame* frame, Display* display, Window parent, Steinberg::Linux::IRunLoop* runLoop)
        : frame(frame), display(display), runLoop(runLoop)
    {
        XWindowAttributes parentAttributes;
        XGetWindowAttributes(display, parent, &parentAttributes);
        visual = parentAttributes.visual;
        depth = parentAttributes.depth;
        const CRect& size = frame->getViewSize();
        width = std::max(1, static_cast<int>(std::ceil(size.getWidth())));
        height = std::max(1, static_cast<int>(std::ceil(size.getHeight())));

        XSetWindowAttributes attributes{};
        attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
            KeyReleaseMask | StructureNotifyMask | FocusChangeMask | EnterWindowMask | LeaveWindowMask;
        attributes.background_pixmap = 0;
        window = XCreateWindow(display, parent, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                               CopyFromParent, InputOutput, CopyFromParent, CWEventMask | CWBackPixmap, &attributes);
        gc = XCreateGC(display, window, 0, nullptr);
        // A server on this machine reads the pictures from memory we share with it
        // instead of through the connection.
        if (XShmQueryExtension(display))
            shmCompletion = XShmGetEventBase(display) + ShmCompletion;
        XMapWindow(display, window);
        createSurfaces();
        watchAncestors();
        updateViewable();
        frame->platformOnViewableChanged(viewable);

        runLoop->addRef();
        Platform::addRunLoop(runLoop);
        eventHandler = new EventHandler(this);
        runLoop->registerEventHandler(eventHandler, ConnectionNumber(display));
        windows().push_back(this);
    }

    ~X11Window() noexcept override
    {
        *alive = false;
        eventHandler->owner = nullptr;
        windows().erase(std::find(windows().begin(), windows().end(), this));
        runLoop->unregisterEventHandler(eventHandler);
        eventHandler->release();
        Platform::removeRunLoop(runLoop);
        runLoop->release();
        destroySurfaces();
        XFreeGC(display, gc);
        XDestroyWindow(display, window);
        XCloseDisplay(display);
    }

    Window getWindow() const { return window; }

    void invalidRect(const CRect& rect) override { dirty.unite(rect); }

    // Whether the window can be seen: mapped, with every ancestor mapped. Hosts that
    // close a plug-in's window by hiding it keep the view; while hidden nothing is drawn.
    bool isViewable() const { return viewable; }

    void setSize(const CRect& size) override
    {
        width = std::max(1, static_cast<int>(std::ceil(size.getWidth())));
        height = std::max(1, static_cast<int>(std::ceil(size.getHeight())));
        XResizeWindow(display, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
        destroySurfaces();
        createSurfaces();
        dirty = CRect(0, 0, width, height);
    }

    void onFocusViewChanged(CView* view) override
    {
        if (!view)
            return;
        // Typing goes to our window while a text field is open.
        ErrorTrap trap(display);
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        trap.sync();
    }

    // The open windows, so that they draw after every timer callback.
    static std::vector<X11Window*>& windows()
    {
        static std::vector<X11Window*> open;
        return open;
    }

    // Handles the events, then draws what they and earlier callbacks invalidated.
    // With queuedOnly only the events Xlib already holds are handled: it costs no
    // system call, so a hidden window's timers cost next to nothing. Afterwards the
    // events a sync in the drawing left with Xlib are handled too.
    void service(bool queuedOnly)
    {
        auto stillAlive = alive;
        processEvents(queuedOnly);
        if (*stillAlive)
            redraw();
        if (*stillAlive)
            processEvents(true);
    }

    // Reads what the connection holds (a readable descriptor), or with queuedOnly only
    // what Xlib has already read, which costs no system call.
    void processEvents(bool queuedOnly = false)
    {
        auto stillAlive = alive;
        while (*stillAlive && XEventsQueued(display, queuedOnly ? QueuedAlready : QueuedAfterReading) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            handle(event);
        }
    }

    void redraw()
    {
        // A window that cannot be seen draws nothing and sends nothing; what was
        // invalidated meanwhile is drawn when it is shown again, and the whole window
        // goes to the server then.
        if (!viewable)
            return;
        // The back buffer holds the last picture: what the views changed is drawn
        // into it, and that and the exposed area go to the window.
        CRect area(exposed);
        exposed = CRect();
        if (!dirty.isEmpty()) {
            waitForPut();
            CRect invalidated(dirty);
            dirty = CRect();
            area.unite(Platform::renderFrame(frame, back, invalidated, serial));
        }
        if (area.isEmpty())
            return;
        // The image's pixels (0x00RRGGBB words) go to the window as they are.
        int x = std::max(0, static_cast<int>(std::floor(area.left)));
        int y = std::max(0, static_cast<int>(std::floor(area.top)));
        int right = std::min(width, static_cast<int>(std::ceil(area.right)));
        int bottom = std::min(height, static_cast<int>(std::ceil(area.bottom)));
        if (right > x && bottom > y) {
            if (shared) {
                // The server tells when it has read the pixels; until then the back
                // buffer is not drawn into (see waitForPut).
                XShmPutImage(display, window, gc, image, x, y, x, y, static_cast<unsigned>(right - x),
                             static_cast<unsigned>(bottom - y), True);
                putPending = true;
            } else {
                XPutImage(display, window, gc, image, x, y, x, y, static_cast<unsigned>(right - x),
                          static_cast<unsigned>(bottom - y));
            }
        }
        XFlush(display);
    }

private:
    struct EventHandler : RunLoopHandler<Steinberg::Linux::IEventHandler> {
        explicit EventHandler(X11Window* owner) : owner(owner) { }
        void PLUGIN_API onFDIsSet(Steinberg::Linux::FileDescriptor) override
        {
            // Handling an event may close the window, which lets go of this handler.
            addRef();
            if (owner)
                owner->service(false);
            release();
        }
        X11Window* owner;
    };

    void createSurfaces()
    {
        serial = Platform::newSurfaceSerial();
        if (shmCompletion && createSharedSurfaces())
            return;
        back = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        image = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0,
                             reinterpret_cast<char*>(cairo_image_surface_get_data(back)), static_cast<unsigned>(width),
                             static_cast<unsigned>(height), 32, cairo_image_surface_get_stride(back));
        image->byte_order = LSBFirst;
    }

    // The back buffer in a shared memory segment the server attaches to; false (and
    // nothing made) when the server cannot, as a server on another machine.
    bool createSharedSurfaces()
    {
        const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
        shmInfo.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(stride) * static_cast<size_t>(height),
                               IPC_CREAT | 0600);
        if (shmInfo.shmid < 0)
            return false;
        shmInfo.shmaddr = static_cast<char*>(shmat(shmInfo.shmid, nullptr, 0));
        shmInfo.readOnly = True;
        bool attached = false;
        if (shmInfo.shmaddr != reinterpret_cast<char*>(-1)) {
            ErrorTrap trap(display);
            XShmAttach(display, &shmInfo);
            attached = trap.sync();
        }
        // The segment goes when both sides have let go of it, also if we end abruptly.
        shmctl(shmInfo.shmid, IPC_RMID, nullptr);
        if (attached) {
            image = XShmCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, shmInfo.shmaddr, &shmInfo,
                                    static_cast<unsigned>(width), static_cast<unsigned>(height));
            if (image && image->bytes_per_line == stride && image->bits_per_pixel == 32) {
                back = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(shmInfo.shmaddr),
                                                           CAIRO_FORMAT_ARGB32, width, height, stride);
                shared = true;
                return true;
            }
            if (image) {
                image->data = nullptr;
                XDestroyImage(image);
                image = nullptr;
            }
            XShmDetach(display, &shmInfo);
            XSync(display, False);
        }
        if (shmInfo.shmaddr != reinterpret_cast<char*>(-1))
            shmdt(shmInfo.shmaddr);
        shmInfo = XShmSegmentInfo{};
        return false;
    }

    // The server may still be reading the shared pixels of the last put.
    void waitForPut()
    {
        if (!putPending)
            return;
        XSync(display, False);
        putPending = false;
    }

    void destroySurfaces()
    {
        if (shared) {
            XShmDetach(display, &shmInfo);
            XSync(display, False);
            putPending = false;
        }
        if (image) {
            image->data = nullptr; // the pixels belong to the cairo surface
            XDestroyImage(image);
        }
        if (back)
            cairo_surface_destroy(back);
        if (shared)
            shmdt(shmInfo.shmaddr);
        image = nullptr;
        back = nullptr;
        shared = false;
        shmInfo = XShmSegmentInfo{};
    }

    // Our window's ancestors up to the root: hiding or unmapping any of them hides us,
    // and reparenting changes the chain. Only their structure events are selected,
    // which any client may do beside the window's owner.
    void watchAncestors()
    {
        ErrorTrap trap(display);
        ancestors.clear();
        Window current = window;
        for (;;) {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            if (!XQueryTree(display, current, &root, &parent, &children, &count))
                break;
            if (children)
                XFree(children);
            if (!parent || parent == root)
                break;
            XSelectInput(display, parent, StructureNotifyMask);
            ancestors.push_back(parent);
            current = parent;
        }
        trap.sync();
    }

    bool isAncestor(Window w) const { return std::find(ancestors.begin(), ancestors.end(), w) != ancestors.end(); }

    void updateViewable()
    {
        bool nowViewable = false;
        if (!destroyed) {
            ErrorTrap trap(display);
            XWindowAttributes attributes{};
            const Status ok = XGetWindowAttributes(display, window, &attributes);
            nowViewable = trap.sync() && ok && attributes.map_state == IsViewable;
        }
        if (nowViewable == viewable)
            return;
        viewable = nowViewable;
        if (viewable) {
            // The server kept nothing of a hidden window: the whole picture goes again.
            exposed = CRect(0, 0, width, height);
        } else {
            // The button's release will not reach a hidden window.
            cancelPress();
        }
        // The views stop their timers while hidden; shown again they refresh at once,
        // before the picture is drawn (service draws after the events).
        frame->platformOnViewableChanged(viewable);
    }

    // A press whose release we will not see ends as a cancelled gesture.
    void cancelPress()
    {
        if (!pressed)
            return;
        pressed = false;
        MouseCancelEvent cancel;
        frame->platformOnEvent(cancel);
    }

    static constexpr unsigned int dragButtons = Button1Mask | Button2Mask | Button3Mask;

    static unsigned int maskOf(unsigned int button)
    {
        return button == Button1 ? Button1Mask : button == Button2 ? Button2Mask : button == Button3 ? Button3Mask : 0;
    }

    // Every pointer and key event tells which buttons are held: a press that has none
    // held any more was released where we could not see it.
    void checkHeld(unsigned int state)
    {
        if (pressed && !(state & dragButtons))
            cancelPress();
    }

    uint32_t countClick(const XButtonEvent& e)
    {
        // Presses of the same button close in time and place count as one multi-click.
        constexpr Time multiClickTime = 400;
        constexpr int slop = 4;
        if (clickCount > 0 && e.button == lastButton && e.time - lastPressTime <= multiClickTime &&
            std::abs(e.x - lastX) <= slop && std::abs(e.y - lastY) <= slop)
            ++clickCount;
        else
            clickCount = 1;
        lastButton = e.button;
        lastPressTime = e.time;
        lastX = e.x;
        lastY = e.y;
        return clickCount;
    }

    void handle(XEvent& event)
    {
        if (shmCompletion && event.type == shmCompletion) {
            putPending = false;
            return;
        }
        switch (event.type) {
        case MapNotify:
        case UnmapNotify:
            updateViewable();
            return;
        case ReparentNotify:
            if (event.xreparent.window == window || isAncestor(event.xreparent.window))
                watchAncestors();
            updateViewable();
            return;
        case DestroyNotify:
            if (event.xdestroywindow.window == window)
                destroyed = true;
            updateViewable();
            return;
        case EnterNotify:
        case LeaveNotify:
            // Another client's grab took the pointer, or ours ended: no release follows.
            if (event.xcrossing.mode != NotifyNormal)
                cancelPress();
            else
                checkHeld(event.xcrossing.state);
            return;
        case ButtonPress:
        case ButtonRelease:
            checkHeld(event.xbutton.state | (event.type == ButtonPress ? maskOf(event.xbutton.button) : 0));
            break;
        case MotionNotify:
            checkHeld(event.xmotion.state);
            break;
        case KeyPress:
        case KeyRelease:
            checkHeld(event.xkey.state);
            break;
        default:
            break;
        }
        switch (event.type) {
        case Expose:
            exposed.unite(CRect(event.xexpose.x, event.xexpose.y, event.xexpose.x + event.xexpose.width,
                                event.xexpose.y + event.xexpose.height));
            if (event.xexpose.count == 0)
                redraw();
            break;
        case ButtonPress: {
            const XButtonEvent& b = event.xbutton;
            CPoint where(b.x, b.y);
            if (b.button >= 4 && b.button <= 7) {
                MouseWheelEvent wheel;
                wheel.mousePosition = where;
                wheel.modifiers = modifiersOf(b.state);
                wheel.deltaY = b.button == 4 ? 1. : b.button == 5 ? -1. : 0.;
                wheel.deltaX = b.button == 6 ? 1. : b.button == 7 ? -1. : 0.;
                frame->platformOnEvent(wheel);
                break;
            }
            MouseEventButtonState buttons = heldButtons(b.state);
            buttons.add(buttonOf(b.button));
            MouseDownEvent down(where, buttons);
            down.modifiers = modifiersOf(b.state);
            down.clickCount = countClick(b);
            if (maskOf(b.button))
                pressed = true;
            frame->platformOnEvent(down);
            break;
        }
        case ButtonRelease: {
            const XButtonEvent& b = event.xbutton;
            if (b.button >= 4 && b.button <= 7)
                break;
            MouseUpEvent up(CPoint(b.x, b.y), MouseEventButtonState(buttonOf(b.button)));
            up.modifiers = modifiersOf(b.state);
            if (!(b.state & dragButtons & ~maskOf(b.button)))
                pressed = false;
            frame->platformOnEvent(up);
            break;
        }
        case MotionNotify: {
            const XMotionEvent& m = event.xmotion;
            MouseMoveEvent move(CPoint(m.x, m.y), heldButtons(m.state));
            move.modifiers = modifiersOf(m.state);
            frame->platformOnEvent(move);
            break;
        }
        case KeyPress:
        case KeyRelease: {
            char text[16];
            KeySym sym = 0;
            int length = XLookupString(&event.xkey, text, sizeof(text), &sym, nullptr);
            KeyboardEvent key(event.type == KeyPress ? EventType::KeyDown : EventType::KeyUp);
            key.virt = virtualKeyOf(sym);
            key.character = characterOf(sym, text, length);
            key.modifiers = modifiersOf(event.xkey.state);
            frame->platformOnEvent(key);
            break;
        }
        default:
            break;
        }
    }

    CFrame* frame;
    Display* display;
    Steinberg::Linux::IRunLoop* runLoop;
    Window window{0};
    Visual* visual{nullptr};
    int depth{24};
    GC gc{};
    XImage* image{nullptr};
    int width{1};
    int height{1};
    cairo_surface_t* back{nullptr};
    uint64_t serial{0};
    CRect dirty;
    CRect exposed;
    EventHandler* eventHandler{nullptr};
    std::shared_ptr<bool> alive{std::make_shared<bool>(true)};
    Time lastPressTime{0};
    unsigned int lastButton{0};
    int lastX{0};
    int lastY{0};
    uint32_t clickCount{0};
    std::vector<Window> ancestors;
    bool viewable{false};
    bool destroyed{false};
    // A button press went to the frame and its release has not come yet.
    bool pressed{false};
    int shmCompletion{0}; // the event type of a finished shared put; 0 without the extension
    XShmSegmentInfo shmInfo{};
    bool shared{false};
    bool putPending{false};
};

} // namespace

void Platform::afterTimerCallback()
{
    // A callback here may close any window, so each is looked up afresh.
    const std::vector<X11Window*> open(X11Window::windows());
    for (X11Window* window : open)
        if (std::find(X11Window::windows().begin(), X11Window::windows().end(), window) != X11Window::windows().end())
            window->service(true);
}

std::unique_ptr<IPlatformFrame> Platform::createX11Frame(CFrame* frame, void* parentWindow,
                                                         IPlatformFrameConfig* config)
{
    auto* x11 = dynamic_cast<X11::FrameConfig*>(config);
    if (!x11 || !x11->runLoop || !parentWindow) {
        std::fprintf(stderr, "VSTGUI: an X11 window needs the parent window and the host's run loop\n");
        return nullptr;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "VSTGUI: cannot connect to the X server\n");
        return nullptr;
    }
    Window parent = static_cast<Window>(reinterpret_cast<uintptr_t>(parentWindow));
    {
        ErrorTrap trap(display);
        XWindowAttributes attributes;
        XGetWindowAttributes(display, parent, &attributes);
        if (!trap.sync()) {
            std::fprintf(stderr, "VSTGUI: the host's parent window 0x%lx does not exist\n", parent);
            XCloseDisplay(display);
            return nullptr;
        }
        const Visual* v = attributes.visual;
        if (v->c_class != TrueColor || v->red_mask != 0xff0000 || v->green_mask != 0xff00 || v->blue_mask != 0xff ||
            (attributes.depth != 24 && attributes.depth != 32)) {
            std::fprintf(stderr, "VSTGUI: the host's window is not 24-bit true colour (depth %d)\n", attributes.depth);
            XCloseDisplay(display);
            return nullptr;
        }
    }
    return std::make_unique<X11Window>(frame, display, parent, x11->runLoop);
}

} // namespace VSTGUI
