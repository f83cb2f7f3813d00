#pragma once
// Stereo-linked peak gate: opens at the threshold, stays open down to 3 dB below
// it, holds, then closes to the range; attack and release glide the gain in dB,
// an output gain follows and Bypass crossfades the whole effect out.
#include "parameters.h"
#include "shell/dsp/dynamics.h"

#include <cstdint>

namespace vlg {

class GateDsp
{
public:
    void prepare(double sampleRate);
    void setParameters(const Values& values);
    void process(float* const* channels, int channelCount, int sampleCount);

    // The processing loop reads wet and gainDb after every call for the reduction meter.
    Values smoothed = defaultValues;
    Values targets = defaultValues;
    double sampleRate = 48000;
    double smoothingCoefficient = 0.001;
    double gainDb = -60;
    double gainLinear = 0.001;
    double wet = 1;
    double wetTarget = 1;
    double rangeDb = 60;
    double attackCoefficient = 0.99;
    double releaseCoefficient = 0.999;
    double outputLinear = 1;
    double openLevel = 0.01;
    double closeLevel = 0.007;
    std::int32_t refreshCounter = 0;
    std::int32_t holdSamples = 4800;
    std::int32_t holdCounter = 0;
    bool dirty = true;
    bool gateOpen = false;

    // What the shared gain-riding loop asks of the gate.
    void refresh();
    double targetGainDb(double level); // one step of the state machine
    // The gate opens with the attack time and closes with the release time.
    double gainCoefficient(double target) const { return target > gainDb ? attackCoefficient : releaseCoefficient; }
    double outputGain() const { return outputLinear; }

private:
    // The smoothed values last turned into derived values: a refresh recomputes only what moved.
    Values refreshedFrom = vl::dsp::neverRefreshed<Identity::parameterCount>();
};

} // namespace vlg
