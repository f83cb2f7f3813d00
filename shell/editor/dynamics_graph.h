#pragma once
// The graph view of the two dynamics editors (compressor, gate): a square level plot
// with the static transfer curve, a threshold handle T and a second handle, the
// gain-reduction readout and the status line. Both editors hit and drag the same
// way: the nearer handle's parameter (ids 0 and 1), Alt-drag and the wheel edit id 2,
// a double-click resets. Handle 1 is purple. Each plug-in's Graph adds its curve, handle positions,
// drag laws, reduction law, meters and drawing order.
#include "shell/editor/graph.h"

#include <string>

namespace vl::shell {

template <class Plugin>
class DynamicsGraph : public GraphFrame<Plugin>
{
public:
    using Base = GraphFrame<Plugin>;
    using typename Base::EditController;
    // The parameter that Alt-drags and wheel steps edit.
    static constexpr int altParam = 2;
    static constexpr double handleRadius = 12;
    static constexpr double ringRadius = 16;

    DynamicsGraph(EditController& editController, const EditorLook& editorLook, double rangeDb, const char* letter)
        : Base(editController, VSTGUI::CRect(72, 110, 800, 420), editorLook), plotRangeDb(rangeDb), secondLetter(letter)
    { }

    // The screen position of handle 0 (T) or 1.
    virtual VSTGUI::CPoint handle(int index) const = 0;

    // The levels and the reduction change only the live display in the plot, the status
    // line, the readout and the plug-in's meters, so a tick while audio plays redraws
    // only those areas.
    void describePicture(PictureState& state) const override
    {
        Base::describePicture(state);
        state.whole(activeHandle);
        const bool shown = live();
        state.part(reach(statusRect()), {this->controller->meter ? 1.0 : 0.0, shown ? 1.0 : 0.0});
        describeLive(state, shown);
        state.part(reach(reductionReadoutRect), {reductionLevel});
        describeMeters(state);
    }

    // The areas the live display in the plot covers, with what it is drawn from; the
    // same parts, empty, while it is not shown.
    virtual void describeLive(PictureState& state, bool shown) const = 0;

    // The areas of the plug-in's meters with the levels they show.
    virtual void describeMeters(PictureState& state) const = 0;

    // The handle nearest the last click in the plot; it carries the ring.
    int activeHandle = 0;
    // The displayed gain reduction in dB.
    double reductionLevel = 0;

    std::string reductionReadout() const
    {
        char text[48];
        std::snprintf(text, sizeof text, "GR  %.1f dB", reductionLevel);
        return text;
    }

    const char* statusText() const
    {
        if (!this->controller->meter)
            return "Awaiting host connection";
        return live() ? "LIVE INPUT / OUTPUT" : "Waiting for audio";
    }

    void onMouseDownEvent(VSTGUI::MouseDownEvent& event) override
    {
        if (!event.buttonState.isLeft()) {
            Base::onMouseDownEvent(event);
            return;
        }
        const VSTGUI::CPoint where = this->local(event.mousePosition);
        if (this->pressBypass(where)) {
            event.consumed = true;
        } else if (this->plotRect.pointInside(where)) {
            pressPlot(where, event.modifiers, event.clickCount);
            event.consumed = true;
        } else if (this->pressKnob(where, event.clickCount)) {
            event.consumed = true;
        } else {
            Base::onMouseDownEvent(event);
        }
    }

    void onMouseMoveEvent(VSTGUI::MouseMoveEvent& event) override
    {
        if (this->dragParam < 0) {
            Base::onMouseMoveEvent(event);
            return;
        }
        if (this->endDragWithoutButton(event))
            return;
        const VSTGUI::CPoint where = this->local(event.mousePosition);
        if (this->knobDrag) {
            this->dragKnob(where, event.modifiers);
        } else {
            const double dx = where.x - this->lastPoint.x;
            const double dy = where.y - this->lastPoint.y;
            this->sendDragValue(plotDragValue(this->dragParam, dx, dy, Base::fineFactor(event.modifiers)), where);
        }
        event.consumed = true;
    }

    // A complete edit of its own, also while a drag of another parameter is open;
    // the picture follows at the next tick.
    void onMouseWheelEvent(VSTGUI::MouseWheelEvent& event) override
    {
        if (!this->plotRect.pointInside(this->local(event.mousePosition))) {
            Base::onMouseWheelEvent(event);
            return;
        }
        this->edit(altParam, wheelValue(event.deltaY, event.modifiers.has(VSTGUI::ModifierKey::Shift)));
        event.consumed = true;
    }

protected:
    // The new normalized value of a plot drag of parameter id moved by (dx, dy) points.
    virtual double plotDragValue(int id, double dx, double dy, double fine) const = 0;
    // The new normalized value of altParam after a wheel step.
    virtual double wheelValue(double deltaY, bool fine) const = 0;
    // The curve's output level in dB at input level d, as drawn (Bypass included).
    virtual double curveOutput(double d) const = 0;

    double value(int id) const { return std::clamp(this->parameter(id), 0.0, 1.0); }
    double plain(int id) const
    {
        return Base::Mapping::toPlain(static_cast<Steinberg::uint32>(id), this->parameter(id));
    }

    // Both axes run from -plotRangeDb to 0 dBFS.
    double x(double d) const
    {
        const auto& p = this->plotRect;
        return p.left + (d + plotRangeDb) * p.getWidth() / plotRangeDb;
    }
    double y(double d) const
    {
        const auto& p = this->plotRect;
        return p.bottom - (d + plotRangeDb) * p.getHeight() / plotRangeDb;
    }

    bool live() const { return this->controller->meter && this->inLevel > -100; }

    static constexpr VSTGUI::CRect reductionReadoutRect{645, 24, 855, 62};

    void drawReductionReadout(VSTGUI::CDrawContext* context) const
    {
        drawText(context, reductionReadout().c_str(), reductionReadoutRect, VSTGUI::kNormalFontVeryBig, palette::yellow,
                 VSTGUI::kRightText);
    }

    VSTGUI::CRect statusRect() const
    {
        const auto& p = this->plotRect;
        return VSTGUI::CRect(p.left + 12, p.top + 9, p.right - 12, p.top + 30);
    }

    // Background, grid lines and labels every stepDb on both axes, axis titles.
    void drawPlotFrame(VSTGUI::CDrawContext* context, double stepDb) const
    {
        using VSTGUI::CPoint;
        using VSTGUI::CRect;
        const CRect& p = this->plotRect;
        context->setFillColor(palette::plotBack);
        context->drawRect(p, VSTGUI::kDrawFilled);
        char label[16];
        for (double t = -plotRangeDb; t <= 0; t += stepDb) {
            context->setFrameColor(palette::grid);
            context->setLineWidth(1);
            context->drawLine(CPoint(x(t), p.top), CPoint(x(t), p.bottom));
            context->drawLine(CPoint(p.left, y(t)), CPoint(p.right, y(t)));
            std::snprintf(label, sizeof label, "%.0f", t);
            drawText(context, label, CRect(x(t) - 22, p.bottom + 5, x(t) + 22, p.bottom + 24), VSTGUI::kNormalFontSmall,
                     palette::muted);
            drawText(context, label, CRect(22, y(t) - 10, 63, y(t) + 10), VSTGUI::kNormalFontSmall, palette::muted);
        }
        drawText(context, "OUTPUT / dBFS", CRect(72, 83, 330, 104), VSTGUI::kNormalFontSmall, palette::muted,
                 VSTGUI::kLeftText);
        drawText(context, "INPUT / dBFS", CRect(550, 83, 800, 104), VSTGUI::kNormalFontSmall, palette::muted,
                 VSTGUI::kRightText);
    }

    // The band between two input levels (clamped to the plot) over the plot's height.
    void drawBand(VSTGUI::CDrawContext* context, double fromDb, double toDb) const
    {
        const auto& p = this->plotRect;
        context->setFillColor(VSTGUI::CColor(247, 182, 90, 16));
        context->drawRect(VSTGUI::CRect(x(std::max(fromDb, -plotRangeDb)), p.top, x(std::min(toDb, 0.0)), p.bottom),
                          VSTGUI::kDrawFilled);
    }

    void drawUnityLine(VSTGUI::CDrawContext* context) const
    {
        const auto& p = this->plotRect;
        context->setFrameColor(VSTGUI::CColor(87, 102, 118, 255));
        context->setLineWidth(1);
        context->drawLine(VSTGUI::CPoint(p.left, p.bottom), VSTGUI::CPoint(p.right, p.top));
    }

    // The curve is drawn from the parameters alone.
    void drawTransferCurve(VSTGUI::CDrawContext* context) const
    {
        constexpr int points = 729;
        const auto& p = this->plotRect;
        std::vector<double> values(Plugin::defaultValues.size());
        for (std::size_t id = 0; id < values.size(); ++id)
            values[id] = this->parameter(static_cast<int>(id));
        VSTGUI::CGraphicsPath* curve = transferCurve.get(context, values, [&](VSTGUI::CGraphicsPath& path) {
            for (int j = 0; j < points; ++j) {
                const double d = -plotRangeDb + plotRangeDb * j / (points - 1);
                const VSTGUI::CPoint point(x(d), std::clamp(y(curveOutput(d)), p.top, p.bottom));
                if (j == 0)
                    path.beginSubpath(point);
                else
                    path.addLine(point);
            }
        })[0];
        context->setFrameColor(this->bypassed() ? palette::muted : palette::blue);
        context->setLineWidth(2.5);
        context->drawGraphicsPath(curve, VSTGUI::CDrawContext::kPathStroked);
    }

    void drawHandles(VSTGUI::CDrawContext* context) const
    {
        drawHandle(context, 0, palette::yellow, "T");
        drawHandle(context, 1, palette::purple, secondLetter);
    }

    void drawStatus(VSTGUI::CDrawContext* context) const
    {
        drawText(context, statusText(), statusRect(), VSTGUI::kNormalFontSmall, palette::muted, VSTGUI::kLeftText);
    }

private:
    // Ends a running drag, picks the nearer handle (a tie picks handle 1), then starts
    // a drag of its parameter, or of altParam with Alt; a double-click resets it instead.
    void pressPlot(const VSTGUI::CPoint& where, const VSTGUI::Modifiers& modifiers, std::uint32_t clickCount)
    {
        this->endGesture();
        auto distance = [&where](const VSTGUI::CPoint& h) { return std::hypot(where.x - h.x, where.y - h.y); };
        activeHandle = distance(handle(0)) < distance(handle(1)) ? 0 : 1;
        const int id = modifiers.has(VSTGUI::ModifierKey::Alt) ? altParam : activeHandle;
        if (clickCount >= 2)
            this->edit(id, Plugin::defaultValues[id]);
        else
            this->beginDrag(id, where, false);
    }

    void drawHandle(VSTGUI::CDrawContext* context, int index, const VSTGUI::CColor& colour, const char* letter) const
    {
        const VSTGUI::CPoint h = handle(index);
        context->setFrameColor(colour);
        context->setFillColor(colour);
        if (index == activeHandle) {
            context->setLineWidth(2);
            context->drawEllipse(VSTGUI::CRect(h.x - ringRadius, h.y - ringRadius, h.x + ringRadius, h.y + ringRadius),
                                 VSTGUI::kDrawStroked);
        }
        const VSTGUI::CRect disk(h.x - handleRadius, h.y - handleRadius, h.x + handleRadius, h.y + handleRadius);
        context->drawEllipse(disk, VSTGUI::kDrawFilled);
        drawText(context, letter, disk, VSTGUI::kNormalFontSmall, palette::plotBack);
    }

    const double plotRangeDb;
    const char* secondLetter;
    mutable CachedPath transferCurve;
};

} // namespace vl::shell
