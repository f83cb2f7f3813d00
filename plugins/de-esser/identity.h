#pragma once
// What makes the de-esser differ from its siblings at the level of the shell.
// Plain constants, which the engine reads too; the class identifiers stand
// apart in class_ids.h, so the engine builds without VST3.
#include <cstdint>

namespace Steinberg {
class FUID;
}

namespace vlds {

struct Identity {
    static constexpr const char* pluginName = "VL De-Esser";
    static constexpr const char* pluginSubcategories = "Fx|Dynamics";
    static constexpr int parameterCount = 7;
    static constexpr int bypassId = 6;
    static constexpr std::uint32_t stateMagic = 0x564C4453; // 'VLDS'
    static constexpr std::uint32_t stateVersion = 1;
    static constexpr const char* linkMessageId = "VL.vldsMeterLink";
    static constexpr const char* requestMessageId = "VL.vldsRequestMeter";
    static constexpr const char* uidescFile = "editor.uidesc";
    static constexpr const char* graphViewName = "DeEsserGraph";
    static constexpr double tailSeconds = 0;
    static constexpr double maxSampleRate = 0; // 0: no upper limit
    // Defined in class_ids.h, which brings the SDK.
    static inline const Steinberg::FUID& processorClass();
    static inline const Steinberg::FUID& controllerClass();
};

} // namespace vlds
