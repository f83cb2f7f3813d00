/*
 * Paints small scenes through VSTGUI and compares the resulting pixels with exact colours, so that
 * filling, stroking, clipping, paths and bitmap copies are pinned down to the pixel. Tests of
 * drawing calls hand a painting function to renderPainting, which wraps it in a view as large as
 * the frame, opens the frame, renders once and returns the window whose pixels are then read.
 * Tests of containers and invalidation build their own view tree instead. The two bitmap tests use
 * no window: they draw with a CDrawContext on cairo image surfaces and compare whole pictures.
 * Many probes sit right beside an edge, so a shape shifted by one pixel fails.
 */
#include "test_views.h"

#include "vstgui/lib/coffscreencontext.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <numbers>

using namespace VSTGUI;
using namespace vstgui_test;

namespace {

// The three channels differ, so a swapped channel order shows up: 200, 30, 40 is C8, 1E, 28 in
// hex, which the PNG test reads back as 0xFFC81E28.
constexpr CColor red = MakeCColor(200, 30, 40);
constexpr CColor green = MakeCColor(10, 200, 30);
constexpr CColor blue = MakeCColor(0, 0, 255);
constexpr CColor white = MakeCColor(255, 255, 255);

// Renders one painting function on a black frame of the given size.
OffscreenWindow& renderPainting(OffscreenFrame& f, std::function<void(CDrawContext*, const CRect&)> paint)
{
    // The view takes the frame's full size and these frames start at (0, 0), so coordinates in a
    // painting function are also the pixel coordinates passed to getPixel.
    CRect size = f.frame->getViewSize();
    // The frame takes over the reference created by new, so nothing here releases the view.
    f.frame->addView(new PaintView(size, std::move(paint)));
    OffscreenWindow& w = f.open();
    w.render();
    return w;
}

// True for a colour other than the two given; it does not check that the colour lies between them.
// For a white line on black, a third colour can only come from partly covered edge pixels.
bool isBlend(const CColor& c, const CColor& a, const CColor& b) { return c != a && c != b; }

} // namespace

TEST(Drawing, FilledRectanglesCoverExactlyTheirPixels)
{
    OffscreenFrame f(CRect(0, 0, 100, 60));
    auto& w = renderPainting(f, [](CDrawContext* c, const CRect&) {
        c->setDrawMode(kAntiAliasing);
        c->setFillColor(red);
        // Right and bottom edges are exclusive: the rectangle owns x 10 to 49 and y 10 to 39. That
        // is why (49, 39) must be red while x = 50 and y = 40 must still be black.
        c->drawRect(CRect(10, 10, 50, 40), kDrawFilled);
    });
    EXPECT_EQ(w.getPixel(10, 10), red);
    EXPECT_EQ(w.getPixel(49, 39), red);
    EXPECT_EQ(w.getPixel(30, 25), red);
    EXPECT_EQ(w.getPixel(9, 20), kBlackCColor);
    EXPECT_EQ(w.getPixel(50, 20), kBlackCColor);
    EXPECT_EQ(w.getPixel(30, 40), kBlackCColor);
}

TEST(Drawing, FramedRectangleKeepsItsOnePixelFrameInside)
{
    OffscreenFrame f(CRect(0, 0, 100, 60));
    auto& w = renderPainting(f, [](CDrawContext* c, const CRect&) {
        c->setDrawMode(kAntiAliasing);
        c->setFillColor(green);
        c->setFrameColor(blue);
        c->setLineWidth(1);
        // The frame has to lie inside the rectangle, on columns 60 and 89 and rows 10 and 39, with
        // the fill starting at (61, 11). A stroke centred on the edge at x = 60 would cover half
        // of pixel 59 and half of pixel 60, and the exact colour checks would fail on both.
        c->drawRect(CRect(60, 10, 90, 40), kDrawFilledAndStroked);
    });
    EXPECT_EQ(w.getPixel(60, 10), blue);
    EXPECT_EQ(w.getPixel(89, 39), blue);
    EXPECT_EQ(w.getPixel(75, 10), blue);
    EXPECT_EQ(w.getPixel(75, 25), green);
    EXPECT_EQ(w.getPixel(61, 11), green);
    EXPECT_EQ(w.getPixel(90, 25), kBlackCColor);
    EXPECT_EQ(w.getPixel(59, 25), kBlackCColor);
}

TEST(Drawing, AntiAliasedLinesBlendAndAliasedLinesDoNot)
{
    auto diagonal = [](CDrawMode mode) {
        // The mode is captured by value because this inner function runs later, during the render,
        // when the parameter of the outer one no longer exists.
        return [mode](CDrawContext* c, const CRect&) {
            c->setDrawMode(mode);
            c->setFrameColor(white);
            c->setLineWidth(2.5);
            // The end points are off the pixel grid and the slope is shallow, so the edges cut
            // pixels at many different offsets and an antialiased stroke leaves plenty of partial
            // coverage.
            c->drawLine(CPoint(5.3, 7.1), CPoint(93.7, 52.9));
        };
    };
    auto countBlends = [](OffscreenWindow& w) {
        int blends = 0, full = 0;
        for (int y = 0; y < w.getHeight(); ++y)
            for (int x = 0; x < w.getWidth(); ++x) {
                CColor p = w.getPixel(x, y);
                // Each comparison adds 0 or 1, so one pass over the window yields both the number
                // of blended pixels and the number of pure white ones.
                blends += isBlend(p, white, kBlackCColor);
                full += p == white;
            }
        return std::make_pair(blends, full);
    };
    OffscreenFrame smooth(CRect(0, 0, 100, 60));
    auto [smoothBlends,
          smoothFull] = countBlends(renderPainting(smooth, diagonal(CDrawMode(kAntiAliasing | kNonIntegralMode))));
    OffscreenFrame jagged(CRect(0, 0, 100, 60));
    auto [jaggedBlends, jaggedFull] = countBlends(renderPainting(jagged, diagonal(kAliasing)));
    // The line runs over 88.4 columns. An aliased stroke 2.5 wide sets at least one full pixel in
    // nearly every column it crosses, which clears the bound of 80, and it must leave no third
    // colour. The smooth stroke needs both blended edges and some fully covered pixels.
    EXPECT_GT(smoothBlends, 50);
    EXPECT_GT(smoothFull, 0);
    EXPECT_EQ(jaggedBlends, 0);
    EXPECT_GT(jaggedFull, 80);
}

TEST(Drawing, OnePixelLinesFillWholePixelRows)
{
    OffscreenFrame f(CRect(0, 0, 100, 60));
    auto& w = renderPainting(f, [](CDrawContext* c, const CRect&) {
        c->setDrawMode(kAntiAliasing);
        c->setFrameColor(white);
        c->setLineWidth(1);
        // Taken literally, a line of width 1 along y = 30 covers 29.5 to 30.5 and would blend rows
        // 29 and 30 by half each. The checks demand that row 30 is pure white and both its
        // neighbours stay black; the vertical line is held to the same rule at column 50.
        c->drawLine(CPoint(10, 30), CPoint(90, 30));
        c->drawLine(LinePair(CPoint(50, 5), CPoint(50, 25)));
    });
    EXPECT_EQ(w.getPixel(40, 30), white);
    EXPECT_EQ(w.getPixel(40, 29), kBlackCColor);
    EXPECT_EQ(w.getPixel(40, 31), kBlackCColor);
    EXPECT_EQ(w.getPixel(50, 15), white);
    EXPECT_EQ(w.getPixel(49, 15), kBlackCColor);
    EXPECT_EQ(w.getPixel(51, 15), kBlackCColor);
}

TEST(Drawing, EllipsesAndRingsFollowTheirRectangle)
{
    OffscreenFrame f(CRect(0, 0, 200, 100));
    auto& w = renderPainting(f, [](CDrawContext* c, const CRect&) {
        c->setDrawMode(kAntiAliasing);
        c->setFillColor(red);
        c->drawEllipse(CRect(10, 10, 70, 70), kDrawFilled);
        c->setFrameColor(white);
        c->setLineWidth(5);
        c->drawEllipse(CRect(110, 10, 170, 70), kDrawStroked);
    });
    // Disk of radius 30 around (40, 40).
    EXPECT_EQ(w.getPixel(40, 40), red);
    // The centre of pixel 67 is 27.5 from the disk's centre, inside the radius of 30, while pixel
    // 72 is beyond the right edge at 70. The corner pixel (12, 12) lies in the bounding rectangle
    // but about 39 from the centre, so it tells an ellipse from a filled rectangle.
    EXPECT_EQ(w.getPixel(67, 40), red);
    EXPECT_EQ(w.getPixel(72, 40), kBlackCColor);
    EXPECT_EQ(w.getPixel(12, 12), kBlackCColor);
    // Ring of radius 30 around (140, 40), 5 wide: hollow inside.
    EXPECT_EQ(w.getPixel(140, 40), kBlackCColor);
    EXPECT_EQ(w.getPixel(140, 10), white);
    EXPECT_EQ(w.getPixel(169, 40), white);
    // Even if the whole stroke width lay inward from the top edge at y = 10, it would end at y =
    // 15, so this pixel has to belong to the hollow.
    EXPECT_EQ(w.getPixel(140, 16), kBlackCColor);
}

TEST(Drawing, StrokedPathDrawsAKnobArcWithItsGap)
{
    // The knob arc shape: 61 points from 135 degrees sweeping 270 degrees clockwise.
    OffscreenFrame f(CRect(0, 0, 100, 100));
    auto& w = renderPainting(f, [](CDrawContext* c, const CRect&) {
        c->setDrawMode(kAntiAliasing);
        // owned() takes over the reference that createGraphicsPath returns, so the path is
        // released when the painting function ends.
        auto path = owned(c->createGraphicsPath());
        for (int k = 0; k <= 60; ++k) {
            // With y pointing down, growing angles turn clockwise on screen. k = 0 gives 135
            // degrees, the lower left point (28.8, 71.2); k = 30 gives 270 degrees, the top (50,
            // 20); k = 60 gives 405 degrees, the lower right point (71.2, 71.2). The 90 degrees
            // around the bottom stay open.
            double a = (135. + 270. * k / 60.) * std::numbers::pi / 180.;
            CPoint p(50 + 30 * std::cos(a), 50 + 30 * std::sin(a));
            if (k == 0)
                path->beginSubpath(p);
            else
                path->addLine(p);
        }
        c->setFrameColor(blue);
        c->setLineWidth(5);
        c->drawGraphicsPath(path, CDrawContext::kPathStroked);
    });
    EXPECT_EQ(w.getPixel(50, 20), blue); // top
    EXPECT_EQ(w.getPixel(20, 50), blue); // left
    EXPECT_EQ(w.getPixel(79, 50), blue); // right
    EXPECT_EQ(w.getPixel(50, 79), kBlackCColor); // the gap at the bottom
    EXPECT_EQ(w.getPixel(50, 50), kBlackCColor); // not filled
}

// Shapes wholly outside the clip are not drawn at all; one whose points lie outside
// it but whose stroke reaches in must still be: here a sharp miter join.
TEST(Drawing, AStrokeReachingIntoTheClipFromPointsOutsideItIsDrawn)
{
    auto paint = [](CDrawContext* c, const CRect&) {
        c->setDrawMode(kAntiAliasing);
        auto path = owned(c->createGraphicsPath());
        path->beginSubpath(CPoint(0, 20));
        path->addLine(CPoint(30, 30)); // the join's tip reaches about 16 points right of here
        path->addLine(CPoint(0, 40));
        c->setFrameColor(blue);
        // Each leg leans atan(10 / 30) = 18.4 degrees from the horizontal, so the miter tip lies 5
        // / sin(18.4°) = 15.8 beyond the join, at about x = 45.8.
        c->setLineWidth(10);
        c->drawGraphicsPath(path, CDrawContext::kPathStroked);
    };
    OffscreenFrame whole(CRect(0, 0, 100, 60));
    auto& unclipped = renderPainting(whole, paint);
    OffscreenFrame part(CRect(0, 0, 100, 60));
    auto& clipped = renderPainting(part, [&](CDrawContext* c, const CRect& r) {
        // The clip starts at x = 40, right of every path point. Growing the points' bounds by half
        // the line width reaches only x = 35, so a visibility test made that way would wrongly
        // drop the tip, which covers pixels up to x = 45.
        c->setClipRect(CRect(40, 0, 100, 60));
        paint(c, r);
        // Wholly outside the clip: leaves the pixels inside it alone.
        c->setFillColor(red);
        c->drawRect(CRect(0, 0, 39, 60), kDrawFilled);
    });
    // Guards the loop below: if the tip were missing in both pictures, comparing black with black
    // would pass.
    EXPECT_NE(unclipped.getPixel(42, 30), kBlackCColor);
    for (int x = 40; x < 48; ++x)
        EXPECT_EQ(clipped.getPixel(x, 30), unclipped.getPixel(x, 30)) << "x " << x;
    // This pixel lies under the blue stroke as well as the red rectangle, so either one leaking
    // through the clip would colour it.
    EXPECT_EQ(clipped.getPixel(20, 30), kBlackCColor) << "drawn outside the clip";
    EXPECT_EQ(clipped.getPixel(40, 5), kBlackCColor);
}

TEST(Drawing, FilledPathsOfEveryElementKind)
{
    OffscreenFrame f(CRect(0, 0, 200, 100));
    auto& w = renderPainting(f, [](CDrawContext* c, const CRect&) {
        c->setDrawMode(kAntiAliasing);
        c->setFillColor(green);
        auto triangle = owned(c->createGraphicsPath());
        triangle->beginSubpath(CPoint(10, 90));
        triangle->addLine(CPoint(50, 10));
        triangle->addLine(CPoint(90, 90));
        triangle->closeSubpath();
        c->drawGraphicsPath(triangle, CDrawContext::kPathFilled);

        auto shapes = owned(c->createGraphicsPath());
        // One path holds three separate subpaths, a rectangle, an ellipse and a half disk, and a
        // single fill call has to paint them together.
        shapes->addRect(CRect(100, 10, 140, 40));
        shapes->addEllipse(CRect(150, 10, 190, 50));
        shapes->beginSubpath(CPoint(120, 80));
        // The arc's rectangle has its centre at (120, 80) and radius 20. Clockwise with y down, it
        // runs from (140, 80) through the bottom (120, 100) to (100, 80), and closing the subpath
        // returns to the starting point at the centre.
        shapes->addArc(CRect(100, 60, 140, 100), 0, 180, true);
        shapes->closeSubpath();
        c->setFillColor(red);
        c->drawGraphicsPath(shapes, CDrawContext::kPathFilled);

        c->setFillColor(blue);
        // The corner (190, 60) puts the filled side to the upper right of the diagonal. At x = 185
        // the triangle spans y 60 to about 90.6, so (185, 65) is inside; at x = 155 it ends near
        // 64.4, so (155, 90) is outside.
        c->drawPolygon({CPoint(150, 60), CPoint(190, 60), CPoint(190, 95)}, kDrawFilled);
    });
    EXPECT_EQ(w.getPixel(50, 60), green);
    EXPECT_EQ(w.getPixel(15, 20), kBlackCColor);
    EXPECT_EQ(w.getPixel(120, 25), red);
    EXPECT_EQ(w.getPixel(170, 30), red);
    EXPECT_EQ(w.getPixel(151, 11), kBlackCColor);
    // Lower half disk below the centre (120, 80), nothing above it.
    EXPECT_EQ(w.getPixel(120, 92), red);
    EXPECT_EQ(w.getPixel(120, 70), kBlackCColor);
    // Triangle below the diagonal from (150, 60) to (190, 95).
    EXPECT_EQ(w.getPixel(185, 65), blue);
    EXPECT_EQ(w.getPixel(155, 90), kBlackCColor);
}

TEST(Drawing, ClipRectAndGlobalStateAreRestored)
{
    OffscreenFrame f(CRect(0, 0, 100, 60));
    auto& w = renderPainting(f, [](CDrawContext* c, const CRect& all) {
        c->setDrawMode(kAntiAliasing);
        c->setFillColor(red);
        // The saved state has to include both the clip and the fill colour, since both are changed
        // before the restore.
        c->saveGlobalState();
        c->setClipRect(CRect(20, 20, 40, 40));
        c->setFillColor(green);
        // Filling the entire view shows that the clip alone limits the green to 20 to 39 in both
        // directions.
        c->drawRect(all, kDrawFilled);
        c->restoreGlobalState();
        EXPECT_EQ(c->getFillColor(), red);
        // This rectangle lies outside the inner clip and no colour is set for it, so it appears in
        // red only if clip and colour have both come back.
        c->drawRect(CRect(60, 0, 70, 10), kDrawFilled);
    });
    EXPECT_EQ(w.getPixel(30, 30), green);
    EXPECT_EQ(w.getPixel(10, 30), kBlackCColor);
    EXPECT_EQ(w.getPixel(45, 30), kBlackCColor);
    EXPECT_EQ(w.getPixel(65, 5), red);
}

TEST(Drawing, ContainersDrawTheirChildrenAtTheirOrigin)
{
    OffscreenFrame f(CRect(0, 0, 100, 100));
    auto* opaque = new CViewContainer(CRect(10, 10, 50, 50));
    opaque->setBackgroundColor(blue);
    // Child rectangles are relative to the container. With the container at (10, 10) the child
    // covers 15 to 24 in the frame, so (24, 24) is its last pixel and (25, 25) already shows the
    // container's blue.
    auto* child = new RecordingView(CRect(5, 5, 15, 15));
    child->fill = red;
    opaque->addView(child);
    auto* clear = new CViewContainer(CRect(60, 10, 90, 40));
    // A transparent container does not paint its background: the green set below must not appear,
    // and (70, 20) keeps the frame's black.
    clear->setTransparency(true);
    clear->setBackgroundColor(green);
    f.frame->addView(opaque);
    f.frame->addView(clear);
    auto& w = f.open();
    w.render();
    EXPECT_EQ(w.getPixel(15, 15), red);
    EXPECT_EQ(w.getPixel(24, 24), red);
    EXPECT_EQ(w.getPixel(25, 25), blue);
    EXPECT_EQ(w.getPixel(12, 45), blue);
    EXPECT_EQ(w.getPixel(70, 20), kBlackCColor);
    EXPECT_EQ(w.getPixel(55, 55), kBlackCColor);
}

TEST(Drawing, InvalidatingAViewMarksItsRectangleInFrameCoordinates)
{
    OffscreenFrame f(CRect(0, 0, 100, 100));
    auto* container = new CViewContainer(CRect(20, 30, 80, 90));
    auto* child = new RecordingView(CRect(5, 5, 15, 25));
    container->addView(child);
    f.frame->addView(container);
    auto& w = f.open();
    // A newly opened frame starts out dirty, and the first render clears that. Without this render
    // the rectangle checked later could not be told apart from the initial one.
    EXPECT_TRUE(w.hasDirtyRect());
    w.render();
    EXPECT_FALSE(w.hasDirtyRect());
    child->invalid();
    // The child's (5, 5, 15, 25) is moved by the container's origin (20, 30), giving (25, 35, 35,
    // 55).
    EXPECT_EQ(w.getDirtyRect(), CRect(25, 35, 35, 55));
    w.render();
    // Nothing is dirty when the colour changes, so it is the following invalid() that asks for the
    // repaint.
    child->fill = red;
    child->invalid();
    w.render();
    EXPECT_EQ(w.getPixel(30, 40), red);
    EXPECT_EQ(w.getPixel(40, 40), kBlackCColor);
}

TEST(Drawing, RenderedImageIsWrittenAsPng)
{
    OffscreenFrame f(CRect(0, 0, 40, 30));
    auto& w = renderPainting(f, [](CDrawContext* c, const CRect&) {
        c->setFillColor(red);
        c->drawRect(CRect(0, 0, 20, 30), kDrawFilled);
    });
    std::string path = artefactPath("drawing-png.png");
    ASSERT_TRUE(w.writePNG(path));
    cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
    // cairo reports a failed load through the surface's status, not a null pointer, so this has to
    // hold before the pixel data is read.
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(png), 40);
    EXPECT_EQ(cairo_image_surface_get_height(png), 30);
    // The stride counts bytes and can exceed four times the width, so the step to row 10 is made
    // on the byte pointer before the cast to pixels.
    const uint32_t* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(png) +
                                                            10 * cairo_image_surface_get_stride(png));
    EXPECT_EQ(row[5], 0xFFC81E28u); // red, opaque
    EXPECT_EQ(row[30], 0xFF000000u); // black
    cairo_surface_destroy(png);
}

// An offscreen context draws as a window's context does; its bitmap drawn at whole
// pixels puts each of its pixels on one pixel of the target unchanged, only inside the
// clip, from the offset given, also at a device scale of two.
TEST(Drawing, BitmapsAreCopiedPixelForPixelInsideTheClip)
{
    for (const double scale : {1.0, 2.0}) {
        auto painting = [](CDrawContext* c) {
            c->setDrawMode(kAntiAliasing);
            c->setFillColor(red);
            c->drawRect(CRect(0, 0, 100, 60), kDrawFilled);
            c->setFrameColor(white);
            c->setLineWidth(2.5);
            c->drawLine(CPoint(3, 55), CPoint(97, 4));
            c->setFillColor(green);
            // Fractional edges leave blended pixels along the outline. Those would change if the
            // copy were filtered or shifted by part of a pixel, which flat areas alone would not
            // reveal.
            c->drawEllipse(CRect(20.3, 10.6, 47.1, 33.9), kDrawFilled);
        };
        auto offscreen = COffscreenContext::create(CPoint(100, 60), scale);
        ASSERT_TRUE(offscreen);
        EXPECT_EQ(offscreen->getScaleFactor(), scale);
        painting(offscreen);
        const int width = int(100 * scale), height = int(60 * scale);
        auto surface = [&] {
            cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
            // The device scale keeps drawing calls in the same 100 by 60 points at either scale;
            // only the pixel count grows, to 200 by 120 at scale 2.
            cairo_surface_set_device_scale(s, scale, scale);
            return s;
        };
        auto drawOn = [](cairo_surface_t* s, const std::function<void(CDrawContext*)>& paint) {
            cairo_t* cr = cairo_create(s);
            {
                // The inner block ends the context's life before cairo_destroy releases the
                // cairo_t it draws on.
                auto c = makeOwned<CDrawContext>(cr, CRect(0, 0, 100, 60), 1);
                // The blue ground marks what a painting leaves untouched. It does not disturb the
                // direct picture, because that painting first covers the full area in red.
                c->setFillColor(blue);
                c->drawRect(CRect(0, 0, 100, 60), kDrawFilled);
                paint(c);
            }
            cairo_destroy(cr);
            cairo_surface_flush(s);
        };
        cairo_surface_t* direct = surface();
        drawOn(direct, painting);
        cairo_surface_t* copied = surface();
        drawOn(copied, [&](CDrawContext* c) {
            // Set before the transform, the clip is in untransformed points. The destination (15,
            // 3, 75, 48) moved by (-5, 2) fills exactly this rectangle.
            c->setClipRect(CRect(10, 5, 70, 50));
            // Moved by whole points, from an offset into the bitmap: its point (15, 3)
            // lands on (10, 5).
            CDrawContext::Transform moved(*c, CGraphicsTransform().translate(-5, 2));
            c->drawBitmap(offscreen->getBitmap(), CRect(15, 3, 75, 48), CPoint(15, 3));
        });
        cairo_surface_t* image = offscreen->getBitmap()->getSurface();
        cairo_surface_flush(image);
        auto pixel = [](cairo_surface_t* s, int x, int y) {
            return reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) +
                                                     y * cairo_image_surface_get_stride(s))[x];
        };
        int differing = 0, drawnDiffering = 0;
        // Converts the shift to pixels. Target pixel (x, y) shows bitmap pixel (x + dx, y - dy):
        // at scale 2 that is dx = 10 and dy = 4, so the clip's first pixel (20, 10) must equal
        // bitmap pixel (30, 6).
        const int dx = int(5 * scale), dy = int(2 * scale);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                drawnDiffering += pixel(image, x, y) != pixel(direct, x, y);
                const bool inside = x >= 10 * scale && x < 70 * scale && y >= 5 * scale && y < 50 * scale;
                // Outside the clip the target must still hold the opaque blue ground, 0xFF0000FF.
                differing += pixel(copied, x, y) != (inside ? pixel(image, x + dx, y - dy) : 0xFF0000FFu);
            }
        EXPECT_EQ(drawnDiffering, 0) << "scale " << scale;
        EXPECT_EQ(differing, 0) << "scale " << scale;
        cairo_surface_destroy(direct);
        cairo_surface_destroy(copied);
    }
}

TEST(Drawing, AnOpaqueBitmapIsDrawnAsOverItWithAnyClipAndAlpha)
{
    for (const double scale : {1.0, 2.0}) {
        auto offscreen = COffscreenContext::create(CPoint(100, 60), scale);
        ASSERT_TRUE(offscreen);
        offscreen->setDrawMode(kAntiAliasing);
        offscreen->setFillColor(red);
        offscreen->drawRect(CRect(0, 0, 100, 60), kDrawFilled);
        offscreen->setFillColor(green);
        offscreen->drawEllipse(CRect(20.3, 10.6, 47.1, 33.9), kDrawFilled);
        const int width = int(100 * scale), height = int(60 * scale);
        // Draws the bitmap over a blue ground with a white line, through either call, and returns
        // the pixels for comparison.
        auto drawn = [&](const CRect& clip, float alpha, bool opaque) {
            cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
            cairo_surface_set_device_scale(s, scale, scale);
            cairo_t* cr = cairo_create(s);
            {
                auto c = makeOwned<CDrawContext>(cr, CRect(0, 0, 100, 60), 1);
                c->setDrawMode(kAntiAliasing);
                c->setFillColor(blue);
                c->drawRect(CRect(0, 0, 100, 60), kDrawFilled);
                c->setFrameColor(white);
                c->setLineWidth(2.5);
                c->drawLine(CPoint(3, 55), CPoint(97, 4));
                // Clip and alpha are set only after the ground is complete, so they affect the
                // bitmap alone. At alpha 0.5 the ground shows through, and a call that simply
                // replaced pixels would lose it.
                c->setClipRect(clip);
                c->setGlobalAlpha(alpha);
                CDrawContext::Transform moved(*c, CGraphicsTransform().translate(-5, 2));
                if (opaque)
                    c->drawOpaqueBitmap(offscreen->getBitmap(), CRect(0, 0, 100, 60));
                else
                    c->drawBitmap(offscreen->getBitmap(), CRect(0, 0, 100, 60));
            }
            cairo_destroy(cr);
            cairo_surface_flush(s);
            const auto* data = cairo_image_surface_get_data(s);
            // The pixels are copied out because the surface's memory goes away when it is
            // destroyed; reading row by row also keeps stride padding out of the comparison.
            std::vector<uint32_t> pixels;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    pixels.push_back(
                        reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(s))[x]);
            cairo_surface_destroy(s);
            return pixels;
        };
        // The second clip has fractional edges, so its border pixels are only partly covered and
        // must mix bitmap and ground even at alpha 1.
        for (const CRect& clip : {CRect(10, 5, 70, 50), CRect(10.25, 5.5, 69.75, 49.4)})
            for (const float alpha : {1.f, 0.5f}) {
                const auto over = drawn(clip, alpha, false);
                EXPECT_EQ(drawn(clip, alpha, true), over)
                    << "scale " << scale << ", clip left " << clip.left << ", alpha " << alpha;
                // An empty clip leaves just the ground. Differing from it proves that the bitmap
                // was painted, so the equality above cannot hold merely because both calls drew
                // nothing.
                EXPECT_NE(over, drawn(CRect(0, 0, 0, 0), 1, false)) << "the bitmap was drawn";
            }
    }
}
