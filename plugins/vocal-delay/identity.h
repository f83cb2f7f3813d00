#pragma once
// What makes the vocal delay differ from its siblings at the level of the shell.
#include "pluginterfaces/base/funknown.h"

#include <cstdint>

namespace vldl {

inline const Steinberg::FUID processorId(0x58A7C21D, 0xE9404F63, 0xA5B63D81, 0xFC20749E);
inline const Steinberg::FUID controllerId(0xA7831DC2, 0xB4E64709, 0x8FA53C16, 0xD2E90175);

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
    static const Steinberg::FUID& processorClass() { return processorId; }
    static const Steinberg::FUID& controllerClass() { return controllerId; }
};

} // namespace vldl
