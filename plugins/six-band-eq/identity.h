#pragma once
// What makes the six-band equaliser differ from its siblings at the level of the shell.
#include "pluginterfaces/base/funknown.h"

#include <cstdint>

namespace vl {

inline const Steinberg::FUID processorId(0x62DF1B35, 0xD5314DE3, 0xAFE236F2, 0x71E6AD93);
inline const Steinberg::FUID controllerId(0xA7B0C8E1, 0x3A734AD2, 0x8F9B6B24, 0x234C0DA5);

struct Identity {
    static constexpr const char* pluginName = "VL Six Band EQ";
    static constexpr const char* pluginSubcategories = "Fx|EQ";
    static constexpr int parameterCount = 27;
    static constexpr int bypassId = 7;
    static constexpr std::uint32_t stateMagic = 0x564C3651; // 'VL6Q'
    static constexpr std::uint32_t stateVersion = 3;         // written; versions 1 to 3 are read
    static constexpr const char* linkMessageId = "VL.SpectrumLink";
    static constexpr const char* requestMessageId = "VL.RequestSpectrum";
    static constexpr const char* uidescFile = "eq.uidesc";
    static constexpr const char* graphViewName = "EqGraph";
    static constexpr double tailSeconds = 0;   // not used: the tail is infinite
    static constexpr bool infiniteTail = true; // getTailSamples reports the SDK's infinite tail
    static constexpr double maxSampleRate = 0; // 0: no upper limit
    static const Steinberg::FUID& processorClass() { return processorId; }
    static const Steinberg::FUID& controllerClass() { return controllerId; }
};

} // namespace vl
