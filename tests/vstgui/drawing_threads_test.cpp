// Two threads drawing at once, as two editors a host draws on threads of their own.
// What the threads share must be guarded: the ThreadSanitizer tree runs this program.
#include "platform.h"

#include "vstgui/vstgui.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <latch>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace VSTGUI;

namespace {

constexpr int width = 240;
constexpr int height = 40;
constexpr int textsPerThread = 24;

// Sizes no other thread or earlier text has asked for, so each text looks up a new font.
double fontSize(int thread, int text) { return 9 + text * 0.5 + thread * 0.25; }
std::string textOf(int thread, int text)
{
    return "T" + std::to_string(thread) + " -" + std::to_string(text) + ".5 dB";
}

// One text drawn on a surface of its own; its pixels.
std::vector<unsigned char> drawText(cairo_surface_t* surface, double size, const std::string& text)
{
    cairo_t* cr = cairo_create(surface);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    {
        auto context = makeOwned<CDrawContext>(cr, CRect(0, 0, width, height));
        context->setFont(kNormalFont, size, text.size() % 2 ? kBoldFace : kNormalFace);
        context->setFontColor(kWhiteCColor);
        context->drawString(text.c_str(), CRect(0, 0, width, height), kCenterText);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    return {data, data + static_cast<size_t>(cairo_image_surface_get_stride(surface)) * height};
}

} // namespace

// Each thread's texts come out as the same texts drawn by one thread alone.
TEST(DrawingThreads, TwoThreadsDrawTextsInNewFontsAtOnce)
{
    std::vector<std::vector<unsigned char>> drawn[2];
    std::latch start(2);
    auto draw = [&](int thread) {
        cairo_surface_t* own = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        start.arrive_and_wait();
        for (int text = 0; text < textsPerThread; ++text)
            drawn[thread].push_back(drawText(own, fontSize(thread, text), textOf(thread, text)));
        cairo_surface_destroy(own);
    };
    std::thread first(draw, 0);
    std::thread second(draw, 1);
    first.join();
    second.join();

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    const std::vector<unsigned char> blank(drawn[0].front().size(), 0);
    for (int thread = 0; thread < 2; ++thread)
        for (int text = 0; text < textsPerThread; ++text) {
            SCOPED_TRACE(textOf(thread, text));
            const auto& picture = drawn[thread][static_cast<size_t>(text)];
            EXPECT_NE(picture, blank) << "no text drawn";
            EXPECT_EQ(picture, drawText(surface, fontSize(thread, text), textOf(thread, text)));
        }
    cairo_surface_destroy(surface);
}

// Back buffers made on two threads at once never share a serial.
TEST(DrawingThreads, SurfaceSerialsTakenOnTwoThreadsAreAllNew)
{
    constexpr int perThread = 20000;
    std::vector<uint64_t> taken[2];
    std::latch start(2);
    auto take = [&](int thread) {
        taken[thread].reserve(perThread);
        start.arrive_and_wait();
        for (int i = 0; i < perThread; ++i)
            taken[thread].push_back(Platform::newSurfaceSerial());
    };
    std::thread first(take, 0);
    std::thread second(take, 1);
    first.join();
    second.join();
    std::set<uint64_t> all(taken[0].begin(), taken[0].end());
    all.insert(taken[1].begin(), taken[1].end());
    EXPECT_EQ(all.size(), 2u * perThread);
    EXPECT_EQ(all.count(0), 0u) << "0 stands for a surface that holds nothing";
}
