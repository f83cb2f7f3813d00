#pragma once
// The vocal reverb's sound. The wet path high-passes the input, delays it,
// takes early reflections from the pre-delay rings, smears the onset through
// two allpass diffusers per channel and feeds an eight-line feedback network
// with low-passed feedback. The dry signal is never delayed.
#include "parameters.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace vlr {

class ReverbDsp
{
public:
    // A ring of past samples. Its storage is rounded up to a power of two so
    // indices wrap with a mask; `length` is the memory's own size, which bounds
    // every read, so the rounding changes no result.
    struct Delay {
        std::vector<double> buffer;
        std::uint32_t writeIndex = 0;
        std::uint32_t mask = 0;
        std::uint32_t length = 0;
    };
    struct Diffuser : Delay {
        double delay = 1; // samples
    };

    void prepare(double sampleRate);
    void setParameters(const Values& values);
    void process(float* const* channels, int channelCount, int sampleCount);

    // Working state. Only the engine writes it; it is public so that what the
    // engine is doing can be read (the shell's hooks, tests).
    Values smoothed = defaultValues;
    Values targets = defaultValues;
    std::array<Delay, 8> lines;
    std::array<Delay, 2> preDelays;
    std::array<Diffuser, 4> diffusers; // left 4.7 ms, left 7.3 ms, right 5.3 ms, right 8.9 ms
    std::array<double, 8> lineDelays{};
    std::array<double, 8> lineGains{};
    std::array<double, 8> dampStates{};
    std::array<double, 2> lowCutX{};
    std::array<double, 2> lowCutY{};
    double sampleRate = 48000;
    double smoothingCoefficient = 0.001;
    double sizeSmoothingCoefficient = 0.0001;
    double wet = 1;
    double wetTarget = 1;
    double dryGain = 1;
    double wetGain = 0;
    double preDelaySamples = 1200;
    double dampingCoefficient = 0.5;
    double lowCutCoefficient = 0.98;
    bool dirty = true;
    std::int32_t refreshCounter = 0;

private:
    // A fractional read position worked out once per update rather than per
    // sample: whole samples back from the write index and the weights of the
    // newer and the older neighbour.
    struct Tap {
        std::uint32_t k = 1;
        double newer = 1;
        double older = 0;
    };

    void update();
    static Tap tapAt(double delay, const Delay& memory);

    Tap preDelayTap;
    std::array<Tap, 2> earlyTaps;
    Tap crossTap;
    std::array<Tap, 4> diffuserTaps;
    std::array<Tap, 8> lineTaps;
};

} // namespace vlr
