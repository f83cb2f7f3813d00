/*
 * Checks when timer callbacks fire, on clocks that move only when a test advances them, so nothing
 * waits for real time. Timers run on the offscreen clock unless a host run loop is registered as
 * they start, in which case they go to that loop. The offscreen clock is shared, so the number of
 * running timers is compared with an earlier reading and not with zero. A timer stops with its
 * last reference, so each test holds one for as long as it should tick.
 */
#include "fake_run_loop.h"
#include "test_views.h"
#include "platform.h"

#include <gtest/gtest.h>

using namespace VSTGUI;
using namespace vstgui_test;

TEST(Timer, FiresOncePerIntervalOnTheOffscreenClock)
{
    int ticks = 0;
    auto timer = makeOwned<CVSTGUITimer>([&](CVSTGUITimer*) { ++ticks; }, 33, true);
    EXPECT_TRUE(timer->isStarted());
    // One millisecond short of the interval; the next step lands exactly on 33 and must fire.
    OffscreenTimers::advance(32);
    EXPECT_EQ(ticks, 0);
    OffscreenTimers::advance(1);
    EXPECT_EQ(ticks, 1);
    // The return value is the number of callbacks fired: 330 holds ten intervals of 33.
    EXPECT_EQ(OffscreenTimers::advance(330), 10u);
    EXPECT_EQ(ticks, 11);
    timer->stop();
    OffscreenTimers::advance(1000);
    EXPECT_EQ(ticks, 11);
}

TEST(Timer, NotStartedUntilAsked)
{
    int ticks = 0;
    auto timer = makeOwned<CVSTGUITimer>([&](CVSTGUITimer*) { ++ticks; }, 10, false);
    OffscreenTimers::advance(100);
    EXPECT_EQ(ticks, 0);
    timer->start();
    // The interval counts from the start and not from the creation: 100 more milliseconds give
    // exactly ten ticks.
    OffscreenTimers::advance(100);
    EXPECT_EQ(ticks, 10);
}

TEST(Timer, TimersFireInTimeOrder)
{
    std::string order;
    auto fast = makeOwned<CVSTGUITimer>([&](CVSTGUITimer*) { order += 'f'; }, 10);
    auto slow = makeOwned<CVSTGUITimer>([&](CVSTGUITimer*) { order += 's'; }, 25);
    // A single advance has to interleave both timers: the fast one is due at 10, 20, 30 and 40,
    // the slow one at 25.
    OffscreenTimers::advance(45);
    EXPECT_EQ(order, "ffsff");
}

TEST(Timer, ChangingTheIntervalRestartsIt)
{
    int ticks = 0;
    auto timer = makeOwned<CVSTGUITimer>([&](CVSTGUITimer*) { ++ticks; }, 100);
    OffscreenTimers::advance(50);
    timer->setFireTime(20);
    EXPECT_EQ(timer->getFireTime(), 20u);
    // The 50 milliseconds already waited are forgotten, and the new interval fires at 20, 40 and
    // 60 after the change.
    OffscreenTimers::advance(60);
    EXPECT_EQ(ticks, 3);
}

TEST(Timer, ACallbackMayStopOrReleaseItsTimer)
{
    int ticks = 0;
    auto stopping = makeOwned<CVSTGUITimer>(
        [&](CVSTGUITimer* t) {
            // Stops at the second tick, 20 milliseconds in; the 80 left in the advance must add
            // none.
            if (++ticks == 2)
                t->stop();
        },
        10);
    OffscreenTimers::advance(100);
    EXPECT_EQ(ticks, 2);

    // Declared ahead of the timer because the callback captures it by reference and clears it.
    SharedPointer<CVSTGUITimer> held;
    int releasedTicks = 0;
    held = makeOwned<CVSTGUITimer>(
        [&](CVSTGUITimer*) {
            ++releasedTicks;
            held = nullptr; // the last reference goes while the callback runs
        },
        10);
    // Read while the second timer runs and the first has already stopped, so exactly one fewer is
    // expected afterwards.
    size_t before = OffscreenTimers::running();
    OffscreenTimers::advance(100);
    EXPECT_EQ(releasedTicks, 1);
    EXPECT_EQ(OffscreenTimers::running(), before - 1);
}

TEST(Timer, ReleasingTheLastReferenceStopsTheTimer)
{
    int ticks = 0;
    size_t before = OffscreenTimers::running();
    {
        auto timer = makeOwned<CVSTGUITimer>([&](CVSTGUITimer*) { ++ticks; }, 10);
        EXPECT_EQ(OffscreenTimers::running(), before + 1);
    }
    EXPECT_EQ(OffscreenTimers::running(), before);
    OffscreenTimers::advance(100);
    EXPECT_EQ(ticks, 0);
}

namespace {

// The shape the editors' graph views take: a refresh timer from attached to removed.
class TickingContainer : public CViewContainer
{
public:
    // The counter belongs to the test and has to outlive the view.
    explicit TickingContainer(int* ticks) : CViewContainer(CRect(0, 0, 100, 100)), ticks(ticks) { }

    bool attached(CView* parent) override
    {
        // The base class goes first, and the timer is created only if attaching succeeded.
        bool result = CViewContainer::attached(parent);
        if (result)
            timer = makeOwned<CVSTGUITimer>(
                [this](CVSTGUITimer*) {
                    ++*ticks;
                    invalid();
                },
                33, true);
        return result;
    }
    bool removed(CView* parent) override
    {
        if (timer) {
            // The callback uses this, so the timer must not outlast the time the view is attached.
            // Clearing the pointer makes a second call harmless.
            timer->stop();
            timer = nullptr;
        }
        return CViewContainer::removed(parent);
    }

    SharedPointer<CVSTGUITimer> timer;
    int* ticks;
};

} // namespace

TEST(Timer, AViewsTimerRunsWhileItIsAttached)
{
    int ticks = 0;
    size_t before = OffscreenTimers::running();
    OffscreenFrame f(CRect(0, 0, 100, 100));
    auto* view = new TickingContainer(&ticks);
    f.frame->addView(view);
    // The view is in the frame, but the frame is not open yet, so the view is not attached and has
    // no timer.
    OffscreenTimers::advance(100);
    EXPECT_EQ(ticks, 0);
    auto& w = f.open();
    w.render();
    OffscreenTimers::advance(330);
    EXPECT_EQ(ticks, 10);
    // Each tick invalidates the view, and nothing has been rendered since.
    EXPECT_TRUE(w.hasDirtyRect());
    f.close();
    EXPECT_EQ(OffscreenTimers::running(), before);
    OffscreenTimers::advance(330);
    EXPECT_EQ(ticks, 10);
}

TEST(Timer, RunsOnTheHostRunLoopWhileOneIsPresent)
{
    auto* runLoop = new FakeRunLoop(FakeRunLoop::TimerClock::manual);
    OffscreenFrame f(CRect(0, 0, 10, 10));
    int ticks = 0;
    {
        // A window registers its host's run loop; timers started then go to it.
        struct Registration {
            explicit Registration(FakeRunLoop* r) : r(r) { VSTGUI::Platform::addRunLoop(r); }
            // Unregisters the loop even when the ASSERT below leaves the test early. The timer is
            // declared later and so is destroyed before this runs.
            ~Registration() { VSTGUI::Platform::removeRunLoop(r); }
            FakeRunLoop* r;
        } registration(runLoop);
        size_t offscreen = OffscreenTimers::running();
        auto timer = makeOwned<CVSTGUITimer>([&](CVSTGUITimer*) { ++ticks; }, 5);
        // An unchanged count shows that the timer did not go to the offscreen clock.
        EXPECT_EQ(OffscreenTimers::running(), offscreen);
        ASSERT_EQ(runLoop->timerCount(), 1u);
        runLoop->advance(4);
        EXPECT_EQ(ticks, 0);
        // Together with the 4 before it this makes 60 milliseconds, or twelve intervals of 5.
        runLoop->advance(56);
        EXPECT_EQ(ticks, 12);
        timer = nullptr;
        EXPECT_EQ(runLoop->timerCount(), 0u);
    }
    EXPECT_EQ(runLoop->timerCount(), 0u);
    // The loop was made with new and is reference counted, so the test gives up its own reference
    // once the loop is no longer registered.
    runLoop->release();
}
