/*
 * Drives a plug-in through its life in the order VST3 expects: load creates both halves, then
 * initialize, connect and start, and the destructor undoes whichever of the last two are still in
 * force. The flags connected and processing carry that knowledge between the methods. The free
 * functions turn byte vectors into streams and back, so tests can save, alter and restore states
 * as plain bytes.
 */
#include "test_host.h"

#include <cstring>

namespace vl::test {

using namespace Steinberg;
using namespace Steinberg::Vst;

std::string bundlePath(const std::string& name) { return std::string(VL_BUNDLE_DIR) + "/" + name + ".vst3"; }

FUnknown* hostContext()
{
    // One static object serves all instances and lives until the program ends, so a plug-in may
    // keep the pointer for its whole life.
    static HostApplication application;
    return static_cast<IHostApplication*>(&application);
}

// Returns null on failure, with the reason in error.
std::unique_ptr<Plugin> Plugin::load(const std::string& path, std::string& error)
{
    auto plugin = std::make_unique<Plugin>();
    plugin->module = VST3::Hosting::Module::create(path, error);
    if (!plugin->module)
        return nullptr;
    IPluginFactory* factory = plugin->module->getFactory();
    PClassInfo processorInfo, controllerInfo;
    // The order matters: class 0 is taken as the processor and class 1 as the controller.
    if (factory->countClasses() != 2 || factory->getClassInfo(0, &processorInfo) != kResultOk ||
        factory->getClassInfo(1, &controllerInfo) != kResultOk) {
        error = "the factory does not offer two classes";
        return nullptr;
    }
    IComponent* component = nullptr;
    if (factory->createInstance(processorInfo.cid, IComponent::iid, reinterpret_cast<void**>(&component)) !=
        kResultOk) {
        error = "cannot create the processor";
        return nullptr;
    }
    // createInstance hands over a reference, and owned takes it without adding another. The
    // processor pointer below is a second interface of the same object, with its own reference.
    plugin->component = owned(component);
    plugin->processor = FUnknownPtr<IAudioProcessor>(component);
    IEditController* controller = nullptr;
    if (factory->createInstance(controllerInfo.cid, IEditController::iid, reinterpret_cast<void**>(&controller)) !=
        kResultOk) {
        error = "cannot create the controller";
        return nullptr;
    }
    plugin->controller = owned(controller);
    return plugin;
}

// Takes things down in the reverse of their set-up, so that neither half is terminated while
// processing or connected.
Plugin::~Plugin()
{
    if (processing)
        stop();
    if (connected)
        disconnect();
    if (controller)
        controller->terminate();
    if (component)
        component->terminate();
    // Releasing an interface can run code inside the bundle, so the pointers are cleared while
    // module, which is destroyed after this body, still keeps it loaded.
    controller = nullptr;
    processor = nullptr;
    component = nullptr;
}

// The controller is not initialized when the processor refuses.
bool Plugin::initialize()
{
    return component->initialize(hostContext()) == kResultOk && controller->initialize(hostContext()) == kResultOk;
}

bool Plugin::connect(bool processorFirst)
{
    FUnknownPtr<IConnectionPoint> processorPoint(component);
    FUnknownPtr<IConnectionPoint> controllerPoint(controller);
    if (!processorPoint || !controllerPoint)
        return false;
    // Each half is told about the other even if the first call fails; connected is set only when
    // both accept.
    tresult first, second;
    if (processorFirst) {
        first = processorPoint->connect(controllerPoint);
        second = controllerPoint->connect(processorPoint);
    } else {
        first = controllerPoint->connect(processorPoint);
        second = processorPoint->connect(controllerPoint);
    }
    connected = first == kResultOk && second == kResultOk;
    return connected;
}

// Needs a successful connect before it, which has shown that both halves have connection points.
void Plugin::disconnect()
{
    FUnknownPtr<IConnectionPoint> processorPoint(component);
    FUnknownPtr<IConnectionPoint> controllerPoint(controller);
    processorPoint->disconnect(controllerPoint);
    controllerPoint->disconnect(processorPoint);
    connected = false;
}

bool Plugin::start(double sampleRate, int channels, int maxBlock)
{
    // Any count other than 1 means stereo, for input and output alike.
    SpeakerArrangement arrangement = channels == 1 ? SpeakerArr::kMono : SpeakerArr::kStereo;
    if (processor->setBusArrangements(&arrangement, 1, &arrangement, 1) != kResultOk)
        return false;
    // Arrangement and setup must precede activation, as VST3 lets them change only while the
    // component is inactive. A refusal returns before processing is set, so the destructor will
    // not call stop.
    ProcessSetup setup{kRealtime, kSample32, maxBlock, sampleRate};
    if (processor->setupProcessing(setup) != kResultOk)
        return false;
    if (component->setActive(true) != kResultOk)
        return false;
    processor->setProcessing(true);
    processing = true;
    return true;
}

void Plugin::stop()
{
    processor->setProcessing(false);
    component->setActive(false);
    processing = false;
}

// An empty result means the component refused to save.
std::vector<std::uint8_t> Plugin::saveState()
{
    MemoryStream stream;
    if (component->getState(&stream) != kResultOk)
        return {};
    return bytesOf(stream);
}

tresult Plugin::restoreState(const std::vector<std::uint8_t>& bytes)
{
    auto stream = streamOf(bytes);
    return component->setState(stream);
}

// Gives the controller the processor's state, the same bytes saveState returns, so that it can
// show matching values.
tresult Plugin::restoreControllerState(const std::vector<std::uint8_t>& bytes)
{
    auto stream = streamOf(bytes);
    return controller->setComponentState(stream);
}

IPtr<IBStream> streamOf(const std::vector<std::uint8_t>& bytes)
{
    auto* stream = new MemoryStream;
    int32 written = 0;
    if (!bytes.empty())
        stream->write(const_cast<std::uint8_t*>(bytes.data()), static_cast<int32>(bytes.size()), &written);
    // Writing leaves the position at the end, so without the rewind a reader would find nothing.
    stream->seek(0, IBStream::kIBSeekSet, nullptr);
    return owned(static_cast<IBStream*>(stream));
}

std::vector<std::uint8_t> bytesOf(MemoryStream& stream)
{
    // Copies the stream from its start, wherever its position is.
    const auto* data = reinterpret_cast<const std::uint8_t*>(stream.getData());
    return std::vector<std::uint8_t>(data, data + stream.getSize());
}

void addPoints(ParameterChanges& changes, const std::vector<Point>& points)
{
    for (const Point& p : points) {
        int32 index = 0;
        // Points with the same id share one queue. The index is an output of both calls and is not
        // used further.
        auto* queue = changes.addParameterData(p.id, index);
        queue->addPoint(p.offset, p.value, index);
    }
}

// The size is 8 bytes plus 8 per value, so seven values make 64.
std::vector<std::uint8_t> stateBytes(std::uint32_t magic, std::uint32_t version, const std::vector<double>& values)
{
    std::vector<std::uint8_t> bytes;
    auto put = [&bytes](const void* p, size_t n) {
        const auto* b = static_cast<const std::uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n); // this machine is little-endian, like the stream
    };
    put(&magic, 4);
    put(&version, 4);
    for (double v : values)
        put(&v, 8);
    return bytes;
}

} // namespace vl::test
