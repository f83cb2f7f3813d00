/*
 * Connects a tree of views to a platform window: opening creates the platform frame and attaches
 * the children, and closing undoes this. Size changes and redraw requests go out to the platform
 * frame, while drawing, input and visibility changes come in through the platform callbacks.
 * Keyboard input goes to the focus view, and a mouse press may first end text editing. Callbacks
 * can run foreign code, so objects in use are held by reference while they run.
 */
#include "vstgui/lib/cframe.h"

#include "platform.h"
#include "vstgui/lib/controls/ctextedit.h"

#include <algorithm>

namespace VSTGUI {

CFrame::CFrame(const CRect& size, VSTGUIEditorInterface* editor) : CViewContainer(size), editor(editor) { }

CFrame::~CFrame() noexcept
{
    removeAll(true);
    platformFrame.reset();
}

bool CFrame::open(void* systemWindow, const PlatformType& type, IPlatformFrameConfig* config)
{
    // A second open fails here and leaves the existing platform frame untouched.
    if (platformFrame)
        return false;
    switch (type) {
    case PlatformType::kOffscreen:
        platformFrame = Platform::createOffscreenFrame(this);
        break;
    case PlatformType::kX11EmbedWindowID:
        platformFrame = Platform::createX11Frame(this, systemWindow, config);
        break;
    default:
        break;
    }
    if (!platformFrame)
        return false;

    // The frame is its own frame and has no parent view.
    parentFrame = this;
    attachedFlag = true;
    // The children are collected first, so the loop does not index the live container while
    // attached() runs view code that may change it.
    std::vector<CView*> views;
    for (uint32_t i = 0; i < getNbViews(); ++i)
        views.push_back(getView(i));
    for (CView* view : views)
        view->attached(this);
    invalid();
    return true;
}

void CFrame::close()
{
    // Focus goes first, while the views are still attached and the platform frame exists, so an
    // open text field can commit its text and notify its parents.
    setFocusView(nullptr);
    removeAll(true);
    attachedFlag = false;
    parentFrame = nullptr;
    platformFrame.reset();
    // Giving up the reference may destroy the frame, so it has to be the last step.
    forget();
}

void CFrame::registerViewableListener(IViewableListener* listener)
{
    if (std::find(viewableListeners.begin(), viewableListeners.end(), listener) == viewableListeners.end())
        viewableListeners.push_back(listener);
}

void CFrame::unregisterViewableListener(IViewableListener* listener)
{
    viewableListeners.erase(std::remove(viewableListeners.begin(), viewableListeners.end(), listener),
                            viewableListeners.end());
}

void CFrame::platformOnViewableChanged(bool state)
{
    if (state == viewable)
        return;
    viewable = state;
    // A listener may unregister itself or another one while it is told.
    const std::vector<IViewableListener*> listeners(viewableListeners);
    // Iterating the copy stays valid when the list changes, and the lookup skips listeners dropped
    // meanwhile. With A and B registered, if A unregisters B, B is not called.
    for (IViewableListener* listener : listeners)
        if (std::find(viewableListeners.begin(), viewableListeners.end(), listener) != viewableListeners.end())
            listener->onFrameViewableChanged(this, viewable);
}

bool CFrame::setSize(CCoord width, CCoord height)
{
    setViewSize(CRect(0, 0, width, height));
    return true;
}

void CFrame::setViewSize(const CRect& rect, bool doInvalid)
{
    // The base class is told not to invalidate, because the redraw request should follow the
    // resize of the platform frame.
    CViewContainer::setViewSize(rect, false);
    if (platformFrame)
        platformFrame->setSize(rect);
    if (doInvalid)
        invalid();
}

void CFrame::invalidRect(const CRect& rect)
{
    if (!platformFrame)
        return;
    CRect r(rect);
    CRect bounds(getViewSize());
    // Clipping happens in the frame's own coordinates, starting at 0,0. In a 400 by 300 frame, a
    // rectangle 350,280,450,320 becomes 350,280,400,300.
    bounds.originize();
    r.bound(bounds);
    if (!r.isEmpty())
        platformFrame->invalidRect(r);
}

void CFrame::invalid()
{
    setDirty(false);
    invalidRect(CRect(0, 0, getWidth(), getHeight()));
}

void CFrame::setFocusView(CView* view)
{
    // A focus request made from inside looseFocus or takeFocus is ignored, which prevents
    // recursion.
    if (view == focusView || inFocusChange)
        return;
    CBaseObjectGuard guard(this);
    inFocusChange = true;
    SharedPointer<CView> old(focusView);
    // The new focus is stored before the old view is told, so getFocusView already gives the new
    // answer in its callbacks. A view that is not attached counts as no focus.
    focusView = (view && view->isAttached()) ? view : nullptr;
    if (old)
        old->looseFocus();
    // The member is read again because onViewRemoved may have cleared it while the old view was
    // losing focus.
    if (focusView)
        focusView->takeFocus();
    if (platformFrame)
        platformFrame->onFocusViewChanged(focusView);
    inFocusChange = false;
}

void CFrame::onViewRemoved(CView* view)
{
    if (view == focusView) {
        // During a focus change setFocusView would return at once, so the pointer is cleared
        // directly to keep it from dangling.
        if (inFocusChange)
            focusView = nullptr;
        else
            setFocusView(nullptr);
    }
}

void CFrame::platformDrawRect(CDrawContext* context, const CRect& rect)
{
    CBaseObjectGuard guard(this);
    context->saveGlobalState();
    context->setClipRect(rect);
    drawRect(context, rect);
    context->restoreGlobalState();
}

void CFrame::platformOnEvent(Event& event)
{
    CBaseObjectGuard guard(this);
    switch (event.type) {
    case EventType::MouseDown:
        dispatchMouseDown(static_cast<MouseDownEvent&>(event));
        break;
    case EventType::KeyDown:
    case EventType::KeyUp:
        dispatchKeyboard(static_cast<KeyboardEvent&>(event));
        break;
    default:
        dispatchEvent(event);
        break;
    }
}

void CFrame::dispatchMouseDown(MouseDownEvent& event)
{
    // An open text field takes the clicks inside it itself; a click anywhere else ends
    // the typing (and commits it) before the click goes to the views.
    if (auto* textEdit = dynamic_cast<CTextEdit*>(focusView)) {
        if (textEdit->getPlatformTextEdit()) {
            // A copy is converted, leaving the event's position in frame coordinates for the later
            // dispatch.
            CPoint where(event.mousePosition);
            textEdit->frameToLocal(where);
            if (textEdit->getViewSize().pointInside(where)) {
                event.consumed = true;
                event.ignoreFollowUpMoveAndUpEvents(true);
                return;
            }
        }
        setFocusView(nullptr);
    }
    setMouseDownView(nullptr);
    dispatchEvent(event);
}

void CFrame::dispatchKeyboard(KeyboardEvent& event)
{
    if (!focusView)
        return;
    // The extra reference keeps the view alive if handling the key drops the focus or removes the
    // view.
    SharedPointer<CView> view(focusView);
    view->dispatchEvent(event);
}

} // namespace VSTGUI
