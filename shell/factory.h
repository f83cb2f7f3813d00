#pragma once
// The module's class factory: one processor class and one controller class,
// the same layout in every plug-in.
#include "public.sdk/source/main/pluginfactory.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <string>

#ifndef VL_VENDOR_URL
#define VL_VENDOR_URL ""
#endif

namespace vl::shell {

inline constexpr const char* vendor = "Norbrook";
inline constexpr const char* classVersion = "0.1.0";

template <class Plugin, class ProcessorClass, class ControllerClass>
Steinberg::IPluginFactory* pluginFactory()
{
    using namespace Steinberg;
    if (gPluginFactory) {
        gPluginFactory->addRef();
        return gPluginFactory;
    }
    auto* factory = new CPluginFactory(PFactoryInfo(vendor, VL_VENDOR_URL, "", PFactoryInfo::kUnicode));
    gPluginFactory = factory;

    // Built once for the life of the module; a module entered again registers the same records.
    static const PClassInfo2 processorClass = [] {
        TUID cid;
        Plugin::processorClass().toTUID(cid);
        return PClassInfo2(cid, PClassInfo::kManyInstances, kVstAudioEffectClass, Plugin::pluginName, 0,
                           Plugin::pluginSubcategories, nullptr, classVersion, kVstVersionString);
    }();
    factory->registerClass(&processorClass, ProcessorClass::create);

    static const std::string controllerName = std::string(Plugin::pluginName) + " Controller";
    static const PClassInfo2 controllerClass = [] {
        TUID cid;
        Plugin::controllerClass().toTUID(cid);
        return PClassInfo2(cid, PClassInfo::kManyInstances, kVstComponentControllerClass, controllerName.c_str(), 0, "",
                           nullptr, classVersion, kVstVersionString);
    }();
    factory->registerClass(&controllerClass, ControllerClass::create);
    return factory;
}

} // namespace vl::shell
