// The built bundle in a real X11 window of the JUCE peer host on a virtual
// display: clicks sent with xdotool reach the editor, its edits reach the host,
// and screenshots of the window match the offscreen rendering of the same values.
#include "peer_window.h"
#include "reverb_editor.h"

#include <cairo.h>
#include <gtest/gtest.h>


#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using namespace editor_test;
using namespace VSTGUI;

namespace {

constexpr CColor green(111, 211, 179);
constexpr CColor grid(47, 58, 69);

// Both back ends draw with the same code, so the images agree but for a few edge
// pixels at most; a changed digit in a readout already differs in more.
constexpr int allowedMismatch = 10;

class Screenshot
{
public:
    explicit Screenshot(const std::string& path) : surface(cairo_image_surface_create_from_png(path.c_str())) {}
    ~Screenshot() { cairo_surface_destroy(surface); }
    Screenshot(const Screenshot&) = delete;
    Screenshot& operator=(const Screenshot&) = delete;

    bool valid() const { return cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS; }
    int width() const { return cairo_image_surface_get_width(surface); }
    int height() const { return cairo_image_surface_get_height(surface); }
    CColor pixel(int x, int y) const
    {
        const unsigned char* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
        const uint32_t rgb = reinterpret_cast<const uint32_t*>(row)[x];
        return CColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
    }

private:
    cairo_surface_t* surface;
};

// The pixels whose colour differs in any channel by more than a small tolerance.
int mismatch(const Screenshot& shot, const ReverbEditor& reference)
{
    int differing = 0;
    for (int y = 0; y < 650; ++y)
        for (int x = 0; x < 1000; ++x) {
            const CColor a = shot.pixel(x, y);
            const CColor b = reference.window->getPixel(x, y);
            if (std::abs(a.red - b.red) > 24 || std::abs(a.green - b.green) > 24 || std::abs(a.blue - b.blue) > 24)
                ++differing;
        }
    return differing;
}

// Takes screenshots of the window until one matches the reference rendering (the
// host's display may need a few ticks: levels fall from the last processed block).
int waitForMatch(const std::string& window, const std::string& name, const ReverbEditor& reference)
{
    int best = 1000 * 650;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    while (std::chrono::steady_clock::now() < until) {
        const std::string path = artefactPath(name);
        if (run(std::string(IMPORT) + " -window " + window + " " + quoted(path))) {
            Screenshot shot(path);
            if (shot.valid() && shot.width() == 1000 && shot.height() == 650) {
                best = std::min(best, mismatch(shot, reference));
                if (best <= allowedMismatch)
                    return best;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    return best;
}

} // namespace

TEST(RealWindow, ClicksReachTheEditorAndTheWindowShowsTheOffscreenRendering)
{
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
    PeerHostWindow host(REVERB_BUNDLE, 12);
    ASSERT_FALSE(host.window().empty()) << "the peer host showed no editor window:\n" << host.output();
    EXPECT_EQ(host.width, 1000);
    EXPECT_EQ(host.height, 650);
    const std::string& window = host.window();

    // The peer host leaves its instance with the values of its state test: the preset
    // button brings the six back to their defaults, Bypass stays as it is.
    ASSERT_TRUE(host.click(700, 40));
    ReverbEditor reference;
    ASSERT_TRUE(reference.open());
    // Which state the host's Bypass is in, from the button's colour on screen.
    const std::string presetShot = artefactPath("window-preset.png");
    ASSERT_TRUE(run(std::string(IMPORT) + " -window " + window + " " + quoted(presetShot)));
    bool bypassed = false;
    {
        Screenshot shot(presetShot);
        ASSERT_TRUE(shot.valid());
        bypassed = shot.pixel(880, 28) == grid;
        EXPECT_TRUE(bypassed || shot.pixel(880, 28) == green);
    }
    reference.setValue(6, bypassed ? 1 : 0);
    reference.tick();
    reference.render(bypassed ? "window-reference-bypassed.png" : "window-reference-on.png");
    EXPECT_LE(waitForMatch(window, "window-preset.png", reference), allowedMismatch)
        << "the window differs from the offscreen rendering; see " << presetShot;

    // The bypass button toggles Bypass in the host, and the window shows the other state.
    ASSERT_TRUE(host.click(926, 43));
    reference.setValue(6, bypassed ? 0 : 1);
    reference.tick();
    reference.render(bypassed ? "window-reference-on.png" : "window-reference-bypassed.png");
    EXPECT_LE(waitForMatch(window, "window-toggled.png", reference), allowedMismatch)
        << "see " << artefactPath("window-toggled.png");

    EXPECT_TRUE(host.finish());

    auto has = [&host](const std::string& wanted) { return host.has(wanted); };
    // The host sees parameters as 32-bit floats.
    EXPECT_TRUE(has("edit 0 0.649561")) << "preset: Decay";
    EXPECT_TRUE(has("edit 2 0.18")) << "preset: Mix";
    EXPECT_TRUE(has("gesture 6 begin"));
    EXPECT_TRUE(has(bypassed ? "edit 6 0" : "edit 6 1")) << "bypass toggled";
    EXPECT_TRUE(has("gesture 6 end"));
    if (HasFailure())
        std::fputs(host.output().c_str(), stderr);
}
