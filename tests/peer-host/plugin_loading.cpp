/*
 * Loads VST3 bundles on 64-bit Linux through JUCE, and asks the bundle's own factory directly for
 * details. loadPlugin checks the paths, scans the bundle and passes the first description to
 * createInstance, which callers can also use for further instances. readFactoryClasses and
 * readParameterFlags each open a short-lived ModuleFactory on the same module file; that works
 * only while the module is already in the process, so loadPlugin has to come first.
 * prepareWithLayout then readies an instance for one channel set. Failures come back as an empty
 * or false result with a message in `error`.
 */
#include "plugin_loading.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <dlfcn.h>

#include <cstring>

namespace vlpeer {

namespace {

// Follows the VST3 bundle layout, where the module shares the folder's base name: Foo.vst3 gives
// Foo.vst3/Contents/x86_64-linux/Foo.so. A renamed bundle folder is therefore not matched to its
// module.
juce::File moduleFileOf(const juce::File& bundle)
{
    return bundle.getChildFile("Contents")
        .getChildFile("x86_64-linux")
        .getChildFile(bundle.getFileNameWithoutExtension() + ".so");
}

// Factory records are fixed-size char arrays. Bounding the scan by the capacity keeps a field that
// is full to its last byte, with no terminator, from being read past its end.
std::string fixedText(const char* text, size_t capacity) { return std::string(text, strnlen(text, capacity)); }

} // namespace

LoadedPlugin loadPlugin(const juce::String& bundlePath, double sampleRate, int maximumBlockSize, juce::String& error)
{
    LoadedPlugin loaded;
    const juce::File bundle(bundlePath);
    if (!bundle.isDirectory()) {
        error = "not a bundle folder: " + bundlePath;
        return loaded;
    }
    // Checked before the scan so that a bundle lacking a build for this platform gets its own
    // message instead of the general one below.
    if (!moduleFileOf(bundle).existsAsFile()) {
        error = "the bundle has no module at " + moduleFileOf(bundle).getFullPathName();
        return loaded;
    }

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile(types, bundle.getFullPathName());
    if (types.isEmpty()) {
        error = "no audio processor class could be read from " + bundlePath;
        return loaded;
    }
    // Copied, because `types` owns the descriptions and deletes them on return. The description
    // stays filled in even if creating the instance fails, so callers must test `instance`.
    loaded.description = *types[0];
    loaded.instance = createInstance(loaded.description, sampleRate, maximumBlockSize, error);
    return loaded;
}

std::unique_ptr<juce::AudioPluginInstance> createInstance(const juce::PluginDescription& description, double sampleRate,
                                                          int maximumBlockSize, juce::String& error)
{
    juce::VST3PluginFormat format;
    juce::String message;
    auto instance = format.createInstanceFromDescription(description, sampleRate, maximumBlockSize, message);
    // `error` is written only on failure; after a success it keeps whatever the caller had in it.
    if (instance == nullptr)
        error = "could not create an instance of \"" + description.name + "\"" +
            (message.isEmpty() ? juce::String() : ": " + message);
    return instance;
}

namespace {

// The factory of an already loaded module, held for the scope of one question.
class ModuleFactory
{
public:
    // Never throws on failure: `factory` stays null and `error` says why, so callers check
    // `factory` before use.
    explicit ModuleFactory(const juce::String& bundlePath)
    {
        const auto modulePath = moduleFileOf(juce::File(bundlePath)).getFullPathName();
        // RTLD_NOLOAD: only a module JUCE has already entered has a usable factory.
        handle = dlopen(modulePath.toRawUTF8(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
        if (handle == nullptr) {
            error = "the module is not loaded: " + modulePath;
            return;
        }
        using GetFactory = Steinberg::IPluginFactory* (*)();
        // The returned factory carries a reference that belongs to this object and is given back
        // in the destructor.
        auto getFactory = reinterpret_cast<GetFactory>(dlsym(handle, "GetPluginFactory"));
        factory = getFactory != nullptr ? getFactory() : nullptr;
        if (factory == nullptr)
            error = "GetPluginFactory is missing or returned no factory";
    }

    ~ModuleFactory()
    {
        // The factory's code lives in the module, so it is released before the handle is closed.
        // The dlclose balances the count that dlopen raised even with RTLD_NOLOAD.
        if (factory != nullptr)
            factory->release();
        if (handle != nullptr)
            dlclose(handle);
    }

    // A copy would release the factory and close the handle a second time.
    ModuleFactory(const ModuleFactory&) = delete;
    ModuleFactory& operator=(const ModuleFactory&) = delete;

    Steinberg::IPluginFactory* factory = nullptr;
    juce::String error;

private:
    // Can be set while `factory` is null, when the entry point is missing or returns nothing; the
    // destructor tests the two separately.
    void* handle = nullptr;
};

} // namespace

bool readFactoryClasses(const juce::String& bundlePath, std::vector<FactoryClass>& classes, juce::String& error)
{
    using namespace Steinberg;
    // Emptied first, so old records never mix with new ones. If a later index fails, the records
    // read before it stay in `classes` although the result is false.
    classes.clear();
    ModuleFactory module(bundlePath);
    if (module.factory == nullptr) {
        error = module.error;
        return false;
    }
    IPluginFactory* factory = module.factory;

    // The extended interface is optional. A successful query adds a reference of its own, released
    // after the loop.
    IPluginFactory2* factory2 = nullptr;
    if (factory->queryInterface(IPluginFactory2::iid, reinterpret_cast<void**>(&factory2)) != kResultOk)
        factory2 = nullptr;

    bool ok = true;
    const int32 count = factory->countClasses();
    for (int32 i = 0; i < count; ++i) {
        FactoryClass record;
        PClassInfo info{};
        if (factory->getClassInfo(i, &info) != kResultOk) {
            // Leaves the loop instead of returning, so that `factory2` is still released below.
            error = "getClassInfo(" + juce::String(i) + ") failed";
            ok = false;
            break;
        }
        record.category = fixedText(info.category, sizeof(info.category));
        record.name = fixedText(info.name, sizeof(info.name));
        PClassInfo2 info2{};
        // Without an extended record the class is still listed, with these three fields empty.
        if (factory2 != nullptr && factory2->getClassInfo2(i, &info2) == kResultOk) {
            record.subCategories = fixedText(info2.subCategories, sizeof(info2.subCategories));
            record.version = fixedText(info2.version, sizeof(info2.version));
            record.sdkVersion = fixedText(info2.sdkVersion, sizeof(info2.sdkVersion));
        }
        classes.push_back(record);
    }
    if (factory2 != nullptr)
        factory2->release();
    return ok;
}

// Uses only the first class in the controller category: the loop returns as soon as that one has
// been tried, whether or not it worked.
bool readParameterFlags(const juce::String& bundlePath, std::map<uint32_t, int32_t>& flags, juce::String& error)
{
    using namespace Steinberg;
    flags.clear();
    ModuleFactory module(bundlePath);
    if (module.factory == nullptr) {
        error = module.error;
        return false;
    }
    const int32 count = module.factory->countClasses();
    for (int32 i = 0; i < count; ++i) {
        PClassInfo info{};
        // A class whose record can't be read is skipped here, whereas readFactoryClasses treats it
        // as a failure.
        if (module.factory->getClassInfo(i, &info) != kResultOk ||
            fixedText(info.category, sizeof(info.category)) != kVstComponentControllerClass)
            continue;
        Vst::IEditController* controller = nullptr;
        if (module.factory->createInstance(info.cid, Vst::IEditController::iid,
                                           reinterpret_cast<void**>(&controller)) != kResultOk ||
            controller == nullptr) {
            error = "the controller class could not be created";
            return false;
        }
        bool ok = controller->initialize(nullptr) == kResultOk;
        if (!ok)
            error = "the controller refused initialize";
        // `ok` in the condition skips the loop when initialize was refused, so control still
        // reaches the cleanup below.
        for (int32 p = 0; ok && p < controller->getParameterCount(); ++p) {
            Vst::ParameterInfo parameter{};
            if (controller->getParameterInfo(p, parameter) != kResultOk) {
                error = "getParameterInfo(" + juce::String(p) + ") failed";
                ok = false;
                break;
            }
            flags[parameter.id] = parameter.flags;
        }
        // The controller must be gone before `module` leaves scope, since its code is in that
        // module.
        controller->terminate();
        controller->release();
        return ok;
    }
    // Reached only when no class of the controller category was found.
    error = "the factory has no controller class";
    return false;
}

bool prepareWithLayout(juce::AudioPluginInstance& instance, const juce::AudioChannelSet& channels, double sampleRate,
                       int blockSize, juce::String& error)
{
    // The layout may only change while the plug-in is not processing. A refusal further down
    // therefore leaves the instance released, not in its earlier prepared state.
    instance.releaseResources();
    // Index 0 is accessed on both bus lists below, so each needs at least one entry.
    if (instance.getBusCount(true) < 1 || instance.getBusCount(false) < 1) {
        error = "the plug-in has no main input or output bus";
        return false;
    }
    // Main buses carry the layout; any further bus (a side chain) stays off.
    auto layout = instance.getBusesLayout();
    for (auto& bus : layout.inputBuses)
        bus = juce::AudioChannelSet::disabled();
    for (auto& bus : layout.outputBuses)
        bus = juce::AudioChannelSet::disabled();
    layout.inputBuses.getReference(0) = channels;
    layout.outputBuses.getReference(0) = channels;
    if (!instance.setBusesLayout(layout)) {
        error = "the " + channels.getDescription() + " layout was refused";
        return false;
    }
    // Stores rate and block size in the JUCE base class, so its getters agree with what
    // prepareToPlay is given.
    instance.setRateAndBufferSizeDetails(sampleRate, blockSize);
    instance.prepareToPlay(sampleRate, blockSize);
    return true;
}

} // namespace vlpeer
