#pragma once
// The gate's two class identifiers, built once when the module is loaded.
#include "identity.h"

#include "pluginterfaces/base/funknown.h"

namespace vlg {

inline const Steinberg::FUID processorId(0xF0A423D9, 0x51B14E20, 0xA9F623BC, 0x78D0456E);
inline const Steinberg::FUID controllerId(0xE1B239A6, 0x827D40C5, 0xB076F192, 0x3C64A8DE);

inline const Steinberg::FUID& Identity::processorClass() { return processorId; }
inline const Steinberg::FUID& Identity::controllerClass() { return controllerId; }

} // namespace vlg
