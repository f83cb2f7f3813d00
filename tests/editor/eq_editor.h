#pragma once
// The equaliser's editor opened offscreen on a controller of our own that records
// every edit; optionally linked to a real processor that the test feeds with audio.
#include "offscreen_editor.h"
#include "plugin.h"

#include "vstgui/plugin-bindings/vst3editor.h"

#include <string>

namespace editor_test {

class EqEditor
{
public:
    EqEditor();
    ~EqEditor();
    EqEditor(const EqEditor&) = delete;
    EqEditor& operator=(const EqEditor&) = delete;

    // createView("editor") and attached offscreen; false with a failed expectation otherwise.
    bool open();
    // The host's removed(); the view stays alive until the destructor.
    void close();

    // A processor connected to the controller both ways, set up at this rate and processing.
    void link(double sampleRate = 48000);
    // Runs this many samples of a stereo sine through the linked processor (0 Hz: silence).
    void play(double frequency, double amplitude, int samples);
    // Runs the editor's timer for this many 33 ms ticks.
    static void tick(int count = 1);

    double value(int id) const;
    void setValue(int id, double value);
    std::string boxText(int tag) const;
    void type(int tag, const std::string& text);
    // Renders everything and writes the image into the test artefacts.
    void render(const std::string& artefactName = {});
    VSTGUI::CColor pixel(double x, double y) const;

    Steinberg::IPtr<vl::Controller> controller;
    Steinberg::IPtr<EditRecorder> recorder;
    Steinberg::IPtr<vl::Processor> processor;
    OffscreenView opened;
    Steinberg::IPlugView*& view = opened.view;
    VSTGUI::VST3Editor*& editor = opened.editor;
    VSTGUI::OffscreenWindow*& window = opened.window;
};

} // namespace editor_test
