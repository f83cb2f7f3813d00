#pragma once
// The de-esser on the shared shell; its meter reports the high band's reduction.
#include "deesser_dsp.h"
#include "class_ids.h"
#include "identity.h"
#include "parameters.h"

#include "shell/controller.h"
#include "shell/processor.h"
#include "shell/table_plugin.h"

namespace vlds {

struct Plugin : vl::shell::TablePlugin<Plugin, Identity, DeEsserDsp, defaultValues, minimum, maximum, logarithmic,
                                       titles, units> {
    static double reductionDb(const Dsp& dsp) { return dsp.envelopeDb * dsp.wet; }
    // The reduction-curve editor (editor.cpp).
    static Steinberg::IPlugView* createEditor(vl::shell::Controller<Plugin>& controller);
};

using Processor = vl::shell::Processor<Plugin>;
using Controller = vl::shell::Controller<Plugin>;
using EffectParameter = vl::shell::TableParameter<Plugin>;

inline bool readState(Steinberg::IBStream* stream, Values& values)
{
    return vl::shell::readState<Plugin>(stream, values);
}

} // namespace vlds
