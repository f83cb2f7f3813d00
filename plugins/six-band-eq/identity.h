#pragma once
// What makes the six-band equaliser differ from its siblings at the level of the shell.
// Plain constants, which the engine reads too; the class identifiers stand
// apart in class_ids.h, so the engine builds without VST3.
#include <cstdint>

namespace Steinberg {
class FUID;
}

namespace vl {

struct Identity {
    static constexpr const char* pluginName = "VL Six Band EQ";
    static constexpr const char* pluginSubcategories = "Fx|EQ";
    static constexpr int parameterCount = 27;
    static constexpr int bypassId = 7;
    static constexpr std::uint32_t stateMagic = 0x564C3651; // 'VL6Q'
    static constexpr std::uint32_t stateVersion = 3; // written; versions 1 to 3 are read
    static constexpr const char* linkMessageId = "VL.SpectrumLink";
    static constexpr const char* requestMessageId = "VL.RequestSpectrum";
    static constexpr const char* uidescFile = "eq.uidesc";
    static constexpr const char* graphViewName = "EqGraph";
    static constexpr double tailSeconds = 0; // not used: the tail is infinite
    static constexpr bool infiniteTail = true; // getTailSamples reports the SDK's infinite tail
    static constexpr double maxSampleRate = 0; // 0: no upper limit
    // Defined in class_ids.h, which brings the SDK.
    static inline const Steinberg::FUID& processorClass();
    static inline const Steinberg::FUID& controllerClass();
};

} // namespace vl
