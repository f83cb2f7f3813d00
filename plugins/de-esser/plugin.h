#pragma once
// The de-esser on the shared shell; its meter reports the high band's reduction.
#include "deesser_dsp.h"
#include "identity.h"
#include "parameters.h"

#include "shell/controller.h"
#include "shell/processor.h"

namespace vlds {

struct Plugin : Identity {
    using Dsp = DeEsserDsp;
    using Metering = vl::shell::PeakMeter<Plugin>;
    static constexpr const Values& defaultValues = vlds::defaultValues;
    static constexpr const Values& minimum = vlds::minimum;
    static constexpr const Values& maximum = vlds::maximum;
    static constexpr const auto& logarithmic = vlds::logarithmic;
    static constexpr const auto& titles = vlds::titles;
    static constexpr const auto& units = vlds::units;
    static double reductionDb(const Dsp& dsp) { return dsp.envelopeDb * dsp.wet; }
};

using Processor = vl::shell::Processor<Plugin>;
using Controller = vl::shell::Controller<Plugin>;
using EffectParameter = vl::shell::TableParameter<Plugin>;

inline bool readState(Steinberg::IBStream* stream, Values& values)
{
    return vl::shell::readState<Plugin>(stream, values);
}

} // namespace vlds
