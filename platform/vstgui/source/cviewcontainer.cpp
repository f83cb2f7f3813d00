/*
 * Keeps child views in back-to-front order and passes drawing, repaint requests and mouse events
 * between them and the parent. Children live in coordinates relative to the container's top left
 * corner, so whatever crosses the border is shifted by its position. Drawing walks the list
 * forwards, while hit testing and the search for an opaque cover walk it backwards from the
 * topmost child. A child that takes a mouse down is remembered in mouseDownView and gets the moves
 * and the up or cancel that follow.
 */
#include "vstgui/lib/cviewcontainer.h"

#include "vstgui/lib/cframe.h"
#include "vstgui/lib/controls/ccontrol.h"

#include <algorithm>

namespace VSTGUI {

namespace {

// Mouse positions arrive in the container's parent coordinates; its sub-views expect
// the container's own. Restores the position when the scope ends.
class LocalPosition
{
public:
    LocalPosition(MousePositionEvent& event, const CRect& containerSize) : event(event), saved(event.mousePosition)
    {
        event.mousePosition.offset(-containerSize.left, -containerSize.top);
    }
    ~LocalPosition() { event.mousePosition = saved; }

private:
    MousePositionEvent& event;
    CPoint saved;
};

} // namespace

CViewContainer::CViewContainer(const CRect& size) : CView(size) { }

// Gives up the reference held on each remaining child.
CViewContainer::~CViewContainer() noexcept { removeAll(true); }

bool CViewContainer::addView(CView* view) { return addView(view, nullptr); }

bool CViewContainer::addView(CView* view, CView* before)
{
    // On false the caller keeps its reference. On success the container takes it over without
    // adding one of its own.
    if (!view || view->isSubview())
        return false;
    // If before is not a child, find returns the end and the view goes on top.
    auto it = before ? std::find(children.begin(), children.end(), before) : children.end();
    children.insert(it, view);
    view->setSubviewState(true);
    // While the container is detached the view is only stored; attached() below attaches it later.
    if (isAttached()) {
        view->attached(this);
        view->invalid();
    }
    return true;
}

bool CViewContainer::removeView(CView* view, bool withForget)
{
    auto it = std::find(children.begin(), children.end(), view);
    if (it == children.end())
        return false;
    // Must come before the view is detached, since a detached view's repaint request reaches
    // nobody.
    view->invalid();
    if (mouseDownView == view)
        mouseDownView = nullptr;
    children.erase(it);
    if (isAttached())
        view->removed(this);
    view->setSubviewState(false);
    // Comes last because it may destroy the view. Without withForget the reference passes back to
    // the caller.
    if (withForget)
        view->forget();
    return true;
}

bool CViewContainer::removeAll(bool withForget)
{
    mouseDownView = nullptr;
    while (!children.empty()) {
        CView* view = children.front();
        // The child leaves the list before it is notified or released, so the list holds no
        // pointer to a view that may be gone, and the loop copes with callbacks that change it.
        children.erase(children.begin());
        if (isAttached())
            view->removed(this);
        view->setSubviewState(false);
        if (withForget)
            view->forget();
    }
    return true;
}

bool CViewContainer::isChild(CView* view) const
{
    return std::find(children.begin(), children.end(), view) != children.end();
}

void CViewContainer::setBackgroundColor(const CColor& color)
{
    if (backgroundColor != color) {
        backgroundColor = color;
        setDirty(true);
    }
}

void CViewContainer::setBackgroundColorDrawStyle(CDrawStyle style)
{
    if (backgroundColorDrawStyle != style) {
        backgroundColorDrawStyle = style;
        setDirty(true);
    }
}

void CViewContainer::drawBackgroundRect(CDrawContext* context, const CRect& rect)
{
    if (getTransparency())
        return;
    (void)rect;
    // Fills the whole container from its own origin; the clip set by drawRect limits what is
    // painted.
    CRect r(getViewSize());
    r.originize();
    context->setDrawMode(kAliasing);
    context->setFillColor(backgroundColor);
    context->setFrameColor(backgroundColor);
    context->setLineWidth(1.);
    context->drawRect(r, backgroundColorDrawStyle);
}

void CViewContainer::drawRect(CDrawContext* context, const CRect& updateRect)
{
    CRect update(updateRect);
    update.bound(getViewSize());
    CRect oldClip;
    context->getClipRect(oldClip);
    {
        // From here on drawing uses the children's coordinates. For a container at (10, 20, 110,
        // 120), the update (15, 25, 40, 40) becomes the clip (5, 5, 30, 20).
        CDrawContext::Transform transform(*context,
                                          CGraphicsTransform().translate(getViewSize().left, getViewSize().top));
        CRect clip(update);
        clip.offset(-getViewSize().left, -getViewSize().top);
        CRect outerClip;
        context->getClipRect(outerClip);
        // Stays within the clip already in force, so nothing is drawn outside what the caller
        // allowed.
        clip.bound(outerClip);
        context->setClipRect(clip);
        // A background that an opaque child hides completely need not be painted.
        if (!opaqueCover(clip))
            drawBackgroundRect(context, clip);

        // Iterates over a copy, so a change to the child list while drawing does not invalidate
        // the iterators.
        for (CView* view : std::vector<CView*>(children)) {
            if (!view->isVisible() || !view->checkUpdate(clip))
                continue;
            CRect viewClip(view->getViewSize());
            viewClip.bound(clip);
            if (viewClip.isEmpty())
                continue;
            context->setClipRect(viewClip);
            view->drawRect(context, viewClip);
        }
    }
    // Restored after the transform has ended, because oldClip was read before it began.
    context->setClipRect(oldClip);
    setDirty(false);
}

CView* CViewContainer::opaqueCover(const CRect& rect) const
{
    // Finds the topmost visible child that alone decides every pixel of rect. For rect (0, 0, 50,
    // 50) and an opaque child (0, 0, 100, 100), a sibling above at (60, 60, 80, 80) does no harm,
    // but one at (40, 40, 60, 60) overlaps and the answer is null.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        CView* view = *it;
        if (!view->isVisible())
            continue;
        CRect size(view->getViewSize());
        if (size.left <= rect.left && size.top <= rect.top && size.right >= rect.right && size.bottom >= rect.bottom &&
            view->drawsOpaque())
            return view;
        if (size.rectOverlap(rect))
            return nullptr; // something above the cover
    }
    return nullptr;
}

CRect CViewContainer::changedArea(const CRect& rect, uint64_t surfaceSerial)
{
    CRect local(rect);
    local.offset(-getViewSize().left, -getViewSize().top);
    // Only a child that covers the whole area can narrow it down, because then nothing else shows
    // there. Otherwise all of rect counts as changed.
    CView* cover = opaqueCover(local);
    if (!cover)
        return rect;
    CRect changed = cover->changedArea(local, surfaceSerial);
    changed.offset(getViewSize().left, getViewSize().top);
    return changed;
}

bool CViewContainer::drawsOpaque() const
{
    // A stroked background paints just the outline, so it does not count as opaque whatever its
    // alpha.
    if (!getTransparency() && backgroundColor.alpha == 255 && backgroundColorDrawStyle != kDrawStroked)
        return true;
    CRect all(getViewSize());
    all.originize();
    return opaqueCover(all) != nullptr;
}

void CViewContainer::invalidRect(const CRect& rect)
{
    if (!isAttached() || !isVisible())
        return;
    // rect comes in the children's coordinates and leaves in the parent's, cut to the container.
    // With the container at (10, 20, 110, 120), (90, 0, 150, 10) becomes (100, 20, 110, 30).
    CRect r(rect);
    r.offset(getViewSize().left, getViewSize().top);
    r.bound(getViewSize());
    if (r.isEmpty())
        return;
    if (CView* parent = getParentView())
        parent->invalidRect(r);
}

void CViewContainer::invalid()
{
    setDirty(false);
    if (!isAttached() || !isVisible())
        return;
    if (CView* parent = getParentView())
        parent->invalidRect(getViewSize());
}

bool CViewContainer::attached(CView* parent)
{
    // The container's own links come first, since a child takes its frame from the parent's
    // getFrame().
    if (!CView::attached(parent))
        return false;
    for (CView* view : std::vector<CView*>(children))
        view->attached(this);
    return true;
}

bool CViewContainer::removed(CView* parent)
{
    if (!isAttached())
        return false;
    mouseDownView = nullptr;
    // Children leave while the container still has its parent and frame. They stay in the list and
    // are attached again with the container.
    for (CView* view : std::vector<CView*>(children))
        view->removed(this);
    return CView::removed(parent);
}

void CViewContainer::onMouseDownEvent(MouseDownEvent& event)
{
    LocalPosition position(event, getViewSize());
    std::vector<CView*> views(children.rbegin(), children.rend());
    for (CView* view : views) {
        // A handler called earlier in this loop may have removed the view. The check compares
        // pointers only, so it comes before any use of the view.
        if (!isChild(view))
            continue;
        if (!view->isVisible() || !view->getMouseEnabled() || !view->hitTest(event.mousePosition, event))
            continue;
        // Keeps the view alive if its own handler removes it from the container.
        SharedPointer<CView> guard(view);
        CFrame* frame = getFrame();
        CView* previousFocus = frame ? frame->getFocusView() : nullptr;
        view->dispatchEvent(event);
        if (event.consumed) {
            if (!isChild(view))
                return;
            // The clicked control gets the focus only if its handler left the focus as it was, so
            // a handler's own choice wins.
            if (view->wantsFocus() && frame && frame->getFocusView() == previousFocus && dynamic_cast<CControl*>(view))
                frame->setFocusView(view);
            if (!event.ignoreFollowUpMoveAndUpEvents())
                mouseDownView = view;
            return;
        }
        // An unconsumed event falls through a transparent view to the one below; an opaque view
        // stops it.
        if (!view->getTransparency())
            return;
    }
}

void CViewContainer::onMouseMoveEvent(MouseMoveEvent& event)
{
    if (!mouseDownView)
        return;
    // No hit test here: a drag keeps going to the view that took the mouse down, even outside its
    // bounds. The reference covers a handler that removes the view.
    SharedPointer<CView> view(mouseDownView);
    LocalPosition position(event, getViewSize());
    view->dispatchEvent(event);
}

void CViewContainer::onMouseUpEvent(MouseUpEvent& event)
{
    if (!mouseDownView)
        return;
    SharedPointer<CView> view(mouseDownView);
    LocalPosition position(event, getViewSize());
    view->dispatchEvent(event);
    mouseDownView = nullptr;
}

void CViewContainer::onMouseCancelEvent(MouseCancelEvent& event)
{
    if (!mouseDownView)
        return;
    SharedPointer<CView> view(mouseDownView);
    // Cleared before the handler runs, whereas mouse up clears it afterwards. The event is passed
    // on without shifting any position.
    mouseDownView = nullptr;
    view->dispatchEvent(event);
}

void CViewContainer::onMouseWheelEvent(MouseWheelEvent& event)
{
    LocalPosition position(event, getViewSize());
    std::vector<CView*> views(children.rbegin(), children.rend());
    // Same walk as for mouse down, but without moving the focus or remembering the view.
    for (CView* view : views) {
        if (!isChild(view))
            continue;
        if (!view->isVisible() || !view->getMouseEnabled() || !view->hitTest(event.mousePosition, event))
            continue;
        SharedPointer<CView> guard(view);
        view->dispatchEvent(event);
        if (event.consumed || !view->getTransparency())
            return;
    }
}

} // namespace VSTGUI
