// The reverb's editor: the illustrated decay envelope with its D (decay) and
// P (pre-delay) handles, the preset button, mix on the wheel, and the meters.
#include "plugin.h"

#include "shell/editor/editor.h"
#include "shell/editor/graph.h"
#include "shell/editor/look.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace vlr {

namespace {

using namespace VSTGUI;
namespace palette = vl::shell::palette;

// These ids index the rows of the table in parameters.h, so they have to follow its order.
constexpr int decayId = 0;
constexpr int preDelayId = 1;
constexpr int mixId = 2;

// The knob captions follow the parameter ids and carry the units, as the table's plain values are
// in those units. Purple marks pre-delay both here and on its P handle.
constexpr vl::shell::EditorLook reverbLook{
    "VL VOCAL REVERB",
    CRect(24, 18, 600, 47),
    "CHURCH VOCAL / STEREO / ZERO DRY-PATH DELAY",
    CRect(25, 48, 620, 70),
    "Drag D: decay  /  Drag P: pre-delay  /  Wheel: mix  /  Shift: fine  /  Double-click: reset",
    CRect(24, 459, 976, 480),
    {"Decay / s", "Pre-delay / ms", "Mix / %", "Tone / Hz", "Low-cut / Hz", "Size / x"},
    {palette::blue, palette::purple, palette::blue, palette::blue, palette::blue, palette::blue},
};

constexpr CRect plotArea(72, 110, 800, 360);
constexpr CRect presetButton(678, 24, 858, 62);
// The strip under the plot where P rides; presses in it drag the pre-delay.
constexpr CRect strip(60, 407, 812, 433);
// Halfway down the strip, whose edges are 407 and 433, so P's line runs through the middle of its
// press area.
constexpr double stripY = 420;
// Ten seconds leave room for the longest tail: a decay of 8 s after 150 ms of pre-delay puts D at
// 8.15 s, still inside the plot.
constexpr double plotSeconds = 10;
// Lies below the plot's lower edge of -60 dB, so a level at this floor is drawn along the bottom
// edge.
constexpr double floorDb = -90;
// The plot is 728 wide, so 729 points give one per unit of width, both ends included.
constexpr int envelopePoints = 729;
constexpr double handleRadius = 12;

// Holds no values of its own: drawing and dragging both read the current parameters through
// value(), so a change from the host and one from the mouse end up in the same picture.
class Graph : public vl::shell::GraphFrame<Plugin>
{
public:
    explicit Graph(Controller& controller) : GraphFrame(controller, plotArea, reverbLook) { }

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
                vl::shell::drawButton(layer, presetButton, palette::grid, "VOCAL PRESET", palette::text);
                drawPlot(layer);
                // Has to come after drawPlot, which fills the whole plot rectangle and would paint
                // over the D handle.
                drawHandles(layer);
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
            if (presetButton.pointInside(where)) {
                endGesture();
                for (int id = 0; id < knobCount; ++id)
                    edit(id, defaultValues[id]);
                refresh();
                invalid();
                return true;
            }
            // The strip reaches 12 units past the plot on both sides, the handle radius, so P can
            // still be grabbed by its outer half at 0 or 150 ms.
            if (plotRect.pointInside(where) || strip.pointInside(where)) {
                // The plot ends at 360 and the strip starts at 407, so any height between them
                // tells the two apart; 400 does.
                pressPlot(where.y > 400 ? preDelayId : decayId, where, clickCount);
                return true;
            }
            return false;
        });
    }

    void onMouseMoveEvent(MouseMoveEvent& event) override
    {
        // The handles follow the mouse at the plot's scales: 10 s and 150 ms across its width.
        moveDrag(event, [this](const CPoint& where, double fine) {
            const double dx = where.x - lastPoint.x;
            const double width = plotRect.getWidth();
            if (dragParam == decayId) {
                // The step is added in seconds and only then normalized. Decay is mapped
                // logarithmically, so a step added to the normalized value would let D drift away
                // from the mouse. With fine at 1, 72.8 units of travel are one second.
                const double rt60 = decaySeconds() + dx * plotSeconds / width * fine;
                return Mapping::toNormalized(decayId, rt60);
            }
            // The same 728 units span 150 ms here, so one unit is about 0.2 ms, against about 14
            // ms for decay.
            const double ms = preDelayMs() + dx * maximum[preDelayId] / width * fine;
            return Mapping::toNormalized(preDelayId, ms);
        });
    }

    // Mix has no handle in the plot, so the wheel is its control there.
    void onMouseWheelEvent(MouseWheelEvent& event) override { wheelOverPlot(event, mixId); }

private:
    // Clamped so that the handles and the curve stay within the table's ranges; decay then never
    // falls below 0.4 s, which keeps the division in drawPlot away from zero.
    double value(int id) const { return std::clamp(parameter(id), 0.0, 1.0); }
    double decaySeconds() const { return Mapping::toPlain(decayId, value(decayId)); }
    double preDelayMs() const { return Mapping::toPlain(preDelayId, value(preDelayId)); }

    double timeX(double seconds) const { return plotRect.left + seconds * plotRect.getWidth() / plotSeconds; }
    // 0 dB is the top edge and -60 dB the bottom one: -20 dB lies a third of the way down, at
    // about 193.
    double levelY(double db) const { return plotRect.top + db * plotRect.getHeight() / -60; }

    void drawPlot(CDrawContext* context) const
    {
        const double x0 = plotRect.left, y0 = plotRect.top, x1 = plotRect.right, y1 = plotRect.bottom;
        context->setFillColor(palette::plotBack);
        context->drawRect(plotRect, kDrawFilled);

        char label[16];
        context->setFrameColor(palette::grid);
        context->setLineWidth(1);
        for (double level = 0; level >= -60; level -= 20)
            drawLevelGridLine(context, levelY(level), level);
        for (double t = 0; t <= plotSeconds; t += 2) {
            const double x = timeX(t);
            context->drawLine(CPoint(x, y0), CPoint(x, y1));
            std::snprintf(label, sizeof label, "%.0f", t);
            vl::shell::drawText(context, label, CRect(x - 20, 366, x + 20, 387), kNormalFontSmall, palette::muted);
        }
        vl::shell::drawText(context, "TAIL ENVELOPE / dB", CRect(72, 83, 450, 104), kNormalFontSmall, palette::muted,
                            kLeftText);
        vl::shell::drawText(context, "TIME / seconds", CRect(590, 83, 800, 104), kNormalFontSmall, palette::muted,
                            kRightText);

        // Silent until the pre-delay has passed, then 60 dB down per decay time.
        const double rt60 = decaySeconds();
        const double pd = preDelayMs() / 1000;
        auto envelope = owned(context->createGraphicsPath());
        for (int k = 0; k < envelopePoints; ++k) {
            // Dividing by the count less one puts the last point exactly at 10 s, on the right
            // edge.
            const double t = plotSeconds * k / (envelopePoints - 1);
            // With a decay of 2.8 s and a pre-delay of 25 ms, t = 1.425 s gives -60 x 1.4 / 2.8 =
            // -30 dB, half the height of the plot.
            const double level = t < pd ? floorDb : std::max(-60 * (t - pd) / rt60, floorDb);
            // The floor of -90 dB would map to 485, far below the plot and across the strip; the
            // clamp holds it at 360.
            const CPoint point(timeX(t), std::clamp(levelY(level), y0, y1));
            if (k == 0)
                envelope->beginSubpath(point);
            else
                envelope->addLine(point);
        }
        context->setFrameColor(bypassed() ? palette::muted : palette::blue);
        context->setLineWidth(2.5);
        context->drawGraphicsPath(envelope, CDrawContext::kPathStroked);

        vl::shell::drawText(context, "Illustrated decay envelope", CRect(x0 + 12, y0 + 9, x1 - 12, y0 + 28),
                            kNormalFontSmall, palette::muted, kLeftText);

        context->setFrameColor(palette::grid);
        context->setLineWidth(3);
        context->drawLine(CPoint(x0, stripY), CPoint(x1, stripY));
        vl::shell::drawText(context, "PRE-DELAY / ms", CRect(72, 390, 300, 410), kNormalFontSmall, palette::muted,
                            kLeftText);
        vl::shell::drawText(context, "0", CRect(62, 433, 90, 451), kNormalFontSmall, palette::muted);
        vl::shell::drawText(context, "150", CRect(773, 433, 817, 451), kNormalFontSmall, palette::muted);
    }

    void drawHandles(CDrawContext* context) const
    {
        // D marks where the drawn slope reaches -60 dB.
        vl::shell::drawHandle(context,
                              CPoint(timeX(decaySeconds() + preDelayMs() / 1000), plotRect.bottom - handleRadius),
                              palette::blue, "D");
        // P uses the strip's own scale of 0 to 150 ms, not the time axis above it: 25 ms sits a
        // sixth of the way along, near 193, while the same delay moves D by less than 2 units.
        vl::shell::drawHandle(context,
                              CPoint(plotRect.left + preDelayMs() / maximum[preDelayId] * plotRect.getWidth(), stripY),
                              palette::purple, "P");
    }
};

} // namespace

// Graph is local to this file, so the view has to be built here, behind the declaration in
// plugin.h.
Steinberg::IPlugView* Plugin::createEditor(Controller& controller)
{
    return vl::shell::makeEditor<Plugin, Graph>(controller);
}

} // namespace vlr
