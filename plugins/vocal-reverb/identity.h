#pragma once
// What makes the vocal reverb differ from its siblings at the level of the shell.
#include "pluginterfaces/base/funknown.h"

#include <cstdint>

namespace vlr {

inline const Steinberg::FUID processorId(0x4E97C2A1, 0x61F54B30, 0xA78209DE, 0xD3B4186C);
inline const Steinberg::FUID controllerId(0xB7821F5A, 0x3CD84E96, 0x9A021B47, 0x65EF308D);

struct Identity {
    static constexpr const char* pluginName = "VL Vocal Reverb";
    static constexpr const char* pluginSubcategories = "Fx|Reverb";
    static constexpr int parameterCount = 7;
    static constexpr int bypassId = 6;
    static constexpr std::uint32_t stateMagic = 0x564C5256; // 'VLRV'
    static constexpr std::uint32_t stateVersion = 1;
    static constexpr const char* linkMessageId = "VL.ReverbMeterLink";
    static constexpr const char* requestMessageId = "VL.ReverbRequestMeter";
    static constexpr const char* uidescFile = "reverb.uidesc";
    static constexpr const char* graphViewName = "ReverbGraph";
    static constexpr double tailSeconds = 20;
    static constexpr double maxSampleRate = 384000;
    static const Steinberg::FUID& processorClass() { return processorId; }
    static const Steinberg::FUID& controllerClass() { return controllerId; }
};

} // namespace vlr
