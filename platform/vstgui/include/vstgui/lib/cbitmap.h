#pragma once

#include "cgeometry.h"

typedef struct _cairo_surface cairo_surface_t;

namespace VSTGUI {

// An image of a size in points at a scale factor (device pixels per point): what an
// offscreen context draws into and CDrawContext::drawBitmap draws from.
class CBitmap : public AtomicReferenceCounted
{
public:
    CBitmap(const CPoint& size, double scaleFactor = 1.);
    ~CBitmap() noexcept override;
    CBitmap(const CBitmap&) = delete;
    CBitmap& operator=(const CBitmap&) = delete;

    CCoord getWidth() const { return size.x; }
    CCoord getHeight() const { return size.y; }
    double getScaleFactor() const { return scaleFactor; }
    // False when the image could not be made (out of memory, a size too large).
    bool isValid() const;
    cairo_surface_t* getSurface() const { return surface; }

private:
    CPoint size;
    double scaleFactor;
    cairo_surface_t* surface;
};

} // namespace VSTGUI
