#pragma once
// The gate on the shared shell: the compressor's processing loop, with the
// same gain-reduction report.
#include "gate_dsp.h"
#include "identity.h"
#include "parameters.h"

#include "shell/controller.h"
#include "shell/processor.h"

namespace vlg {

struct Plugin : Identity {
    using Dsp = GateDsp;
    using Metering = vl::shell::PeakMeter<Plugin>;
    static constexpr const Values& defaultValues = vlg::defaultValues;
    static constexpr const Values& minimum = vlg::minimum;
    static constexpr const Values& maximum = vlg::maximum;
    static constexpr const auto& logarithmic = vlg::logarithmic;
    static constexpr const auto& titles = vlg::titles;
    static constexpr const auto& units = vlg::units;
    static double reductionDb(const Dsp& dsp) { return vl::shell::gainReductionDb(dsp); }
};

using Processor = vl::shell::Processor<Plugin>;
using Controller = vl::shell::Controller<Plugin>;
using GateParameter = vl::shell::TableParameter<Plugin>;

inline bool readState(Steinberg::IBStream* stream, Values& values)
{
    return vl::shell::readState<Plugin>(stream, values);
}

} // namespace vlg
