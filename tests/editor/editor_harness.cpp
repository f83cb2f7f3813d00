/*
 * Records a view's edits as one ordered list that tests compare by value, finds value boxes by tag
 * and names artefact files. The recorder answers kResultOk to each call, so an edit is never
 * refused.
 */
#include "editor_harness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>

namespace editor_test {

using namespace VSTGUI;
using namespace Steinberg;

std::ostream& operator<<(std::ostream& out, const Edit& edit)
{
    // Indexed by kind, so the order must follow the numeric values of Edit's kinds.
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

CTextEdit* findValueBox(CViewContainer* container, int tag)
{
    for (uint32_t i = 0; i < container->getNbViews(); ++i) {
        CView* view = container->getView(i);
        if (auto* box = dynamic_cast<CTextEdit*>(view); box && box->getTag() == tag)
            return box;
        // Depth first: a match inside this container wins over later siblings.
        if (auto* inner = view->asViewContainer())
            if (CTextEdit* box = findValueBox(inner, tag))
                return box;
    }
    return nullptr;
}

std::string artefactPath(const std::string& name)
{
    // An existing directory is fine; a failure to create one throws.
    std::filesystem::create_directories(EDITOR_TEST_ARTEFACTS);
    return std::string(EDITOR_TEST_ARTEFACTS) + "/" + name;
}

} // namespace editor_test
