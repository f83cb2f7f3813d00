#include "reverb_editor.h"

#include <gtest/gtest.h>

namespace editor_test {

using namespace VSTGUI;
using namespace Steinberg;

ReverbEditor::ReverbEditor()
    : controller(Steinberg::owned(new vlr::Controller)), recorder(Steinberg::owned(new EditRecorder)),
      meter(std::make_shared<vlr::MeterData>())
{
    EXPECT_EQ(controller->initialize(nullptr), kResultOk);
    controller->setComponentHandler(recorder);
    // What the meter link gives the controller when processor and controller share a process.
    controller->meter = meter;
}

ReverbEditor::~ReverbEditor()
{
    close();
    if (view)
        view->release();
    controller->setComponentHandler(nullptr);
    controller->terminate();
}

bool ReverbEditor::open()
{
    close();
    if (view)
        view->release();
    view = controller->createView("editor");
    EXPECT_NE(view, nullptr);
    if (!view)
        return false;
    EXPECT_EQ(view->attached(nullptr, kPlatformTypeOffscreen), kResultTrue);
    editor = dynamic_cast<VST3Editor*>(view);
    window = editor ? OffscreenWindow::of(editor->getFrame()) : nullptr;
    EXPECT_NE(window, nullptr);
    return window != nullptr;
}

void ReverbEditor::close()
{
    if (window) {
        view->removed();
        window = nullptr;
    }
}

void ReverbEditor::publish(double inputDb, double outputDb)
{
    meter->inputPeakDb.store(inputDb, std::memory_order_relaxed);
    meter->outputPeakDb.store(outputDb, std::memory_order_relaxed);
    meter->updateCount.fetch_add(1, std::memory_order_release);
}

void ReverbEditor::tick(int count) { OffscreenTimers::advance(33 * static_cast<uint32_t>(count)); }

double ReverbEditor::value(int id) const { return controller->getParamNormalized(static_cast<Vst::ParamID>(id)); }

void ReverbEditor::setValue(int id, double v) { controller->setParamNormalized(static_cast<Vst::ParamID>(id), v); }

CTextEdit* ReverbEditor::valueBox(int id) const { return window ? findValueBox(editor->getFrame(), id) : nullptr; }

void ReverbEditor::type(int id, const std::string& text) { typeInto(window, valueBox(id), text); }

void ReverbEditor::render(const std::string& artefactName)
{
    window->renderAll();
    if (!artefactName.empty())
        EXPECT_TRUE(window->writePNG(artefactPath(artefactName)));
}

CColor ReverbEditor::pixel(double x, double y) const
{
    return window->getPixel(static_cast<int>(x), static_cast<int>(y));
}

} // namespace editor_test
