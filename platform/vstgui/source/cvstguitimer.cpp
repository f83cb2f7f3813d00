/*
 * Runs repeating timers on one of two clocks, chosen when the timer starts. With a run loop
 * present the host calls back through a registered handler; otherwise the timer joins a manual
 * clock that moves only in OffscreenTimers::advance. Both paths end in fire(), and a non-null
 * platformTimer means the timer is running.
 */
#include "vstgui/lib/cvstguitimer.h"

#include "platform.h"
#include "runloophandler.h"
#include "vstgui/offscreen.h"

#include <algorithm>
#include <vector>

namespace VSTGUI {

// The virtual destructor lets stop() end either kind of timer with a plain delete.
struct CVSTGUITimer::PlatformTimer {
    virtual ~PlatformTimer() = default;
};

namespace {

// Timers started while no window is open: they run when the caller advances the clock.
struct ManualTimer : CVSTGUITimer::PlatformTimer {
    CVSTGUITimer* timer;
    uint64_t due;
    uint32_t interval;
    uint64_t order;

    ManualTimer(CVSTGUITimer* timer, uint64_t due, uint32_t interval, uint64_t order);
    ~ManualTimer() override;
};

struct ManualClock {
    uint64_t now{0};
    uint64_t nextOrder{0};
    std::vector<ManualTimer*> timers;
};

ManualClock& manualClock()
{
    static ManualClock clock;
    return clock;
}

ManualTimer::ManualTimer(CVSTGUITimer* timer, uint64_t due, uint32_t interval, uint64_t order)
    : timer(timer), due(due), interval(interval), order(order)
{
    // Joins the list here and leaves it in the destructor, so the list holds just the manual
    // timers that exist.
    manualClock().timers.push_back(this);
}

ManualTimer::~ManualTimer()
{
    auto& list = manualClock().timers;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

// A timer registered with the host's run loop, which calls it on the main thread.
class RunLoopTimer : public CVSTGUITimer::PlatformTimer
{
public:
    RunLoopTimer(CVSTGUITimer* timer, Steinberg::Linux::IRunLoop* runLoop, uint32_t interval)
        : runLoop(runLoop), handler(new Handler(timer))
    {
        // The extra reference keeps the run loop available for unregistering, even after the
        // window that supplied it has closed.
        runLoop->addRef();
        registered = runLoop->registerTimer(handler, interval) == Steinberg::kResultTrue;
    }
    ~RunLoopTimer() override
    {
        // Cleared first: the host may hold its own reference to the handler, and a late onTimer
        // must not reach a timer that is gone.
        handler->timer = nullptr;
        if (registered)
            runLoop->unregisterTimer(handler);
        handler->release();
        runLoop->release();
    }
    bool isRegistered() const { return registered; }

private:
    struct Handler : RunLoopHandler<Steinberg::Linux::ITimerHandler> {
        explicit Handler(CVSTGUITimer* timer) : timer(timer) { }
        void PLUGIN_API onTimer() override
        {
            if (timer)
                timer->fire();
            // Uses no member, as the callback may have stopped the timer and released this
            // handler.
            Platform::afterTimerCallback();
        }
        CVSTGUITimer* timer;
    };

    Steinberg::Linux::IRunLoop* runLoop;
    Handler* handler;
    bool registered{false};
};

} // namespace

CVSTGUITimer::CVSTGUITimer(const CallbackFunc& callback, uint32_t fireTime, bool doStart)
    : fireTime(fireTime), callback(callback)
{
    if (doStart)
        start();
}

CVSTGUITimer::CVSTGUITimer(CallbackFunc&& callback, uint32_t fireTime, bool doStart)
    : fireTime(fireTime), callback(std::move(callback))
{
    if (doStart)
        start();
}

CVSTGUITimer::~CVSTGUITimer() noexcept { stop(); }

bool CVSTGUITimer::start()
{
    // Starting a running timer changes nothing; its current interval goes on.
    if (platformTimer)
        return true;
    if (auto* runLoop = Platform::currentRunLoop()) {
        auto* t = new RunLoopTimer(this, runLoop, fireTime);
        if (!t->isRegistered()) {
            delete t;
            return false;
        }
        platformTimer = t;
    } else {
        auto& clock = manualClock();
        // A fire time of 0 counts as 1 ms. With a zero interval the due time would never move past
        // the target and advance() would not end.
        platformTimer = new ManualTimer(this, clock.now + std::max<uint32_t>(fireTime, 1),
                                        std::max<uint32_t>(fireTime, 1), clock.nextOrder++);
    }
    return true;
}

bool CVSTGUITimer::stop()
{
    delete platformTimer;
    platformTimer = nullptr;
    return true;
}

bool CVSTGUITimer::setFireTime(uint32_t newFireTime)
{
    if (newFireTime == fireTime)
        return true;
    fireTime = newFireTime;
    // A running timer starts over, so the new interval counts in full from now. A stopped one just
    // remembers the value.
    if (platformTimer) {
        stop();
        return start();
    }
    return true;
}

void CVSTGUITimer::fire()
{
    // Holds a reference so that the callback may drop the last outside one.
    CBaseObjectGuard guard(this);
    if (callback)
        callback(this);
}

uint64_t OffscreenTimers::now() { return manualClock().now; }

size_t OffscreenTimers::running() { return manualClock().timers.size(); }

uint32_t OffscreenTimers::advance(uint32_t milliseconds)
{
    auto& clock = manualClock();
    // With one 10 ms timer started at 0, advance(25) fires at 10 and 20, returns 2 and leaves the
    // clock at 25 with the timer due at 30.
    uint64_t target = clock.now + milliseconds;
    uint32_t fired = 0;
    for (;;) {
        // The earliest due timer (on a tie, the one that fired least recently) runs next; a callback may
        // start or stop timers, so the list is searched afresh each time.
        ManualTimer* next = nullptr;
        for (ManualTimer* t : clock.timers)
            if (t->due <= target && (!next || t->due < next->due || (t->due == next->due && t->order < next->order)))
                next = t;
        if (!next)
            break;
        // The clock steps to the due time, so a callback sees that time in now() and timers it
        // starts count from there.
        clock.now = next->due;
        // Rescheduled before firing, because the callback may stop the timer and delete this
        // object.
        next->due += next->interval;
        next->order = clock.nextOrder++;
        next->timer->fire();
        ++fired;
    }
    clock.now = target;
    return fired;
}

} // namespace VSTGUI
