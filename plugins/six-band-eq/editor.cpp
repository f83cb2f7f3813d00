// The equaliser's editor: response curves over a log-frequency plot with the input
// analyser behind them, six band handles, and a lower panel for the selected band.
// It draws everything itself; only the frame, the timer and the edit primitives
// are the shell's.
#include "plugin.h"

#include "shell/editor/editor.h"
#include "shell/editor/graph_view.h"
#include "shell/editor/look.h"
#include "shell/editor/picture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

namespace vl {

namespace {

using namespace VSTGUI;
namespace palette = shell::palette;
using shell::drawText;

// Indexed by band, 0 for band 1: the handle, the selected curve and the lower panel's accent share
// the colour.
constexpr std::array<CColor, bandCount> colors{{
    {238, 114, 122, 255},
    {247, 182, 90, 255},
    {136, 207, 139, 255},
    {111, 211, 179, 255},
    {158, 130, 240, 255},
    {225, 132, 173, 255},
}};
constexpr CColor bypassOff{136, 207, 139, 255}; // the button while the equaliser is in ("ON")
constexpr CColor analyserBar{43, 79, 126, 110};
constexpr CColor lowerPanelFill{18, 24, 31, 255};

constexpr CRect plotArea(64, 108, 944, 420);
constexpr CRect rtaButton(782, 24, 860, 62);
constexpr CRect bypassButton(876, 24, 976, 62);
constexpr CRect lowerPanel(24, 490, 976, 636);

// Value boxes: frequency, gain, Q, output trim.
constexpr int boxCount = 4;
// In the order of Knob, like the knob arrays below. The index is also the box's control tag, by
// which valueChanged() tells the boxes apart, so a new order has to be made in all of these places
// at once.
constexpr std::array<CRect, boxCount> boxRects{{
    {196, 576, 324, 605},
    {386, 576, 514, 605},
    {576, 576, 704, 605},
    {816, 576, 944, 605},
}};

// Knobs: frequency, gain, Q, trim, centred at y 536; a press within the hit range grabs one.
constexpr double knobY = 536;
constexpr std::array<double, boxCount> knobX{260, 450, 640, 880};
constexpr std::array<CRect, boxCount> knobHits{{
    {214, 500, 306, 572},
    {404, 500, 496, 572},
    {594, 500, 686, 572},
    {834, 500, 926, 572},
}};
constexpr std::array<CRect, boxCount> knobLabels{{
    {185, 608, 335, 628},
    {375, 608, 525, 628},
    {565, 608, 715, 628},
    {810, 608, 954, 628},
}};
// Index into the box and knob arrays, the texts of refresh() and the modes and ids of pressKnob().
enum Knob : int { frequencyKnob, gainKnob, qKnob, trimKnob };

// Shape buttons of bands 1 and 6; the fourth (high-pass) belongs to band 1 alone.
constexpr double shapeButtonLeft = 42;
constexpr double shapeButtonRight = 180;
constexpr double shapeButtonTop = 548;
// Two units more than the height: a press in the gap between two buttons hits neither.
constexpr double shapeButtonPitch = 20;
constexpr double shapeButtonHeight = 18;
// The index is the shape's. The first three are stored as index * 0.5 in the band's shape
// parameter, the fourth through band 1's own high-pass switch.
constexpr std::array<const char*, 4> shapeButtonNames{"Bell", "Low shelf", "High shelf", "High-pass"};

// What a running drag changes.
enum DragMode : std::int32_t {
    handleDrag = 0, // frequency and gain (frequency only for band 1 in high-pass)
    handleQDrag = 2, // Q, with Alt
    frequencyDrag = 3, // the knobs from here on
    gainDrag = 4,
    qDrag = 5,
    trimDrag = 6,
};

// The gain at the plot's top edge; the bottom edge lies plotRangeDb lower, at -15 dB.
constexpr double plotTopDb = 15;
constexpr double plotRangeDb = 30;
constexpr double analyserRangeDb = 90;
constexpr double jumpDistance = 24; // a click farther from every handle moves the nearest one there
constexpr double knobDragPixels = 180; // upward movement over a knob's whole range
// Half power, 10 * log10(0.5), which is where a Butterworth high-pass stands at its cutoff.
constexpr double highPassCutoffDb = -3.01029995664;
// Assumed for the curves as long as the controller has no meter to tell the real rate.
constexpr double unlinkedSampleRate = 48000;
// The curves stop short of Nyquist, where |H| of a section is no longer a response.
constexpr double curveLimit = 0.499;
// Paired by index with gridLabels.
constexpr std::array<double, 10> gridFrequencies{20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000};
constexpr std::array<const char*, 10> gridLabels{"20", "50", "100", "200", "500", "1k", "2k", "5k", "10k", "20k"};
constexpr std::array<double, 5> gridGains{-12, -6, 0, 6, 12};

constexpr const char* helpText =
    "Drag a point: frequency + gain   /   Wheel or Alt-drag: Q   /   Shift: fine   /   Double-click: reset gain";

// One view that draws the picture, handles the mouse and holds the four value boxes. Parameter
// values live in the controller alone; drawing and mouse handling read them afresh, so changes
// from the host and from the user show in the same way. A drag runs through beginGesture(),
// setValue() and finishGesture(), while a click on a button, a wheel step or a typed value is made
// with editOnce(). The selected band, the analyser switch and the analyser's levels are the view's
// own state.
class Graph : public CViewContainer, public IControlListener
{
public:
    explicit Graph(Controller& owner) : CViewContainer(shell::layout::view), controller(&owner)
    {
        setBackgroundColor(palette::panel);
        // Transparent, so that the container's own drawing, which comes after the picture, does
        // not fill over it.
        setTransparency(true);
        for (int j = 0; j < boxCount; ++j) {
            auto* box = new CTextEdit(boxRects[j], this, j, "0.0");
            box->setFont(kNormalFont);
            box->setFontColor(palette::text);
            box->setBackColor(palette::valueBoxBack);
            box->setFrameColor(palette::grid);
            valueBoxes[j] = box;
            // The container takes ownership of the box; valueBoxes keeps a plain pointer to it.
            addView(box);
        }
    }

    ~Graph() override
    {
        // Each beginEdit needs its endEdit even if the view goes in mid-drag, so the controller
        // must still be alive here. After removed() the list is already empty and nothing is sent.
        finishGesture();
        shell::stopRefreshTimer(timer);
    }

    // Only what changed since the picture last drawn on the same surface is drawn
    // again (see picture.h); a new analyser frame redraws the plot.
    void drawRect(CDrawContext* context, const CRect& updateRect) override
    {
        picture.draw(context, updateRect, getViewSize(), pictureState(),
                     [&](const CRect& area) { drawPicture(context, area); });
        setDirty(false);
    }

    CRect changedArea(const CRect& rect, std::uint64_t surfaceSerial) override
    {
        // Judges change by the same pictureState() as drawRect(), so the area announced and the
        // area drawn rest on the same values.
        return picture.changedArea(pictureState(), rect, getViewSize(), surfaceSerial);
    }

    // The panel covers the whole view.
    bool drawsOpaque() const override { return true; }

    void drawPicture(CDrawContext* context, const CRect& updateRect)
    {
        context->saveGlobalState();
        {
            // Moves the origin to the view's corner, so the layout constants serve for drawing and
            // for the mouse handlers' local points alike.
            CDrawContext::Transform origin(*context,
                                           CGraphicsTransform().translate(getViewSize().left, getViewSize().top));
            context->setDrawMode(kAntiAliasing);
            // Up to the grid nothing moves with the analyser: a tick that brings only a new
            // frame puts that layer back.
            picture.drawBaseLayer(
                context,
                [&](CDrawContext* layer) {
                    // This callback uses no changing state. Whatever follows the parameters, the
                    // selected band or the analyser switch belongs in the next one, as the buttons
                    // and the lower panel do.
                    layer->setFillColor(palette::panel);
                    layer->drawRect(shell::layout::view, kDrawFilled);
                    drawText(layer, "VL SIX BAND EQ", CRect(24, 18, 500, 47), kNormalFontVeryBig, palette::text,
                             kLeftText);
                    drawText(layer, "PARAMETRIC / SIX BANDS", CRect(25, 48, 500, 69), kNormalFontSmall, palette::muted,
                             kLeftText);
                },
                [&](CDrawContext* layer) {
                    drawButtons(layer);
                    drawGrids(layer);
                    // Below the reach of the handles and curves, which stay inside the
                    // plot and a handle's radius around it: nothing drawn later lands here.
                    drawText(layer, helpText, CRect(24, 455, 976, 480), kNormalFontSmall, palette::muted, kLeftText);
                    drawLowerPanel(layer);
                });
            if (rtaOn)
                drawAnalyser(context);
            // After the analyser, so that the curves, and over them the handles, lie on top of the
            // bars.
            drawCurves(context);
            drawHandles(context);
            drawText(context, analyserStatus(),
                     CRect(plotRect.left + 10, plotRect.top + 7, plotRect.right - 8, plotRect.top + 26),
                     kNormalFontSmall, palette::muted, kRightText);
        }
        context->restoreGlobalState();
        // Draws the value boxes over the finished picture. It stands after the restore because the
        // container applies its own offset to its children.
        CViewContainer::drawRect(context, updateRect);
    }

    shell::PictureState pictureState() const
    {
        // Whatever drawPicture() reads has to be entered here: a value left out could change
        // without its pixels being drawn again.
        shell::PictureState state;
        state.parameters(*controller);
        for (CTextEdit* box : valueBoxes)
            state.textBox(*box);
        state.whole(selectedBand);
        state.whole(dragMode);
        state.whole(dragging);
        state.whole(rtaOn);
        state.whole(rtaHasData);
        state.whole(controller->meter ? 1 : 0);
        // The curves are designed for this rate, so they have to be drawn again when it changes.
        state.whole(controller->meter ? controller->meter->sampleRate.load(std::memory_order_acquire) : 0.0);
        // A new analyser frame moves only the bars, which stand inside the plot.
        state.part(barsArea(), std::vector<double>(analysis.bands.begin(), analysis.bands.end()));
        return state;
    }

    // Where the bars stand: up from the plot's bottom to the tallest bar's top (with a
    // pixel for its rounding). A new frame redraws its old and its new area.
    CRect barsArea() const
    {
        double tallest = 0;
        if (rtaOn)
            for (const float band : analysis.bands)
                tallest = std::max(tallest, std::clamp((band + analyserRangeDb) / analyserRangeDb, 0.0, 1.0));
        CRect area(plotRect);
        // A tallest band at -45 dB gives (-45 + 90) / 90 = 0.5, a bar 156 units high and a top at
        // 420 - 156 - 1 = 263. With the analyser off, tallest stays 0 and only a strip of one unit
        // is left.
        area.top = plotRect.bottom - tallest * plotRect.getHeight() - 1;
        return shell::reach(area);
    }

    void onMouseDownEvent(MouseDownEvent& event) override
    {
        if (!event.buttonState.isLeft()) {
            CViewContainer::onMouseDownEvent(event);
            return;
        }
        // The view's own areas are tried first; a press on none of them goes to the container,
        // which passes it on to the value boxes.
        const CPoint where = shell::localPoint(*this, event.mousePosition);
        if (rtaButton.pointInside(where)) {
            // A switch of this view and not a parameter: the host is not told, and a new view
            // starts with it on.
            rtaOn = !rtaOn;
            invalid();
            event.consumed = true;
        } else if (bypassButton.pointInside(where)) {
            // A drag in progress stays open: the toggle is a complete edit of its own.
            editOnce(bypassId, bypassed() ? 0.0 : 1.0);
            event.consumed = true;
        } else if (pressShapeButton(where)) {
            event.consumed = true;
        } else if (plotRect.pointInside(where)) {
            pressPlot(where, event.clickCount, event.modifiers);
            event.consumed = true;
        } else if (pressKnob(where, event.clickCount)) {
            event.consumed = true;
        } else {
            CViewContainer::onMouseDownEvent(event);
        }
    }

    void onMouseMoveEvent(MouseMoveEvent& event) override
    {
        if (!dragging) {
            CViewContainer::onMouseMoveEvent(event);
            return;
        }
        // The button was released where we did not see it: the drag is over.
        if (!shell::dragButtonHeld(event)) {
            finishGesture();
            event.consumed = true;
            return;
        }
        const CPoint where = shell::localPoint(*this, event.mousePosition);
        const double s = shell::fineFactor(event.modifiers);
        // Steps are measured from the last point, not from the press. Pressing or releasing Shift
        // in mid-drag therefore causes no jump, and once a value has reached its limit, turning
        // back moves it at once.
        const double dy = s * (where.y - lastPoint.y);
        const int b = selectedBand;
        switch (dragMode) {
        case handleDrag:
            // 88 units to the right add 88 / 880 = 0.1, the scale pointFor() draws with. For the
            // gain below, 31.2 units up are 3 dB, or 3 / 24 = 0.125; the 24 has to equal the
            // gain's span in dB for the handle to stay under the pointer.
            setValue(frequencyId + b, value(frequencyId + b) + s * (where.x - lastPoint.x) / plotRect.getWidth());
            // Band 1 in high-pass drags its frequency alone: its gesture holds no gain.
            if (inGesture(gainId + b))
                setValue(gainId + b, value(gainId + b) + dy * -plotRangeDb / (plotRect.getHeight() * 24));
            break;
        case handleQDrag:
        case qDrag:
            // Up is negative in y, hence the negative divisor: 90 units up add 0.5.
            setValue(qId + b, value(qId + b) + dy / -knobDragPixels);
            break;
        case frequencyDrag:
            setValue(frequencyId + b, value(frequencyId + b) + dy / -knobDragPixels);
            break;
        case gainDrag:
            setValue(gainId + b, value(gainId + b) + dy / -knobDragPixels);
            break;
        case trimDrag:
            setValue(outputId, value(outputId) + dy / -knobDragPixels);
            break;
        default:
            break;
        }
        lastPoint = where;
        // Called here so that the box texts follow the drag without waiting for the next tick.
        refresh();
        invalid();
        event.consumed = true;
    }

    void onMouseUpEvent(MouseUpEvent& event) override
    {
        if (!dragging) {
            CViewContainer::onMouseUpEvent(event);
            return;
        }
        finishGesture();
        event.consumed = true;
    }

    void onMouseCancelEvent(MouseCancelEvent& event) override
    {
        // The values reached so far stay; only the gesture is closed.
        finishGesture();
        event.consumed = true;
    }

    void onMouseWheelEvent(MouseWheelEvent& event) override
    {
        const CPoint where = shell::localPoint(*this, event.mousePosition);
        const bool fine = event.modifiers.has(ModifierKey::Shift);
        if (plotRect.pointInside(where)) {
            // The selected band's Q wherever the pointer is; band 1's high-pass has none.
            if (!highPass()) {
                const int id = qId + selectedBand;
                editOnce(id, value(id) + event.deltaY * (fine ? 0.005 : 0.04));
            }
            // Taken even when the high-pass has no Q to turn, so the wheel is not passed on to the
            // container.
            event.consumed = true;
        } else if (knobHits[trimKnob].pointInside(where)) {
            // The trim is the only knob that answers the wheel; over the others the event goes to
            // the container.
            editOnce(outputId, value(outputId) + event.deltaY * (fine ? 0.001 : 0.01));
            refresh();
            invalid();
            event.consumed = true;
        } else {
            CViewContainer::onMouseWheelEvent(event);
        }
    }

    bool removed(CView* parent) override
    {
        // The host may close the editor in mid-drag, so the open edits are ended before the view
        // leaves its parent.
        finishGesture();
        shell::stopRefreshTimer(timer);
        picture.release(); // a closed editor holds no images
        return CViewContainer::removed(parent);
    }

    bool attached(CView* parent) override
    {
        const bool result = CViewContainer::attached(parent);
        // Without a successful attach no timer runs; removed() stops the one started here.
        if (result)
            timer = shell::startRefreshTimer(this);
        return result;
    }

    // Typed entry in a value box, in the box's own unit.
    void valueChanged(CControl* control) override
    {
        auto* box = dynamic_cast<CTextEdit*>(control);
        // The unsigned comparison turns negative tags away too: -1 becomes 4294967295.
        if (!box || static_cast<std::uint32_t>(box->getTag()) >= static_cast<std::uint32_t>(boxCount))
            return;
        const int tag = box->getTag();
        double x = 0;
        // Band 1's high-pass has neither gain nor Q: those boxes only show its slope and response.
        if (!shell::parsePlainValue(box->getText().data(), x) || (highPass() && (tag == gainKnob || tag == qKnob))) {
            // Nothing is edited. refresh() puts the parameter's own text back over the entry,
            // unless the box is still open for typing.
            refresh();
            return;
        }
        const int b = selectedBand;
        switch (tag) {
        case frequencyKnob:
            // The flag picks the scale, false for frequency and true for Q, as in logText().
            editOnce(frequencyId + b, logToNormalized(x, false));
            break;
        case gainKnob:
            editOnce(gainId + b, dbToNormalized(x, gainMinimum(), gainMaximum()));
            break;
        case qKnob:
            editOnce(qId + b, logToNormalized(x, true));
            break;
        default:
            editOnce(outputId, dbToNormalized(x, outputMinimum(), outputMaximum()));
            break;
        }
        refresh();
        invalid();
    }

    // The analyser's next frame, then the value boxes' texts.
    void refresh()
    {
        // Null while no meter is connected; the bars then keep their levels.
        const auto& spectrum = controller->meter;
        if (rtaOn && spectrum) {
            if (analysis.update(*spectrum)) {
                rtaHasData = true;
                staleTicks = 0;
            } else {
                // Without a new frame the bars sink by fallDb per call, down to floorDb, instead
                // of standing still.
                for (float& band : analysis.bands)
                    band = std::max(band - SpectrumAnalysis::fallDb, SpectrumAnalysis::floorDb);
                // About a second (31 ticks) without a frame: the audio has stopped.
                if (staleTicks++ > 29)
                    rtaHasData = false;
            }
        }

        const int b = selectedBand;
        const bool hp = highPass();
        // In the order of Knob. In high-pass the gain and Q boxes show fixed words, and
        // valueChanged() turns away what is typed into them.
        const std::array<std::string, boxCount> texts{
            logText(value(frequencyId + b), false),
            hp ? std::string("12 dB/oct") : dbText(value(gainId + b), gainMinimum(), gainMaximum()),
            hp ? std::string("Butterworth") : logText(value(qId + b), true),
            dbText(value(outputId), outputMinimum(), outputMaximum()),
        };
        for (int j = 0; j < boxCount; ++j) {
            CTextEdit* box = valueBoxes[j];
            if (box->getPlatformTextEdit())
                continue; // the user is typing in it
            // Compared first, so that a tick without a change touches no box.
            if (box->getText() != texts[j].c_str())
                box->setText(texts[j].c_str());
        }
    }

    // Where band k's handle sits: its frequency across, its gain (band 1's high-pass:
    // the -3 dB of its cutoff) down.
    CPoint pointFor(int k) const
    {
        // The frequency scale is the parameter's own: its normalized value is the position.
        const double n = std::clamp(value(frequencyId + k), 0.0, 1.0);
        const double g = k == 0 && highPassOn() ? highPassCutoffDb
                                                : dbToPlain(value(gainId + k), gainMinimum(), gainMaximum());
        // A normalized frequency of 0.5 lands at x = 64 + 440 = 504, and a gain of 6 dB at y = 108
        // + 9 * 10.4 = 201.6.
        return CPoint(plotRect.left + n * plotRect.getWidth(), gainY(g));
    }

    void knob(CDrawContext* context, const CPoint& centre, double v, const CColor& colour) const
    {
        shell::drawKnob(context, centre, v, colour);
    }

private:
    void editOnce(int id, double v) { shell::completeEdit(*controller, id, v); }

    // Opens one gesture over these ids; every one is ended by finishGesture.
    void beginGesture(std::initializer_list<int> ids)
    {
        // This overwrites the list, so a gesture still open has to be finished first, or its
        // parameters would never get their endEdit. pressPlot() and pressKnob() both do that.
        gestureIds.assign(ids.begin(), ids.end());
        for (const int id : gestureIds)
            controller->beginEdit(static_cast<Steinberg::Vst::ParamID>(id));
    }

    void setValue(int id, double v)
    {
        const auto param = static_cast<Steinberg::Vst::ParamID>(id);
        // A drag can lead past the plot's edge or a knob's end; the value then stops at its limit.
        v = std::clamp(v, 0.0, 1.0);
        // The controller's own value changes first, so that the next redraw shows it; performEdit
        // then reports it to the host, which expects it between beginEdit and endEdit of the same
        // parameter. The id therefore has to belong to the open gesture.
        controller->setParamNormalized(param, v);
        controller->performEdit(param, v);
    }

    void finishGesture()
    {
        // With no gesture open the loop sends nothing, so callers need not ask first.
        for (const int id : gestureIds)
            controller->endEdit(static_cast<Steinberg::Vst::ParamID>(id));
        gestureIds.clear();
        dragging = false;
    }

    // Tells what the drag was opened with. The high-pass switch can change in mid-drag, and asking
    // highPass() instead could then edit a gain that had no beginEdit.
    bool inGesture(int id) const { return std::find(gestureIds.begin(), gestureIds.end(), id) != gestureIds.end(); }

    double value(int id) const { return controller->getParamNormalized(static_cast<Steinberg::Vst::ParamID>(id)); }
    bool bypassed() const { return value(bypassId) >= 0.5; }
    bool highPassOn() const { return value(highPassId) >= 0.5; }
    // Band 1 is selected and runs as the high-pass.
    bool highPass() const { return selectedBand == 0 && highPassOn(); }
    // The high-pass switch outranks band 1's stored shape, which keeps its value meanwhile and
    // counts again once the switch is off.
    int shapeOf(int band) const
    {
        return band == 0 && highPassOn() ? highPassShape : shapeIndex(value(shapeId + band));
    }

    static double gainMinimum() { return parameterRows[gainId].minimum; }
    static double gainMaximum() { return parameterRows[gainId].maximum; }
    static double outputMinimum() { return parameterRows[outputId].minimum; }
    static double outputMaximum() { return parameterRows[outputId].maximum; }

    double frequencyX(double f) const
    {
        // 200 Hz gives ln 10 / ln 1000 = 1/3 and so x = 357.3. Frequencies below 20 Hz, 0
        // included, go to the left edge without a logarithm being taken; those above 20 kHz go to
        // the right edge.
        const double n = f < 20 ? 0.0 : std::clamp(std::log(f / 20) / std::log(1000.0), 0.0, 1.0);
        return plotRect.left + n * plotRect.getWidth();
    }
    // 0 dB lies at 108 + 15 * 10.4 = 264. The result is not limited to the plot; buildCurves()
    // does that for its points.
    double gainY(double db) const { return plotRect.top + (plotTopDb - db) * plotRect.getHeight() / plotRangeDb; }

    bool pressShapeButton(const CPoint& where)
    {
        const int b = selectedBand;
        // Bands 2 to 5 have no shape buttons. For them, and for a press beside the column, the
        // caller goes on to the other areas.
        if ((b != 0 && b != bandCount - 1) || where.x < shapeButtonLeft || where.x >= shapeButtonRight)
            return false;
        const int buttons = b == 0 ? 4 : 3;
        for (int i = 0; i < buttons; ++i) {
            // The lower edge is excluded: the button for i = 2 takes y from 588 up to just under
            // 606.
            const double top = shapeButtonTop + shapeButtonPitch * i;
            if (where.y < top || where.y >= top + shapeButtonHeight)
                continue;
            // A click on band 1 can make two edits: Low shelf sets the high-pass switch to 0 and
            // the shape to 0.5, while High-pass sets the switch to 1 and leaves the shape as it
            // is. An open drag is ended before them.
            finishGesture();
            if (b == 0)
                editOnce(highPassId, i == highPassShape ? 1.0 : 0.0);
            if (i < highPassShape)
                editOnce(shapeId + b, i * 0.5);
            refresh();
            invalid();
            return true;
        }
        return false;
    }

    void pressPlot(const CPoint& where, std::uint32_t clickCount, const Modifiers& modifiers)
    {
        finishGesture();
        // The nearest handle; of equally near ones the lower band.
        double nearest = std::numeric_limits<double>::infinity();
        for (int k = 0; k < bandCount; ++k) {
            const CPoint handle = pointFor(k);
            const double distance = std::hypot(where.x - handle.x, where.y - handle.y);
            if (distance < nearest) {
                nearest = distance;
                // The nearest band becomes the selected one however far away the click is.
                selectedBand = k;
            }
        }
        const int b = selectedBand;
        const bool hp = highPass();
        // The second press puts the gain in the middle of its range and opens no drag. In
        // high-pass there is no gain to reset, so it only selects the band.
        if (clickCount >= 2) {
            if (!hp)
                editOnce(gainId + b, 0.5);
            refresh();
            invalid();
            return;
        }
        // The high-pass has no Q, so Alt there gives the same frequency drag as a plain press.
        dragMode = modifiers.has(ModifierKey::Alt) && !hp ? handleQDrag : handleDrag;
        if (hp)
            beginGesture({frequencyId});
        else if (dragMode == handleQDrag)
            beginGesture({qId + b});
        else
            beginGesture({frequencyId + b, gainId + b});
        // Far from every handle: the nearest one comes to the click, inside the drag's gesture.
        if (nearest > jumpDistance && dragMode == handleDrag) {
            // The inverse of pointFor(): a click at x = 284 gives (284 - 64) / 880 = 0.25. For the
            // gain, y = 201.6 gives 93.6 * -30 / 312 + 15 = 6 dB, which is then normalized over
            // the parameter's range; setValue() limits clicks beyond that range.
            setValue(frequencyId + b, (where.x - plotRect.left) / plotRect.getWidth());
            if (!hp)
                setValue(gainId + b,
                         ((where.y - plotRect.top) * -plotRangeDb / plotRect.getHeight() + plotTopDb - gainMinimum()) /
                             (gainMaximum() - gainMinimum()));
        }
        lastPoint = where;
        // From here on onMouseMoveEvent() applies the drag, until finishGesture() clears this
        // flag.
        dragging = true;
        refresh();
        invalid();
    }

    bool pressKnob(const CPoint& where, std::uint32_t clickCount)
    {
        int knob = -1;
        // The loop ends at the first hit; knob stays -1 if there is none.
        for (int j = 0; j < boxCount && knob < 0; ++j)
            if (knobHits[j].pointInside(where))
                knob = j;
        if (knob < 0)
            return false;
        if (highPass() && (knob == gainKnob || knob == qKnob))
            return true; // inert: the high-pass has neither
        finishGesture();
        // Only the trim resets on a double-click; on the other knobs the second press simply
        // starts another drag.
        if (knob == trimKnob && clickCount >= 2) {
            editOnce(outputId, defaultValues[outputId]);
            refresh();
            invalid();
            return true;
        }
        const int b = selectedBand;
        // Both tables follow the order of Knob. The mode and the id of one row must mean the same
        // parameter: onMouseMoveEvent() picks the parameter by the mode, and setValue() needs it
        // in the gesture opened here.
        static constexpr std::array<DragMode, boxCount> modes{frequencyDrag, gainDrag, qDrag, trimDrag};
        const std::array<int, boxCount> ids{frequencyId + b, gainId + b, qId + b, outputId};
        dragMode = modes[knob];
        beginGesture({ids[knob]});
        dragging = true;
        lastPoint = where;
        return true;
    }

    const char* analyserStatus() const
    {
        // Asked in this order, the switch, the connection, then the data, the line names the first
        // thing that is lacking.
        if (!rtaOn)
            return "RTA OFF";
        if (!controller->meter)
            return "INPUT RTA / awaiting host connection";
        return rtaHasData ? "INPUT RTA / dBFS" : "INPUT RTA / waiting for audio";
    }

    void drawButtons(CDrawContext* context) const
    {
        if (rtaOn)
            shell::drawButton(context, rtaButton, palette::blue, "RTA", palette::plotBack);
        else
            shell::drawButton(context, rtaButton, palette::grid, "RTA", palette::text);
        const double bypass = value(bypassId);
        shell::drawButton(context, bypassButton, bypass < 0.5 ? bypassOff : palette::grid,
                          bypass > 0.5 ? "BYPASS" : "ON", bypass < 0.5 ? palette::plotBack : palette::text);
    }

    void drawGrids(CDrawContext* context) const
    {
        context->setFillColor(palette::plotBack);
        context->drawRect(plotRect, kDrawFilled);
        context->setFrameColor(palette::grid);
        context->setLineWidth(1);
        for (std::size_t i = 0; i < gridFrequencies.size(); ++i) {
            const double x = frequencyX(gridFrequencies[i]);
            context->drawLine(CPoint(x, plotRect.top), CPoint(x, plotRect.bottom));
            drawText(context, gridLabels[i], CRect(x - 23, plotRect.bottom + 4, x + 23, plotRect.bottom + 26),
                     kNormalFontSmall, palette::muted);
        }
        char label[16];
        for (const double db : gridGains) {
            const double y = gainY(db);
            context->drawLine(CPoint(plotRect.left, y), CPoint(plotRect.right, y));
            // The plus flag gives +6 and -12, and +0 for the middle line.
            std::snprintf(label, sizeof label, "%+.0f", db);
            drawText(context, label, CRect(15, y - 10, 55, y + 10), kNormalFontSmall, palette::muted);
        }
        drawText(context, "dB", CRect(16, 88, 55, 105), kNormalFontSmall, palette::muted);
    }

    void drawAnalyser(CDrawContext* context) const
    {
        const double h = plotRect.getHeight();
        const double w = plotRect.getWidth();
        drawText(context, "dBFS", CRect(947, 88, 998, 105), kNormalFontSmall, palette::muted);
        char label[16];
        for (const double level : {0.0, -30.0, -60.0, -90.0}) {
            // The bars have their own scale, 0 dB at the top and -90 dB at the bottom, apart from
            // the gain grid: -30 dB lies at 108 + 104 = 212.
            const double y = plotRect.top + h * level / -analyserRangeDb;
            std::snprintf(label, sizeof label, "%.0f", level);
            drawText(context, label, CRect(948, y - 8, 995, y + 10), kNormalFontSmall, palette::muted);
        }
        // The bars stand on whole device pixels, where aliased and antialiased coverage
        // are the same. Drawn aliased as one path, they are one fill in cairo: cheaper
        // than a drawRect each.
        const CGraphicsTransform& device = context->getCurrentTransform();
        const CGraphicsTransform fromDevice = device.inverse();
        // Rounds in device pixels and converts back to the view's units, so the edges meet whole
        // pixels when the view is scaled too.
        const auto snap = [&](const CPoint& p) { return fromDevice.transform(device.transform(p).makeIntegral()); };
        constexpr int bars = SpectrumAnalysis::bandCount;
        // owned() takes over the reference the new path comes with, so the path is released when
        // the function ends.
        const auto path = owned(context->createGraphicsPath());
        for (int k = 0; k < bars; ++k) {
            const double fill = std::clamp((analysis.bands[k] + analyserRangeDb) / analyserRangeDb, 0.0, 1.0);
            const CPoint topLeft = snap(CPoint(plotRect.left + k * w / bars, plotRect.bottom - fill * h));
            // One unit short of the next bar's left edge, which leaves a gap between the bars.
            const CPoint bottomRight = snap(CPoint(plotRect.left + (k + 1) * w / bars - 1, plotRect.bottom));
            path->addRect(CRect(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y));
        }
        // Kept and put back below, since the curves and handles drawn next need antialiasing.
        const CDrawMode mode = context->getDrawMode();
        context->setDrawMode(kAliasing);
        context->setFillColor(analyserBar);
        context->drawGraphicsPath(path, CDrawContext::kPathFilled);
        context->setDrawMode(mode);
    }

    // Both curves from the parameters' values, designed by the engine's own formulas.
    void drawCurves(CDrawContext* context) const
    {
        Values values;
        for (int id = 0; id < Identity::parameterCount; ++id)
            values[id] = value(id);
        const double fs = controller->meter ? controller->meter->sampleRate.load(std::memory_order_acquire)
                                            : unlinkedSampleRate;
        // Both curves come from the values, the rate and the selected band alone.
        std::vector<double> from(values.begin(), values.end());
        // This completes the key of the cached paths; Bypass is already among the values. Whatever
        // else buildCurves() comes to depend on has to join it, or outdated curves would stay on
        // show.
        from.insert(from.end(), {fs, double(selectedBand)});
        const auto& paths = curves.get(context, from, [&](CGraphicsPath& selected, CGraphicsPath& sum) {
            buildCurves(values, fs, selected, sum);
        });
        context->setLineWidth(1);
        context->setFrameColor(colors[selectedBand]);
        context->drawGraphicsPath(paths[0], CDrawContext::kPathStroked);
        // The sum comes second, so it lies over the selected band's curve.
        context->setLineWidth(2.5);
        context->setFrameColor(bypassed() ? palette::muted : palette::blue);
        context->drawGraphicsPath(paths[1], CDrawContext::kPathStroked);
    }

    void buildCurves(const Values& values, double fs, CGraphicsPath& selected, CGraphicsPath& sum) const
    {
        std::array<Biquad, bandCount> sections{};
        for (int k = 0; k < bandCount; ++k)
            designSection(sections[k], bandSettings(values, k), fs);

        // With Bypass on the sum is a flat line at 0 dB, and the selected band's own curve is the
        // only one still computed.
        const bool flat = bypassed();
        const double w = plotRect.getWidth();
        // 880 steps, so 881 points one unit apart.
        const int columns = static_cast<int>(w);
        for (int k = 0; k <= columns; ++k) {
            // k = 0 gives 20 Hz, 440 about 632 Hz and 880 gives 20 kHz. At a rate of 32 kHz the
            // limit is 15968 Hz, and the points beyond it repeat the level found there; at 44.1
            // kHz the limit lies above 20 kHz and has no effect.
            const double f = std::min(20.0 * std::pow(1000.0, k / w), curveLimit * fs);
            double total = 0;
            double own = 0;
            for (int band = 0; band < bandCount; ++band) {
                if (flat && band != selectedBand)
                    continue;
                // The floor of 1e-8, or -160 dB, keeps log10 away from 0. Adding decibels
                // multiplies the magnitudes: bands at +6 and -2 dB make +4 dB. The output trim is
                // not part of this sum.
                const double db = 20.0 * std::log10(std::max(sections[band].magnitude(f, fs), 1e-8));
                total += db;
                if (band == selectedBand)
                    own = db;
            }
            const double x = plotRect.left + k;
            // Where a curve leaves the plot it runs along the edge, as a steep high-pass does at
            // the bottom.
            const CPoint ownPoint(x, std::clamp(gainY(own), plotRect.top, plotRect.bottom));
            const CPoint sumPoint(x, std::clamp(gainY(flat ? 0.0 : total), plotRect.top, plotRect.bottom));
            if (k == 0) {
                selected.beginSubpath(ownPoint);
                sum.beginSubpath(sumPoint);
            } else {
                selected.addLine(ownPoint);
                sum.addLine(sumPoint);
            }
        }
    }

    void drawHandles(CDrawContext* context) const
    {
        for (int k = 0; k < bandCount; ++k) {
            const CPoint c = pointFor(k);
            if (k == selectedBand) {
                context->setLineWidth(2);
                context->setFrameColor(colors[k]);
                context->drawEllipse(CRect(c.x - 15, c.y - 15, c.x + 15, c.y + 15), kDrawStroked);
            }
            const CRect disc(c.x - 11, c.y - 11, c.x + 11, c.y + 11);
            context->setFillColor(colors[k]);
            context->drawEllipse(disc, kDrawFilled);
            static constexpr std::array<const char*, bandCount> numbers{"1", "2", "3", "4", "5", "6"};
            // Indexed by shape. The null entry is not read, because a bell shows its band's number
            // instead.
            static constexpr std::array<const char*, 4> letters{nullptr, "L", "H", "HP"};
            const int shape = shapeOf(k);
            drawText(context, shape == bellShape ? numbers[k] : letters[shape], disc, kNormalFontSmall,
                     palette::plotBack);
        }
    }

    void drawLowerPanel(CDrawContext* context) const
    {
        const int b = selectedBand;
        const CColor& colour = colors[b];
        context->setFillColor(lowerPanelFill);
        context->setFrameColor(palette::grid);
        context->setLineWidth(1);
        context->drawRect(lowerPanel, kDrawFilledAndStroked);
        context->setFillColor(colour);
        // A strip along the panel's left edge; its numbers repeat those of lowerPanel and have to
        // move with it.
        context->drawRect(CRect(24, 490, 29, 636), kDrawFilled);
        char title[24];
        std::snprintf(title, sizeof title, "Band %d", b + 1);
        drawText(context, title, CRect(43, 515, 175, 545), kNormalFontVeryBig, palette::text, kLeftText);

        const int shape = shapeOf(b);
        if (b == 0 || b == bandCount - 1) {
            // The same counts and positions as in pressShapeButton(), so that each button drawn is
            // also one that can be pressed.
            const int buttons = b == 0 ? 4 : 3;
            for (int i = 0; i < buttons; ++i) {
                const double top = shapeButtonTop + shapeButtonPitch * i;
                const CRect rect(shapeButtonLeft, top, shapeButtonRight, top + shapeButtonHeight);
                if (i == shape)
                    shell::drawButton(context, rect, colour, shapeButtonNames[i], palette::plotBack);
                else
                    shell::drawButton(context, rect, palette::grid, shapeButtonNames[i], palette::text);
            }
        } else {
            drawText(context, shapeNames[shape], CRect(44, 550, 180, 575), kNormalFont, palette::muted, kLeftText);
        }

        // In high-pass the gain and Q knobs stand muted at mid-scale whatever their parameters
        // hold, to match pressKnob(), which ignores them.
        const bool hp = highPass();
        const std::array<double, boxCount> knobValues{value(frequencyId + b), hp ? 0.5 : value(gainId + b),
                                                      hp ? 0.5 : value(qId + b), value(outputId)};
        const std::array<CColor, boxCount> knobColours{colour, hp ? palette::muted : colour,
                                                       hp ? palette::muted : colour, palette::blue};
        const std::array<const char*, boxCount> labels{"Frequency / Hz", hp ? "Slope" : "Gain / dB",
                                                       hp ? "Response" : "Width / Q", "Trim / dB"};
        for (int j = 0; j < boxCount; ++j) {
            knob(context, CPoint(knobX[j], knobY), knobValues[j], knobColours[j]);
            drawText(context, labels[j], knobLabels[j], kNormalFontSmall, palette::muted);
        }
    }

public:
    // Not owned: the controller has to outlive the view.
    Controller* controller;
    std::array<CTextEdit*, boxCount> valueBoxes{};
    SharedPointer<CVSTGUITimer> timer;
    CRect plotRect = plotArea;
    // Counted from 0, so the view opens with band 2 selected. Only pressPlot() changes it.
    std::int32_t selectedBand = 1;
    // Has a meaning only while dragging is set; afterwards it keeps the last mode.
    std::int32_t dragMode = handleDrag;
    bool dragging = false;
    bool rtaOn = true;
    bool rtaHasData = false;
    // Where the last drag step ended, in the view's own coordinates.
    CPoint lastPoint{0, 0};
    // Parameters that have had their beginEdit and still await their endEdit; empty when no drag
    // is running.
    std::vector<std::int32_t> gestureIds;
    SpectrumAnalysis analysis;
    // Refreshes in a row that found no new analyser frame; a frame sets it back to 0.
    std::int32_t staleTicks = 0;
    shell::RetainedPicture picture;
    // The selected band's curve and the sum.
    mutable shell::CachedPaths<2> curves;
};

// Binds the shell's editor frame to this plugin and to Graph as its view, and takes over the
// frame's constructors unchanged.
class Editor : public shell::EditorFrame<Plugin, Graph>
{
public:
    using EditorFrame::EditorFrame;
};

} // namespace

// Makes a new editor on each call and leaves it to the caller to release.
Steinberg::IPlugView* Plugin::createEditor(Controller& controller) { return new Editor(controller); }

} // namespace vl
