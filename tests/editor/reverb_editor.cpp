/*
 * Opens the reverb's editor in an offscreen window on a controller made here and lets a test work
 * it like a user and a host would. Edits the editor reports reach the recorder, which keeps them
 * in order for comparison; levels go the other way, through the meter block shared with the
 * controller. Time moves only when a test calls tick(). open() must have succeeded before typing,
 * rendering or reading pixels, since these use the window unchecked.
 */
#include "reverb_editor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>

namespace editor_test {

using namespace VSTGUI;
using namespace Steinberg;

std::ostream& operator<<(std::ostream& out, const Edit& edit)
{
    // The kind is the index, so its enumerators must count from 0 in this order. A perform prints
    // its value too, as in perform(3, 0.5).
    static const char* names[] = {"begin", "perform", "end"};
    out << names[edit.kind] << "(" << edit.id;
    if (edit.kind == Edit::Perform)
        out << ", " << testing::PrintToString(edit.value);
    return out << ")";
}

std::vector<Edit> complete(Vst::ParamID id, double value) { return {begin(id), perform(id, value), end(id)}; }

tresult PLUGIN_API EditRecorder::beginEdit(Vst::ParamID id)
{
    edits.push_back(editor_test::begin(id));
    return kResultOk;
}

tresult PLUGIN_API EditRecorder::performEdit(Vst::ParamID id, Vst::ParamValue value)
{
    edits.push_back(perform(id, value));
    return kResultOk;
}

tresult PLUGIN_API EditRecorder::endEdit(Vst::ParamID id)
{
    edits.push_back(editor_test::end(id));
    return kResultOk;
}

// Accepted but not recorded, so restart requests do not show up among the edits.
tresult PLUGIN_API EditRecorder::restartComponent(int32) { return kResultOk; }

// owned() takes over the reference that new starts with, so the smart pointers free both objects
// without a further release.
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
    // The view is detached and released while its controller is still initialized; the recorder is
    // then unhooked before the controller terminates.
    close();
    if (view)
        view->release();
    controller->setComponentHandler(nullptr);
    controller->terminate();
}

bool ReverbEditor::open()
{
    // Opening again replaces the view but keeps the controller, so parameter values set earlier
    // carry over.
    close();
    if (view)
        view->release();
    view = controller->createView("editor");
    EXPECT_NE(view, nullptr);
    if (!view)
        return false;
    EXPECT_EQ(view->attached(nullptr, kPlatformTypeOffscreen), kResultTrue);
    // The frame exists only once the view is attached, so the window is looked up after that.
    editor = dynamic_cast<VST3Editor*>(view);
    window = editor ? OffscreenWindow::of(editor->getFrame()) : nullptr;
    EXPECT_NE(window, nullptr);
    return window != nullptr;
}

void ReverbEditor::close()
{
    // A non-null window marks an attached view, so closing twice does nothing the second time. The
    // view's reference stays held until open() or the destructor releases it.
    if (window) {
        view->removed();
        window = nullptr;
    }
}

void ReverbEditor::publish(double inputDb, double outputDb)
{
    meter->inputPeakDb.store(inputDb, std::memory_order_relaxed);
    meter->outputPeakDb.store(outputDb, std::memory_order_relaxed);
    // Raised last and with release order: a reader that acquires the new count also sees both
    // levels.
    meter->updateCount.fetch_add(1, std::memory_order_release);
}

// One tick is 33 ms of simulated time, so tick(3) advances 99 ms. The count must not be negative,
// as it is cast to unsigned.
void ReverbEditor::tick(int count) { OffscreenTimers::advance(33 * static_cast<uint32_t>(count)); }

double ReverbEditor::value(int id) const { return controller->getParamNormalized(static_cast<Vst::ParamID>(id)); }

void ReverbEditor::setValue(int id, double v) { controller->setParamNormalized(static_cast<Vst::ParamID>(id), v); }

CTextEdit* ReverbEditor::valueBox(int id) const
{
    // Searches depth first for the first text box with this tag; a std::function lets the lambda
    // call itself for nested containers. The result is null when the editor is closed or no box
    // matches.
    std::function<CTextEdit*(CViewContainer*)> find = [&](CViewContainer* container) -> CTextEdit* {
        for (uint32_t i = 0; i < container->getNbViews(); ++i) {
            CView* view = container->getView(i);
            if (auto* box = dynamic_cast<CTextEdit*>(view); box && box->getTag() == id)
                return box;
            if (auto* inner = view->asViewContainer())
                if (CTextEdit* box = find(inner))
                    return box;
        }
        return nullptr;
    };
    return window ? find(editor->getFrame()) : nullptr;
}

void ReverbEditor::type(int id, const std::string& text)
{
    CTextEdit* box = valueBox(id);
    // A failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_NE(box, nullptr);
    CPoint centre = box->getViewSize().getCenter();
    // The view's rectangle is relative to its parent, while the window takes mouse positions in
    // frame coordinates.
    box->localToFrame(centre);
    window->mouseDown(centre);
    window->mouseUp(centre);
    ASSERT_TRUE(box->getPlatformTextEdit()) << "the box did not open for typing";
    // The whole text is selected: the first key replaces it.
    if (text.empty())
        window->keyDown(VirtualKey::Back);
    window->typeText(text);
    window->keyDown(VirtualKey::Return);
}

void ReverbEditor::render(const std::string& artefactName)
{
    window->renderAll();
    if (!artefactName.empty()) {
        EXPECT_TRUE(window->writePNG(artefactPath(artefactName)));
    }
}

CColor ReverbEditor::pixel(double x, double y) const
{
    // The casts cut the fraction off and do not round: 268.66 reads column 268.
    return window->getPixel(static_cast<int>(x), static_cast<int>(y));
}

std::string artefactPath(const std::string& name)
{
    // Does nothing when the directory is already there and throws when it cannot be made.
    std::filesystem::create_directories(EDITOR_TEST_ARTEFACTS);
    return std::string(EDITOR_TEST_ARTEFACTS) + "/" + name;
}

} // namespace editor_test
