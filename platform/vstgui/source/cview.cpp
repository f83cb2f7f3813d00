/*
 * Gives a view its rectangle, its links to parent and frame, and its event routing. The rectangle
 * is in the parent's coordinates, so repaint requests pass upwards unchanged from here and points
 * need only the ancestors' offsets. Requests go nowhere until attached() has set the links, and
 * removed() cuts them again.
 */
#include "vstgui/lib/cview.h"

#include "vstgui/lib/cframe.h"

#include <chrono>

namespace VSTGUI {

IdStringPtr kMsgLooseFocus = "LooseFocus";

Event::Event() noexcept
{
    static uint64_t nextId = 0;
    id = ++nextId;
    // Milliseconds of the steady clock: good for measuring the time between two events, not for
    // telling the time of day.
    timestamp = static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

const Event& noEvent()
{
    static const Event event;
    return event;
}

CView::CView(const CRect& size) : viewSize(size) { }

CView::~CView() noexcept = default;

void CView::draw(CDrawContext* context)
{
    (void)context;
    setDirty(false);
}

void CView::drawRect(CDrawContext* context, const CRect& updateRect)
{
    (void)updateRect;
    draw(context);
}

void CView::setDirty(bool state)
{
    dirty = state;
    if (state)
        invalidRect(getViewSize());
}

void CView::invalidRect(const CRect& rect)
{
    if (attachedFlag && visible && parentView)
        parentView->invalidRect(rect);
}

void CView::setViewSize(const CRect& rect, bool doInvalid)
{
    if (rect == viewSize)
        return;
    // The old area must be reported before the size changes and the new one after, or a moved view
    // would leave its former picture behind.
    if (doInvalid)
        invalidRect(viewSize);
    viewSize = rect;
    if (doInvalid)
        invalidRect(viewSize);
}

bool CView::hitTest(const CPoint& where, const Event& event)
{
    (void)event;
    return viewSize.pointInside(where);
}

bool CView::attached(CView* parent)
{
    if (attachedFlag || !parent)
        return false;
    parentView = parent;
    parentFrame = parent->getFrame();
    attachedFlag = true;
    return true;
}

bool CView::removed(CView* parent)
{
    (void)parent;
    if (!attachedFlag)
        return false;
    // The frame is told while the links still stand. A view that is its own frame skips this call.
    if (parentFrame && parentFrame != this)
        parentFrame->onViewRemoved(this);
    parentView = nullptr;
    parentFrame = nullptr;
    attachedFlag = false;
    return true;
}

CPoint& CView::localToFrame(CPoint& point) const
{
    // Starts at the parent because the point is in the same coordinates as viewSize. With a parent
    // at (10, 20) inside a frame at (0, 0), (5, 5) becomes (15, 25). The caller's point itself is
    // changed.
    for (CView* v = parentView; v; v = v->parentView)
        point.offset(v->viewSize.left, v->viewSize.top);
    return point;
}

CPoint& CView::frameToLocal(CPoint& point) const
{
    for (CView* v = parentView; v; v = v->parentView)
        point.offset(-v->viewSize.left, -v->viewSize.top);
    return point;
}

void CView::setVisible(bool state)
{
    if (visible == state)
        return;
    // Hidden views get no repaint, so the flag is set before the request when showing and cleared
    // after it when hiding.
    if (state) {
        visible = true;
        invalid();
    } else {
        invalid();
        visible = false;
    }
}

void CView::setTransparency(bool state)
{
    if (transparent != state) {
        transparent = state;
        setDirty();
    }
}

void CView::dispatchEvent(Event& event)
{
    // The casts are unchecked: an event's type must match its real class. Types without a case are
    // ignored.
    switch (event.type) {
    case EventType::MouseDown:
        onMouseDownEvent(static_cast<MouseDownEvent&>(event));
        break;
    case EventType::MouseMove:
        onMouseMoveEvent(static_cast<MouseMoveEvent&>(event));
        break;
    case EventType::MouseUp:
        onMouseUpEvent(static_cast<MouseUpEvent&>(event));
        break;
    case EventType::MouseCancel:
        onMouseCancelEvent(static_cast<MouseCancelEvent&>(event));
        break;
    case EventType::MouseEnter:
        onMouseEnterEvent(static_cast<MouseEnterEvent&>(event));
        break;
    case EventType::MouseExit:
        onMouseExitEvent(static_cast<MouseExitEvent&>(event));
        break;
    case EventType::MouseWheel:
        onMouseWheelEvent(static_cast<MouseWheelEvent&>(event));
        break;
    case EventType::KeyDown:
    case EventType::KeyUp:
        onKeyboardEvent(static_cast<KeyboardEvent&>(event));
        break;
    default:
        break;
    }
}

} // namespace VSTGUI
