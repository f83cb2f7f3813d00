#pragma once
// The graph view every table-driven editor derives its Graph from: the value boxes,
// the refresh timer, level displays, typed entry, complete edits, the ending of drag
// gestures, and the common elements' drawing and gestures. A plug-in's Graph adds its
// plot, its own areas and the order in which everything is drawn and hit.
#include "shell/controller.h"
#include "shell/editor/graph_view.h"
#include "shell/editor/look.h"
#include "shell/editor/picture.h"
#include "shell/table_parameter.h"

#include "vstgui/vstgui.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numbers>

namespace vl::shell {

template <class Plugin>
class GraphFrame : public VSTGUI::CViewContainer, public VSTGUI::IControlListener
{
public:
    using EditController = Controller<Plugin>;
    using Mapping = TableMapping<Plugin>;
    static constexpr int knobCount = 6;
    static constexpr std::uint32_t timerInterval = refreshInterval;
    static constexpr double levelFloor = -120;
    static constexpr double levelFallPerTick = 2;

    GraphFrame(EditController& controller, const VSTGUI::CRect& plotRect, const EditorLook& look)
        : CViewContainer(layout::view), controller(&controller), plotRect(plotRect), look(look)
    {
        setTransparency(true);
        for (int j = 0; j < knobCount; ++j) {
            auto* box = new VSTGUI::CTextEdit(layout::valueBox(j), this, j, "0.0");
            box->setFont(VSTGUI::kNormalFont);
            box->setFontColor(palette::text);
            box->setBackColor(palette::valueBoxBack);
            box->setFrameColor(palette::grid);
            valueBoxes[j] = box;
            addView(box);
        }
    }

    ~GraphFrame() override
    {
        endGesture();
        stopTimer();
    }

    bool attached(VSTGUI::CView* parent) override
    {
        const bool result = CViewContainer::attached(parent);
        if (result)
            timer = startRefreshTimer(this);
        return result;
    }

    bool removed(VSTGUI::CView* parent) override
    {
        endGesture();
        stopTimer();
        picture.release(); // a closed editor holds no images
        return CViewContainer::removed(parent);
    }

    void onMouseUpEvent(VSTGUI::MouseUpEvent& event) override
    {
        if (dragParam >= 0) {
            endGesture();
            event.consumed = true;
            return;
        }
        CViewContainer::onMouseUpEvent(event);
    }

    void onMouseCancelEvent(VSTGUI::MouseCancelEvent& event) override
    {
        endGesture();
        event.consumed = true;
    }

    // One complete edit: begin, set, perform, end.
    void edit(int id, double value) { completeEdit(*controller, id, value); }

    // Level displays from the meter record, value-box texts from the parameters.
    virtual void refresh()
    {
        refreshLevels();
        refreshValueBoxes();
    }

    // What the last refreshLevels() found in the meter record.
    enum class MeterUpdate { none, unchanged, changed };

    // Levels jump up to a new peak at once and fall 2 dB per tick to the floor.
    MeterUpdate refreshLevels()
    {
        const auto& meter = controller->meter;
        if (!meter)
            return MeterUpdate::none;
        // The count is loaded with acquire ordering: the values stored before it was
        // raised are then visible. Values of a later block may be seen too; they are only shown.
        const std::uint64_t count = meter->updateCount.load(std::memory_order_acquire);
        if (count == lastUpdateCount) {
            inLevel = std::max(inLevel - levelFallPerTick, levelFloor);
            outLevel = std::max(outLevel - levelFallPerTick, levelFloor);
            return MeterUpdate::unchanged;
        }
        lastUpdateCount = count;
        inLevel = std::max(inLevel - levelFallPerTick, meter->inputPeakDb.load(std::memory_order_relaxed));
        outLevel = std::max(outLevel - levelFallPerTick, meter->outputPeakDb.load(std::memory_order_relaxed));
        return MeterUpdate::changed;
    }

    // The reduction the record holds; read after refreshLevels() reported a change.
    double meterReductionDb() const { return controller->meter->reductionDb.load(std::memory_order_relaxed); }

    void refreshValueBoxes()
    {
        for (int j = 0; j < knobCount; ++j) {
            VSTGUI::CTextEdit* box = valueBoxes[j];
            if (box->getPlatformTextEdit())
                continue; // the user is typing in it
            char text[32];
            Mapping::format(Mapping::toPlain(static_cast<Steinberg::uint32>(j), parameter(j)), text);
            if (box->getText() != text)
                box->setText(text);
        }
    }

    // Typed entry in a value box.
    void valueChanged(VSTGUI::CControl* control) override
    {
        auto* box = dynamic_cast<VSTGUI::CTextEdit*>(control);
        if (!box || static_cast<std::uint32_t>(box->getTag()) >= static_cast<std::uint32_t>(knobCount))
            return;
        const auto id = static_cast<Steinberg::uint32>(box->getTag());
        double plain = 0;
        if (!parsePlainValue(box->getText().data(), plain)) {
            refresh(); // puts the parameter's text back
            return;
        }
        plain = std::clamp(plain, Plugin::minimum[id], Plugin::maximum[id]);
        edit(static_cast<int>(id), Mapping::toNormalized(id, plain));
        refresh();
        invalid();
    }

    // A number with nothing but spaces after it; not infinite, not a NaN.
    static bool parsePlainValue(const char* text, double& value) { return shell::parsePlainValue(text, value); }

protected:
    double parameter(int id) const { return controller->getParamNormalized(static_cast<Steinberg::Vst::ParamID>(id)); }

    // Mouse positions arrive in the parent's coordinates.
    VSTGUI::CPoint local(const VSTGUI::CPoint& where) const { return localPoint(*this, where); }

    // Closes a running drag gesture with its one endEdit.
    void endGesture()
    {
        if (dragParam >= 0)
            controller->endEdit(static_cast<Steinberg::Vst::ParamID>(dragParam));
        dragParam = -1;
        knobDrag = false;
    }

    // A move of a running drag without the button held ends the drag with its endEdit
    // and changes nothing; true when it did.
    bool endDragWithoutButton(VSTGUI::MouseMoveEvent& event)
    {
        if (dragButtonHeld(event))
            return false;
        endGesture();
        event.consumed = true;
        return true;
    }

    void beginDrag(int id, const VSTGUI::CPoint& where, bool onKnob)
    {
        dragParam = id;
        knobDrag = onKnob;
        controller->beginEdit(static_cast<Steinberg::Vst::ParamID>(id));
        lastPoint = where;
    }

    // A move of the running drag: the gesture is already open.
    void sendDragValue(double value, const VSTGUI::CPoint& where)
    {
        const auto param = static_cast<Steinberg::Vst::ParamID>(dragParam);
        const double v = std::clamp(value, 0.0, 1.0);
        controller->setParamNormalized(param, v);
        controller->performEdit(param, v);
        lastPoint = where;
        refresh();
        invalid();
    }

    static double fineFactor(const VSTGUI::Modifiers& modifiers) { return shell::fineFactor(modifiers); }

    bool bypassed() const { return parameter(Plugin::bypassId) >= 0.5; }

    // The bypass button toggles Bypass in one complete edit; a running drag goes on.
    bool pressBypass(const VSTGUI::CPoint& where)
    {
        if (!layout::bypassButton.pointInside(where))
            return false;
        edit(Plugin::bypassId, bypassed() ? 0.0 : 1.0);
        return true;
    }

    // A press on a knob: a double-click resets it, a single press starts a drag.
    bool pressKnob(const VSTGUI::CPoint& where, std::uint32_t clickCount)
    {
        int knob = -1;
        for (int j = 0; j < knobCount && knob < 0; ++j)
            if (layout::knobHit(j).pointInside(where))
                knob = j;
        if (knob < 0)
            return false;
        endGesture();
        if (clickCount >= 2)
            edit(knob, Plugin::defaultValues[knob]);
        else
            beginDrag(knob, where, true);
        return true;
    }

    // Up raises the value; 180 points sweep the whole range (1800 with Shift).
    void dragKnob(const VSTGUI::CPoint& where, const VSTGUI::Modifiers& modifiers)
    {
        const double dy = where.y - lastPoint.y;
        sendDragValue(parameter(dragParam) + fineFactor(modifiers) * dy / -180.0, where);
    }

    // A mouse down: only the left button alone is the editor's. The bypass button,
    // then the plug-in's own areas (ownAreas(where, clickCount) tells whether they
    // took the press), then the knob row; any other press goes to the container.
    template <class OwnAreas>
    void pressAreas(VSTGUI::MouseDownEvent& event, OwnAreas ownAreas)
    {
        const VSTGUI::CPoint where = local(event.mousePosition);
        if (event.buttonState.isLeft() &&
            (pressBypass(where) || ownAreas(where, event.clickCount) || pressKnob(where, event.clickCount)))
            event.consumed = true;
        else
            CViewContainer::onMouseDownEvent(event);
    }

    // A press on a plot area that edits target: a double click resets it to its
    // default, a single press starts a handle drag. A running gesture ends first.
    void pressPlot(int target, const VSTGUI::CPoint& where, std::uint32_t clickCount)
    {
        endGesture();
        if (clickCount >= 2) {
            edit(target, Plugin::defaultValues[target]);
            refresh();
            invalid();
        } else {
            beginDrag(target, where, false);
        }
    }

    // A mouse move: the running knob drag, or the running handle drag with the value
    // handleValue(where, fine) gives; without a drag the container's handling.
    template <class HandleValue>
    void moveDrag(VSTGUI::MouseMoveEvent& event, HandleValue handleValue)
    {
        if (dragParam < 0) {
            CViewContainer::onMouseMoveEvent(event);
            return;
        }
        if (endDragWithoutButton(event))
            return;
        const VSTGUI::CPoint where = local(event.mousePosition);
        if (knobDrag)
            dragKnob(where, event.modifiers);
        else
            sendDragValue(handleValue(where, fineFactor(event.modifiers)), where);
        event.consumed = true;
    }

    // The wheel over the plot steps id by one unit of its plain value per notch (a
    // tenth with Shift), in one complete edit; elsewhere the container's handling.
    void wheelOverPlot(VSTGUI::MouseWheelEvent& event, int id)
    {
        if (!plotRect.pointInside(local(event.mousePosition))) {
            CViewContainer::onMouseWheelEvent(event);
            return;
        }
        const auto row = static_cast<Steinberg::uint32>(id);
        const double plain = Mapping::toPlain(row, parameter(id)) + event.deltaY * fineFactor(event.modifiers);
        edit(id, Mapping::toNormalized(row, plain));
        event.consumed = true;
    }

    // The plug-in's own picture in view coordinates, anti-aliased, then the value
    // boxes over it; the view is clean afterwards. drawFirst(layer) draws onto layer
    // the picture's base layer, everything drawn from the values the whole picture
    // follows (those in no part of describePicture), before drawOwn draws the rest.
    // Only what changed since the picture last drawn on the same surface is drawn
    // again, with the same code under a clip, over the base layer's image (see picture.h).
    // drawStatic(layer) draws first what follows no value at all (RetainedPicture::drawBaseLayer).
    template <class DrawStatic, class DrawFirst, class DrawOwn>
    void drawView(VSTGUI::CDrawContext* context, const VSTGUI::CRect& updateRect, DrawStatic drawStatic,
                  DrawFirst drawFirst, DrawOwn drawOwn)
    {
        picture.draw(context, updateRect, getViewSize(), pictureState(), [&](const VSTGUI::CRect& area) {
            context->saveGlobalState();
            {
                VSTGUI::CDrawContext::Transform origin(
                    *context, VSTGUI::CGraphicsTransform().translate(getViewSize().left, getViewSize().top));
                context->setDrawMode(VSTGUI::kAntiAliasing);
                picture.drawBaseLayer(context, drawStatic, drawFirst);
                drawOwn();
            }
            context->restoreGlobalState();
            CViewContainer::drawRect(context, area);
        });
        setDirty(false);
    }

public:
    VSTGUI::CRect changedArea(const VSTGUI::CRect& rect, std::uint64_t surfaceSerial) override
    {
        return picture.changedArea(pictureState(), rect, getViewSize(), surfaceSerial);
    }

    // The panel covers the whole view.
    bool drawsOpaque() const override { return true; }

protected:
    PictureState pictureState() const
    {
        PictureState state;
        describePicture(state);
        return state;
    }

    // What the picture is drawn from: every parameter and the value boxes, and the
    // levels, which only the meter column and the readout show. A plug-in that draws
    // from more adds it.
    virtual void describePicture(PictureState& state) const
    {
        state.parameters(*controller);
        for (VSTGUI::CTextEdit* box : valueBoxes)
            state.textBox(*box);
        state.whole(dragParam);
        state.whole(knobDrag);
        state.part(layout::inputTrough, {inLevel});
        state.part(layout::outputTrough, {outLevel});
        state.part(layout::levelReadout, {inLevel, outLevel});
    }

    // A grid line across the plot at y, labelled "%.0f" of value left of the plot
    // (the grid's colour and line width are the caller's).
    void drawLevelGridLine(VSTGUI::CDrawContext* context, double y, double value) const
    {
        context->drawLine(VSTGUI::CPoint(plotRect.left, y), VSTGUI::CPoint(plotRect.right, y));
        char label[16];
        std::snprintf(label, sizeof label, "%.0f", value);
        drawText(context, label, VSTGUI::CRect(22, y - 10, 63, y + 10), VSTGUI::kNormalFontSmall, palette::muted);
    }

    void drawPanelAndTitles(VSTGUI::CDrawContext* context) const
    {
        context->setFillColor(palette::panel);
        context->drawRect(layout::view, VSTGUI::kDrawFilled);
        drawText(context, look.title, look.titleRect, VSTGUI::kNormalFontVeryBig, palette::text, VSTGUI::kLeftText);
        drawText(context, look.subtitle, look.subtitleRect, VSTGUI::kNormalFontSmall, palette::muted,
                 VSTGUI::kLeftText);
    }

    void drawBypassButton(VSTGUI::CDrawContext* context) const
    {
        if (bypassed())
            drawButton(context, layout::bypassButton, palette::grid, "BYPASS", palette::text);
        else
            drawButton(context, layout::bypassButton, palette::green, "ON", palette::plotBack);
    }

    void drawMeterColumn(VSTGUI::CDrawContext* context) const
    {
        using VSTGUI::CRect;
        drawText(context, "LEVEL / dBFS", layout::meterTitle, VSTGUI::kNormalFontSmall, palette::muted);
        drawText(context, "IN", layout::meterInLabel, VSTGUI::kNormalFontSmall, palette::muted);
        drawText(context, "OUT", layout::meterOutLabel, VSTGUI::kNormalFontSmall, palette::muted);
        context->setFillColor(palette::plotBack);
        context->drawRect(layout::inputTrough, VSTGUI::kDrawFilled);
        context->drawRect(layout::outputTrough, VSTGUI::kDrawFilled);
        auto bar = [context](const CRect& trough, double level, const VSTGUI::CColor& colour) {
            const double top = meterBarTop(level);
            if (top >= trough.bottom)
                return;
            context->setFillColor(colour);
            context->drawRect(CRect(trough.left, top, trough.right, trough.bottom), VSTGUI::kDrawFilled);
        };
        bar(layout::inputTrough, inLevel, palette::inputBar);
        bar(layout::outputTrough, outLevel, palette::green);
        for (double d = 0; d >= -layout::meterRangeDb; d -= 20) {
            const double y = layout::meterTop + (layout::meterBottom - layout::meterTop) * -d / layout::meterRangeDb;
            char label[16];
            std::snprintf(label, sizeof label, "%.0f", d);
            drawText(context, label, CRect(933, y - 9, 979, y + 9), VSTGUI::kNormalFontSmall, palette::muted);
        }
    }

    void drawLevelReadout(VSTGUI::CDrawContext* context) const
    {
        char readout[64];
        std::snprintf(readout, sizeof readout, "IN %.1f / OUT %.1f", inLevel, outLevel);
        drawText(context, readout, layout::levelReadout, VSTGUI::kNormalFontSmall, palette::muted);
    }

    void drawHelpLine(VSTGUI::CDrawContext* context) const
    {
        drawText(context, look.help, look.helpRect, VSTGUI::kNormalFontSmall, palette::muted, VSTGUI::kLeftText);
    }

    void drawKnobs(VSTGUI::CDrawContext* context) const
    {
        using VSTGUI::CPoint;
        using VSTGUI::CRect;
        if (!inClip(context, reach(layout::knobPanel, 1)))
            return;
        context->setFillColor(palette::knobPanelFill);
        context->setFrameColor(palette::grid);
        context->setLineWidth(1);
        context->drawRect(layout::knobPanel, VSTGUI::kDrawFilledAndStroked);
        for (int j = 0; j < knobCount; ++j) {
            drawKnob(context, CPoint(layout::knobX + layout::knobSpacing * j, layout::knobY), parameter(j),
                     look.arcColours[j]);
            drawText(context, look.knobLabels[j], layout::knobLabel(j), VSTGUI::kNormalFontSmall, palette::muted);
        }
    }

    EditController* controller;
    std::array<VSTGUI::CTextEdit*, knobCount> valueBoxes{};
    VSTGUI::SharedPointer<VSTGUI::CVSTGUITimer> timer;
    VSTGUI::CRect plotRect;
    int dragParam = -1;
    bool knobDrag = false;
    VSTGUI::CPoint lastPoint{0, 0};
    double inLevel = levelFloor;
    double outLevel = levelFloor;
    std::uint64_t lastUpdateCount = 0;
    const EditorLook& look;
    RetainedPicture picture;

private:
    void stopTimer() { stopRefreshTimer(timer); }
};

} // namespace vl::shell
