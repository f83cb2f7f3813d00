#pragma once

#include "lib/cframe.h"
#include "lib/platform/iplatformframe.h"

#include <string>
#include <string_view>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;

namespace VSTGUI {

// The offscreen back end. A frame opened with PlatformType::kOffscreen draws into an
// image of its size and gets its events from these calls, which go through the same
// frame and view code as a window's. Positions are in frame coordinates; each event
// call returns whether a view consumed the event.
class OffscreenWindow : public IPlatformFrame
{
public:
    // The window of a frame opened offscreen, else null.
    static OffscreenWindow* of(CFrame* frame);

    explicit OffscreenWindow(CFrame* frame);
    ~OffscreenWindow() noexcept override;

    CFrame* getFrame() const { return frame; }

    // Redraws what was invalidated since the last render (everything after opening);
    // views that keep track of their pictures redraw only what changed.
    void render();
    // Draws everything from scratch, as onto a new image.
    void renderAll();
    bool hasDirtyRect() const { return !dirty.isEmpty(); }
    // The union of the areas invalidated since the last render.
    CRect getDirtyRect() const { return dirty; }

    int getWidth() const;
    int getHeight() const;
    // The colour of the pixel whose top-left corner is (x, y), not premultiplied.
    CColor getPixel(int x, int y) const;
    bool writePNG(const std::string& path) const;
    cairo_surface_t* getSurface() const { return surface; }
    // The image's pixels, row by row (premultiplied ARGB words).
    std::vector<uint32_t> imagePixels() const;
    // The pixels of the whole frame drawn from scratch onto an image of its own that
    // keeps no picture (serial 0), so that no view puts back a layer it keeps; this
    // window's image and what its views keep of their pictures are left alone.
    std::vector<uint32_t> pixelsFromScratch() const;

    bool mouseDown(const CPoint& where, MouseEventButtonState buttons = MouseButton::Left, Modifiers modifiers = {},
                   uint32_t clickCount = 1);
    bool mouseMove(const CPoint& where, MouseEventButtonState buttons = MouseButton::Left, Modifiers modifiers = {});
    bool mouseUp(const CPoint& where, MouseEventButtonState buttons = MouseButton::Left, Modifiers modifiers = {});
    bool mouseCancel();
    // Positive deltaY turns the wheel away from the user.
    bool mouseWheel(const CPoint& where, CCoord deltaY, Modifiers modifiers = {}, CCoord deltaX = 0);
    bool keyDown(VirtualKey key, Modifiers modifiers = {});
    bool keyDown(char32_t character, Modifiers modifiers = {});
    // One key press per character (UTF-8 text).
    void typeText(std::string_view text);

    void invalidRect(const CRect& rect) override;
    void setSize(const CRect& size) override;

private:
    CFrame* frame;
    cairo_surface_t* surface{nullptr};
    uint64_t serial{0};
    CRect dirty;
};

// Builds a modifier set in one expression: modifiers({ModifierKey::Shift}).
Modifiers modifiers(std::initializer_list<ModifierKey> keys);

// The clock of the timers started while no host run loop is present (no window open).
struct OffscreenTimers {
    // The clock's time in milliseconds: everything advanced so far.
    static uint64_t now();
    // Moves the clock on, running every timer that falls due on the way in time order;
    // returns how many callbacks ran.
    static uint32_t advance(uint32_t milliseconds);
    static size_t running();
};

} // namespace VSTGUI
