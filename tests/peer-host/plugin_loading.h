// Loading VST3 bundles through JUCE's own hosting, shared by the peer host and
// the side-by-side benchmark.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vlpeer {

struct LoadedPlugin {
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

// Loads the first audio processor class of the bundle at `bundlePath`.
// On failure returns an empty instance and sets `error`.
LoadedPlugin loadPlugin(const juce::String& bundlePath, double sampleRate, int maximumBlockSize, juce::String& error);

// A fresh instance of a class already described by loadPlugin.
std::unique_ptr<juce::AudioPluginInstance> createInstance(const juce::PluginDescription& description, double sampleRate,
                                                          int maximumBlockSize, juce::String& error);

// One class record of the bundle's factory, as the factory hands it out.
struct FactoryClass {
    std::string category;
    std::string name;
    std::string subCategories; // empty when the factory has no extended records
    std::string version;
    std::string sdkVersion;
};

// Reads every class record of the bundle's factory. The module must already be
// loaded (by loadPlugin), so its entry function has run.
bool readFactoryClasses(const juce::String& bundlePath, std::vector<FactoryClass>& classes, juce::String& error);

// The VST3 flags of every parameter by parameter id, read from a controller
// instance of the bundle's own (JUCE does not hand the flags out). The module
// must already be loaded.
bool readParameterFlags(const juce::String& bundlePath, std::map<uint32_t, int32_t>& flags, juce::String& error);

// VST3's ParameterInfo flags a host must respect when it automates.
constexpr int32_t readOnlyFlag = 1 << 1; // kIsReadOnly
constexpr int32_t hiddenFlag = 1 << 4; // kIsHidden
constexpr int32_t programChangeFlag = 1 << 15; // kIsProgramChange

// Releases, sets the layout (the same channel set on the main input and output)
// and prepares. Returns false with `error` set when the plug-in refuses the layout.
bool prepareWithLayout(juce::AudioPluginInstance& instance, const juce::AudioChannelSet& channels, double sampleRate,
                       int blockSize, juce::String& error);

} // namespace vlpeer
