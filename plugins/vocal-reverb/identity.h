#pragma once
// What makes the vocal reverb differ from its siblings at the level of the shell.
// Plain constants, which the engine reads too; the class identifiers stand
// apart in class_ids.h, so the engine builds without VST3.
#include <cstdint>

namespace Steinberg {
class FUID;
}

namespace vlr {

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
    // Defined in class_ids.h, which brings the SDK.
    static inline const Steinberg::FUID& processorClass();
    static inline const Steinberg::FUID& controllerClass();
};

} // namespace vlr
