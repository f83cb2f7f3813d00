// The compressor's editor: the static transfer curve on a -60..0 dB plot with its
// knee band, the T (threshold) and R (ratio) handles, knee on Alt-drag and the
// wheel, the live point and the gain-reduction meter.
#include "plugin.h"

#include "shell/editor/dynamics_graph.h"
#include "shell/editor/editor.h"
#include "shell/editor/look.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vlc {

namespace {

using namespace VSTGUI;
namespace palette = vl::shell::palette;

constexpr vl::shell::EditorLook compressorLook{
    "VL COMPRESSOR",
    CRect(24, 18, 550, 47),
    "STEREO LINKED / PEAK / 0 SAMPLE LATENCY",
    CRect(25, 48, 600, 70),
    "Drag T: threshold  /  Drag R: ratio  /  Wheel or Alt-drag: knee  /  Shift: fine  /  Double-click: reset",
    CRect(24, 455, 976, 478),
    {"Threshold / dB", "Ratio (x:1)", "Knee / dB", "Attack / ms", "Release / ms", "Makeup / dB"},
    {palette::yellow, palette::purple, palette::blue, palette::blue, palette::blue, palette::blue},
};

constexpr double plotSpanDb = 60;
// The R handle sits this far above the threshold, but never beyond rMaxDb.
constexpr double rAboveThresholdDb = 18;
constexpr double rMaxDb = -0.5;
constexpr double reductionFallPerTick = 0.5;

// Gain-reduction meter: full at 24 dB, growing down from the top.
constexpr CRect reductionTrough(835, 110, 925, 420);
constexpr double reductionBarLeft = 852, reductionBarRight = 899;
constexpr double reductionFullDb = 24;

class Graph : public vl::shell::DynamicsGraph<Plugin>
{
public:
    explicit Graph(Controller& editController) : DynamicsGraph(editController, compressorLook, plotSpanDb, "R") { }

    CPoint handle(int index) const override
    {
        const double d = index == 0 ? threshold() : std::min(threshold() + rAboveThresholdDb, rMaxDb);
        return CPoint(x(d), std::clamp(y(staticOutput(d)), plotRect.top, plotRect.bottom));
    }

    // The reduction display jumps up at once and falls 0.5 dB per tick.
    void refresh() override
    {
        const MeterUpdate update = refreshLevels();
        if (update != MeterUpdate::none) {
            const double r = update == MeterUpdate::changed ? meterReductionDb() : 0;
            reductionLevel = std::max(r, reductionLevel - reductionFallPerTick);
        }
        refreshValueBoxes();
    }

    void drawRect(CDrawContext* context, const CRect& updateRect) override
    {
        // The readout lies over the panel alone, the bypass button over nothing of the
        // plot, the help line and the knobs under nothing that moves: their order among
        // the rest changes no pixel.
        drawView(
            context, updateRect,
            [&](CDrawContext* layer) {
                drawPanelAndTitles(layer);
                drawPlotFrame(layer, 12);
                drawHelpLine(layer);
            },
            [&](CDrawContext* layer) {
                drawBypassButton(layer);
                drawBand(layer, threshold() - knee() / 2, threshold() + knee() / 2);
                drawUnityLine(layer);
                drawTransferCurve(layer);
                drawHandles(layer);
                drawKnobs(layer);
            },
            [&] {
                drawReductionReadout(context);
                drawLivePoint(context);
                drawStatus(context);
                drawReductionMeter(context);
                drawLevelReadout(context);
            });
    }

protected:
    double plotDragValue(int id, double dx, double dy, double fine) const override
    {
        if (id == thresholdId) {
            // T follows the mouse horizontally at the plot's scale.
            return Mapping::toNormalized(thresholdId, threshold() + dx * plotSpanDb / plotRect.getWidth() * fine);
        }
        if (id == kneeId)
            return Mapping::toNormalized(kneeId, knee() - 0.1 * dy * fine);
        return ratioForMovedR(dy * -plotSpanDb / plotRect.getHeight() * fine);
    }

    double wheelValue(double deltaY, bool fine) const override
    {
        return Mapping::toNormalized(kneeId, knee() + deltaY * (fine ? 0.1 : 1.0));
    }

    double curveOutput(double d) const override { return bypassed() ? d : staticOutput(d); }

private:
    double threshold() const { return plain(thresholdId); }
    double ratio() const { return plain(ratioId); }
    double knee() const { return plain(kneeId); }
    double makeup() const { return plain(makeupId); }

    // The engine's gain computer without its knee-floor shortcut: the gain in dB at overshoot o.
    double gain(double o) const
    {
        const double k = knee();
        const double s = 1 / ratio() - 1;
        if (k <= 0)
            return o > 0 ? o * s : 0;
        if (o <= -k / 2)
            return 0;
        if (o >= k / 2)
            return o * s;
        return (o + k / 2) * (o + k / 2) * s / (2 * k);
    }

    double staticOutput(double d) const { return d + gain(d - threshold()) + makeup(); }

    // The ratio that makes the curve pass through the R handle moved by change dB:
    // the effective overshoot divided by the output overshoot the moved point asks for.
    double ratioForMovedR(double change) const
    {
        const double k = knee();
        const double d = std::min(threshold() + rAboveThresholdDb, rMaxDb);
        const double o = d - threshold();
        const double r = k > 0 && o < k / 2 ? (o + k / 2) * (o + k / 2) / (2 * k) : o;
        const double moved = staticOutput(d) + change;
        const double g = r + moved - d - makeup();
        const double solved = g > 0 ? r / g : maximum[ratioId];
        return solved < minimum[ratioId] ? 0 : Mapping::toNormalized(ratioId, solved);
    }

    void describeMeters(vl::shell::PictureState& state) const override
    {
        state.part(vl::shell::reach(reductionTrough), {reductionLevel});
    }

    // The live point: where the input level meets the output level.
    CPoint livePoint() const
    {
        return CPoint(x(std::clamp(inLevel, -plotSpanDb, 0.0)), y(std::clamp(outLevel, -plotSpanDb, 0.0)));
    }

    // Its lines down to the input axis and across to the output axis, and its dot.
    void describeLive(vl::shell::PictureState& state, bool shown) const override
    {
        const CPoint p = shown ? livePoint() : CPoint();
        const std::initializer_list<double> drawnFrom{shown ? 1.0 : 0.0, p.x, p.y};
        state.part(shown ? vl::shell::reach(CRect(p.x, p.y, p.x, plotRect.bottom), 1) : CRect(), drawnFrom);
        state.part(shown ? vl::shell::reach(CRect(plotRect.left, p.y, p.x, p.y), 1) : CRect(), drawnFrom);
        state.part(shown ? vl::shell::reach(CRect(p.x - 5, p.y - 5, p.x + 5, p.y + 5)) : CRect(), drawnFrom);
    }

    void drawLivePoint(CDrawContext* context) const
    {
        if (inLevel <= -100)
            return;
        const double a = livePoint().x;
        const double b = livePoint().y;
        context->setFrameColor(CColor(111, 211, 179, 80));
        context->setLineWidth(1);
        context->drawLine(CPoint(a, plotRect.bottom), CPoint(a, b));
        context->drawLine(CPoint(plotRect.left, b), CPoint(a, b));
        context->setFillColor(palette::green);
        context->drawEllipse(CRect(a - 5, b - 5, a + 5, b + 5), kDrawFilled);
    }

    void drawReductionMeter(CDrawContext* context) const
    {
        context->setFillColor(palette::plotBack);
        context->drawRect(reductionTrough, kDrawFilled);
        const double f = std::clamp(reductionLevel / reductionFullDb, 0.0, 1.0);
        if (f > 0) {
            context->setFillColor(palette::yellow);
            context->drawRect(CRect(reductionBarLeft, reductionTrough.top, reductionBarRight,
                                    reductionTrough.top + reductionTrough.getHeight() * f),
                              kDrawFilled);
        }
        char label[16];
        for (double v = 0; v <= reductionFullDb; v += 6) {
            const double y = reductionTrough.top + 77.5 * (v / 6);
            context->setFrameColor(palette::grid);
            context->setLineWidth(1);
            context->drawLine(CPoint(902, y), CPoint(925, y));
            std::snprintf(label, sizeof label, "%.0f", v);
            vl::shell::drawText(context, label, CRect(930, y - 10, 976, y + 10), kNormalFontSmall, palette::muted);
        }
        vl::shell::drawText(context, "REDUCTION / dB", CRect(815, 83, 976, 104), kNormalFontSmall, palette::muted);
    }
};

} // namespace

Steinberg::IPlugView* Plugin::createEditor(Controller& controller)
{
    return vl::shell::makeEditor<Plugin, Graph>(controller);
}

} // namespace vlc
