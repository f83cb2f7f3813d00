#pragma once
// The vocal reverb's editor opened offscreen on a controller of our own, with a
// component handler that records every edit the editor makes.
#include "offscreen_editor.h"
#include "plugin.h"

#include "vstgui/offscreen.h"
#include "vstgui/plugin-bindings/vst3editor.h"
#include "vstgui/vstgui.h"

#include <memory>
#include <string>
#include <vector>

namespace editor_test {

class ReverbEditor
{
public:
    ReverbEditor();
    ~ReverbEditor();
    ReverbEditor(const ReverbEditor&) = delete;
    ReverbEditor& operator=(const ReverbEditor&) = delete;

    // createView("editor") and attached offscreen; false with a failed expectation otherwise.
    bool open();
    // The host's removed(); the view stays alive until the destructor.
    void close();

    // The processor's side of the meter record: values, then the count.
    void publish(double inputDb, double outputDb);
    // Runs the editor's timer for this many 33 ms ticks.
    static void tick(int count = 1);

    double value(int id) const;
    void setValue(int id, double value);
    VSTGUI::CTextEdit* valueBox(int id) const;
    // Clicks a value box, types the text and presses Return.
    void type(int id, const std::string& text);
    // Renders everything and writes the image into the test artefacts.
    void render(const std::string& artefactName = {});
    VSTGUI::CColor pixel(double x, double y) const;

    Steinberg::IPtr<vlr::Controller> controller;
    Steinberg::IPtr<EditRecorder> recorder;
    std::shared_ptr<vlr::MeterData> meter;
    Steinberg::IPlugView* view = nullptr;
    VSTGUI::VST3Editor* editor = nullptr;
    VSTGUI::OffscreenWindow* window = nullptr;
};

} // namespace editor_test
