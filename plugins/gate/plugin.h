#pragma once
// The gate on the shared shell: the compressor's processing loop, with the
// same gain-reduction report.
#include "gate_dsp.h"
#include "class_ids.h"
#include "identity.h"
#include "parameters.h"

#include "shell/controller.h"
#include "shell/processor.h"
#include "shell/table_plugin.h"

namespace vlg {

struct Plugin
    : vl::shell::TablePlugin<Plugin, Identity, GateDsp, defaultValues, minimum, maximum, logarithmic, titles, units> {
    static double reductionDb(const Dsp& dsp) { return vl::shell::gainReductionDb(dsp); }
    // The transfer-curve editor (editor.cpp).
    static Steinberg::IPlugView* createEditor(vl::shell::Controller<Plugin>& controller);
};

using Processor = vl::shell::Processor<Plugin>;
using Controller = vl::shell::Controller<Plugin>;
using GateParameter = vl::shell::TableParameter<Plugin>;

inline bool readState(Steinberg::IBStream* stream, Values& values)
{
    return vl::shell::readState<Plugin>(stream, values);
}

} // namespace vlg
