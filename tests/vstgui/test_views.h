/*
 * Helpers for drawing and event tests on an offscreen window. A test puts a PaintView or
 * RecordingView into an OffscreenFrame, opens it, then renders or sends input through the window
 * and looks at the pixels or at what the view recorded. The printers make failed colour and
 * rectangle comparisons readable.
 */
#pragma once

#include "vstgui/offscreen.h"
#include "vstgui/vstgui.h"

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace VSTGUI {
// GoogleTest finds these by the argument's namespace, so they have to stay in VSTGUI. The channels
// are cast to int because bytes would print as characters.
inline void PrintTo(const CColor& c, std::ostream* os)
{
    *os << "rgba(" << int(c.red) << ", " << int(c.green) << ", " << int(c.blue) << ", " << int(c.alpha) << ")";
}
inline void PrintTo(const CRect& r, std::ostream* os)
{
    *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
} // namespace VSTGUI

namespace vstgui_test {

using namespace VSTGUI;

// A view that runs a drawing function, so a test can draw with any context calls.
class PaintView : public CView
{
public:
    PaintView(const CRect& size, std::function<void(CDrawContext*, const CRect&)> paint)
        : CView(size), paint(std::move(paint))
    { }
    void drawRect(CDrawContext* context, const CRect& updateRect) override
    {
        // The function gets the whole view's rectangle, not the part to update, so it issues the
        // same calls for a partial redraw and only the context's clip limits them.
        paint(context, getViewSize());
        (void)updateRect;
        setDirty(false);
    }

private:
    std::function<void(CDrawContext*, const CRect&)> paint;
};

// One layout for all event kinds. Fields an event does not have stay empty: cancel and keyboard
// events carry no position, and only wheel events set the deltas.
struct RecordedEvent {
    EventType type;
    CPoint position;
    MouseEventButtonState buttonState;
    Modifiers modifiers;
    uint32_t clickCount{0};
    CCoord deltaX{0};
    CCoord deltaY{0};
};

// Records every event it gets; consumes mouse downs and wheels unless told not to.
class RecordingView : public CView
{
public:
    explicit RecordingView(const CRect& size, bool consume = true) : CView(size), consume(consume) { }

    void onMouseDownEvent(MouseDownEvent& e) override
    {
        events.push_back({e.type, e.mousePosition, e.buttonState, e.modifiers, e.clickCount});
        if (consume)
            e.consumed = true;
        // Set on the event whether or not it was consumed, so a test can combine the two flags
        // freely.
        if (ignoreFollowUps)
            e.ignoreFollowUpMoveAndUpEvents(true);
    }
    void onMouseMoveEvent(MouseMoveEvent& e) override
    {
        events.push_back({e.type, e.mousePosition, e.buttonState, e.modifiers, e.clickCount});
        // Moves, like ups and cancels, are consumed whatever the consume flag says.
        e.consumed = true;
    }
    void onMouseUpEvent(MouseUpEvent& e) override
    {
        events.push_back({e.type, e.mousePosition, e.buttonState, e.modifiers, e.clickCount});
        e.consumed = true;
    }
    void onMouseCancelEvent(MouseCancelEvent& e) override
    {
        events.push_back({e.type, {}, {}, {}, 0});
        e.consumed = true;
    }
    void onMouseWheelEvent(MouseWheelEvent& e) override
    {
        RecordedEvent r{e.type, e.mousePosition, {}, e.modifiers, 0};
        r.deltaX = e.deltaX;
        r.deltaY = e.deltaY;
        events.push_back(r);
        if (consume)
            e.consumed = true;
    }
    void onKeyboardEvent(KeyboardEvent& e) override
    {
        // Recorded but left unconsumed. Each keyboard event also adds one character to keys, so
        // the two stay in step for keyboard events.
        events.push_back({e.type, {}, {}, e.modifiers, 0});
        keys.push_back(e.character);
    }
    void drawRect(CDrawContext* context, const CRect& updateRect) override
    {
        // Counts every call, even when the transparent default fill means nothing is painted.
        ++draws;
        if (fill.alpha) {
            context->setFillColor(fill);
            context->drawRect(getViewSize(), kDrawFilled);
        }
        (void)updateRect;
        setDirty(false);
    }

    size_t count(EventType type) const
    {
        size_t n = 0;
        for (auto& e : events)
            n += e.type == type;
        return n;
    }

    std::vector<RecordedEvent> events;
    std::u32string keys;
    bool consume;
    bool ignoreFollowUps{false};
    CColor fill{kTransparentCColor};
    int draws{0};
};

// A frame opened offscreen; closes it at the end of the test.
class OffscreenFrame
{
public:
    explicit OffscreenFrame(const CRect& size, CColor background = kBlackCColor) : frame(new CFrame(size, nullptr))
    {
        frame->setBackgroundColor(background);
    }
    // Does nothing after close(), which sets frame to null. Copying is deleted because two owners
    // would close the same frame.
    ~OffscreenFrame()
    {
        if (frame)
            frame->close();
    }
    OffscreenFrame(const OffscreenFrame&) = delete;
    OffscreenFrame& operator=(const OffscreenFrame&) = delete;

    // Call this before window(), which looks up the offscreen window belonging to the frame. After
    // close() neither may be used, as frame is null.
    OffscreenWindow& open()
    {
        frame->open(nullptr, PlatformType::kOffscreen);
        return *OffscreenWindow::of(frame);
    }
    OffscreenWindow& window() { return *OffscreenWindow::of(frame); }
    void close()
    {
        frame->close();
        frame = nullptr;
    }

    CFrame* frame;
};

// Bounding box of the pixels inside area whose brightest channel exceeds threshold.
inline CRect inkBounds(OffscreenWindow& w, const CRect& area, int threshold = 128)
{
    // Start values beyond any pixel, so the first hit replaces all four; right stays at -1 if
    // there is none, which gives an empty rectangle below.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    for (int y = static_cast<int>(area.top); y < static_cast<int>(area.bottom); ++y)
        for (int x = static_cast<int>(area.left); x < static_cast<int>(area.right); ++x) {
            CColor c = w.getPixel(x, y);
            // Strictly above: a channel of exactly 128 is not ink at the default threshold. Alpha
            // is not looked at.
            if (std::max({c.red, c.green, c.blue}) > threshold) {
                left = std::min(left, x);
                top = std::min(top, y);
                // Right and bottom are exclusive, as in other rectangles: a single bright pixel at
                // x 3, y 5 gives (3, 5, 4, 6).
                right = std::max(right, x + 1);
                bottom = std::max(bottom, y + 1);
            }
        }
    if (right < 0)
        return CRect();
    return CRect(left, top, right, bottom);
}

// Also creates the artefact directory, so the returned path can be written to straight away.
std::string artefactPath(const std::string& name);

} // namespace vstgui_test
