#pragma once
// What the editor tests of every plug-in share: a component handler that records
// the edits an editor makes, and the offscreen window's value boxes and artefacts.
#include "random_walk.h"

#include "base/source/fobject.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "vstgui/offscreen.h"
#include "vstgui/plugin-bindings/vst3editor.h"
#include "vstgui/vstgui.h"

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace editor_test {

struct Edit {
    enum Kind { Begin, Perform, End };
    Kind kind;
    Steinberg::Vst::ParamID id;
    double value; // Perform only

    bool operator==(const Edit& other) const
    {
        return kind == other.kind && id == other.id && (kind != Perform || value == other.value);
    }
};
std::ostream& operator<<(std::ostream& out, const Edit& edit);

inline Edit begin(Steinberg::Vst::ParamID id) { return {Edit::Begin, id, 0}; }
inline Edit perform(Steinberg::Vst::ParamID id, double value) { return {Edit::Perform, id, value}; }
inline Edit end(Steinberg::Vst::ParamID id) { return {Edit::End, id, 0}; }
// begin, perform, end: what one complete edit looks like to the host.
std::vector<Edit> complete(Steinberg::Vst::ParamID id, double value);

class EditRecorder : public Steinberg::FObject, public Steinberg::Vst::IComponentHandler
{
public:
    Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override;
    Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32 flags) override;

    std::vector<Edit> edits;

    OBJ_METHODS(EditRecorder, FObject)
    DEFINE_INTERFACES
    DEF_INTERFACE(Steinberg::Vst::IComponentHandler)
    END_DEFINE_INTERFACES(FObject)
    REFCOUNT_METHODS(FObject)
};

// An editor view opened offscreen the way a host opens one: any view open before is
// removed and released, then createView("editor") is attached offscreen. False with
// a failed expectation when that does not give an offscreen window.
struct OffscreenView {
    Steinberg::IPlugView* view = nullptr;
    VSTGUI::VST3Editor* editor = nullptr;
    VSTGUI::OffscreenWindow* window = nullptr;
};
bool openOffscreen(Steinberg::Vst::IEditController* controller, OffscreenView& opened);
// The host's removed(); the view stays alive until it is released.
void closeOffscreen(OffscreenView& opened);

// The value box with this tag anywhere in the frame, else null.
VSTGUI::CTextEdit* findValueBox(VSTGUI::CFrame* frame, int tag);
// Clicks a value box, types the text and presses Return.
void typeInto(VSTGUI::OffscreenWindow* window, VSTGUI::CTextEdit* box, const std::string& text);

// What a sequence of timer ticks changes in an editor; steps that an editor lacks stay empty.
struct TickSequence {
    VSTGUI::OffscreenWindow* window = nullptr;
    std::function<void(double inputDb, double outputDb, double reductionDb)> publishLevels;
    std::function<void(int id, double value)> setValue;
    std::function<void()> feedAnalyser;
    // The link starts reporting another sample rate (the equaliser's curves follow it).
    std::function<void()> changeRate;
    int bypassId = -1;
    VSTGUI::CPoint valueBox; // centre of a value box to type into
    VSTGUI::CPoint knobCentre; // a knob to drag
};
// Runs ticks with levels, reductions, parameters and analyser frames on random walks,
// bypass, typing and a knob drag; after each, the window's image (drawn by redrawing only what changed) must
// equal the whole frame drawn from scratch.
void expectTicksDrawAsFromScratch(const TickSequence& sequence);

// Where rendered images are kept: the build tree's test artefacts.
std::string artefactPath(const std::string& name);

} // namespace editor_test
