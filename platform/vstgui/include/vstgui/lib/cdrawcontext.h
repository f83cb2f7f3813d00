#pragma once

#include "ccolor.h"
#include "cfont.h"
#include "cgeometry.h"

#include <memory>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _PangoLayout PangoLayout;

namespace VSTGUI {

class CBitmap;

enum CDrawStyle : uint32_t { kDrawStroked = 0, kDrawFilled, kDrawFilledAndStroked };

enum CHoriTxtAlign { kLeftText = 0, kCenterText, kRightText };

enum CDrawModeFlags : uint32_t {
    kAliasing = 0,
    kAntiAliasing = 1,
    // Without this flag rectangles, lines and text positions snap to whole pixels.
    kNonIntegralMode = 0xF000000
};

class CDrawMode
{
public:
    constexpr CDrawMode(uint32_t mode = kAliasing) : mode(mode) { }
    constexpr uint32_t modeIgnoringIntegralMode() const { return mode & ~kNonIntegralMode; }
    constexpr bool integralMode() const { return (mode & kNonIntegralMode) == 0; }
    constexpr uint32_t operator()() const { return mode; }
    constexpr bool operator==(const CDrawMode& m) const { return mode == m.mode; }
    constexpr bool operator!=(const CDrawMode& m) const { return mode != m.mode; }

private:
    uint32_t mode;
};

class CLineStyle
{
public:
    enum LineCap { kLineCapButt = 0, kLineCapRound, kLineCapSquare };
    enum LineJoin { kLineJoinMiter = 0, kLineJoinRound, kLineJoinBevel };
    using CoordVector = std::vector<CCoord>;

    CLineStyle(LineCap cap = kLineCapButt, LineJoin join = kLineJoinMiter, CCoord dashPhase = 0.,
               const CoordVector& dashLengths = {})
        : cap(cap), join(join), dashPhase(dashPhase), dashLengths(dashLengths)
    { }

    LineCap getLineCap() const { return cap; }
    LineJoin getLineJoin() const { return join; }
    CCoord getDashPhase() const { return dashPhase; }
    const CoordVector& getDashLengths() const { return dashLengths; }
    void setLineCap(LineCap newCap) { cap = newCap; }
    void setLineJoin(LineJoin newJoin) { join = newJoin; }
    void setDashPhase(CCoord phase) { dashPhase = phase; }
    CoordVector& getDashLengths() { return dashLengths; }

    bool operator==(const CLineStyle& s) const
    {
        return cap == s.cap && join == s.join && dashPhase == s.dashPhase && dashLengths == s.dashLengths;
    }
    bool operator!=(const CLineStyle& s) const { return !(*this == s); }

private:
    LineCap cap;
    LineJoin join;
    CCoord dashPhase;
    CoordVector dashLengths;
};

extern const CLineStyle kLineSolid;
extern const CLineStyle kLineOnOffDash;

using LinePair = std::pair<CPoint, CPoint>;
using LineList = std::vector<LinePair>;
using PointList = std::vector<CPoint>;

// A path recorded as a list of elements and replayed when drawn. Angles are in
// degrees in view coordinates: 0 points right and angles grow clockwise on screen.
class CGraphicsPath : public AtomicReferenceCounted
{
public:
    CGraphicsPath() = default;

    void beginSubpath(const CPoint& start);
    void addLine(const CPoint& to);
    void addArc(const CRect& rect, double startAngle, double endAngle, bool clockwise);
    void addEllipse(const CRect& rect);
    void addRect(const CRect& rect);
    void addRoundRect(const CRect& size, CCoord radius);
    void addBezierCurve(const CPoint& control1, const CPoint& control2, const CPoint& end);
    void closeSubpath();
    void addPath(const CGraphicsPath& path, CGraphicsTransform* transformation = nullptr);

    CPoint getCurrentPosition() const { return currentPosition; }
    bool isEmpty() const { return elements.empty(); }
    // A box holding everything the path draws (before any stroke width).
    CRect bounds() const;

    struct Element {
        enum Type { kBeginSubpath, kLine, kArc, kEllipse, kRect, kRoundRect, kBezierCurve, kCloseSubpath };
        explicit Element(Type type) : type(type) { }

        Type type;
        CPoint points[3];
        CRect rect;
        double startAngle{0.};
        double endAngle{0.};
        bool clockwise{true};
        CCoord radius{0.};
    };
    const std::vector<Element>& getElements() const { return elements; }

private:
    std::vector<Element> elements;
    CPoint currentPosition;
};

// Draws onto a cairo context. Coordinates are view points; the context starts with
// no transform, the whole surface as clip, anti-aliasing off and a line width of 1.
// surfaceSerial is non-zero when the surface keeps its pixels from one draw to the
// next and only its frame draws into it (a window's back buffer, an offscreen image):
// a view may then leave alone what it drew there before and has not changed.
class CDrawContext : public AtomicReferenceCounted
{
public:
    CDrawContext(cairo_t* cairo, const CRect& surfaceRect, uint64_t surfaceSerial = 0);
    ~CDrawContext() noexcept override;

    void drawLine(const LinePair& line);
    void drawLine(const CPoint& start, const CPoint& end) { drawLine(LinePair(start, end)); }
    void drawLines(const LineList& lines);
    void drawPolygon(const PointList& polygonPointList, const CDrawStyle drawStyle = kDrawStroked);
    void drawRect(const CRect& rect, const CDrawStyle drawStyle = kDrawStroked);
    void drawArc(const CRect& rect, const float startAngle1, const float endAngle2,
                 const CDrawStyle drawStyle = kDrawStroked);
    void drawEllipse(const CRect& rect, const CDrawStyle drawStyle = kDrawStroked);
    void drawPoint(const CPoint& point, const CColor& color);
    void clearRect(const CRect& rect);
    // Draws the part of bitmap that starts at offset (its points) into dest, over what
    // is there. Where dest and the transform put the bitmap's pixels on whole device
    // pixels of the same scale, each lands on one pixel unchanged.
    void drawBitmap(CBitmap* bitmap, const CRect& dest, const CPoint& offset = CPoint(0, 0), float alpha = 1.f);
    // What drawBitmap(bitmap, dest) draws when every pixel of bitmap is opaque; where
    // the clip lies on whole device pixels and the global alpha is 1 it puts the
    // pixels in place as a copy (cairo's SOURCE), which costs no blending.
    void drawOpaqueBitmap(CBitmap* bitmap, const CRect& dest);

    // Text is placed as VSTGUI places it: centred vertically on the font's cap height,
    // aligned horizontally inside the rectangle.
    void drawString(UTF8StringPtr string, const CRect& rect, const CHoriTxtAlign hAlign = kCenterText,
                    bool antialias = true);
    // Draws with the baseline starting at point.
    void drawString(UTF8StringPtr string, const CPoint& point, bool antialias = true);
    CCoord getStringWidth(UTF8StringPtr string);

    void setLineStyle(const CLineStyle& style);
    const CLineStyle& getLineStyle() const { return currentState.lineStyle; }
    void setLineWidth(CCoord width);
    CCoord getLineWidth() const { return currentState.frameWidth; }
    void setDrawMode(CDrawMode mode);
    CDrawMode getDrawMode() const { return currentState.drawMode; }
    void setClipRect(const CRect& clip);
    CRect& getClipRect(CRect& clip) const;
    void resetClipRect();
    void setFillColor(const CColor& color);
    CColor getFillColor() const { return currentState.fillColor; }
    void setFrameColor(const CColor& color);
    CColor getFrameColor() const { return currentState.frameColor; }
    void setFontColor(const CColor& color);
    CColor getFontColor() const { return currentState.fontColor; }
    void setFont(const CFontRef font, const CCoord& size = 0, const int32_t& style = -1);
    CFontRef getFont() const { return currentState.font; }
    void setGlobalAlpha(float newAlpha);
    float getGlobalAlpha() const { return currentState.globalAlpha; }

    void saveGlobalState();
    void restoreGlobalState();

    enum PathDrawMode { kPathFilled, kPathFilledEvenOdd, kPathStroked };
    CGraphicsPath* createGraphicsPath();
    CGraphicsPath* createRoundRectGraphicsPath(const CRect& size, CCoord radius);
    void drawGraphicsPath(CGraphicsPath* path, PathDrawMode mode = kPathFilled,
                          CGraphicsTransform* transformation = nullptr);

    struct Transform {
        Transform(CDrawContext& context, const CGraphicsTransform& transformation);
        ~Transform() noexcept;
        Transform(const Transform&) = delete;
        Transform& operator=(const Transform&) = delete;

    private:
        CDrawContext& context;
        bool pushed;
    };
    void pushTransform(const CGraphicsTransform& transformation);
    void popTransform();
    const CGraphicsTransform& getCurrentTransform() const;

    const CRect& getSurfaceRect() const { return surfaceRect; }
    uint64_t getSurfaceSerial() const { return surfaceSerial; }

    // How far past its outline (its points, before any stroke) a shape can touch
    // pixels: half the width of a stroke of lineWidth times the miter limit at a join
    // (cairo's default, 10), and three pixels for antialiasing, points snapped to
    // pixels and glyphs overhanging their ink box; lineWidth 0 for a fill or a text.
    static constexpr CCoord reachOf(CCoord lineWidth) { return lineWidth * 5 + 3; }

    // Device pixels per point of the surface.
    double getScaleFactor() const;
    CCoord getHairlineSize() const { return 1.; }

private:
    struct State {
        SharedPointer<CFontDesc> font;
        CColor frameColor{kBlackCColor};
        CColor fillColor{kWhiteCColor};
        CColor fontColor{kWhiteCColor};
        CCoord frameWidth{1.};
        CLineStyle lineStyle{kLineSolid};
        CDrawMode drawMode{kAliasing};
        CRect clipRect; // device coordinates
        float globalAlpha{1.f};
    };

    void prepare();
    void setSourceColor(const CColor& color);
    void applyLineStyle();
    void strokeOrFill(CDrawStyle style);
    // Whether a shape of these bounds (before any stroke of lineWidth) cannot touch the clip.
    bool outsideClip(const CRect& box, double lineWidth) const;
    CPoint snap(const CPoint& p) const;
    CPoint snapToPixelCentre(const CPoint& p) const;
    bool oddIntegralLineWidth() const;
    void replayPath(const CGraphicsPath& path);
    void showLayout(PangoLayout* layout, const CPoint& baseline);
    // The bitmap under dest's clip, its pixel at offset on dest's top left; replace
    // takes its pixels as they are instead of blending them over.
    void paintBitmap(CBitmap* bitmap, const CRect& dest, const CPoint& offset, double alpha, bool replace);

    cairo_t* cr;
    CRect surfaceRect;
    uint64_t surfaceSerial;
    // The clip and matrix prepare() last gave cairo: this context alone draws on cr, so
    // while they stay the same they need not be given again.
    bool prepared{false};
    CRect preparedClip;
    CGraphicsTransform preparedTransform;
    State currentState;
    std::vector<State> stateStack;
    std::vector<CGraphicsTransform> transformStack;
};

} // namespace VSTGUI
