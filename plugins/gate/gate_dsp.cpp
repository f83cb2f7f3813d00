#include "gate_dsp.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace vlg {

namespace {
constexpr std::size_t smoothedCount = 6; // every id but Bypass, which acts through wet
constexpr double hysteresisDb = 3.0;
}

void GateDsp::prepare(double rate)
{
    sampleRate = vl::dsp::usableSampleRate(rate);
    smoothingCoefficient = vl::dsp::smoothingCoefficient(0.02, sampleRate);
    targets = defaultValues;
    smoothed = targets;
    wet = 1;
    wetTarget = 1;
    holdCounter = 0;
    gateOpen = false;
    refreshCounter = 0;
    refreshedFrom = vl::dsp::neverRefreshed<Identity::parameterCount>();
    refresh();
    dirty = false;
    gainDb = -rangeDb;
    gainLinear = vl::dsp::dbToLinear(-rangeDb);
}

void GateDsp::setParameters(const Values& values)
{
    vl::dsp::takeTargets(values, defaultValues, bypassId, targets, wetTarget);
}

void GateDsp::refresh()
{
    auto n = [this](int id) { return std::clamp(smoothed[id], 0.0, 1.0); };
    auto moved = [this](int id) { return smoothed[id] != refreshedFrom[id]; };
    if (moved(thresholdId)) {
        const double thresholdDb = -80.0 + 80.0 * n(thresholdId);
        openLevel = vl::dsp::dbToLinear(thresholdDb);
        closeLevel = vl::dsp::dbToLinear(thresholdDb - hysteresisDb);
    }
    if (moved(rangeId))
        rangeDb = 80.0 * n(rangeId);
    if (moved(holdId)) {
        // Saturates instead of overflowing at absurd sample rates.
        const double hold = std::round(sampleRate * (2000.0 * n(holdId)) / 1000.0);
        holdSamples = hold < std::numeric_limits<std::int32_t>::max() ? static_cast<std::int32_t>(hold)
                                                                      : std::numeric_limits<std::int32_t>::max();
    }
    if (moved(attackId))
        attackCoefficient = vl::dsp::envelopeCoefficient(0.1 * std::pow(2000.0, n(attackId)) * 0.001, sampleRate);
    if (moved(releaseId))
        releaseCoefficient = vl::dsp::envelopeCoefficient(10.0 * std::pow(300.0, n(releaseId)) * 0.001, sampleRate);
    if (moved(outputId))
        outputLinear = vl::dsp::dbToLinear(-12.0 + 36.0 * n(outputId));
    refreshedFrom = smoothed;
}

// The gate's state machine, one step per sample: 0 dB while open or holding,
// -rangeDb once closed.
double GateDsp::targetGainDb(double level)
{
    if (level >= openLevel) {
        gateOpen = true;
        holdCounter = holdSamples;
        return 0.0;
    }
    if (!gateOpen)
        return -rangeDb;
    if (level >= closeLevel) {
        holdCounter = holdSamples;
        return 0.0;
    }
    if (holdCounter >= 1) {
        --holdCounter;
        return 0.0;
    }
    gateOpen = false;
    return -rangeDb;
}

void GateDsp::process(float* const* channels, int channelCount, int sampleCount)
{
    for (int i = 0; i < sampleCount; ++i) {
        if (vl::dsp::glideParameters(smoothed, targets, smoothedCount, smoothingCoefficient))
            dirty = true;
        if (vl::dsp::refreshDue(refreshCounter) && dirty) {
            refresh();
            dirty = false;
        }
        vl::dsp::glide(wet, wetTarget, smoothingCoefficient, vl::dsp::parameterSnap);

        const double target = targetGainDb(vl::dsp::linkedPeak(channels, channelCount, i));
        const double c = target > gainDb ? attackCoefficient : releaseCoefficient;
        vl::dsp::followGain(gainDb, gainLinear, target, c);

        vl::dsp::applyGain(channels, channelCount, i, 1.0 + wet * (gainLinear * outputLinear - 1.0));
    }
}

} // namespace vlg
