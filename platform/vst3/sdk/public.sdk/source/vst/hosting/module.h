#pragma once
// Loads a Linux VST3 bundle by path: <Name>.vst3/Contents/x86_64-linux/<Name>.so.
// Enters the module, takes its factory, and undoes both in the destructor.
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/base/smartpointer.h"

#include <memory>
#include <string>

namespace VST3 {
namespace Hosting {

class Module
{
public:
    using Ptr = std::shared_ptr<Module>;

    // Returns null and describes the reason in errorDescription on failure.
    static Ptr create(const std::string& path, std::string& errorDescription);
    ~Module();

    Steinberg::IPluginFactory* getFactory() const { return factory.get(); }
    const std::string& getPath() const { return path; }
    // The shared object inside the bundle.
    static std::string sharedObjectPath(const std::string& bundlePath);

private:
    Module() = default;

    std::string path;
    void* handle = nullptr;
    bool entered = false;
    Steinberg::IPtr<Steinberg::IPluginFactory> factory;
};

} // namespace Hosting
} // namespace VST3
