#pragma once
// Stereo-linked peak compressor: soft-knee gain computer, attack and release
// smoothing of the gain in dB, make-up gain and a bypass crossfade, sample by
// sample with no latency.
#include "parameters.h"
#include "shell/dsp/dynamics.h"

#include <cstdint>

namespace vlc {

class CompDsp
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
    double gainDb = 0;
    double gainLinear = 1;
    double wet = 1;
    double wetTarget = 1;
    double thresholdDb = -18;
    double ratio = 4;
    double kneeDb = 6;
    double attackCoefficient = 0.99;
    double releaseCoefficient = 0.999;
    double makeupLinear = 1;
    double kneeFloor = 0.1;
    std::int32_t refreshCounter = 0;
    bool dirty = true;

    // What the shared gain-riding loop asks of the compressor.
    void refresh();
    double targetGainDb(double level) const; // the static curve
    // The reduction deepens with the attack time and recovers with the release time.
    double gainCoefficient(double target) const { return target < gainDb ? attackCoefficient : releaseCoefficient; }
    double outputGain() const { return makeupLinear; }

private:
    // Caches of the refresh: the smoothed values last turned into coefficients (a
    // refresh recomputes only what moved) and 1/ratio - 1.
    Values refreshedFrom = vl::dsp::neverRefreshed<Identity::parameterCount>();
    double slope = -0.75;
};

} // namespace vlc
