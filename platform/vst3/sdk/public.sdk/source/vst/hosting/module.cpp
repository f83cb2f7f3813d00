/*
 * Turns a bundle path into a loaded plug-in module with its factory, or into an error text. Setup
 * has a fixed order: open the shared object, call its entry function, fetch the factory. The
 * Module records how far that got, so when a failed create drops its pointer the destructor undoes
 * just the steps that were done.
 */
#include "public.sdk/source/vst/hosting/module.h"

#include <dlfcn.h>

#include <filesystem>

namespace VST3 {
namespace Hosting {

std::string Module::sharedObjectPath(const std::string& bundlePath)
{
    std::filesystem::path bundle(bundlePath);
    // A trailing slash leaves an empty filename and so an empty stem; /a/Gain.vst3/ becomes
    // /a/Gain.vst3, which yields /a/Gain.vst3/Contents/x86_64-linux/Gain.so.
    while (!bundle.empty() && !bundle.has_filename())
        bundle = bundle.parent_path();
    return (bundle / "Contents" / "x86_64-linux" / bundle.stem()).string() + ".so";
}

Module::Ptr Module::create(const std::string& path, std::string& errorDescription)
{
    Ptr module(new Module);
    module->path = path;
    const std::string library = sharedObjectPath(path);
    module->handle = dlopen(library.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!module->handle) {
        const char* reason = dlerror();
        // dlerror may return null, from which a std::string must not be built.
        errorDescription = reason ? reason : ("cannot open " + library);
        return nullptr;
    }
    using EntryFunction = bool (*)(void*);
    using FactoryFunction = Steinberg::IPluginFactory* (*)();
    auto entry = reinterpret_cast<EntryFunction>(dlsym(module->handle, "ModuleEntry"));
    if (!entry) {
        errorDescription = "ModuleEntry is not exported by " + library;
        return nullptr;
    }
    if (!entry(module->handle)) {
        errorDescription = "ModuleEntry failed for " + library;
        return nullptr;
    }
    // Set only after success, so a failed entry is closed without a call to ModuleExit.
    module->entered = true;
    auto getFactory = reinterpret_cast<FactoryFunction>(dlsym(module->handle, "GetPluginFactory"));
    if (!getFactory) {
        errorDescription = "GetPluginFactory is not exported by " + library;
        return nullptr;
    }
    // GetPluginFactory hands over a reference: adopt it without adding another.
    module->factory = Steinberg::owned(getFactory());
    if (!module->factory) {
        errorDescription = "GetPluginFactory returned no factory in " + library;
        return nullptr;
    }
    return module;
}

Module::~Module()
{
    // The factory's code lives in the library, so this reference must go before ModuleExit and
    // dlclose.
    factory = nullptr;
    if (handle) {
        if (entered) {
            using ExitFunction = bool (*)();
            if (auto exit = reinterpret_cast<ExitFunction>(dlsym(handle, "ModuleExit")))
                exit();
        }
        dlclose(handle);
    }
}

} // namespace Hosting
} // namespace VST3
