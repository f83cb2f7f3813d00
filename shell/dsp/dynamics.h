#pragma once
// Per-sample pieces shared by the gain-riding engines (compressor, gate): the
// parameter glide and its refresh clock, the stereo-linked peak detector, the
// one-pole gain follower in dB and the output stage.
#include "shell/dsp/glide.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace vl::dsp {

// Smoothed parameters snap to their targets closer than this, so a glide ends.
inline constexpr double parameterSnap = 1e-9;
// The gain in dB snaps to its target closer than this, so a settled gain costs no power function.
inline constexpr double gainSnap = 1e-8;

// 10^(dB/20) through exp, the cheaper of the two on the per-sample path.
inline double dbToLinear(double dB)
{
    constexpr double ln10Over20 = 0.11512925464970228420089957273422;
    return std::exp(dB * ln10Over20);
}

// 20 log10(x) through the natural logarithm, the cheaper of the two.
inline double linearToDb(double x)
{
    constexpr double twentyOverLn10 = 8.6858896380650365530225783783321;
    return twentyOverLn10 * std::log(x);
}

// Per-sample coefficient c of a one-pole follower y = c y + (1 - c) x with this time constant.
inline double envelopeCoefficient(double timeConstantSeconds, double sampleRate)
{
    return std::exp(-1.0 / (sampleRate * timeConstantSeconds));
}

// One glide step for the first count entries; true when any of them moved.
template <std::size_t N>
bool glideParameters(std::array<double, N>& smoothed, const std::array<double, N>& targets, std::size_t count,
                     double coefficient)
{
    bool moved = false;
    for (std::size_t id = 0; id < count; ++id)
        moved |= glide(smoothed[id], targets[id], coefficient, parameterSnap);
    return moved;
}

// A refresh recomputes only what depends on a value that moved since the last one;
// these stand for "never refreshed", so everything counts as moved.
template <std::size_t N>
constexpr std::array<double, N> neverRefreshed()
{
    std::array<double, N> values{};
    values.fill(std::numeric_limits<double>::quiet_NaN());
    return values;
}

// Derived coefficients are refreshed on the first sample after a reset and every
// eighth sample after: true on those samples.
inline bool refreshDue(std::int32_t& refreshCounter)
{
    if (refreshCounter <= 0) {
        refreshCounter = 7;
        return true;
    }
    --refreshCounter;
    return false;
}

// Stereo-linked peak of sample index: the louder of channels 0 and 1 (0 without
// channels). A NaN never reaches the level: it counts as 0 on channel 0 and is
// passed over on channel 1.
inline double linkedPeak(float* const* channels, int channelCount, int index)
{
    if (channelCount < 1)
        return 0.0;
    double x = std::fabs(static_cast<double>(channels[0][index]));
    if (std::isnan(x))
        x = 0.0;
    if (channelCount >= 2) {
        const double right = std::fabs(static_cast<double>(channels[1][index]));
        if (right > x)
            x = right;
    }
    return x;
}

// One step of the gain in dB toward target with coefficient c; gainLinear is
// recomputed only when the gain actually moved.
inline void followGain(double& gainDb, double& gainLinear, double target, double coefficient)
{
    const double next = std::fabs(target - gainDb) < gainSnap ? target
                                                              : coefficient * gainDb + (1.0 - coefficient) * target;
    if (next != gainDb) {
        gainDb = next;
        gainLinear = dbToLinear(next);
    }
}

// Scales sample index of channels 0 and 1 (only those) in double precision.
inline void applyGain(float* const* channels, int channelCount, int index, double factor)
{
    if (channelCount >= 1)
        channels[0][index] = static_cast<float>(channels[0][index] * factor);
    if (channelCount >= 2)
        channels[1][index] = static_cast<float>(channels[1][index] * factor);
}

// The sample loop of the gain-riding engines, written once: every id but the last
// (Bypass, which acts through wet) glides, the derived values follow at the refresh
// points, wet glides, the linked peak goes through the engine's law
// (targetGainDb, which may step a state of its own), the gain follows with the
// coefficient the engine picks for that target, and channels 0 and 1 take the
// gain times the engine's output gain, crossfaded by wet.
template <class Engine>
void processGainRiding(Engine& engine, float* const* channels, int channelCount, int sampleCount)
{
    const std::size_t glided = engine.smoothed.size() - 1;
    for (int i = 0; i < sampleCount; ++i) {
        if (glideParameters(engine.smoothed, engine.targets, glided, engine.smoothingCoefficient))
            engine.dirty = true;
        if (refreshDue(engine.refreshCounter) && engine.dirty) {
            engine.refresh();
            engine.dirty = false;
        }
        glide(engine.wet, engine.wetTarget, engine.smoothingCoefficient, parameterSnap);

        const double target = engine.targetGainDb(linkedPeak(channels, channelCount, i));
        followGain(engine.gainDb, engine.gainLinear, target, engine.gainCoefficient(target));

        applyGain(channels, channelCount, i, 1.0 + engine.wet * (engine.gainLinear * engine.outputGain() - 1.0));
    }
}

// The shell never hands a rate below 8000 Hz; the engines stay on a usable rate
// even if one arrives (a NaN included).
inline double usableSampleRate(double rate) { return std::isfinite(rate) && rate > 8000.0 ? rate : 8000.0; }

} // namespace vl::dsp
