#include "platform.h"

#include "pluginterfaces/gui/iplugview.h"

#include <cairo.h>

#include <algorithm>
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
    auto it = std::find(list.rbegin(), list.rend(), runLoop);
    if (it == list.rend())
        return;
    list.erase(std::next(it).base());
    runLoop->release();
}

Steinberg::Linux::IRunLoop* currentRunLoop() { return runLoops().empty() ? nullptr : runLoops().back(); }

void renderFrame(CFrame* frame, cairo_surface_t* image, const CRect& rect)
{
    cairo_t* cr = cairo_create(image);
    {
        CRect surface(0, 0, cairo_image_surface_get_width(image), cairo_image_surface_get_height(image));
        auto context = makeOwned<CDrawContext>(cr, surface);
        CRect r(rect);
        r.bound(surface);
        if (!r.isEmpty())
            frame->platformDrawRect(context, r);
    }
    cairo_destroy(cr);
    cairo_surface_flush(image);
}

} // namespace VSTGUI::Platform
