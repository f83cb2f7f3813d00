#pragma once

#include "../cgeometry.h"

namespace VSTGUI {

class CView;

// What a frame needs from the window it lives in; one implementation per back end
// (an X11 child window, an offscreen image), so views never see the difference.
class IPlatformFrame
{
public:
    virtual ~IPlatformFrame() noexcept = default;
    // rect in frame coordinates.
    virtual void invalidRect(const CRect& rect) = 0;
    virtual void setSize(const CRect& size) = 0;
    // The view that now takes typed keys, or null.
    virtual void onFocusViewChanged(CView* view) { (void)view; }
};

} // namespace VSTGUI
