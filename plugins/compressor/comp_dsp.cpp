#include "comp_dsp.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace vlc {

namespace {
constexpr std::size_t smoothedCount = 6; // every id but Bypass, which acts through wet
}

void CompDsp::prepare(double rate)
{
    sampleRate = vl::dsp::usableSampleRate(rate);
    smoothingCoefficient = vl::dsp::smoothingCoefficient(0.02, sampleRate);
    targets = defaultValues;
    smoothed = targets;
    gainDb = 0;
    gainLinear = 1;
    wet = 1;
    wetTarget = 1;
    refreshCounter = 0;
    refreshedFrom = vl::dsp::neverRefreshed<Identity::parameterCount>();
    refresh();
    dirty = false;
}

void CompDsp::setParameters(const Values& values)
{
    vl::dsp::takeTargets(values, defaultValues, bypassId, targets, wetTarget);
}

void CompDsp::refresh()
{
    auto n = [this](int id) { return std::clamp(smoothed[id], 0.0, 1.0); };
    auto moved = [this](int id) { return smoothed[id] != refreshedFrom[id]; };
    if (moved(thresholdId) || moved(kneeId)) {
        thresholdDb = -60.0 + 60.0 * n(thresholdId);
        kneeDb = 24.0 * n(kneeId);
        kneeFloor = vl::dsp::dbToLinear(thresholdDb - kneeDb * 0.5);
    }
    if (moved(ratioId)) {
        ratio = std::pow(20.0, n(ratioId));
        slope = 1.0 / ratio - 1.0;
    }
    if (moved(attackId))
        attackCoefficient = vl::dsp::envelopeCoefficient(0.1 * std::pow(2000.0, n(attackId)) * 0.001, sampleRate);
    if (moved(releaseId))
        releaseCoefficient = vl::dsp::envelopeCoefficient(10.0 * std::pow(300.0, n(releaseId)) * 0.001, sampleRate);
    if (moved(makeupId))
        makeupLinear = vl::dsp::dbToLinear(36.0 * n(makeupId) - 12.0);
    refreshedFrom = smoothed;
}

// Quadratic soft knee centred on the threshold; 0 dB at or below kneeFloor, so
// quiet passages cost no logarithm.
double CompDsp::staticGainDb(double level) const
{
    if (!(level > kneeFloor))
        return 0.0;
    // An infinite sample would drive the gain to -inf (or NaN at ratio 1) for good;
    // it counts as the loudest finite sample instead.
    const double overshoot = vl::dsp::linearToDb(std::min(level, static_cast<double>(FLT_MAX))) - thresholdDb;
    const double k = kneeDb;
    if (k <= 0.0)
        return overshoot > 0.0 ? overshoot * slope : 0.0;
    if (overshoot <= -0.5 * k)
        return 0.0;
    if (overshoot >= 0.5 * k)
        return overshoot * slope;
    const double inside = overshoot + 0.5 * k;
    return inside * inside * slope / (2.0 * k);
}

void CompDsp::process(float* const* channels, int channelCount, int sampleCount)
{
    for (int i = 0; i < sampleCount; ++i) {
        if (vl::dsp::glideParameters(smoothed, targets, smoothedCount, smoothingCoefficient))
            dirty = true;
        if (vl::dsp::refreshDue(refreshCounter) && dirty) {
            refresh();
            dirty = false;
        }
        vl::dsp::glide(wet, wetTarget, smoothingCoefficient, vl::dsp::parameterSnap);

        const double target = staticGainDb(vl::dsp::linkedPeak(channels, channelCount, i));
        const double c = target < gainDb ? attackCoefficient : releaseCoefficient;
        vl::dsp::followGain(gainDb, gainLinear, target, c);

        vl::dsp::applyGain(channels, channelCount, i, 1.0 + wet * (gainLinear * makeupLinear - 1.0));
    }
}

} // namespace vlc
