#pragma once
// A graph view redraws on every timer tick, but between two ticks usually nothing
// or only a level display has changed. The view describes what its picture is drawn
// from (a PictureState); RetainedPicture compares that with what the picture on the
// surface was drawn from and redraws only the areas whose values changed, with the
// view's own drawing code under a clip, or nothing at all. What does not move with
// the parts' values is drawn once into layer images (PictureLayer) and copied back.
#include "public.sdk/source/vst/vsteditcontroller.h"
#include "vstgui/lib/coffscreencontext.h"
#include "vstgui/vstgui.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <tuple>
#include <vector>

namespace vl::shell {

class PictureState
{
public:
    // A value anything in the picture may depend on.
    void whole(double value) { wholeValues.push_back(value); }
    void whole(std::string_view text)
    {
        whole(static_cast<double>(text.size()));
        for (char c : text)
            whole(static_cast<double>(static_cast<unsigned char>(c)));
    }
    // Values that only the pixels inside area (view coordinates) depend on. The area
    // is taken out to whole pixels: a clip with a fractional edge would blend the old
    // and the new pixels along it.
    void part(VSTGUI::CRect area, std::initializer_list<double> values) { part(area, std::vector<double>(values)); }
    void part(VSTGUI::CRect area, std::vector<double> values)
    {
        if (!area.isEmpty())
            area = VSTGUI::CRect(std::floor(area.left), std::floor(area.top), std::ceil(area.right),
                                 std::ceil(area.bottom));
        parts.push_back(Part{area, std::move(values)});
    }

    // Every parameter's value.
    void parameters(Steinberg::Vst::EditController& controller)
    {
        const Steinberg::int32 count = controller.getParameterCount();
        for (Steinberg::int32 i = 0; i < count; ++i) {
            Steinberg::Vst::ParameterInfo info{};
            controller.getParameterInfo(i, info);
            whole(controller.getParamNormalized(info.id));
        }
    }

    // A text box: its text, and while typing the typed text, caret and selection.
    void textBox(VSTGUI::CTextEdit& box)
    {
        whole(box.getText().getString());
        if (auto typing = box.getPlatformTextEdit()) {
            whole(1);
            whole(typing->getText().getString());
            whole(static_cast<double>(typing->getCaret()));
            whole(static_cast<double>(typing->getSelectionStart()));
            whole(static_cast<double>(typing->getSelectionEnd()));
        } else {
            whole(0);
        }
    }

private:
    friend class RetainedPicture;
    struct Part {
        VSTGUI::CRect area;
        std::vector<double> values;
        bool operator==(const Part& other) const { return area == other.area && values == other.values; }
    };
    std::vector<double> wholeValues;
    std::vector<Part> parts;
};

// A picture of what part of a view draws from a few values, kept in an offscreen
// image of the view's size and scale, as well-kept toolkits cache a layer (VSTGUI's
// COffscreenContext, JUCE's buffered components): drawn whole and unclipped when the
// values or the surface's scale change, otherwise copied back pixel for pixel wherever
// a pass needs it. Onto a surface that keeps no picture between draws (serial 0), or
// where its pixels would not land on whole pixels, it is drawn directly instead.
class PictureLayer
{
public:
    // What draw(layer) draws onto layer (view coordinates: the view's origin at 0, 0),
    // drawn from values, wherever context's clip lets it draw.
    template <class Draw>
    void put(VSTGUI::CDrawContext* context, const std::vector<double>& values, Draw draw)
    {
        const double scale = context->getScaleFactor();
        if (context->getSurfaceSerial() == 0 || !onWholePixels(*context, scale)) {
            drawDirectly(context, draw);
            return;
        }
        const VSTGUI::CRect whole(VSTGUI::CPoint(0, 0), viewSize);
        if (!image || scale != image->getBitmap()->getScaleFactor() ||
            viewSize != VSTGUI::CPoint(image->getBitmap()->getWidth(), image->getBitmap()->getHeight())) {
            valid = false;
            image = VSTGUI::COffscreenContext::create(viewSize, scale);
            if (!image) {
                drawDirectly(context, draw);
                return;
            }
        }
        // An image used again is not cleared first: the layer paints every pixel of the
        // view (the panel first), and a new image would cost its pages anew.
        if (!valid || values != from) {
            image->saveGlobalState();
            image->setDrawMode(context->getDrawMode());
            image->setLineWidth(context->getLineWidth());
            image->setLineStyle(context->getLineStyle());
            image->setFrameColor(context->getFrameColor());
            image->setFillColor(context->getFillColor());
            image->setFontColor(context->getFontColor());
            image->setFont(context->getFont());
            image->setGlobalAlpha(context->getGlobalAlpha());
            draw(image.get());
            image->restoreGlobalState();
            from = values;
            valid = true;
            ++drawn;
        }
        // The layers paint every pixel of the view (the panel first): a copy, not a blend.
        context->drawOpaqueBitmap(image->getBitmap(), whole);
    }

    template <class Draw>
    static void drawDirectly(VSTGUI::CDrawContext* context, Draw draw)
    {
        context->saveGlobalState();
        draw(context);
        context->restoreGlobalState();
    }

    // Whether the image holds the picture drawn from values.
    bool drawnFrom(const std::vector<double>& values) const { return image && valid && values == from; }
    void release()
    {
        image = nullptr;
        valid = false;
        from.clear();
    }
    bool held() const { return image != nullptr; }
    // How often the image was drawn.
    std::uint64_t draws() const { return drawn; }
    // The view's size in points; the image is made of this size.
    VSTGUI::CPoint viewSize{1000, 650};

private:
    // The drawing's transform moves by whole device pixels only.
    static bool onWholePixels(const VSTGUI::CDrawContext& context, double scale)
    {
        const VSTGUI::CGraphicsTransform& t = context.getCurrentTransform();
        auto whole = [scale](double v) { return v * scale == std::floor(v * scale); };
        return t.m11 == 1 && t.m22 == 1 && t.m12 == 0 && t.m21 == 0 && whole(t.dx) && whole(t.dy);
    }

    VSTGUI::SharedPointer<VSTGUI::COffscreenContext> image;
    std::vector<double> from;
    bool valid = false; // the image holds what was drawn from `from`
    std::uint64_t drawn = 0;
};

class RetainedPicture
{
public:
    // The part of rect (the parent's coordinates) that drawing the view (its size in the parent's coordinates) with
    // the state now would change on the surface with this serial.
    VSTGUI::CRect changedArea(const PictureState& now, const VSTGUI::CRect& rect, const VSTGUI::CRect& view,
                              std::uint64_t serial) const
    {
        std::vector<VSTGUI::CRect> areas;
        if (!changedParts(now, serial, view, areas))
            return rect;
        VSTGUI::CRect changed;
        for (VSTGUI::CRect area : areas) {
            area.bound(rect);
            changed.unite(area);
        }
        return changed;
    }

    // Draws the view (its size in the parent's coordinates) for updateRect (the parent's coordinates) with the state
    // now: drawAll(area) draws everything in area, and runs once for the whole of
    // updateRect, once per group of changed areas, or not at all.
    template <class DrawAll>
    void draw(VSTGUI::CDrawContext* context, const VSTGUI::CRect& updateRect, const VSTGUI::CRect& view,
              PictureState&& now, DrawAll drawAll)
    {
        drawing = &now;
        baseLayer.viewSize = view.getSize();
        staticLayer.viewSize = view.getSize();
        drawPasses(context, updateRect, view, std::move(now), drawAll);
        drawing = nullptr;
    }

    // Inside draw's drawAll: the picture's base layer, what drawStatic(layer) and then
    // drawFirst(layer) draw onto layer, from its image while the values the whole
    // picture is drawn from (those in no part) stay the same. The base layer draws
    // first and paints the whole view (the panel first); drawStatic draws from no value
    // at all (panel, titles, grid, labels), and its own image stays under a change of
    // the values, such as a drag. A pass then costs a copy of its area instead of
    // drawing all of these again.
    template <class DrawStatic, class DrawFirst>
    void drawBaseLayer(VSTGUI::CDrawContext* context, DrawStatic drawStatic, DrawFirst drawFirst)
    {
        static const std::vector<double> none;
        auto both = [&](VSTGUI::CDrawContext* layer) {
            staticLayer.put(layer, none, drawStatic);
            drawFirst(layer);
        };
        if (drawing)
            baseLayer.put(context, drawing->wholeValues, both);
        else
            PictureLayer::drawDirectly(context, both);
    }

    // Lets go of the layer images; the next draw draws everything.
    void release()
    {
        baseLayer.release();
        staticLayer.release();
        serial_ = 0;
    }

    const PictureLayer& base() const { return baseLayer; }
    const PictureLayer& unmoving() const { return staticLayer; }

private:
    template <class DrawAll>
    void drawPasses(VSTGUI::CDrawContext* context, const VSTGUI::CRect& updateRect, const VSTGUI::CRect& view,
                    PictureState&& now, DrawAll& drawAll)
    {
        const std::uint64_t serial = context->getSurfaceSerial();
        std::vector<VSTGUI::CRect> areas;
        if (changedParts(now, serial, view, areas)) {
            VSTGUI::CRect clip;
            context->getClipRect(clip);
            for (VSTGUI::CRect changed : clusters(std::move(areas))) {
                changed.bound(updateRect);
                changed.bound(clip);
                if (changed.isEmpty())
                    continue;
                context->saveGlobalState();
                context->setClipRect(changed);
                drawAll(changed);
                context->restoreGlobalState();
            }
            // Pixels outside updateRect that a changed part draws into are stale now.
            for (std::size_t i = 0; i < now.parts.size(); ++i)
                if (!(now.parts[i] == last.parts[i]) &&
                    (!covers(updateRect, shifted(now.parts[i].area, view)) ||
                     !covers(updateRect, shifted(last.parts[i].area, view))))
                    serial_ = 0;
            if (serial_ != 0)
                last = std::move(now);
            return;
        }
        drawAll(updateRect);
        if (serial == 0)
            return; // another surface: what ours holds is unchanged
        // Only a picture drawn whole is a base for the next one.
        if (covers(updateRect, view)) {
            serial_ = serial;
            last = std::move(now);
        } else {
            serial_ = 0;
        }
    }

    static VSTGUI::CRect shifted(VSTGUI::CRect area, const VSTGUI::CRect& view)
    {
        area.offset(view.left, view.top);
        return area;
    }

    // The changed areas gathered into rectangles, one drawing pass each: areas that
    // overlap, or whose bounding rectangle adds little to what they cover, share a
    // pass, so that neither a pass's fixed cost nor the pixels between far-apart areas
    // are paid for more than needed.
    static std::vector<VSTGUI::CRect> clusters(std::vector<VSTGUI::CRect> areas)
    {
        auto size = [](const VSTGUI::CRect& r) { return r.getWidth() * r.getHeight(); };
        // A pass costs about what thirty thousand pixels more do: every drawing call is
        // made again, if only to be culled.
        constexpr double passCost = 30000;
        for (bool merged = true; merged;) {
            merged = false;
            for (std::size_t i = 0; i < areas.size() && !merged; ++i)
                for (std::size_t j = i + 1; j < areas.size() && !merged; ++j) {
                    VSTGUI::CRect both = areas[i];
                    both.unite(areas[j]);
                    if (areas[i].rectOverlap(areas[j]) ||
                        size(both) <= 1.5 * (size(areas[i]) + size(areas[j])) + passCost) {
                        areas[i] = both;
                        areas.erase(areas.begin() + static_cast<std::ptrdiff_t>(j));
                        merged = true;
                    }
                }
        }
        return areas;
    }

    static bool covers(const VSTGUI::CRect& outer, const VSTGUI::CRect& inner)
    {
        return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
            outer.bottom >= inner.bottom;
    }

    // Whether the picture on the surface is a base for now; then the areas (the
    // parent's coordinates) whose parts changed: each part's old and new area.
    bool changedParts(const PictureState& now, std::uint64_t serial, const VSTGUI::CRect& view,
                      std::vector<VSTGUI::CRect>& areas) const
    {
        if (serial == 0 || serial != serial_ || now.wholeValues != last.wholeValues ||
            now.parts.size() != last.parts.size())
            return false;
        for (std::size_t i = 0; i < now.parts.size(); ++i) {
            if (now.parts[i] == last.parts[i])
                continue;
            for (const VSTGUI::CRect& area : {shifted(last.parts[i].area, view), shifted(now.parts[i].area, view)})
                if (!area.isEmpty() && std::find(areas.begin(), areas.end(), area) == areas.end())
                    areas.push_back(area);
        }
        return true;
    }

    std::uint64_t serial_ = 0;
    PictureState last;
    const PictureState* drawing = nullptr; // the state draw() is drawing
    PictureLayer baseLayer; // drawn from the whole picture's values
    PictureLayer staticLayer; // drawn from none, under the base layer's drawing
};

// Paths built together from a few values, cached while they stay the same: building a
// curve of hundreds of points on every drawing pass would cost more than drawing it.
template <std::size_t count = 1>
class CachedPaths
{
public:
    using Paths = std::array<VSTGUI::SharedPointer<VSTGUI::CGraphicsPath>, count>;

    // The paths built from values; build(path...) fills new paths when they changed.
    template <class Build>
    const Paths& get(VSTGUI::CDrawContext* context, const std::vector<double>& values, Build build)
    {
        if (!paths[0] || values != builtFrom) {
            for (auto& path : paths)
                path = VSTGUI::owned(context->createGraphicsPath());
            std::apply([&build](auto&... path) { build(*path.get()...); }, paths);
            builtFrom = values;
        }
        return paths;
    }

private:
    std::vector<double> builtFrom;
    Paths paths;
};

using CachedPath = CachedPaths<1>;

} // namespace vl::shell
