#pragma once
// The equaliser's engine: six second-order sections in series per channel
// (bell, low shelf, high shelf, or a high-pass for band 1), an output trim and a
// bypass crossfade. Gains, frequencies and Q glide over 20 ms and the
// coefficients follow them at most every 16 samples.
#include "biquad.h"
#include "parameters.h"

#include <array>
#include <cstdint>
#include <limits>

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

// The transcendental parts of a band's design, each depending on one setting only,
// so an engine can keep those whose setting did not move.
struct DesignTerms {
    double cosw = 1; // of the design frequency
    double sinw = 0;
    double Q = 1; // plain Q
    double A = 1; // 10^(gain / 40)
    double rootA = 1; // sqrt(A)
};

void frequencyTerms(DesignTerms& terms, double frequency, double sampleRate);
void qTerms(DesignTerms& terms, double q);
void gainTerms(DesignTerms& terms, double gainDb);

// Sets a section's coefficients from a shape and its terms; its states stay.
void designSection(Biquad& section, std::int32_t shape, const DesignTerms& terms);
// The same from a band's settings at a sample rate.
void designSection(Biquad& section, const BandSettings& band, double sampleRate);

class EqDsp
{
public:
    void prepare(double sampleRate);
    // The conversion of the live normalized values into targets (the processor's
    // apply step): touches targets and shapes only, never the filter states.
    void setParameters(const Values& values);
    void process(float* const* channels, int channelCount, int sampleCount);
    // Brings all twelve sections' coefficients to the current, gliding values.
    // A band is designed again only when one of its values moved since its last
    // design, and only the terms of the values that moved are recomputed: the
    // same inputs give the same coefficients, so nothing else changes.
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

private:
    // What each band was last designed from; NaN values stand for "never".
    struct Design {
        std::int32_t shape = -1;
        double frequency = std::numeric_limits<double>::quiet_NaN();
        double q = std::numeric_limits<double>::quiet_NaN();
        double gainDb = std::numeric_limits<double>::quiet_NaN();
        DesignTerms terms;
    };
    void forgetDesigns();
    // A transparent section with cleared states in both channels gives y = x
    // exactly and keeps its states at 0, so running it would change nothing.
    bool idle(int band) const;
    void markRunning(int band);
    void settleTransparent(std::uint32_t processed);

    std::array<Design, bandCount> designs{};
    // Per band: some of its three values is still away from its target.
    std::array<bool, bandCount> bandGliding = {true, true, true, true, true, true};
    // Bit k: band k's coefficients pass the signal unchanged (pass-through sections at construction).
    std::uint32_t transparentBands = (1u << bandCount) - 1;
    // Bit k: band k must run (it is not idle).
    std::uint32_t runningBands = 0;
};

} // namespace vl
