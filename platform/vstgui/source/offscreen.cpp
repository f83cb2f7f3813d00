/*
 * Stands in for a real window: the frame draws into a cairo image in memory, and the input methods
 * build events and hand them to the frame as a platform would. Invalidated areas gather in dirty
 * until render() draws them, so the image can lag behind the views. Reading pixels does not render
 * first. The input methods return whether the event was consumed.
 */
#include "vstgui/offscreen.h"

#include "platform.h"
#include "utf8.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace VSTGUI {

namespace Platform {
std::unique_ptr<IPlatformFrame> createOffscreenFrame(CFrame* frame) { return std::make_unique<OffscreenWindow>(frame); }
} // namespace Platform

namespace {
// Rounds up so that a fractional edge still has a pixel, and gives at least 1: 100.2 becomes 101
// and 0 becomes 1.
int pixels(CCoord c) { return std::max(1, static_cast<int>(std::ceil(c))); }
} // namespace

OffscreenWindow* OffscreenWindow::of(CFrame* frame)
{
    // Null for a null frame, and also when the frame's platform window is of another kind.
    return frame ? dynamic_cast<OffscreenWindow*>(frame->getPlatformFrame()) : nullptr;
}

OffscreenWindow::OffscreenWindow(CFrame* frame) : frame(frame) { setSize(frame->getViewSize()); }

OffscreenWindow::~OffscreenWindow() noexcept
{
    if (surface)
        cairo_surface_destroy(surface);
}

void OffscreenWindow::setSize(const CRect& size)
{
    if (surface)
        cairo_surface_destroy(surface);
    surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixels(size.getWidth()), pixels(size.getHeight()));
    // The new image holds none of the old picture, so it gets a new serial and is dirty all over.
    // The size is read back from the surface, which must therefore exist by now.
    serial = Platform::newSurfaceSerial();
    dirty = CRect(0, 0, getWidth(), getHeight());
}

int OffscreenWindow::getWidth() const { return cairo_image_surface_get_width(surface); }
int OffscreenWindow::getHeight() const { return cairo_image_surface_get_height(surface); }

void OffscreenWindow::invalidRect(const CRect& rect) { dirty.unite(rect); }

void OffscreenWindow::render()
{
    if (dirty.isEmpty())
        return;
    CRect area(dirty);
    // Cleared before drawing, so that an area invalidated while drawing is kept for the next
    // render().
    dirty = CRect();
    Platform::renderFrame(frame, surface, area, serial);
}

void OffscreenWindow::renderAll()
{
    // Under a new serial the views cannot take the image for one they have already drawn to, so
    // this is a full redraw.
    serial = Platform::newSurfaceSerial();
    dirty = CRect(0, 0, getWidth(), getHeight());
    render();
}

CColor OffscreenWindow::getPixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= getWidth() || y >= getHeight())
        return kTransparentCColor;
    // Cairo requires a flush before the pixel memory is read directly.
    cairo_surface_flush(surface);
    // The stride is in bytes, so the row is found on a byte pointer before it is read as 32-bit
    // pixels.
    const unsigned char* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    uint32_t argb = reinterpret_cast<const uint32_t*>(row)[x];
    uint8_t a = argb >> 24;
    auto unpremultiply = [a](uint32_t c) {
        // Cairo stores colours multiplied by alpha; this divides it out with rounding. For alpha
        // 128 and a stored 64, (64 * 255 + 64) / 128 gives 128. Alpha 0 would divide by zero and
        // yields 0 instead.
        return static_cast<uint8_t>(a == 0 ? 0 : std::min<uint32_t>(255, (c * 255 + a / 2) / a));
    };
    return CColor(unpremultiply((argb >> 16) & 0xFF), unpremultiply((argb >> 8) & 0xFF), unpremultiply(argb & 0xFF), a);
}

namespace {
std::vector<uint32_t> pixelsOf(cairo_surface_t* image)
{
    cairo_surface_flush(image);
    const int width = cairo_image_surface_get_width(image);
    const int height = cairo_image_surface_get_height(image);
    const int stride = cairo_image_surface_get_stride(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    std::vector<uint32_t> result;
    result.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + y * stride);
        // Copies row by row because the stride may be wider than the pixels. The result has no
        // padding, and its colours stay premultiplied.
        result.insert(result.end(), row, row + width);
    }
    return result;
}
} // namespace

std::vector<uint32_t> OffscreenWindow::imagePixels() const { return pixelsOf(surface); }

std::vector<uint32_t> OffscreenWindow::pixelsFromScratch() const
{
    cairo_surface_t* fresh = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, getWidth(), getHeight());
    // Draws into a separate image with serial 0, leaving the window's own image and dirty area
    // alone. The size is the same, so the result can be compared index by index with
    // imagePixels().
    Platform::renderFrame(frame, fresh, CRect(0, 0, getWidth(), getHeight()), 0);
    std::vector<uint32_t> result = pixelsOf(fresh);
    cairo_surface_destroy(fresh);
    return result;
}

bool OffscreenWindow::writePNG(const std::string& path) const
{
    return cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

bool OffscreenWindow::mouseDown(const CPoint& where, MouseEventButtonState buttons, Modifiers mods, uint32_t clickCount)
{
    MouseDownEvent event(where, buttons);
    event.modifiers = mods;
    event.clickCount = clickCount;
    frame->platformOnEvent(event);
    return event.consumed;
}

bool OffscreenWindow::mouseMove(const CPoint& where, MouseEventButtonState buttons, Modifiers mods)
{
    MouseMoveEvent event(where, buttons);
    event.modifiers = mods;
    frame->platformOnEvent(event);
    return event.consumed;
}

bool OffscreenWindow::mouseUp(const CPoint& where, MouseEventButtonState buttons, Modifiers mods)
{
    MouseUpEvent event(where, buttons);
    event.modifiers = mods;
    frame->platformOnEvent(event);
    return event.consumed;
}

bool OffscreenWindow::mouseCancel()
{
    MouseCancelEvent event;
    frame->platformOnEvent(event);
    return event.consumed;
}

bool OffscreenWindow::mouseWheel(const CPoint& where, CCoord deltaY, Modifiers mods, CCoord deltaX)
{
    // Has no button argument, so the position and deltas are filled in by hand.
    MouseWheelEvent event;
    event.mousePosition = where;
    event.deltaX = deltaX;
    event.deltaY = deltaY;
    event.modifiers = mods;
    frame->platformOnEvent(event);
    return event.consumed;
}

bool OffscreenWindow::keyDown(VirtualKey key, Modifiers mods)
{
    KeyboardEvent event(EventType::KeyDown);
    // Sets just the virtual key; the overload below sets just the character.
    event.virt = key;
    event.modifiers = mods;
    frame->platformOnEvent(event);
    return event.consumed;
}

bool OffscreenWindow::keyDown(char32_t character, Modifiers mods)
{
    KeyboardEvent event(EventType::KeyDown);
    event.character = character;
    event.modifiers = mods;
    frame->platformOnEvent(event);
    return event.consumed;
}

void OffscreenWindow::typeText(std::string_view text)
{
    // Sends one key down per decoded character, not per byte, with no key up. Whether each was
    // consumed is not reported.
    for (char32_t c : Utf8::decode(text))
        keyDown(c);
}

Modifiers modifiers(std::initializer_list<ModifierKey> keys)
{
    Modifiers m;
    for (auto k : keys)
        m.add(k);
    return m;
}

} // namespace VSTGUI
