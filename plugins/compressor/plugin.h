#pragma once
// The compressor on the shared shell; its meter reports gain reduction.
#include "comp_dsp.h"
#include "class_ids.h"
#include "identity.h"
#include "parameters.h"

#include "shell/controller.h"
#include "shell/processor.h"
#include "shell/table_plugin.h"

namespace vlc {

struct Plugin
    : vl::shell::TablePlugin<Plugin, Identity, CompDsp, defaultValues, minimum, maximum, logarithmic, titles, units> {
    static double reductionDb(const Dsp& dsp) { return vl::shell::gainReductionDb(dsp); }
    // The transfer-curve editor (editor.cpp).
    static Steinberg::IPlugView* createEditor(vl::shell::Controller<Plugin>& controller);
};

using Processor = vl::shell::Processor<Plugin>;
using Controller = vl::shell::Controller<Plugin>;
using CompParameter = vl::shell::TableParameter<Plugin>;

inline bool readState(Steinberg::IBStream* stream, Values& values)
{
    return vl::shell::readState<Plugin>(stream, values);
}

} // namespace vlc
