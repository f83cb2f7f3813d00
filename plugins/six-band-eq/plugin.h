#pragma once
// The six-band equaliser on the shared shell. Its differences from the frame:
// its own parameter classes, a state that has grown over three versions, and
// an input capture for the analyser in place of the level meter.
#include "class_ids.h"
#include "eq_dsp.h"
#include "eq_parameters.h"
#include "identity.h"
#include "parameters.h"
#include "spectrum.h"

#include "shell/controller.h"
#include "shell/processor.h"

#include <memory>

namespace vl {

// The processing loop's record for the equaliser: every input sample goes into
// the analyser's rings; the count captured is published after each block.
template <class Plugin>
class SpectrumCapture
{
public:
    using Record = SpectrumBuffer;

    static std::shared_ptr<Record> makeRecord() { return std::make_shared<Record>(); }
    static void setSampleRate(Record& record, double rate) { record.sampleRate.store(rate, std::memory_order_release); }

    explicit SpectrumCapture(Record& record) : record(record) { }
    void input(double left, double right) { record.capture(static_cast<float>(left), static_cast<float>(right)); }
    void output(float* const*, int, const typename Plugin::Dsp&) { }
    void publish(Record&) const { record.publishCaptured(); }

private:
    Record& record;
};

struct Plugin : Identity {
    using Dsp = EqDsp;
    using Metering = SpectrumCapture<Plugin>;
    static constexpr const Values& defaultValues = vl::defaultValues;
    static int valuesInVersion(std::uint32_t version) { return vl::valuesInVersion(version); }
    static void fillIn(std::uint32_t version, Values& values) { vl::fillIn(version, values); }
    static void registerParameters(Steinberg::Vst::ParameterContainer& parameters)
    {
        vl::registerParameters(parameters);
    }
    // The response-curve editor (editor.cpp).
    static Steinberg::IPlugView* createEditor(shell::Controller<Plugin>& controller);
};

using Processor = shell::Processor<Plugin>;
using Controller = shell::Controller<Plugin>;
using StateMailbox = shell::StateMailbox<Identity::parameterCount>;
using SpectrumRegistry = shell::Registry<SpectrumBuffer>;

inline bool readState(Steinberg::IBStream* stream, Values& values) { return shell::readState<Plugin>(stream, values); }

} // namespace vl
