#pragma once
// Cost of an editor's drawing, offscreen at 1000 x 650, in four cases: one timer
// tick (the refresh from the meter record and the parameters, then what the window
// redraws of the invalidated view) when nothing changed, when only the levels (and
// reduction, or the equaliser's analyser) moved, when a parameter moved; and the
// whole view drawn from scratch. Targets on this machine: a tick with nothing changed
// at most 0.05 ms, a tick with only the levels moving at most 0.3 ms, a full redraw at
// most 1 ms, so a 33 ms tick hardly takes from the host's own drawing. The program
// must sit in a bundle's layout with the editor's description in Contents/Resources.
#include "shell/controller.h"
#include "shell/meter.h"

#include "vstgui/lib/vstguiinit.h"
#include "vstgui/offscreen.h"
#include "vstgui/plugin-bindings/vst3editor.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

namespace vl::bench {

enum class EditorCase { nothingChanged, levelsOnly, parameterChanged, fullRedraw };

// Opens the controller's editor offscreen and measures one case. publishLevels(meter,
// tick) stands for the audio thread's record of one tick; settle(controller, meter)
// sets the parameters and publishes what leaves the displays at rest once they have
// fallen; moveParameter(controller, tick) stands for a drag or automation.
template <class Controller, class Meter, class PublishLevels, class Settle, class MoveParameter>
void editorCost(benchmark::State& state, EditorCase which, PublishLevels publishLevels, Settle settle,
                MoveParameter moveParameter)
{
    VSTGUI::init(nullptr);
    auto controller = Steinberg::owned(new Controller);
    controller->initialize(nullptr);
    auto meter = std::make_shared<Meter>();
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

    // Levels, reduction and analyser bands fall by the tick while nothing new arrives;
    // after these ticks they rest at their floors and a tick changes nothing.
    settle(*controller, *meter);
    for (int i = 0; i < 200; ++i) {
        VSTGUI::OffscreenTimers::advance(33);
        window->render();
    }

    std::uint64_t tick = 0;
    for (auto _ : state) {
        switch (which) {
        case EditorCase::nothingChanged:
            break;
        case EditorCase::levelsOnly:
        case EditorCase::fullRedraw:
            publishLevels(state, *meter, tick);
            break;
        case EditorCase::parameterChanged:
            moveParameter(*controller, tick);
            break;
        }
        ++tick;
        VSTGUI::OffscreenTimers::advance(33);
        if (which == EditorCase::fullRedraw)
            window->renderAll();
        else
            window->render();
        benchmark::DoNotOptimize(window->getSurface());
    }

    view->removed();
    view->release();
    controller->terminate();
}

// Registers the four cases as name/tickNothingChanged, name/tickLevelsOnly,
// name/tickParameterChanged and name/fullRedraw.
template <class Controller, class Meter, class PublishLevels, class Settle, class MoveParameter>
void registerEditorCosts(const std::string& name, PublishLevels publishLevels, Settle settle,
                         MoveParameter moveParameter)
{
    const std::pair<const char*, EditorCase> cases[] = {{"tickNothingChanged", EditorCase::nothingChanged},
                                                        {"tickLevelsOnly", EditorCase::levelsOnly},
                                                        {"tickParameterChanged", EditorCase::parameterChanged},
                                                        {"fullRedraw", EditorCase::fullRedraw}};
    for (const auto& [caseName, which] : cases)
        benchmark::RegisterBenchmark((name + "/" + caseName).c_str(), [=](benchmark::State& state) {
            editorCost<Controller, Meter>(state, which, publishLevels, settle, moveParameter);
        })->Unit(benchmark::kMicrosecond);
}

// The four cases of a table-driven plug-in's editor, whose meter record holds the
// input and output peaks and the gain reduction. The moved parameter is the first.
template <class Plugin>
void registerEditorCosts(const std::string& name)
{
    using Controller = vl::shell::Controller<Plugin>;
    using Meter = vl::shell::MeterData;
    const auto publish = [](Meter& meter, double inputDb, double outputDb, double reductionDb) {
        meter.inputPeakDb.store(inputDb, std::memory_order_relaxed);
        meter.outputPeakDb.store(outputDb, std::memory_order_relaxed);
        meter.reductionDb.store(reductionDb, std::memory_order_relaxed);
        meter.updateCount.fetch_add(1, std::memory_order_release);
    };
    registerEditorCosts<Controller, Meter>(
        name,
        [publish](benchmark::State&, Meter& meter, std::uint64_t tick) {
            const double level = -6.0 - static_cast<double>(tick % 40);
            publish(meter, level, level - 3, static_cast<double>(tick % 30));
        },
        [publish](Controller&, Meter& meter) { publish(meter, -200, -200, 0); },
        [](Controller& controller, std::uint64_t tick) {
            controller.setParamNormalized(0, static_cast<double>(tick * 7 % 100) / 100);
        });
}

} // namespace vl::bench
