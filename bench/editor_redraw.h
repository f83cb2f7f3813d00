#pragma once
// Cost of one timer tick of a table-driven plug-in's editor, offscreen at
// 1000 x 650: the refresh from the meter record and the parameters, then the whole
// view drawn again. Target: at most 2 ms, so a 33 ms tick never competes with the
// host's own drawing. The program must sit in a bundle's layout with the editor's
// description in Contents/Resources.
#include "shell/controller.h"
#include "shell/meter.h"

#include "vstgui/lib/vstguiinit.h"
#include "vstgui/offscreen.h"
#include "vstgui/plugin-bindings/vst3editor.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

namespace vl::bench {

// Argument: whether the parameters move every tick (a drag or automation), which
// changes the value boxes' texts and the plot.
template <class Plugin>
void fullRedraw(benchmark::State& state)
{
    const bool moving = state.range(0) != 0;
    VSTGUI::init(nullptr);
    auto controller = Steinberg::owned(new vl::shell::Controller<Plugin>);
    controller->initialize(nullptr);
    auto meter = std::make_shared<vl::shell::MeterData>();
    controller->meter = meter;
    Steinberg::IPlugView* view = controller->createView("editor");
    if (!view || view->attached(nullptr, VSTGUI::kPlatformTypeOffscreen) != Steinberg::kResultTrue) {
        state.SkipWithError("the editor did not open");
        if (view)
            view->release();
        return;
    }
    VSTGUI::OffscreenWindow* window = VSTGUI::OffscreenWindow::of(dynamic_cast<VSTGUI::VST3Editor*>(view)->getFrame());
    window->render();

    std::uint64_t tick = 0;
    for (auto _ : state) {
        // The audio thread's record: levels and reduction move every tick, so the
        // live point, the bars and the readouts are drawn.
        const double level = -6.0 - static_cast<double>(tick % 40);
        meter->inputPeakDb.store(level, std::memory_order_relaxed);
        meter->outputPeakDb.store(level - 3, std::memory_order_relaxed);
        meter->reductionDb.store(static_cast<double>(tick % 30), std::memory_order_relaxed);
        meter->updateCount.fetch_add(1, std::memory_order_release);
        if (moving)
            for (Steinberg::Vst::ParamID id = 0; id < 6; ++id)
                controller->setParamNormalized(id, static_cast<double>((tick * 7 + id * 13) % 100) / 100);
        ++tick;
        VSTGUI::OffscreenTimers::advance(33);
        window->render();
        benchmark::DoNotOptimize(window->getSurface());
    }

    view->removed();
    view->release();
    controller->terminate();
}

} // namespace vl::bench
