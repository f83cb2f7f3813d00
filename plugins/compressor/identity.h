/*
 * Compile-time facts about the compressor that its parameter tables, DSP class and shell templates
 * take through Identity, which holds no state. parameterCount sizes the Values arrays, so a new
 * parameter has to be matched by the enum and the tables in parameters.h.
 */
#pragma once
// What makes the compressor differ from its siblings at the level of the shell.
#include "pluginterfaces/base/funknown.h"

#include <cstdint>

namespace vlc {

// Hosts find the plug-in's classes by these ids, so changing one makes saved projects lose the
// plug-in.
inline const Steinberg::FUID processorId(0x8B153A42, 0x47954A6E, 0xAD902D1F, 0x410A3B68);
inline const Steinberg::FUID controllerId(0x6A0946D7, 0x32404F2A, 0xBC10D9F2, 0xE2D3810B);

struct Identity {
    static constexpr const char* pluginName = "VL Compressor";
    static constexpr const char* pluginSubcategories = "Fx|Dynamics";
    static constexpr int parameterCount = 7;
    // A static_assert in parameters.h stops the build if this and the enum's bypassId differ.
    static constexpr int bypassId = 6;
    static constexpr std::uint32_t stateMagic = 0x564C4350; // 'VLCP'
    static constexpr std::uint32_t stateVersion = 1;
    static constexpr const char* linkMessageId = "VL.CompMeterLink";
    static constexpr const char* requestMessageId = "VL.CompRequestMeter";
    static constexpr const char* uidescFile = "compressor.uidesc";
    static constexpr const char* graphViewName = "CompressorGraph";
    static constexpr double tailSeconds = 0;
    static constexpr double maxSampleRate = 0; // 0: no upper limit
    static const Steinberg::FUID& processorClass() { return processorId; }
    static const Steinberg::FUID& controllerClass() { return controllerId; }
};

} // namespace vlc
