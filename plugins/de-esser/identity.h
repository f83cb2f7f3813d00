#pragma once
// What makes the de-esser differ from its siblings at the level of the shell.
#include "pluginterfaces/base/funknown.h"

#include <cstdint>

namespace vlds {

inline const Steinberg::FUID processorId(0x349D51AC, 0x7E604B82, 0xAB190F43, 0x8256DE07);
inline const Steinberg::FUID controllerId(0x749A0E15, 0xD6F74C39, 0x8032B5EA, 0x129FC468);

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
    static const Steinberg::FUID& processorClass() { return processorId; }
    static const Steinberg::FUID& controllerClass() { return controllerId; }
};

} // namespace vlds
