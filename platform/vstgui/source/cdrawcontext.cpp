/*
 * Draws lines, shapes, bitmaps and text through cairo, and records paths for later replay. Setters
 * change only currentState; a drawing call first checks, where it can, whether its shape misses
 * the clip, then lets prepare() bring cairo's clip and matrix in line, builds a path and paints
 * it. Transforms live on a stack of their own, apart from the saved states, and the clip is kept
 * in surface coordinates. Since prepare() skips a clip or matrix it believes is already set, code
 * that changes either must put it back before returning.
 */
#include "vstgui/lib/cdrawcontext.h"
#include "vstgui/lib/cbitmap.h"

#include "textlayouts.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace VSTGUI {

const CLineStyle kLineSolid;
// One line width on, one off: applyLineStyle() turns this into 3 on and 3 off for a line of width
// 3.
const CLineStyle kLineOnOffDash(CLineStyle::kLineCapButt, CLineStyle::kLineJoinMiter, 0., {1., 1.});

namespace {

double radians(double degrees) { return degrees * std::numbers::pi / 180.; }

// The logical width counts the advance of blanks as well as visible ink, which is what alignment
// needs. Pango measures in units of 1/1024, so 51200 becomes 50.
double logicalWidth(PangoLayout* layout)
{
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    return logical.width / double(PANGO_SCALE);
}

} // namespace

// Takes its own reference to the cairo context, so the caller can drop its own right after
// construction. The clip starts as the whole surface.
CDrawContext::CDrawContext(cairo_t* cairo, const CRect& surfaceRect, uint64_t surfaceSerial)
    : cr(cairo_reference(cairo)), surfaceRect(surfaceRect), surfaceSerial(surfaceSerial)
{
    currentState.font = kSystemFont;
    currentState.clipRect = surfaceRect;
}

CDrawContext::~CDrawContext() noexcept { cairo_destroy(cr); }

// Returns a reference into the stack, which the next push or pop may invalidate; the static
// identity stands in while the stack is empty.
const CGraphicsTransform& CDrawContext::getCurrentTransform() const
{
    static const CGraphicsTransform identity;
    return transformStack.empty() ? identity : transformStack.back();
}

// Each entry already includes those below it, so the top entry alone is the full mapping from user
// space to the surface and popping needs no inverse.
void CDrawContext::pushTransform(const CGraphicsTransform& transformation)
{
    CGraphicsTransform t = transformation;
    t.concat(getCurrentTransform());
    transformStack.push_back(t);
}

void CDrawContext::popTransform()
{
    if (!transformStack.empty())
        transformStack.pop_back();
}

// Skips the push for a transform that changes nothing and remembers that, so the destructor pops
// only what was pushed here.
CDrawContext::Transform::Transform(CDrawContext& context, const CGraphicsTransform& transformation)
    : context(context), pushed(!transformation.isInvariant())
{
    if (pushed)
        context.pushTransform(transformation);
}

CDrawContext::Transform::~Transform() noexcept
{
    if (pushed)
        context.popTransform();
}

// These setters touch no cairo state; the values are read when a later call draws, so their order
// among themselves does not matter.
void CDrawContext::setLineStyle(const CLineStyle& style) { currentState.lineStyle = style; }
void CDrawContext::setLineWidth(CCoord width) { currentState.frameWidth = width; }
void CDrawContext::setDrawMode(CDrawMode mode) { currentState.drawMode = mode; }
void CDrawContext::setFillColor(const CColor& color) { currentState.fillColor = color; }
void CDrawContext::setFrameColor(const CColor& color) { currentState.frameColor = color; }
void CDrawContext::setFontColor(const CColor& color) { currentState.fontColor = color; }
void CDrawContext::setGlobalAlpha(float newAlpha) { currentState.globalAlpha = newAlpha; }

// A size of 0 and a style of -1 mean "as in the font". Any other value goes into a copy, since the
// font passed in may be shared with others. A null font leaves the current one in place.
void CDrawContext::setFont(const CFontRef font, const CCoord& size, const int32_t& style)
{
    if (!font)
        return;
    if (size != 0 || style != -1) {
        auto copy = makeOwned<CFontDesc>(*font);
        if (size != 0)
            copy->setSize(size);
        if (style != -1)
            copy->setStyle(style);
        currentState.font = copy;
    } else
        currentState.font = font;
}

// Stores the clip in surface coordinates, so a transform pushed later does not move it. It
// replaces the previous clip instead of narrowing it; only the surface bounds limit it.
void CDrawContext::setClipRect(const CRect& clip)
{
    CRect r(clip);
    getCurrentTransform().transform(r);
    r.bound(surfaceRect);
    currentState.clipRect = r;
}

// Maps the stored clip back through the inverse of the current transform, so the same clip reads
// differently under different transforms.
CRect& CDrawContext::getClipRect(CRect& clip) const
{
    clip = currentState.clipRect;
    getCurrentTransform().inverse().transform(clip);
    return clip;
}

void CDrawContext::resetClipRect() { currentState.clipRect = surfaceRect; }

// Saves colours, font, line settings, alpha, draw mode and clip, but not the transform stack,
// which has to be balanced separately.
void CDrawContext::saveGlobalState() { stateStack.push_back(currentState); }

// Cairo is not touched here: the next prepare() notices if the clip differs. Without a saved state
// the call does nothing.
void CDrawContext::restoreGlobalState()
{
    if (stateStack.empty())
        return;
    currentState = stateStack.back();
    stateStack.pop_back();
}

// Every drawing call starts from the context's own state, so nothing a previous call
// left in cairo (paths, clip, matrix) can leak into the next one.
void CDrawContext::prepare()
{
    cairo_new_path(cr);
    const CRect& c = currentState.clipRect;
    const CGraphicsTransform& t = getCurrentTransform();
    // Setting cairo's clip anew costs more than many a drawing call.
    if (!prepared || c != preparedClip) {
        cairo_identity_matrix(cr);
        cairo_reset_clip(cr);
        // A negative width or height would make cairo clip to the mirrored area, so an inverted
        // clip becomes an empty one.
        cairo_rectangle(cr, c.left, c.top, std::max(0., c.getWidth()), std::max(0., c.getHeight()));
        cairo_clip(cr);
        prepared = false;
    }
    if (!prepared || !(t == preparedTransform)) {
        cairo_matrix_t m;
        // Cairo takes the matrix column by column (xx, yx, xy, yy), which is why m21 comes before
        // m12.
        cairo_matrix_init(&m, t.m11, t.m21, t.m12, t.m22, t.dx, t.dy);
        cairo_set_matrix(cr, &m);
    }
    prepared = true;
    preparedClip = c;
    preparedTransform = t;
    cairo_set_antialias(cr,
                        currentState.drawMode.modeIgnoringIntegralMode() == kAntiAliasing ? CAIRO_ANTIALIAS_DEFAULT
                                                                                          : CAIRO_ANTIALIAS_NONE);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
}

// Global alpha is multiplied in at this point and leaves the stored colours as they were: a colour
// alpha of 0.5 under a global alpha of 0.5 paints at 0.25.
void CDrawContext::setSourceColor(const CColor& color)
{
    cairo_set_source_rgba(cr, color.normRed(), color.normGreen(), color.normBlue(),
                          color.normAlpha() * currentState.globalAlpha);
}

// Cairo keeps line settings between calls, so each of them is set again before a stroke.
void CDrawContext::applyLineStyle()
{
    cairo_set_line_width(cr, currentState.frameWidth);
    const CLineStyle& s = currentState.lineStyle;
    switch (s.getLineCap()) {
    case CLineStyle::kLineCapButt:
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        break;
    case CLineStyle::kLineCapRound:
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        break;
    case CLineStyle::kLineCapSquare:
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
        break;
    }
    switch (s.getLineJoin()) {
    case CLineStyle::kLineJoinMiter:
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
        break;
    case CLineStyle::kLineJoinRound:
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        break;
    case CLineStyle::kLineJoinBevel:
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_BEVEL);
        break;
    }
    // Dash lengths are given in multiples of the line width.
    std::vector<double> dashes;
    for (CCoord d : s.getDashLengths())
        dashes.push_back(d * currentState.frameWidth);
    // An empty list turns dashing off, which also clears the dashes of an earlier line.
    cairo_set_dash(cr, dashes.data(), static_cast<int>(dashes.size()), s.getDashPhase());
}

// Whether a box in user space, grown by its shape's reach, lies wholly outside the
// clip. A drawing call that answers yes sets up nothing in cairo, so a redraw of a
// small area costs little for everything outside it.
bool CDrawContext::outsideClip(const CRect& box, double lineWidth) const
{
    // The margin is added in user space, before the transform, so it scales together with the
    // shape.
    const double margin = reachOf(lineWidth);
    const CGraphicsTransform& t = getCurrentTransform();
    double x1 = HUGE_VAL, y1 = HUGE_VAL, x2 = -HUGE_VAL, y2 = -HUGE_VAL;
    // All four corners are mapped because under a rotation any of them can become the outermost
    // one.
    for (const CPoint& corner :
         {CPoint(box.left - margin, box.top - margin), CPoint(box.right + margin, box.top - margin),
          CPoint(box.left - margin, box.bottom + margin), CPoint(box.right + margin, box.bottom + margin)}) {
        const CPoint p = t.transform(corner);
        x1 = std::min(x1, p.x);
        x2 = std::max(x2, p.x);
        y1 = std::min(y1, p.y);
        y2 = std::max(y2, p.y);
    }
    const CRect& c = currentState.clipRect;
    // Merely touching counts as outside: a box that begins at x = 100 covers nothing of a clip
    // that ends at 100.
    return x2 <= c.left || x1 >= c.right || y2 <= c.top || y1 >= c.bottom;
}

// Paints the current path. The fill keeps the path so that the stroke can use it again and lies on
// top; the path is dropped at the end.
void CDrawContext::strokeOrFill(CDrawStyle style)
{
    if (style == kDrawFilled || style == kDrawFilledAndStroked) {
        setSourceColor(currentState.fillColor);
        cairo_fill_preserve(cr);
    }
    if (style == kDrawStroked || style == kDrawFilledAndStroked) {
        setSourceColor(currentState.frameColor);
        applyLineStyle();
        cairo_stroke_preserve(cr);
    }
    cairo_new_path(cr);
}

// Rounds in surface coordinates and maps the result back, because whole numbers in user space need
// not be whole after a scaling or shift. Outside integral mode the point stays as it is.
CPoint CDrawContext::snap(const CPoint& p) const
{
    if (!currentState.drawMode.integralMode())
        return p;
    const CGraphicsTransform& t = getCurrentTransform();
    CPoint device = t.transform(p);
    device.makeIntegral();
    return t.inverse().transform(device);
}

// True for 1 and 3, false for 2 and for 1.5, which is no whole number.
bool CDrawContext::oddIntegralLineWidth() const
{
    double w = currentState.frameWidth;
    return w == std::floor(w) && static_cast<int64_t>(w) % 2 == 1;
}

// Lines of an odd whole width are centred on pixel centres so that they cover whole
// pixels, as VSTGUI draws them.
CPoint CDrawContext::snapToPixelCentre(const CPoint& p) const
{
    CPoint q = snap(p);
    if (!oddIntegralLineWidth())
        return q;
    const CGraphicsTransform& t = getCurrentTransform();
    CPoint device = t.transform(q);
    // With no transform, a line of width 1 at y = 5 moves to 5.5 and covers the row from 5 to 6
    // fully; left at 5 it would cover half of two rows. The shift applies outside integral mode
    // too.
    device.offset(0.5, 0.5);
    return t.inverse().transform(device);
}

void CDrawContext::drawLine(const LinePair& line)
{
    // The end points may come in any order, so the box is normalized before the test. The line
    // width matters because a horizontal or vertical line has a box without area.
    if (outsideClip(CRect(line.first.x, line.first.y, line.second.x, line.second.y).normalize(),
                    currentState.frameWidth))
        return;
    prepare();
    CPoint a = snapToPixelCentre(line.first);
    CPoint b = snapToPixelCentre(line.second);
    cairo_move_to(cr, a.x, a.y);
    cairo_line_to(cr, b.x, b.y);
    strokeOrFill(kDrawStroked);
}

void CDrawContext::drawLines(const LineList& lines)
{
    for (const auto& line : lines)
        drawLine(line);
}

// The path is left open: a fill closes it implicitly, but a stroke runs from the first point to
// the last, so a closed outline needs the first point repeated at the end.
void CDrawContext::drawPolygon(const PointList& points, const CDrawStyle drawStyle)
{
    if (points.empty())
        return;
    CRect box(points[0].x, points[0].y, points[0].x, points[0].y);
    for (const CPoint& p : points)
        box = CRect(std::min(box.left, p.x), std::min(box.top, p.y), std::max(box.right, p.x),
                    std::max(box.bottom, p.y));
    if (outsideClip(box, drawStyle == kDrawFilled ? 0 : currentState.frameWidth))
        return;
    prepare();
    bool stroked = drawStyle != kDrawFilled;
    for (size_t i = 0; i < points.size(); ++i) {
        // Filled and stroked together share one outline, so the fill then follows the pixel
        // centres too.
        CPoint p = stroked ? snapToPixelCentre(points[i]) : snap(points[i]);
        if (i == 0)
            cairo_move_to(cr, p.x, p.y);
        else
            cairo_line_to(cr, p.x, p.y);
    }
    strokeOrFill(drawStyle);
}

// Fill and frame use different rectangles, so they are painted one after the other instead of in
// one strokeOrFill() call.
void CDrawContext::drawRect(const CRect& rect, const CDrawStyle drawStyle)
{
    if (outsideClip(CRect(rect).normalize(), drawStyle == kDrawFilled ? 0 : currentState.frameWidth))
        return;
    prepare();
    CPoint tl = snap(rect.getTopLeft());
    CPoint br = snap(rect.getBottomRight());
    if (drawStyle == kDrawFilled || drawStyle == kDrawFilledAndStroked) {
        cairo_rectangle(cr, tl.x, tl.y, br.x - tl.x, br.y - tl.y);
        setSourceColor(currentState.fillColor);
        cairo_fill(cr);
    }
    if (drawStyle == kDrawStroked || drawStyle == kDrawFilledAndStroked) {
        // The frame lies inside the rectangle: its last column and row are right - 1
        // and bottom - 1, as in VSTGUI.
        double offset = oddIntegralLineWidth() ? 0.5 : 0.;
        // For a rectangle from 10 to 20 and a width of 1 the path runs from 10.5 to 19.5, and its
        // stroke covers exactly 10 to 20.
        cairo_rectangle(cr, tl.x + offset, tl.y + offset, br.x - tl.x - 1., br.y - tl.y - 1.);
        strokeOrFill(kDrawStroked);
    }
    cairo_new_path(cr);
}

// Angles are in degrees, measured from the positive x axis and growing clockwise as y points down.
// Cairo adds full turns until the end lies past the start, so 270 to 90 passes through 0.
void CDrawContext::drawArc(const CRect& rect, const float startAngle, const float endAngle, const CDrawStyle drawStyle)
{
    if (outsideClip(CRect(rect).normalize(), drawStyle == kDrawFilled ? 0 : currentState.frameWidth))
        return;
    prepare();
    CPoint c = rect.getCenter();
    cairo_save(cr);
    cairo_translate(cr, c.x, c.y);
    cairo_scale(cr, rect.getWidth() / 2., rect.getHeight() / 2.);
    // Starting at the centre makes a filled arc a pie slice; a purely stroked one stays an open
    // curve.
    if (drawStyle != kDrawStroked)
        cairo_move_to(cr, 0, 0);
    cairo_arc(cr, 0, 0, 1, radians(startAngle), radians(endAngle));
    if (drawStyle != kDrawStroked)
        cairo_close_path(cr);
    // The path keeps its shape when the matrix is restored. Stroking under the scaled matrix
    // instead would stretch the pen and give lines of uneven thickness.
    cairo_restore(cr);
    strokeOrFill(drawStyle);
}

void CDrawContext::drawEllipse(const CRect& rect, const CDrawStyle drawStyle)
{
    if (outsideClip(CRect(rect).normalize(), drawStyle == kDrawFilled ? 0 : currentState.frameWidth))
        return;
    prepare();
    CRect r(snap(rect.getTopLeft()), snap(rect.getBottomRight()) - snap(rect.getTopLeft()));
    // Snapping can shrink a small ellipse to nothing, and scaling by zero would put the cairo
    // context into a lasting error state.
    if (r.getWidth() <= 0 || r.getHeight() <= 0)
        return;
    CPoint c = r.getCenter();
    cairo_save(cr);
    cairo_translate(cr, c.x, c.y);
    cairo_scale(cr, r.getWidth() / 2., r.getHeight() / 2.);
    cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
    cairo_close_path(cr);
    cairo_restore(cr);
    strokeOrFill(drawStyle);
}

// Fills one unit square in user space with the given colour, leaving the state's fill colour
// alone; global alpha still applies.
void CDrawContext::drawPoint(const CPoint& point, const CColor& color)
{
    prepare();
    CPoint p = snap(point);
    cairo_rectangle(cr, p.x, p.y, 1, 1);
    setSourceColor(color);
    cairo_fill(cr);
}

// Makes the area transparent instead of painting over it. The clip still limits it, while colours
// and global alpha play no part.
void CDrawContext::clearRect(const CRect& rect)
{
    prepare();
    cairo_rectangle(cr, rect.left, rect.top, rect.getWidth(), rect.getHeight());
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_fill(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
}

void CDrawContext::drawBitmap(CBitmap* bitmap, const CRect& dest, const CPoint& offset, float alpha)
{
    paintBitmap(bitmap, dest, offset, alpha * currentState.globalAlpha, false);
}

// Copies the pixels over the target without blending where that gives the same picture. The bitmap
// is not checked for opacity: transparent pixels would replace what lies beneath them, so the
// caller must pass an opaque one.
void CDrawContext::drawOpaqueBitmap(CBitmap* bitmap, const CRect& dest)
{
    const double scale = getScaleFactor();
    const CGraphicsTransform& t = getCurrentTransform();
    CRect to(dest);
    t.transform(to);
    auto whole = [scale](const CRect& r) {
        // Edges have to fall on device pixels: at scale 2, 10.5 becomes 21 and passes, while 10.25
        // becomes 20.5 and sends the call to the blending path.
        auto at = [scale](double v) { return v * scale == std::floor(v * scale); };
        return at(r.left) && at(r.top) && at(r.right) && at(r.bottom);
    };
    // Partial alpha, rotation or shear, and an edge inside a pixel all need blending with what is
    // already there, so these cases go through drawBitmap().
    if (currentState.globalAlpha != 1 || t.m12 != 0 || t.m21 != 0 || !whole(currentState.clipRect) || !whole(to)) {
        drawBitmap(bitmap, dest);
        return;
    }
    paintBitmap(bitmap, dest, CPoint(0, 0), 1, true);
}

// Shows the part of the bitmap that starts at offset, cut to dest and never stretched to fit it.
// With dest.left 100 and offset.x 20 the bitmap's origin lies at 80, so its column 20 appears at
// 100.
void CDrawContext::paintBitmap(CBitmap* bitmap, const CRect& dest, const CPoint& offset, double alpha, bool replace)
{
    if (!bitmap || !bitmap->isValid() || outsideClip(CRect(dest).normalize(), 0))
        return;
    prepare();
    // The save and restore pair undoes the narrower clip and the operator, so what prepare()
    // remembers about cairo stays true.
    cairo_save(cr);
    cairo_rectangle(cr, dest.left, dest.top, dest.getWidth(), dest.getHeight());
    cairo_clip(cr);
    cairo_set_source_surface(cr, bitmap->getSurface(), dest.left - offset.x, dest.top - offset.y);
    // Takes the nearest bitmap pixel instead of mixing neighbours, so pictures stay crisp.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    if (replace)
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
}

// Reads the horizontal scale only; CBitmap sets the same value for both axes.
double CDrawContext::getScaleFactor() const
{
    double x = 1, y = 1;
    cairo_surface_get_device_scale(cairo_get_target(cr), &x, &y);
    return x;
}

// Texts are laid out under the context's current transform (prepare), so a measured
// width is the width the text is drawn with.
CCoord CDrawContext::getStringWidth(UTF8StringPtr string)
{
    if (!currentState.font)
        return 0;
    prepare();
    auto layout = TextLayouts::forThisThread().layout(cr, *currentState.font, string ? string : "");
    return logicalWidth(layout.get());
}

// Places the text in the rectangle and leaves it unclipped by it: a string wider than rect runs
// past its edges, up to the current clip.
void CDrawContext::drawString(UTF8StringPtr string, const CRect& rect, const CHoriTxtAlign hAlign, bool /*antialias*/)
{
    if (!string || !currentState.font)
        return;
    prepare();
    const TextLayouts::Font& font = TextLayouts::font(cr, *currentState.font);
    auto layout = TextLayouts::forThisThread().layout(cr, *currentState.font, string);
    // Centres the capital letters vertically, not the full line height. In a rectangle from 0 to
    // 20 with a cap height of 8 the baseline is 20 - (10 - 4) = 14, so capitals reach from 6 to
    // 14.
    CPoint baseline(rect.left, rect.bottom - (rect.getHeight() / 2. - font.capHeight / 2.));
    if (hAlign != kLeftText) {
        double width = logicalWidth(layout.get());
        // Centred text of width 40 in a rectangle from 0 to 100 starts at 50 - 20 = 30.
        baseline.x = hAlign == kRightText ? rect.right - width : rect.left + rect.getWidth() / 2. - width / 2.;
    }
    showLayout(layout.get(), baseline);
}

void CDrawContext::drawString(UTF8StringPtr string, const CPoint& point, bool /*antialias*/)
{
    if (!string || !currentState.font)
        return;
    prepare();
    showLayout(TextLayouts::forThisThread().layout(cr, *currentState.font, string).get(), point);
}

// Expects prepare() to have been called for this drawing.
void CDrawContext::showLayout(PangoLayout* layout, const CPoint& baseline)
{
    CPoint p = snap(baseline);
    // Nothing to draw when the glyphs' ink lies outside the clip (pango would still
    // walk every glyph).
    PangoRectangle ink;
    pango_layout_get_extents(layout, &ink, nullptr);
    // Pango draws from the layout's top left corner, so the baseline's distance from the top is
    // subtracted. The ink rectangle is relative to that same corner.
    const double top = p.y - pango_layout_get_baseline(layout) / double(PANGO_SCALE);
    if (outsideClip(CRect(p.x + ink.x / double(PANGO_SCALE), top + ink.y / double(PANGO_SCALE),
                          p.x + (ink.x + ink.width) / double(PANGO_SCALE),
                          top + (ink.y + ink.height) / double(PANGO_SCALE)),
                    0))
        return;
    setSourceColor(currentState.fontColor);
    cairo_move_to(cr, p.x, top);
    pango_cairo_show_layout(cr, layout);
    cairo_new_path(cr);
}

// The caller owns the new path and its one reference.
CGraphicsPath* CDrawContext::createGraphicsPath() { return new CGraphicsPath(); }

CGraphicsPath* CDrawContext::createRoundRectGraphicsPath(const CRect& size, CCoord radius)
{
    auto* path = new CGraphicsPath();
    path->addRoundRect(size, radius);
    return path;
}

// Feeds the recorded elements to cairo under whatever matrix is set, adding to the current path
// without painting it.
void CDrawContext::replayPath(const CGraphicsPath& path)
{
    for (const auto& e : path.getElements()) {
        switch (e.type) {
        case CGraphicsPath::Element::kBeginSubpath:
            cairo_new_sub_path(cr);
            cairo_move_to(cr, e.points[0].x, e.points[0].y);
            break;
        case CGraphicsPath::Element::kLine:
            cairo_line_to(cr, e.points[0].x, e.points[0].y);
            break;
        case CGraphicsPath::Element::kBezierCurve:
            cairo_curve_to(cr, e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y, e.points[2].x,
                           e.points[2].y);
            break;
        case CGraphicsPath::Element::kCloseSubpath:
            cairo_close_path(cr);
            break;
        case CGraphicsPath::Element::kRect:
            cairo_rectangle(cr, e.rect.left, e.rect.top, e.rect.getWidth(), e.rect.getHeight());
            break;
        case CGraphicsPath::Element::kArc:
        case CGraphicsPath::Element::kEllipse: {
            CPoint c = e.rect.getCenter();
            double rx = e.rect.getWidth() / 2., ry = e.rect.getHeight() / 2.;
            // An empty arc or ellipse is left out, since a zero scale would stop all further
            // drawing on this context.
            if (rx <= 0 || ry <= 0)
                break;
            // Cairo joins an arc to the current point with a straight line. An ellipse stands
            // alone and starts a new subpath to avoid that; an arc keeps the line, so it continues
            // the outline before it.
            if (e.type == CGraphicsPath::Element::kEllipse)
                cairo_new_sub_path(cr);
            cairo_save(cr);
            cairo_translate(cr, c.x, c.y);
            cairo_scale(cr, rx, ry);
            double a0 = radians(e.type == CGraphicsPath::Element::kEllipse ? 0. : e.startAngle);
            double a1 = radians(e.type == CGraphicsPath::Element::kEllipse ? 360. : e.endAngle);
            if (e.clockwise)
                cairo_arc(cr, 0, 0, 1, a0, a1);
            else
                cairo_arc_negative(cr, 0, 0, 1, a0, a1);
            cairo_restore(cr);
            if (e.type == CGraphicsPath::Element::kEllipse)
                cairo_close_path(cr);
            break;
        }
        case CGraphicsPath::Element::kRoundRect: {
            const CRect& r = e.rect;
            // The radius is limited to half the shorter side: a box of 40 by 10 with radius 8 gets
            // 5, so opposite corners meet without overlapping.
            double rad = std::min({e.radius, r.getWidth() / 2., r.getHeight() / 2.});
            cairo_new_sub_path(cr);
            // The four corners run clockwise from the top right; cairo adds the straight sides
            // between them by itself.
            cairo_arc(cr, r.right - rad, r.top + rad, rad, radians(-90), 0);
            cairo_arc(cr, r.right - rad, r.bottom - rad, rad, 0, radians(90));
            cairo_arc(cr, r.left + rad, r.bottom - rad, rad, radians(90), radians(180));
            cairo_arc(cr, r.left + rad, r.top + rad, rad, radians(180), radians(270));
            cairo_close_path(cr);
            break;
        }
        }
    }
}

void CDrawContext::drawGraphicsPath(CGraphicsPath* path, PathDrawMode mode, CGraphicsTransform* transformation)
{
    if (!path || path->isEmpty())
        return;
    // With a transformation of its own the path's bounds are not in the context's user space, so
    // the test is left out in that case.
    if (!transformation && outsideClip(path->bounds(), mode == kPathStroked ? currentState.frameWidth : 0))
        return;
    prepare();
    if (transformation) {
        const CGraphicsTransform& t = *transformation;
        cairo_matrix_t m;
        cairo_matrix_init(&m, t.m11, t.m21, t.m12, t.m22, t.dx, t.dy);
        // Multiplies onto the current matrix: points pass through the path's transformation first
        // and then through the context's.
        cairo_transform(cr, &m);
    }
    replayPath(*path);
    if (transformation) {
        // Stroke widths stay in the context's units, not the path's.
        const CGraphicsTransform& t = getCurrentTransform();
        cairo_matrix_t m;
        cairo_matrix_init(&m, t.m11, t.m21, t.m12, t.m22, t.dx, t.dy);
        // This also brings the matrix back to what prepare() remembers; otherwise the next call
        // would skip setting it and draw in the wrong place.
        cairo_set_matrix(cr, &m);
    }
    if (mode == kPathStroked)
        strokeOrFill(kDrawStroked);
    else {
        cairo_set_fill_rule(cr, mode == kPathFilledEvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        strokeOrFill(kDrawFilled);
        // prepare() does not set the fill rule, so even-odd would carry over into later fills.
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    }
}

// Every point the path passes through or curves towards, and every rectangle it
// draws an arc, ellipse or rectangle in.
CRect CGraphicsPath::bounds() const
{
    // Starts inside out, so the first point added sets all four sides.
    double x1 = HUGE_VAL, y1 = HUGE_VAL, x2 = -HUGE_VAL, y2 = -HUGE_VAL;
    auto add = [&](double x, double y) {
        x1 = std::min(x1, x);
        x2 = std::max(x2, x);
        y1 = std::min(y1, y);
        y2 = std::max(y2, y);
    };
    for (const auto& e : elements) {
        switch (e.type) {
        case Element::kBeginSubpath:
        case Element::kLine:
            add(e.points[0].x, e.points[0].y);
            break;
        case Element::kBezierCurve:
            // A Bézier curve stays within the hull of its end points and control points, so the
            // box may be too large but not too small.
            for (const CPoint& p : e.points)
                add(p.x, p.y);
            break;
        case Element::kRect:
        case Element::kArc:
        case Element::kEllipse:
        case Element::kRoundRect:
            add(e.rect.left, e.rect.top);
            add(e.rect.right, e.rect.bottom);
            break;
        case Element::kCloseSubpath:
            break;
        }
    }
    // Still inside out means no element added a point; the result is then an empty rectangle.
    return x1 <= x2 ? CRect(x1, y1, x2, y2) : CRect();
}

void CGraphicsPath::beginSubpath(const CPoint& start)
{
    Element e(Element::kBeginSubpath);
    e.points[0] = start;
    elements.push_back(e);
    currentPosition = start;
}

void CGraphicsPath::addLine(const CPoint& to)
{
    // A line needs a starting point, so on an empty path the first call only sets it: adding (0,
    // 0) and then (10, 0) gives one line.
    if (elements.empty()) {
        beginSubpath(to);
        return;
    }
    Element e(Element::kLine);
    e.points[0] = to;
    elements.push_back(e);
    currentPosition = to;
}

void CGraphicsPath::addArc(const CRect& rect, double startAngle, double endAngle, bool clockwise)
{
    Element e(Element::kArc);
    e.rect = rect;
    e.startAngle = startAngle;
    e.endAngle = endAngle;
    e.clockwise = clockwise;
    elements.push_back(e);
    CPoint c = rect.getCenter();
    // The arc ends on the ellipse inscribed in rect: for a rectangle from 0 to 20 on both axes and
    // an end angle of 90 this is (10, 20), the bottom.
    currentPosition = CPoint(c.x + rect.getWidth() / 2. * std::cos(radians(endAngle)),
                             c.y + rect.getHeight() / 2. * std::sin(radians(endAngle)));
}

void CGraphicsPath::addEllipse(const CRect& rect)
{
    Element e(Element::kEllipse);
    e.rect = rect;
    elements.push_back(e);
}

void CGraphicsPath::addRect(const CRect& rect)
{
    Element e(Element::kRect);
    e.rect = rect;
    elements.push_back(e);
    currentPosition = rect.getTopLeft();
}

void CGraphicsPath::addRoundRect(const CRect& size, CCoord radius)
{
    Element e(Element::kRoundRect);
    e.rect = size;
    e.radius = radius;
    elements.push_back(e);
}

void CGraphicsPath::addBezierCurve(const CPoint& control1, const CPoint& control2, const CPoint& end)
{
    // Without an earlier point the curve begins at its own first control point.
    if (elements.empty())
        beginSubpath(control1);
    Element e(Element::kBezierCurve);
    e.points[0] = control1;
    e.points[1] = control2;
    e.points[2] = end;
    elements.push_back(e);
    currentPosition = end;
}

void CGraphicsPath::closeSubpath() { elements.push_back(Element(Element::kCloseSubpath)); }

void CGraphicsPath::addPath(const CGraphicsPath& path, CGraphicsTransform* transformation)
{
    // Elements are taken by value, so transforming them leaves the source path as it was.
    for (Element e : path.elements) {
        if (transformation) {
            // Transforms the points and the rectangle whatever the type; replayPath() reads only
            // those the element uses.
            for (auto& p : e.points)
                transformation->transform(p);
            transformation->transform(e.rect);
        }
        elements.push_back(e);
    }
    currentPosition = path.currentPosition;
    if (transformation)
        transformation->transform(currentPosition);
}

} // namespace VSTGUI

#ifdef __SANITIZE_ADDRESS__
// fontconfig keeps its font-matching caches where LeakSanitizer cannot trace them to a
// root; every program that draws text would otherwise end with a leak report.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif
