// The de-esser's editor: the high band's reduction drawn as a frequency response,
// the crossover handle F, the threshold strip with its handle T, range on the
// wheel, the reduction readout and the level meters.
#include "plugin.h"

#include "shell/editor/editor.h"
#include "shell/editor/graph.h"
#include "shell/editor/look.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace vlds {

namespace {

using namespace VSTGUI;
namespace palette = vl::shell::palette;

constexpr vl::shell::EditorLook deEsserLook{
    "VL DE-ESSER",
    CRect(24, 18, 510, 47),
    "SPLIT BAND / STEREO LINKED / ZERO ADDED SAMPLES",
    CRect(25, 48, 640, 70),
    "Drag F: sibilance frequency  /  Drag T: threshold  /  Wheel: range  /  Shift: fine  /  Double-click: reset",
    CRect(24, 459, 976, 480),
    {"Threshold / dB", "Frequency / Hz", "Range / dB", "Attack / ms", "Release / ms", "Output / dB"},
    {palette::blue, palette::purple, palette::blue, palette::blue, palette::blue, palette::blue},
};

constexpr CRect plotArea(72, 110, 800, 360);
constexpr CRect reductionReadout(650, 24, 858, 62);
// The strip under the plot where T rides; presses in it drag the threshold.
constexpr CRect strip(60, 407, 812, 433);
constexpr double stripY = 420;
constexpr double handleRadius = 12;
constexpr double liveCurveWidth = 2.5;
// The reduction axis runs from 0 dB at the top to 18 dB, the largest Range, at the bottom.
constexpr double plotRangeDb = 18;
constexpr double lowestHz = 20;
constexpr double decadesWide = 1000; // 20 Hz to 20 kHz
constexpr int curvePoints = 729;
// With no new block the shown reduction falls by this factor per tick.
constexpr double reductionFallPerTick = 0.72;

double gainOf(double reductionDb) { return std::pow(10.0, -reductionDb / 20); }

// The high band's share of the recombined bands at f: the fourth-order Linkwitz-Riley
// high-pass has the magnitude q / (1 + q) there.
double highBandShare(double f, double crossoverHz)
{
    const double q = std::pow(f / crossoverHz, 4);
    return q / (1 + q);
}

// The loss of the recombined bands where the high band has that share, when it is scaled by g.
double responseReductionDb(double share, double g) { return -20 * std::log10(share * g + 1 - share); }

double responseReductionDb(double f, double crossoverHz, double g)
{
    return responseReductionDb(highBandShare(f, crossoverHz), g);
}

class Graph : public vl::shell::GraphFrame<Plugin>
{
public:
    explicit Graph(Controller& editController) : GraphFrame(editController, plotArea, deEsserLook) { }

    // The shown reduction takes each new block's value as it is and falls by a
    // constant factor while none arrives.
    void refresh() override
    {
        switch (refreshLevels()) {
        case MeterUpdate::changed:
            reductionLevel = meterReductionDb();
            break;
        case MeterUpdate::unchanged:
            reductionLevel *= reductionFallPerTick;
            break;
        case MeterUpdate::none:
            break;
        }
        refreshValueBoxes();
    }

    void drawRect(CDrawContext* context, const CRect& updateRect) override
    {
        // Up to the range curve nothing moves with the levels or the reduction; the
        // bypass button lies over nothing of the plot.
        drawView(
            context, updateRect,
            [&](CDrawContext* layer) {
                drawPanelAndTitles(layer);
                drawPlot(layer);
                drawHelpLine(layer);
            },
            [&](CDrawContext* layer) {
                drawBypassButton(layer);
                drawRangeCurve(layer);
                // Below the strip, its labels and the live curve at its full range:
                // nothing drawn over the layer reaches the knobs.
                drawKnobs(layer);
            },
            [&] {
                // Over the panel alone, so drawn after the plot as before it.
                char readout[48];
                std::snprintf(readout, sizeof readout, "GR  %.1f dB", reductionLevel);
                vl::shell::drawText(context, readout, reductionReadout, kNormalFontVeryBig, palette::yellow,
                                    kRightText);
                drawLiveCurve(context);
                drawStripAndHandles(context);
                drawMeterColumn(context);
                drawLevelReadout(context);
            });
    }

    void onMouseDownEvent(MouseDownEvent& event) override
    {
        pressAreas(event, [this](const CPoint& where, std::uint32_t clickCount) {
            if (!plotRect.pointInside(where) && !strip.pointInside(where))
                return false;
            // Wherever the handles are: the plot takes the crossover, the strip the threshold.
            pressPlot(where.y <= 400 ? frequencyId : thresholdId, where, clickCount);
            return true;
        });
    }

    void onMouseMoveEvent(MouseMoveEvent& event) override
    {
        // The handles follow the mouse along their axes: F on the logarithmic
        // frequency axis, T along the strip's 60 dB.
        moveDrag(event, [this](const CPoint& where, double fine) {
            const double travel = fine * (where.x - lastPoint.x) / plotRect.getWidth();
            if (dragParam == frequencyId)
                return parameter(frequencyId) +
                    travel * std::log(decadesWide) / std::log(maximum[frequencyId] / minimum[frequencyId]);
            const double threshold = thresholdDb() + travel * (maximum[thresholdId] - minimum[thresholdId]);
            return Mapping::toNormalized(thresholdId, threshold);
        });
    }

    void onMouseWheelEvent(MouseWheelEvent& event) override { wheelOverPlot(event, rangeId); }

private:
    double crossoverHz() const { return Mapping::toPlain(frequencyId, parameter(frequencyId)); }
    double thresholdDb() const { return Mapping::toPlain(thresholdId, parameter(thresholdId)); }

    double frequencyX(double f) const
    {
        return plotRect.left + plotRect.getWidth() * std::log(f / lowestHz) / std::log(decadesWide);
    }
    double reductionY(double db) const { return plotRect.top + plotRect.getHeight() * db / plotRangeDb; }

    void drawPlot(CDrawContext* context) const
    {
        context->setFillColor(palette::plotBack);
        context->drawRect(plotRect, kDrawFilled);

        char label[16];
        context->setFrameColor(palette::grid);
        context->setLineWidth(1);
        for (double r = 0; r >= -plotRangeDb; r -= 6)
            drawLevelGridLine(context, reductionY(-r), r);
        for (double f : {20.0, 100.0, 1000.0, 5000.0, 10000.0, 20000.0}) {
            const double x = frequencyX(f);
            context->drawLine(CPoint(x, plotRect.top), CPoint(x, plotRect.bottom));
            if (f >= 1000)
                std::snprintf(label, sizeof label, "%.0fk", f / 1000);
            else
                std::snprintf(label, sizeof label, "%.0f", f);
            vl::shell::drawText(context, label, CRect(x - 22, 366, x + 22, 387), kNormalFontSmall, palette::muted);
        }
        vl::shell::drawText(context, "HIGH-BAND REDUCTION / dB", CRect(72, 83, 550, 104), kNormalFontSmall,
                            palette::muted, kLeftText);
    }

    // One point per unit of the plot's width, 20 Hz to 20 kHz.
    void strokeResponse(CDrawContext* context, double g, vl::shell::CachedPath& kept) const
    {
        const double fc = crossoverHz();
        CGraphicsPath* path = kept.get(context, {g, fc}, [&](CGraphicsPath& curve) {
            const auto& shares = highBandShares(fc);
            for (int j = 0; j < curvePoints; ++j) {
                const CPoint point(plotRect.left + j, reductionY(responseReductionDb(shares[j], g)));
                if (j == 0)
                    curve.beginSubpath(point);
                else
                    curve.addLine(point);
            }
        })[0];
        context->drawGraphicsPath(path, CDrawContext::kPathStroked);
    }

    // The high band's share at each of the curves' points. It follows only the crossover,
    // while the live curve moves with the reduction on every tick as audio plays.
    const std::array<double, curvePoints>& highBandShares(double fc) const
    {
        if (fc != sharesCrossoverHz) {
            for (int j = 0; j < curvePoints; ++j) {
                const double f = lowestHz * std::pow(decadesWide, static_cast<double>(j) / (curvePoints - 1));
                shares[j] = highBandShare(f, fc);
            }
            sharesCrossoverHz = fc;
        }
        return shares;
    }

    // The most that Range allows, then what the processor reports now.
    void drawRangeCurve(CDrawContext* context) const
    {
        context->setFrameColor(palette::grid);
        context->setLineWidth(1);
        strokeResponse(context, gainOf(Mapping::toPlain(rangeId, parameter(rangeId))), rangeCurve);
    }

    void drawLiveCurve(CDrawContext* context) const
    {
        context->setFrameColor(palette::blue);
        context->setLineWidth(liveCurveWidth);
        strokeResponse(context, gainOf(bypassed() ? 0.0 : reductionLevel), liveCurve);
    }

    void drawStripAndHandles(CDrawContext* context) const
    {
        // The strip keeps the live curve's line width.
        context->setFrameColor(palette::grid);
        context->drawLine(CPoint(plotRect.left, stripY), CPoint(plotRect.right, stripY));
        vl::shell::drawText(context, "THRESHOLD / dBFS", CRect(72, 390, 400, 410), kNormalFontSmall, palette::muted,
                            kLeftText);
        const double thresholdX = plotRect.left +
            Mapping::toNormalized(thresholdId, thresholdDb()) * plotRect.getWidth();
        vl::shell::drawHandle(context, CPoint(thresholdX, stripY), palette::yellow, "T");

        vl::shell::drawHandle(context, frequencyHandle(), palette::purple, "F");

        vl::shell::drawText(context, "-60", CRect(60, 433, 95, 451), kNormalFontSmall, palette::muted);
        vl::shell::drawText(context, "0", CRect(780, 433, 815, 451), kNormalFontSmall, palette::muted);
    }

    // The reduction moves the live curve, its handle F and the readout, so a tick while
    // audio plays redraws only those and the meters. The live curve runs from the plot's
    // top at the lowest frequencies down to its end; with F and the stroke's reach that
    // is the area it draws in.
    void describePicture(vl::shell::PictureState& state) const override
    {
        GraphFrame::describePicture(state);
        state.part(vl::shell::reach(reductionReadout), {reductionLevel});
        const double end = liveCurveEnd();
        const double top = std::min(plotRect.top, end);
        const double bottom = std::max(end, frequencyHandle().y + handleRadius);
        state.part(vl::shell::reach(CRect(plotRect.left, top, plotRect.right, bottom), liveCurveWidth),
                   {reductionLevel});
    }

    // The live curve's farthest point from the plot's top: its response is 0 dB at the
    // lowest frequencies and grows with frequency to the plot's right end.
    double liveCurveEnd() const
    {
        return reductionY(
            responseReductionDb(lowestHz * decadesWide, crossoverHz(), gainOf(bypassed() ? 0.0 : reductionLevel)));
    }

    // F rides the live curve at the crossover, where the bands share the signal
    // equally; it shows the published reduction also while bypassed.
    CPoint frequencyHandle() const
    {
        const double fc = crossoverHz();
        return CPoint(
            frequencyX(fc),
            std::max(plotRect.top + handleRadius, reductionY(responseReductionDb(fc, fc, gainOf(reductionLevel)))));
    }

    double reductionLevel = 0; // the displayed high-band reduction in dB
    mutable vl::shell::CachedPath rangeCurve;
    mutable vl::shell::CachedPath liveCurve;
    mutable std::array<double, curvePoints> shares{};
    mutable double sharesCrossoverHz = -1; // no crossover: the shares are not made yet
};

} // namespace

Steinberg::IPlugView* Plugin::createEditor(Controller& controller)
{
    return vl::shell::makeEditor<Plugin, Graph>(controller);
}

} // namespace vlds
