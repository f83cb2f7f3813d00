/*
 * Keeps the list of open run loops, hands out surface serials and draws a frame into an image.
 * Each entry in the list holds one reference to its run loop, and the newest entry is the current
 * one.
 */
#include "platform.h"

#include "pluginterfaces/gui/iplugview.h"

#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <vector>

namespace VSTGUI::Platform {

namespace {
std::vector<Steinberg::Linux::IRunLoop*>& runLoops()
{
    static std::vector<Steinberg::Linux::IRunLoop*> list;
    return list;
}
} // namespace

void addRunLoop(Steinberg::Linux::IRunLoop* runLoop)
{
    if (!runLoop)
        return;
    runLoop->addRef();
    runLoops().push_back(runLoop);
}

void removeRunLoop(Steinberg::Linux::IRunLoop* runLoop)
{
    auto& list = runLoops();
    // The same loop may be listed several times, once per window; the search from the back removes
    // its latest entry only.
    auto it = std::find(list.rbegin(), list.rend(), runLoop);
    if (it == list.rend())
        return;
    // base() points one past a reverse iterator's element, hence the step before converting.
    list.erase(std::next(it).base());
    runLoop->release();
}

Steinberg::Linux::IRunLoop* currentRunLoop() { return runLoops().empty() ? nullptr : runLoops().back(); }

uint64_t newSurfaceSerial()
{
    // Windows on different threads take serials too; each must be new.
    static std::atomic<uint64_t> last{0};
    // Relaxed order is enough, as only uniqueness matters. The first serial is 1, which leaves 0
    // free for images with no useful content.
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

CRect renderFrame(CFrame* frame, cairo_surface_t* image, const CRect& rect, uint64_t serial)
{
    CRect surface(0, 0, cairo_image_surface_get_width(image), cairo_image_surface_get_height(image));
    CRect r(rect);
    r.bound(surface);
    if (!r.isEmpty())
        r = frame->changedArea(r, serial);
    // Bounded again because the area now comes from the views.
    r.bound(surface);
    if (r.isEmpty())
        return CRect();
    cairo_t* cr = cairo_create(image);
    {
        // The inner scope lets go of the drawing context before the cairo context it draws with is
        // destroyed.
        auto context = makeOwned<CDrawContext>(cr, surface, serial);
        frame->platformDrawRect(context, r);
    }
    cairo_destroy(cr);
    cairo_surface_flush(image);
    return r;
}

} // namespace VSTGUI::Platform
