// The vocal delay's editor: tap tempo at exact times through the tap clock, the
// note button, the E drag, the wheel and the double clicks through the edits the
// host receives, and the repeat envelope rendered offscreen and checked at pixels.
#include "editor_checks.h"
#include "plugin.h"
#include "tap_clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace editor_test;
using namespace editor_test::colours;
using namespace VSTGUI;

namespace {

using DelayEditor = PluginEditor<vldl::Plugin>;

constexpr CColor knobPanelFill(18, 24, 31);

constexpr int tempo = vldl::tempoId;
constexpr int feedback = vldl::feedbackId;
constexpr int mix = vldl::mixId;
constexpr int bypass = vldl::bypassId;
constexpr int note = vldl::noteId;

const Modifiers shift = modifiers({ModifierKey::Shift});
const CPoint tapButton(768, 43);
const CPoint noteButton(591, 43);

// The time the tap button reads.
double now = 0;
double testClock() { return now; }

// The plot: (72, 110, 800, 420); 0 to 6 s across, 0 to -60 dB down.
double timeX(double seconds) { return 72 + seconds * 728 / 6; }
double levelY(double db) { return 110 - db * 310 / 60; }

struct Delay : ::testing::Test {
    void SetUp() override
    {
        vldl::tapClock = testClock;
        ASSERT_TRUE(e.open());
    }
    void TearDown() override { vldl::tapClock = vldl::steadyClockSeconds; }
    std::vector<Edit>& edits() { return e.recorder->edits; }

    // Taps at these times; the Tempo values the host received, one complete edit each.
    std::vector<double> tapAt(std::initializer_list<double> times)
    {
        std::vector<double> tempos;
        for (double t : times) {
            edits().clear();
            now = t;
            EXPECT_TRUE(e.window->mouseDown(tapButton));
            e.window->mouseUp(tapButton);
            if (edits().empty())
                continue;
            EXPECT_EQ(edits().size(), 3u) << "one complete edit per tap";
            if (edits().size() == 3) {
                EXPECT_EQ(edits(), complete(tempo, edits()[1].value));
                tempos.push_back(edits()[1].value);
            }
        }
        return tempos;
    }

    // The note button's picture, to tell the labels apart.
    std::vector<CColor> noteButtonPixels()
    {
        e.tick();
        e.render();
        std::vector<CColor> pixels;
        for (int y = 24; y < 62; ++y)
            for (int x = 520; x < 662; ++x)
                pixels.push_back(e.pixel(x, y));
        return pixels;
    }

    // The x of every blue run along a row of the plot.
    std::vector<double> barsAlong(double y)
    {
        std::vector<double> centres;
        int start = -1;
        for (int x = 72; x <= 805; ++x) {
            const bool isBlue = e.pixel(x, y) == blue;
            if (isBlue && start < 0)
                start = x;
            if (!isBlue && start >= 0) {
                centres.push_back((start + x) / 2.0);
                start = -1;
            }
        }
        return centres;
    }

    DelayEditor e;
};

} // namespace

TEST_F(Delay, TheFirstTapArmsAndTheSecondHalfASecondLaterSets120Bpm)
{
    EXPECT_TRUE(tapAt({100.0}).empty());
    EXPECT_EQ(e.value(tempo), 0.3);
    EXPECT_EQ(tapAt({100.5}), std::vector<double>{0.4});
    EXPECT_EQ(e.value(tempo), 0.4);
}

TEST_F(Delay, TapsTooCloseTogetherClearTheHistory)
{
    // A history of two 1 s intervals (60 BPM).
    EXPECT_EQ(tapAt({0.0, 1.0, 2.0}).size(), 2u);
    // Taps 0.2 s apart change nothing and empty the history.
    EXPECT_TRUE(tapAt({2.2, 2.4, 2.6}).empty());
    EXPECT_EQ(e.value(tempo), 0.1);
    // The last of them is the reference: one interval of 0.5 s alone gives 120 BPM.
    const std::vector<double> next = tapAt({3.1});
    ASSERT_EQ(next.size(), 1u);
    EXPECT_NEAR(next[0], 0.4, 1e-12);
}

TEST_F(Delay, TheTempoIsTheMeanOfTheLastFourIntervals)
{
    // 0.5 s four times: 120 BPM each; then 1.0 s: the mean of 1.0, 0.5, 0.5, 0.5 is 0.625 s, 96 BPM.
    const std::vector<double> tempos = tapAt({0.0, 0.5, 1.0, 1.5, 2.0, 3.0});
    ASSERT_EQ(tempos.size(), 5u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(tempos[i], 0.4);
    EXPECT_NEAR(tempos[4], (96.0 - 40) / 200, 1e-12);
    // A rejected interval empties the ring: the next accepted one stands alone.
    EXPECT_TRUE(tapAt({6.0}).empty());
    EXPECT_EQ(tapAt({6.5}), std::vector<double>{0.4});
}

TEST_F(Delay, TheAcceptedWindowIsExactlyTheTempoRange)
{
    // 1.5 s is 40 BPM, 0.25 s is 240 BPM; a hair beyond either is rejected.
    EXPECT_EQ(tapAt({20.0, 21.5}), std::vector<double>{0.0});
    EXPECT_TRUE(tapAt({23.01}).empty());
    EXPECT_TRUE(tapAt({32.0}).empty());
    EXPECT_EQ(tapAt({32.25}), std::vector<double>{1.0});
    EXPECT_TRUE(tapAt({32.49}).empty());
    EXPECT_EQ(e.value(tempo), 1.0);
}

TEST_F(Delay, ANewEditorStartsUnarmed)
{
    tapAt({1.0});
    ASSERT_TRUE(e.open());
    EXPECT_TRUE(tapAt({1.5}).empty()) << "the new view's first tap only arms";
    EXPECT_EQ(tapAt({2.0}), std::vector<double>{0.4});
}

TEST_F(Delay, TheNoteButtonCyclesTheSixNoteValues)
{
    std::vector<std::vector<CColor>> labels;
    e.setValue(note, 0.0);
    for (int step = 1; step <= 6; ++step) {
        labels.push_back(noteButtonPixels());
        edits().clear();
        EXPECT_TRUE(e.window->mouseDown(noteButton));
        e.window->mouseUp(noteButton);
        EXPECT_EQ(edits(), complete(note, (step % 6) / 5.0)) << "step " << step;
    }
    EXPECT_EQ(e.value(note), 0.0) << "1/16 steps back to 1/4";
    // Six different labels on the button.
    for (size_t a = 0; a < labels.size(); ++a)
        for (size_t b = a + 1; b < labels.size(); ++b)
            EXPECT_NE(labels[a], labels[b]) << "labels " << a << " and " << b;

    // 0.3 set by automation is index 2 ("DOT 1/8") and steps to index 3 ("1/2").
    e.setValue(note, 0.3);
    EXPECT_EQ(noteButtonPixels(), labels[2]);
    edits().clear();
    e.window->mouseDown(noteButton);
    EXPECT_EQ(edits(), complete(note, 0.6));
    EXPECT_EQ(noteButtonPixels(), labels[3]);
}

TEST_F(Delay, ButtonEdges)
{
    // Tap (678, 24, 858, 62), note (520, 24, 662, 62): right and bottom edges outside.
    for (CPoint where : {CPoint(678, 24), CPoint(857.9, 61.9), CPoint(520, 24), CPoint(661.9, 61.9)}) {
        edits().clear();
        now += 0.5;
        e.window->mouseDown(where);
        e.window->mouseUp(where);
        const bool noteArea = where.x < 670;
        if (noteArea)
            EXPECT_EQ(edits().size(), 3u) << where.x;
        else
            EXPECT_EQ(edits().size(), where.x == 678 ? 0u : 3u) << "the first tap only arms";
    }
    for (CPoint where : {CPoint(858, 40), CPoint(700, 62), CPoint(662, 40), CPoint(519.9, 40), CPoint(600, 23.9)}) {
        edits().clear();
        now += 0.5;
        e.window->mouseDown(where);
        EXPECT_TRUE(edits().empty()) << where.x << ", " << where.y;
    }
}

TEST_F(Delay, DraggingEChangesTheTempoAtThePlotsTimeScale)
{
    // Dotted 1/8 at 100 BPM: 0.45 s. A press anywhere in the plot grabs E.
    e.window->mouseDown(CPoint(600, 300));
    EXPECT_EQ(edits(), std::vector<Edit>{begin(tempo)});
    // 121.33 points per second: +0.1 s makes 0.55 s, 0.75 x 60 / 0.55 BPM.
    e.window->mouseMove(CPoint(600 + 728.0 / 60, 100));
    EXPECT_NEAR(e.value(tempo), (45 / 0.55 - 40) / 200, 1e-12);
    // With Shift a tenth: +0.01 s.
    e.window->mouseMove(CPoint(600 + 2 * 728.0 / 60, 100), MouseButton::Left, shift);
    EXPECT_NEAR(e.value(tempo), (45 / 0.56 - 40) / 200, 1e-12);
    // Far left: the repeat time is held at 0.01 s, the tempo at 240 BPM.
    e.window->mouseMove(CPoint(-3000, 300));
    EXPECT_EQ(e.value(tempo), 1.0);
    // Far right: 40 BPM.
    e.window->mouseMove(CPoint(3000, 300));
    EXPECT_EQ(e.value(tempo), 0.0);
    e.window->mouseUp(CPoint(3000, 300));
    ASSERT_EQ(edits().size(), 6u);
    EXPECT_EQ(edits().back(), end(tempo));
}

TEST_F(Delay, DoubleClicksResetTempoInThePlotAndFeedbackOnItsKnob)
{
    e.setValue(tempo, 0.9);
    e.window->mouseDown(CPoint(72, 110), MouseButton::Left, {}, 2);
    e.window->mouseMove(CPoint(300, 110));
    e.window->mouseUp(CPoint(300, 110));
    EXPECT_EQ(edits(), complete(tempo, 0.3));
    e.setValue(feedback, 0.9);
    edits().clear();
    e.window->mouseDown(CPoint(265, 536), MouseButton::Left, {}, 2);
    EXPECT_EQ(edits(), complete(feedback, vldl::defaultValues[feedback]));
    EXPECT_NEAR(e.value(feedback) * 85, 30, 1e-12);
    // The plot's right and bottom edges are outside it.
    edits().clear();
    e.window->mouseDown(CPoint(800, 200), MouseButton::Left, {}, 2);
    e.window->mouseDown(CPoint(300, 420), MouseButton::Left, {}, 2);
    EXPECT_TRUE(edits().empty());
}

TEST_F(Delay, TheWheelOverThePlotStepsFeedbackUpTo85Percent)
{
    e.window->mouseWheel(CPoint(300, 200), 1);
    ASSERT_EQ(edits().size(), 3u);
    EXPECT_NEAR(edits()[1].value, 31.0 / 85, 1e-12);
    edits().clear();
    e.window->mouseWheel(CPoint(300, 200), 1, shift);
    ASSERT_EQ(edits().size(), 3u);
    EXPECT_NEAR(edits()[1].value, 31.1 / 85, 1e-12);
    edits().clear();
    e.window->mouseWheel(CPoint(300, 200), 100);
    EXPECT_EQ(edits(), complete(feedback, 1.0));
    e.window->mouseWheel(CPoint(300, 200), 1);
    EXPECT_EQ(e.value(feedback), 1.0) << "never above 85 %";
    edits().clear();
    e.window->mouseWheel(CPoint(300, 430), 1);
    EXPECT_TRUE(edits().empty());
}

TEST_F(Delay, BypassDuringAnEDragLeavesTheDragRunning)
{
    e.window->mouseDown(CPoint(300, 300));
    e.window->mouseDown(CPoint(900, 40));
    e.window->mouseMove(CPoint(300 + 728.0 / 60, 300));
    e.window->mouseUp(CPoint(300 + 728.0 / 60, 300));
    std::vector<Edit> expected{begin(tempo)};
    for (const Edit& edit : complete(bypass, 1.0))
        expected.push_back(edit);
    expected.push_back(perform(tempo, e.value(tempo)));
    expected.push_back(end(tempo));
    EXPECT_EQ(edits(), expected);
}

TEST_F(Delay, DefaultRendering)
{
    e.tick();
    e.render("delay-editor-default.png");
    ASSERT_EQ(e.window->getWidth(), 1000);
    ASSERT_EQ(e.window->getHeight(), 650);

    // 0.45 s between repeats; the first at the mix's level, each next 0.3 x lower.
    const double g = std::sin(0.15 * std::numbers::pi / 2);
    const double f = 0.85 * 30 / 85;
    const std::vector<double> bars = barsAlong(418);
    ASSERT_EQ(bars.size(), 5u) << "the sixth repeat lies below -60 dB";
    for (int j = 1; j <= 5; ++j) {
        const double x = timeX(j * 0.45);
        EXPECT_NEAR(bars[j - 1], x, 1.0) << "bar " << j;
        if (j == 1)
            continue; // E covers the first bar's top
        const double top = levelY(20 * std::log10(g * std::pow(f, j - 1)));
        EXPECT_EQ(e.pixel(x, top + 1.5), blue) << "bar " << j;
        EXPECT_EQ(e.pixel(x, top - 1.5), plotBack) << "above bar " << j;
    }
    const double eY = levelY(20 * std::log10(g));
    expectPixels(e,
                 {
                     {3, 3, panel, "panel"},
                     {879, 27, green, "bypass button, on"},
                     {681, 27, grid, "tap button"},
                     {855, 59, grid, "tap button"},
                     {523, 27, grid, "note button"},
                     {659, 59, grid, "note button"},
                     {500, 300, plotBack, "plot"},
                     {500, levelY(-20), grid, "-20 dB grid line"},
                     {timeX(4), 300, grid, "4 s grid line"},
                     {timeX(0.45) - 8, eY, purple, "E on the first bar"},
                     {timeX(0.45) + 8, eY, purple, "E on the first bar"},
                     {862, 300, plotBack, "empty input trough"},
                     {30, 496, knobPanelFill, "knob panel"},
                 });
    expectKnobArcs(e, {0.3, 0.35294117647058826, 0.15, 0.7210570543488701, 0.3119796104396124, 1.0},
                   {blue, purple, blue, blue, blue, blue});
}

TEST_F(Delay, OtherValuesBypassFeedbackZeroMixZero)
{
    // Bypass: no bars, E stays at the mix's level.
    e.setValue(bypass, 1.0);
    e.publish(-20, -12);
    e.tick();
    e.render("delay-editor-bypassed.png");
    EXPECT_TRUE(barsAlong(418).empty());
    const double eY = levelY(20 * std::log10(std::sin(0.15 * std::numbers::pi / 2)));
    EXPECT_EQ(e.pixel(timeX(0.45) - 8, eY), purple);
    EXPECT_EQ(e.pixel(879, 27), grid);
    EXPECT_EQ(e.pixel(862, 420 - 285 * 60.0 / 80 + 2), inputBar);

    // Feedback 0 at 60 BPM, 1/4: one bar of 1 s at the mix's level.
    e.setValue(bypass, 0.0);
    e.setValue(feedback, 0.0);
    e.setValue(tempo, 0.1);
    e.setValue(note, 0.0);
    e.setValue(mix, 1.0);
    e.tick();
    e.render("delay-editor-feedback-0.png");
    const std::vector<double> one = barsAlong(418);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_NEAR(one[0], timeX(1), 1.0);
    // Mix 1: 0 dB, E at the top clamp (13 points inside), the bar up to the top edge.
    EXPECT_EQ(e.pixel(timeX(1) - 8, 123), purple);
    EXPECT_EQ(e.pixel(timeX(1), 140), blue);

    // Mix 0: no bar, E at the bottom clamp.
    e.setValue(mix, 0.0);
    e.tick();
    e.render("delay-editor-mix-0.png");
    EXPECT_TRUE(barsAlong(418).empty());
    EXPECT_TRUE(barsAlong(300).empty());
    EXPECT_EQ(e.pixel(timeX(1) - 8, 407), purple);
    EXPECT_EQ(e.pixel(timeX(1) - 8, 123), plotBack);
}

TEST_F(Delay, TheShortestRepeatDrawsAtMost96Bars)
{
    // 240 BPM and 1/16: 62.5 ms. Full mix and feedback: 0.85 per repeat down to -60 dB.
    e.setValue(tempo, 1.0);
    e.setValue(note, 1.0);
    e.setValue(mix, 1.0);
    e.setValue(feedback, 1.0);
    e.tick();
    e.render("delay-editor-shortest.png");
    const std::vector<double> bars = barsAlong(418);
    // 0.85^42 is still above 0.001, 0.85^43 below: 43 bars.
    ASSERT_EQ(bars.size(), 43u);
    EXPECT_LE(bars.size(), 96u);
    for (size_t j = 0; j < bars.size(); ++j)
        EXPECT_NEAR(bars[j], timeX((j + 1) * 0.0625), 1.0) << "bar " << j + 1;
}

TEST_F(Delay, TheLongestRepeatReachesTheRightEdge)
{
    // 40 BPM and 1/2: 3 s, so the second repeat falls on the plot's right edge.
    e.setValue(tempo, 0.0);
    e.setValue(note, 0.6);
    e.setValue(mix, 1.0);
    e.setValue(feedback, 1.0);
    e.tick();
    e.render("delay-editor-longest.png");
    const std::vector<double> bars = barsAlong(418);
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_NEAR(bars[0], timeX(3), 1.0);
    EXPECT_NEAR(bars[1], 800, 1.5);
}

TEST(DelayBundleEditor, OpensFromTheBundlesDescriptionAt1000By650OnlyForTheNameEditor)
{
    expectBundleEditorOpens("VL Vocal Delay");
}

TEST_F(Delay, EveryTickDrawsWhatAFullRedrawDraws) { expectTicksDrawAsFromScratch(e.tickSequence(bypass)); }

TEST_F(Delay, AMoveWithoutTheButtonEndsTheDrag)
{
    {
        SCOPED_TRACE("knob");
        expectMoveWithoutButtonEndsDrag(e, CPoint(110 + 155 * feedback, 536), CPoint(110 + 155 * feedback, 520),
                                        feedback);
    }
    SCOPED_TRACE("handle E");
    expectMoveWithoutButtonEndsDrag(e, CPoint(600, 300), CPoint(600 + 728.0 / 60, 300), tempo);
}
