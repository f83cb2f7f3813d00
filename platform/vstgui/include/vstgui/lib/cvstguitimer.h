#pragma once

#include "vstguibase.h"

#include <functional>

namespace VSTGUI {

// A repeating timer on the editor's thread. In a window it runs on the host's run loop;
// without one (offscreen) it runs on the clock of vstgui/offscreen.h, which tests advance.
class CVSTGUITimer : public CBaseObject
{
public:
    using CallbackFunc = std::function<void(CVSTGUITimer*)>;

    CVSTGUITimer(const CallbackFunc& callback, uint32_t fireTime = 100, bool doStart = true);
    CVSTGUITimer(CallbackFunc&& callback, uint32_t fireTime = 100, bool doStart = true);

    virtual bool start();
    virtual bool stop();
    bool isStarted() const { return platformTimer != nullptr; }
    bool setFireTime(uint32_t newFireTime);
    uint32_t getFireTime() const { return fireTime; }

    // Runs the callback once (the back ends call this when the interval has passed).
    void fire();

    struct PlatformTimer;

protected:
    ~CVSTGUITimer() noexcept override;

private:
    uint32_t fireTime;
    CallbackFunc callback;
    PlatformTimer* platformTimer{nullptr};
};

} // namespace VSTGUI
