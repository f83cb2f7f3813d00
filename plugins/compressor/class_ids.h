#pragma once
// The compressor's two class identifiers, built once when the module is loaded.
#include "identity.h"

#include "pluginterfaces/base/funknown.h"

namespace vlc {

inline const Steinberg::FUID processorId(0x8B153A42, 0x47954A6E, 0xAD902D1F, 0x410A3B68);
inline const Steinberg::FUID controllerId(0x6A0946D7, 0x32404F2A, 0xBC10D9F2, 0xE2D3810B);

inline const Steinberg::FUID& Identity::processorClass() { return processorId; }
inline const Steinberg::FUID& Identity::controllerClass() { return controllerId; }

} // namespace vlc
