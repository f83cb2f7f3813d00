#pragma once

#include "cviewcontainer.h"

#include <memory>
#include <vector>

namespace VSTGUI {

class IPlatformFrame;

enum class PlatformType : int32_t {
    kHWND,
    kWindowRef,
    kNSView,
    kUIView,
    kHIView,
    kX11EmbedWindowID,
    kDefaultNative = kX11EmbedWindowID,
    // No window: the frame draws into an image and takes its events from the caller
    // (see vstgui/offscreen.h).
    kOffscreen = 100,
};

// Extra data a back end needs to open a frame (X11::FrameConfig for an X11 window).
class IPlatformFrameConfig
{
public:
    virtual ~IPlatformFrameConfig() noexcept = default;
};

class VSTGUIEditorInterface
{
public:
    virtual ~VSTGUIEditorInterface() noexcept = default;
    virtual CFrame* getFrame() const { return frame; }
    virtual void beginEdit(int32_t index) { (void)index; }
    virtual void endEdit(int32_t index) { (void)index; }

protected:
    CFrame* frame{nullptr};
};

// Told when the frame's window becomes viewable or stops being so (see
// CFrame::isViewable).
class IViewableListener
{
public:
    virtual ~IViewableListener() noexcept = default;
    virtual void onFrameViewableChanged(CFrame* frame, bool viewable) = 0;
};

// The root view: it lives in a platform window (or an offscreen image), holds the
// keyboard focus and turns the platform's events into view events.
class CFrame : public CViewContainer
{
public:
    CFrame(const CRect& size, VSTGUIEditorInterface* editor);

    // Opens the frame in a window of the given type (for kX11EmbedWindowID the parent's
    // X11 window id, and an X11::FrameConfig with the host's run loop) and attaches
    // its views. Returns false when the back end cannot open.
    bool open(void* systemWindow, const PlatformType& type = PlatformType::kDefaultNative,
              IPlatformFrameConfig* config = nullptr);
    // Removes all views and releases the caller's reference to the frame.
    void close();
    bool isOpen() const { return platformFrame != nullptr; }

    bool setSize(CCoord width, CCoord height);
    void setViewSize(const CRect& rect, bool invalid = true) override;

    CView* getFocusView() const { return focusView; }
    void setFocusView(CView* view);
    VSTGUIEditorInterface* getEditor() const { return editor; }

    void invalidRect(const CRect& rect) override;
    void invalid() override;

    // Whether the frame's window can be seen. A frame without a window (offscreen)
    // always can. While it cannot, nothing is drawn: views that refresh themselves on a
    // timer stop it and refresh once when told the window is viewable again, which
    // happens before the next picture is drawn.
    bool isViewable() const { return viewable; }
    void registerViewableListener(IViewableListener* listener);
    void unregisterViewableListener(IViewableListener* listener);

    // Called by the back end.
    void platformOnViewableChanged(bool state);
    void platformDrawRect(CDrawContext* context, const CRect& rect);
    void platformOnEvent(Event& event);
    IPlatformFrame* getPlatformFrame() const { return platformFrame.get(); }

    // Called by a view leaving the frame.
    void onViewRemoved(CView* view);

protected:
    ~CFrame() noexcept override;

private:
    void dispatchMouseDown(MouseDownEvent& event);
    void dispatchKeyboard(KeyboardEvent& event);

    VSTGUIEditorInterface* editor;
    std::unique_ptr<IPlatformFrame> platformFrame;
    CView* focusView{nullptr};
    bool inFocusChange{false};
    bool viewable{true};
    std::vector<IViewableListener*> viewableListeners;
};

} // namespace VSTGUI
