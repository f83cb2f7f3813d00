/*
 * Gives the shell and the gate's own code one struct of compile-time constants, with two accessors
 * that return references to the class identifiers defined above it.
 */
#pragma once
// What makes the gate differ from its siblings at the level of the shell.
#include "pluginterfaces/base/funknown.h"

#include <cstdint>

namespace vlg {

inline const Steinberg::FUID processorId(0xF0A423D9, 0x51B14E20, 0xA9F623BC, 0x78D0456E);
inline const Steinberg::FUID controllerId(0xE1B239A6, 0x827D40C5, 0xB076F192, 0x3C64A8DE);

struct Identity {
    static constexpr const char* pluginName = "VL Gate";
    static constexpr const char* pluginSubcategories = "Fx|Dynamics";
    // Sizes the arrays of the parameter table, so it has to change together with the ParameterId
    // rows in parameters.h.
    static constexpr int parameterCount = 7;
    // parameters.h asserts at compile time that its enum gives Bypass this same id.
    static constexpr int bypassId = 6;
    static constexpr std::uint32_t stateMagic = 0x564C4754; // 'VLGT'
    static constexpr std::uint32_t stateVersion = 1;
    static constexpr const char* linkMessageId = "VL.GateMeterLink";
    static constexpr const char* requestMessageId = "VL.GateRequestMeter";
    static constexpr const char* uidescFile = "gate.uidesc";
    static constexpr const char* graphViewName = "GateGraph";
    static constexpr double tailSeconds = 0;
    static constexpr double maxSampleRate = 0; // 0: no upper limit
    static const Steinberg::FUID& processorClass() { return processorId; }
    static const Steinberg::FUID& controllerClass() { return controllerId; }
};

} // namespace vlg
