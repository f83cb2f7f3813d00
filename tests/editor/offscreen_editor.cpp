#include "offscreen_editor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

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

CTextEdit* findValueBox(CFrame* frame, int tag)
{
    std::function<CTextEdit*(CViewContainer*)> find = [&](CViewContainer* container) -> CTextEdit* {
        for (uint32_t i = 0; i < container->getNbViews(); ++i) {
            CView* view = container->getView(i);
            if (auto* box = dynamic_cast<CTextEdit*>(view); box && box->getTag() == tag)
                return box;
            if (auto* inner = view->asViewContainer())
                if (CTextEdit* box = find(inner))
                    return box;
        }
        return nullptr;
    };
    return find(frame);
}

void typeInto(OffscreenWindow* window, CTextEdit* box, const std::string& text)
{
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

std::string artefactPath(const std::string& name)
{
    std::filesystem::create_directories(EDITOR_TEST_ARTEFACTS);
    return std::string(EDITOR_TEST_ARTEFACTS) + "/" + name;
}

} // namespace editor_test
