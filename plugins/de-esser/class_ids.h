#pragma once
// The de-esser's two class identifiers, built once when the module is loaded.
#include "identity.h"

#include "pluginterfaces/base/funknown.h"

namespace vlds {

inline const Steinberg::FUID processorId(0x349D51AC, 0x7E604B82, 0xAB190F43, 0x8256DE07);
inline const Steinberg::FUID controllerId(0x749A0E15, 0xD6F74C39, 0x8032B5EA, 0x129FC468);

inline const Steinberg::FUID& Identity::processorClass() { return processorId; }
inline const Steinberg::FUID& Identity::controllerClass() { return controllerId; }

} // namespace vlds
