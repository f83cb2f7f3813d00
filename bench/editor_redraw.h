#pragma once
// Cost of an editor's drawing, offscreen at 1000 x 650, in four cases: one timer
// tick (the refresh from the meter record and the parameters, then what the window
// redraws of the invalidated view) when nothing changed, when only the levels (and
// reduction, or the equaliser's analyser) moved, when a parameter moved as in a drag;
// and the whole view drawn from scratch. Levels, reductions, analyser frames and
// parameter values follow seeded random walks and never repeat, as a signal's do, so
// that no drawing cache hits only because the benchmark repeats itself. Each case runs
// 10,000 ticks and reports the process's resident memory after them (rss_MB) and the
// heap in use (heap_MB) beside the time. A fifth case, name/openTickClose, reports
// what one open editor holds: resident memory and heap after opening it and ticking
// 10,000 times with levels and a parameter moving, and after closing it, each relative
// to before opening (run it alone, --benchmark_filter=openTickClose, so that no
// earlier case has left freed memory for it to reuse).
//
// Targets on this machine: a tick with nothing changed at most 0.05 ms, with only the
// levels moving at most 0.5 ms, a parameter drag's tick at most 2 ms, a full redraw at
// most 3 ms, so a 33 ms tick hardly takes from the host's own drawing; the drawing
// caches of one open editor at most 8 MB, given back on close. The program must sit in
// a bundle's layout with the editor's description in Contents/Resources.
#include "shell/controller.h"
#include "shell/meter.h"
#include "tests/editor/random_walk.h"

#include "vstgui/lib/vstguiinit.h"
#include "vstgui/offscreen.h"
#include "vstgui/plugin-bindings/vst3editor.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <random>
#include <string>

namespace vl::bench {

using editor_test::RandomWalk;

enum class EditorCase { nothingChanged, levelsOnly, parameterChanged, fullRedraw };

constexpr int ticksPerCase = 10000;

// What the audio thread and the user do tick by tick: levels in dBFS, the output
// below the input, reductions in dB and a dragged parameter's normalised value, each
// on a random walk of its own; and a source of noise for an analyser's input.
struct Signal {
    RandomWalk inputDb{1, -60, 0, 6};
    RandomWalk outputBelowDb{2, 0, 6, 1.5};
    RandomWalk reductionDb{3, 0, 24, 3};
    RandomWalk parameter{4, 0, 1, 0.05};
    std::mt19937 noise{5};
};

// The process's resident memory, in MB (10^6 bytes).
inline double residentMB()
{
    long pages = 0;
    long resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1e6;
}

// The heap the program holds (what malloc handed out and is not yet freed), in MB:
// unlike the resident memory it falls as soon as memory is freed.
inline double heapMB()
{
    const struct mallinfo2 m = mallinfo2();
    return static_cast<double>(m.uordblks + m.hblkhd) / 1e6;
}

// An editor of the controller's opened offscreen, its displays at rest.
template <class Controller, class Meter>
struct OpenEditor {
    Steinberg::IPtr<Controller> controller = Steinberg::owned(new Controller);
    std::shared_ptr<Meter> meter = std::make_shared<Meter>();
    Steinberg::IPlugView* view = nullptr;
    VSTGUI::OffscreenWindow* window = nullptr;

    // settle(controller, meter) sets the parameters and publishes what leaves the
    // displays at rest once they have fallen.
    template <class Settle>
    bool open(Settle settle)
    {
        VSTGUI::init(nullptr);
        controller->initialize(nullptr);
        controller->meter = meter;
        view = controller->createView("editor");
        if (!view || view->attached(nullptr, VSTGUI::kPlatformTypeOffscreen) != Steinberg::kResultTrue)
            return false;
        window = VSTGUI::OffscreenWindow::of(dynamic_cast<VSTGUI::VST3Editor*>(view)->getFrame());
        window->render();
        // Levels, reduction and analyser bands fall by the tick while nothing new
        // arrives; after these ticks they rest at their floors and a tick changes nothing.
        settle(*controller, *meter);
        for (int i = 0; i < 200; ++i)
            tick();
        return true;
    }
    void tick()
    {
        VSTGUI::OffscreenTimers::advance(33);
        window->render();
    }
    ~OpenEditor()
    {
        if (view) {
            view->removed();
            view->release();
        }
        controller->terminate();
    }
};

// Opens the controller's editor offscreen and measures one case over ticksPerCase
// ticks. publishLevels(state, meter, signal) stands for the audio thread's record of
// one tick; moveParameter(controller, signal) for a drag or automation.
template <class Controller, class Meter, class PublishLevels, class Settle, class MoveParameter>
void editorCost(benchmark::State& state, EditorCase which, PublishLevels publishLevels, Settle settle,
                MoveParameter moveParameter)
{
    OpenEditor<Controller, Meter> editor;
    if (!editor.open(settle)) {
        state.SkipWithError("the editor did not open");
        return;
    }
    Signal signal;
    for (auto _ : state) {
        switch (which) {
        case EditorCase::nothingChanged:
            break;
        case EditorCase::levelsOnly:
        case EditorCase::fullRedraw:
            publishLevels(state, *editor.meter, signal);
            break;
        case EditorCase::parameterChanged:
            moveParameter(*editor.controller, signal);
            break;
        }
        VSTGUI::OffscreenTimers::advance(33);
        if (which == EditorCase::fullRedraw)
            editor.window->renderAll();
        else
            editor.window->render();
        benchmark::DoNotOptimize(editor.window->getSurface());
    }
    state.counters["rss_MB"] = residentMB();
    state.counters["heap_MB"] = heapMB();
}

// What one open editor holds after ticksPerCase ticks of moving levels and a
// parameter drag, and what it leaves once closed, relative to before it opened. An
// editor opened and closed before takes the fonts and descriptions that stay loaded.
template <class Controller, class Meter, class PublishLevels, class Settle, class MoveParameter>
void editorMemory(benchmark::State& state, PublishLevels publishLevels, Settle settle, MoveParameter moveParameter)
{
    {
        OpenEditor<Controller, Meter> first;
        if (!first.open(settle)) {
            state.SkipWithError("the editor did not open");
            return;
        }
    }
    for (auto _ : state) {
        const double residentBefore = residentMB();
        const double heapBefore = heapMB();
        {
            OpenEditor<Controller, Meter> editor;
            editor.open(settle);
            Signal signal;
            for (int i = 0; i < ticksPerCase; ++i) {
                publishLevels(state, *editor.meter, signal);
                moveParameter(*editor.controller, signal);
                editor.tick();
            }
            state.counters["open_rss_MB"] = residentMB() - residentBefore;
            state.counters["open_heap_MB"] = heapMB() - heapBefore;
        }
        state.counters["closed_rss_MB"] = residentMB() - residentBefore;
        state.counters["closed_heap_MB"] = heapMB() - heapBefore;
    }
}

// Registers the cases as name/tickNothingChanged, name/tickLevelsOnly,
// name/tickParameterChanged, name/fullRedraw and name/openTickClose.
template <class Controller, class Meter, class PublishLevels, class Settle, class MoveParameter>
void registerEditorCosts(const std::string& name, PublishLevels publishLevels, Settle settle,
                         MoveParameter moveParameter)
{
    const std::pair<const char*, EditorCase> cases[] = {{"tickNothingChanged", EditorCase::nothingChanged},
                                                        {"tickLevelsOnly", EditorCase::levelsOnly},
                                                        {"tickParameterChanged", EditorCase::parameterChanged},
                                                        {"fullRedraw", EditorCase::fullRedraw}};
    for (const auto& [caseName, which] : cases)
        benchmark::RegisterBenchmark((name + "/" + caseName).c_str(),
                                     [=](benchmark::State& state) {
                                         editorCost<Controller, Meter>(state, which, publishLevels, settle,
                                                                       moveParameter);
                                     })
            ->Unit(benchmark::kMicrosecond)
            ->Iterations(ticksPerCase);
    benchmark::RegisterBenchmark(
        (name + "/openTickClose").c_str(),
        [=](benchmark::State& state) { editorMemory<Controller, Meter>(state, publishLevels, settle, moveParameter); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
}

// The cases of a table-driven plug-in's editor, whose meter record holds the input
// and output peaks and the gain reduction. The moved parameter is the first.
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
        [publish](benchmark::State&, Meter& meter, Signal& signal) {
            const double input = signal.inputDb.next();
            publish(meter, input, input - signal.outputBelowDb.next(), signal.reductionDb.next());
        },
        [publish](Controller&, Meter& meter) { publish(meter, -200, -200, 0); },
        [](Controller& controller, Signal& signal) { controller.setParamNormalized(0, signal.parameter.next()); });
}

} // namespace vl::bench
