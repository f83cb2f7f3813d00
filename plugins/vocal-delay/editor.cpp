// The vocal delay's editor: tap tempo, the note button, the illustrated repeat
// envelope with its E handle (the repeat time), feedback on the wheel, and the
// level meters.
#include "plugin.h"
#include "tap_clock.h"

#include "shell/editor/editor.h"
#include "shell/editor/graph.h"
#include "shell/editor/look.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>

namespace vldl {

double steadyClockSeconds()
{
    const auto sinceEpoch = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch).count()) / 1e9;
}

namespace {

using namespace VSTGUI;
namespace palette = vl::shell::palette;

constexpr vl::shell::EditorLook delayLook{
    "VL VOCAL DELAY",
    CRect(24, 18, 510, 47),
    "TAP TEMPO / FILTERED REPEATS / ZERO DRY-PATH DELAY",
    CRect(25, 48, 640, 70),
    "Tap tempo or drag E: repeat time  /  Note button: subdivision  /  Wheel: feedback  /  Shift: fine",
    CRect(24, 459, 976, 480),
    {"Tempo / BPM", "Feedback / %", "Mix / %", "Tone / Hz", "Low-cut / Hz", "Width / %"},
    {palette::blue, palette::purple, palette::blue, palette::blue, palette::blue, palette::blue},
};

constexpr CRect plotArea(72, 110, 800, 420);
constexpr CRect tapButton(678, 24, 858, 62);
constexpr CRect noteButton(520, 24, 662, 62);
constexpr double plotSeconds = 6;
constexpr double plotRangeDb = 60;
constexpr int maxBars = 96;
constexpr double quietestRepeat = 0.001; // -60 dB: later repeats are not drawn
constexpr double handleInset = 13; // E stays this far inside the plot vertically
constexpr double shortestDragRepeat = 0.01;
// Taps further apart than the slowest tempo or closer than the fastest start over.
constexpr double shortestTap = 0.25;
constexpr double longestTap = 1.5;
constexpr int tapRing = 4;

class Graph : public vl::shell::GraphFrame<Plugin>
{
public:
    explicit Graph(Controller& editController) : GraphFrame(editController, plotArea, delayLook) { }

    void drawRect(CDrawContext* context, const CRect& updateRect) override
    {
        // The help line and the knobs lie under nothing that moves: their order among
        // the rest changes no pixel.
        drawView(
            context, updateRect,
            [&](CDrawContext* layer) {
                drawPanelAndTitles(layer);
                drawHelpLine(layer);
            },
            [&](CDrawContext* layer) {
                drawBypassButton(layer);
                vl::shell::drawButton(layer, tapButton, palette::grid, "TAP TEMPO", palette::text);
                vl::shell::drawButton(layer, noteButton, palette::grid, noteButtonLabels[note()], palette::text);
                drawPlot(layer);
                drawRepeats(layer);
                drawHandleE(layer);
                drawKnobs(layer);
            },
            [&] {
                drawMeterColumn(context);
                drawLevelReadout(context);
            });
    }

    void onMouseDownEvent(MouseDownEvent& event) override
    {
        pressAreas(event, [this](const CPoint& where, std::uint32_t clickCount) {
            if (tapButton.pointInside(where)) {
                tap();
                refresh();
                invalid();
                return true;
            }
            if (noteButton.pointInside(where)) {
                edit(noteId, static_cast<double>((note() + 1) % noteCount) / (noteCount - 1));
                refresh();
                invalid();
                return true;
            }
            if (!plotRect.pointInside(where))
                return false;
            pressPlot(tempoId, where, clickCount);
            return true;
        });
    }

    void onMouseMoveEvent(MouseMoveEvent& event) override
    {
        // E follows the mouse at the plot's time scale; the note value stays, so the
        // new repeat time becomes a new tempo.
        moveDrag(event, [this](const CPoint& where, double fine) {
            const double seconds = repeatTime() + fine * (where.x - lastPoint.x) * plotSeconds / plotRect.getWidth();
            const double bpm = noteBeats[note()] * 60 / std::max(seconds, shortestDragRepeat);
            return Mapping::toNormalized(tempoId, bpm);
        });
    }

    void onMouseWheelEvent(MouseWheelEvent& event) override { wheelOverPlot(event, feedbackId); }

private:
    int note() const { return noteIndex(parameter(noteId)); }
    double repeatTime() const { return repeatSeconds(parameter(tempoId), parameter(noteId)); }

    // The tempo from the mean of the last four accepted intervals; the first tap
    // only arms, and an interval outside the tempo range starts the history over.
    void tap()
    {
        const double now = tapClock();
        if (!tapArmed) {
            tapArmed = true;
            lastTapTime = now;
            return;
        }
        const double interval = now - lastTapTime;
        lastTapTime = now;
        if (interval < shortestTap || interval > longestTap) {
            tapCount = 0;
            tapIndex = 0;
            return;
        }
        tapIntervals[tapIndex] = interval;
        tapIndex = (tapIndex + 1) % tapRing;
        tapCount = std::min(tapCount + 1, tapRing);
        double sum = 0;
        for (int i = 0; i < tapCount; ++i)
            sum += tapIntervals[i];
        edit(tempoId, Mapping::toNormalized(tempoId, 60 * tapCount / sum));
    }

    double timeX(double seconds) const { return plotRect.left + seconds * plotRect.getWidth() / plotSeconds; }
    double levelY(double db) const { return plotRect.top - db * plotRect.getHeight() / plotRangeDb; }
    // The equal-power wet gain of the mix.
    double wetGain() const
    {
        const double mix = parameter(mixId);
        return mix < 0 ? 0 : std::sin(std::min(mix, 1.0) * std::numbers::pi / 2);
    }

    void drawPlot(CDrawContext* context) const
    {
        context->setFillColor(palette::plotBack);
        context->drawRect(plotRect, kDrawFilled);

        char label[16];
        context->setFrameColor(palette::grid);
        context->setLineWidth(1);
        for (double db = 0; db >= -plotRangeDb; db -= 20)
            drawLevelGridLine(context, levelY(db), db);
        for (double s = 0; s <= plotSeconds; ++s) {
            const double x = timeX(s);
            context->drawLine(CPoint(x, plotRect.top), CPoint(x, plotRect.bottom));
            std::snprintf(label, sizeof label, "%.0f", s);
            vl::shell::drawText(context, label, CRect(x - 20, 425, x + 20, 445), kNormalFontSmall, palette::muted);
        }
        vl::shell::drawText(context, "REPEAT ENVELOPE / illustration", CRect(72, 83, 550, 104), kNormalFontSmall,
                            palette::muted, kLeftText);
        vl::shell::drawText(context, "TIME / seconds", CRect(590, 83, 800, 104), kNormalFontSmall, palette::muted,
                            kRightText);
    }

    // One bar per repeat, each quieter by the feedback gain, down to -60 dB.
    void drawRepeats(CDrawContext* context) const
    {
        const double seconds = repeatTime();
        if (seconds > plotSeconds)
            return;
        const double g = bypassed() ? 0 : wetGain();
        const double f = 0.85 * std::clamp(parameter(feedbackId), 0.0, 1.0);
        context->setFrameColor(palette::blue);
        context->setLineWidth(3);
        for (int j = 1; j <= maxBars; ++j) {
            const double level = g * std::pow(f, j - 1);
            if (level < quietestRepeat)
                break;
            const double db = std::max(20 * std::log10(level), -plotRangeDb);
            const double x = timeX(j * seconds);
            context->drawLine(CPoint(x, plotRect.bottom), CPoint(x, levelY(db)));
            if ((j + 1) * seconds > plotSeconds)
                break;
        }
    }

    // E marks the first repeat at the mix's level; Bypass does not move it.
    void drawHandleE(CDrawContext* context) const
    {
        const double db = 20 * std::log10(std::max(wetGain(), quietestRepeat));
        const double y = std::clamp(levelY(db), plotRect.top + handleInset, plotRect.bottom - handleInset);
        vl::shell::drawHandle(context, CPoint(timeX(repeatTime()), y), palette::purple, "E");
    }

    void describePicture(vl::shell::PictureState& state) const override
    {
        GraphFrame::describePicture(state);
        state.whole(tapArmed);
        state.whole(tapCount);
        state.whole(tapIndex);
        state.whole(lastTapTime);
        for (double interval : tapIntervals)
            state.whole(interval);
    }

    std::array<double, tapRing> tapIntervals{};
    double lastTapTime = 0;
    int tapCount = 0;
    int tapIndex = 0;
    bool tapArmed = false;
};

} // namespace

Steinberg::IPlugView* Plugin::createEditor(Controller& controller)
{
    return vl::shell::makeEditor<Plugin, Graph>(controller);
}

} // namespace vldl
