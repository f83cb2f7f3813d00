// The editor frame: typed entry, level displays from the meter record, complete
// edits and the ending of drag gestures.
#include "reverb_editor.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace editor_test;
using namespace VSTGUI;

namespace {

// Parameter ids. The value boxes and the recorded edits are addressed by the same numbers.
constexpr int decay = 0;
constexpr int mix = 2;

// Meter bars: the first row (from the top) of the trough painted in the bar's colour.
int barTop(const ReverbEditor& e, int x, const CColor& colour)
{
    // The colour must match exactly, so a row where the bar's edge is blended with the background
    // is skipped. That is why callers allow a point of tolerance.
    for (int y = 135; y < 420; ++y)
        if (e.window->getPixel(x, y) == colour)
            return y;
    // No bar at all reads as the trough's bottom, the same position expectedBarTop() gives for -80
    // dB and below.
    return 420;
}

// Where a level's bar starts: 0 dB at y 135, -80 dB at y 420, 285 points between.
double expectedBarTop(double db)
{
    // For example, -10 dB gives f = 0.875 and a top at 170.625; -90 dB is clamped to f = 0 and
    // gives 420.
    const double f = std::clamp((db + 80) / 80, 0.0, 1.0);
    return 420 - 285 * f;
}

constexpr CColor inputBar(112, 147, 170, 255);
constexpr CColor outputBar(111, 211, 179, 255);

// Each test gets its own freshly opened editor; if opening fails, the fatal assertion keeps the
// test body from running.
struct EditorFrame : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(e.open()); }
    ReverbEditor e;
};

} // namespace

struct TypedText {
    const char* text;
    bool accepted;
    // For refused text this is the untouched default, 0.18.
    double normalized; // Mix after the entry
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in TypedText's namespace;
// without it a failing case would be printed as raw bytes.
void PrintTo(const TypedText& t, std::ostream* out) { *out << '"' << t.text << '"'; }

class TypedEntry : public EditorFrame, public ::testing::WithParamInterface<TypedText>
{ };

TEST_P(TypedEntry, IntoTheMixBox)
{
    const TypedText& c = GetParam();
    e.type(mix, c.text);
    if (c.accepted) {
        EXPECT_EQ(e.recorder->edits, complete(mix, c.normalized));
    } else {
        EXPECT_TRUE(e.recorder->edits.empty());
    }
    EXPECT_DOUBLE_EQ(e.value(mix), c.normalized);
    // Accepted or not, the box shows the parameter's own text afterwards.
    char expected[32];
    std::snprintf(expected, sizeof expected, "%.1f", 100 * c.normalized);
    EXPECT_STREQ(e.valueBox(mix)->getText().data(), expected);
}

// Surrounding spaces, exponents and hexadecimal are accepted ("0x10" is 16 %, so 0.16). Trailing
// characters, blanks, inf and nan are refused, while finite numbers out of range are clamped to 0
// or 1.
INSTANTIATE_TEST_SUITE_P(Texts, TypedEntry,
                         ::testing::Values(TypedText{" 12.5 ", true, 0.125}, TypedText{"12.5x", false, 0.18},
                                           TypedText{"", false, 0.18}, TypedText{"   ", false, 0.18},
                                           TypedText{"inf", false, 0.18}, TypedText{"nan", false, 0.18},
                                           TypedText{"x12", false, 0.18}, TypedText{"1e1", true, 0.1},
                                           TypedText{"0x10", true, 0.16}, TypedText{"150", true, 1.0},
                                           TypedText{"-4", true, 0.0}));

TEST_F(EditorFrame, TypedDecayIsClampedToItsRangeThroughTheLogarithmicMapping)
{
    e.type(decay, "500");
    EXPECT_EQ(e.recorder->edits, complete(decay, 1.0));
    EXPECT_STREQ(e.valueBox(decay)->getText().data(), "8.0");
    // Emptied so that the next comparison sees only the edit that follows.
    e.recorder->edits.clear();
    e.type(decay, "-3");
    EXPECT_EQ(e.recorder->edits, complete(decay, 0.0));
    EXPECT_STREQ(e.valueBox(decay)->getText().data(), "0.4");
    e.recorder->edits.clear();
    // ln(2 / 0.4) / ln(20)
    e.type(decay, "2");
    // Fatal, because the next line indexes the middle edit, the one carrying the value.
    ASSERT_EQ(e.recorder->edits.size(), 3u);
    EXPECT_NEAR(e.recorder->edits[1].value, std::log(5.0) / std::log(20.0), 1e-15);
}

TEST_F(EditorFrame, ValueBoxesShowTheParametersAndFollowThemOnTheNextTick)
{
    const char* defaults[] = {"2.8", "25.0", "18.0", "6500.0", "180.0", "1.1"};
    for (int id = 0; id < 6; ++id)
        EXPECT_STREQ(e.valueBox(id)->getText().data(), defaults[id]) << "id " << id;
    // Pre-delay 0.0003 is 0.045 ms: shown as zero, never "-0.0".
    e.setValue(1, 0.0003);
    e.setValue(4, 1.0);
    e.tick();
    EXPECT_STREQ(e.valueBox(1)->getText().data(), "0.0");
    EXPECT_STREQ(e.valueBox(4)->getText().data(), "600.0");
}

TEST_F(EditorFrame, ABoxBeingTypedInKeepsTheUsersTextThroughTimerTicks)
{
    CTextEdit* box = e.valueBox(mix);
    // The window takes mouse positions in frame coordinates, so the box's centre is converted
    // before the click.
    CPoint centre = box->getViewSize().getCenter();
    box->localToFrame(centre);
    e.window->mouseDown(centre);
    e.window->mouseUp(centre);
    e.window->typeText("7");
    // Without the protection for an open box, the ticks would replace the typed "7" with "50.0".
    e.setValue(mix, 0.5);
    e.tick(5);
    ASSERT_TRUE(box->getPlatformTextEdit());
    EXPECT_STREQ(box->getPlatformTextEdit()->getText().data(), "7");
    e.window->keyDown(VirtualKey::Return);
    EXPECT_EQ(e.recorder->edits, complete(mix, 0.07));
}

TEST_F(EditorFrame, LevelsJumpToNewPeaksAndFallTwoDecibelsPerTick)
{
    e.publish(-10, -30);
    e.tick();
    e.render("levels-jump.png");
    EXPECT_NEAR(barTop(e, 862, inputBar), expectedBarTop(-10), 1.0);
    EXPECT_NEAR(barTop(e, 914, outputBar), expectedBarTop(-30), 1.0);

    // The input falls from -10 to -70 dB, the output from -30 to -90 dB.
    e.tick(30); // count unchanged: 60 dB lower
    e.render("levels-fallen.png");
    EXPECT_NEAR(barTop(e, 862, inputBar), expectedBarTop(-70), 1.0);
    EXPECT_EQ(barTop(e, 914, outputBar), 420); // -90 dB: below the scale

    // A new peak under the falling display does not pull it down faster.
    e.publish(-100, -100);
    e.tick();
    e.render();
    EXPECT_NEAR(barTop(e, 862, inputBar), expectedBarTop(-72), 1.0);
}

TEST_F(EditorFrame, NewValuesAreTakenOnlyWhenTheCountMoves)
{
    e.publish(-20, -20);
    e.tick();
    // Values changed without the count: the displays keep falling from -20.
    e.meter->inputPeakDb.store(0);
    e.meter->outputPeakDb.store(0);
    e.tick();
    e.render();
    EXPECT_NEAR(barTop(e, 862, inputBar), expectedBarTop(-22), 1.0);
    EXPECT_NEAR(barTop(e, 914, outputBar), expectedBarTop(-22), 1.0);
    // The count moves after the values are stored, and release order lets a reader that acquires
    // the new count see them too.
    e.meter->updateCount.fetch_add(1, std::memory_order_release);
    e.tick();
    e.render();
    EXPECT_NEAR(barTop(e, 862, inputBar), expectedBarTop(0), 1.0);
}

TEST_F(EditorFrame, WithoutAMeterRecordTheLevelsStayWhereTheyAre)
{
    e.publish(-10, -10);
    e.tick();
    e.controller->meter.reset();
    // With a record present, ten ticks would lower the bar to -30 dB, about 71 points further
    // down.
    e.tick(10);
    e.render();
    EXPECT_NEAR(barTop(e, 862, inputBar), expectedBarTop(-10), 1.0);
}

TEST_F(EditorFrame, ClosingDuringAKnobDragEndsTheGestureOnce)
{
    e.window->mouseDown(CPoint(110, 536));
    e.window->mouseMove(CPoint(110, 520));
    e.close();
    // Begin, one value for the single move, end. Fatal, since front() and back() need a non-empty
    // list.
    ASSERT_EQ(e.recorder->edits.size(), 3u);
    EXPECT_EQ(e.recorder->edits.front(), begin(decay));
    EXPECT_EQ(e.recorder->edits.back(), end(decay));
    // The timer went with the view.
    e.tick(3);
    EXPECT_EQ(e.recorder->edits.size(), 3u);
}

TEST_F(EditorFrame, CancelAndReleaseEndTheGesture)
{
    for (bool cancel : {true, false}) {
        e.recorder->edits.clear();
        e.window->mouseDown(CPoint(420, 536));
        e.window->mouseMove(CPoint(420, 500));
        if (cancel)
            EXPECT_TRUE(e.window->mouseCancel());
        else
            EXPECT_TRUE(e.window->mouseUp(CPoint(420, 500)));
        // Later moves belong to no gesture.
        e.window->mouseMove(CPoint(420, 400));
        // Closing after the gesture has ended must not add a second end.
        e.close();
        // One perform only: had the later move to y 400 still counted, there would be another. The
        // value is read back, so the check does not depend on where the drag started.
        const std::vector<Edit> expected{begin(mix), perform(mix, e.value(mix)), end(mix)};
        EXPECT_EQ(e.recorder->edits, expected) << (cancel ? "cancel" : "release");
        // The second pass needs an open editor again.
        ASSERT_TRUE(e.open());
    }
}

TEST_F(EditorFrame, TheTimerRedrawsTheWholeViewEveryTick)
{
    // Drawing first clears what opening left dirty, so the rectangle found below comes from the
    // tick alone, with no parameter changed.
    e.window->render();
    EXPECT_FALSE(e.window->hasDirtyRect());
    e.tick();
    EXPECT_EQ(e.window->getDirtyRect(), CRect(0, 0, 1000, 650));
}
