#pragma once
// The vocal delay's two class identifiers, built once when the module is loaded.
#include "identity.h"

#include "pluginterfaces/base/funknown.h"

namespace vldl {

inline const Steinberg::FUID processorId(0x58A7C21D, 0xE9404F63, 0xA5B63D81, 0xFC20749E);
inline const Steinberg::FUID controllerId(0xA7831DC2, 0xB4E64709, 0x8FA53C16, 0xD2E90175);

inline const Steinberg::FUID& Identity::processorClass() { return processorId; }
inline const Steinberg::FUID& Identity::controllerClass() { return controllerId; }

} // namespace vldl
