// The equaliser's editor through real events sent into the view tree: the edits
// the host receives, in order, and what the value boxes and the picture show.
#include "eq_editor.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace editor_test;
using namespace VSTGUI;

namespace {

// Ids of band 2 (index 1), the band a new editor selects.
constexpr int gain2 = 1;
// Ids run by band within a kind: gains start at 0 and frequencies at 8, so band 4 has gain 3 and
// frequency 11.
constexpr int frequency2 = 9;
constexpr int q2 = 15;
constexpr int output = 6;
constexpr int bypass = 7;
constexpr int highPass = 26;

constexpr double left = 64, top = 108, width = 880, height = 312;
// The plot spans 30 dB from +15 at the top, 10.4 points per dB, so 0 dB lies at 108 + 15 * 10.4 =
// 264.
constexpr double zeroDbY = 264;

const Modifiers shift = modifiers({ModifierKey::Shift});
const Modifiers alt = modifiers({ModifierKey::Alt});
const Modifiers altShift = modifiers({ModifierKey::Alt, ModifierKey::Shift});

// Normalized frequency is linear across the plot: 0.25 gives 64 + 220 = 284.
double handleX(double normalizedFrequency) { return left + normalizedFrequency * width; }
// The gain a click at y sets when a handle jumps there.
double gainAt(double y) { return ((y - top) * -30 / height + 15 + 12) / 24; }

// Each test gets a new editor with default values and band 2 selected; if opening fails, the test
// body does not run.
struct EqGestures : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(e.open()); }
    std::vector<Edit>& edits() { return e.recorder->edits; }
    // A count of 2 sends one press marked as a double click, without a single click before it.
    void click(const CPoint& where, const Modifiers& modifiers = {}, uint32_t count = 1)
    {
        e.window->mouseDown(where, MouseButton::Left, modifiers, count);
        e.window->mouseUp(where, MouseButton::Left, modifiers);
    }
    // One move per drag, so each parameter being dragged gets one perform.
    void drag(const CPoint& from, const CPoint& to, const Modifiers& modifiers = {})
    {
        e.window->mouseDown(from, MouseButton::Left, modifiers);
        e.window->mouseMove(to, MouseButton::Left, modifiers);
        e.window->mouseUp(to, MouseButton::Left, modifiers);
    }
    EqEditor e;
};

} // namespace

TEST_F(EqGestures, NewEditorShowsBandTwo)
{
    EXPECT_EQ(e.boxText(0), "160");
    EXPECT_EQ(e.boxText(1), "0.0");
    EXPECT_EQ(e.boxText(2), "1.00");
    EXPECT_EQ(e.boxText(3), "0.0");
    EXPECT_TRUE(edits().empty());
}

TEST_F(EqGestures, ClickExactlyBetweenTwoHandlesSelectsTheLowerBand)
{
    // Bands 2 and 3 at x 284 and 504, both at 0 dB: (394, 264) is 110 points from each.
    e.setValue(frequency2, 0.25);
    // Values set through the controller bypass the component handler, so they leave no recorded
    // edits.
    e.setValue(frequency2 + 1, 0.5);
    // x 394 maps to (394 - 64) / 880 = 0.375, and y 264 to 0 dB, which is 0.5 of the range from
    // -12 to +12 dB.
    e.window->mouseDown(CPoint(394, zeroDbY));
    e.window->mouseUp(CPoint(394, zeroDbY));
    // Farther than 24 points: band 2 jumps to the click inside its drag's gesture.
    EXPECT_EQ(edits(),
              (std::vector<Edit>{begin(frequency2), begin(gain2), perform(frequency2, 0.375), perform(gain2, 0.5),
                                 end(frequency2), end(gain2)}));
}

TEST_F(EqGestures, ClickThirtyPointsAwayJumpsTwentyDoesNot)
{
    // Band 4's handle at 1 kHz, 0 dB.
    const double x = handleX(e.value(11));
    // 30 points below 0 dB are 30 / 10.4 = 2.88 dB, so the gain jumps to about 0.38.
    e.window->mouseDown(CPoint(x, zeroDbY + 30));
    // A move to the pressed point still performs both parameters again, with the same values.
    e.window->mouseMove(CPoint(x, zeroDbY + 30));
    EXPECT_EQ(edits(),
              (std::vector<Edit>{begin(11), begin(3), perform(11, (x - left) / width), perform(3, gainAt(zeroDbY + 30)),
                                 perform(11, (x - left) / width), perform(3, gainAt(zeroDbY + 30))}))
        << "the jump and the following move in one gesture";
    e.window->mouseUp(CPoint(x, zeroDbY + 30));
    EXPECT_EQ(edits().back(), end(3));

    edits().clear();
    // Brings the handle back to the 0 dB line. Left where the jump put it, it would be 50 points
    // from the next press, which would then jump too.
    e.setValue(3, 0.5);
    e.window->mouseDown(CPoint(x, zeroDbY - 20));
    EXPECT_EQ(edits(), (std::vector<Edit>{begin(11), begin(3)})) << "only selects and begins the drag";
    e.window->mouseUp(CPoint(x, zeroDbY - 20));
    EXPECT_EQ(edits(), (std::vector<Edit>{begin(11), begin(3), end(11), end(3)}));
}

TEST_F(EqGestures, HandleDragsCoverTheWholeRanges)
{
    // From 20 Hz the full plot width reaches 20 kHz.
    e.setValue(frequency2, 0);
    drag(CPoint(left, zeroDbY), CPoint(left + width, zeroDbY));
    EXPECT_EQ(edits(),
              (std::vector<Edit>{begin(frequency2), begin(gain2), perform(frequency2, 1.0), perform(gain2, 0.5),
                                 end(frequency2), end(gain2)}));
    EXPECT_EQ(e.boxText(0), "20000");

    // The full plot height upward adds 30 dB, held at +12 dB.
    edits().clear();
    e.setValue(frequency2, 0.3);
    e.setValue(gain2, 0); // -12 dB
    // -12 dB lies 27 dB below the top, at 108 + 27 * 10.4 = 388.8, so the press lands on the
    // handle.
    const double lowY = top + 27 * height / 30;
    // The drag ends at y 76.8, above the plot, and must still count in full: -12 + 30 = 18 dB,
    // limited to +12.
    drag(CPoint(handleX(0.3), lowY), CPoint(handleX(0.3), lowY - height));
    EXPECT_EQ(edits(),
              (std::vector<Edit>{begin(frequency2), begin(gain2), perform(frequency2, 0.3), perform(gain2, 1.0),
                                 end(frequency2), end(gain2)}));
    EXPECT_EQ(e.boxText(1), "12.0");

    // Half the height downward from 0 dB takes 15 dB.
    edits().clear();
    e.setValue(gain2, 0.5);
    // 15 dB shrink to 1.5 dB, so the gain goes from 0.5 to 0.4375.
    drag(CPoint(handleX(0.3), zeroDbY), CPoint(handleX(0.3), zeroDbY + height / 2), shift);
    EXPECT_NEAR(e.value(gain2), 0.5 - 0.1 * 15.0 / 24, 1e-12) << "Shift: a tenth";
}

TEST_F(EqGestures, AltDragChangesQOnly)
{
    const CPoint handle(handleX(e.value(frequency2)), zeroDbY);
    const double q = e.value(q2);
    // 90 of 180 points upward add 0.5 to Q; the 40 points sideways must change nothing.
    drag(handle, CPoint(handle.x + 40, handle.y - 90), alt);
    ASSERT_EQ(edits().size(), 3u);
    EXPECT_EQ(edits()[0], begin(q2));
    EXPECT_NEAR(edits()[1].value, q + 0.5, 1e-12);
    EXPECT_EQ(edits()[2], end(q2));

    edits().clear();
    // Back to the starting Q, so the fine drag's 0.05 is measured from the same value.
    e.setValue(q2, q);
    drag(handle, CPoint(handle.x, handle.y - 90), altShift);
    ASSERT_EQ(edits().size(), 3u);
    EXPECT_NEAR(edits()[1].value, q + 0.05, 1e-12);

    // Alt never jumps, however far the click.
    edits().clear();
    e.window->mouseDown(CPoint(handle.x, handle.y + 100), MouseButton::Left, alt);
    EXPECT_EQ(edits(), (std::vector<Edit>{begin(q2)}));
    // Cancelling stands in for the release: the open gesture must end without a perform.
    e.window->mouseCancel();
    EXPECT_EQ(edits(), (std::vector<Edit>{begin(q2), end(q2)}));
}

TEST_F(EqGestures, DoubleClicksReset)
{
    e.setValue(gain2, 0.9);
    e.setValue(output, 0.1);
    // 0.9 is 9.6 dB, which puts the handle 5.4 dB below the top, at y 164.16. The press must hit
    // it there for the gain to reset.
    const CPoint handle(handleX(e.value(frequency2)), top + (15 - (24 * 0.9 - 12)) * height / 30);
    click(handle, {}, 2);
    EXPECT_EQ(edits(), complete(gain2, 0.5));

    edits().clear();
    click(CPoint(880, 536), {}, 2);
    EXPECT_EQ(edits(), complete(output, 2.0 / 3));

    // The other knobs start a drag on a double click; nothing is reset.
    edits().clear();
    click(CPoint(260, 536), {}, 2);
    // A press and release without a move gives an empty gesture, with no perform.
    EXPECT_EQ(edits(), (std::vector<Edit>{begin(frequency2), end(frequency2)}));
}

TEST_F(EqGestures, KnobRowDragsOneParameterEach)
{
    struct Case {
        double x;
        int id;
    };
    for (const Case c : {Case{260, frequency2}, Case{450, gain2}, Case{640, q2}, Case{880, output}}) {
        edits().clear();
        const double before = e.value(c.id);
        // The 30 points sideways do not count; the 18 points upward alone set the change.
        drag(CPoint(c.x, 536), CPoint(c.x + 30, 536 - 18));
        ASSERT_EQ(edits().size(), 3u) << c.id;
        EXPECT_EQ(edits()[0], begin(c.id));
        // The limit of 1.0 covers a knob that starts less than a tenth below its maximum.
        EXPECT_NEAR(edits()[1].value, std::min(before + 0.1, 1.0), 1e-12) << "18 of 180 points: a tenth";
        EXPECT_EQ(edits()[2], end(c.id));
    }
    // Outside the hit ranges the row is the container's.
    edits().clear();
    // x 350 falls between the knobs at 260 and 450, and y 572 is 36 points below the knobs' centre
    // line.
    click(CPoint(350, 536));
    click(CPoint(450, 572));
    EXPECT_TRUE(edits().empty());
}

TEST_F(EqGestures, WheelStepsQOverThePlotAndTrimOverItsKnob)
{
    const double q = e.value(q2);
    // The wheel acts on the selected band's Q, wherever over the plot the pointer is.
    e.window->mouseWheel(CPoint(800, 150), 1);
    EXPECT_EQ(edits().size(), 3u);
    EXPECT_NEAR(e.value(q2), q + 0.04, 1e-12);
    e.window->mouseWheel(CPoint(800, 150), 1, shift);
    // Shift adds 0.005, an eighth of the plain Q step; for the trim below it is a tenth, 0.001
    // instead of 0.01.
    EXPECT_NEAR(e.value(q2), q + 0.045, 1e-12);

    edits().clear();
    const double trim = e.value(output);
    e.window->mouseWheel(CPoint(880, 536), 1);
    EXPECT_NEAR(e.value(output), trim + 0.01, 1e-12);
    e.window->mouseWheel(CPoint(880, 536), -1, shift);
    EXPECT_NEAR(e.value(output), trim + 0.009, 1e-12);
    // Two wheel steps, each a complete begin, perform and end.
    EXPECT_EQ(edits().size(), 6u);
}

TEST_F(EqGestures, ButtonsMakeCompleteEditsAndTheAnalyserSwitchNone)
{
    click(CPoint(900, 40));
    EXPECT_EQ(edits(), complete(bypass, 1.0));
    edits().clear();
    // The bypass toggle inside an open handle drag leaves the drag's gesture open.
    e.window->mouseDown(CPoint(handleX(e.value(frequency2)), zeroDbY));
    // Bypass was switched on above, so this click performs 0.0.
    click(CPoint(900, 40));
    // The release point lies far from the handle but performs nothing; the release just ends both
    // parameters, frequency first.
    e.window->mouseUp(CPoint(100, 100));
    EXPECT_EQ(edits(),
              (std::vector<Edit>{begin(frequency2), begin(gain2), begin(bypass), perform(bypass, 0.0), end(bypass),
                                 end(frequency2), end(gain2)}));
    edits().clear();
    // The analyser switch is no parameter, so the host must hear nothing of it.
    click(CPoint(800, 40));
    EXPECT_TRUE(edits().empty());
}

TEST_F(EqGestures, ShapeButtonsOfBandsOneAndSix)
{
    // Select band 6 on its handle, then its shape buttons.
    click(CPoint(handleX(e.value(13)), zeroDbY));
    // The selecting click leaves an empty gesture on the handle's parameters, which is dropped
    // before the button is tested.
    edits().clear();
    click(CPoint(100, 557));
    EXPECT_EQ(edits(), complete(25, 0.0));
    edits().clear();
    click(CPoint(100, 620)); // band 6 has no high-pass button: a plain panel click
    click(CPoint(100, 567)); // between two buttons
    EXPECT_TRUE(edits().empty());

    // Id 8 is band 1's frequency, so this click selects band 1 and with it the high-pass button.
    click(CPoint(handleX(e.value(8)), zeroDbY));
    edits().clear();
    click(CPoint(100, 617));
    EXPECT_EQ(edits(), complete(highPass, 1.0));
    edits().clear();
    click(CPoint(179, 597));
    // Choosing a shape while the high-pass is on takes two complete edits: the high-pass goes off
    // first, then the shape is set.
    std::vector<Edit> expected = complete(highPass, 0.0);
    for (const Edit& edit : complete(20, 1.0))
        expected.push_back(edit);
    EXPECT_EQ(edits(), expected);
}

TEST_F(EqGestures, BandOneInHighPassHasNoGainOrQ)
{
    e.setValue(highPass, 1);
    const double x = handleX(e.value(8));
    // In high-pass the handle sits on the curve at the cutoff, where a Butterworth response is 10
    // * log10(2) = 3.01 dB down: y is about 295.3.
    const double cutoffY = top + (15 + 3.01029995664) * height / 30;
    click(CPoint(x, cutoffY));
    EXPECT_EQ(edits(), (std::vector<Edit>{begin(8), end(8)})) << "its drag holds the frequency alone";
    EXPECT_EQ(e.boxText(1), "12 dB/oct");
    EXPECT_EQ(e.boxText(2), "Butterworth");

    edits().clear();
    // None of the next six actions may send an edit: the gain and Q knobs, the wheel over the
    // plot, a double click on the handle and typing into both boxes.
    click(CPoint(450, 536));
    click(CPoint(640, 536));
    e.window->mouseWheel(CPoint(500, 200), 1);
    click(CPoint(x, cutoffY), {}, 2);
    e.type(1, "6");
    e.type(2, "2");
    EXPECT_TRUE(edits().empty());
    EXPECT_EQ(e.boxText(1), "12 dB/oct");
    EXPECT_EQ(e.boxText(2), "Butterworth");

    drag(CPoint(x, cutoffY), CPoint(x + 88, cutoffY - 100));
    // This checks order and agreement with the controller; the next line checks the amount on its
    // own.
    EXPECT_EQ(edits(), (std::vector<Edit>{begin(8), perform(8, e.value(8)), end(8)}));
    // The start value is log10(63 / 20) / 3, or 63 Hz on the scale from 20 Hz to 20 kHz; 88 of 880
    // points add 0.1.
    EXPECT_NEAR(e.value(8), 0.16610351792986686 + 0.1, 1e-12);
    // Band 1's gain stays at 0 dB although the drag went up 100 points.
    EXPECT_EQ(e.value(0), 0.5);
}

TEST_F(EqGestures, TypedEntryInTheFourBoxes)
{
    // A unit suffix is refused: no edit is made and the box shows its old text again. Spaces
    // around a number, as in the next entry, are accepted.
    e.type(0, "1k");
    EXPECT_TRUE(edits().empty());
    EXPECT_EQ(e.boxText(0), "160");
    e.type(0, " 250 ");
    EXPECT_EQ(edits(), complete(frequency2, vl::logToNormalized(250, false)));
    EXPECT_EQ(e.boxText(0), "250");

    struct Case {
        int box;
        const char* text;
        int id;
        double value;
        const char* shown;
    };
    // Numbers out of range are limited, not refused: -30 becomes -24.0 dB, 5 Hz becomes 20 and 1e3
    // becomes a Q of 16.00. The gain 3.5 dB is (3.5 + 12) / 24 of its range.
    for (const Case c : {Case{2, "5", q2, vl::logToNormalized(5, true), "5.00"}, Case{3, "-30", output, 0.0, "-24.0"},
                         Case{1, "3.5", gain2, 15.5 / 24, "3.5"}, Case{0, "5", frequency2, 0.0, "20"},
                         Case{2, "1e3", q2, 1.0, "16.00"}}) {
        edits().clear();
        e.type(c.box, c.text);
        EXPECT_EQ(edits(), complete(c.id, c.value)) << c.text;
        EXPECT_EQ(e.boxText(c.box), c.shown);
    }
    edits().clear();
    // Empty text, non-finite numbers and trailing text are refused, so the box keeps the 3.5 typed
    // in the loop above.
    for (const char* bad : {"", "   ", "inf", "nan", "3 dB"})
        e.type(1, bad);
    EXPECT_TRUE(edits().empty());
    EXPECT_EQ(e.boxText(1), "3.5");
}

TEST_F(EqGestures, ClosingDuringAHandleDragEndsBothEdits)
{
    e.window->mouseDown(CPoint(handleX(e.value(frequency2)), zeroDbY));
    e.window->mouseMove(CPoint(handleX(e.value(frequency2)) + 10, zeroDbY - 10));
    // Closes with the button still down, so closing itself has to end the gesture.
    e.close();
    ASSERT_GE(edits().size(), 4u);
    EXPECT_EQ(edits()[edits().size() - 2], end(frequency2));
    EXPECT_EQ(edits().back(), end(gain2));
    // Counting the ends shows that neither parameter was ended twice.
    int ends = 0;
    for (const Edit& edit : edits())
        ends += edit.kind == Edit::End;
    EXPECT_EQ(ends, 2);
}

TEST_F(EqGestures, AMoveWithoutTheButtonEndsTheWholeGesture)
{
    // A handle drag (frequency and gain) and a knob drag (trim).
    const std::vector<std::pair<CPoint, std::vector<Steinberg::Vst::ParamID>>> drags{
        {CPoint(handleX(e.value(frequency2)), zeroDbY), {frequency2, gain2}}, {CPoint(880, 536), {output}}};
    for (const auto& [press, ids] : drags) {
        edits().clear();
        e.window->mouseDown(press);
        e.window->mouseMove(CPoint(press.x + 10, press.y - 10));
        std::vector<double> dragged;
        for (const auto id : ids)
            dragged.push_back(e.value(static_cast<int>(id)));
        // A copy, since edits() returns the live list that later events extend.
        const std::vector<Edit> drag = edits();
        // The release went where the window did not see it.
        e.window->mouseMove(CPoint(press.x + 40, press.y - 60), MouseEventButtonState());
        e.window->mouseMove(CPoint(press.x + 80, press.y - 90), MouseEventButtonState());
        // A move with the button held again must not resume the finished drag, and the release
        // after it must not end anything a second time.
        e.window->mouseMove(CPoint(press.x - 20, press.y + 20));
        e.window->mouseUp(CPoint(press.x - 20, press.y + 20));
        // Beyond the drag's own edits there is one end per parameter, in the order the gesture
        // began them.
        std::vector<Edit> expected = drag;
        for (const auto id : ids)
            expected.push_back(end(id));
        EXPECT_EQ(edits(), expected);
        for (size_t i = 0; i < ids.size(); ++i)
            EXPECT_EQ(e.value(static_cast<int>(ids[i])), dragged[i]);
    }
}
