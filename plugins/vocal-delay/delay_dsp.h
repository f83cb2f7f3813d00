#pragma once
// The vocal delay's engine: two feedback lines timed by the plug-in's own Tempo
// and Note, a tone low-pass and a low-cut high-pass in the repeat path, Width
// as cross-feedback, an equal-power mix and the bypass crossfade. The dry
// signal is never delayed.
#include "parameters.h"

#include "shell/dsp/dynamics.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vldl {

class DelayDsp
{
public:
    void prepare(double sampleRate);
    void setParameters(const Values& values);
    void process(float* const* channels, int channelCount, int sampleCount);

    Values smoothed = defaultValues;
    Values targets = defaultValues;
    std::vector<double> lineL, lineR;
    double lowL = 0, lowR = 0;
    double lowPrevL = 0, lowPrevR = 0;
    double highL = 0, highR = 0;
    std::uint64_t writeIndex = 0;
    double sampleRate = 48000;
    double smoothingCoefficient = 0.001;
    double wet = 1;
    double wetTarget = 1;
    double delaySamples = 21600;
    double feedbackGain = 0.3;
    double dryGain = 1, wetGain = 0;
    double toneCoef = 0.5;
    double lowCutCoef = 0.98;
    double width = 1;
    bool dirty = true;
    std::int32_t refreshCounter = 0;

private:
    void update();
    void updateMixFactors();

    // delaySamples split once per update, so the per-sample read needs no floor.
    std::size_t delayWhole = 21600;
    double delayFraction = 0;
    // Bit id: smoothed[id] (ids 0 to 5, and the Note) may still be away from its
    // target; bit 6 (the Bypass slot): wet may be away from wetTarget. A value
    // whose bit is clear sits on its target, so its per-sample step is skipped.
    std::uint32_t moving = 0;
    // The mix's per-sample factors, 1 + wet (dryGain - 1) and wet x wetGain,
    // recomputed whenever wet or the gains change.
    double dryFactor = 1;
    double wetFactor = 0;
    // The smoothed values of the last update: an update recomputes only what
    // depends on a value that moved since (the same inputs give the same results).
    Values refreshedFrom = vl::dsp::neverRefreshed<Identity::parameterCount>();
};

} // namespace vldl
