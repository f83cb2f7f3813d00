#pragma once
// The six-band equaliser's two class identifiers, built once when the module is loaded.
#include "identity.h"

#include "pluginterfaces/base/funknown.h"

namespace vl {

inline const Steinberg::FUID processorId(0x62DF1B35, 0xD5314DE3, 0xAFE236F2, 0x71E6AD93);
inline const Steinberg::FUID controllerId(0xA7B0C8E1, 0x3A734AD2, 0x8F9B6B24, 0x234C0DA5);

inline const Steinberg::FUID& Identity::processorClass() { return processorId; }
inline const Steinberg::FUID& Identity::controllerClass() { return controllerId; }

} // namespace vl
