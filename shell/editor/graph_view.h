#pragma once
// What every graph view does the same way, whether it is built on the table-driven
// GraphFrame or draws an editor of its own: the refresh timer, complete edits,
// typed numbers, fine steps and mouse positions.
#include "public.sdk/source/vst/vsteditcontroller.h"
#include "vstgui/vstgui.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace vl::shell {

inline constexpr std::uint32_t refreshInterval = 33; // ms

// The timer of an attached graph view: refresh(), then redraw the whole view. It runs
// only while the frame's window can be seen, so a hidden editor wakes nobody; shown
// again, the view refreshes at once, before the first picture is drawn, and the timer
// runs again.
template <class View>
class RefreshTimer : public VSTGUI::CVSTGUITimer, public VSTGUI::IViewableListener
{
public:
    explicit RefreshTimer(View* view)
        : CVSTGUITimer([view](VSTGUI::CVSTGUITimer*) { update(view); }, refreshInterval, false), view(view),
          frame(view->getFrame())
    {
        if (frame)
            frame->registerViewableListener(this);
        if (!frame || frame->isViewable())
            CVSTGUITimer::start();
    }

    // Stops for good: the view is leaving its frame.
    bool stop() override
    {
        if (frame)
            frame->unregisterViewableListener(this);
        frame = nullptr;
        return CVSTGUITimer::stop();
    }

    void onFrameViewableChanged(VSTGUI::CFrame*, bool viewable) override
    {
        if (!viewable) {
            CVSTGUITimer::stop();
            return;
        }
        update(view);
        CVSTGUITimer::start();
    }

protected:
    ~RefreshTimer() noexcept override { stop(); }

private:
    static void update(View* view)
    {
        view->refresh();
        view->invalid();
    }

    View* view;
    VSTGUI::CFrame* frame;
};

template <class View>
VSTGUI::SharedPointer<VSTGUI::CVSTGUITimer> startRefreshTimer(View* view)
{
    return VSTGUI::makeOwned<RefreshTimer<View>>(view);
}

inline void stopRefreshTimer(VSTGUI::SharedPointer<VSTGUI::CVSTGUITimer>& timer)
{
    if (timer)
        timer->stop();
    timer = nullptr;
}

// One complete edit: begin, set, perform, end.
inline void completeEdit(Steinberg::Vst::EditController& controller, int id, double value)
{
    const auto param = static_cast<Steinberg::Vst::ParamID>(id);
    controller.beginEdit(param);
    const double v = std::clamp(value, 0.0, 1.0);
    controller.setParamNormalized(param, v);
    controller.performEdit(param, v);
    controller.endEdit(param);
}

// A typed number with nothing but spaces after it; not infinite, not a NaN.
inline bool parsePlainValue(const char* text, double& value)
{
    char* end = nullptr;
    value = std::strtod(text, &end);
    if (end == text)
        return false;
    while (*end == ' ')
        ++end;
    return *end == '\0' && std::isfinite(value);
}

inline double fineFactor(const VSTGUI::Modifiers& modifiers)
{
    return modifiers.has(VSTGUI::ModifierKey::Shift) ? 0.1 : 1.0;
}

// A drag is made with the left button held; a move without it means the release went
// elsewhere (outside the window, or while the window was hidden), so the drag is over.
inline bool dragButtonHeld(const VSTGUI::MouseMoveEvent& event)
{
    return event.buttonState.has(VSTGUI::MouseButton::Left);
}

// Mouse positions arrive in the parent's coordinates.
inline VSTGUI::CPoint localPoint(const VSTGUI::CView& view, const VSTGUI::CPoint& where)
{
    return VSTGUI::CPoint(where.x - view.getViewSize().left, where.y - view.getViewSize().top);
}

} // namespace vl::shell
