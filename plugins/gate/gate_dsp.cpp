/*
 * Turns the gate's parameters into a gain. process() hands the object to the shared loop, which
 * works through its refresh() and targetGainDb(). refresh() derives levels, coefficients and the
 * hold length from the smoothed values; targetGainDb() compares a level with them and carries the
 * gate's state over to the next call. prepare() must come first, since the times are counted in
 * its sample rate.
 */
#include "gate_dsp.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace vlg {

namespace {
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
    // Needs the rangeDb that refresh() has just derived: the gate starts closed.
    gainDb = -rangeDb;
    gainLinear = vl::dsp::dbToLinear(-rangeDb);
}

void GateDsp::setParameters(const Values& values)
{
    vl::dsp::takeTargets(values, defaultValues, bypassId, targets, wetTarget);
}

void GateDsp::refresh()
{
    auto plain = [this](int id) { return toPlain(id, smoothed[id]); };
    auto moved = [this](int id) { return smoothed[id] != refreshedFrom[id]; };
    if (moved(thresholdId)) {
        const double thresholdDb = plain(thresholdId);
        openLevel = vl::dsp::dbToLinear(thresholdDb);
        closeLevel = vl::dsp::dbToLinear(thresholdDb - hysteresisDb);
    }
    if (moved(rangeId))
        rangeDb = plain(rangeId);
    if (moved(holdId)) {
        // Saturates instead of overflowing at absurd sample rates.
        const double hold = std::round(sampleRate * plain(holdId) / 1000.0);
        // At 48000 Hz a hold of 100 ms gives 4800 samples.
        holdSamples = hold < std::numeric_limits<std::int32_t>::max() ? static_cast<std::int32_t>(hold)
                                                                      : std::numeric_limits<std::int32_t>::max();
    }
    if (moved(attackId))
        attackCoefficient = vl::dsp::envelopeCoefficient(plain(attackId) * 0.001, sampleRate);
    if (moved(releaseId))
        releaseCoefficient = vl::dsp::envelopeCoefficient(plain(releaseId) * 0.001, sampleRate);
    if (moved(outputId))
        outputLinear = vl::dsp::dbToLinear(plain(outputId));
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
    // With the threshold at -40 dB, a level of -42 dB does not open a closed gate but keeps an
    // open one open.
    if (!gateOpen)
        return -rangeDb;
    if (level >= closeLevel) {
        holdCounter = holdSamples;
        return 0.0;
    }
    // With holdSamples at 4800, that many samples in a row below closeLevel still get 0 dB; the
    // next one closes the gate.
    if (holdCounter >= 1) {
        --holdCounter;
        return 0.0;
    }
    gateOpen = false;
    return -rangeDb;
}

void GateDsp::process(float* const* channels, int channelCount, int sampleCount)
{
    vl::dsp::processGainRiding(*this, channels, channelCount, sampleCount);
}

} // namespace vlg
