/*
 * Keeps two lists, event handlers with their descriptors and timers with their due times, and
 * calls back into them while a test pumps. pumpUntil() repeats step(), which polls the descriptors
 * and, on the real clock, fires due timers; on the manual clock only advance() fires them.
 * Callbacks may register or unregister from inside a call, so the loops work on copies or search
 * the list afresh. Each registration holds a reference to its handler until it is unregistered.
 */
#pragma once

#include "pluginterfaces/gui/iplugview.h"

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <vector>

namespace vstgui_test {

// A host's window frame with its Linux run loop: the test pumps it, as a host's main
// loop would, calling event handlers for readable descriptors and due timers.
class FakeRunLoop final : public Steinberg::Linux::IRunLoop, public Steinberg::IPlugFrame
{
public:
    using Clock = std::chrono::steady_clock;

    // Timers keep real time, or a time of the loop's own that only advance() moves on,
    // for counting ticks without the machine's pace in the count.
    enum class TimerClock { real, manual };

    explicit FakeRunLoop(TimerClock clock = TimerClock::real) : manual(clock == TimerClock::manual) { }

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override
    {
        using namespace Steinberg;
        // Both bases derive from FUnknown, so a plain cast to it would be ambiguous. The IRunLoop
        // side answers for it, which gives callers the same FUnknown pointer each time.
        if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid)) {
            addRef();
            *obj = static_cast<Linux::IRunLoop*>(this);
            return kResultOk;
        }
        if (FUnknownPrivate::iidEqual(iid, IPlugFrame::iid)) {
            addRef();
            *obj = static_cast<IPlugFrame*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return ++references; }
    Steinberg::uint32 PLUGIN_API release() override
    {
        // The count is copied first because the members are gone after delete this. The creator
        // holds the initial reference, so it has to release once too.
        auto left = --references;
        if (left == 0)
            delete this;
        return left;
    }

    Steinberg::tresult PLUGIN_API registerEventHandler(Steinberg::Linux::IEventHandler* handler,
                                                       Steinberg::Linux::FileDescriptor fd) override
    {
        handler->addRef();
        handlers.push_back({handler, fd});
        return Steinberg::kResultTrue;
    }
    Steinberg::tresult PLUGIN_API unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) override
    {
        // Removes every entry of this handler, whatever its descriptor, and gives back one
        // reference per entry. An unknown handler changes nothing and still gets kResultTrue.
        for (auto it = handlers.begin(); it != handlers.end();)
            if (it->handler == handler) {
                it->handler->release();
                it = handlers.erase(it);
            } else
                ++it;
        return Steinberg::kResultTrue;
    }
    Steinberg::tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                                Steinberg::Linux::TimerInterval milliseconds) override
    {
        handler->addRef();
        // The first tick comes one full interval after registration, measured on whichever clock
        // the loop uses.
        timers.push_back(
            {handler, std::chrono::milliseconds(milliseconds), now() + std::chrono::milliseconds(milliseconds)});
        return Steinberg::kResultTrue;
    }
    Steinberg::tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override
    {
        for (auto it = timers.begin(); it != timers.end();)
            if (it->handler == handler) {
                it->handler->release();
                it = timers.erase(it);
            } else
                ++it;
        return Steinberg::kResultTrue;
    }

    Steinberg::tresult PLUGIN_API resizeView(Steinberg::IPlugView*, Steinberg::ViewRect*) override
    {
        return Steinberg::kResultTrue;
    }

    size_t timerCount() const { return timers.size(); }
    size_t handlerCount() const { return handlers.size(); }

    // Runs the loop until done() holds or the time is up; returns done().
    bool pumpUntil(const std::function<bool()>& done, int milliseconds)
    {
        auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
        // done() is asked before each step, so a condition that already holds runs no callback,
        // and neither does a time of zero.
        while (!done() && Clock::now() < deadline)
            step(deadline);
        return done();
    }
    void pumpFor(int milliseconds)
    {
        pumpUntil([] { return false; }, milliseconds);
    }

    // Moves the manual clock on, firing each timer at every time it falls due on the way,
    // in time order.
    void advance(int milliseconds)
    {
        const auto end = manualNow + std::chrono::milliseconds(milliseconds);
        for (;;) {
            // The earliest timer is looked up again on each pass, since a callback may have
            // changed the list. With a 30 ms timer registered at 0, advance(100) fires it at 30,
            // 60 and 90 and stops because 120 lies past the end; a following advance(20) fires it
            // at exactly 120. Intervals must be above zero, or the due time would not move on.
            auto next = std::min_element(timers.begin(), timers.end(),
                                         [](const Timer& a, const Timer& b) { return a.due < b.due; });
            if (next == timers.end() || next->due > end)
                break;
            // Set before the call so that fire() counts the next interval from this tick, as does
            // a timer registered inside the callback.
            manualNow = next->due;
            fire(*next);
        }
        manualNow = end;
    }

private:
    struct Handler {
        Steinberg::Linux::IEventHandler* handler;
        int fd;
    };
    struct Timer {
        Steinberg::Linux::ITimerHandler* handler;
        std::chrono::milliseconds interval;
        Clock::time_point due;
    };

    void step(Clock::time_point deadline)
    {
        // The wait ends at the nearest due timer or the deadline. Manual timers are left out, as
        // their due times are on another clock.
        auto wake = deadline;
        if (!manual)
            for (auto& t : timers)
                wake = std::min(wake, t.due);
        // Rounded up: a timer due within the next millisecond is waited for, not spun for.
        int timeout = static_cast<int>(
            std::max<int64_t>(0, std::chrono::ceil<std::chrono::milliseconds>(wake - Clock::now()).count()));
        std::vector<pollfd> fds;
        for (auto& h : handlers)
            fds.push_back({h.fd, POLLIN, 0});
        poll(fds.data(), fds.size(), timeout);
        for (auto& p : fds)
            if (p.revents & POLLIN)
                for (auto h : std::vector<Handler>(handlers))
                    if (h.fd == p.fd && isRegistered(h.handler)) {
                        // Keeps the handler alive through its own callback, which may unregister
                        // it and drop the list's reference. The isRegistered() test above skips
                        // handlers that an earlier callback removed.
                        h.handler->addRef();
                        h.handler->onFDIsSet(h.fd);
                        h.handler->release();
                    }
        if (manual)
            return;
        auto now = Clock::now();
        // The copies only supply handler pointers to compare; the live entry is searched for each
        // time, so a timer unregistered by an earlier callback is not called.
        for (auto t : std::vector<Timer>(timers)) {
            auto it = std::find_if(timers.begin(), timers.end(),
                                   [&](const Timer& x) { return x.handler == t.handler; });
            if (it != timers.end() && it->due <= now)
                fire(*it);
        }
    }

    // Schedules the timer's next tick from now, then calls it (which may unregister it).
    void fire(Timer& timer)
    {
        // Must come before onTimer(): the callback may erase or add timers, after which the
        // reference to this entry can dangle. From there on only the copied handler pointer is
        // used.
        timer.due = now() + timer.interval;
        auto* handler = timer.handler;
        handler->addRef();
        handler->onTimer();
        handler->release();
    }

    Clock::time_point now() const { return manual ? manualNow : Clock::now(); }

    bool isRegistered(Steinberg::Linux::IEventHandler* handler) const
    {
        return std::any_of(handlers.begin(), handlers.end(), [&](const Handler& h) { return h.handler == handler; });
    }

    std::atomic<Steinberg::uint32> references{1};
    std::vector<Handler> handlers;
    std::vector<Timer> timers;
    bool manual;
    Clock::time_point manualNow{};
};

} // namespace vstgui_test
