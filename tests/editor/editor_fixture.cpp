#include "editor_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>

namespace editor_test {

using namespace VSTGUI;
using namespace Steinberg;

std::ostream& operator<<(std::ostream& out, const Edit& edit)
{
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

tresult PLUGIN_API EditRecorder::restartComponent(int32) { return kResultOk; }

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
    if (view)
        view->release();
    editController->setComponentHandler(nullptr);
    editController->terminate();
}

bool EditorFixture::open()
{
    close();
    if (view)
        view->release();
    view = editController->createView("editor");
    EXPECT_NE(view, nullptr);
    if (!view)
        return false;
    EXPECT_EQ(view->attached(nullptr, kPlatformTypeOffscreen), kResultTrue);
    editor = dynamic_cast<VST3Editor*>(view);
    window = editor ? OffscreenWindow::of(editor->getFrame()) : nullptr;
    EXPECT_NE(window, nullptr);
    return window != nullptr;
}

void EditorFixture::close()
{
    if (window) {
        view->removed();
        window = nullptr;
    }
}

void EditorFixture::publish(double inputDb, double outputDb, double reductionDb)
{
    meter->inputPeakDb.store(inputDb, std::memory_order_relaxed);
    meter->outputPeakDb.store(outputDb, std::memory_order_relaxed);
    meter->reductionDb.store(reductionDb, std::memory_order_relaxed);
    meter->updateCount.fetch_add(1, std::memory_order_release);
}

void EditorFixture::tick(int count) { OffscreenTimers::advance(33 * static_cast<uint32_t>(count)); }

double EditorFixture::value(int id) const { return editController->getParamNormalized(static_cast<Vst::ParamID>(id)); }

void EditorFixture::setValue(int id, double v) { editController->setParamNormalized(static_cast<Vst::ParamID>(id), v); }

CTextEdit* EditorFixture::valueBox(int id) const
{
    CTextEdit* found = nullptr;
    forEachView([&found, id](CView* candidate) {
        if (auto* box = dynamic_cast<CTextEdit*>(candidate); box && !found && box->getTag() == id)
            found = box;
    });
    return found;
}

void EditorFixture::forEachView(const std::function<void(CView*)>& visit) const
{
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
    CPoint centre = box->getViewSize().getCenter();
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

std::string artefactPath(const std::string& name)
{
    std::filesystem::create_directories(EDITOR_TEST_ARTEFACTS);
    return std::string(EDITOR_TEST_ARTEFACTS) + "/" + name;
}

} // namespace editor_test
