// Mouse gestures on the reverb's editor: the common bypass and knob gestures and
// the reverb's handles, preset button and wheel, checked through the edits the
// host receives.
#include "editor_checks.h"
#include "reverb_editor.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace editor_test;
using namespace VSTGUI;

namespace {

// Mouse events go into a freshly opened editor's window, and the edits that come out are compared
// as an ordered list, so a stray, doubled or misplaced edit fails a test as surely as a wrong
// value. The fixture opens the editor and hands out the recorder's list, which tests clear when
// only the next gesture matters. A drag spans several calls: the press begins the edit, moves
// perform it and the release ends it.
constexpr int decay = 0;
constexpr int preDelay = 1;
constexpr int mix = 2;
constexpr int bypass = 6;
constexpr double defaultDecay = 0.6495607655709434;
constexpr double defaultPreDelay = 0.16666666666666666;

const Modifiers shift = modifiers({ModifierKey::Shift});

// The assertion in SetUp is fatal, so a test body does not run when the editor fails to open.
// edits() returns the recorder's own list, not a copy; clearing it clears the recorder.
struct Gestures : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(e.open()); }
    std::vector<Edit>& edits() { return e.recorder->edits; }
    ReverbEditor e;
};

} // namespace

TEST_F(Gestures, BypassButtonTogglesInOneCompleteEditEach)
{
    EXPECT_TRUE(e.window->mouseDown(CPoint(876, 24)));
    e.window->mouseUp(CPoint(876, 24));
    EXPECT_EQ(edits(), complete(bypass, 1.0));
    edits().clear();
    e.window->mouseDown(CPoint(975.5, 61.5));
    e.window->mouseUp(CPoint(975.5, 61.5));
    EXPECT_EQ(edits(), complete(bypass, 0.0));
    edits().clear();
    // The right and bottom edges are outside.
    e.window->mouseDown(CPoint(976, 40));
    e.window->mouseDown(CPoint(900, 62));
    EXPECT_TRUE(edits().empty());
}

TEST_F(Gestures, OnlyTheLeftButtonAloneIsHandled)
{
    // Left held together with right must be ignored too, so testing for the left button alone is
    // not enough. The positions are a knob, the bypass button, the preset button and the plot.
    MouseEventButtonState both(MouseButton::Left);
    both.add(MouseButton::Right);
    for (MouseEventButtonState buttons :
         {MouseEventButtonState(MouseButton::Right), MouseEventButtonState(MouseButton::Middle), both}) {
        for (CPoint where : {CPoint(110, 536), CPoint(900, 40), CPoint(700, 40), CPoint(300, 200)}) {
            e.window->mouseDown(where, buttons);
            e.window->mouseMove(CPoint(where.x + 50, where.y - 50), buttons);
            e.window->mouseUp(CPoint(where.x + 50, where.y - 50), buttons);
        }
    }
    EXPECT_TRUE(edits().empty());
    EXPECT_DOUBLE_EQ(e.value(decay), defaultDecay);
}

struct KnobPress {
    CPoint where;
    int knob; // -1: no knob
};

// The test framework finds this by argument-dependent lookup, so it has to stay in the namespace
// of KnobPress.
void PrintTo(const KnobPress& p, std::ostream* out) { *out << "(" << p.where.x << ", " << p.where.y << ")"; }

// Gestures already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class KnobHits : public Gestures, public ::testing::WithParamInterface<KnobPress>
{ };

TEST_P(KnobHits, PressStartsADragOnlyInsideAKnobsRange)
{
    const KnobPress& p = GetParam();
    e.window->mouseDown(p.where);
    if (p.knob < 0) {
        EXPECT_TRUE(edits().empty());
    } else {
        const std::vector<Edit> started{begin(static_cast<Steinberg::Vst::ParamID>(p.knob))};
        EXPECT_EQ(edits(), started);
    }
}

// Knob j answers for x in [70 + 155 j, 150 + 155 j) and y in [501, 572).
INSTANTIATE_TEST_SUITE_P(Edges, KnobHits,
                         ::testing::Values(KnobPress{CPoint(70, 501), 0}, KnobPress{CPoint(149.9, 571.9), 0},
                                           KnobPress{CPoint(150, 536), -1}, KnobPress{CPoint(69.9, 536), -1},
                                           KnobPress{CPoint(110, 500.9), -1}, KnobPress{CPoint(110, 572), -1},
                                           KnobPress{CPoint(225, 536), 1}, KnobPress{CPoint(200, 536), -1},
                                           KnobPress{CPoint(845, 536), 5}, KnobPress{CPoint(924.9, 536), 5},
                                           KnobPress{CPoint(925, 536), -1}));

TEST_F(Gestures, KnobDragUpRaisesTheValueAcross180PointsOr1800WithShift)
{
    // Each move counts from the previous one, not from the press, so Shift can change within a
    // drag: 90 points up with Shift add 90/1800 = 0.05 to 0.25, then 45 points down without it
    // take 45/180 = 0.25 from 0.3. The sideways step adds nothing.
    e.setValue(mix, 0.25);
    e.window->mouseDown(CPoint(420, 536));
    e.window->mouseMove(CPoint(420, 446), MouseButton::Left, shift);
    EXPECT_NEAR(e.value(mix), 0.3, 1e-12);
    e.window->mouseMove(CPoint(430, 491)); // 45 points down, no Shift
    EXPECT_NEAR(e.value(mix), 0.05, 1e-12);
    e.window->mouseMove(CPoint(430, 800)); // clamped at 0
    EXPECT_EQ(e.value(mix), 0.0);
    e.window->mouseUp(CPoint(430, 800));
    // One begin, three performs and one end: setValue leaves no edit in the list, and the release
    // adds no perform.
    ASSERT_EQ(edits().size(), 5u);
    EXPECT_EQ(edits()[0], begin(mix));
    EXPECT_EQ(edits()[1].kind, Edit::Perform);
    EXPECT_NEAR(edits()[1].value, 0.3, 1e-12);
    EXPECT_NEAR(edits()[2].value, 0.05, 1e-12);
    EXPECT_EQ(edits()[3], perform(mix, 0.0));
    EXPECT_EQ(edits()[4], end(mix));
}

TEST_F(Gestures, DoubleClickOnAKnobResetsItWithoutADrag)
{
    e.setValue(decay, 0.1);
    // The last argument is the click count. The press itself makes the whole edit, so no drag is
    // open when the 136 points of movement follow.
    e.window->mouseDown(CPoint(110, 536), MouseButton::Left, {}, 2);
    e.window->mouseMove(CPoint(110, 400));
    e.window->mouseUp(CPoint(110, 400));
    EXPECT_EQ(edits(), complete(decay, defaultDecay));
    EXPECT_EQ(e.value(decay), defaultDecay);
}

TEST_F(Gestures, BypassDuringAKnobDragLeavesTheDragRunning)
{
    e.window->mouseDown(CPoint(575, 536)); // knob 3
    // This press must not shift the drag's reference point: the next move still counts from y 536,
    // and 18 points up give 18/180 = 0.1. Counted from y 40, it would clamp the value to 0.
    e.window->mouseDown(CPoint(920, 40));
    e.window->mouseMove(CPoint(575, 518));
    e.window->mouseUp(CPoint(575, 518));
    const double tone = e.value(3);
    EXPECT_NEAR(tone, 0.6194594401574398 + 0.1, 1e-12);
    std::vector<Edit> expected{begin(3)};
    for (const Edit& edit : complete(bypass, 1.0))
        expected.push_back(edit);
    expected.push_back(perform(3, tone));
    expected.push_back(end(3));
    EXPECT_EQ(edits(), expected);
}

TEST_F(Gestures, ANewGestureEndsTheRunningOne)
{
    e.window->mouseDown(CPoint(110, 536));
    e.window->mouseDown(CPoint(265, 536));
    // No release comes between the presses, so the second one has to end Decay's edit itself;
    // otherwise the host would see it stay open.
    const std::vector<Edit> expected{begin(decay), end(decay), begin(preDelay)};
    EXPECT_EQ(edits(), expected);
}

TEST_F(Gestures, APressAnywhereInThePlotDragsDecayAtThePlotsTimeScale)
{
    // Far from D (drawn near x 278): the press still takes Decay.
    e.window->mouseDown(CPoint(700, 150));
    EXPECT_EQ(edits().back(), begin(decay));
    // 72.8 points per second: +1 s from 2.8 s.
    e.window->mouseMove(CPoint(772.8, 300));
    // The value is logarithmic in time, 0.4 s at 0 and 8 s at 1, a ratio of 20, so 3.8 s is about
    // 0.75. The mouse moves the time evenly, not the value.
    EXPECT_NEAR(e.value(decay), std::log(3.8 / 0.4) / std::log(20.0), 1e-12);
    // The plot's full width adds 10 s: past the 8 s maximum.
    e.window->mouseMove(CPoint(772.8 + 728, 300));
    EXPECT_NEAR(e.value(decay), 1.0, 1e-12);
    // Far left: below 0.4 s gives the minimum.
    e.window->mouseMove(CPoint(-2000, 300));
    EXPECT_EQ(e.value(decay), 0.0);
    // Shift: a tenth of the travel, 1 s for 728 points.
    e.window->mouseMove(CPoint(-2000 + 728, 300), MouseButton::Left, shift);
    // Travel past the minimum is not stored: this move starts again from 0.4 s and reaches 1.4 s,
    // about 0.42, though the pointer is still left of the plot.
    EXPECT_NEAR(e.value(decay), std::log(1.4 / 0.4) / std::log(20.0), 1e-12);
    e.window->mouseUp(CPoint(0, 0));
    EXPECT_EQ(edits().back(), end(decay));
}

TEST_F(Gestures, TheStripDragsPreDelay)
{
    e.window->mouseDown(CPoint(60, 407)); // the strip's corner, outside the plot
    EXPECT_EQ(edits().back(), begin(preDelay));
    // 728 points are 150 ms: +36.4 points is +7.5 ms from 25 ms.
    e.window->mouseMove(CPoint(96.4, 407));
    // Pre-delay is linear from 0 to 150 ms, so 32.5 ms is about 0.217.
    EXPECT_NEAR(e.value(preDelay), 32.5 / 150, 1e-12);
    e.window->mouseMove(CPoint(-1000, 407));
    EXPECT_EQ(e.value(preDelay), 0.0);
    e.window->mouseMove(CPoint(5000, 407));
    EXPECT_EQ(e.value(preDelay), 1.0);
    e.window->mouseUp(CPoint(5000, 407));
    EXPECT_EQ(edits().back(), end(preDelay));
}

TEST_F(Gestures, PlotAndStripEdges)
{
    struct Case {
        CPoint where;
        int target;
    };
    // The plot ends before x 800 and y 360, the strip before x 812 and y 433, and y 406.9 lies in
    // the gap between them, where a press does nothing.
    for (Case c : {Case{CPoint(72, 110), decay}, Case{CPoint(799.9, 359.9), decay}, Case{CPoint(800, 200), -1},
                   Case{CPoint(300, 360), -1}, Case{CPoint(811.9, 432.9), preDelay}, Case{CPoint(812, 420), -1},
                   Case{CPoint(300, 433), -1}, Case{CPoint(300, 406.9), -1}}) {
        edits().clear();
        e.window->mouseDown(c.where);
        e.window->mouseUp(c.where);
        if (c.target < 0) {
            EXPECT_TRUE(edits().empty()) << c.where.x << ", " << c.where.y;
        } else {
            const auto id = static_cast<Steinberg::Vst::ParamID>(c.target);
            // A click without a move is an edit with no perform, so the value stays as it was.
            EXPECT_EQ(edits(), (std::vector<Edit>{begin(id), end(id)})) << c.where.x << ", " << c.where.y;
        }
    }
}

TEST_F(Gestures, DoubleClickOnTheStripResetsPreDelay)
{
    e.setValue(preDelay, 0.9);
    e.window->mouseDown(CPoint(500, 420), MouseButton::Left, {}, 2);
    e.window->mouseMove(CPoint(600, 420));
    EXPECT_EQ(edits(), complete(preDelay, defaultPreDelay));
    e.setValue(decay, 0.2);
    edits().clear();
    e.window->mouseDown(CPoint(500, 200), MouseButton::Left, {}, 3);
    EXPECT_EQ(edits(), complete(decay, defaultDecay));
}

TEST_F(Gestures, PresetButtonMakesSixCompleteEditsAndLeavesBypass)
{
    // 0.93 differs from all six defaults, so a parameter the button missed would show.
    for (int id = 0; id < 6; ++id)
        e.setValue(id, 0.93);
    e.setValue(bypass, 1.0);
    e.window->mouseDown(CPoint(110, 536)); // a running knob drag is ended first
    edits().clear();
    e.window->mouseDown(CPoint(700, 40));
    const double defaults[] = {0.6495607655709434, 0.16666666666666666, 0.18,
                               0.6194594401574398, 0.4024661276243884,  0.4000000000000001};
    // The drag's begin was cleared above, so its end opens the list. It must precede the button's
    // own edit of Decay, or two edits of one parameter would overlap.
    std::vector<Edit> expected{end(decay)};
    for (int id = 0; id < 6; ++id) {
        for (const Edit& edit : complete(static_cast<Steinberg::Vst::ParamID>(id), defaults[id]))
            expected.push_back(edit);
        EXPECT_EQ(e.value(id), defaults[id]);
    }
    EXPECT_EQ(edits(), expected);
    EXPECT_EQ(e.value(bypass), 1.0);
    // The boxes show the defaults at once.
    EXPECT_STREQ(e.valueBox(3)->getText().data(), "6500.0");
}

TEST_F(Gestures, WheelOverThePlotChangesMix)
{
    // A wheel step is worth 0.01, or 0.001 with Shift: 3 steps take the default 0.18 to 0.21, and
    // 3 more with Shift to 0.213. Each turn is a complete edit.
    EXPECT_TRUE(e.window->mouseWheel(CPoint(400, 200), 3));
    EXPECT_EQ(edits(), complete(mix, 0.21));
    edits().clear();
    e.window->mouseWheel(CPoint(400, 200), 3, shift);
    ASSERT_EQ(edits().size(), 3u);
    EXPECT_EQ(edits()[0], begin(mix));
    EXPECT_NEAR(edits()[1].value, 0.213, 1e-12);
    EXPECT_EQ(edits()[2], end(mix));
    edits().clear();
    e.window->mouseWheel(CPoint(400, 200), -500);
    EXPECT_EQ(edits(), complete(mix, 0.0));
    edits().clear();
    e.window->mouseWheel(CPoint(400, 200), 500);
    EXPECT_EQ(edits(), complete(mix, 1.0));
    edits().clear();
    // Outside the plot: nothing here.
    EXPECT_FALSE(e.window->mouseWheel(CPoint(400, 420), 3));
    EXPECT_FALSE(e.window->mouseWheel(CPoint(800, 200), 3));
    EXPECT_TRUE(edits().empty());
}

TEST_F(Gestures, AMoveWithoutTheButtonEndsTheDrag)
{
    // Traces last until the test ends, so a failure in the second call lists both names and one in
    // the first only the knob.
    SCOPED_TRACE("knob");
    expectMoveWithoutButtonEndsDrag(e, CPoint(110, 536), CPoint(110, 500), decay);
    SCOPED_TRACE("plot");
    expectMoveWithoutButtonEndsDrag(e, CPoint(700, 150), CPoint(772.8, 300), decay);
}
