// The gate's editor: the static curve on a -80..0 dB plot with its hysteresis band,
// the T (threshold) and D (depth, the range) handles, hold on Alt-drag and the
// wheel, the live dot and the gate's own input, output and reduction meters.
#include "plugin.h"

#include "shell/editor/dynamics_graph.h"
#include "shell/editor/editor.h"
#include "shell/editor/look.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vlg {

namespace {

using namespace VSTGUI;
namespace palette = vl::shell::palette;

constexpr vl::shell::EditorLook gateLook{
    "VL GATE",
    CRect(24, 18, 550, 47),
    "STEREO LINKED / PEAK / 0 SAMPLE LATENCY",
    CRect(25, 48, 600, 70),
    "Drag T: threshold  /  Drag D: depth  /  Wheel or Alt-drag: hold  /  Shift: fine  /  Double-click: reset",
    CRect(24, 455, 976, 478),
    {"Threshold / dB", "Range / dB", "Hold / ms", "Attack / ms", "Release / ms", "Output / dB"},
    {palette::yellow, palette::purple, palette::blue, palette::blue, palette::blue, palette::blue},
};

constexpr double plotSpanDb = 80;
constexpr double hysteresisDb = 3;
// D sits this far below the threshold, but not below dMinDb.
constexpr double dBelowThresholdDb = 8;
constexpr double dMinDb = -79.5;
// Handles keep this far inside the plot's edges; D further from the left one.
constexpr double handleInset = 13;
constexpr double dLeftInset = 42;
// The reduction display's fall per tick without new audio: e^-0.33.
constexpr double reductionFallFactor = 0.7189237334319262;
constexpr double holdPerPoint = 10; // ms per point of an Alt-drag

// The meter column: input, output and reduction bars over 310 points.
constexpr CRect inputTrough(837, 110, 855, 420);
constexpr CRect outputTrough(872, 110, 890, 420);
constexpr CRect reductionTrough(931, 110, 949, 420);
constexpr CColor outputBar(142, 171, 190, 255);
constexpr double meterRangeDb = 80;

class Graph : public vl::shell::DynamicsGraph<Plugin>
{
public:
    explicit Graph(Controller& editController) : DynamicsGraph(editController, gateLook, plotSpanDb, "D") { }

    // Both positions ignore Bypass.
    CPoint handle(int index) const override
    {
        const double in = index == 0 ? threshold() : std::max(threshold() - dBelowThresholdDb, dMinDb);
        const double out = index == 0 ? threshold() + output() : gateOutput(in);
        const double left = plotRect.left + (index == 0 ? handleInset : dLeftInset);
        return CPoint(std::clamp(x(in), left, plotRect.right - handleInset),
                      std::clamp(y(out), plotRect.top + handleInset, plotRect.bottom - handleInset));
    }

    // The reduction display shows the newest block without hold and decays by a
    // factor per tick once audio stops.
    void refresh() override
    {
        const MeterUpdate update = refreshLevels();
        if (update == MeterUpdate::changed)
            reductionLevel = std::clamp(meterReductionDb(), 0.0, meterRangeDb);
        else if (update == MeterUpdate::unchanged)
            reductionLevel = reductionLevel < 0 ? 0 : std::min(reductionLevel, meterRangeDb) * reductionFallFactor;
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
                drawPlotFrame(layer, 20);
                drawHelpLine(layer);
            },
            [&](CDrawContext* layer) {
                drawBypassButton(layer);
                drawBand(layer, threshold() - hysteresisDb, threshold());
                drawUnityLine(layer);
                drawTransferCurve(layer);
                drawKnobs(layer);
            },
            [&] {
                drawReductionReadout(context);
                drawLiveDot(context);
                drawHandles(context);
                drawStatus(context);
                drawMeters(context);
                drawLevelReadout(context);
            });
    }

protected:
    double plotDragValue(int id, double dx, double dy, double fine) const override
    {
        if (id == thresholdId) // T follows the mouse horizontally
            return Mapping::toNormalized(thresholdId, threshold() + dx * plotSpanDb / plotRect.getWidth() * fine);
        if (id == rangeId) // moving down deepens the gate
            return Mapping::toNormalized(rangeId, range() + dy * plotSpanDb / plotRect.getHeight() * fine);
        return Mapping::toNormalized(holdId, hold() - holdPerPoint * dy * fine); // up lengthens the hold
    }

    double wheelValue(double deltaY, bool fine) const override
    {
        return Mapping::toNormalized(holdId, hold() + deltaY * (fine ? 1.0 : 10.0));
    }

    double curveOutput(double in) const override { return bypassed() ? in : gateOutput(in); }

private:
    double threshold() const { return plain(thresholdId); }
    double range() const { return plain(rangeId); }
    double hold() const { return plain(holdId); }
    double output() const { return plain(outputId); }

    double gateOutput(double in) const { return in - (in < threshold() ? range() : 0) + output(); }

    void describeMeters(vl::shell::PictureState& state) const override
    {
        state.part(vl::shell::reach(inputTrough), {inLevel});
        state.part(vl::shell::reach(outputTrough), {outLevel});
        state.part(vl::shell::reach(reductionTrough), {reductionLevel});
    }

    // The live dot rides the curve at the input level.
    CPoint liveDot() const
    {
        const double in = std::clamp(inLevel, -plotSpanDb, 0.0);
        return CPoint(x(in), y(std::clamp(curveOutput(in), -plotSpanDb, 0.0)));
    }

    void describeLive(vl::shell::PictureState& state, bool shown) const override
    {
        const CPoint c = shown ? liveDot() : CPoint();
        state.part(shown ? vl::shell::reach(CRect(c.x - 9, c.y - 9, c.x + 9, c.y + 9)) : CRect(),
                   {shown ? 1.0 : 0.0, c.x, c.y});
    }

    void drawLiveDot(CDrawContext* context) const
    {
        if (!live())
            return;
        const CPoint c = liveDot();
        // Inside the plot and inside the area being redrawn: the halo is translucent, and
        // drawn over pixels that are not drawn afresh it would darken them twice.
        CRect clip;
        context->getClipRect(clip);
        clip.bound(plotRect);
        context->saveGlobalState();
        context->setClipRect(clip);
        context->setFillColor(CColor(111, 211, 179, 45));
        context->drawEllipse(CRect(c.x - 9, c.y - 9, c.x + 9, c.y + 9), kDrawFilled);
        context->setFillColor(palette::green);
        context->drawEllipse(CRect(c.x - 4.5, c.y - 4.5, c.x + 4.5, c.y + 4.5), kDrawFilled);
        context->restoreGlobalState();
    }

    static double levelBarTop(double level)
    {
        const double f = (level + meterRangeDb) / meterRangeDb;
        if (f < 0)
            return inputTrough.bottom;
        if (f > 1)
            return inputTrough.top;
        return inputTrough.bottom - inputTrough.getHeight() * f;
    }

    void drawMeters(CDrawContext* context) const
    {
        using vl::shell::drawText;
        drawText(context, "LEVEL / dBFS", CRect(812, 74, 906, 91), kNormalFontSmall, palette::muted);
        drawText(context, "IN", CRect(833, 93, 860, 108), kNormalFontSmall, palette::muted);
        drawText(context, "OUT", CRect(864, 93, 898, 108), kNormalFontSmall, palette::muted);
        drawText(context, "GR / dB", CRect(918, 74, 980, 91), kNormalFontSmall, palette::muted);
        context->setFillColor(palette::plotBack);
        for (const CRect& trough : {inputTrough, outputTrough, reductionTrough})
            context->drawRect(trough, kDrawFilled);

        auto fill = [context](const CRect& bar, const CColor& colour) {
            if (bar.isEmpty())
                return;
            context->setFillColor(colour);
            context->drawRect(bar, kDrawFilled);
        };
        fill(CRect(inputTrough.left, levelBarTop(inLevel), inputTrough.right, inputTrough.bottom), palette::inputBar);
        fill(CRect(outputTrough.left, levelBarTop(outLevel), outputTrough.right, outputTrough.bottom), outputBar);
        // The reduction grows downward from the top.
        const double f = reductionLevel / meterRangeDb;
        const double bottom = f < 0 ? reductionTrough.top
                                    : reductionTrough.top + reductionTrough.getHeight() * std::min(f, 1.0);
        fill(CRect(reductionTrough.left, reductionTrough.top, reductionTrough.right, bottom), palette::yellow);

        char label[16];
        for (int k = 0; k <= 4; ++k) {
            const double y = 110 + 77.5 * k;
            context->setFrameColor(palette::grid);
            context->setLineWidth(1);
            context->drawLine(CPoint(835, y), CPoint(857, y));
            context->drawLine(CPoint(870, y), CPoint(892, y));
            context->drawLine(CPoint(929, y), CPoint(951, y));
            std::snprintf(label, sizeof label, "%d", -20 * k);
            drawText(context, label, CRect(804, y - 9, 833, y + 9), kNormalFontSmall, palette::muted);
            std::snprintf(label, sizeof label, "%d", 20 * k);
            drawText(context, label, CRect(953, y - 9, 983, y + 9), kNormalFontSmall, palette::muted);
        }
    }
};

} // namespace

Steinberg::IPlugView* Plugin::createEditor(Controller& controller)
{
    return vl::shell::makeEditor<Plugin, Graph>(controller);
}

} // namespace vlg
