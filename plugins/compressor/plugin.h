#pragma once
// The compressor on the shared shell; its meter reports gain reduction.
#include "comp_dsp.h"
#include "identity.h"
#include "parameters.h"

#include "shell/controller.h"
#include "shell/processor.h"

namespace vlc {

struct Plugin : Identity {
    using Dsp = CompDsp;
    using Metering = vl::shell::PeakMeter<Plugin>;
    static constexpr const Values& defaultValues = vlc::defaultValues;
    static constexpr const Values& minimum = vlc::minimum;
    static constexpr const Values& maximum = vlc::maximum;
    static constexpr const auto& logarithmic = vlc::logarithmic;
    static constexpr const auto& titles = vlc::titles;
    static constexpr const auto& units = vlc::units;
    static double reductionDb(const Dsp& dsp) { return vl::shell::gainReductionDb(dsp); }
};

using Processor = vl::shell::Processor<Plugin>;
using Controller = vl::shell::Controller<Plugin>;
using CompParameter = vl::shell::TableParameter<Plugin>;

inline bool readState(Steinberg::IBStream* stream, Values& values)
{
    return vl::shell::readState<Plugin>(stream, values);
}

} // namespace vlc
