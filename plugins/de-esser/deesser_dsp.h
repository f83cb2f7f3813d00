#pragma once
// The de-esser's engine: each channel split at the crossover into fourth-order
// Linkwitz-Riley bands, one detector on the high band of both channels, and the
// reduction applied to the high band only.
#include "parameters.h"
#include "shell/dsp/biquad.h"

#include <array>
#include <cstdint>

namespace vlds {

class DeEsserDsp
{
public:
    using FilterStage = vl::dsp::Biquad;

    void prepare(double sampleRate);
    void setParameters(const Values& values);
    void process(float* const* channels, int channelCount, int sampleCount);
    void update();

    Values smoothed = defaultValues;
    Values targets = defaultValues;
    std::array<std::array<FilterStage, 2>, 2> lowStages{}; // [channel][stage]
    std::array<std::array<FilterStage, 2>, 2> highStages{}; // [channel][stage]
    double sampleRate = 48000;
    double smoothingCoefficient = 0.001;
    double thresholdDb = -28;
    double rangeDb = 6;
    double attackCoefficient = 0.99;
    double releaseCoefficient = 0.999;
    double outputGain = 1;
    double wet = 1;
    double wetTarget = 1;
    double envelopeDb = 0; // reduction of the high band in dB, read for the meter with wet
    double highGain = 1;
    bool dirty = true;
    std::int32_t refreshCounter = 0;

private:
    // High-band peaks at the threshold and where the reduction reaches Range,
    // derived with the threshold so the detector rarely needs a logarithm.
    double thresholdLevel = 0.039810717055349734; // -28 dB
    double fullRangeLevel = 0.09440608762859236; // -28 dB + 6 dB / 0.8
    // True once every glided value and the bypass weight sit on their targets:
    // the per-sample glide is skipped until setParameters brings new ones.
    bool settled = false;
};

} // namespace vlds
