#pragma once
// Our minimal VST3 host for tests: loads a built bundle by path and drives it
// through the VST3 interfaces only (factory, component, processor, controller,
// connection points, state streams).
#include "public.sdk/source/common/memorystream.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"
#include "public.sdk/source/vst/hosting/module.h"
#include "public.sdk/source/vst/hosting/parameterchanges.h"
#include "public.sdk/source/vst/hosting/processdata.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vl::test {

using Steinberg::IPtr;

// build/VST3/<name>.vst3, or a test-only bundle next to the tests.
std::string bundlePath(const std::string& name);

// The host application every instance is initialised with (it allocates messages).
Steinberg::FUnknown* hostContext();

class Plugin
{
public:
    // Loads the bundle and creates one processor and one controller from its two classes.
    static std::unique_ptr<Plugin> load(const std::string& path, std::string& error);
    ~Plugin();

    Steinberg::IPluginFactory* factory() const { return module->getFactory(); }

    // initialize both halves with the host context.
    bool initialize();
    // Connects the two halves directly, the processor or the controller first.
    bool connect(bool processorFirst = true);
    void disconnect();
    // Bus arrangement, 32-bit setup at the rate, activation and processing on.
    bool start(double sampleRate, int channels, int maxBlock);
    void stop();

    std::vector<std::uint8_t> saveState();
    Steinberg::tresult restoreState(const std::vector<std::uint8_t>& bytes);
    Steinberg::tresult restoreControllerState(const std::vector<std::uint8_t>& bytes);

    VST3::Hosting::Module::Ptr module;
    IPtr<Steinberg::Vst::IComponent> component;
    IPtr<Steinberg::Vst::IAudioProcessor> processor;
    IPtr<Steinberg::Vst::IEditController> controller;
    bool connected = false;
    bool processing = false;
};

// A stream over bytes; refuses writes past a limit, to test failing writes.
IPtr<Steinberg::IBStream> streamOf(const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> bytesOf(Steinberg::MemoryStream& stream);

struct Point {
    Steinberg::Vst::ParamID id;
    Steinberg::int32 offset;
    double value;
};

// Sets the automation points of one block.
void addPoints(Steinberg::Vst::ParameterChanges& changes, const std::vector<Point>& points);

// A state stream: magic, version, values.
std::vector<std::uint8_t> stateBytes(std::uint32_t magic, std::uint32_t version, const std::vector<double>& values);

} // namespace vl::test
