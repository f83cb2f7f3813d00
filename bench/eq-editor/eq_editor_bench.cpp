// Cost of one timer tick of the equaliser's editor, offscreen at 1000 x 650: an
// analyser frame of the latest 2048 input samples, the value boxes, then the whole
// view drawn again with both curves (881 columns through six sections). Target: at
// most 2 ms, so a 33 ms tick never competes with the host's own drawing.
#include "plugin.h"

#include "vstgui/lib/vstguiinit.h"
#include "vstgui/offscreen.h"
#include "vstgui/plugin-bindings/vst3editor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace {

using namespace VSTGUI;

// Argument: whether the band settings move every tick (a handle drag or automation).
void fullRedraw(benchmark::State& state)
{
    const bool moving = state.range(0) != 0;
    init(nullptr);
    auto controller = Steinberg::owned(new vl::Controller);
    controller->initialize(nullptr);
    auto spectrum = std::make_shared<vl::SpectrumBuffer>();
    controller->meter = spectrum;
    Steinberg::IPlugView* view = controller->createView("editor");
    if (!view || view->attached(nullptr, kPlatformTypeOffscreen) != Steinberg::kResultTrue) {
        state.SkipWithError("the editor did not open");
        if (view)
            view->release();
        return;
    }
    OffscreenWindow* window = OffscreenWindow::of(dynamic_cast<VST3Editor*>(view)->getFrame());
    window->render();
    // Every band boosted or cut, so no section is flat.
    for (int k = 0; k < vl::bandCount; ++k)
        controller->setParamNormalized(vl::gainId + k, k % 2 ? 0.8 : 0.2);

    std::uint64_t tick = 0;
    double phase = 0;
    for (auto _ : state) {
        // The audio thread's capture: one tick's worth of a sine (1600 samples at 48 kHz).
        state.PauseTiming();
        for (int i = 0; i < 1600; ++i) {
            const float x = static_cast<float>(0.5 * std::sin(phase));
            phase += 2 * std::numbers::pi * 1000 / 48000;
            spectrum->capture(x, x);
        }
        spectrum->publishCaptured();
        state.ResumeTiming();
        if (moving)
            for (int k = 0; k < vl::bandCount; ++k)
                controller->setParamNormalized(vl::frequencyId + k,
                                               static_cast<double>((tick * 7 + k * 13) % 100) / 100);
        ++tick;
        OffscreenTimers::advance(33);
        window->render();
        benchmark::DoNotOptimize(window->getSurface());
    }

    view->removed();
    view->release();
    controller->terminate();
}

BENCHMARK(fullRedraw)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
