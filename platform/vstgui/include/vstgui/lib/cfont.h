#pragma once

#include "vstguibase.h"

namespace VSTGUI {

enum CTxtFace {
    kNormalFace = 0,
    kBoldFace = 1 << 1,
    kItalicFace = 1 << 2,
    kUnderlineFace = 1 << 3,
    kStrikethroughFace = 1 << 4
};

// A font by family name, size in view points and face style. The family is resolved
// through fontconfig ("Arial" finds its metric twin Liberation Sans).
class CFontDesc : public AtomicReferenceCounted
{
public:
    CFontDesc(const UTF8String& name = "", const CCoord& size = 0, const int32_t style = 0)
        : name(name), size(size), style(style)
    { }
    CFontDesc(const CFontDesc& font) = default;

    const UTF8String& getName() const { return name; }
    const CCoord& getSize() const { return size; }
    const int32_t& getStyle() const { return style; }
    virtual void setName(const UTF8String& newName) { name = newName; }
    virtual void setSize(CCoord newSize) { size = newSize; }
    virtual void setStyle(int32_t newStyle) { style = newStyle; }

    bool operator==(const CFontDesc& f) const { return name == f.name && size == f.size && style == f.style; }
    bool operator!=(const CFontDesc& f) const { return !(*this == f); }

private:
    UTF8String name;
    CCoord size;
    int32_t style;
};

using CFontRef = CFontDesc*;

// The standard fonts, at VSTGUI's sizes: system 12, very big 18, big 14, normal 12,
// small 11, smaller 10, very small 9 (Arial), symbol 12.
extern const CFontRef kSystemFont;
extern const CFontRef kNormalFontVeryBig;
extern const CFontRef kNormalFontBig;
extern const CFontRef kNormalFont;
extern const CFontRef kNormalFontSmall;
extern const CFontRef kNormalFontSmaller;
extern const CFontRef kNormalFontVerySmall;
extern const CFontRef kSymbolFont;

} // namespace VSTGUI
