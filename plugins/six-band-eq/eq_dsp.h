#pragma once
// The equaliser's engine: six second-order sections in series per channel
// (bell, low shelf, high shelf, or a high-pass for band 1), an output trim and a
// bypass crossfade. Gains, frequencies and Q glide over 20 ms and the
// coefficients follow them at most every 16 samples.
#include "biquad.h"
#include "parameters.h"

#include <array>
#include <cstdint>

namespace vl {

enum Shape : std::int32_t { bellShape = 0, lowShelfShape = 1, highShelfShape = 2, highPassShape = 3 };

// One band in the engine's units: gain in dB, frequency and Q on their
// normalized logarithmic scales (0 is 20 Hz or Q 0.25, 1 is 20000 Hz or Q 16).
struct BandSettings {
    std::int32_t shape = bellShape;
    double gainDb = 0;
    double frequency = 0;
    double q = 0;
};

// A band's settings from the 27 normalized values: what the engine glides to,
// and what the editor draws. Values that are not finite take the band's defaults.
BandSettings bandSettings(const Values& values, int band);

// Sets a section's coefficients for a band at a sample rate; its states stay.
void designSection(Biquad& section, const BandSettings& band, double sampleRate);

class EqDsp {
public:
    void prepare(double sampleRate);
    // The conversion of the live normalized values into targets (the processor's
    // apply step): touches targets and shapes only, never the filter states.
    void setParameters(const Values& values);
    void process(float* const* channels, int channelCount, int sampleCount);
    // Designs all twelve sections from the current, gliding values.
    void update();

    std::array<std::array<Biquad, bandCount>, 2> filters{}; // [channel][band]
    std::array<double, bandCount> gain{};
    std::array<double, bandCount> gainTarget{};
    std::array<double, bandCount> frequency{};
    std::array<double, bandCount> frequencyTarget{};
    std::array<double, bandCount> q{};
    std::array<double, bandCount> qTarget{};
    std::array<std::int32_t, bandCount> shape{};
    double sampleRate = 48000;
    double smoothingCoefficient = 0.001;
    double outputDb = 0;
    double outputDbTarget = 0;
    double wet = 1;
    double wetTarget = 1;
    double outputGain = 1;
    bool dirty = true;
    std::int32_t refreshCounter = 0;
    // False once every smoothed value has reached its target, so a settled
    // engine skips the twenty glide steps; new targets set it again.
    bool gliding = true;
};

} // namespace vl
