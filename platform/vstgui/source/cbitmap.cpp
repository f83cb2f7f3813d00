#include "vstgui/lib/cbitmap.h"
#include "vstgui/lib/coffscreencontext.h"

#include "platform.h"

#include <cairo.h>

#include <cmath>

namespace VSTGUI {

CBitmap::CBitmap(const CPoint& size, double scaleFactor)
    : size(size), scaleFactor(scaleFactor),
      surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(std::ceil(size.x * scaleFactor)),
                                         static_cast<int>(std::ceil(size.y * scaleFactor))))
{
    cairo_surface_set_device_scale(surface, scaleFactor, scaleFactor);
}

CBitmap::~CBitmap() noexcept { cairo_surface_destroy(surface); }

bool CBitmap::isValid() const { return cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS; }

SharedPointer<COffscreenContext> COffscreenContext::create(const CPoint& size, double scaleFactor)
{
    if (!(size.x > 0 && size.y > 0 && scaleFactor > 0))
        return nullptr;
    auto bitmap = makeOwned<CBitmap>(size, scaleFactor);
    if (!bitmap->isValid())
        return nullptr;
    cairo_t* cr = cairo_create(bitmap->getSurface());
    SharedPointer<COffscreenContext> context = owned(new COffscreenContext(bitmap, cr));
    cairo_destroy(cr); // the context holds its own reference
    return context;
}

COffscreenContext::COffscreenContext(SharedPointer<CBitmap> bitmap, cairo_t* cairo)
    : CDrawContext(cairo, CRect(0, 0, bitmap->getWidth(), bitmap->getHeight()), Platform::newSurfaceSerial()),
      bitmap(std::move(bitmap))
{ }

} // namespace VSTGUI
