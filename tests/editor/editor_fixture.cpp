/*
 * Runs one controller and its offscreen editor through their life: the constructor initializes the
 * controller and attaches the recorder, open() creates the view, and the destructor undoes this in
 * reverse. In between, tests set parameters or publish levels, advance the timers and read back
 * boxes or pixels. Rendering, typing and reading pixels need an open window.
 */
#include "editor_fixture.h"

#include <gtest/gtest.h>

namespace editor_test {

using namespace VSTGUI;
using namespace Steinberg;

EditorFixture::EditorFixture(Vst::EditController* controller)
    : recorder(Steinberg::owned(new EditRecorder)), meter(std::make_shared<vl::shell::MeterData>()),
      editController(controller)
{
    EXPECT_EQ(editController->initialize(nullptr), kResultOk);
    editController->setComponentHandler(recorder);
}

EditorFixture::~EditorFixture()
{
    close();
    // close() leaves the view's reference in place; it is dropped here, before the controller
    // terminates.
    if (view)
        view->release();
    editController->setComponentHandler(nullptr);
    editController->terminate();
}

bool EditorFixture::open() { return openOffscreen(editController, opened); }

void EditorFixture::close() { closeOffscreen(opened); }

void EditorFixture::publish(double inputDb, double outputDb, double reductionDb)
{
    meter->inputPeakDb.store(inputDb, std::memory_order_relaxed);
    meter->outputPeakDb.store(outputDb, std::memory_order_relaxed);
    meter->reductionDb.store(reductionDb, std::memory_order_relaxed);
    // The release increment comes last, so a reader that acquires the new count also sees the
    // three levels stored before it.
    meter->updateCount.fetch_add(1, std::memory_order_release);
}

TickSequence EditorFixture::tickSequence(int bypassId)
{
    TickSequence s;
    s.window = window;
    // The callbacks capture this fixture, so the sequence must not outlive it; the window pointer
    // is copied, so call this after open().
    s.publishLevels = [this](double in, double out, double reduction) { publish(in, out, reduction); };
    s.setValue = [this](int id, double v) { setValue(id, v); };
    s.bypassId = bypassId;
    s.valueBox = CPoint(265, 591);
    // Knob 3 is centred at 110 + 155 * 3 = 575.
    s.knobCentre = CPoint(575, 536);
    return s;
}

void EditorFixture::tick(int count) { OffscreenTimers::advance(33 * static_cast<uint32_t>(count)); }

double EditorFixture::value(int id) const { return editController->getParamNormalized(static_cast<Vst::ParamID>(id)); }

void EditorFixture::setValue(int id, double v) { editController->setParamNormalized(static_cast<Vst::ParamID>(id), v); }

CTextEdit* EditorFixture::valueBox(int id) const { return window ? findValueBox(editor->getFrame(), id) : nullptr; }

void EditorFixture::forEachView(const std::function<void(CView*)>& visit) const
{
    // A std::function, so that the lambda can call itself. Parents are visited before their
    // children; the frame itself is not visited.
    std::function<void(CViewContainer*)> walk = [&](CViewContainer* container) {
        for (uint32_t i = 0; i < container->getNbViews(); ++i) {
            CView* child = container->getView(i);
            visit(child);
            if (auto* inner = child->asViewContainer())
                walk(inner);
        }
    };
    if (window)
        walk(editor->getFrame());
}

void EditorFixture::type(int id, const std::string& text)
{
    CTextEdit* box = valueBox(id);
    ASSERT_NE(box, nullptr);
    typeInto(window, box, text);
}

void EditorFixture::render(const std::string& artefactName)
{
    window->renderAll();
    if (!artefactName.empty()) {
        EXPECT_TRUE(window->writePNG(artefactPath(artefactName)));
    }
}

CColor EditorFixture::pixel(double x, double y) const
{
    return window->getPixel(static_cast<int>(x), static_cast<int>(y));
}

} // namespace editor_test
