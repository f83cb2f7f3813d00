#pragma once
// The vocal reverb on the shared shell.
#include "identity.h"
#include "parameters.h"
#include "reverb_dsp.h"

#include "shell/controller.h"
#include "shell/processor.h"

namespace vlr {

struct Plugin : Identity {
    using Dsp = ReverbDsp;
    using Metering = vl::shell::PeakMeter<Plugin>;
    static constexpr const Values& defaultValues = vlr::defaultValues;
    static constexpr const Values& minimum = vlr::minimum;
    static constexpr const Values& maximum = vlr::maximum;
    static constexpr const auto& logarithmic = vlr::logarithmic;
    static constexpr const char* titles[] = {"Decay", "Pre-delay", "Mix", "Tone", "Low-cut", "Size"};
    static constexpr const char* units[] = {"s", "ms", "%", "Hz", "Hz", "x"};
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
