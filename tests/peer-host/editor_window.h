#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vlpeer {

// Opens the plug-in's editor in a real top-level window and runs the message
// loop for `seconds`. Needs a display. Returns false with `error` set when the
// plug-in has no editor or no window can be shown.
bool showEditorWindow(juce::AudioPluginInstance& instance, double seconds, juce::String& error);

} // namespace vlpeer
