#pragma once
// The vocal delay's engine: two feedback lines timed by the plug-in's own Tempo
// and Note, a tone low-pass and a low-cut high-pass in the repeat path, Width
// as cross-feedback, an equal-power mix and the bypass crossfade. The dry
// signal is never delayed.
#include "parameters.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vldl {

class DelayDsp {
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

    // delaySamples split once per update, so the per-sample read needs no floor.
    std::size_t delayWhole = 21600;
    double delayFraction = 0;
    // True once every glided value and the bypass weight sit on their targets:
    // the per-sample glide is skipped until setParameters brings new ones.
    bool settled = false;
};

} // namespace vldl
