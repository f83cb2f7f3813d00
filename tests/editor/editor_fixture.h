#pragma once
// A table-driven plug-in's editor opened offscreen on a controller of the test's
// own, with a component handler that records every edit the editor makes.
#include "offscreen_editor.h"

#include "shell/controller.h"
#include "shell/meter.h"

#include "public.sdk/source/vst/vsteditcontroller.h"
#include "vstgui/offscreen.h"
#include "vstgui/plugin-bindings/vst3editor.h"
#include "vstgui/vstgui.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace editor_test {

// Everything that does not depend on which plug-in's controller it is.
class EditorFixture
{
public:
    ~EditorFixture();
    EditorFixture(const EditorFixture&) = delete;
    EditorFixture& operator=(const EditorFixture&) = delete;

    // createView("editor") and attached offscreen; false with a failed expectation otherwise.
    bool open();
    // The host's removed(); the view stays alive until the destructor.
    void close();

    // The processor's side of the meter record: values, then the count.
    void publish(double inputDb, double outputDb, double reductionDb = 0);
    // Runs the editor's timer for this many 33 ms ticks.
    static void tick(int count = 1);

    double value(int id) const;
    void setValue(int id, double value);
    VSTGUI::CTextEdit* valueBox(int id) const;
    // The first view of this type in the editor's view tree, else null.
    template <class View>
    View* findView() const
    {
        View* found = nullptr;
        forEachView([&found](VSTGUI::CView* candidate) {
            if (!found)
                found = dynamic_cast<View*>(candidate);
        });
        return found;
    }
    void forEachView(const std::function<void(VSTGUI::CView*)>& visit) const;
    // Clicks a value box, types the text and presses Return.
    void type(int id, const std::string& text);
    // Ticks with the levels, parameters 0 and 2, this Bypass, the second value box and knob 3.
    TickSequence tickSequence(int bypassId);
    // Renders everything and writes the image into the test artefacts.
    void render(const std::string& artefactName = {});
    VSTGUI::CColor pixel(double x, double y) const;

    Steinberg::IPtr<EditRecorder> recorder;
    std::shared_ptr<vl::shell::MeterData> meter;
    OffscreenView opened;
    Steinberg::IPlugView*& view = opened.view;
    VSTGUI::VST3Editor*& editor = opened.editor;
    VSTGUI::OffscreenWindow*& window = opened.window;

protected:
    // Initializes the controller and hands it the recorder.
    explicit EditorFixture(Steinberg::Vst::EditController* controller);

private:
    // Kept here too, so that the controller outlives the view in the destructor.
    Steinberg::IPtr<Steinberg::Vst::EditController> editController;
};

template <class Plugin>
class PluginEditor : public EditorFixture
{
public:
    PluginEditor() : PluginEditor(Steinberg::owned(new vl::shell::Controller<Plugin>)) { }

    Steinberg::IPtr<vl::shell::Controller<Plugin>> controller;

private:
    explicit PluginEditor(Steinberg::IPtr<vl::shell::Controller<Plugin>> made)
        : EditorFixture(made), controller(std::move(made))
    {
        // What the meter link gives the controller when processor and controller share a process.
        controller->meter = meter;
    }
};

} // namespace editor_test
