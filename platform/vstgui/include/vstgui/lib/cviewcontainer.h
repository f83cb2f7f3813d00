#pragma once

#include "cview.h"

#include <vector>

namespace VSTGUI {

// A view holding sub-views. It owns one reference of each sub-view added to it and
// draws them after its own background. Mouse downs go to the topmost sub-view under
// the point; the one that consumes the down receives the moves and the up.
class CViewContainer : public CView
{
public:
    explicit CViewContainer(const CRect& size);

    // Takes over the caller's reference.
    virtual bool addView(CView* view);
    virtual bool addView(CView* view, CView* before);
    virtual bool removeView(CView* view, bool withForget = true);
    virtual bool removeAll(bool withForget = true);
    uint32_t getNbViews() const { return static_cast<uint32_t>(children.size()); }
    CView* getView(uint32_t index) const { return index < children.size() ? children[index] : nullptr; }
    bool isChild(CView* view) const;
    bool hasChildren() const { return !children.empty(); }

    void setBackgroundColor(const CColor& color);
    CColor getBackgroundColor() const { return backgroundColor; }
    void setBackgroundColorDrawStyle(CDrawStyle style);
    CDrawStyle getBackgroundColorDrawStyle() const { return backgroundColorDrawStyle; }

    void drawRect(CDrawContext* context, const CRect& updateRect) override;
    // Asks the sub-view that covers rect opaquely, if any.
    CRect changedArea(const CRect& rect, uint64_t surfaceSerial) override;
    bool drawsOpaque() const override;
    // Fills the background unless the container is transparent; rect in local coordinates.
    virtual void drawBackgroundRect(CDrawContext* context, const CRect& rect);
    // rect in the container's own (its sub-views') coordinates.
    void invalidRect(const CRect& rect) override;
    void invalid() override;

    bool attached(CView* parent) override;
    bool removed(CView* parent) override;
    CViewContainer* asViewContainer() override { return this; }

    void onMouseDownEvent(MouseDownEvent& event) override;
    void onMouseMoveEvent(MouseMoveEvent& event) override;
    void onMouseUpEvent(MouseUpEvent& event) override;
    void onMouseCancelEvent(MouseCancelEvent& event) override;
    void onMouseWheelEvent(MouseWheelEvent& event) override;

    CView* getMouseDownView() const { return mouseDownView; }
    void setMouseDownView(CView* view) { mouseDownView = view; }

protected:
    ~CViewContainer() noexcept override;

    // The topmost visible sub-view that covers rect (local coordinates) and draws opaquely.
    CView* opaqueCover(const CRect& rect) const;

private:
    std::vector<CView*> children;
    CView* mouseDownView{nullptr};
    CColor backgroundColor{kBlackCColor};
    CDrawStyle backgroundColorDrawStyle{kDrawFilledAndStroked};
};

} // namespace VSTGUI
