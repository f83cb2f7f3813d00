#pragma once

#include "cdrawcontext.h"
#include "events.h"
#include "vstguibase.h"

namespace VSTGUI {

class CFrame;
class CViewContainer;

// Sent to the parents of a text field when it gives up the keyboard focus.
extern IdStringPtr kMsgLooseFocus;

// Base of everything shown in a frame. A view's size is in its parent's coordinates;
// it draws and receives mouse positions in that system as well.
class CView : public CBaseObject
{
public:
    explicit CView(const CRect& size);

    virtual void draw(CDrawContext* context);
    // Draws the part of the view that lies in updateRect; the default calls draw().
    virtual void drawRect(CDrawContext* context, const CRect& updateRect);
    virtual bool checkUpdate(const CRect& updateRect) const { return updateRect.rectOverlap(getViewSize()); }
    // The part of rect (parent's coordinates) whose pixels drawing the view now would
    // change on the surface with this serial (see CDrawContext): all of rect, unless
    // the view keeps track of what its last picture there was drawn from.
    virtual CRect changedArea(const CRect& rect, uint64_t surfaceSerial)
    {
        (void)surfaceSerial;
        return rect;
    }
    // Whenever the view draws, it covers its whole size with opaque pixels (or leaves
    // opaque pixels it drew before), so nothing beneath it needs drawing.
    virtual bool drawsOpaque() const { return false; }

    virtual bool isDirty() const { return dirty; }
    // true also asks the frame to redraw the view.
    virtual void setDirty(bool state = true);
    // Asks the frame to redraw the whole view.
    virtual void invalid()
    {
        setDirty(false);
        invalidRect(getViewSize());
    }
    // rect in the same coordinates as the view's size.
    virtual void invalidRect(const CRect& rect);

    const CRect& getViewSize() const { return viewSize; }
    virtual void setViewSize(const CRect& rect, bool invalid = true);
    CCoord getWidth() const { return viewSize.getWidth(); }
    CCoord getHeight() const { return viewSize.getHeight(); }
    virtual bool hitTest(const CPoint& where, const Event& event = noEvent());

    virtual bool attached(CView* parent);
    virtual bool removed(CView* parent);
    bool isAttached() const { return attachedFlag; }
    bool isSubview() const { return subview; }
    CView* getParentView() const { return parentView; }
    CFrame* getFrame() const { return parentFrame; }
    virtual CViewContainer* asViewContainer() { return nullptr; }

    // Converts a point from this view's coordinates (its parent's system) to the
    // frame's and back.
    CPoint& localToFrame(CPoint& point) const;
    CPoint& frameToLocal(CPoint& point) const;

    void setVisible(bool state);
    bool isVisible() const { return visible; }
    void setMouseEnabled(bool state = true) { mouseEnabled = state; }
    bool getMouseEnabled() const { return mouseEnabled; }
    virtual void setTransparency(bool state);
    bool getTransparency() const { return transparent; }

    virtual void takeFocus() { }
    virtual void looseFocus() { }
    virtual bool wantsFocus() const { return wantsFocusFlag; }
    void setWantsFocus(bool state) { wantsFocusFlag = state; }

    virtual void dispatchEvent(Event& event);
    virtual void onMouseDownEvent(MouseDownEvent& event) { (void)event; }
    virtual void onMouseMoveEvent(MouseMoveEvent& event) { (void)event; }
    virtual void onMouseUpEvent(MouseUpEvent& event) { (void)event; }
    virtual void onMouseCancelEvent(MouseCancelEvent& event) { (void)event; }
    virtual void onMouseEnterEvent(MouseEnterEvent& event) { (void)event; }
    virtual void onMouseExitEvent(MouseExitEvent& event) { (void)event; }
    virtual void onMouseWheelEvent(MouseWheelEvent& event) { (void)event; }
    virtual void onKeyboardEvent(KeyboardEvent& event) { (void)event; }

protected:
    ~CView() noexcept override;

private:
    friend class CViewContainer;
    friend class CFrame;
    void setSubviewState(bool state) { subview = state; }

    CRect viewSize;
    CView* parentView{nullptr};
    CFrame* parentFrame{nullptr};
    bool attachedFlag{false};
    bool subview{false};
    bool dirty{false};
    bool visible{true};
    bool mouseEnabled{true};
    bool transparent{false};
    bool wantsFocusFlag{false};
};

} // namespace VSTGUI
