/*
 * Ties the reverb's identity, parameter table and engine into one type, Plugin, with which the
 * shell's processor and controller templates are instantiated. The aliases below give those
 * instances short names inside this namespace.
 */
#pragma once
// The vocal reverb on the shared shell.
#include "class_ids.h"
#include "identity.h"
#include "parameters.h"
#include "reverb_dsp.h"

#include "shell/controller.h"
#include "shell/processor.h"
#include "shell/table_plugin.h"

namespace vlr {

// The template takes the table arrays by position, so their order here has to match TablePlugin's
// parameter list.
struct Plugin
    : vl::shell::TablePlugin<Plugin, Identity, ReverbDsp, defaultValues, minimum, maximum, logarithmic, titles, units> {
    // The decay-envelope editor (editor.cpp).
    static Steinberg::IPlugView* createEditor(vl::shell::Controller<Plugin>& controller);
};

using Processor = vl::shell::Processor<Plugin>;
using Controller = vl::shell::Controller<Plugin>;
using ReverbParameter = vl::shell::TableParameter<Plugin>;
using StateMailbox = vl::shell::StateMailbox<Identity::parameterCount>;
using MeterData = vl::shell::MeterData;
using MeterRegistry = vl::shell::MeterRegistry;

inline bool readState(Steinberg::IBStream* stream, Values& values)
{
    return vl::shell::readState<Plugin>(stream, values);
}

} // namespace vlr
