#pragma once

#include "cbitmap.h"
#include "cdrawcontext.h"

namespace VSTGUI {

// A draw context whose surface is a bitmap of its own; it starts fully transparent,
// with the context's defaults (no transform, the whole bitmap as clip). The bitmap
// keeps its pixels and only this context draws into it: its surface serial is set.
class COffscreenContext : public CDrawContext
{
public:
    // Null when the bitmap could not be made.
    static SharedPointer<COffscreenContext> create(const CPoint& size, double scaleFactor = 1.);

    CBitmap* getBitmap() const { return bitmap; }

private:
    COffscreenContext(SharedPointer<CBitmap> bitmap, cairo_t* cairo);
    SharedPointer<CBitmap> bitmap;
};

} // namespace VSTGUI
