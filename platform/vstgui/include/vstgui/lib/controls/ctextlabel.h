/*
 * Text display in two layers: CParamDisplay holds the look (font, colors, inset, frame and style
 * bits), and CTextLabel adds the string and its own draw(). Background and text have separate
 * virtual drawing steps, so a subclass can replace one and keep the other.
 */
#pragma once

#include "ccontrol.h"

namespace VSTGUI {

// Shows text on a filled, framed background.
class CParamDisplay : public CControl
{
public:
    // Bits to be combined in one int32_t: kRoundRectStyle | kNoFrame is 32 + 64 = 96.
    enum Style {
        kShadowText = 1 << 0,
        k3DIn = 1 << 1,
        k3DOut = 1 << 2,
        kNoTextStyle = 1 << 3,
        kNoDrawStyle = 1 << 4,
        kRoundRectStyle = 1 << 5,
        kNoFrame = 1 << 6,
    };

    explicit CParamDisplay(const CRect& size, CBitmap* background = nullptr, int32_t style = 0);

    virtual void setFont(CFontRef font);
    CFontRef getFont() const { return font; }
    virtual void setFontColor(CColor color);
    CColor getFontColor() const { return fontColor; }
    virtual void setBackColor(CColor color);
    CColor getBackColor() const { return backColor; }
    virtual void setFrameColor(CColor color);
    CColor getFrameColor() const { return frameColor; }
    virtual void setHoriAlign(CHoriTxtAlign align);
    CHoriTxtAlign getHoriAlign() const { return horiTxtAlign; }
    virtual void setTextInset(const CPoint& inset);
    CPoint getTextInset() const { return textInset; }
    virtual void setFrameWidth(const CCoord& width);
    CCoord getFrameWidth() const { return frameWidth; }
    virtual void setRoundRectRadius(const CCoord& radius);
    CCoord getRoundRectRadius() const { return roundRectRadius; }
    virtual void setStyle(int32_t style);
    int32_t getStyle() const { return style; }
    virtual void setPrecision(uint8_t precision);
    uint8_t getPrecision() const { return valuePrecision; }

    void draw(CDrawContext* context) override;

protected:
    ~CParamDisplay() noexcept override = default;
    virtual void drawBack(CDrawContext* context);
    // A subclass that overrides just one of these two overloads hides the other from calls made
    // through the subclass type.
    virtual void drawPlatformText(CDrawContext* context, const UTF8String& string);
    virtual void drawPlatformText(CDrawContext* context, const UTF8String& string, const CRect& size);
    // Hook for style changes; an override that skips setDirty() also drops the redraw request made
    // here.
    virtual void drawStyleChanged() { setDirty(); }

    CHoriTxtAlign horiTxtAlign{kCenterText};
    // No initializer here, so the constructor must set it.
    int32_t style;
    uint8_t valuePrecision{2};
    // Shared ownership keeps the font alive as long as the display holds it.
    SharedPointer<CFontDesc> font;
    CColor fontColor{kWhiteCColor};
    CColor backColor{kBlackCColor};
    CColor frameColor{kBlackCColor};
    CPoint textInset;
    CCoord roundRectRadius{6.};
    CCoord frameWidth{1.};
};

class CTextLabel : public CParamDisplay
{
public:
    CTextLabel(const CRect& size, UTF8StringPtr txt = nullptr, CBitmap* background = nullptr, const int32_t style = 0);

    virtual void setText(const UTF8String& txt);
    // Refers to the member itself, so copy the result if the old text is still needed after
    // setText().
    virtual const UTF8String& getText() const { return text; }

    void draw(CDrawContext* context) override;

protected:
    ~CTextLabel() noexcept override = default;

    UTF8String text;
};

} // namespace VSTGUI
