/*
 * Sends mouse input through an offscreen window and checks which view receives it, in which
 * coordinates, and whether the caller is told that it was consumed. Each test builds a small view
 * tree, opens the frame and then plays events, while recording views keep what reached them. The
 * shared rule is capture: a view that consumes a down gets the following moves and the up wherever
 * the pointer is, until an up, a cancel or its removal ends this. A view can also consume a down
 * and decline what follows.
 */
#include "test_views.h"

#include <gtest/gtest.h>

using namespace VSTGUI;
using namespace vstgui_test;

TEST(Events, DownGoesToTheTopmostViewUnderThePointAndCapturesMovesAndUp)
{
    OffscreenFrame f(CRect(0, 0, 200, 200));
    auto* below = new RecordingView(CRect(0, 0, 200, 200));
    auto* above = new RecordingView(CRect(50, 50, 100, 100));
    f.frame->addView(below);
    // Views added later lie on top, so this one wins where the two overlap.
    f.frame->addView(above);
    auto& w = f.open();

    EXPECT_TRUE(w.mouseDown(CPoint(60, 70)));
    // The point is outside the upper view and over the lower one, yet the move belongs to the view
    // that took the down.
    EXPECT_TRUE(w.mouseMove(CPoint(150, 180)));
    EXPECT_TRUE(w.mouseUp(CPoint(160, 190)));
    ASSERT_EQ(above->events.size(), 3u);
    EXPECT_EQ(above->events[0].type, EventType::MouseDown);
    EXPECT_EQ(above->events[0].position, CPoint(60, 70));
    EXPECT_EQ(above->events[1].type, EventType::MouseMove);
    EXPECT_EQ(above->events[1].position, CPoint(150, 180));
    EXPECT_EQ(above->events[2].type, EventType::MouseUp);
    EXPECT_TRUE(below->events.empty());

    // After the up nothing is captured: a move goes nowhere.
    EXPECT_FALSE(w.mouseMove(CPoint(60, 70)));
    EXPECT_EQ(above->events.size(), 3u);

    EXPECT_TRUE(w.mouseDown(CPoint(10, 10)));
    EXPECT_EQ(below->count(EventType::MouseDown), 1u);
}

TEST(Events, UnconsumedDownPassesThroughTransparentViewsOnly)
{
    OffscreenFrame f(CRect(0, 0, 200, 200));
    auto* below = new RecordingView(CRect(0, 0, 200, 200));
    // The false makes this view record events without consuming them.
    auto* passive = new RecordingView(CRect(0, 0, 100, 100), false);
    f.frame->addView(below);
    f.frame->addView(passive);
    auto& w = f.open();

    // Although the upper view leaves the down unconsumed, it is not transparent, so the search
    // stops there and the view below hears nothing.
    EXPECT_FALSE(w.mouseDown(CPoint(20, 20)));
    EXPECT_EQ(passive->count(EventType::MouseDown), 1u);
    EXPECT_TRUE(below->events.empty());
    // Nothing consumed the down, so the move is not captured by anyone.
    EXPECT_FALSE(w.mouseMove(CPoint(30, 30)));
    EXPECT_EQ(passive->count(EventType::MouseMove), 0u);

    // Once transparent, the view still gets the down first, hence its count of 2, but the
    // unconsumed event now goes on to the view below, which consumes it and captures the move.
    passive->setTransparency(true);
    EXPECT_TRUE(w.mouseDown(CPoint(20, 20)));
    EXPECT_EQ(passive->count(EventType::MouseDown), 2u);
    EXPECT_EQ(below->count(EventType::MouseDown), 1u);
    EXPECT_TRUE(w.mouseMove(CPoint(30, 30)));
    EXPECT_EQ(below->count(EventType::MouseMove), 1u);
}

TEST(Events, PositionsArriveInTheParentsCoordinates)
{
    OffscreenFrame f(CRect(0, 0, 300, 300));
    auto* outer = new CViewContainer(CRect(100, 50, 250, 250));
    auto* inner = new CViewContainer(CRect(20, 30, 140, 190));
    auto* view = new RecordingView(CRect(10, 10, 60, 60));
    inner->addView(view);
    outer->addView(inner);
    f.frame->addView(outer);
    auto& w = f.open();

    // The container origins add up to (120, 80), so the view receives (15, 15). Its own corner is
    // at (10, 10) in the inner container, and that is not subtracted: positions are relative to
    // the parent, not to the view.
    EXPECT_TRUE(w.mouseDown(CPoint(135, 95)));
    ASSERT_EQ(view->events.size(), 1u);
    EXPECT_EQ(view->events[0].position, CPoint(15, 15));
    // The captured move lies outside the containers and is still converted: (300 - 120, 10 - 80)
    // gives (180, -70), with no limiting to the view's bounds.
    w.mouseMove(CPoint(300, 10));
    EXPECT_EQ(view->events.back().position, CPoint(180, -70));
    // The event's position is given back to the caller unchanged.
    MouseUpEvent up(CPoint(7, 8), MouseButton::Left);
    // The event goes straight to the frame so that the test keeps the object and can see that its
    // position is unchanged after delivery, although the view saw a converted one.
    f.frame->platformOnEvent(up);
    EXPECT_EQ(up.mousePosition, CPoint(7, 8));
    EXPECT_EQ(view->events.back().position, CPoint(7 - 120, 8 - 80));

    CPoint p(15, 15);
    // Local here means the parent's coordinates as well, so the conversion adds (120, 80) and the
    // reverse call takes it off again.
    view->localToFrame(p);
    EXPECT_EQ(p, CPoint(135, 95));
    view->frameToLocal(p);
    EXPECT_EQ(p, CPoint(15, 15));
}

TEST(Events, ButtonsModifiersAndClickCountReachTheView)
{
    OffscreenFrame f(CRect(0, 0, 100, 100));
    auto* view = new RecordingView(CRect(0, 0, 100, 100));
    f.frame->addView(view);
    auto& w = f.open();

    // Each of the first two presses is followed by an up, so the three downs are recorded at
    // indices 0, 2 and 4.
    w.mouseDown(CPoint(5, 5), MouseButton::Left, modifiers({ModifierKey::Shift, ModifierKey::Alt}), 2);
    w.mouseUp(CPoint(5, 5));
    MouseEventButtonState both(MouseButton::Left);
    both.add(MouseButton::Right);
    w.mouseDown(CPoint(5, 5), both);
    w.mouseUp(CPoint(5, 5));
    w.mouseDown(CPoint(5, 5), MouseButton::Right, modifiers({ModifierKey::Control}));

    const auto& first = view->events[0];
    EXPECT_TRUE(first.buttonState.isLeft());
    EXPECT_TRUE(first.modifiers.has(ModifierKey::Shift));
    EXPECT_TRUE(first.modifiers.has(ModifierKey::Alt));
    EXPECT_FALSE(first.modifiers.has(ModifierKey::Control));
    EXPECT_TRUE(first.modifiers.is({ModifierKey::Shift, ModifierKey::Alt}));
    EXPECT_EQ(first.clickCount, 2u);

    const auto& chord = view->events[2];
    // isLeft() asks for the left button alone and fails for a chord, while has() accepts it among
    // others. For modifiers, is() likewise compares the full set.
    EXPECT_FALSE(chord.buttonState.isLeft());
    EXPECT_TRUE(chord.buttonState.has(MouseButton::Left));
    EXPECT_TRUE(chord.buttonState.has(MouseButton::Right));

    const auto& right = view->events[4];
    EXPECT_TRUE(right.buttonState.isRight());
    EXPECT_TRUE(right.modifiers.is(ModifierKey::Control));
    EXPECT_EQ(right.clickCount, 1u);
}

TEST(Events, IgnoringFollowUpsLeavesMovesAndUpUncaptured)
{
    OffscreenFrame f(CRect(0, 0, 100, 100));
    auto* view = new RecordingView(CRect(0, 0, 100, 100));
    // The view consumes the down, so the caller gets true, but the move and the up then find no
    // capturing view and return false.
    view->ignoreFollowUps = true;
    f.frame->addView(view);
    auto& w = f.open();
    EXPECT_TRUE(w.mouseDown(CPoint(5, 5)));
    EXPECT_FALSE(w.mouseMove(CPoint(6, 6)));
    EXPECT_FALSE(w.mouseUp(CPoint(6, 6)));
    EXPECT_EQ(view->events.size(), 1u);
}

TEST(Events, CancelGoesToTheCapturingViewAndEndsTheCapture)
{
    OffscreenFrame f(CRect(0, 0, 100, 100));
    auto* container = new CViewContainer(CRect(10, 10, 90, 90));
    auto* view = new RecordingView(CRect(0, 0, 50, 50));
    container->addView(view);
    f.frame->addView(container);
    auto& w = f.open();

    // With no capture there is no view to cancel, so the call reports false.
    EXPECT_FALSE(w.mouseCancel());
    w.mouseDown(CPoint(20, 20));
    EXPECT_TRUE(w.mouseCancel());
    EXPECT_EQ(view->count(EventType::MouseCancel), 1u);
    EXPECT_FALSE(w.mouseMove(CPoint(30, 30)));
    EXPECT_FALSE(w.mouseUp(CPoint(30, 30)));
    // The two events are the down and the cancel; the move and the up sent afterwards added
    // nothing.
    EXPECT_EQ(view->events.size(), 2u);
}

TEST(Events, WheelGoesToTheViewUnderThePointWithItsDeltas)
{
    OffscreenFrame f(CRect(0, 0, 200, 100));
    auto* a = new RecordingView(CRect(0, 0, 100, 100));
    auto* b = new RecordingView(CRect(100, 0, 200, 100), false);
    f.frame->addView(a);
    f.frame->addView(b);
    auto& w = f.open();

    EXPECT_TRUE(w.mouseWheel(CPoint(50, 50), 3, modifiers({ModifierKey::Shift})));
    // A wheel event can be delivered and still return false, because this view does not consume
    // it. The last argument is the horizontal delta and arrives as deltaX.
    EXPECT_FALSE(w.mouseWheel(CPoint(150, 50), -1, {}, 2));
    ASSERT_EQ(a->events.size(), 1u);
    EXPECT_EQ(a->events[0].type, EventType::MouseWheel);
    EXPECT_EQ(a->events[0].deltaY, 3);
    EXPECT_TRUE(a->events[0].modifiers.has(ModifierKey::Shift));
    ASSERT_EQ(b->events.size(), 1u);
    EXPECT_EQ(b->events[0].deltaY, -1);
    EXPECT_EQ(b->events[0].deltaX, 2);
}

TEST(Events, HiddenAndMouseDisabledViewsAreSkipped)
{
    OffscreenFrame f(CRect(0, 0, 100, 100));
    auto* below = new RecordingView(CRect(0, 0, 100, 100));
    auto* hidden = new RecordingView(CRect(0, 0, 100, 100));
    auto* disabled = new RecordingView(CRect(0, 0, 100, 100));
    f.frame->addView(below);
    f.frame->addView(hidden);
    f.frame->addView(disabled);
    hidden->setVisible(false);
    // This is the topmost view and stays visible, so only the disabled mouse makes the search pass
    // it by; the hidden view beneath it has to be skipped too.
    disabled->setMouseEnabled(false);
    auto& w = f.open();
    EXPECT_TRUE(w.mouseDown(CPoint(50, 50)));
    EXPECT_EQ(below->events.size(), 1u);
    EXPECT_TRUE(hidden->events.empty());
    EXPECT_TRUE(disabled->events.empty());
}

TEST(Events, RemovingTheCapturingViewStopsDeliveryToIt)
{
    OffscreenFrame f(CRect(0, 0, 100, 100));
    auto* view = new RecordingView(CRect(0, 0, 100, 100));
    // Removing the view drops the frame's reference. This extra one keeps the object alive so that
    // its events can still be read, and forget() at the end gives it back.
    view->remember();
    f.frame->addView(view);
    auto& w = f.open();
    w.mouseDown(CPoint(5, 5));
    f.frame->removeView(view);
    EXPECT_FALSE(w.mouseMove(CPoint(6, 6)));
    EXPECT_FALSE(w.mouseUp(CPoint(6, 6)));
    EXPECT_EQ(view->events.size(), 1u);
    EXPECT_FALSE(view->isAttached());
    view->forget();
}

// A container that handles some presses itself and hands the rest to its sub-views,
// the shape the editors' graph views take.
class PartlyHandlingContainer : public CViewContainer
{
public:
    using CViewContainer::CViewContainer;
    // Takes left presses in the upper part, y below 50, and leaves any other press to the base
    // class, which looks for a sub-view. The position is in the parent's coordinates; it matches
    // the container's own only because the test places it at (0, 0).
    void onMouseDownEvent(MouseDownEvent& event) override
    {
        if (event.buttonState.isLeft() && event.mousePosition.y < 50) {
            handled++;
            // Marking the event consumed makes the container itself the capturing view, so the
            // matching up comes to it. Returning before the base call keeps the press from the
            // sub-views.
            event.consumed = true;
            return;
        }
        CViewContainer::onMouseDownEvent(event);
    }
    // Counts the up and still calls the base class, which passes it on to the sub-view that took
    // the press; without that call the box would miss its up.
    void onMouseUpEvent(MouseUpEvent& event) override
    {
        ups++;
        CViewContainer::onMouseUpEvent(event);
    }
    int handled{0};
    int ups{0};
};

TEST(Events, AContainerCanHandlePressesAndPassTheRestToItsSubViews)
{
    OffscreenFrame f(CRect(0, 0, 100, 100));
    auto* graph = new PartlyHandlingContainer(CRect(0, 0, 100, 100));
    graph->setTransparency(true);
    auto* box = new RecordingView(CRect(10, 60, 90, 90));
    graph->addView(box);
    f.frame->addView(graph);
    auto& w = f.open();

    EXPECT_TRUE(w.mouseDown(CPoint(20, 20)));
    EXPECT_TRUE(box->events.empty());
    w.mouseUp(CPoint(20, 20));
    EXPECT_EQ(graph->ups, 1);

    EXPECT_TRUE(w.mouseDown(CPoint(20, 70)));
    EXPECT_EQ(box->count(EventType::MouseDown), 1u);
    w.mouseUp(CPoint(20, 70));
    EXPECT_EQ(box->count(EventType::MouseUp), 1u);
    // The press at y = 70 went through the base class to the box, so only the first press was
    // counted.
    EXPECT_EQ(graph->handled, 1);

    // A right press in the graph's own area is not the graph's and nothing else is there.
    EXPECT_FALSE(w.mouseDown(CPoint(20, 20), MouseButton::Right));
    EXPECT_EQ(graph->handled, 1);
    EXPECT_EQ(box->count(EventType::MouseDown), 1u);
}
