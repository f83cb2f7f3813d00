// Texts drawn from kept layouts must give exactly the pixels of texts laid out afresh.
#include "test_views.h"
#include "textlayouts.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace VSTGUI;
using namespace vstgui_test;

namespace {

// Owns a copy of the pixels, so a later frame drawn into the same window surface cannot change a
// picture already taken. The widths belong to it because measuring a text can go through a kept
// layout just as drawing does.
struct Picture {
    int width{0};
    int height{0};
    std::vector<unsigned char> bytes;
    std::vector<double> widths; // what getStringWidth returned while drawing
};

Picture capture(OffscreenWindow& w, const std::vector<double>& widths)
{
    cairo_surface_t* s = w.getSurface();
    // Cairo may still hold back drawing for the surface; without the flush the bytes read below
    // could miss the last of it.
    cairo_surface_flush(s);
    Picture p;
    p.width = cairo_image_surface_get_width(s);
    p.height = cairo_image_surface_get_height(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    // Whole rows are copied by stride. The position arithmetic in difference counts on a row being
    // exactly four bytes per pixel, as it is for cairo's 32-bit formats.
    p.bytes.assign(data, data + static_cast<size_t>(cairo_image_surface_get_stride(s)) * p.height);
    p.widths = widths;
    return p;
}

// The first pixel that differs, or an empty text when the pictures are equal.
std::string difference(const Picture& a, const Picture& b)
{
    // Checked first because the byte loop below indexes b by the size of a.
    if (a.width != b.width || a.height != b.height)
        return "sizes differ";
    // Compared exactly, with no tolerance: a kept layout has to report the very same number as a
    // fresh one.
    if (a.widths != b.widths)
        return "measured string widths differ";
    for (size_t i = 0; i < a.bytes.size(); ++i)
        if (a.bytes[i] != b.bytes[i]) {
            // Four bytes make a pixel. In a picture 420 wide, byte 1690 belongs to pixel 422,
            // which is reported as x 2, y 1.
            size_t pixel = i / 4;
            return "first difference at x " + std::to_string(pixel % static_cast<size_t>(a.width)) + ", y " +
                std::to_string(pixel / static_cast<size_t>(a.width));
        }
    return {};
}

const CFontDesc boldBig("Arial", 15, kBoldFace);
const CFontDesc italicOdd("Arial", 10.5, kItalicFace);
const CFontDesc sansSerif("DejaVu Sans", 13);

// Texts of every kind the editors draw, and some they do not: the three standard
// fonts and others, every alignment, colours with alpha, fractional and integral
// positions, a clip through the middle of a text, scaled and rotated transforms,
// texts at a point, measured widths, and value boxes.
struct Scene {
    // The paint view's lambda keeps this, so a Scene has to stay where it was built. The window is
    // opened last, once every view is in the frame.
    Scene() : f(CRect(0, 0, 420, 320), CColor(22, 28, 35, 255))
    {
        f.frame->addView(new PaintView(CRect(0, 0, 420, 250), [this](CDrawContext* c, const CRect&) { paint(c); }));
        // The boxes are 114 wide and start at x 10, 145 and 280.
        for (int j = 0; j < 3; ++j) {
            auto* box = new CTextEdit(CRect(10 + 135 * j, 260, 124 + 135 * j, 289), nullptr, j, "-12.5");
            box->setFont(kNormalFont);
            box->setFontColor(CColor(222, 229, 236, 255));
            box->setBackColor(CColor(29, 39, 49, 255));
            box->setFrameColor(CColor(47, 58, 69, 255));
            boxes.push_back(box);
            f.frame->addView(box);
        }
        // The literal is split after \x92 because a hex escape takes in every hex digit that
        // follows it, and the 8 and 0 would become part of it.
        auto* label = new CTextLabel(CRect(10, 292, 410, 316),
                                     "LEVEL / dBFS  \xe2\x88\x92"
                                     "80 \xc2\xb5s");
        label->setFont(kNormalFontSmall);
        label->setHoriAlign(kRightText);
        f.frame->addView(label);
        w = &f.open();
    }

    // A press opens a box's field with all of its text selected.
    void select(int box)
    {
        // For box 1, which spans 145 to 259 by 260 to 289, this is the point 202, 274.5. The boxes
        // sit directly in the frame, so their view coordinates serve as window coordinates.
        CPoint inside = boxes[static_cast<size_t>(box)]->getViewSize().getCenter();
        w->mouseDown(inside);
        w->mouseUp(inside);
    }

    void paint(CDrawContext* c)
    {
        // Each paint starts the list anew and leaves five widths in it. Without this the second
        // frame would carry the first one's widths too and never compare equal.
        widths.clear();
        c->setDrawMode(kAntiAliasing);
        const CFontRef fonts[] = {kNormalFontVeryBig, kNormalFont, kNormalFontSmall};
        const CHoriTxtAlign aligns[] = {kLeftText, kCenterText, kRightText};
        const CColor colours[] = {CColor(222, 229, 236, 255), CColor(145, 160, 174, 255), CColor(247, 182, 90, 140)};
        for (int i = 0; i < 3; ++i) {
            c->setFont(fonts[i]);
            c->setFontColor(colours[i]);
            c->drawString("VL VOCAL REVERB", CRect(10, 10 + 24 * i, 200, 32 + 24 * i), aligns[i]);
            // This text is measured but not drawn anywhere in the scene, so its layout comes from
            // the measuring call alone.
            widths.push_back(c->getStringWidth("IN -12.3 / OUT -15.0"));
        }
        c->setFont(const_cast<CFontDesc*>(&boldBig));
        c->setFontColor(kWhiteCColor);
        c->drawString("BYPASS", CRect(210.3, 10.6, 300.7, 40.2), kCenterText);
        // The same text and font as the line above, now under another mode, alignment and
        // position: what was kept for the first must come out right for the second as well.
        c->setDrawMode(CDrawMode(kAntiAliasing | kNonIntegralMode));
        c->drawString("BYPASS", CRect(210.3, 40.6, 300.7, 70.2), kRightText);
        c->setFont(const_cast<CFontDesc*>(&italicOdd));
        c->setGlobalAlpha(0.5f);
        c->drawString("Decay 2.8 s", CPoint(310.4, 30.7));
        // The alpha is state of the context; left at a half it would fade the texts that follow.
        c->setGlobalAlpha(1.f);
        c->setFont(const_cast<CFontDesc*>(&sansSerif));
        c->setDrawMode(kAliasing);
        c->drawString("-20 dB", CRect(310, 40, 410, 60), kLeftText);
        c->setDrawMode(kAntiAliasing);

        // Half of a text cut away by the clip.
        c->saveGlobalState();
        // The clip ends at x 75, which is the centre of the 10 to 140 rectangle, so the centred
        // text is cut through its middle.
        c->setClipRect(CRect(10, 90, 75, 120));
        c->setFont(kNormalFontVeryBig);
        c->drawString("ON", CRect(10, 90, 140, 120), kCenterText);
        c->drawString("Threshold", CRect(10, 90, 140, 120), kLeftText);
        c->restoreGlobalState();

        // Scaled and rotated: the layouts are shaped for the new matrix, then for the
        // old one again.
        {
            // The transform lasts as long as this object, so the closing brace of the block puts
            // the old matrix back.
            CDrawContext::Transform scaled(*c, CGraphicsTransform().scale(1.5, 1.5).translate(150, 90));
            c->setFont(kNormalFont);
            c->drawString("VL VOCAL REVERB", CRect(0, 0, 160, 20), kCenterText);
            widths.push_back(c->getStringWidth("VL VOCAL REVERB"));
        }
        {
            CDrawContext::Transform rotated(*c, CGraphicsTransform().rotate(-30, CPoint(90, 200)));
            c->setFont(kNormalFontSmall);
            c->drawString("OUT", CRect(40, 190, 140, 210), kCenterText);
        }
        c->setFont(kNormalFont);
        c->drawString("VL VOCAL REVERB", CRect(200, 150, 410, 170), kRightText);
        // The same text was measured under the 1.5 scale above. Both values go into the list, so a
        // width kept for the wrong matrix can show up there.
        widths.push_back(c->getStringWidth("VL VOCAL REVERB"));
        c->drawString("", CRect(200, 170, 410, 190), kCenterText);
        c->drawString("caf\xc3\xa9 \xe2\x88\x92"
                      "3 dB \xce\xa9",
                      CRect(200, 190, 410, 210), kLeftText);
    }

    // Renders the whole window even if nothing in it is invalid. That runs paint, which refills
    // the widths, so the capture has to come after it.
    Picture draw()
    {
        w->renderAll();
        return capture(*w, widths);
    }

    OffscreenFrame f;
    OffscreenWindow* w{nullptr};
    // Plain pointers: the frame owns the boxes once they are added, so these are valid only as
    // long as f keeps them.
    std::vector<CTextEdit*> boxes;
    std::vector<double> widths;
};

// Puts the cache back as the other tests expect it.
struct TextLayoutsTest : ::testing::Test {
    // This also runs when an ASSERT leaves a test early, and some tests end with the cache
    // disabled and count on it. The cache belongs to the thread, so its state would otherwise
    // carry over into the next test.
    ~TextLayoutsTest() override
    {
        TextLayouts::forThisThread().setEnabled(true);
        TextLayouts::forThisThread().clear();
    }
    TextLayouts& layouts{TextLayouts::forThisThread()};
};

} // namespace

TEST_F(TextLayoutsTest, KeptLayoutsDrawTheSamePixelsAsFreshOnes)
{
    Scene scene;
    // The value boxes as they stand, one with its text selected, one being typed in.
    const std::function<void()> states[] = {[] {}, [&] { scene.select(1); },
                                            [&] {
                                                scene.select(2);
                                                scene.w->typeText("3.25");
                                            }};
    // The states run in order on one scene and build on each other: the press on the third box
    // comes while the second one's field is still open.
    for (size_t state = 0; state < std::size(states); ++state) {
        SCOPED_TRACE("value-box state " + std::to_string(state));
        states[state]();
        layouts.setEnabled(false);
        Picture fresh = scene.draw();
        // Nothing is kept while the cache is disabled, so this frame can serve as the reference.
        // From the second round on it also shows that the layouts of the round before are gone.
        EXPECT_EQ(layouts.size(), 0u);

        layouts.setEnabled(true);
        layouts.clear();
        // Hits and misses are judged by how much they grow between two readings, so it does not
        // matter where the counters start.
        TextLayouts::Counts before = layouts.counts();
        Picture first = scene.draw();
        TextLayouts::Counts afterFirst = layouts.counts();
        Picture again = scene.draw();
        TextLayouts::Counts afterAgain = layouts.counts();
        scene.w->writePNG(artefactPath("text-layouts-" + std::to_string(state) + ".png"));

        EXPECT_GT(afterFirst.misses, before.misses);
        // The second frame shapes nothing: every text comes from the cache.
        EXPECT_EQ(afterAgain.misses, afterFirst.misses);
        // The paint function alone draws 14 texts and measures 5, and the boxes and the label come
        // on top. The bound of 15 leaves room for some that might need no lookup.
        EXPECT_GT(afterAgain.hits - afterFirst.hits, 15u);

        EXPECT_EQ(difference(fresh, first), "");
        EXPECT_EQ(difference(fresh, again), "");
    }
    // An ASSERT, because the next line goes through this pointer.
    ASSERT_NE(scene.boxes[2]->getPlatformTextEdit(), nullptr) << "the third value box should be open for typing";
    EXPECT_STREQ(scene.boxes[2]->getPlatformTextEdit()->getText().data(), "3.25");
    // The scene draws something in every part, so equal pictures mean equal texts.
    EXPECT_FALSE(inkBounds(*scene.w, CRect(10, 10, 200, 80), 60).isEmpty());
    // At scale 1.5 the 160 by 20 rectangle becomes 240 by 30 and is moved to x 150 to 390, y 90 to
    // 120, which this region covers.
    EXPECT_FALSE(inkBounds(*scene.w, CRect(150, 90, 400, 130), 60).isEmpty());
    // This region lies within the third box, which spans 280 to 394 by 260 to 289.
    EXPECT_FALSE(inkBounds(*scene.w, CRect(280, 262, 380, 288), 60).isEmpty());
}

// The same field goes through several texts: typing 5 replaces the selected -12.5, the backspace
// leaves it empty, and then e1 is typed. A layout still showing an earlier text would differ from
// the fresh frame.
TEST_F(TextLayoutsTest, TypedTextIsDrawnFromFreshLayoutsAsItChanges)
{
    Scene scene;
    scene.select(0);
    scene.draw();
    for (const char* more : {"5", "\b", "e1"}) {
        if (std::strcmp(more, "\b") == 0)
            scene.w->keyDown(VirtualKey::Back);
        else
            scene.w->typeText(more);
        Picture kept = scene.draw();
        layouts.setEnabled(false);
        Picture fresh = scene.draw();
        layouts.setEnabled(true);
        EXPECT_EQ(difference(fresh, kept), "") << "after typing " << more;
    }
}

// Draws 40 texts more than fit, from "-0.0" upwards, so the 40 oldest have to go. The newest must
// then be a hit and "-0.0" a miss.
TEST_F(TextLayoutsTest, HoldsAtMostItsCapacityAndDropsTheLeastRecentlyUsed)
{
    OffscreenFrame f(CRect(0, 0, 100, 20));
    const size_t count = TextLayouts::capacity + 40;
    std::vector<TextLayouts::Counts> seen;
    f.frame->addView(new PaintView(CRect(0, 0, 100, 20), [&](CDrawContext* c, const CRect&) {
        c->setFont(kNormalFontSmall);
        for (size_t i = 0; i < count; ++i)
            c->drawString(("-" + std::to_string(i) + ".0").c_str(), CRect(0, 0, 100, 20), kCenterText);
        seen.push_back(layouts.counts());
        // Measuring must find the layout that drawing left behind, so both have to look it up in
        // the same way.
        c->getStringWidth(("-" + std::to_string(count - 1) + ".0").c_str());
        seen.push_back(layouts.counts());
        // Comes last because a miss adds this text to the full cache and pushes another one out.
        c->getStringWidth("-0.0");
        seen.push_back(layouts.counts());
    }));
    layouts.clear();
    f.open().renderAll();
    // Three readings mean the view was painted exactly once; the indexes below depend on it.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(layouts.size(), TextLayouts::capacity);
    EXPECT_EQ(seen[1].hits, seen[0].hits + 1) << "the most recent text should still be kept";
    EXPECT_EQ(seen[2].misses, seen[1].misses + 1) << "the oldest text should have been dropped";
}

// Pango layouts compare their context's serial with the one they were laid out for and start over
// when it has moved. Updating the context without need would therefore undo the gain of keeping
// them.
TEST_F(TextLayoutsTest, ContextIsUpdatedOnlyWhenTheTargetOrTheScaleChanges)
{
    OffscreenFrame f(CRect(0, 0, 200, 40));
    // The lambda captures this by reference, so a new value takes effect with the next frame.
    double scale = 1.;
    f.frame->addView(new PaintView(CRect(0, 0, 200, 40), [&](CDrawContext* c, const CRect&) {
        CDrawContext::Transform t(*c, CGraphicsTransform().scale(scale, scale));
        c->setFont(kNormalFont);
        c->drawString("IN -12.0 / OUT -15.0", CRect(0, 0, 200, 20), kCenterText);
    }));
    auto& w = f.open();
    w.renderAll();
    guint serial = pango_context_get_serial(layouts.context());
    w.renderAll();
    EXPECT_EQ(pango_context_get_serial(layouts.context()), serial)
        << "an unchanged frame must not make pango shape its texts again";

    scale = 2.;
    w.renderAll();
    EXPECT_NE(pango_context_get_serial(layouts.context()), serial);

    // A recording surface offers other font options than an image.
    serial = pango_context_get_serial(layouts.context());
    cairo_surface_t* recording = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
    cairo_t* cr = cairo_create(recording);
    {
        // The block releases the drawing context before the cairo_t it draws on is destroyed.
        auto context = makeOwned<CDrawContext>(cr, CRect(0, 0, 200, 40));
        context->setFont(kNormalFont);
        context->drawString("IN -12.0 / OUT -15.0", CRect(0, 0, 200, 20), kCenterText);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(recording);
    EXPECT_NE(pango_context_get_serial(layouts.context()), serial);

    // Back on the image the text is drawn as a fresh layout draws it.
    scale = 1.;
    w.renderAll();
    Picture kept = capture(w, {});
    layouts.setEnabled(false);
    w.renderAll();
    EXPECT_EQ(difference(capture(w, {}), kept), "");
}

TEST_F(TextLayoutsTest, NewDefaultFontMapDropsTheKeptLayouts)
{
    Scene scene;
    scene.draw();
    // Without kept layouts from the old map the rest of the test would prove nothing.
    ASSERT_GT(layouts.size(), 0u);
    PangoFontMap* fontMap = pango_cairo_font_map_new();
    pango_cairo_font_map_set_default(PANGO_CAIRO_FONT_MAP(fontMap));
    // The default setting holds its own reference, so the map lives on and the pointer can still
    // be compared below.
    g_object_unref(fontMap);
    Picture kept = scene.draw();
    EXPECT_EQ(pango_context_get_font_map(layouts.context()), fontMap);
    layouts.setEnabled(false);
    Picture fresh = scene.draw();
    // Null makes pango create a new default map on demand. It has to wait until both frames are
    // drawn, so that they use the same map.
    pango_cairo_font_map_set_default(nullptr);
    EXPECT_EQ(difference(fresh, kept), "");
}
