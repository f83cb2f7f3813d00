#pragma once
// The vocal reverb's two class identifiers, built once when the module is loaded.
#include "identity.h"

#include "pluginterfaces/base/funknown.h"

namespace vlr {

inline const Steinberg::FUID processorId(0x4E97C2A1, 0x61F54B30, 0xA78209DE, 0xD3B4186C);
inline const Steinberg::FUID controllerId(0xB7821F5A, 0x3CD84E96, 0x9A021B47, 0x65EF308D);

inline const Steinberg::FUID& Identity::processorClass() { return processorId; }
inline const Steinberg::FUID& Identity::controllerClass() { return controllerId; }

} // namespace vlr
