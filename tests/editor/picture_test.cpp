// The layers of a retained picture: each image is drawn again exactly when the values
// it is drawn from change or the surface's scale does, is put back pixel for pixel,
// and is let go when the view is removed.
#include "shell/editor/look.h"
#include "shell/editor/picture.h"

#include "vstgui/offscreen.h"
#include "vstgui/vstgui.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace VSTGUI;

namespace {

// A static layer (a panel with a slanted stroke), a layer drawn from shade (a disc)
// and a bar of height level drawn over them, as the editors draw.
class LayeredView : public CView
{
public:
    LayeredView() : CView(CRect(0, 0, 120, 100)) { }

    double shade = 0.3;
    double level = 10;
    vl::shell::RetainedPicture picture;

    vl::shell::PictureState state() const
    {
        vl::shell::PictureState s;
        s.whole(shade);
        s.part(vl::shell::reach(CRect(40, 0, 60, 100)), {level});
        return s;
    }

    void drawRect(CDrawContext* context, const CRect& updateRect) override
    {
        picture.draw(context, updateRect, getViewSize(), state(), [&](const CRect&) {
            context->saveGlobalState();
            context->setDrawMode(kAntiAliasing);
            picture.drawBaseLayer(
                context,
                [](CDrawContext* layer) {
                    layer->setFillColor(CColor(22, 28, 35));
                    layer->drawRect(CRect(0, 0, 120, 100), kDrawFilled);
                    layer->setFrameColor(CColor(47, 58, 69));
                    layer->setLineWidth(2.5);
                    layer->drawLine(CPoint(3, 97), CPoint(117, 5));
                },
                [this](CDrawContext* layer) {
                    layer->setFillColor(CColor(84, 152, 248, static_cast<uint8_t>(255 * shade)));
                    layer->drawEllipse(CRect(20.5, 20.25, 95.75, 80.5), kDrawFilled);
                });
            context->setFillColor(CColor(247, 182, 90, 200));
            context->drawRect(CRect(40, 100 - level, 60, 100), kDrawFilled);
            context->restoreGlobalState();
        });
        setDirty(false);
    }

    CRect changedArea(const CRect& rect, std::uint64_t surfaceSerial) override
    {
        return picture.changedArea(state(), rect, getViewSize(), surfaceSerial);
    }
    bool drawsOpaque() const override { return true; }
    bool removed(CView* parent) override
    {
        picture.release();
        return CView::removed(parent);
    }
};

struct Layers : ::testing::Test {
    Layers() : frame(new CFrame(CRect(0, 0, 120, 100), nullptr))
    {
        frame->addView(view);
        frame->open(nullptr, PlatformType::kOffscreen);
        window = OffscreenWindow::of(frame);
        window->render();
    }
    ~Layers() override
    {
        if (frame)
            frame->close();
    }

    // A tick: the view is invalidated and redrawn; what it shows must equal a drawing
    // from scratch.
    void tick(const char* step)
    {
        view->invalid();
        window->render();
        EXPECT_EQ(window->imagePixels(), window->pixelsFromScratch()) << step;
    }

    CFrame* frame;
    LayeredView* view = new LayeredView;
    OffscreenWindow* window = nullptr;
};

// The pixels of the view drawn whole onto a new surface of the given device scale, with
// a surface serial (0: a surface that keeps no picture, where nothing is layered).
std::vector<uint32_t> drawnAtScale(CView& view, double scale, std::uint64_t serial)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(120 * scale), int(100 * scale));
    cairo_surface_set_device_scale(surface, scale, scale);
    cairo_t* cr = cairo_create(surface);
    {
        auto context = makeOwned<CDrawContext>(cr, CRect(0, 0, 120, 100), serial);
        view.drawRect(context, CRect(0, 0, 120, 100));
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    const auto* data = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface));
    std::vector<uint32_t> pixels(data, data + cairo_image_surface_get_stride(surface) / 4 * int(100 * scale));
    cairo_surface_destroy(surface);
    return pixels;
}

} // namespace

TEST_F(Layers, EachLayerIsDrawnAgainExactlyWhenItsValuesChange)
{
    const auto& base = view->picture.base();
    const auto& unmoving = view->picture.unmoving();
    EXPECT_EQ(base.draws(), 1u);
    EXPECT_EQ(unmoving.draws(), 1u);

    tick("nothing changed");
    view->level = 47.5;
    tick("the bar moved");
    view->level = 3.25;
    tick("the bar moved again");
    EXPECT_EQ(base.draws(), 1u) << "the bar is drawn over the layers";
    EXPECT_EQ(unmoving.draws(), 1u);

    view->shade = 0.8;
    tick("the disc's value changed");
    EXPECT_EQ(base.draws(), 2u);
    EXPECT_EQ(unmoving.draws(), 1u) << "the static layer follows no value";
    view->level = 60;
    tick("the bar moved over the new disc");
    EXPECT_EQ(base.draws(), 2u);
}

TEST_F(Layers, AnotherDeviceScaleDrawsTheLayersAnew)
{
    const auto& base = view->picture.base();
    const auto& unmoving = view->picture.unmoving();
    const std::vector<uint32_t> direct = drawnAtScale(*view, 2, 0);
    const std::vector<uint32_t> layered = drawnAtScale(*view, 2, 990001);
    EXPECT_EQ(base.draws(), 2u);
    EXPECT_EQ(unmoving.draws(), 2u);
    EXPECT_EQ(layered, direct) << "the layers at twice the scale";
    EXPECT_EQ(drawnAtScale(*view, 2, 990002), direct);
    EXPECT_EQ(base.draws(), 2u) << "the same scale again";
}

TEST_F(Layers, ARemovedViewHoldsNoImage)
{
    EXPECT_TRUE(view->picture.base().held());
    EXPECT_TRUE(view->picture.unmoving().held());
    // The frame releases the view on closing: the images must be gone by then.
    view->remember();
    frame->close();
    frame = nullptr;
    EXPECT_FALSE(view->picture.base().held());
    EXPECT_FALSE(view->picture.unmoving().held());
    view->forget();
}
