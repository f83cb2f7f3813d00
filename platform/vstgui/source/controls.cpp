/*
 * Implements the value handling of controls and the drawing of number displays and text labels.
 * Setters store a value and request a redraw, but telling the listener is a separate step left to
 * the caller, bracketed by beginEdit and endEdit. Drawing runs in two layers, background with
 * frame first and clipped text second, and labels reuse both with their own string in place of the
 * formatted value.
 */
#include "vstgui/lib/controls/ccontrol.h"
#include "vstgui/lib/controls/ctextlabel.h"

#include <cstdio>

namespace VSTGUI {

CControl::CControl(const CRect& size, IControlListener* listener, int32_t tag, CBitmap* background)
    : CView(size), listener(listener), tag(tag)
{
    (void)background;
}

void CControl::setValue(float val)
{
    // std::clamp needs its lower bound first, so the limits are sorted to allow a reversed range.
    // With vmin 1 and vmax 0, an input of 2 becomes 1.
    val = std::clamp(val, std::min(vmin, vmax), std::max(vmin, vmax));
    if (val != value) {
        value = val;
        setDirty();
    }
}

// Input outside 0 to 1 is clamped before scaling. With vmin 10 and a range of 20, 0.25 gives 15.
void CControl::setValueNormalized(float val) { setValue(vmin + std::clamp(val, 0.f, 1.f) * getRange()); }

float CControl::getValueNormalized() const
{
    float range = getRange();
    // An empty range yields 0 rather than a division by zero.
    return range == 0.f ? 0.f : (value - vmin) / range;
}

void CControl::setTag(int32_t val)
{
    // The listener is called on both sides of the assignment, so it can read the old tag in the
    // first call and the new one in the second.
    if (listener)
        listener->controlTagWillChange(this);
    tag = val;
    if (listener)
        listener->controlTagDidChange(this);
}

void CControl::beginEdit()
{
    ++editing;
    if (listener)
        listener->controlBeginEdit(this);
}

void CControl::endEdit()
{
    // The listener is told before the counter drops, so the control still counts as being edited
    // during the call. A surplus endEdit reaches the listener too, but the counter stops at zero.
    if (listener)
        listener->controlEndEdit(this);
    if (editing > 0)
        --editing;
}

void CControl::valueChanged()
{
    if (listener)
        listener->valueChanged(this);
}

// A display starts without a listener and with tag -1; a subclass that reports changes has to set
// both.
CParamDisplay::CParamDisplay(const CRect& size, CBitmap* background, int32_t style)
    : CControl(size, nullptr, -1, background), style(style), font(kNormalFont)
{ }

void CParamDisplay::setFont(CFontRef newFont)
{
    font = newFont;
    drawStyleChanged();
}

void CParamDisplay::setFontColor(CColor color)
{
    if (fontColor != color) {
        fontColor = color;
        drawStyleChanged();
    }
}

void CParamDisplay::setBackColor(CColor color)
{
    if (backColor != color) {
        backColor = color;
        drawStyleChanged();
    }
}

void CParamDisplay::setFrameColor(CColor color)
{
    if (frameColor != color) {
        frameColor = color;
        drawStyleChanged();
    }
}

void CParamDisplay::setHoriAlign(CHoriTxtAlign align)
{
    if (horiTxtAlign != align) {
        horiTxtAlign = align;
        drawStyleChanged();
    }
}

void CParamDisplay::setTextInset(const CPoint& inset)
{
    if (textInset != inset) {
        textInset = inset;
        drawStyleChanged();
    }
}

void CParamDisplay::setFrameWidth(const CCoord& width)
{
    if (frameWidth != width) {
        frameWidth = width;
        drawStyleChanged();
    }
}

void CParamDisplay::setRoundRectRadius(const CCoord& radius)
{
    if (roundRectRadius != radius) {
        roundRectRadius = radius;
        drawStyleChanged();
    }
}

void CParamDisplay::setStyle(int32_t newStyle)
{
    if (style != newStyle) {
        style = newStyle;
        drawStyleChanged();
    }
}

void CParamDisplay::setPrecision(uint8_t precision)
{
    if (valuePrecision != precision) {
        valuePrecision = precision;
        drawStyleChanged();
    }
}

void CParamDisplay::draw(CDrawContext* context)
{
    if (style & kNoDrawStyle)
        return;
    char text[64];
    // Precision 2 turns 0.5 into "0.50". snprintf cuts longer output to 63 characters plus the
    // terminator, which matters because the precision can go up to 255.
    std::snprintf(text, sizeof(text), "%.*f", static_cast<int>(valuePrecision), static_cast<double>(value));
    drawBack(context);
    drawPlatformText(context, UTF8String(text));
    setDirty(false);
}

// The background is filled inside the frame line; the frame (unless kNoFrame) is
// stroked along the inside of the view's rectangle.
void CParamDisplay::drawBack(CDrawContext* context)
{
    if (getTransparency())
        return;
    // A negative frame width selects the thinnest line the context can draw.
    CCoord lineWidth = frameWidth < 0. ? context->getHairlineSize() : frameWidth;
    bool stroke = !(style & (k3DIn | k3DOut | kNoFrame));
    CRect r(getViewSize());
    // A stroke is centred on its path, so the path moves in by half the line. With width 2 and a
    // view from 0 to 100, the path runs from 1 to 99 and the line stays within the view.
    if (stroke)
        r.inset(lineWidth / 2., lineWidth / 2.);
    auto path = owned(style & kRoundRectStyle ? context->createRoundRectGraphicsPath(r, roundRectRadius)
                                              : context->createGraphicsPath());
    // The rounded path already contains its shape, while the plain one starts empty and needs the
    // rectangle added.
    if (!(style & kRoundRectStyle))
        path->addRect(r);
    context->setDrawMode(kAntiAliasing);
    context->setFillColor(backColor);
    context->drawGraphicsPath(path, CDrawContext::kPathFilled);
    // Stroking after filling keeps the frame line on top of the background's edge.
    if (stroke) {
        context->setLineStyle(kLineSolid);
        context->setLineWidth(lineWidth);
        context->setFrameColor(frameColor);
        context->drawGraphicsPath(path, CDrawContext::kPathStroked);
    }
}

void CParamDisplay::drawPlatformText(CDrawContext* context, const UTF8String& string)
{
    drawPlatformText(context, string, getViewSize());
}

void CParamDisplay::drawPlatformText(CDrawContext* context, const UTF8String& string, const CRect& size)
{
    if (style & kNoTextStyle)
        return;
    context->saveGlobalState();
    CRect textRect(size);
    textRect.inset(textInset.x, textInset.y);
    CRect clip;
    context->getClipRect(clip);
    // The text area is intersected with the current clip instead of replacing it, so a partial
    // redraw does not paint outside the requested region.
    clip.bound(textRect);
    context->setClipRect(clip);
    context->setDrawMode(kAntiAliasing);
    context->setFont(font);
    context->setFontColor(fontColor);
    context->drawString(string, textRect, horiTxtAlign);
    context->restoreGlobalState();
}

CTextLabel::CTextLabel(const CRect& size, UTF8StringPtr txt, CBitmap* background, const int32_t style)
    : CParamDisplay(size, background, style), text(txt)
{ }

void CTextLabel::setText(const UTF8String& txt)
{
    // Setting an equal text causes no redraw.
    if (text != txt) {
        text = txt;
        drawStyleChanged();
    }
}

void CTextLabel::draw(CDrawContext* context)
{
    drawBack(context);
    drawPlatformText(context, text);
    setDirty(false);
}

} // namespace VSTGUI
