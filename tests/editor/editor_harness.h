#pragma once
// A table-driven plug-in's editor opened offscreen on a controller of our own, with
// a component handler that records every edit the editor makes.
#include "offscreen_editor.h"

#include "shell/controller.h"
#include "shell/meter.h"

#include "vstgui/offscreen.h"
#include "vstgui/plugin-bindings/vst3editor.h"
#include "vstgui/vstgui.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

namespace editor_test {

template <class Plugin>
class EditorHarness
{
public:
    using Controller = vl::shell::Controller<Plugin>;

    EditorHarness()
        : controller(Steinberg::owned(new Controller)), recorder(Steinberg::owned(new EditRecorder)),
          meter(std::make_shared<vl::shell::MeterData>())
    {
        EXPECT_EQ(controller->initialize(nullptr), Steinberg::kResultOk);
        controller->setComponentHandler(recorder);
        // What the meter link gives the controller when processor and controller share a process.
        controller->meter = meter;
    }

    ~EditorHarness()
    {
        close();
        if (view)
            view->release();
        controller->setComponentHandler(nullptr);
        controller->terminate();
    }
    EditorHarness(const EditorHarness&) = delete;
    EditorHarness& operator=(const EditorHarness&) = delete;

    // createView("editor") and attached offscreen; false with a failed expectation otherwise.
    bool open()
    {
        close();
        if (view)
            view->release();
        view = controller->createView("editor");
        EXPECT_NE(view, nullptr);
        if (!view)
            return false;
        EXPECT_EQ(view->attached(nullptr, VSTGUI::kPlatformTypeOffscreen), Steinberg::kResultTrue);
        editor = dynamic_cast<VSTGUI::VST3Editor*>(view);
        window = editor ? VSTGUI::OffscreenWindow::of(editor->getFrame()) : nullptr;
        EXPECT_NE(window, nullptr);
        return window != nullptr;
    }

    // The host's removed(); the view stays alive until the destructor.
    void close()
    {
        if (window) {
            view->removed();
            window = nullptr;
        }
    }

    // The processor's side of the meter record: values, then the count.
    void publish(double inputDb, double outputDb, double reductionDb = 0)
    {
        meter->inputPeakDb.store(inputDb, std::memory_order_relaxed);
        meter->outputPeakDb.store(outputDb, std::memory_order_relaxed);
        meter->reductionDb.store(reductionDb, std::memory_order_relaxed);
        meter->updateCount.fetch_add(1, std::memory_order_release);
    }

    // Runs the editor's timer for this many 33 ms ticks.
    static void tick(int count = 1) { VSTGUI::OffscreenTimers::advance(33 * static_cast<std::uint32_t>(count)); }

    double value(int id) const { return controller->getParamNormalized(static_cast<Steinberg::Vst::ParamID>(id)); }
    void setValue(int id, double v) { controller->setParamNormalized(static_cast<Steinberg::Vst::ParamID>(id), v); }

    VSTGUI::CTextEdit* valueBox(int id) const { return window ? findValueBox(editor->getFrame(), id) : nullptr; }

    // Clicks a value box, types the text and presses Return.
    void type(int id, const std::string& text) { typeInto(window, valueBox(id), text); }

    // Renders everything and writes the image into the test artefacts.
    void render(const std::string& artefactName = {})
    {
        window->renderAll();
        if (!artefactName.empty()) {
            EXPECT_TRUE(window->writePNG(artefactPath(artefactName)));
        }
    }

    VSTGUI::CColor pixel(double x, double y) const
    {
        return window->getPixel(static_cast<int>(x), static_cast<int>(y));
    }

    Steinberg::IPtr<Controller> controller;
    Steinberg::IPtr<EditRecorder> recorder;
    std::shared_ptr<vl::shell::MeterData> meter;
    Steinberg::IPlugView* view = nullptr;
    VSTGUI::VST3Editor* editor = nullptr;
    VSTGUI::OffscreenWindow* window = nullptr;
};

} // namespace editor_test
