#pragma once
// What makes the vocal delay differ from its siblings at the level of the shell.
// Plain constants, which the engine reads too; the class identifiers stand
// apart in class_ids.h, so the engine builds without VST3.
#include <cstdint>

namespace Steinberg {
class FUID;
}

namespace vldl {

struct Identity {
    static constexpr const char* pluginName = "VL Vocal Delay";
    static constexpr const char* pluginSubcategories = "Fx|Delay";
    static constexpr int parameterCount = 8; // the seventh is Bypass, the eighth the Note list
    static constexpr int bypassId = 6;
    static constexpr std::uint32_t stateMagic = 0x564C444C; // 'VLDL'
    static constexpr std::uint32_t stateVersion = 1;
    static constexpr const char* linkMessageId = "VL.vldlMeterLink";
    static constexpr const char* requestMessageId = "VL.vldlRequestMeter";
    static constexpr const char* uidescFile = "editor.uidesc";
    static constexpr const char* graphViewName = "DelayGraph";
    static constexpr double tailSeconds = 140;
    static constexpr double maxSampleRate = 384000;
    // Defined in class_ids.h, which brings the SDK.
    static inline const Steinberg::FUID& processorClass();
    static inline const Steinberg::FUID& controllerClass();
};

} // namespace vldl
